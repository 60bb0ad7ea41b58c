// VRK BandSaw: the band's start from the click (an edge near it, else the
// quad under it), the rung frame, and the click's place along the rungs.
#include <math.h>
#include <stdlib.h>

#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/geom/vec3.h"
#include "core/touch/touch_pick.h"
#include "tools/band/bandsaw/bandsaw.h"

namespace bandsaw_tool {

namespace {

using vec::cross2;
using vec::dot2;
using vec::dot3;
using vec::sub3;

constexpr int kQuadCorners = 4;

// A polygon as the crossing test sees it: its corners' view coordinates.
struct PolygonView {
    const double *views; // 3 per corner
};

// Callback for the crossing test: takes the PolygonView passed as `void *` and returns corner i's
// three view values.
const double *cornerView(const void *poly, int i) { return static_cast<const PolygonView *>(poly)->views + 3 * i; }

// The polygon under the click with the smallest depth (ties to the one met
// later in list order, the newest first). Only the scan's candidates can
// hold the click; they are in list order.
void pickPolygon(BandSawToolState *st, XCrossRecord *records, double *views)
{
    const BandMesh *m = &st->mesh;
    // Walks the candidates backward. With the `<=` test, a hit at equal depth replaces the earlier
    // one, so a tie goes to the lower index.
    for (int c = m->numPickPolygons - 1; c >= 0; --c) {
        const uint32_t i = m->pickPolygons[c];
        const BeltPolygon &poly = m->polygons[i];
        // `views` must hold 3 values per corner; pickBandStart sizes it by the mesh's largest
        // corner count.
        for (int k = 0; k < poly.numCorners; ++k) beltViewOf(m, poly.corners[k], views + 3 * k);
        const PolygonView v = {views};
        double depth = 0;
        if (!crossScanline(cornerView, &v, poly.numCorners, 0, 0, records, &depth)) continue;
        if (depth <= st->pickedDepth) {
            st->pickedPolygon = i;
            st->pickedDepth = depth;
        }
    }
}

bool ofEdge(const BeltEdge &e, uint32_t poly) { return e.first == poly || e.second == poly; }

// The edge nearest the click within the pick radius (ties to the one met
// later in list order), not hidden behind the picked polygon. Only the
// scan's candidates pass the box test; they are in list order.
void pickEdge(BandSawToolState *st)
{
    const BandMesh *m = &st->mesh;
    const double R = st->pickRadius;
    for (int c = m->numPickEdges - 1; c >= 0; --c) {
        const uint32_t i = m->pickEdges[c];
        const BeltEdge &e = m->edges[i];
        const BeltPoint &A = m->points[e.a], &B = m->points[e.b];
        double viewA[3], viewB[3];
        beltViewOf(m, e.a, viewA);
        beltViewOf(m, e.b, viewB);
        const double ax = viewA[0], ay = viewA[1], bx = viewB[0], by = viewB[1];
        // Box test: drops an edge whose view box lies wholly outside the square of half-width R
        // around the click, which is the view origin.
        if (fmin(ax, bx) > R || fmin(ay, by) > R || fmax(ax, bx) < -R || fmax(ay, by) < -R) continue;
        const double a2[2] = {ax, ay}, b2[2] = {bx, by};
        double u[2];
        const double len = vect2D(a2, b2, u);
        // With `u` as a unit vector from a to b, p is how far along the edge the click's foot
        // falls. Only a foot strictly inside the edge passes. For a=(-2,1), b=(2,1): u=(1,0),
        // len=4, p=2, dist=1, f=0.5.
        const double p = -(u[0] * ax + u[1] * ay);
        if (p <= 0 || p >= len) continue;
        const double dist = fabs(u[0] * ay - u[1] * ax);
        if (dist > R) continue;
        // Only a strictly greater distance is rejected, so an equal one met later in the loop
        // replaces the earlier pick.
        if (st->pickedEdge != kBandNone && dist > st->pickedDistance) continue;
        const double f = p / len;
        double P[3];
        // The 3D point at the same fraction along the edge as the foot in view.
        for (int k = 0; k < 3; ++k) P[k] = A.pos[k] + f * (B.pos[k] - A.pos[k]);
        if (dist3D(P, A.pos) < kEdgeEndMargin || dist3D(P, B.pos) < kEdgeEndMargin) continue;
        // Depends on pickPolygon having run first. An edge that does not border the picked polygon
        // is dropped when its point lies deeper along Z than that polygon's hit.
        if (st->pickedPolygon != kBandNone && !ofEdge(e, st->pickedPolygon)) {
            double rel[3];
            sub3(P, st->click, rel);
            if (dot3(st->Z, rel) > st->pickedDepth) continue;
        }
        st->pickedEdge = i;
        st->pickedDistance = dist;
        st->pickedFraction = f;
    }
}

// A quad the band may start in; reads its normal, which only the start
// quad's frame uses.
bool startable(BandSawToolState *st, uint32_t poly, bool testSelection)
{
    if (poly == kBandNone) return false;
    // The normal is read before the checks, so it is also read for quads that are then rejected.
    readBeltNormal(&st->mesh, st->edit, poly);
    const BeltPolygon &p = st->mesh.polygons[poly];
    return p.numCorners == kQuadCorners && p.usable && !(testSelection && p.selected);
}

// (U, V) coordinates of p relative to the frame's anchor.
void planar(const RungFrame &r, const double p[3], double out[2])
{
    double rel[3];
    sub3(p, r.O, rel);
    out[0] = dot3(r.U, rel);
    out[1] = dot3(r.V, rel);
}

const double *cornerPos(const BandMesh *m, uint32_t poly, int i)
{
    // Wraps any index, negatives included, into 0..3. For example, -1 gives 3, and q + 3 names the
    // corner before q.
    return m->points[m->polygons[poly].corners[((i % kQuadCorners) + kQuadCorners) % kQuadCorners]].pos;
}

void setAxes(const BandMesh *m, uint32_t poly, RungFrame &r) { getLocalAxis(m->normals + 3 * (size_t)poly, r.U, r.V); }

void turnNormal(RungFrame &r)
{
    // The direction turned a quarter turn in the (U, V) plane: (x, y) becomes (-y, x).
    r.normal[0] = -r.direction[1];
    r.normal[1] = r.direction[0];
}

bool startFromEdge(BandSawToolState *st)
{
    const BandMesh *m = &st->mesh;
    const BeltEdge &e = m->edges[st->pickedEdge];
    const double f = st->pickedFraction;
    const double *A = m->points[e.a].pos, *B = m->points[e.b].pos;
    double P[3], rel[3];
    for (int k = 0; k < 3; ++k) P[k] = A[k] + f * (B[k] - A[k]);
    sub3(P, st->click, rel);
    // Moves the click along Z by the edge point's offset on Z, bringing it to that point's depth.
    const double along = dot3(st->Z, rel);
    for (int k = 0; k < 3; ++k) st->click[k] += along * st->Z[k];

    uint32_t quad;
    int q;
    bool swap;
    // Tries the first side, then the second. The half of the edge that f falls in picks the swap,
    // with the test reversed for the second side.
    if (startable(st, e.first, true)) {
        quad = e.first;
        q = beltEdgeFirstB(m, st->pickedEdge);
        swap = f < 0.5;
    } else if (startable(st, e.second, true)) {
        quad = e.second;
        q = beltEdgeSecondA(m, st->pickedEdge);
        swap = f > 0.5;
    } else {
        return false;
    }
    RungFrame &r = st->rung;
    setAxes(m, quad, r);
    for (int k = 0; k < 3; ++k) r.O[k] = cornerPos(m, quad, q)[k];
    double a[2];
    // The rung runs from corner q toward corner q - 1, with the length of that side. A swap
    // reverses it, places the origin at the far end and moves the start corner to the opposite one
    // (q + 2).
    planar(r, cornerPos(m, quad, q + 3), a);
    const double length = sqrt(dot2(a, a));
    double u[2];
    if (swap) {
        const double back[2] = {-a[0], -a[1]};
        normalize2D2(back, u);
        r.origin[0] = a[0];
        r.origin[1] = a[1];
        q = (q + 2) % kQuadCorners;
    } else {
        normalize2D2(a, u);
        r.origin[0] = r.origin[1] = 0;
    }
    r.direction[0] = u[0];
    r.direction[1] = u[1];
    r.length = length;
    turnNormal(r);
    // An edge start measures straight along the one side, so there is no slant.
    r.skew = 0;
    st->startQuad = quad;
    st->startCorner = q;
    return true;
}

bool startFromPolygon(BandSawToolState *st)
{
    const BandMesh *m = &st->mesh;
    const uint32_t quad = st->pickedPolygon;
    // The click moves to the hit depth before the quad is checked, so it stays moved even if the
    // start fails.
    for (int k = 0; k < 3; ++k) st->click[k] += st->pickedDepth * st->Z[k];
    if (!startable(st, quad, false)) return false;
    RungFrame &r = st->rung;
    setAxes(m, quad, r);
    for (int k = 0; k < 3; ++k) r.O[k] = cornerPos(m, quad, 0)[k];
    double c[kQuadCorners][2], click[2];
    for (int i = 0; i < kQuadCorners; ++i) planar(r, cornerPos(m, quad, i), c[i]);
    planar(r, st->click, click);

    // The nearest side (corner j - 1 to corner j); a later side must be
    // strictly nearer.
    int best = 0;
    double bestDistance = 0, bestFraction = 0;
    // Point-to-segment distance in the plane for each side. A foot before or past a side's ends
    // measures to that end, with fraction 0 or 1.
    for (int j = 0; j < kQuadCorners; ++j) {
        const double *from = c[(j + 3) % kQuadCorners], *to = c[j];
        double w[2];
        const double l = vect2D(from, to, w);
        const double rel[2] = {click[0] - from[0], click[1] - from[1]};
        const double along = dot2(rel, w);
        double distance, fraction;
        if (l == 0 || along < 0) {
            distance = sqrt(dot2(rel, rel));
            fraction = 0;
        } else if (along > l) {
            const double past[2] = {click[0] - to[0], click[1] - to[1]};
            distance = sqrt(dot2(past, past));
            fraction = 1;
        } else {
            distance = fabs(cross2(w, rel));
            fraction = along / l;
        }
        if (j == 0 || distance < bestDistance) {
            best = j;
            bestDistance = distance;
            bestFraction = fraction;
        }
    }
    // A foot past the middle of side (j - 1, j) starts at corner j, otherwise at the opposite
    // corner. For example, best=1 with fraction 0.3 gives q=3.
    const int q = bestFraction > 0.5 ? best : (best + 2) % kQuadCorners;

    const double *cq = c[q], *c1 = c[(q + 1) % 4], *c2 = c[(q + 2) % 4], *c3 = c[(q + 3) % 4];
    r.origin[0] = cq[0];
    r.origin[1] = cq[1];
    // Sum of the two rungs q→q+3 and q+1→q+2, so half its length is their mean. For a 2×2 square,
    // s=(0,4) and the length is 2.
    const double s[2] = {(c3[0] - cq[0]) + (c2[0] - c1[0]), (c3[1] - cq[1]) + (c2[1] - c1[1])};
    const double sLength = normalize2D2(s, r.direction);
    r.length = sLength / 2;
    turnNormal(r);
    const double e[2] = {c1[0] - cq[0], c1[1] - cq[1]};
    const double den = r.direction[0] * e[1] - r.direction[1] * e[0];
    // Chosen so the side from cq to c1 measures 0. With den = normal·e, s(e) = dir·e −
    // (dir·e/den)·den = 0. Near-parallel sides get no slant.
    r.skew = fabs(den) < kSkewZero ? 0 : -dot2(e, r.direction) / den;
    st->startQuad = quad;
    st->startCorner = q;
    return true;
}

} // namespace

double pickRadiusOf(const BandSawToolState *st) { return kPickPixels * st->pixelSize; }

bool isClickInReach(const BandSawToolState *st)
{
    // The press is reachable only when the click and all three axes are finite and the radius is
    // positive and finite.
    const double *press[] = {st->click, st->X, st->Y, st->Z};
    for (const double *v : press)
        if (!isfinite(v[0]) || !isfinite(v[1]) || !isfinite(v[2])) return false;
    const double radius = pickRadiusOf(st);
    return radius > 0 && isfinite(radius);
}

bool pickBandStart(BandSawToolState *st)
{
    const BandMesh *m = &st->mesh;
    // Every pick starts from nothing. The earlier band's start and measure are dropped.
    st->pickedPolygon = kBandNone;
    st->pickedDepth = kNothingPicked;
    st->pickedEdge = kBandNone;
    st->pickedDistance = kNothingPicked;
    st->pickedFraction = 0;
    st->pickRadius = pickRadiusOf(st);
    st->startQuad = kBandNone;
    st->measured = 0;

    TouchCrossBuffer buffer = {};
    // At least one corner's room is allocated, even when maxCorners is 0. If either allocation
    // fails, both are released and the pick fails.
    double *views = static_cast<double *>(malloc(3 * sizeof(double) * (size_t)(m->maxCorners > 0 ? m->maxCorners : 1)));
    if (!views || !reserveCrossBuffer(&buffer, m->maxCorners + kTouchCrossMargin)) {
        free(views);
        return false;
    }
    // The polygon pick must come first, because the edge pick's hiding test reads its result.
    pickPolygon(st, buffer.records, views);
    freeCrossBuffer(&buffer);
    free(views);
    pickEdge(st);

    // A picked edge takes priority over the polygon under the click.
    if (st->pickedEdge != kBandNone) return startFromEdge(st);
    if (st->pickedPolygon != kBandNone) return startFromPolygon(st);
    return false;
}

void measureClick(BandSawToolState *st, double *t, double *d)
{
    const RungFrame &r = st->rung;
    // Before the first good measure, the fallback fraction of the rung is used.
    if (!st->measured) {
        st->cutFraction = kFallbackFraction;
        st->cutDistance = kFallbackFraction * r.length;
    }
    *t = st->cutFraction;
    *d = st->cutDistance;
    const double *n = st->mesh.normals + 3 * (size_t)st->startQuad;
    const double nz = dot3(n, st->Z);
    // When Z runs almost along the start quad's plane, the last values are kept.
    if (fabs(nz) < kGeomZero) return;
    double rel[3], h[3];
    sub3(r.O, st->click, rel);
    // Intersects the line click + along·Z with the plane through the anchor O with the quad's
    // normal.
    const double along = dot3(n, rel) / nz;
    for (int k = 0; k < 3; ++k) h[k] = st->click[k] + along * st->Z[k];
    double p[2];
    planar(r, h, p);
    const double xy[2] = {p[0] - r.origin[0], p[1] - r.origin[1]};
    const double s = dot2(r.direction, xy) + r.skew * dot2(r.normal, xy);
    if (!isfinite(s)) return;
    double tt = 0, dd = 0;
    if (r.length != 0) {
        // Clamped to 0..length. With length 2, s=3 gives d=2 and t=1, while s=0.5 gives d=0.5 and
        // t=0.25. A zero length yields 0 and 0 and still counts as measured.
        dd = s < 0 ? 0 : s < r.length ? s : r.length;
        tt = dd / r.length;
    }
    if (!isfinite(tt) || !isfinite(dd)) return;
    st->cutFraction = *t = tt;
    st->cutDistance = *d = dd;
    st->measured = 1;
}

} // namespace bandsaw_tool
