// VRK Slide's stroke mesh: the foreground mesh as point, polygon and edge
// records, with triangles and quads in place of the host's polygons, local
// frames, normals and corner angles.
//
// The stroke's first build runs one polygon scan that collects the
// foreground into flat arrays: every host point a collected polygon uses
// (its id, position, layer and selection), every collected polygon (its id
// and corners) and, per point, the chain of its corner slots, which names
// the point's polygons in scan order. The scan also notes the polygons the
// click's scanline can cross, the only ones the pick can choose.
//
// The records are made from these arrays when a stage first needs them: a
// host polygon's triangles and quads (with their corner points) at once
// (makePieces), and a point's polygons, links, edges, normal and border
// flag when the point is expanded (expandPoint). Everything a record holds
// depends only on the polygons at its points, taken in scan order, so it
// comes out exactly as a collection of the whole mesh would make it:
//   - an edge is made by the first triangle or quad that has it as a side,
//     taken as second polygon by the first one after that runs it the other
//     way, and left alone by any further one; a degenerate triangle or quad
//     is then taken out again in polygon-list order, so that an edge it
//     held passes to its other polygon or goes;
//   - a point's links come in the order its edges are made, less the edges
//     that go; its polygons in polygon-list order; its normal is their
//     normals summed in that order.
// Expanding a point needs the polygons of its host polygons only, so a
// stroke pays for the region its brush and slides reach.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/frame/user_data.h"
#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/geom/records.h"
#include "core/geom/vec3.h"
#include "tools/brush/slide/slide.h"
#include "core/geom/portable_math.h"

namespace slide_tool {

void destroySurfaceChart(SlideMesh *m);

// An edge at the point being expanded, as the triangles and quads made so
// far leave it.
struct SlideEdgeDraft {
    SlidePoint *other; // the edge's other end
    SlidePoint *p1, *p2;
    SlidePolygon *poly1, *poly2;
    int c1, c2, d1, d2;
    double dir[3];
    double length;
    int alive;       // not taken out with its polygons
    SlideEdge *edge; // its record, once made or found
};

// Side `side` of `polygon` took edge draft `draft`.
struct SlideSideDraft {
    SlidePolygon *polygon;
    int side;
    int draft;
};

namespace {

using vec::cross3;
using vec::dot3;
using vec::sub3;

// Corner slots reserved per host polygon before the scan; more grow the
// arrays.
constexpr int kCornersPerPolygonGuess = 4;
// Most corners of a triangle or quad.
constexpr int kCornersPerPiece = 4;

// reserveKeptArray for two arrays of one capacity.
template <typename A, typename B>
bool reserveKeptPair(A *&a, B *&b, long long &capacity, long long needed)
{
    long long capA = capacity, capB = capacity;
    if (!reserveKeptArray(a, capA, needed) || !reserveKeptArray(b, capB, needed)) return false;
    capacity = capA < capB ? capA : capB;
    return true;
}

bool isCollectedType(uint32_t type) { return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD; }

// Grows a scratch array to hold needed items (its contents are kept).
template <typename T>
bool growScratch(T *&items, int &capacity, long needed)
{
    if (needed <= capacity) return true;
    if (needed > kRecordIntLimit) return false;
    const long cap = grownCapacity(capacity, needed, kRecordIntLimit);
    T *grown = (T *)std::realloc(items, sizeof(T) * (size_t)cap);
    if (!grown) return false;
    items = grown;
    capacity = (int)cap;
    return true;
}

// Grows the corner arrays to hold needed slots, keeping their contents.
bool growCorners(SlideMesh *m, long needed)
{
    if (needed <= m->capCorners) return true;
    if (needed > kRecordIntLimit) return false;
    const long cap = grownCapacity(m->capCorners, needed, kRecordIntLimit);
    int *points = (int *)std::realloc(m->cornerPoint, sizeof(int) * (size_t)cap);
    if (!points) return false;
    m->cornerPoint = points;
    int *next = (int *)std::realloc(m->cornerNext, sizeof(int) * (size_t)cap);
    if (!next) return false;
    m->cornerNext = next;
    m->capCorners = (int)cap;
    m->keptCorners = cap;
    return true;
}

SlideEdge *findLinkEdge(const SlidePoint *a, const SlidePoint *b)
{
    for (int i = 0; i < a->numLinks; i++)
        if (a->links[i] == b) return a->linkEdges[i];
    return nullptr;
}

int ensurePolyScratch(SlideMesh *m, int n)
{
    if (n <= m->polyScratchCapacity) return 1;
    int cap = m->polyScratchCapacity * 2;
    if (cap < n) cap = n;
    double(*pos)[3] = (double(*)[3])std::malloc(sizeof(double[3]) * cap);
    void **ids = (void **)std::malloc(sizeof(void *) * cap);
    if (!pos || !ids) {
        std::free(pos);
        std::free(ids);
        return 0;
    }
    std::free(m->polyPositions);
    std::free(m->polyIds);
    m->polyPositions = pos;
    m->polyIds = ids;
    m->polyScratchCapacity = cap;
    return 1;
}

// ---------------------------------------------------------------------------
// The collecting scan.
// ---------------------------------------------------------------------------

// What a collection keeps in a point's user-data block: its host point
// record, and the collection's stamp, so that a block holding anything else
// (another build's link, the host's fill, another tool's record) reads as
// no record and no scan clears the blocks first.
struct UserDataLink {
    SlideHostPoint *record;
    unsigned long long stamp;
};
static_assert(sizeof(UserDataLink) <= VH_POINT_USERDATA_BYTES, "the link fits a point's user-data block");

// Stamps of the collections, one per collection while the module is loaded;
// the high half tells them from anything else a block may hold.
constexpr unsigned long long kScanStampTag = 0x534c494400000000ULL;
unsigned long long stScanCount = 0;

// The host point record of a corner: the one linked from its user-data
// block in this collection, else a fresh one; *position is the point's
// position. Null when the table is full or the host gives no information
// or block.
SlideHostPoint *hostPointOf(SlideMesh *m, VhPointID id, double position[3])
{
    VhMeshEditOp *op = m->edit;
    VhPointInfo *info = op->pointInfo(op->state, id);
    if (!info || !info->userData) return nullptr;
    for (int k = 0; k < 3; k++) position[k] = info->position[k];
    UserDataLink link;
    std::memcpy(&link, info->userData, sizeof link);
    const uintptr_t at = (uintptr_t)link.record, base = (uintptr_t)m->hostPoints;
    if (link.stamp == m->scanStamp && at >= base && (at - base) % sizeof(SlideHostPoint) == 0 &&
        (at - base) / sizeof(SlideHostPoint) < (uintptr_t)m->numHostPoints)
        return link.record;
    if (m->numHostPoints >= m->capHostPoints) return nullptr;
    SlideHostPoint *h = &m->hostPoints[m->numHostPoints++];
    h->lastCorner = -1;
    h->record = -1;
    link = {h, m->scanStamp};
    std::memcpy(info->userData, &link, sizeof link);
    return h;
}

// Polygon scan: records one host polygon of a collected type with its
// corners, and notes it for the pick when its outline is not wholly on one
// side of the click's scanline.
int makeMeshData(void *data, const VhPolygonInfo *info)
{
    SlideMesh *m = (SlideMesh *)data;
    const int n = info->numPoints;
    if (m->scanFailed || !isCollectedType(info->type) || n < 3 || !info->points) return 0;
    if (m->numHostPolygons >= m->capHostPolygons || !growCorners(m, (long)m->numCorners + n)) {
        m->scanFailed = 1;
        return 0;
    }
    const int first = m->numCorners;
    bool below = true, above = true;
    for (int k = 0; k < n; k++) {
        double position[3];
        SlideHostPoint *p = hostPointOf(m, info->points[k], position);
        // A corner the host cannot tell about: the polygon is left out.
        if (!p) {
            for (int j = m->numCorners - 1; j >= first; j--)
                m->hostPoints[m->cornerPoint[j]].lastCorner = m->cornerNext[j];
            m->numCorners = first;
            return 0;
        }
        const int index = (int)(p - m->hostPoints);
        const int slot = m->numCorners++;
        m->cornerPoint[slot] = index;
        m->cornerNext[slot] = p->lastCorner;
        p->lastCorner = slot;
        double d[3];
        sub3(position, m->click, d);
        const double y = dot3(d, m->Y);
        below = below && y < 0.0;
        above = above && y > 0.0;
    }
    const int h = m->numHostPolygons++;
    m->hostPolygons[h].id = info->id;
    m->hostPolygons[h].firstCorner = first;
    m->hostPolygons[h].firstPiece = -1;
    if (!below && !above) m->candidates[m->numCandidates++] = h;
    return 0;
}

// Counting scan: the edges and triangles-or-quads a host polygon can give,
// the bounds the records are sized by.
int getTmpNumEdges(void *data, const VhPolygonInfo *info)
{
    SlideMesh *m = (SlideMesh *)data;
    const int n = info->numPoints > 0 ? info->numPoints : 0;
    m->pieceBound += n < 4 ? 1 : n - 2;
    m->edgeBound += n < 4 ? n : 2LL * n - 3;
    return 0;
}

// Point scan: clears the record link kept in the user-data block.
int initPntUserData_Slide(void *, const VhPointInfo *info)
{
    if (info->userData) std::memset(info->userData, 0, sizeof(void *));
    return 0;
}

// ---------------------------------------------------------------------------
// Triangles and quads.
// ---------------------------------------------------------------------------

// Appends a piece of corners `at` of the corner list `corners`.
bool addPieceOf(SlideMesh *m, int *count, const int *corners, std::initializer_list<int> at)
{
    if (!growScratch(m->pieces, m->capPieces, (long)*count + 1)) return false;
    SlidePiece *piece = &m->pieces[(*count)++];
    piece->numCorners = (int)at.size();
    int k = 0;
    for (int i : at) piece->corners[k++] = corners[i];
    return true;
}

// Quad rule: one quad when both diagonals split it into triangles facing
// alike (stored so that its corner 0 - corner 2 diagonal agrees best),
// else two triangles along the diagonal that folds less.
bool quadPieces(SlideMesh *m, int *count, const int ids[4], const double *const pos[4])
{
    double e10[3], e30[3], e32[3], e12[3], c1[3], c2[3];
    sub3(pos[1], pos[0], e10);
    sub3(pos[3], pos[0], e30);
    sub3(pos[3], pos[2], e32);
    sub3(pos[1], pos[2], e12);
    cross3(e10, e30, c1);
    cross3(e32, e12, c2);
    double B = dot3(c1, c2);
    double e21[3], e01[3], e03[3], e23[3];
    sub3(pos[2], pos[1], e21);
    sub3(pos[0], pos[1], e01);
    sub3(pos[0], pos[3], e03);
    sub3(pos[2], pos[3], e23);
    cross3(e21, e01, c1);
    cross3(e03, e23, c2);
    double T = dot3(c1, c2);
    if (!(B > 0.0)) return addPieceOf(m, count, ids, {0, 1, 2}) && addPieceOf(m, count, ids, {2, 3, 0});
    if (!(T > 0.0)) return addPieceOf(m, count, ids, {1, 2, 3}) && addPieceOf(m, count, ids, {3, 0, 1});
    if (B > T) return addPieceOf(m, count, ids, {1, 2, 3, 0});
    return addPieceOf(m, count, ids, {0, 1, 2, 3});
}

// Splits a polygon of n > 4 corners (m->cornerInfo) through the
// triangulation workspace; one that cannot be triangulated gives nothing.
bool largePolygonPieces(SlideMesh *m, int *count, int n)
{
    if (!ensurePolyScratch(m, n)) return false;
    double(*p)[3] = m->polyPositions;
    void **ids = m->polyIds;
    for (int i = 0; i < n; i++) {
        ids[i] = m->cornerInfo[i].id;
        for (int k = 0; k < 3; k++) p[i][k] = m->cornerInfo[i].pos[k];
    }
    double a[3], b[3], N[3];
    sub3(p[1], p[0], a);
    sub3(p[n - 1], p[0], b);
    int degenerate = norm3D(a, b, N);
    if (degenerate) {
        int h = searchFineZeroIndexOfPoly((const double(*)[3])p, n, nullptr);
        sub3(p[(h + 1) % n], p[h], a);
        sub3(p[(h + n - 1) % n], p[h], b);
        degenerate = norm3D(a, b, N);
    }
    if (degenerate) {
        N[0] = N[1] = 0.0;
        N[2] = -1.0;
    }
    // The workspace looks along -n.
    double frameNormal[3] = {-N[0], -N[1], -N[2]};
    TCDTriangulationData *tcd = &m->tcd;
    double w[3], u[3];
    getLocalAxis(frameNormal, w, u);
    for (int k = 0; k < 3; k++) {
        tcd->axisU[k] = w[k];
        tcd->axisV[k] = u[k];
        tcd->normal[k] = frameNormal[k];
        tcd->origin[k] = p[0][k];
    }
    if (!createTCDTriangulationData(tcd, ids, (const double(*)[3])p, n)) return true;
    if (!tcTriangulation(tcd)) return true;
    spinTDCTTrigons(tcd);
    unTripleTDCTTrigons(tcd);
    for (TCDTrigon *t = tcd->trigonHead; t; t = t->next) {
        if (t->consumed) continue;
        int ids4[4];
        const double *pos[4];
        for (int k = 0; k < t->count && k < 4; k++) {
            ids4[k] = t->corner[k]->index;
            pos[k] = t->corner[k]->pos;
        }
        if (t->count == 3) {
            if (!addPieceOf(m, count, ids4, {0, 1, 2})) return false;
        } else if (t->count == 4) {
            if (!quadPieces(m, count, ids4, pos)) return false;
        }
    }
    return true;
}

// The corners of host polygon h as the host tells them, into
// m->cornerInfo (from its records for the points that have one); answers
// their count, or -1 when the host cannot tell or memory runs out.
int readCorners(SlideMesh *m, int h)
{
    VhMeshEditOp *op = m->edit;
    const int first = m->hostPolygons[h].firstCorner, n = m->hostPolygons[h + 1].firstCorner - first;
    if (!op || !growScratch(m->cornerInfo, m->capCornerInfo, n)) return -1;
    VhPolygonInfo *poly = op->polyInfo(op->state, m->hostPolygons[h].id);
    if (!poly || poly->numPoints != n || !poly->points) return -1;
    // Point information replaces the polygon's: the ids first.
    for (int k = 0; k < n; k++) m->cornerInfo[k].id = poly->points[k];
    for (int k = 0; k < n; k++) {
        SlideCornerInfo &c = m->cornerInfo[k];
        const int record = m->hostPoints[m->cornerPoint[first + k]].record;
        if (record >= 0) {
            const SlidePoint *p = &m->points[record];
            for (int i = 0; i < 3; i++) c.pos[i] = p->start[i];
            c.layer = p->layer;
            c.selected = p->selected;
            continue;
        }
        VhPointInfo *info = op->pointInfo(op->state, c.id);
        if (!info) return -1;
        for (int i = 0; i < 3; i++) c.pos[i] = info->position[i];
        c.layer = info->layer;
        c.selected = (info->flags & VH_FLAG_SELECTED) ? 1 : 0;
    }
    return n;
}

// The triangles and quads of a host polygon of n corners (m->cornerInfo),
// in order, into m->pieces; answers their count, or -1 when memory runs
// out.
int piecesOf(SlideMesh *m, int n)
{
    static const int kCorners[4] = {0, 1, 2, 3};
    int count = 0;
    bool ok = true;
    if (n == 3) {
        ok = addPieceOf(m, &count, kCorners, {0, 1, 2});
    } else if (n == 4) {
        const double *pos[4];
        for (int i = 0; i < 4; i++) pos[i] = m->cornerInfo[i].pos;
        ok = quadPieces(m, &count, kCorners, pos);
    } else {
        ok = largePolygonPieces(m, &count, n);
    }
    return ok ? count : -1;
}

// Normal (unit) of a triangle or quad with corners at c, and its triangle
// normals; false when any of them is degenerate.
bool pieceNormals(const double *const c[4], int n, double normal[3], double tri[2][3])
{
    double a[3], b[3], t1[3];
    sub3(c[1], c[0], a);
    sub3(c[2], c[0], b);
    cross3(a, b, t1);
    if (n == 3) {
        for (int k = 0; k < 3; k++) normal[k] = tri[0][k] = t1[k];
        if (normalize3D(normal) == 0.0) return false;
        normalize3D(tri[0]);
        return true;
    }
    double t2[3];
    sub3(c[3], c[2], a);
    sub3(c[0], c[2], b);
    cross3(a, b, t2);
    for (int k = 0; k < 3; k++) {
        tri[0][k] = t1[k];
        tri[1][k] = t2[k];
        normal[k] = t1[k] + t2[k];
    }
    return normalize3D(tri[0]) != 0.0 && normalize3D(tri[1]) != 0.0 && normalize3D(normal) != 0.0;
}

// Normals, frame, 2-D corners and angles of a polygon; false when a normal
// is degenerate. A side's direction is the unit vector from its first
// corner to its second, as its edge's direction reads along the side.
bool derivePolygon(SlidePolygon *f)
{
    const int n = f->numCorners;
    double e[4][3];
    for (int i = 0; i < n; i++) vect3D(f->corners[i]->start, f->corners[(i + 1) % n]->start, e[i]);
    for (int i = 0; i < n; i++) {
        const double *prev = e[(i + n - 1) % n];
        double d = -dot3(prev, e[i]);
        f->angles[i] = portableAcos(d < -1.0 ? -1.0 : (d > 1.0 ? 1.0 : d));
    }
    const double *c[4];
    for (int i = 0; i < n; i++) c[i] = f->corners[i]->start;
    if (!pieceNormals(c, n, f->normal, f->triNormal)) return false;
    double negated[3] = {-f->normal[0], -f->normal[1], -f->normal[2]};
    getLocalAxis(negated, f->U, f->V);
    for (int i = 0; i < n; i++) {
        double d[3];
        sub3(f->corners[i]->start, c[0], d);
        f->corner2d[i][0] = i == 0 ? 0.0 : dot3(d, f->U);
        f->corner2d[i][1] = i == 0 ? 0.0 : dot3(d, f->V);
    }
    return true;
}

// The point record of host point `index`, made at its first use from what
// the host tells of it (c); null when the point array is full.
SlidePoint *pointRecord(SlideMesh *m, int index, const SlideCornerInfo &c)
{
    SlideHostPoint *h = &m->hostPoints[index];
    if (h->record >= 0) return &m->points[h->record];
    if (m->numPoints >= m->capPoints) return nullptr;
    SlidePoint *p = &m->points[m->numPoints];
    std::memset(p, 0, sizeof(*p));
    p->id = c.id;
    p->host = index;
    p->layer = c.layer;
    p->selected = (unsigned char)c.selected;
    // The weight walk has reached nothing yet.
    p->unreached = p->selected;
    for (int i = 0; i < 3; i++) p->pos[i] = p->start[i] = c.pos[i];
    p->straight = p->path = p->key = kFarDistance;
    p->heapIndex = -1;
    double d[3];
    sub3(p->start, m->click, d);
    p->view[0] = dot3(d, m->X);
    p->view[1] = dot3(d, m->Y);
    p->view[2] = dot3(d, m->W);
    h->record = m->numPoints++;
    return p;
}

// Appends one triangle or quad record of host polygon h, whose corners are
// in m->cornerInfo.
bool add1PolygonToList(SlideMesh *m, int h, const SlidePiece &piece)
{
    if (m->numPolygons >= m->capPolygons) return false;
    const int *hostCorners = m->cornerPoint + m->hostPolygons[h].firstCorner;
    SlidePoint *corners[4];
    for (int i = 0; i < piece.numCorners; i++) {
        const int k = piece.corners[i];
        if (!(corners[i] = pointRecord(m, hostCorners[k], m->cornerInfo[k]))) return false;
    }
    SlidePolygon *f = &m->polygons[m->numPolygons++];
    std::memset(f, 0, sizeof(*f));
    f->id = m->hostPolygons[h].id;
    f->host = h;
    f->numCorners = piece.numCorners;
    for (int i = 0; i < piece.numCorners; i++) {
        f->corners[i] = corners[i];
        if (corners[i]->selected) f->selectedCorner = 1;
    }
    // Degenerate triangles and quads are no part of the mesh.
    if (derivePolygon(f))
        m->numLivePolygons++;
    else
        f->removed = 1;
    return true;
}

// The host polygon a corner slot belongs to: looked for first where the
// polygons' mean corner count puts it (exactly there on a mesh of one kind
// of polygon), then by halving the range that holds it.
int polygonOfCorner(const SlideMesh *m, int slot)
{
    const SlideHostPolygon *hp = m->hostPolygons;
    int guess = (int)((long long)slot * m->numHostPolygons / (m->numCorners > 0 ? m->numCorners : 1));
    if (guess >= m->numHostPolygons) guess = m->numHostPolygons - 1;
    if (hp[guess].firstCorner <= slot && slot < hp[guess + 1].firstCorner) return guess;
    int lo = 0, hi = m->numHostPolygons - 1;
    if (hp[guess].firstCorner <= slot)
        lo = guess + 1;
    else
        hi = guess - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        if (m->hostPolygons[mid].firstCorner <= slot)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The host polygons of host point `index` in scan order, each once, into
// m->pointPolygons; answers their count, or -1 when memory runs out.
int hostPolygonsOf(SlideMesh *m, int index)
{
    int count = 0;
    for (int c = m->hostPoints[index].lastCorner; c >= 0; c = m->cornerNext[c]) count++;
    if (!growScratch(m->pointPolygons, m->capPointPolygons, count)) return -1;
    // The chain runs from the latest slot back.
    int k = count;
    for (int c = m->hostPoints[index].lastCorner; c >= 0; c = m->cornerNext[c])
        m->pointPolygons[--k] = polygonOfCorner(m, c);
    int unique = 0;
    for (int i = 0; i < count; i++)
        if (unique == 0 || m->pointPolygons[unique - 1] != m->pointPolygons[i])
            m->pointPolygons[unique++] = m->pointPolygons[i];
    return unique;
}

// The triangle and quad records of host polygon h: from `first`, as long
// as they belong to h.
int piecesEnd(const SlideMesh *m, int h)
{
    int k = m->hostPolygons[h].firstPiece;
    while (k < m->numPolygons && m->polygons[k].host == h) k++;
    return k;
}

// Ranks p (pointRank) among the triangles and quads of its host polygons
// `hosts` (made already, in scan order): by the first of them that has p,
// and p's first place among their corners.
void rankAmong(SlideMesh *m, SlidePoint *p, const int *hosts, int count)
{
    p->ranked = 1;
    p->rank = -1;
    for (int i = 0; i < count; i++) {
        const int h = hosts[i];
        long long at = 0;
        for (int k = m->hostPolygons[h].firstPiece, end = piecesEnd(m, h); k < end; k++)
            for (int c = 0; c < m->polygons[k].numCorners; c++, at++)
                if (m->polygons[k].corners[c] == p) {
                    p->rank = ((long long)h << 32) + at;
                    return;
                }
    }
}

// Makes the record of p's edge to draft d's other end from the draft, or
// takes the one its other end made already.
SlideEdge *edgeOfDraft(SlideMesh *m, SlidePoint *p, const SlideEdgeDraft &d)
{
    if (d.other->expanded) {
        SlideEdge *e = findLinkEdge(d.other, p);
        if (e) return e;
    }
    if (m->numEdges >= m->capEdges) return nullptr;
    SlideEdge *e = &m->edges[m->numEdges++];
    std::memset(e, 0, sizeof(*e));
    e->p1 = d.p1;
    e->p2 = d.p2;
    e->poly1 = d.poly1;
    e->poly2 = d.poly2;
    e->c1 = d.c1;
    e->c2 = d.c2;
    e->d1 = d.d1;
    e->d2 = d.d2;
    for (int k = 0; k < 3; k++) e->dir[k] = d.dir[k];
    e->length = d.length;
    return e;
}

} // namespace

int sideOfEdge(const SlideEdge *e, const SlidePolygon *q)
{
    int a, b;
    if (q == e->poly1) {
        a = e->c1, b = e->c2;
    } else if (q == e->poly2) {
        a = e->d1, b = e->d2;
    } else {
        return -1;
    }
    return b == (a + 1) % q->numCorners ? a : b;
}

bool makePieces(SlideMesh *m, int h)
{
    if (m->hostPolygons[h].firstPiece >= 0) return true;
    const int n = readCorners(m, h);
    const int count = n < 0 ? -1 : piecesOf(m, n);
    if (count < 0) return false;
    m->hostPolygons[h].firstPiece = m->numPolygons;
    for (int i = 0; i < count; i++)
        if (!add1PolygonToList(m, h, m->pieces[i])) return false;
    return true;
}

bool expandPoint(SlideMesh *m, SlidePoint *p)
{
    if (p->expanded) return true;
    p->expanded = 1;
    const int numHost = hostPolygonsOf(m, p->host);
    if (numHost < 0) return false;
    // The polygon list is read from m->pointPolygons while records are
    // made, which never touches it.
    const int *hosts = m->pointPolygons;
    for (int i = 0; i < numHost; i++)
        if (!makePieces(m, hosts[i])) return false;
    if (!p->ranked) rankAmong(m, p, hosts, numHost);

    // Its polygons, in polygon-list order, once per corner it is.
    int numPolygons = 0;
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            if (m->numPolygonPool + numPolygons > m->capPolygonPool) return false;
            p->polygons = m->polygonPool + m->numPolygonPool;
            p->corners = m->cornerPool + m->numPolygonPool;
            m->numPolygonPool += numPolygons;
        }
        for (int i = 0; i < numHost; i++)
            for (int k = m->hostPolygons[hosts[i]].firstPiece, end = piecesEnd(m, hosts[i]); k < end; k++) {
                SlidePolygon *f = &m->polygons[k];
                if (f->removed) continue;
                for (int c = 0; c < f->numCorners; c++) {
                    if (f->corners[c] != p) continue;
                    if (pass == 0) {
                        numPolygons++;
                    } else {
                        p->polygons[p->numPolygons] = f;
                        p->corners[p->numPolygons++] = c;
                    }
                }
            }
    }

    // Its edges as the triangles and quads make them, side by side, in
    // polygon-list order (degenerate ones too) ...
    int numDrafts = 0, numSides = 0;
    for (int i = 0; i < numHost; i++)
        for (int k = m->hostPolygons[hosts[i]].firstPiece, end = piecesEnd(m, hosts[i]); k < end; k++) {
            SlidePolygon *f = &m->polygons[k];
            const int n = f->numCorners;
            for (int s = 0; s < n; s++) {
                const int t = (s + 1) % n;
                SlidePoint *a = f->corners[s], *b = f->corners[t];
                // A repeated corner gives no edge: a point is never its own neighbour.
                if (a == b || (a != p && b != p)) continue;
                SlidePoint *q = a == p ? b : a;
                int d = 0;
                while (d < numDrafts && m->edgeDrafts[d].other != q) d++;
                if (d == numDrafts) {
                    if (!growScratch(m->edgeDrafts, m->capEdgeDrafts, (long)numDrafts + 1)) return false;
                    SlideEdgeDraft &e = m->edgeDrafts[numDrafts++];
                    e.other = q;
                    e.p1 = a;
                    e.p2 = b;
                    e.poly1 = f;
                    e.poly2 = nullptr;
                    e.c1 = s;
                    e.c2 = t;
                    e.d1 = e.d2 = 0;
                    e.length = vect3D(a->start, b->start, e.dir);
                    e.alive = 1;
                    e.edge = nullptr;
                } else {
                    SlideEdgeDraft &e = m->edgeDrafts[d];
                    // Otherwise a third polygon on the edge, or two running
                    // it the same way: the side stays empty.
                    if (e.poly2 || e.p2 != a || e.poly1 == f) continue;
                    e.poly2 = f;
                    e.d1 = t;
                    e.d2 = s;
                }
                if (!growScratch(m->sideDrafts, m->capSideDrafts, (long)numSides + 1)) return false;
                m->sideDrafts[numSides++] = {f, s, d};
            }
        }
    // ... then the degenerate ones taken out again: an edge passes to its
    // other polygon, or goes with its last one.
    for (int i = 0; i < numSides; i++) {
        const SlideSideDraft &side = m->sideDrafts[i];
        if (!side.polygon->removed) continue;
        SlideEdgeDraft &e = m->edgeDrafts[side.draft];
        if (e.poly2 == side.polygon) {
            e.poly2 = nullptr;
        } else if (e.poly2) {
            std::swap(e.p1, e.p2);
            for (int k = 0; k < 3; k++) e.dir[k] = -e.dir[k];
            e.poly1 = e.poly2;
            e.c1 = e.d2;
            e.c2 = e.d1;
            e.poly2 = nullptr;
        } else {
            e.alive = 0;
        }
    }
    int numLinks = 0;
    for (int d = 0; d < numDrafts; d++) numLinks += m->edgeDrafts[d].alive;
    if (m->numLinkPool + numLinks > m->capLinkPool) return false;
    p->links = m->linkPool + m->numLinkPool;
    p->linkEdges = m->linkEdgePool + m->numLinkPool;
    m->numLinkPool += numLinks;
    for (int d = 0; d < numDrafts; d++) {
        SlideEdgeDraft &e = m->edgeDrafts[d];
        if (!e.alive) continue;
        if (!(e.edge = edgeOfDraft(m, p, e))) return false;
        p->links[p->numLinks] = e.other;
        p->linkEdges[p->numLinks++] = e.edge;
    }
    for (int i = 0; i < numSides; i++) {
        const SlideSideDraft &side = m->sideDrafts[i];
        const SlideEdgeDraft &e = m->edgeDrafts[side.draft];
        if (!side.polygon->removed && e.alive) side.polygon->sides[side.side] = e.edge;
    }

    for (int k = 0; k < p->numLinks; k++)
        if (!p->linkEdges[k]->poly2) p->border = 1;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < p->numPolygons; i++)
        for (int c = 0; c < 3; c++) sum[c] += p->polygons[i]->normal[c];
    for (int k = 0; k < 3; k++) p->normal[k] = sum[k];
    normalize3D(p->normal);
    for (int k = 0; k < 3; k++) p->surfNormal[k] = p->normal[k];
    p->listed = p->numPolygons > 0 ? 1 : 0;
    return true;
}

bool expandCorners(SlideMesh *m, SlidePolygon *f)
{
    bool ok = true;
    for (int i = 0; i < f->numCorners; i++) ok = expandPoint(m, f->corners[i]) && ok;
    return ok;
}

SlideEdge *sideEdge(SlideMesh *m, SlidePolygon *f, int i)
{
    SlidePoint *a = f->corners[i], *b = f->corners[(i + 1) % f->numCorners];
    if (!a->expanded && !b->expanded) expandPoint(m, a);
    return f->sides[i];
}

long long pointRank(SlideMesh *m, SlidePoint *p)
{
    if (p->ranked) return p->rank;
    const int numHost = hostPolygonsOf(m, p->host);
    for (int i = 0; i < numHost; i++)
        if (!makePieces(m, m->pointPolygons[i])) return -1;
    rankAmong(m, p, m->pointPolygons, numHost > 0 ? numHost : 0);
    return p->rank;
}

bool expandStrokeMesh(SlideMesh *m)
{
    for (int h = 0; h < m->numHostPolygons; h++)
        if (!makePieces(m, h)) return false;
    m->allLivePolygons = m->numLivePolygons;
    for (int i = 0; i < m->numPoints; i++)
        if (!expandPoint(m, &m->points[i])) return false;
    return true;
}

bool walkMayCross(SlideMesh *m, long crossings)
{
    auto within = [crossings](long long polygons) {
        return crossings <= (long long)kWalkCrossingsPerPolygon * (polygons > 0 ? polygons : 1);
    };
    // The live polygons made so far are at most all of them.
    if (within(m->numLivePolygons)) return true;
    // Counted once, from the host's positions.
    if (m->allLivePolygons < 0 && m->edit) {
        long long live = 0;
        for (int h = 0; h < m->numHostPolygons; h++) {
            const int n = readCorners(m, h);
            const int count = n < 0 ? 0 : piecesOf(m, n);
            for (int i = 0; i < count; i++) {
                const SlidePiece &piece = m->pieces[i];
                const double *c[4];
                double normal[3], tri[2][3];
                for (int k = 0; k < piece.numCorners; k++) c[k] = m->cornerInfo[piece.corners[k]].pos;
                if (pieceNormals(c, piece.numCorners, normal, tri)) live++;
            }
        }
        m->allLivePolygons = live;
    }
    if (m->allLivePolygons < 0) return false;
    return within(m->allLivePolygons);
}

void clearStrokeMesh(SlideMesh *m)
{
    destroySurfaceChart(m);
    freeAxisArrays(m);
    std::free(m->writeList);
    std::free(m->touched);
    std::free(m->relaxPolygons);
    std::free(m->relaxed);
    std::free(m->polyPositions);
    std::free(m->polyIds);
    std::free(m->cornerInfo);
    std::free(m->pieces);
    std::free(m->pointPolygons);
    std::free(m->edgeDrafts);
    std::free(m->sideDrafts);
    frontierFree(&m->frontier);
    destroyTCDTriangulationData(&m->tcd);
    m->writeList = m->touched = m->relaxed = nullptr;
    m->relaxPolygons = nullptr;
    m->polyPositions = nullptr;
    m->polyIds = nullptr;
    m->cornerInfo = nullptr;
    m->pieces = nullptr;
    m->pointPolygons = nullptr;
    m->edgeDrafts = nullptr;
    m->sideDrafts = nullptr;
    m->capCornerInfo = m->capPieces = m->capPointPolygons = m->capEdgeDrafts = m->capSideDrafts = 0;
    m->numHostPoints = m->capHostPoints = m->numHostPolygons = m->capHostPolygons = 0;
    m->numLinkPool = m->capLinkPool = m->numPolygonPool = m->capPolygonPool = 0;
    m->numCorners = m->capCorners = m->numCandidates = 0;
    m->scanFailed = 0;
    m->pieceBound = m->edgeBound = 0;
    m->allLivePolygons = -1;
    m->numPoints = m->capPoints = m->numPolygons = m->capPolygons = m->numEdges = m->capEdges = 0;
    m->numLivePolygons = 0;
    m->numTouched = m->capTouched = m->capRelaxPolygons = m->numRelaxed = m->capRelaxed = 0;
    m->polyScratchCapacity = 0;
    m->picked = nullptr;
    m->walked = 0;
    m->activeHead = nullptr;
    m->numActive = 0;
    m->largestRing = 0;
    m->moveStamp = 0;
    m->built = 0;
    m->edit = nullptr;
}

void destroyStrokeMesh(SlideMesh *m)
{
    clearStrokeMesh(m);
    freeKeptArray(m->points, m->keptPoints);
    freeKeptArray(m->polygons, m->keptPolygons);
    freeKeptArray(m->edges, m->keptEdges);
    freeKeptArray(m->hostPoints, m->keptHostPoints);
    freeKeptArray(m->hostPolygons, m->keptHostPolygons);
    freeKeptArray(m->candidates, m->keptCandidates);
    // Each pair shares its capacity.
    freeKeptArray(m->linkPool, m->keptLinkPool);
    freeKeptArray(m->linkEdgePool, m->keptLinkPool);
    freeKeptArray(m->polygonPool, m->keptPolygonPool);
    freeKeptArray(m->cornerPool, m->keptPolygonPool);
    int **corners[] = {&m->cornerPoint, &m->cornerNext};
    freeKeptArrays(corners, 2, m->keptCorners);
}

int buildStrokeMesh(SlideMesh *m, VhMeshEditOp *edit)
{
    clearStrokeMesh(m);
    if (!edit) return 0;
    m->edit = edit;
    int numHostPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    int numHostPolys = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numHostPoints <= 0 || numHostPolys <= 0) return 0;

    // The arrays of the last stroke are reused when large enough; only what
    // a stroke writes is ever touched.
    const long long capPoints = (long long)numHostPoints + kSpareRecords;
    const long long capPolys = (long long)numHostPolys + 1;
    long long capCorners = (long long)kCornersPerPolygonGuess * numHostPolys + kSpareRecords;
    if (capCorners > kRecordIntLimit) capCorners = kRecordIntLimit;
    if (capPoints > kRecordIntLimit || capPolys > kRecordIntLimit) return 0;
    int **corners[] = {&m->cornerPoint, &m->cornerNext};
    if (!reserveKeptArray(m->hostPoints, m->keptHostPoints, capPoints) ||
        !reserveKeptArray(m->hostPolygons, m->keptHostPolygons, capPolys) ||
        !reserveKeptArray(m->candidates, m->keptCandidates, capPolys) ||
        !reserveKeptArrays(corners, 2, m->keptCorners, capCorners)) {
        clearStrokeMesh(m);
        return 0;
    }
    m->capHostPoints = (int)capPoints;
    m->capHostPolygons = numHostPolys;
    m->capCorners = (int)m->keptCorners;
    m->scanStamp = kScanStampTag | (++stScanCount & 0xffffffffULL);

    // The counting scan, the point scan that clears the user-data blocks,
    // then the reading scan. A point's host record is linked from its
    // user-data block as it is made; a block holding anything else reads as
    // no record.
    edit->polyScan(edit->state, getTmpNumEdges, m, VH_LAYERS_FG);
    edit->pointScan(edit->state, initPntUserData_Slide, nullptr, VH_LAYERS_FG);
    edit->polyScan(edit->state, makeMeshData, m, VH_LAYERS_FG);
    if (m->scanFailed) {
        clearStrokeMesh(m);
        return 0;
    }
    m->hostPolygons[m->numHostPolygons].firstCorner = m->numCorners;
    m->hostPolygons[m->numHostPolygons].firstPiece = -1;

    // Every edge is a link at both its ends; every corner of a triangle or
    // quad is a polygon of its point.
    const long long recordPoints = (long long)m->numHostPoints + kSpareRecords;
    const long long recordPolys = m->pieceBound + kSpareRecords, recordEdges = m->edgeBound + kSpareRecords;
    const long long links = 2 * recordEdges, entries = kCornersPerPiece * recordPolys;
    if (recordPolys > kRecordIntLimit || recordEdges > kRecordIntLimit ||
        !reserveKeptArray(m->points, m->keptPoints, recordPoints) ||
        !reserveKeptArray(m->polygons, m->keptPolygons, recordPolys) ||
        !reserveKeptArray(m->edges, m->keptEdges, recordEdges) ||
        !reserveKeptPair(m->linkPool, m->linkEdgePool, m->keptLinkPool, links) ||
        !reserveKeptPair(m->polygonPool, m->cornerPool, m->keptPolygonPool, entries)) {
        clearStrokeMesh(m);
        return 0;
    }
    m->capLinkPool = links;
    m->capPolygonPool = entries;
    m->capPoints = (int)recordPoints;
    m->capPolygons = (int)recordPolys;
    m->capEdges = (int)recordEdges;
    m->directionPasses = kInitialDirectionPasses;
    return 1;
}

} // namespace slide_tool
