// Smoothing-brush engine: one brush step's weights (facet pick, radial and
// surface falloff, mirrored pass), point states and normals.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/geom/geometry.h"
#include "core/geom/surface_walk.h"
#include "core/smoothing/smoothbrush.h"
#include "core/smoothing/smoothbrush_index.h"
#include "core/geom/vec3.h"

namespace {

using vec::cross3;
using vec::dot3;

double radiusDivisor(const MeshData_Smb *md)
{
    double r = md->radiusFloor;
    if (!(r >= md->radius)) r = md->radius;
    return r > kMinRadius_Smb ? r : kMinRadius_Smb;
}

// Smoothstep (3 - 2a) a^2 of a value already in [0, 1].
double smoothStep(double a) { return (3.0 - 2.0 * a) * a * a; }

// Adds falloff s to a selected point's weight, noting the point so that the
// next step can clear it.
void addWeight(MeshData_Smb *md, SmbPoint *p, double s)
{
    SmbPointStep *ps = stepOf_Smb(md, p);
    if (ps->weightStamp != md->stepStamp) {
        ps->weightStamp = md->stepStamp;
        p->weight = 0.0;
        md->touchedList[md->numTouched++] = p;
    }
    p->weight = p->weight + (1.0 - p->weight) * s;
}

// Normal of one point from its facets at the working positions.
void calcPointNormal(MeshData_Smb *md, SmbPoint *p)
{
    double n[3] = {0.0, 0.0, 0.0};
    SmbTrigon *const *facets = facetsOf_Smb(md, p);
    const unsigned char *corners = facetCornersOf_Smb(md, p);
    for (int i = 0; i < p->numFacets; i++) {
        const SmbTrigon *f = facets[i];
        int c = corners[i];
        const SmbPoint *next = f->corners[(c + 1) % f->numCorners];
        const SmbPoint *prev = f->corners[(c + f->numCorners - 1) % f->numCorners];
        double a[3], b[3], x[3];
        for (int k = 0; k < 3; k++) {
            a[k] = next->pos[k] - p->pos[k];
            b[k] = prev->pos[k] - p->pos[k];
        }
        cross3(a, b, x);
        n[0] += x[0];
        n[1] += x[1];
        n[2] += x[2];
    }
    normalize3D(n);
    double *out = stepOf_Smb(md, p)->normal;
    out[0] = n[0];
    out[1] = n[1];
    out[2] = n[2];
}

// The normal at the step's start positions, computed once per step.
const double *stepNormal(MeshData_Smb *md, SmbPoint *p)
{
    SmbPointStep *ps = stepOf_Smb(md, p);
    if (ps->normalStamp != md->stepStamp) {
        calcPointNormal(md, p);
        ps->normalStamp = md->stepStamp;
    }
    return ps->normal;
}

// ---------------------------------------------------------------------------
// Surface walk.
// ---------------------------------------------------------------------------

// The normal the walk reads at x: the tool's, when it gives its own.
const double *walkNormalAt(MeshData_Smb *md, SmbPoint *x)
{
    return md->walkNormal ? md->walkNormal(md, x) : stepNormal(md, x);
}

// Gives p fresh walk fields the first time the running walk touches it
// (positions do not change while a walk runs); answers them.
SmbPointStep *enterWalk(MeshData_Smb *md, SmbPoint *p)
{
    SmbPointStep *ps = stepOf_Smb(md, p);
    if (ps->walkStamp == md->walkStamp) return ps;
    ps->walkStamp = md->walkStamp;
    ps->open = 1;
    for (int k = 0; k < 3; k++) ps->pos[k] = p->pos[k];
    ps->straightDist = ps->pathDist = ps->effectiveDist = kFarDistance_Smb;
    ps->node = nullptr;
    md->walkedList[md->numWalked++] = p;
    return ps;
}

// Nearest queued node (smallest key, first queued among equals), or null.
StcNode *popNearest(MeshData_Smb *md) { return frontierPop<StcNode>(&md->frontier); }

void freeFrontier(MeshData_Smb *md)
{
    while (md->chunks) {
        StcChunk *next = md->chunks->next;
        std::free(md->chunks);
        md->chunks = next;
    }
    frontierClear(&md->frontier);
}

// The engine's walk over its points' step fields: the oldest of equal keys
// first, the smoothstep blend, points entering the walk when first met.
struct EngineWalk {
    MeshData_Smb *md;

    SmbPointStep *takeNearest(SmbPointStep **from)
    {
        StcNode *node = popNearest(md);
        if (!node) return nullptr;
        *from = node->pred;
        node->point->node = nullptr;
        return node->point;
    }
    void closed(SmbPointStep *x) { x->open = 0; }
    // Corners facing x across its four-corner facets, then its links (the
    // selected ones entering the walk).
    template <class F>
    void forEachCandidate(SmbPointStep *xs, F offer)
    {
        SmbPoint *x = pointOfStep_Smb(md, xs);
        auto offerPoint = [&](SmbPoint *z) {
            if (z->selected) offer(enterWalk(md, z));
        };
        SmbTrigon *const *facets = facetsOf_Smb(md, x);
        const unsigned char *corners = facetCornersOf_Smb(md, x);
        for (int i = 0; i < x->numFacets; i++) {
            const SmbTrigon *g = facets[i];
            int n = g->numCorners, c = corners[i];
            for (int k = 2; k < n - 1; k++) offerPoint(g->corners[(c + k) % n]);
        }
        const SmbLinks links = linksOf_Smb(md, x);
        for (int i = 0; i < links.count; i++) offerPoint(links.at[i].point);
    }
    bool admit(SmbPointStep *z) { return z->open != 0; }
    const double *normalAt(SmbPointStep *x) { return walkNormalAt(md, pointOfStep_Smb(md, x)); }
    double radius() const { return md->radius; }
    static double blend(double k) { return smoothStep(k); }
    void improved(SmbPointStep *z, SmbPointStep *x, double key) { add1NewStc_Smb(md, z, x, key); }
};

// Walks the surface from hit h on facet f; returns the number of seeds.
int walkSurface(MeshData_Smb *md, const SmbTrigon *f, const double h[3])
{
    md->walkStamp++;
    md->numWalked = 0;
    frontierClear(&md->frontier);
    SmbPointStep *hit = &md->hitPoint;
    for (int k = 0; k < 3; k++) hit->pos[k] = h[k];

    const double R = md->radius;
    int seeds = 0;
    for (int c = 0; c < f->numCorners; c++) {
        SmbPoint *point = f->corners[c];
        if (!point->selected) continue;
        SmbPointStep *p = enterWalk(md, point);
        double d = dist3D(p->pos, h);
        if (!walkSeedAccepted(d, R, p->straightDist)) continue;
        p->straightDist = p->pathDist = p->effectiveDist = d;
        p->offset[0] = d;
        p->offset[1] = 0.0;
        p->heading[0] = 1.0;
        p->heading[1] = 0.0;
        p->pred = hit;
        p->open = 0;
        add1NewStc_Smb(md, p, hit, d);
        seeds++;
    }

    EngineWalk walk{md};
    runUnfoldedWalk<SmbPointStep>(walk);

    // Weight of every point the walk reached.
    const double div = radiusDivisor(md);
    for (int i = 0; i < md->numWalked; i++) {
        SmbPoint *p = md->walkedList[i];
        const double dist = stepOf_Smb(md, p)->effectiveDist;
        if (!(dist < kFarDistance_Smb)) continue;
        double t = dist / div;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        addWeight(md, p, smoothStep(1.0 - t));
    }
    return seeds;
}

} // namespace

SmbTrigon *getClickedPolygon_Smb(MeshData_Smb *md, double *depth)
{
    const double *B = md->frame[kFrameB_Smb], *A = md->frame[kFrameA_Smb];
    const double *D = md->frame[kFrameD_Smb], *P = md->frame[kFrameP_Smb];
    // View coordinates, computed for the points of the facets examined.
    const unsigned stamp = ++md->pickStamp;
    // A facet is hit only where the line u = v = 0 crosses it; the index
    // looks along that line, whatever D is.
    const int *candidates = nullptr;
    const int numCandidates = collectLineFacets_Smb(md, P, B, A, &candidates);
    const int count = numCandidates < 0 ? md->numFacets : numCandidates;
    // Facets in their own order (a later equal score wins), all of them or
    // those the index finds near the line.
    auto facetAt = [&](int i) { return &md->facets[numCandidates < 0 ? i : candidates[i]]; };
    int best = pickOutlineOnRay(
        count,
        [&](int i, const double *view[]) {
            SmbTrigon *f = facetAt(i);
            for (int k = 0; k < f->numCorners; k++) {
                const SmbPoint *p = f->corners[k];
                SmbPointStep *ps = stepOf_Smb(md, p);
                if (ps->viewStamp != stamp) {
                    ps->viewStamp = stamp;
                    double q[3] = {p->pos[0] - P[0], p->pos[1] - P[1], p->pos[2] - P[2]};
                    ps->view[0] = dot3(q, B);
                    ps->view[1] = dot3(q, A);
                    ps->view[2] = dot3(q, D);
                }
                view[k] = ps->view;
            }
            return f->numCorners;
        },
        md->mirroredPass != 0, md->referenceDepth, depth);
    return best >= 0 ? facetAt(best) : nullptr;
}

int setValueOfEnablePoint_Radial_Smb(MeshData_Smb *md, const double centre[3])
{
    const double R = md->radius, div = radiusDivisor(md);
    int reached = 0;
    SmbPoint *const *points = nullptr;
    const int count = collectBallPoints_Smb(md, centre, R, &points);
    // Without the index, every selected point in record order.
    const int numTested = count < 0 ? md->numPoints : count;
    for (int i = 0; i < numTested; i++) {
        SmbPoint *p = count < 0 ? &md->points[i] : points[i];
        if (!p->selected) continue;
        // A coordinate difference of R or more puts the point at R or more.
        if (!(std::fabs(p->pos[0] - centre[0]) < R && std::fabs(p->pos[1] - centre[1]) < R &&
              std::fabs(p->pos[2] - centre[2]) < R))
            continue;
        double d = dist3D(p->pos, centre);
        if (!(d < R)) continue;
        addWeight(md, p, smoothStep(1.0 - d / div));
        reached = 1;
    }
    return reached;
}

void testDistanceLinked2Pnts_Smb(MeshData_Smb *md, SmbPointStep *y, SmbPointStep *x, SmbPointStep *z)
{
    double key;
    if (relaxUnfoldedPath(y, x, walkNormalAt(md, pointOfStep_Smb(md, x)), z, md->radius, smoothStep, &key))
        add1NewStc_Smb(md, z, x, key);
}

// The frontier yields the smallest key and, among equal keys, the node that
// entered first; a node whose key drops enters again (frontier_heap.h).
StcNode *add1NewStc_Smb(MeshData_Smb *md, SmbPointStep *point, SmbPointStep *pred, double key)
{
    StcNode *node = point->node;
    if (node) {
        node->pred = pred;
        frontierLower(&md->frontier, node, key);
        return node;
    }
    StcChunk *chunk = md->chunks;
    if (!chunk || chunk->used == chunk->capacity) {
        int cap = md->chunkCapacity > 0 ? md->chunkCapacity : 16;
        chunk = (StcChunk *)std::malloc(sizeof(StcChunk) + sizeof(StcNode) * (cap - 1));
        if (!chunk) return nullptr;
        chunk->used = 0;
        chunk->capacity = cap;
        chunk->next = md->chunks;
        md->chunks = chunk;
    }
    node = &chunk->nodes[chunk->used];
    node->point = point;
    node->pred = pred;
    node->prev = node->next = nullptr;
    if (!frontierPush(&md->frontier, node, key, md->chunkCapacity)) return nullptr;
    chunk->used++;
    point->node = node;
    return node;
}

void setInitStateOfPoints_Smb(MeshData_Smb *md)
{
    // Clear what the previous step marked on the selected points.
    for (int i = 0; i < md->numNormals; i++)
        if (md->normalsList[i]->selected) md->normalsList[i]->affected = 0;
    for (int i = 0; i < md->numMoving; i++) md->movingList[i]->moving = 0;
    for (int i = 0; i < md->numActiveLoops; i++) md->loops[md->activeLoopList[i]].active = 0;
    md->numActiveLoops = 0;
    md->numMoving = md->numNormals = 0;
    const unsigned stamp = ++md->stateStamp;

    int strength = md->strength < kMaxStrength_Smb ? md->strength : kMaxStrength_Smb;
    double k = strength * 0.01;
    k = k < 0.0 ? 0.0 : (k > 1.0 ? 1.0 : k);

    // Only the points noted in touchedList carry weight in this step.
    for (int i = 0; i < md->numTouched; i++) {
        SmbPoint *p = md->touchedList[i];
        if (p->weight == 0.0) continue;
        if (!p->affected) {
            p->affected = 1;
            md->normalsList[md->numNormals++] = p;
        }
        p->weight *= k;
        const SmbLinks links = linksOf_Smb(md, p);
        if (!p->moving && links.count >= 2 && !(md->fixOpenEdges && stepOf_Smb(md, p)->border)) {
            p->moving = 1;
            md->movingList[md->numMoving++] = p;
        }
        for (int j = 0; j < links.count; j++) {
            SmbPoint *q = links.at[j].point;
            if (q->selected) {
                if (q->affected) continue;
                q->affected = 1;
                md->normalsList[md->numNormals++] = q;
                continue;
            }
            // An unselected point linked to a selected one is adjacent to
            // the selection (they share a facet). Adjacent points stay
            // affected until the mesh data are rebuilt, but only those linked
            // to a weighted point can be read in this step (as ends of its
            // edges), and unselected points never move: the list holds
            // those, so a step's work stays within its brush however much of
            // the selection's rim the stroke has marked.
            q->affected = 1;
            SmbPointStep *qs = stepOf_Smb(md, q);
            if (qs->stateStamp != stamp) {
                qs->stateStamp = stamp;
                md->normalsList[md->numNormals++] = q;
            }
        }
    }

    if (md->pointLoopStart) {
        for (int i = 0; i < md->numMoving; i++) {
            int p = (int)(md->movingList[i] - md->points);
            for (int k = md->pointLoopStart[p]; k < md->pointLoopStart[p + 1]; k++) {
                SmbEdgeLoop *loop = &md->loops[md->pointLoopItems[k]];
                if (loop->active) continue;
                loop->active = 1;
                md->activeLoopList[md->numActiveLoops++] = md->pointLoopItems[k];
            }
        }
        // Loops are relaxed in their own order: where two share a point, the
        // later one's displacement is the one kept.
        std::sort(md->activeLoopList, md->activeLoopList + md->numActiveLoops);
    }
}

void calcNormForEnabledPoints_Smb(MeshData_Smb *md)
{
    for (int i = 0; i < md->numNormals; i++) {
        calcPointNormal(md, md->normalsList[i]);
        stepOf_Smb(md, md->normalsList[i])->normalStamp = md->stepStamp;
    }
}

int weighPoints_Smb(MeshData_Smb *md, int radialNeedsHit)
{
    if (!md->built) return 0;
    md->stepStamp++;
    // Weights of the previous step go back to 0.
    for (int i = 0; i < md->numTouched; i++) md->touchedList[i]->weight = 0.0;
    md->numTouched = 0;

    int reached = 0;
    if (md->falloffMode == 0) {
        md->mirroredPass = 0;
        double t;
        if (getClickedPolygon_Smb(md, &t))
            md->prevPickDepth = t;
        else if (radialNeedsHit)
            return 0;
        else
            t = md->prevPickDepth;
        const double *P = md->frame[kFrameP_Smb], *D = md->frame[kFrameD_Smb];
        double h[3] = {P[0] + t * D[0], P[1] + t * D[1], P[2] + t * D[2]};
        reached = setValueOfEnablePoint_Radial_Smb(md, h);
        if (md->symmetry) {
            double m[3] = {-h[0], h[1], h[2]};
            if (setValueOfEnablePoint_Radial_Smb(md, m)) reached = 1;
        }
        return reached;
    }
    // Normals come from the step's start positions, computed when first
    // needed (stepNormal): the walk and the relaxation read the same values
    // a full pass over the selected and adjacent points would give.
    md->mirroredPass = 0;
    double h0[3] = {0.0, 0.0, 0.0};
    double t;
    SmbTrigon *f = getClickedPolygon_Smb(md, &t);
    if (f) {
        const double *P = md->frame[kFrameP_Smb], *D = md->frame[kFrameD_Smb];
        for (int k = 0; k < 3; k++) h0[k] = P[k] + t * D[k];
        if (walkSurface(md, f, h0) > 0) reached = 1;
        if (md->symmetry) {
            double rel[3] = {h0[0] - md->savedFrame[kFrameP_Smb][0], h0[1] - md->savedFrame[kFrameP_Smb][1],
                             h0[2] - md->savedFrame[kFrameP_Smb][2]};
            md->referenceDepth = dot3(rel, md->savedFrame[kFrameD_Smb]);
            md->mirroredPass = 1;
            std::memcpy(md->frame, md->mirrorFrame, sizeof(md->frame));
            SmbTrigon *g = getClickedPolygon_Smb(md, &t);
            if (g) {
                const double *P1 = md->frame[kFrameP_Smb], *D1 = md->frame[kFrameD_Smb];
                double h[3];
                for (int k = 0; k < 3; k++) h[k] = P1[k] + t * D1[k];
                double v[3] = {h[0] + h0[0], h[1] - h0[1], h[2] - h0[2]};
                double d = std::sqrt(dot3(v, v));
                bool skip = d > kMirrorHitTolerance_Smb && (d > md->radius || h0[0] * h[0] >= 0.0);
                if (!skip && walkSurface(md, g, h) > 0) reached = 1;
            }
            std::memcpy(md->frame, md->savedFrame, sizeof(md->frame));
        }
    }
    freeFrontier(md);
    return reached;
}

int runSmoothBrush_Smb(MeshData_Smb *md)
{
    if (!md->built) return 0;
    int reached = weighPoints_Smb(md, 0);
    setInitStateOfPoints_Smb(md);
    if (md->falloffMode == 0) {
        calcNormForEnabledPoints_Smb(md);
    } else {
        for (int i = 0; i < md->numNormals; i++) stepNormal(md, md->normalsList[i]);
    }

    runSmoothingMesh2_Smb(md);
    int strength = md->strength < kMaxStrength_Smb ? md->strength : kMaxStrength_Smb;
    for (int round = kFullStrength_Smb; round < strength; round++) {
        calcNormForEnabledPoints_Smb(md);
        runSmoothingMesh2_Smb(md);
    }
    return reached;
}
