// Kernels of the surface walks that weight the points under a brush (the
// smoothing engine's surface falloff, the Slide tool's weight walk): the
// scanline test of the brush ray against one polygon outline, and one step
// of the unfolding walk, which lays the surface out flat around the hit as
// it goes. Each caller keeps its own point records and frontier and hands
// these functions plain vectors.
#ifndef VARNOCK_CORE_SURFACE_WALK_H
#define VARNOCK_CORE_SURFACE_WALK_H

#include <cmath>

#include "core/geom/geometry.h"

// Largest outline outlineRayDepth takes (triangles and quads).
constexpr int kMaxRayOutlineCorners = 4;
// Detour ratio (path length over unfolded distance) above which the path
// length starts to count in a walk's key, and the span of the ratio over
// which it takes over completely.
constexpr double kWalkDetourStart = 1.2;
constexpr double kWalkDetourSpan = 0.6;

// Depth at which the brush ray meets a polygon outline given in view
// coordinates: view[k] = (x, y, depth) of corner k relative to the ray, which
// runs along the depth axis through x = y = 0. The scanline crossing test
// (crossScanline, core/geom/scanline.h) at the position (0, 0): the same
// hits for either winding, a crossing at x = 0 counting as lying left of the
// ray. Answers false (depth untouched) when the ray misses or n is outside
// 3..4.
bool outlineRayDepth(const double *const view[], int n, double *depth);

// One step of the unfolding walk: the walk reached x from y, and offers z a
// path through x. With n the normal at x: side s = unit(n x (x - y)) (zero
// when degenerate), forward f = s x n, step d = z - x of length |d|; the
// step's direction in the unfolded plane is unit((d.f) h + (d.s) (h.y, -h.x))
// for x's unit heading h, or h itself when that is zero. Writes z's
// candidate heading, unfolded offset (x's offset + |d| heading), straight
// unfolded distance |offset| and path length (x's path + |d|).
struct UnfoldedPath {
    double heading[2];
    double offset[2];
    double straight;
    double path;
};
void unfoldPathStep(const double y[3], const double x[3], const double n[3], const double z[3],
                    const double xHeading[2], const double xOffset[2], double xPath, UnfoldedPath *out);

// Key of an unfolded path: the straight distance while the path is at most
// kWalkDetourStart times as long, blending towards the path length over the
// next kWalkDetourSpan of the ratio: straight + (path - straight) *
// blend(k), k = clamp((ratio - 1.2) / 0.6, 0, 1), ratio = path /
// max(straight, kGeomZero). blend maps [0, 1] onto [0, 1].
template <class Blend>
double unfoldedPathKey(double straight, double path, Blend blend)
{
    double ratio = path / (straight > kGeomZero ? straight : kGeomZero);
    if (!(ratio > kWalkDetourStart)) return straight;
    double k = (ratio - kWalkDetourStart) / kWalkDetourSpan;
    k = k < 0.0 ? 0.0 : (k > 1.0 ? 1.0 : k);
    return straight + (path - straight) * blend(k);
}

// Whether a candidate path (key, path, straight) loses against the one z
// already has: its key is not smaller, its path not shorter, or it is no
// straighter and not shorter overall.
inline bool unfoldedPathRejected(double key, double path, double straight, double zKey, double zPath, double zStraight)
{
    if (key >= zKey) return true;
    if (path >= zPath) return true;
    return straight >= zStraight && (path - zPath) + (straight - zStraight) >= 0.0;
}

// ---------------------------------------------------------------------------
// The facet pick and the unfolding walk over a caller's own records (the
// smoothing engine's, Grab's). One implementation serves them all; what
// differs between them (which records take part, how the frontier breaks
// ties, the blend of the detour) is the caller's.
// ---------------------------------------------------------------------------

// Best score before any outline is hit: an outline scoring above it is
// never picked.
constexpr double kRayPickNoScore = 1e200;

// Facet pick along the brush ray over count candidates. outline(i, view)
// fills view[0..n) with the view coordinates (x, y, depth; the ray runs
// along the depth axis through x = y = 0) of candidate i's corners and
// answers n, 0 to pass the candidate over. A candidate with every corner
// strictly above, or every corner strictly below, the line y = 0 is missed
// without further work; the others are tested with outlineRayDepth. The
// score of a hit is its depth, or |depth - reference| when mirrored; the
// lowest score wins and a later candidate wins a tie. Answers the winner's
// index with its depth in *depth, or -1 with *depth = 0.
template <class Outline>
int pickOutlineOnRay(int count, Outline outline, bool mirrored, double reference, double *depth)
{
    int best = -1;
    double bestScore = kRayPickNoScore, bestDepth = 0.0;
    for (int i = 0; i < count; i++) {
        const double *view[kMaxRayOutlineCorners];
        int n = outline(i, view);
        if (n <= 0) continue;
        bool below = true, above = true;
        for (int k = 0; k < n; k++) {
            below = below && view[k][1] < 0.0;
            above = above && view[k][1] > 0.0;
        }
        if (below || above) continue;
        double c;
        if (!outlineRayDepth(view, n, &c)) continue;
        double score = mirrored ? std::fabs(c - reference) : c;
        if (score <= bestScore) {
            bestScore = score;
            bestDepth = c;
            best = i;
        }
    }
    *depth = best >= 0 ? bestDepth : 0.0;
    return best;
}

// A seed at distance d from the hit is taken when it lies within the
// radius and nearer than the straight distance the point already has.
inline bool walkSeedAccepted(double d, double radius, double straight) { return d <= radius && d < straight; }

// One relaxation of an unfolding walk (testDistanceLinked2Pnts): the walk
// reached x from y and offers z a path through x, unfolded by
// unfoldPathStep at x's normal xNormal and keyed by unfoldedPathKey with
// blend. The path is refused when its key exceeds radius or when
// unfoldedPathRejected says it loses against z's own; otherwise z takes
// its straight, path and effective distances, offset, heading and
// predecessor x, and the key goes to *key. Answers whether z took it.
// A record P has the fields
//   double pos[3];                                // the position walked over
//   double straightDist, pathDist, effectiveDist; // effectiveDist is the key
//   double offset[2], heading[2];                 // unfolded offset, unit heading
//   P *pred;
template <class P, class Blend>
bool relaxUnfoldedPath(const P *y, const P *x, const double xNormal[3], P *z, double radius, Blend blend, double *key)
{
    UnfoldedPath c;
    unfoldPathStep(y->pos, x->pos, xNormal, z->pos, x->heading, x->offset, x->pathDist, &c);
    double I = unfoldedPathKey(c.straight, c.path, blend);
    if (I > radius) return false;
    if (unfoldedPathRejected(I, c.path, c.straight, z->effectiveDist, z->pathDist, z->straightDist)) return false;
    z->straightDist = c.straight;
    z->pathDist = c.path;
    z->effectiveDist = I;
    z->offset[0] = c.offset[0];
    z->offset[1] = c.offset[1];
    z->heading[0] = c.heading[0];
    z->heading[1] = c.heading[1];
    z->pred = const_cast<P *>(x);
    *key = I;
    return true;
}

// The walk itself, once the caller has seeded its frontier: until the
// frontier is empty, take its next point x (reached from y), close it, and
// offer a path through x to every candidate z other than y that the walk
// may still improve. A walk W provides, for its record type P:
//   P *takeNearest(P **from);   // next point of the frontier, or null; *from its predecessor
//   void closed(P *x);          // x has left the frontier
//   template <class F> void forEachCandidate(P *x, F offer);
//                               // offer(z) for x's candidates, in the walk's order
//   bool admit(P *z);           // z may still be improved (it may enter the walk here)
//   const double *normalAt(P *x);
//   double radius();            // limit of a path's key
//   double blend(double k);     // detour blend of unfoldedPathKey
//   void improved(P *z, P *x, double key); // z took the path through x: queue it with key
template <class P, class W>
void runUnfoldedWalk(W &w)
{
    P *y = nullptr;
    while (P *x = w.takeNearest(&y)) {
        w.closed(x);
        P *from = y;
        w.forEachCandidate(x, [&](P *z) {
            if (z == from || !w.admit(z)) return;
            double key;
            if (relaxUnfoldedPath(
                    from, x, w.normalAt(x), z, w.radius(), [&w](double k) { return w.blend(k); }, &key))
                w.improved(z, x, key);
        });
    }
}

#endif
