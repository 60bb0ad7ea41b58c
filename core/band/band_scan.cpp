// The band tools' scan: the foreground mesh read into point, polygon and
// edge tables, with every edge shared by two polygons that run it opposite
// ways found once.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/band/band.h"
#include "core/frame/user_data.h"
#include "core/geom/geometry.h"
#include "core/geom/records.h"
#include "core/geom/vec3.h"

namespace {

using vec::dot3;
using vec::sub3;

// ---------------------------------------------------------------------------
// The scan
// ---------------------------------------------------------------------------

struct ScanData {
    BandMesh *mesh;
    const BandScanRule *rule;
    VhMeshEditOp *edit;
    bool failed;          // memory ran out or the host answered inconsistently
    VhPointID *cornerIds; // one polygon's corner ids, copied before point information is asked
    double *cornerViews;  // its corners' view x' and y' (two per corner), for the pick's candidates
    int cornerIdCapacity; // of both
    uintptr_t firstId;    // the point scan's first id
    uintptr_t idBits;     // the bits in which the point scan's ids differ from the first
    bool pickCandidates;  // the rule asks for them and the points have view coordinates
};

// The slot of edge e that continues point p's chain.
uint32_t &chainSlot(BeltEdge &E, uint32_t p) { return E.a == p && E.a != E.b ? E.nextAtA : E.nextAtB; }

// The edge between points p and k (either way), or kBandNone; there is at
// most one. The shorter of the two chains is searched.
uint32_t findEdge(const BandMesh *m, uint32_t p, uint32_t k)
{
    uint32_t from = p, to = k;
    if (m->points[k].numNeighbours < m->points[p].numNeighbours) from = k, to = p;
    bool again = false;
    for (uint32_t e = m->points[from].firstEdge; e != kBandNone; e = beltNextEdgeAt(m, e, from, again)) {
        const BeltEdge &E = m->edges[e];
        if ((E.a == from ? E.b : E.a) == to) return e;
    }
    return kBandNone;
}

// Appends edge e to p's chain.
void appendEdgeAt(BandMesh *m, uint32_t p, uint32_t e)
{
    BeltPoint &P = m->points[p];
    if (P.lastEdge == kBandNone)
        P.firstEdge = e;
    else
        chainSlot(m->edges[P.lastEdge], p) = e;
    P.lastEdge = e;
}

bool scannedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

int countCorners(void *data, const VhPolygonInfo *info)
{
    BandMesh *m = static_cast<ScanData *>(data)->mesh;
    m->cornerSum += info->numPoints;
    if (info->numPoints > m->maxCorners) m->maxCorners = info->numPoints;
    return 0;
}

// Appends v to a kept list of count entries. False when memory runs out.
bool appendCandidate(uint32_t *&list, int &count, long long &kept, uint32_t v)
{
    if (count == kept) {
        const long grown = grownCapacity((long)kept, (long)count + 1, kRecordIntLimit);
        uint32_t *moved = static_cast<uint32_t *>(realloc(list, sizeof(uint32_t) * (size_t)grown));
        if (!moved) return false;
        list = moved;
        kept = grown;
    }
    list[count++] = v;
    return true;
}

// Whether the outline of n corners with view coordinates v (x' and y' of
// each) may hold the view origin: a scanline crossing at y' = 0 needs
// corners on both sides of (or on) that line, and crossings on both sides
// of x' = 0 need corners there too, up to rounding. A polygon with a
// coordinate that is not a number is always a candidate.
bool mayHoldOrigin(const double *views, int n)
{
    bool below = false, above = false, left = false, right = false, odd = false;
    double reach = 0;
    for (int i = 0; i < n; ++i) reach = fmax(reach, fabs(views[2 * i]));
    const double slack = kBandPickSlack * reach;
    for (int i = 0; i < n; ++i) {
        const double *v = views + 2 * i;
        if (v[0] != v[0] || v[1] != v[1]) odd = true;
        below = below || v[1] <= 0;
        above = above || v[1] >= 0;
        left = left || v[0] <= slack;
        right = right || v[0] > -slack;
    }
    return odd || (below && above && left && right);
}

// Whether the view box of the side from A to B (x' and y' of each)
// reaches within R of the view origin (the edge pick's own box test).
bool edgeNearOrigin(const double *A, const double *B, double R)
{
    const double ax = A[0], ay = A[1], bx = B[0], by = B[1];
    return !(fmin(ax, bx) > R || fmin(ay, by) > R || fmax(ax, bx) < -R || fmax(ay, by) < -R);
}

// A new point record from the host's information, linked from the
// point's user data. kBandNone when the table is full.
uint32_t addPointRecord(ScanData *s, const VhPointInfo *info)
{
    BandMesh *m = s->mesh;
    if (m->numPoints == m->pointCapacity) return kBandNone;
    const uint32_t index = (uint32_t)m->numPoints++;
    // Every field is set here, so the record is written once.
    BeltPoint &P = m->points[index];
    P.id = info->id;
    P.numNeighbours = 0;
    P.numPolygons = 0;
    P.firstEdge = P.lastEdge = kBandNone;
    P.firstCorner = P.lastCorner = kBandNone;
    for (int k = 0; k < 3; ++k) P.pos[k] = info->position[k];
    linkRecordInUserData(info->userData, &P);
    return index;
}

// Point-scan callback: a record for every point that has a user-data block
// (a point without one is left out, and a polygon using it fails the scan).
int addScannedPoint(void *data, const VhPointInfo *info)
{
    ScanData *s = static_cast<ScanData *>(data);
    if (!info->userData) return 0;
    const uintptr_t id = (uintptr_t)info->id;
    if (s->mesh->numPoints == 0) s->firstId = id;
    s->idBits |= id ^ s->firstId;
    if (addPointRecord(s, info) == kBandNone) {
        s->failed = true;
        return 1;
    }
    return 0;
}

// Slot of an id in the id table before probing. The id's bits below the
// lowest one in which the scanned ids differ are dropped and the rest are
// folded onto the table's width, so that ids the host hands out in runs
// land in runs of slots.
uint32_t idSlot(const BandMesh *m, VhPointID id)
{
    uint64_t key = (uint64_t)(uintptr_t)id >> m->idShift;
    key ^= key >> m->idTableBits;
    if (2 * m->idTableBits < 64) key ^= key >> (2 * m->idTableBits);
    return (uint32_t)key & (uint32_t)(m->idTableSlots - 1);
}

// Fills the id table with every point record of the point scan (open
// addressing, linear probing). False when memory runs out.
bool buildIdTable(BandMesh *m, ScanData *s)
{
    int bits = kBandIdTableFirstBits;
    while ((1LL << bits) < kBandIdTableLoad * (long long)m->numPoints) ++bits;
    m->idTableBits = bits;
    m->idTableSlots = 1LL << bits;
    int shift = 0;
    if (s->idBits)
        while (!((s->idBits >> shift) & 1)) ++shift;
    m->idShift = shift;
    if (!reserveKeptArray(m->idTable, m->keptIdTable, m->idTableSlots)) return false;
    memset(m->idTable, 0xFF, sizeof(uint32_t) * (size_t)m->idTableSlots);
    const uint32_t mask = (uint32_t)(m->idTableSlots - 1);
    for (int i = 0; i < m->numPoints; ++i) {
        uint32_t slot = idSlot(m, m->points[i].id);
        while (m->idTable[slot] != kBandNone) slot = (slot + 1) & mask;
        m->idTable[slot] = (uint32_t)i;
    }
    return true;
}

// The point record of a corner: the point scan's record of its id, else
// (a point the point scan did not hand over) the one linked from its user
// data or a new one. kBandNone when the host gives no information or no
// user-data block, or the table is full.
uint32_t pointOfCorner(ScanData *s, VhPointID id)
{
    BandMesh *m = s->mesh;
    const uint32_t mask = (uint32_t)(m->idTableSlots - 1);
    for (uint32_t slot = idSlot(m, id);; slot = (slot + 1) & mask) {
        const uint32_t index = m->idTable[slot];
        if (index == kBandNone) break;
        if (m->points[index].id == id) return index;
    }
    const VhPointInfo *info = s->edit->pointInfo(s->edit->state, id);
    if (!info || !info->userData) return kBandNone;
    if (BeltPoint *known = linkedRecordInUserData(info->userData, m->points, m->numPoints, info->id))
        return (uint32_t)(known - m->points);
    return addPointRecord(s, info);
}

// Links the polygon's side from corner n to corner i into the edge table.
bool linkSide(BandMesh *m, uint32_t polyIndex, int n, int i)
{
    BeltPolygon &poly = m->polygons[polyIndex];
    const uint32_t P = poly.corners[n], K = poly.corners[i];
    const uint32_t found = findEdge(m, P, K);
    if (found == kBandNone) {
        if (m->numEdges == m->edgeCapacity) return false;
        const uint32_t e = (uint32_t)m->numEdges++;
        m->edges[e] = {P, K, polyIndex, kBandNone, n, 0, kBandNone, kBandNone};
        poly.edges[n] = e;
        // A side of no length enters its point's chain once and counts twice.
        appendEdgeAt(m, P, e);
        if (K != P) appendEdgeAt(m, K, e);
        ++m->points[P].numNeighbours;
        ++m->points[K].numNeighbours;
        return true;
    }
    BeltEdge &E = m->edges[found];
    if (E.second == kBandNone && E.b == P) {
        E.second = polyIndex;
        E.secondB = n;
        poly.edges[n] = found;
    }
    return true;
}

int addPolygon(void *data, const VhPolygonInfo *info)
{
    ScanData *s = static_cast<ScanData *>(data);
    BandMesh *m = s->mesh;
    const int nc = info->numPoints;
    if (!scannedType(info->type) || nc <= 2) return 0;
    if (m->numPolygons == m->polygonCapacity || nc > m->cornerCapacity - m->numCorners) {
        s->failed = true;
        return 1;
    }
    // Point information may replace the host's polygon record: keep the ids.
    if (nc > s->cornerIdCapacity) {
        VhPointID *ids = static_cast<VhPointID *>(realloc(s->cornerIds, sizeof(VhPointID) * (size_t)nc));
        if (ids) s->cornerIds = ids;
        double *views = static_cast<double *>(realloc(s->cornerViews, 2 * sizeof(double) * (size_t)nc));
        if (views) s->cornerViews = views;
        if (!ids || !views) {
            s->failed = true;
            return 1;
        }
        s->cornerIdCapacity = nc;
    }
    memcpy(s->cornerIds, info->points, sizeof(VhPointID) * (size_t)nc);

    const uint32_t index = (uint32_t)m->numPolygons++;
    const uint32_t first = (uint32_t)m->numCorners;
    m->numCorners += nc;
    BeltPolygon &poly = m->polygons[index];
    memset(&poly, 0, sizeof poly);
    poly.id = info->id;
    poly.selected = (info->flags & VH_FLAG_SELECTED) ? 1 : 0;
    poly.usable = 1;
    poly.numCorners = nc;
    poly.corners = m->cornerPoints + first;
    poly.edges = m->cornerEdges + first;
    if (poly.selected) ++m->numSelected;

    for (int i = 0; i < nc; ++i) {
        const uint32_t p = pointOfCorner(s, s->cornerIds[i]);
        if (p == kBandNone) {
            s->failed = true;
            return 1;
        }
        // The corner joins the end of its point's chain, so the chain runs
        // in scan order.
        const uint32_t c = first + (uint32_t)i;
        BeltPoint &P = m->points[p];
        poly.corners[i] = p;
        poly.edges[i] = kBandNone;
        m->cornerNext[c] = kBandNone;
        if (P.lastCorner == kBandNone)
            P.firstCorner = c;
        else
            m->cornerNext[P.lastCorner] = c;
        P.lastCorner = c;
        ++P.numPolygons;
    }
    if (s->rule->normals) readBeltNormal(m, s->edit, index);
    const bool pick = s->pickCandidates;
    if (pick)
        for (int i = 0; i < nc; ++i) {
            double view[3];
            beltViewOf(m, poly.corners[i], view);
            s->cornerViews[2 * i] = view[0];
            s->cornerViews[2 * i + 1] = view[1];
        }
    if (pick && mayHoldOrigin(s->cornerViews, nc) &&
        !appendCandidate(m->pickPolygons, m->numPickPolygons, m->keptPickPolygons, index)) {
        s->failed = true;
        return 1;
    }
    for (int i = 0; i < nc; ++i) {
        const uint32_t made = (uint32_t)m->numEdges;
        if (!linkSide(m, index, i == 0 ? nc - 1 : i - 1, i)) {
            s->failed = true;
            return 1;
        }
        // A side made an edge from its first corner to its second.
        const int from = i == 0 ? nc - 1 : i - 1;
        if (pick && (uint32_t)m->numEdges > made &&
            edgeNearOrigin(s->cornerViews + 2 * from, s->cornerViews + 2 * i, s->rule->pickReach) &&
            !appendCandidate(m->pickEdges, m->numPickEdges, m->keptPickEdges, made)) {
            s->failed = true;
            return 1;
        }
    }
    return 0;
}

// A kept table that must hold needed entries: kept when it does, else
// made anew with room to spare, so that the next stroke's scan of a mesh
// the cut has grown still fits. The spare room is never written unless a
// scan needs it, so it costs address space, not fresh pages.
long long withRoom(long long needed) { return needed + needed / kBandTableRoomDivisor; }

template <typename T>
[[nodiscard]] bool reserveTable(T *&array, long long &kept, long long needed)
{
    if (array && needed <= kept) return true;
    return reserveKeptArray(array, kept, withRoom(needed));
}

template <typename T>
[[nodiscard]] bool reserveTables(T **const *arrays, int count, long long &kept, int needed)
{
    bool fits = needed <= kept;
    for (int i = 0; i < count && fits; ++i) fits = *arrays[i] != nullptr;
    if (fits) return true;
    return reserveKeptArrays(arrays, count, kept, withRoom(needed));
}

} // namespace

bool scanBandMesh(BandMesh *mesh, VhMeshEditOp *edit, const BandScanRule *rule)
{
    clearBandMesh(mesh);
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int numPolygons = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numPoints <= 0 || numPolygons <= 0) return false;

    const bool views = rule->X && rule->Y && rule->Z && rule->origin;
    ScanData s = {mesh, rule, edit, false, nullptr, nullptr, 0, 0, 0, rule->pickCandidates && views};
    if (views) {
        const double *frame[4] = {rule->X, rule->Y, rule->Z, rule->origin};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) mesh->viewFrame[i][k] = frame[i][k];
        mesh->hasViewFrame = true;
    }
    edit->polyScan(edit->state, countCorners, &s, VH_LAYERS_FG);
    mesh->pointCapacity = numPoints + kBandTableMargin;
    mesh->polygonCapacity = numPolygons + kBandTableMargin;
    mesh->edgeCapacity = (int)(mesh->cornerSum + kBandTableMargin);
    mesh->cornerCapacity = mesh->edgeCapacity;
    // The tables of the last scan are reused when large enough.
    uint32_t **const cornerTables[] = {&mesh->cornerPoints, &mesh->cornerEdges, &mesh->cornerNext};
    if (!reserveTable(mesh->points, mesh->keptPoints, mesh->pointCapacity) ||
        !reserveTable(mesh->polygons, mesh->keptPolygons, mesh->polygonCapacity) ||
        !reserveTable(mesh->edges, mesh->keptEdges, mesh->edgeCapacity) ||
        !reserveTables(cornerTables, 3, mesh->keptCorners, mesh->cornerCapacity) ||
        !reserveTable(mesh->normals, mesh->keptNormals, 3 * (long long)mesh->polygonCapacity)) {
        clearBandMesh(mesh);
        return false;
    }

    edit->pointScan(edit->state, addScannedPoint, &s, VH_LAYERS_FG);
    if (!s.failed && !buildIdTable(mesh, &s)) s.failed = true;
    if (!s.failed) edit->polyScan(edit->state, addPolygon, &s, VH_LAYERS_FG);
    free(s.cornerIds);
    free(s.cornerViews);
    if (s.failed || mesh->numPolygons == 0) {
        clearBandMesh(mesh);
        return false;
    }
    if (rule->fullSelectionIsNone && mesh->numSelected == mesh->numPolygons)
        for (int i = 0; i < mesh->numPolygons; ++i) mesh->polygons[i].selected = 0;
    return true;
}

void clearBandMesh(BandMesh *mesh)
{
    clearBand(mesh);
    for (BeltElementBlock *b = mesh->pool; b;) {
        BeltElementBlock *next = b->next;
        free(b->elements);
        free(b);
        b = next;
    }
    BandMesh kept = {};
    kept.points = mesh->points;
    kept.polygons = mesh->polygons;
    kept.edges = mesh->edges;
    kept.cornerPoints = mesh->cornerPoints;
    kept.cornerEdges = mesh->cornerEdges;
    kept.cornerNext = mesh->cornerNext;
    kept.keptPoints = mesh->keptPoints;
    kept.keptPolygons = mesh->keptPolygons;
    kept.keptEdges = mesh->keptEdges;
    kept.keptCorners = mesh->keptCorners;
    kept.normals = mesh->normals;
    kept.keptNormals = mesh->keptNormals;
    kept.idTable = mesh->idTable;
    kept.keptIdTable = mesh->keptIdTable;
    kept.pickPolygons = mesh->pickPolygons;
    kept.pickEdges = mesh->pickEdges;
    kept.keptPickPolygons = mesh->keptPickPolygons;
    kept.keptPickEdges = mesh->keptPickEdges;
    *mesh = kept;
}

void freeBandMesh(BandMesh *mesh)
{
    clearBandMesh(mesh);
    freeKeptArray(mesh->points, mesh->keptPoints);
    freeKeptArray(mesh->polygons, mesh->keptPolygons);
    freeKeptArray(mesh->edges, mesh->keptEdges);
    uint32_t **const cornerTables[] = {&mesh->cornerPoints, &mesh->cornerEdges, &mesh->cornerNext};
    freeKeptArrays(cornerTables, 3, mesh->keptCorners);
    freeKeptArray(mesh->idTable, mesh->keptIdTable);
    freeKeptArray(mesh->normals, mesh->keptNormals);
    freeKeptArray(mesh->pickPolygons, mesh->keptPickPolygons);
    freeKeptArray(mesh->pickEdges, mesh->keptPickEdges);
}

void beltViewOf(const BandMesh *mesh, uint32_t point, double out[3])
{
    if (!mesh->hasViewFrame) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    double rel[3];
    sub3(mesh->points[point].pos, mesh->viewFrame[3], rel);
    out[0] = dot3(mesh->viewFrame[0], rel);
    out[1] = dot3(mesh->viewFrame[1], rel);
    out[2] = dot3(mesh->viewFrame[2], rel);
}

void readBeltNormal(BandMesh *mesh, VhMeshEditOp *edit, uint32_t polygon)
{
    BeltPolygon &poly = mesh->polygons[polygon];
    double *normal = mesh->normals + 3 * (size_t)polygon;
    double n[3] = {0, 0, 0};
    if (edit->polyNormal(edit->state, poly.id, n) && normalize3D(n) > 0) {
        for (int k = 0; k < 3; ++k) normal[k] = n[k];
        poly.usable = 1;
        return;
    }
    const double *p0 = mesh->points[poly.corners[0]].pos;
    const double *p1 = mesh->points[poly.corners[1]].pos;
    const double *pl = mesh->points[poly.corners[poly.numCorners - 1]].pos;
    double u[3], v[3];
    sub3(p1, p0, u);
    sub3(pl, p0, v);
    poly.usable = norm3D(u, v, normal) ? 0 : 1;
}

int beltCornerOf(const BandMesh *mesh, uint32_t polygon, uint32_t point)
{
    const BeltPolygon &poly = mesh->polygons[polygon];
    for (int i = 0; i < poly.numCorners; ++i)
        if (poly.corners[i] == point) return i;
    return -1;
}

namespace {

// Entry i of the point's corner chain.
uint32_t cornerOfUse(const BandMesh *mesh, uint32_t point, int i)
{
    uint32_t c = mesh->points[point].firstCorner;
    for (; i > 0; --i) c = mesh->cornerNext[c];
    return c;
}

} // namespace

uint32_t beltPolygonOfCorner(const BandMesh *mesh, uint32_t c)
{
    // The polygons' runs follow one another in table order.
    int lo = 0, hi = mesh->numPolygons - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if ((uint32_t)(mesh->polygons[mid].corners - mesh->cornerPoints) <= c)
            lo = mid;
        else
            hi = mid - 1;
    }
    return (uint32_t)lo;
}

uint32_t beltPolygonOfUse(const BandMesh *mesh, uint32_t point, int i)
{
    return beltPolygonOfCorner(mesh, cornerOfUse(mesh, point, i));
}

int beltCornerOfUse(const BandMesh *mesh, uint32_t point, int i)
{
    const uint32_t c = cornerOfUse(mesh, point, i);
    const BeltPolygon &poly = mesh->polygons[beltPolygonOfCorner(mesh, c)];
    return (int)(c - (uint32_t)(poly.corners - mesh->cornerPoints));
}
