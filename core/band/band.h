// The band tools' shared machinery: a band is a strip of quads in which
// each quad shares one edge with the quad before it and the opposite edge
// with the quad after it. The tools read the foreground mesh into scan
// tables (points, polygons, edges), grow a band from one start element in
// both directions (the band walk), cut every band quad lengthwise through
// one new point on each rung (the cut), rebuild the polygons at the band's
// open ends (the tips) and carry per-polygon vertex-map values onto the new
// polygons (the map rules). Each tool finds its start element its own way.
//
// Terms: a rung is an edge the band crosses and the cut splits. Every rung
// runs from its start point to its end point, and all start points of a
// band lie on one side of it (the start side).
//
// Layout of a band quad with corners 0..3 in the polygon's order and start
// corner q (indices modulo 4): A start = corner q, B start = corner q+1,
// B end = corner q+2, A end = corner q+3; rung A = edge slot q+3 (corners
// q+3 and q), rung B = edge slot q+1 (corners q+1 and q+2).
//
// Records refer to each other by their index in the scan tables
// (kBandNone: none), so the tables stay compact on dense meshes.
#ifndef VARNOCK_CORE_BAND_H
#define VARNOCK_CORE_BAND_H

#include <stdint.h>

#include "vh_meshedit.h"
#include "vh_services.h"

// ---------------------------------------------------------------------------
// Tolerances and sizes, in one place.
// ---------------------------------------------------------------------------

// "No record" in an index field.
constexpr uint32_t kBandNone = UINT32_MAX;
// Table entries kept beyond the host's counts.
constexpr int kBandTableMargin = 16;
// The id table has at least this many slots per point, and at least
// 2^kBandIdTableFirstBits slots.
constexpr long long kBandIdTableLoad = 2;
constexpr int kBandIdTableFirstBits = 4;
// A polygon whose view-coordinate corners all lie beyond this fraction of
// their largest |x'| on one side of the origin is no pick candidate (the
// fraction covers rounding in the crossing test's interpolation).
constexpr double kBandPickSlack = 1e-12;
// A table made anew holds 1/this more entries than the scan needs.
constexpr long long kBandTableRoomDivisor = 8;
// Elements of the first pool block; each further block doubles.
constexpr int kBeltFirstBlockElements = 64;
// Shortest rung before any rung is measured.
constexpr double kBandNoRungLength = 1e20;
// Percent cuts are kept this far (as a fraction) from both rung ends.
constexpr double kBandMinFraction = 1e-5;
constexpr double kBandMaxFraction = 0.99999;
// End margins of a Uniform cut (model units).
constexpr double kBandSawEndMargin = 1e-5;
constexpr double kStrapcutEndMargin = 4e-6;
// Map rules: a UV value differing from a point's own value by more than
// this in a component is written per polygon.
constexpr float kBandUVThreshold = 1e-5f;
// Colour rules: the same for the sum of the absolute component differences.
constexpr float kBandColourThreshold = 0.004f;

// Cut types and interpolations.
enum BandCutType { kBandPercent = 0, kBandUniform = 1 };
enum BandInterpolation { kBandLinear = 0, kBandSmooth = 1 };

// ---------------------------------------------------------------------------
// Scan tables
// ---------------------------------------------------------------------------

// One foreground point (every one the point scan hands over with a
// user-data block, and any other that a scanned polygon uses). Its edges and its
// corners are chains through the edge and corner tables, so the record
// holds no arrays of its own.
struct BeltPoint {
    VhPointID id;
    int numNeighbours;                // edge chain entries (a side of no length counts twice)
    int numPolygons;                  // corner chain entries (a polygon using the point at two corners counts twice)
    uint32_t firstEdge, lastEdge;     // the edge chain in creation order (see beltNextEdgeAt); kBandNone when empty
    uint32_t firstCorner, lastCorner; // the corner chain in scan order (BandMesh::cornerNext); kBandNone when empty
    double pos[3];
};

// One foreground polygon of type FACE, PTCH or SUBD with more than 2 corners.
struct BeltPolygon {
    VhPolygonID id;
    unsigned char marked;   // set only during the control-point step of the walk
    unsigned char selected; // bit 0 of the host flags (cleared when every polygon is)
    unsigned char usable;   // 1 unless its normal is degenerate
    unsigned char inBand;   // a quad of the band walked last
    int numCorners;
    // Its runs of BandMesh::cornerPoints and cornerEdges: the corners'
    // points, and in slot i the edge from corner i to i+1 (kBandNone when
    // not shared consistently).
    uint32_t *corners;
    uint32_t *edges;
};

// An edge: runs from a to b in its first polygon, from b to a in its second.
// In each polygon it runs from a corner to the next one, so the corner
// indices of b in the first polygon and of a in the second follow from
// firstA and secondB (beltEdgeFirstB, beltEdgeSecondA).
struct BeltEdge {
    uint32_t a, b;
    uint32_t first;   // the polygon that created it
    uint32_t second;  // kBandNone on a border
    int firstA;       // corner index of a in the first polygon
    int secondB;      // corner index of b in the second
    uint32_t nextAtA; // next edge in a's chain (a side of no length: unused)
    uint32_t nextAtB; // next edge in b's chain
};

// One rung of the band.
struct BeltElement {
    uint32_t polygon;      // the quad whose far side is this rung; kBandNone in the leading element of an open band
    uint32_t rungA;        // shared with the previous element; kBandNone in the leading element
    uint32_t rungB;        // this element's rung, shared with the next element
    uint32_t bEnd, bStart; // ends of rung B
    uint32_t aEnd, aStart; // ends of rung A; kBandNone in the leading element
    double beyondEnd[3];   // outer control point beyond the end (Smooth interpolation)
    double endPos[3], startPos[3];
    double beforeStart[3];             // outer control point before the start
    VhPolygonID firstQuad, secondQuad; // the cut's halves: end side, start side
    VhPointID newPoint;                // on rung B
    VhPointID prevNewPoint;            // on rung A
    double fracA, fracB;               // fractions of the new points from the rungs' starts
    BeltElement *next;
};

struct BeltElementBlock {
    BeltElement *elements;
    int used, capacity;
    BeltElementBlock *next;
};

// A polygon beyond an open end of the band sharing the band's end rung.
struct BandTip {
    uint32_t polygon;  // kBandNone: no tip
    int slot;          // edge slot of the shared rung in it
    VhPointID *points; // numCorners + 2 entries: the replacement's point list
};

// The scan tables and the band, kept in a tool's record (zero is empty).
struct BandMesh {
    BeltPoint *points;
    BeltPolygon *polygons;
    BeltEdge *edges;
    int numPoints, pointCapacity;
    int numPolygons, polygonCapacity;
    int numEdges, edgeCapacity;
    // The corners of the scanned polygons, polygon after polygon, in three
    // parallel tables: the corner's point, the polygon's edge slot at the
    // corner, and the next corner at the same point (kBandNone: the last).
    uint32_t *cornerPoints, *cornerEdges, *cornerNext;
    int numCorners, cornerCapacity;
    // Capacities of the tables, kept from one scan to the next (see
    // reserveKeptArray).
    long long keptPoints, keptPolygons, keptEdges;
    long long keptCorners; // shared by the three corner tables (reserveKeptArrays)
    // Beside the polygon table, so that a scan writes it only where it is
    // used: each polygon's unit normal (3 per polygon, zero when
    // degenerate; set by readBeltNormal, which a scan with normals runs for
    // every polygon).
    double *normals;
    long long keptNormals;
    // The scan's view frame: X, Y, Z and origin (see beltViewOf).
    double viewFrame[4][3];
    bool hasViewFrame;
    // Point ids to point records: an open-addressing table of
    // idTableSlots (a power of two, 2^idTableBits) record indices,
    // kBandNone where empty; see the scan.
    uint32_t *idTable;
    long long idTableSlots, keptIdTable;
    int idTableBits, idShift;
    // The pick's candidates, in table order (see BandScanRule): every
    // polygon whose outline may hold the origin in view coordinates, and
    // every edge whose view box reaches within pickReach of it.
    uint32_t *pickPolygons, *pickEdges;
    int numPickPolygons, numPickEdges;
    long long keptPickPolygons, keptPickEdges;
    long long cornerSum; // corner count of every polygon the host scanned
    int maxCorners;      // largest corner count the host scanned
    int numSelected;     // scanned polygons selected (before the full-selection rule)

    BeltElementBlock *pool;
    BeltElement *first, *last;
    int numElements;
    int closed;
    BandTip startTip, endTip;
    VhPolygonID startReplacement, endReplacement;
    double shortestRung; // shortest |end - start| over the elements
};

// What a scan does besides reading the tables.
struct BandScanRule {
    // View coordinates relative to origin along X, Y, Z; none when null.
    const double *X, *Y, *Z, *origin;
    bool normals;             // every polygon's normal and usable byte (else readBeltNormal where needed)
    bool fullSelectionIsNone; // every polygon selected counts as none selected
    // With a view frame: list the pick's candidates (BandMesh::pickPolygons
    // and pickEdges), the edges for a pick within pickReach of the origin.
    bool pickCandidates;
    double pickReach;
};

// Reads the foreground mesh into the tables (freed first). False when the
// foreground has no points or no polygons, or memory runs out: the tables
// are then empty. Every foreground point's user data holds the point's
// record; no other host state is written. Point records are numbered in
// the point scan's order; nothing depends on their numbering.
bool scanBandMesh(BandMesh *mesh, VhMeshEditOp *edit, const BandScanRule *rule);
// Frees what the tables hold, the band and its pool and tip arrays; mesh
// becomes empty but keeps its tables' arrays for the next scan.
void clearBandMesh(BandMesh *mesh);
// clearBandMesh, and frees the tables' kept arrays.
void freeBandMesh(BandMesh *mesh);

// View coordinates of a point (x', y', depth): its position relative to
// the origin of the scan's view frame, along X, Y and Z; zero when the scan
// had no frame. Computed when asked, the same at every call.
void beltViewOf(const BandMesh *mesh, uint32_t point, double out[3]);
// Sets the polygon's unit normal and usable byte: the host's normal, else
// the one from its first and last sides; usable 0 when both are
// degenerate. Reads the host within the build of the scan, so any polygon's
// normal read later is the one a scan with normals would have set.
void readBeltNormal(BandMesh *mesh, VhMeshEditOp *edit, uint32_t polygon);
// Corner index of a point in a polygon, -1 when it is none of its corners.
int beltCornerOf(const BandMesh *mesh, uint32_t polygon, uint32_t point);
// The polygon of the point's use i (0 <= i < numPolygons): its polygons in
// scan order, a polygon using the point at two corners listed twice.
uint32_t beltPolygonOfUse(const BandMesh *mesh, uint32_t point, int i);
// Corner index of the point's use i (0 <= i < numPolygons) in its polygon:
// the k-th corner holding the point where that polygon is listed for the
// k-th time up to i.
int beltCornerOfUse(const BandMesh *mesh, uint32_t point, int i);
// The polygon holding entry c of the corner tables.
uint32_t beltPolygonOfCorner(const BandMesh *mesh, uint32_t c);
// Corner index of edge e's end b in its first polygon.
inline int beltEdgeFirstB(const BandMesh *mesh, uint32_t e)
{
    const BeltEdge &E = mesh->edges[e];
    return (E.firstA + 1) % mesh->polygons[E.first].numCorners;
}
// Corner index of edge e's end a in its second polygon (which it has).
inline int beltEdgeSecondA(const BandMesh *mesh, uint32_t e)
{
    const BeltEdge &E = mesh->edges[e];
    return (E.secondB + 1) % mesh->polygons[E.second].numCorners;
}
// The edge after edge e in point p's chain. A side of no length (a == b)
// is in its point's chain twice: again is false on the way to its first
// entry and true on the way to its second; start with again false.
inline uint32_t beltNextEdgeAt(const BandMesh *mesh, uint32_t e, uint32_t p, bool &again)
{
    const BeltEdge &E = mesh->edges[e];
    if (E.a == E.b) {
        again = !again;
        return again ? e : E.nextAtB;
    }
    return E.a == p ? E.nextAtA : E.nextAtB;
}

// ---------------------------------------------------------------------------
// The band walk
// ---------------------------------------------------------------------------

struct BandWalkRule {
    bool selectedStops; // a selected polygon ends the walk as a tip
};

// Makes the start element from the quad and its start corner q (0..3) and
// walks the band: forward, then (open bands) backward, the leading element,
// every rung's control points. Each quad is held once: where the band comes
// back across a quad it holds (unless it closes), the quad before that one
// leaves the band and becomes the tip at that end, so that the cut keeps
// whole the side it would have split; a quad that became the end tip so is
// the start tip too when the walk backward reaches it. False (no band; the
// band state cleared) when the polygon is no quad, no band quad would be
// left, or memory runs out.
bool walkBand(BandMesh *mesh, uint32_t quad, int q, const BandWalkRule *rule);
// Forgets the band (elements back to the pool's memory, tips freed) and
// keeps the tables.
void clearBand(BandMesh *mesh);

// ---------------------------------------------------------------------------
// Vertex maps
// ---------------------------------------------------------------------------

// How a map is made current and written.
enum BandMapAccess {
    kBandMapByHandle, // select vertex map by handle, type and name; write by name and dimension
    kBandMapCurrent,  // vertex-map lookup by name, type and dimension; write to the current map
};

struct BandMap {
    BandMapAccess access;
    uint32_t type;
    const char *name;
    int dimension;       // 1 to 4
    VhVMapHandle handle; // kBandMapByHandle: from the scan
};

// Makes the map current; false when it is absent (nothing to do).
bool beginBandMap(VhMeshEditOp *edit, const BandMap *map);

// The copy rule (Edge Weight) for the element's quad, right after its new
// quads were made: the halves of both rungs keep their weights, the new
// edge has none, the source's corners are cleared. Makes the map current.
void carryEdgeWeightOfQuad(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh, const BeltElement *e);
// The copy rule for every element's quad of the band.
void carryEdgeWeightOfQuads(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh);
// The copy rule for the replacement tips: corners keep their values, each
// new point takes the value of the corner it follows, the tips' corners
// are cleared.
void carryEdgeWeightOfTips(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh);
// The interpolation rule with a per-component threshold (UV): own values
// of the new points from the first quad that reaches them, per-polygon
// values where a later quad's interpolation differs, across seams.
void refineUVMapOfBand(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh);
// The interpolation rule with a sum threshold (RGB, RGBA): per-polygon
// values only where the rung's ends carry them; own values stay blended.
void refineColourMapOfBand(VhMeshEditOp *edit, const BandMap *map, const BandMesh *mesh);

// ---------------------------------------------------------------------------
// The cut
// ---------------------------------------------------------------------------

struct BandCutRule {
    int type;          // BandCutType
    double t;          // Percent: the fraction on every rung
    double d;          // Uniform: the distance on every rung
    bool fromEnd;      // Uniform: measured from the rung's end (else its start)
    int interpolation; // BandInterpolation
    double endMargin;  // Uniform: kept from the rung's far end
};

// Fraction and distance of the cut on a rung of length L: Percent clamps t into [kBandMinFraction, kBandMaxFraction] (a t
// that is not a number counts as 0); Uniform keeps the distance within
// min(L / 4, margin) of both ends, and a rung of length 0 takes f = 1
// (0 from the end) at distance 0.
double bandCutFraction(const BandCutRule *rule, double L, double *distance);
// Position of the cut on the element's rung B at fraction f (distance for
// Uniform Linear), Linear or through the outer control points.
void bandCutPosition(const BandCutRule *rule, const BeltElement *e, double f, double distance, double out[3]);

// Cuts the band: one new point on every rung (the host blends its map
// values from the rung's ends), two quads for every band quad with the
// source's type, surface and SMGP tag. With edgeWeight (non-null) the copy
// rule runs for each quad right after it is made. A quad whose halves could
// not both be made keeps its source (its halves are not left behind).
void cutBand(BandMesh *mesh, VhMeshEditOp *edit, const BandCutRule *rule, const BandMap *edgeWeight);
// Builds the replacement tips of an open band (both tips one polygon when
// they are the same), with the tip's type (PTCH of more than 4 corners as
// FACE), surface and SMGP tag. Nothing for a closed band or a missing new
// point.
void remakeTipPolys(BandMesh *mesh, VhMeshEditOp *edit);
// Removes every band quad that was replaced and every replaced tip.
void removeSourcePolygons(BandMesh *mesh, VhMeshEditOp *edit);

#endif
