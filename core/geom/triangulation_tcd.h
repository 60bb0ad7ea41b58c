// Reusable polygon triangulation workspace: a polygon is projected into a
// plane, cut into triangles by ear clipping, its diagonals optionally
// improved by flips, and its triangles optionally paired back into quads.
//
// Usage: zero the workspace (it lives in its owner's record), set the
// projection frame, load a polygon with createTCDTriangulationData (or the
// Knife's pre-projected form), call tcTriangulation, optionally
// spinTDCTTrigons and unTripleTDCTTrigons, then walk the trigon list from
// trigonHead, skipping consumed records: each other record is a facet of 3 or
// 4 corners in ring order. The next polygon reuses the arrays; they only grow.
// destroyTCDTriangulationData frees them.
//
// Plane orientation: after loading, the ring runs clockwise in (u, v) (u is
// mirrored when the polygon came counter-clockwise), so a convex corner cur
// with ring neighbours prev, next has (next - cur) x2 (prev - cur) < 0. Every
// facet lists its corners in the polygon's own corner order (clockwise in
// the plane).
#ifndef VARNOCK_CORE_TRIANGULATION_TCD_H
#define VARNOCK_CORE_TRIANGULATION_TCD_H

#include <cmath>
#include "core/geom/portable_math.h"

// ---------------------------------------------------------------------------
// Tolerances and fixed scores of the triangulators.
// ---------------------------------------------------------------------------

// An ear's turn (next - cur) x2 (prev - cur) must be below minus this.
constexpr double kEarConvexity = 1e-11;
// Margin by which a point near a triangle's border still counts as inside
// (distance to each side line, and the bounding box test).
constexpr double kEarInsideMargin = 1e-11;
// Pairing: an edge whose quad strays further than this from four right
// angles never merges.
constexpr double kPairMaxScore = 1.570795;
// Pairing: the score of an edge that can no longer merge.
constexpr double kPairNoScore = 3.14159265358979323846;
// Rings of at least this many corners look up blocking vertices in a grid
// of cells instead of walking the ring; the answer is the same.
constexpr int kEarGridMinCorners = 48;
// Largest polygon the workspaces accept; keeps every array size in range.
constexpr int kMaxTriangulationCorners = 1 << 26;

struct TCDEdge;
struct TCDTrigon;

struct TCDVertex {
    void *element;     // caller's handle for the corner (point id or point record)
    int index;         // the corner's index in the polygon
    TCDEdge *edge;     // edge from this vertex to its ring successor
    double uv[2];      // plane coordinates (u mirrored for a counter-clockwise polygon)
    const double *pos; // the corner's 3-D position, in the caller's storage
    TCDVertex *next;   // ring successor
    TCDVertex *prev;   // ring predecessor
    int inRing;        // 1 until the vertex is clipped off as an ear
};

struct TCDEdge {
    int merge;  // 1 when its two trigons were paired into a quad
    int queued; // 1 while waiting in the flip queue
    TCDVertex *start;
    TCDVertex *end;
    TCDTrigon *trigon[2]; // [0] runs start -> end, [1] end -> start (null on the outline);
                          // after pairing they may name a consumed record
    int cornerPos[2][3];  // per trigon: positions (0-2) of start, end and the opposite corner
    double dir[2];        // unit 2-D direction start -> end (0 when shorter than 1e-11)
    double score;         // pairing score; kPairNoScore when it cannot merge
    TCDEdge *next;        // edge list, in order of creation
    TCDEdge *queueNext;   // flip queue link
};

struct TCDTrigon {
    int consumed;         // 1 when merged into its partner's record (skip it)
    int count;            // 3, or 4 after pairing
    TCDVertex *corner[4]; // in ring order
    TCDEdge *edge[4];     // edge[k] joins corner k and corner k + 1
    double angle[3];      // corner angles, filled by pairing
    TCDTrigon *next;      // trigon list, in order of creation
};

// Cell lookup of the ring vertices that may block an ear. Holds its own copy
// of the plane coordinates and a live flag per vertex index.
struct TriangulationGrid {
    double (*uv)[2];
    unsigned char *alive;
    int *cellStart; // cols * rows + 1 offsets into cellItems
    int *cellItems; // vertex indices, grouped by cell
    int capacity;   // vertices the arrays hold
    int cellCapacity;
    int count; // vertices in use; 0 when the grid is not in use
    int cols, rows;
    double minU, minV, scaleU, scaleV;
};

struct TCDTriangulationData {
    TCDVertex *vertices;
    int capacity;  // vertices the arrays were sized for (never shrinks)
    int count;     // corners of the loaded polygon
    int ringCount; // vertices still in the ring
    TCDVertex *ringHead;
    TCDVertex *ringTail;

    TCDTrigon *trigons; // capacity - 2 records
    TCDTrigon *trigonHead;
    int trigonCount;

    TCDEdge *edges; // 3 * capacity - 6 records
    TCDEdge *edgeHead;
    int edgeCount;

    // Projection frame, set by the caller before loading.
    double axisU[3];
    double axisV[3];
    double normal[3];
    double origin[3];

    int result;   // -1 until tcTriangulation has run on this load, then its answer
    int paired;   // 1 once unTripleTDCTTrigons has run on this load
    int *scratch; // work array of flips and pairing
    int scratchCapacity;
    TriangulationGrid grid;
};

// Loads polygon elements[0..n-1] with 3-D positions positions[0..n-1] (kept
// by pointer; they must outlive the workspace's use) and projects them with
// the workspace's frame. Vertex i gets element i and index i; the ring runs
// clockwise in the plane afterwards. Returns 1, or 0 when n < 3 or above
// 2^26, an argument is null, a plane coordinate is not finite or memory runs
// out (the workspace is then empty and tcTriangulation answers 0).
int createTCDTriangulationData(TCDTriangulationData *w, void *const *elements, const double (*positions)[3], int n);
// As createTCDTriangulationData for a polygon the caller has already
// projected: point records, plane coordinates, 3-D position pointers and the
// corners' indices in the polygon. Same answer and failures.
int createTCDTriangulationData_forKnife(TCDTriangulationData *w, void *const *records, const double (*uv)[2],
                                        const double *const *positions, const int *indices, int n);
// Ear clipping of the loaded ring. Returns 1 when the polygon was cut into
// n - 2 triangles, else 0: a walk round the whole ring found no ear, or the
// last three corners would wind against the ring (only possible where the
// outline passes one point twice); the triangles made until then stay in
// the list. Also 0 when nothing usable is loaded.
// A second call on the same load changes nothing and repeats the answer.
int tcTriangulation(TCDTriangulationData *w);
// Flips diagonals whose quad is better split the other way; the facets stay
// a triangulation of the same outline with the same winding.
void spinTDCTTrigons(TCDTriangulationData *w);
// Pairs neighbouring triangles whose quad is close to four right angles
// into 4-corner facets; the first triangle of a pair is marked consumed.
// Runs once per load; a second call changes nothing.
void unTripleTDCTTrigons(TCDTriangulationData *w);
// Frees the arrays and zeroes counts and capacity; the frame is kept.
void destroyTCDTriangulationData(TCDTriangulationData *w);
// Diagonal choice for the quad a, b, c, d: 1 when the two triangles on either
// side of b-d face more alike (area-weighted) than those on either side of
// a-c, so the quad splits into (b, c, d) and (d, a, b); 0 for a split along
// a-c. Degenerate quads give 0.
int boolSpinTrigon(const double a[3], const double b[3], const double c[3], const double d[3]);

// ---------------------------------------------------------------------------
// Shared by the ear-clipping triangulators.
// ---------------------------------------------------------------------------

// c clamped to [-1, 1] for acos; NaN gives -1.
inline double clampUnitCosine(double c)
{
    if (c >= 1.0) return 1.0;
    if (c >= -1.0) return c;
    return -1.0;
}

// 1 when q keeps the clockwise triangle (a, b, c) from being an ear: q lies
// on the inner side of all three directed sides a->b, b->c, c->a or within
// kEarInsideMargin of them, inside the triangle's bounding box grown by the
// same margin, and q is not at the 2-D position of a, b or c.
int isEarBlockedByPoint(const double q[2], const double a[2], const double b[2], const double c[2]);
// Signed turning sum of a closed ring of n edges; dirAt(i, out) writes the
// unit direction of edge i (corner i to corner i + 1), zero for an edge
// shorter than 1e-11. At each corner the angle between the incoming and
// outgoing directions, acos of their dot product, is added when
// in x2 out < 0 (a clockwise turn) and subtracted otherwise. Zero-length
// edges are passed over (the turn is measured between the neighbouring
// non-zero edges), so corners repeated in place do not skew the sum.
// Positive for a clockwise ring, negative for a counter-clockwise one.
template <class DirAt>
double sumRingTurning2D(int n, DirAt dirAt)
{
    double in[2] = {0.0, 0.0};
    int found = 0;
    for (int i = n - 1; i >= 0 && !found; --i) {
        dirAt(i, in);
        found = (in[0] != 0.0 || in[1] != 0.0);
    }
    if (!found) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double out[2];
        dirAt(i, out);
        if (out[0] == 0.0 && out[1] == 0.0) continue;
        double angle = portableAcos(clampUnitCosine(in[0] * out[0] + in[1] * out[1]));
        if (in[0] * out[1] - in[1] * out[0] < 0.0)
            sum += angle;
        else
            sum -= angle;
        in[0] = out[0];
        in[1] = out[1];
    }
    return sum;
}
// Makes room for n vertices in the grid's arrays (growing only); the caller
// then fills g->uv[0..n-1]. Returns 0 when memory runs out.
int reserveTriangulationGrid(TriangulationGrid *g, int n);
// Sorts the n reserved positions into cells, all live. Returns 0 and leaves
// the grid unused (count 0) when a coordinate is not finite or memory runs
// out.
int buildTriangulationGrid(TriangulationGrid *g, int n);
// Over the grid's live vertices other than ia, ib and ic: 1 when one of them
// blocks the ear (a, b, c) by isEarBlockedByPoint.
int isEarBlockedInGrid(const TriangulationGrid *g, const double a[2], const double b[2], const double c[2], int ia,
                       int ib, int ic);
void destroyTriangulationGrid(TriangulationGrid *g);

#endif
