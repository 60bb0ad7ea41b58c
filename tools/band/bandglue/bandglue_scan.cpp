// VRK BandGlue: the scan of the foreground mesh into the tool's tables, once
// per stroke, and the pick of the polygon under the cursor at every move
// (see bandglue.h).
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/frame/user_data.h"
#include "core/geom/geometry.h"
#include "core/geom/records.h"
#include "tools/band/bandglue/bandglue.h"

namespace bandglue_tool {

namespace {

// Nodes a walk down the box tree keeps waiting: one per level and one more.
// A branch ends within kBoxSpatialDepth levels and the bits of an int beyond.
constexpr int kBoxStackDepth = 128;
// The top of the pick's tree bins the polygons about this many to a bin,
// at most this many bins along each side of its grid.
constexpr int kPolygonsPerBin = 256;
constexpr int kMostBinsASide = 1024;
// Polygons of at most this many corners are checked for a repeated corner
// pair by pair; larger ones through a sorted copy.
constexpr int kPairwiseCorners = 16;

struct ScanContext {
    GlueMesh *m;
    VhMeshEditOp *edit;
    long long totalCorners;
    bool failed;
};

bool qualifies(const VhPolygonInfo *info)
{
    return (info->type == VH_POLY_FACE || info->type == VH_POLY_PTCH || info->type == VH_POLY_SUBD) &&
           info->numPoints > 2;
}

// Polygon scan callback: sums the corners of every foreground polygon.
int getTmpNumEdges(void *data, const VhPolygonInfo *info)
{
    ScanContext *c = static_cast<ScanContext *>(data);
    if (info->numPoints > 0) c->totalCorners += info->numPoints;
    return 0;
}

// Point scan callback: unlinks every point from any record.
int initPointUserData(void *data, const VhPointInfo *info)
{
    linkRecordInUserData(info->userData, nullptr);
    return 0;
}

// The point record of a host point: linked from its user data, or made
// from its point information and linked. kNoIndex when the host gives no
// information or no user data, or the table is full.
int pointRecordFor(ScanContext *c, VhPointID id)
{
    GlueMesh *m = c->m;
    const VhPointInfo *info = c->edit->pointInfo(c->edit->state, id);
    if (!info || !info->userData) return kNoIndex;
    GluePoint *linked = static_cast<GluePoint *>(recordInUserData(info->userData));
    if (linked) return (int)(linked - m->points);
    if (m->numPoints >= m->pointCapacity) return kNoIndex;
    const int index = m->numPoints++;
    GluePoint &p = m->points[index];
    memset(&p, 0, sizeof p);
    p.id = id;
    p.layer = info->layer;
    memcpy(p.position, info->position, sizeof p.position);
    p.firstEdge = kNoIndex;
    linkRecordInUserData(info->userData, &p);
    for (int k = 0; k < 3; ++k) {
        m->maxAbs = std::max(m->maxAbs, fabs(p.position[k]));
        m->pointLo[k] = std::min(m->pointLo[k], p.position[k]);
        m->pointHi[k] = std::max(m->pointHi[k], p.position[k]);
    }
    return index;
}

// Whether a point comes round twice among a polygon's n corner points;
// scratch holds n ints.
bool hasRepeatedCorner(const int *points, int n, int *scratch)
{
    if (n <= kPairwiseCorners) {
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (points[i] == points[j]) return true;
        return false;
    }
    memcpy(scratch, points, sizeof(int) * (size_t)n);
    std::sort(scratch, scratch + n);
    for (int i = 1; i < n; ++i)
        if (scratch[i] == scratch[i - 1]) return true;
    return false;
}

// The edge between points a and b (either way), or kNoIndex. Every edge is
// in the chains of both its ends, so the shorter chain is searched.
int findEdge(const GlueMesh *m, int a, int b)
{
    int from = a, to = b;
    if (m->points[b].numEdges < m->points[a].numEdges) from = b, to = a;
    for (int e = m->points[from].firstEdge; e != kNoIndex; e = nextEdgeAt(m->edges[e], from))
        if (otherEnd(m->edges[e], from) == to) return e;
    return kNoIndex;
}

int makeEdge(GlueMesh *m, int a, int b, int poly)
{
    if (m->numEdges >= m->edgeCapacity) return kNoIndex;
    const int index = m->numEdges++;
    GlueEdge &e = m->edges[index];
    memset(&e, 0, sizeof e);
    e.a = a;
    e.b = b;
    e.first = poly;
    e.second = kNoIndex;
    e.nextAtA = m->points[a].firstEdge;
    m->points[a].firstEdge = index;
    m->points[a].numEdges++;
    e.nextAtB = m->points[b].firstEdge;
    m->points[b].firstEdge = index;
    m->points[b].numEdges++;
    return index;
}

// Polygon scan callback: takes every FACE, PTCH and SUBD polygon of more
// than 2 corners with its points and edges; notes the corners of every
// other polygon, whose points the glue must keep. Answers non-zero (the
// scan stops) when a table is full, memory runs out or the host gives no
// point information.
int makeMeshData(void *data, const VhPolygonInfo *info)
{
    ScanContext *c = static_cast<ScanContext *>(data);
    GlueMesh *m = c->m;
    if (!qualifies(info)) {
        if (notePassedOverPolygon(&m->passedOver, info)) return 0;
        c->failed = true;
        return 1;
    }
    const int n = info->numPoints;
    if (m->numPolygons >= m->polygonCapacity || n > m->cornerCapacity - m->numCorners || !reserveWork(m, n)) {
        c->failed = true;
        return 1;
    }
    // The corner list is the host's: it is copied before point information
    // is asked for.
    memcpy(m->workIds, info->points, sizeof(VhPointID) * (size_t)n);

    const int polyIndex = m->numPolygons++;
    GluePolygon &poly = m->polygons[polyIndex];
    memset(&poly, 0, sizeof poly);
    poly.id = info->id;
    poly.type = info->type;
    poly.numCorners = n;
    poly.firstCorner = m->numCorners;
    m->numCorners += n;
    m->maxCorners = std::max(m->maxCorners, n);

    for (int i = 0; i < n; ++i) {
        const int p = pointRecordFor(c, m->workIds[i]);
        if (p == kNoIndex) {
            c->failed = true;
            return 1;
        }
        const int corner = poly.firstCorner + i;
        m->cornerPoint[corner] = p;
        m->cornerEdge[corner] = kNoIndex;
    }
    if (hasRepeatedCorner(m->cornerPoint + poly.firstCorner, n, m->workNodes)) poly.inconsistent = 1;

    // Edges from corner i - 1 to corner i, the pair (last, 0) first. A
    // polygon with an empty slot or on a bad edge is inconsistent: flagged
    // when its slot stays empty, when it takes a bad edge, or when an edge
    // it holds turns bad.
    for (int i = 0; i < n; ++i) {
        const int prev = (i + n - 1) % n;
        const int a = m->cornerPoint[poly.firstCorner + prev];
        const int b = m->cornerPoint[poly.firstCorner + i];
        if (a == b) { // a side of no length: the slot stays empty
            poly.inconsistent = 1;
            continue;
        }
        const int found = findEdge(m, a, b);
        if (found == kNoIndex) {
            const int e = makeEdge(m, a, b, polyIndex);
            if (e == kNoIndex) {
                c->failed = true;
                return 1;
            }
            m->cornerEdge[poly.firstCorner + prev] = e;
            continue;
        }
        GlueEdge &e = m->edges[found];
        if (e.second == kNoIndex && e.b == a && e.first != polyIndex) {
            e.second = polyIndex;
            m->cornerEdge[poly.firstCorner + prev] = found;
            if (e.bad) poly.inconsistent = 1;
        } else {
            // A third polygon, or a second one running the edge the same way.
            e.bad = 1;
            poly.inconsistent = 1;
            m->polygons[e.first].inconsistent = 1;
            if (e.second != kNoIndex) m->polygons[e.second].inconsistent = 1;
        }
    }
    return 0;
}

// Pins the points of inconsistent polygons and of the polygons passed over.
void pinPoints(GlueMesh *m)
{
    for (int k = 0; k < m->numPolygons; ++k) {
        const GluePolygon &poly = m->polygons[k];
        if (!poly.inconsistent) continue;
        for (int i = 0; i < poly.numCorners; ++i) m->points[m->cornerPoint[poly.firstCorner + i]].pinned = 1;
    }
    if (m->passedOver.corners.count == 0) return;
    sealPassedOverUses(&m->passedOver);
    for (int k = 0; k < m->numPoints; ++k)
        if (passedOverUseCount(&m->passedOver, m->points[k].id) > 0) m->points[k].pinned = 1;
}

// ---- The pick's box tree -----------------------------------------------------

void polygonBox(const GlueMesh *m, const GluePolygon &poly, double lo[3], double hi[3])
{
    const double *p0 = m->points[m->cornerPoint[poly.firstCorner]].position;
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = p0[k];
    for (int i = 1; i < poly.numCorners; ++i) {
        const double *p = m->points[m->cornerPoint[poly.firstCorner + i]].position;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
}

// Empties a node's box and the box of its centre sums.
void emptyBox(GlueBox &box)
{
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = box.centreLo[k] = INFINITY;
        box.hi[k] = box.centreHi[k] = -INFINITY;
    }
}

// Grows a node's boxes over a polygon's box.
void growBox(GlueBox &box, const double lo[3], const double hi[3])
{
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = std::min(box.lo[k], lo[k]);
        box.hi[k] = std::max(box.hi[k], hi[k]);
        const double centre = lo[k] + hi[k];
        box.centreLo[k] = std::min(box.centreLo[k], centre);
        box.centreHi[k] = std::max(box.centreHi[k], centre);
    }
}

// Bin of a polygon's box along one axis: kBins equal stretches of the
// centre sums' range lo .. hi (bin 0 where the range is empty).
int binOf(const double box[2], double lo, double hi, int bins)
{
    const double t = (box[0] + box[1] - lo) / (hi - lo) * bins;
    if (!(t > 0)) return 0; // also an empty range
    return t < bins ? (int)t : bins - 1;
}

// Makes node b and the nodes below it over the bins u0 .. u1 - 1 times
// v0 .. v1 - 1, halving the longer side down to single bins; leafOfBin maps
// each bin (v * bins + u) to its node. Boxes are set later.
void makeBinNodes(GlueMesh *m, int b, int u0, int u1, int v0, int v1, int depth, int bins, int *leafOfBin)
{
    GlueBox &box = m->boxes[b];
    box.depth = depth;
    box.begin = box.count = 0;
    emptyBox(box);
    if (u1 - u0 == 1 && v1 - v0 == 1) {
        box.left = kNoIndex;
        leafOfBin[v0 * bins + u0] = b;
        return;
    }
    const int left = m->numBoxes;
    box.left = left;
    m->numBoxes += 2;
    if (u1 - u0 >= v1 - v0) {
        const int mid = u0 + (u1 - u0) / 2;
        makeBinNodes(m, left, u0, mid, v0, v1, depth + 1, bins, leafOfBin);
        makeBinNodes(m, left + 1, mid, u1, v0, v1, depth + 1, bins, leafOfBin);
    } else {
        const int mid = v0 + (v1 - v0) / 2;
        makeBinNodes(m, left, u0, u1, v0, mid, depth + 1, bins, leafOfBin);
        makeBinNodes(m, left + 1, u0, u1, mid, v1, depth + 1, bins, leafOfBin);
    }
}

// The top of the pick's tree over every consistent polygon: the polygons
// binned by their centres on a grid across the two longest sides of the
// points' box (about kPolygonsPerBin a bin), the bins under a tree that
// halves the grid. Two passes over the polygons make it, so that no pick,
// wherever it goes, splits more than a bin's polygons. A mesh too small
// for two bins a side gets a single root. False when memory runs out.
bool startBoxTree(GlueMesh *m)
{
    int n = 0;
    for (int k = 0; k < m->numPolygons; ++k)
        if (!m->polygons[k].inconsistent) ++n;
    m->numBoxItems = 0;
    m->numBoxes = 0;
    if (n == 0) return true;
    int bins = (int)sqrt((double)n / kPolygonsPerBin);
    bins = std::max(1, std::min(bins, kMostBinsASide));
    // The arrays of the last scan are reused when large enough; every entry
    // the tree reads is written first.
    const long long nodes = std::max((long long)kFirstBoxes, 2LL * bins * bins);
    if (!reserveKeptArray(m->boxItems, m->keptBoxes[1], (long long)n) ||
        !reserveKeptArray(m->boxes, m->keptBoxes[0], nodes))
        return false;
    if (bins == 1) {
        for (int k = 0; k < m->numPolygons; ++k)
            if (!m->polygons[k].inconsistent) m->boxItems[m->numBoxItems++] = k;
        GlueBox &root = m->boxes[0];
        for (int k = 0; k < 3; ++k) {
            root.lo[k] = m->pointLo[k];
            root.hi[k] = m->pointHi[k];
            // Each polygon's lo + hi lies between twice the low and twice
            // the high side of the points' box.
            root.centreLo[k] = 2 * m->pointLo[k];
            root.centreHi[k] = 2 * m->pointHi[k];
        }
        root.begin = 0;
        root.count = n;
        root.left = kNoIndex;
        root.depth = 0;
        m->numBoxes = 1;
        return true;
    }
    int *leafOfBin = static_cast<int *>(malloc(sizeof(int) * (size_t)bins * (size_t)bins));
    if (!leafOfBin) return false;
    // The grid's axes: the longest side of the points' box, then the next.
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [m](int x, int y) {
        const double ex = m->pointHi[x] - m->pointLo[x], ey = m->pointHi[y] - m->pointLo[y];
        return ex > ey || (ex == ey && x < y);
    });
    const int u = order[0], v = order[1];
    const double uLo = 2 * m->pointLo[u], uHi = 2 * m->pointHi[u], vLo = 2 * m->pointLo[v], vHi = 2 * m->pointHi[v];
    m->numBoxes = 1;
    makeBinNodes(m, 0, 0, bins, 0, bins, 0, bins, leafOfBin);
    // Counts and boxes of the bins, then each bin's stretch of the items.
    double lo[3], hi[3];
    for (int k = 0; k < m->numPolygons; ++k) {
        if (m->polygons[k].inconsistent) continue;
        polygonBox(m, m->polygons[k], lo, hi);
        const double su[2] = {lo[u], hi[u]}, sv[2] = {lo[v], hi[v]};
        GlueBox &leaf = m->boxes[leafOfBin[binOf(sv, vLo, vHi, bins) * bins + binOf(su, uLo, uHi, bins)]];
        ++leaf.count;
        growBox(leaf, lo, hi);
    }
    int at = 0;
    for (int b = 0; b < bins * bins; ++b) {
        GlueBox &leaf = m->boxes[leafOfBin[b]];
        leaf.begin = at;
        at += leaf.count;
        leaf.count = 0;
    }
    for (int k = 0; k < m->numPolygons; ++k) {
        if (m->polygons[k].inconsistent) continue;
        polygonBox(m, m->polygons[k], lo, hi);
        const double su[2] = {lo[u], hi[u]}, sv[2] = {lo[v], hi[v]};
        GlueBox &leaf = m->boxes[leafOfBin[binOf(sv, vLo, vHi, bins) * bins + binOf(su, uLo, uHi, bins)]];
        m->boxItems[leaf.begin + leaf.count++] = k;
    }
    free(leafOfBin);
    m->numBoxItems = n;
    // Each inner node holds its children's boxes; children follow their parent.
    for (int b = m->numBoxes - 1; b >= 0; --b) {
        GlueBox &box = m->boxes[b];
        if (box.left == kNoIndex) continue;
        for (int c = box.left; c <= box.left + 1; ++c) {
            const GlueBox &child = m->boxes[c];
            for (int k = 0; k < 3; ++k) {
                box.lo[k] = std::min(box.lo[k], child.lo[k]);
                box.hi[k] = std::max(box.hi[k], child.hi[k]);
                box.centreLo[k] = std::min(box.centreLo[k], child.centreLo[k]);
                box.centreHi[k] = std::max(box.centreHi[k], child.centreHi[k]);
            }
        }
    }
    return true;
}

// Whether a node stays a leaf: too few polygons to split, or too deep for
// the pick's stack.
bool isLeafBox(const GlueBox &box) { return box.count <= kBoxLeafPolygons || box.depth + 2 > kBoxStackDepth; }

// Splits node b into two children over its polygons: at the middle of the
// centre sums along the longest side of their box, or by halving the list
// (see kBoxSpatialDepth). Each child's boxes hold its polygons' boxes.
// False when memory runs out (the node stays whole).
bool splitBox(GlueMesh *m, int b)
{
    // The tree grows during a stroke: its nodes move with their contents.
    if (!reserveGrown(m->boxes, m->keptBoxes[0], (long)m->numBoxes + 2)) return false;
    GlueBox &box = m->boxes[b];
    GlueBox &left = m->boxes[m->numBoxes], &right = m->boxes[m->numBoxes + 1];
    emptyBox(left);
    emptyBox(right);
    int *items = m->boxItems;
    const int begin = box.begin, end = box.begin + box.count;
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (box.centreHi[k] - box.centreLo[k] > box.centreHi[axis] - box.centreLo[axis]) axis = k;
    const double middle = 0.5 * box.centreLo[axis] + 0.5 * box.centreHi[axis];
    double lo[3], hi[3];
    int cut = begin;
    if (box.depth < kBoxSpatialDepth && box.centreLo[axis] < box.centreHi[axis]) {
        // The polygons whose centre sum is below the middle go to the front.
        int back = end;
        while (cut < back) {
            const int item = items[cut];
            polygonBox(m, m->polygons[item], lo, hi);
            if (lo[axis] + hi[axis] < middle) {
                growBox(left, lo, hi);
                ++cut;
                continue;
            }
            growBox(right, lo, hi);
            items[cut] = items[--back];
            items[back] = item;
        }
    }
    if (cut == begin || cut == end) {
        emptyBox(left);
        emptyBox(right);
        cut = begin + box.count / 2;
        for (int i = begin; i < end; ++i) {
            polygonBox(m, m->polygons[items[i]], lo, hi);
            growBox(i < cut ? left : right, lo, hi);
        }
    }
    left.begin = begin;
    left.count = cut - begin;
    right.begin = cut;
    right.count = end - cut;
    left.left = right.left = kNoIndex;
    left.depth = right.depth = box.depth + 1;
    box.left = m->numBoxes;
    m->numBoxes += 2;
    return true;
}

// Whether the line o + t Z (t of any sign) meets the box grown by margin.
bool lineMeetsBox(const GlueBox &box, const double o[3], const double Z[3], double margin)
{
    double tmin = -INFINITY, tmax = INFINITY;
    for (int k = 0; k < 3; ++k) {
        const double lo = box.lo[k] - margin, hi = box.hi[k] + margin;
        if (Z[k] == 0) {
            if (o[k] < lo || o[k] > hi) return false;
            continue;
        }
        double t1 = (lo - o[k]) / Z[k], t2 = (hi - o[k]) / Z[k];
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    return true;
}

// ---- The crossing test over the candidates --------------------------------------

const GlueMesh *stPickMesh; // the mesh of the running pick (one pick at a time)

// The pick's polygons are GlueCandidate records.
void *candidateNext(void *item)
{
    GlueCandidate *c = static_cast<GlueCandidate *>(item) + 1;
    return c < stPickMesh->candidates + stPickMesh->numCandidates ? c : nullptr;
}

int candidateCorners(const void *item)
{
    return stPickMesh->polygons[static_cast<const GlueCandidate *>(item)->polygon].numCorners;
}

const double *candidateCornerView(const void *item, int i)
{
    return stPickMesh->candidateViews[static_cast<const GlueCandidate *>(item)->firstView + i];
}

const double *noNormal(const void *)
{
    static const double zero[3] = {0, 0, 0};
    return zero;
}

const TouchPolygonAccess kCandidateAccess = {candidateNext, candidateCorners, candidateCornerView, noNormal};

} // namespace

bool scanGlueMesh(GlueMesh *m, VhMeshEditOp *edit, const VhObjectFuncs *objects)
{
    clearGlueMesh(m);
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int numPolygons = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numPoints <= 0 || numPolygons <= 0) return false;
    ScanContext c = {m, edit, 0, false};
    edit->polyScan(edit->state, getTmpNumEdges, &c, VH_LAYERS_FG);
    if (!allocGlueTables(m, numPoints, numPolygons, c.totalCorners)) return false;
    for (int k = 0; k < 3; ++k) {
        m->pointLo[k] = INFINITY;
        m->pointHi[k] = -INFINITY;
    }
    edit->pointScan(edit->state, initPointUserData, &c, VH_LAYERS_FG);
    edit->polyScan(edit->state, makeMeshData, &c, VH_LAYERS_FG);
    if (c.failed || m->numPolygons == 0) {
        clearGlueMesh(m);
        return false;
    }
    pinPoints(m);
    if (!readAttributeMaps(&m->maps, edit, objects) || !startBoxTree(m)) {
        clearGlueMesh(m);
        return false;
    }
    return true;
}

int pickGluePolygon(GlueMesh *m, const double cursor[3], const double X[3], const double Y[3], const double Z[3])
{
    m->numCandidates = 0;
    if (m->numBoxes == 0) return kNoIndex;
    double size = m->maxAbs;
    for (int k = 0; k < 3; ++k) size = std::max(size, fabs(cursor[k]));
    const double margin = kBoxCullMargin * size;

    // Every node holds its polygons' boxes, so the candidates are every
    // polygon whose box the line meets and perhaps some more: the crossing
    // test over them, in list order, answers as over every polygon.
    int stack[kBoxStackDepth];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const int b = stack[--depth];
        if (!lineMeetsBox(m->boxes[b], cursor, Z, margin)) continue;
        if (m->boxes[b].left == kNoIndex && !isLeafBox(m->boxes[b]) && !splitBox(m, b)) return kNoIndex;
        const GlueBox &box = m->boxes[b];
        if (box.left != kNoIndex) {
            stack[depth++] = box.left;
            stack[depth++] = box.left + 1;
            continue;
        }
        if (!reserveGrown(m->candidates, m->candidateCapacity, m->numCandidates + box.count)) return kNoIndex;
        for (int i = 0; i < box.count; ++i) m->candidates[m->numCandidates++].polygon = m->boxItems[box.begin + i];
    }
    if (m->numCandidates == 0) return kNoIndex;

    // The polygon list runs from the last polygon scanned to the first.
    std::sort(m->candidates, m->candidates + m->numCandidates,
              [](const GlueCandidate &x, const GlueCandidate &y) { return x.polygon > y.polygon; });
    int most = 0, views = 0;
    for (int k = 0; k < m->numCandidates; ++k) {
        const int n = m->polygons[m->candidates[k].polygon].numCorners;
        if (n > INT_MAX - views) return kNoIndex;
        m->candidates[k].firstView = views;
        views += n;
        most = std::max(most, n);
    }
    if (!reserveGrown(m->candidateViews, m->candidateViewCapacity, views)) return kNoIndex;
    for (int k = 0; k < m->numCandidates; ++k) {
        const GluePolygon &poly = m->polygons[m->candidates[k].polygon];
        for (int i = 0; i < poly.numCorners; ++i)
            getViewCoords(X, Y, Z, cursor, m->points[m->cornerPoint[poly.firstCorner + i]].position,
                          m->candidateViews[m->candidates[k].firstView + i]);
    }
    if (most > m->cross.capacity && !reserveCrossBuffer(&m->cross, most)) return kNoIndex;

    TouchPickRule rule = {};
    rule.facing = kTouchAnyFacing;
    rule.Z = Z;
    stPickMesh = m;
    double depthFound = 0;
    void *hit = pickNearestPolygon(&m->candidates[0], &kCandidateAccess, &rule, m->cross.records, &depthFound);
    stPickMesh = nullptr;
    return hit ? static_cast<GlueCandidate *>(hit)->polygon : kNoIndex;
}

bool collectGluePolygon(GlueMesh *m, const double cursor[3], const double X[3], const double Y[3], const double Z[3])
{
    const int hit = pickGluePolygon(m, cursor, X, Y, Z);
    if (hit == kNoIndex || m->polygons[hit].collected) return true;
    if (!reserveGrown(m->collected, m->collectedCapacity, m->numCollected + 1)) return false;
    m->polygons[hit].collected = 1;
    m->collected[m->numCollected++] = hit;
    return true;
}

} // namespace bandglue_tool
