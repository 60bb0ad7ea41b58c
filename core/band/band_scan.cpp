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

// An empty hash grows to this many slots at its first insert.
constexpr uint64_t kHashFirstSlots = 64;

// ---------------------------------------------------------------------------
// Edge hash: the edges of points whose neighbour arrays outgrew their
// records, by unordered point pair, so a point of high valence costs no
// linear search.
// ---------------------------------------------------------------------------

uint64_t pairKey(uint32_t a, uint32_t b) { return a < b ? (uint64_t)a << 32 | b : (uint64_t)b << 32 | a; }

uint64_t mixKey(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

// Slot of the key, or the free slot where it would go.
uint64_t hashSlot(const BandEdgeHash *h, uint64_t key)
{
    uint64_t i = mixKey(key) & (h->capacity - 1);
    while (h->keys[i] != kBandEmptyKey && h->keys[i] != key) i = (i + 1) & (h->capacity - 1);
    return i;
}

[[nodiscard]] bool growHash(BandEdgeHash *h)
{
    const uint64_t capacity = h->capacity ? h->capacity * 2 : kHashFirstSlots;
    uint64_t *keys = static_cast<uint64_t *>(malloc(sizeof(uint64_t) * capacity));
    uint32_t *edges = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * capacity));
    if (!keys || !edges) {
        free(keys);
        free(edges);
        return false;
    }
    for (uint64_t i = 0; i < capacity; ++i) keys[i] = kBandEmptyKey;
    BandEdgeHash grown = {keys, edges, capacity, 0};
    for (uint64_t i = 0; i < h->capacity; ++i) {
        if (h->keys[i] == kBandEmptyKey) continue;
        const uint64_t at = hashSlot(&grown, h->keys[i]);
        grown.keys[at] = h->keys[i];
        grown.edges[at] = h->edges[i];
        ++grown.count;
    }
    free(h->keys);
    free(h->edges);
    *h = grown;
    return true;
}

[[nodiscard]] bool hashInsert(BandEdgeHash *h, uint32_t a, uint32_t b, uint32_t edge)
{
    if ((h->count + 1) * 2 > h->capacity && !growHash(h)) return false;
    const uint64_t key = pairKey(a, b);
    const uint64_t at = hashSlot(h, key);
    if (h->keys[at] == kBandEmptyKey) ++h->count;
    h->keys[at] = key;
    h->edges[at] = edge;
    return true;
}

uint32_t hashFind(const BandEdgeHash *h, uint32_t a, uint32_t b)
{
    if (!h->capacity) return kBandNone;
    const uint64_t key = pairKey(a, b);
    const uint64_t at = hashSlot(h, key);
    return h->keys[at] == key ? h->edges[at] : kBandNone;
}

// ---------------------------------------------------------------------------
// The scan
// ---------------------------------------------------------------------------

struct ScanData {
    BandMesh *mesh;
    const BandScanRule *rule;
    VhMeshEditOp *edit;
    bool failed;          // memory ran out or the host answered inconsistently
    VhPointID *cornerIds; // one polygon's corner ids, copied before point information is asked
    int cornerIdCapacity;
};

bool hashed(const BeltPoint &p) { return p.neighbours != p.neighboursInline; }

uint32_t findEdge(const BandMesh *m, uint32_t p, uint32_t k)
{
    const BeltPoint &P = m->points[p];
    if (hashed(P) || hashed(m->points[k])) return hashFind(&m->hash, p, k);
    for (int i = 0; i < P.numNeighbours; ++i)
        if (P.neighbours[i] == k) return P.neighbourEdges[i];
    return kBandNone;
}

// Appends q (reached through edge) to p's neighbours; a point whose
// neighbours move out of its record puts all its edges into the hash.
[[nodiscard]] bool appendNeighbour(BandMesh *m, uint32_t p, uint32_t q, uint32_t edge)
{
    BeltPoint &P = m->points[p];
    const bool wasInline = !hashed(P);
    if (!growInlineArrayPair(P.neighbours, P.neighbourEdges, P.neighbourCapacity, P.numNeighbours, P.neighboursInline))
        return false;
    P.neighbours[P.numNeighbours] = q;
    P.neighbourEdges[P.numNeighbours] = edge;
    ++P.numNeighbours;
    if (wasInline && hashed(P)) {
        ++m->numHeapPoints;
        for (int i = 0; i < P.numNeighbours; ++i)
            if (!hashInsert(&m->hash, p, P.neighbours[i], P.neighbourEdges[i])) return false;
    }
    return true;
}

[[nodiscard]] bool appendPolygonOfPoint(BandMesh *m, BeltPoint &P, uint32_t poly)
{
    const bool wasInline = P.polygons == P.polygonsInline;
    if (!growInlineArray(P.polygons, P.polygonCapacity, P.numPolygons, P.polygonsInline)) return false;
    if (wasInline && P.polygons != P.polygonsInline) ++m->numHeapPoints;
    P.polygons[P.numPolygons] = poly;
    ++P.numPolygons;
    return true;
}

bool scannedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

int countCorners(void *data, const VhPolygonInfo *info)
{
    BandMesh *m = static_cast<ScanData *>(data)->mesh;
    m->cornerSum += info->numPoints;
    if (info->numPoints > m->maxCorners) m->maxCorners = info->numPoints;
    return 0;
}

int clearPointUserData(void *, const VhPointInfo *info)
{
    linkRecordInUserData(info->userData, nullptr);
    return 0;
}

// The point record of a corner: the one linked from its user data, or a
// new one. kBandNone when the host gives no information or the table is
// full.
uint32_t pointOfCorner(ScanData *s, VhPointID id)
{
    BandMesh *m = s->mesh;
    const VhPointInfo *info = s->edit->pointInfo(s->edit->state, id);
    if (!info || !info->userData) return kBandNone;
    if (BeltPoint *known = static_cast<BeltPoint *>(recordInUserData(info->userData)))
        return (uint32_t)(known - m->points);
    if (m->numPoints == m->pointCapacity) return kBandNone;
    const uint32_t index = (uint32_t)m->numPoints++;
    // Every field but the inline arrays' unused entries is set here, so
    // the record is written once.
    BeltPoint &P = m->points[index];
    P.id = info->id;
    P.layer = info->layer;
    P.numNeighbours = 0;
    P.numPolygons = 0;
    for (int k = 0; k < 3; ++k) P.pos[k] = info->position[k];
    for (int k = 0; k < 3; ++k) P.view[k] = 0;
    if (const BandScanRule *r = s->rule; r->X && r->Y && r->Z && r->origin) {
        double rel[3];
        sub3(P.pos, r->origin, rel);
        P.view[0] = dot3(r->X, rel);
        P.view[1] = dot3(r->Y, rel);
        P.view[2] = dot3(r->Z, rel);
    }
    P.neighbours = P.neighboursInline;
    P.neighbourEdges = P.neighbourEdgesInline;
    P.neighbourCapacity = kBeltInlineNeighbours;
    P.polygons = P.polygonsInline;
    P.polygonCapacity = kBeltInlinePolygons;
    linkRecordInUserData(info->userData, &P);
    return index;
}

// Unit normal from the host, else from the first two sides; usable 0 when
// both are degenerate.
void setNormal(ScanData *s, BeltPolygon &poly)
{
    const BandMesh *m = s->mesh;
    double n[3] = {0, 0, 0};
    if (s->edit->polyNormal(s->edit->state, poly.id, n) && normalize3D(n) > 0) {
        for (int k = 0; k < 3; ++k) poly.normal[k] = n[k];
        poly.usable = 1;
        return;
    }
    const double *p0 = m->points[poly.corners[0]].pos;
    const double *p1 = m->points[poly.corners[1]].pos;
    const double *pl = m->points[poly.corners[poly.numCorners - 1]].pos;
    double u[3], v[3];
    sub3(p1, p0, u);
    sub3(pl, p0, v);
    poly.usable = norm3D(u, v, poly.normal) ? 0 : 1;
}

// Links the polygon's side from corner n to corner i into the edge table.
[[nodiscard]] bool linkSide(BandMesh *m, uint32_t polyIndex, int n, int i)
{
    BeltPolygon &poly = m->polygons[polyIndex];
    const uint32_t P = poly.corners[n], K = poly.corners[i];
    const uint32_t found = findEdge(m, P, K);
    if (found == kBandNone) {
        if (m->numEdges == m->edgeCapacity) return false;
        const uint32_t e = (uint32_t)m->numEdges++;
        m->edges[e] = {P, K, polyIndex, kBandNone, n, i, 0, 0};
        poly.edges[n] = e;
        if (!appendNeighbour(m, P, K, e) || !appendNeighbour(m, K, P, e)) return false;
        if (hashed(m->points[P]) || hashed(m->points[K])) return hashInsert(&m->hash, P, K, e);
        return true;
    }
    BeltEdge &E = m->edges[found];
    if (E.second == kBandNone && E.b == P) {
        E.second = polyIndex;
        E.secondA = i;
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
    if (m->numPolygons == m->polygonCapacity) {
        s->failed = true;
        return 1;
    }
    // Point information may replace the host's polygon record: keep the ids.
    if (nc > s->cornerIdCapacity) {
        VhPointID *ids = static_cast<VhPointID *>(realloc(s->cornerIds, sizeof(VhPointID) * (size_t)nc));
        if (!ids) {
            s->failed = true;
            return 1;
        }
        s->cornerIds = ids;
        s->cornerIdCapacity = nc;
    }
    memcpy(s->cornerIds, info->points, sizeof(VhPointID) * (size_t)nc);

    const uint32_t index = (uint32_t)m->numPolygons;
    BeltPolygon &poly = m->polygons[index];
    memset(&poly, 0, sizeof poly);
    poly.id = info->id;
    poly.selected = (info->flags & VH_FLAG_SELECTED) ? 1 : 0;
    poly.usable = 1;
    poly.numCorners = nc;
    if (nc <= kBeltInlineCorners) {
        poly.corners = poly.cornersInline;
        poly.edges = poly.edgesInline;
    } else {
        poly.corners = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (size_t)nc));
        poly.edges = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (size_t)nc));
        if (!poly.corners || !poly.edges) {
            free(poly.corners);
            free(poly.edges);
            s->failed = true;
            return 1;
        }
        ++m->numHeapPolygons;
    }
    ++m->numPolygons; // counted now, so the tables free its arrays whatever follows
    for (int i = 0; i < nc; ++i) poly.edges[i] = kBandNone;
    if (poly.selected) ++m->numSelected;

    for (int i = 0; i < nc; ++i) {
        const uint32_t p = pointOfCorner(s, s->cornerIds[i]);
        if (p == kBandNone || !appendPolygonOfPoint(m, m->points[p], index)) {
            s->failed = true;
            return 1;
        }
        poly.corners[i] = p;
    }
    if (s->rule->normals) setNormal(s, poly);
    for (int i = 0; i < nc; ++i)
        if (!linkSide(m, index, i == 0 ? nc - 1 : i - 1, i)) {
            s->failed = true;
            return 1;
        }
    return 0;
}

} // namespace

bool scanBandMesh(BandMesh *mesh, VhMeshEditOp *edit, const BandScanRule *rule)
{
    clearBandMesh(mesh);
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int numPolygons = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numPoints <= 0 || numPolygons <= 0) return false;

    ScanData s = {mesh, rule, edit, false, nullptr, 0};
    edit->polyScan(edit->state, countCorners, &s, VH_LAYERS_FG);
    mesh->pointCapacity = numPoints + kBandTableMargin;
    mesh->polygonCapacity = numPolygons + kBandTableMargin;
    mesh->edgeCapacity = (int)(mesh->cornerSum + kBandTableMargin);
    // The tables of the last scan are reused when large enough.
    if (!reserveKeptArray(mesh->points, mesh->keptPoints, (long long)mesh->pointCapacity) ||
        !reserveKeptArray(mesh->polygons, mesh->keptPolygons, (long long)mesh->polygonCapacity) ||
        !reserveKeptArray(mesh->edges, mesh->keptEdges, (long long)mesh->edgeCapacity)) {
        clearBandMesh(mesh);
        return false;
    }

    edit->pointScan(edit->state, clearPointUserData, &s, VH_LAYERS_FG);
    edit->polyScan(edit->state, addPolygon, &s, VH_LAYERS_FG);
    free(s.cornerIds);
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
    // The tables are walked only when some record's arrays are on the heap.
    for (int i = 0; mesh->numHeapPoints && i < mesh->numPoints; ++i) {
        BeltPoint &P = mesh->points[i];
        if (P.neighbours != P.neighboursInline) {
            free(P.neighbours);
            free(P.neighbourEdges);
        }
        if (P.polygons != P.polygonsInline) free(P.polygons);
    }
    for (int i = 0; mesh->numHeapPolygons && i < mesh->numPolygons; ++i) {
        BeltPolygon &poly = mesh->polygons[i];
        if (poly.corners != poly.cornersInline) {
            free(poly.corners);
            free(poly.edges);
        }
    }
    free(mesh->hash.keys);
    free(mesh->hash.edges);
    BeltPoint *points = mesh->points;
    BeltPolygon *polygons = mesh->polygons;
    BeltEdge *edges = mesh->edges;
    const long long keptPoints = mesh->keptPoints, keptPolygons = mesh->keptPolygons, keptEdges = mesh->keptEdges;
    memset(mesh, 0, sizeof *mesh);
    mesh->points = points;
    mesh->polygons = polygons;
    mesh->edges = edges;
    mesh->keptPoints = keptPoints;
    mesh->keptPolygons = keptPolygons;
    mesh->keptEdges = keptEdges;
}

void freeBandMesh(BandMesh *mesh)
{
    clearBandMesh(mesh);
    freeKeptArray(mesh->points, mesh->keptPoints);
    freeKeptArray(mesh->polygons, mesh->keptPolygons);
    freeKeptArray(mesh->edges, mesh->keptEdges);
}

int beltCornerOf(const BandMesh *mesh, uint32_t polygon, uint32_t point)
{
    const BeltPolygon &poly = mesh->polygons[polygon];
    for (int i = 0; i < poly.numCorners; ++i)
        if (poly.corners[i] == point) return i;
    return -1;
}

int beltCornerOfUse(const BandMesh *mesh, uint32_t point, int i)
{
    const BeltPoint &P = mesh->points[point];
    const uint32_t polygon = P.polygons[i];
    int earlier = 0;
    for (int j = 0; j < i; ++j)
        if (P.polygons[j] == polygon) ++earlier;
    const BeltPolygon &poly = mesh->polygons[polygon];
    for (int c = 0; c < poly.numCorners; ++c)
        if (poly.corners[c] == point && earlier-- == 0) return c;
    return -1;
}
