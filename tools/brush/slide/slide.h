// VRK Slide's records and stages, shared by the tool's own sources (and its
// tests); nothing here is visible to other tools.
//
// Stages of one slide stroke:
//   slide_mesh.cpp     the stroke mesh: points, triangles and quads, edges
//   slide_pick.cpp     the polygon under the click and the weight walk
//   slide_chart.cpp    the surface chart of Surface mode
//   slide_move.cpp     sliding the active points over the surface
//   slide_wrinkle.cpp  Smooth Sliding and the wrinkle relaxation
//   slide.cpp          callbacks, panel and the tool record
#ifndef VARNOCK_TOOLS_SLIDE_H
#define VARNOCK_TOOLS_SLIDE_H

#include "core/brush/falloff.h"
#include "core/geom/frontier_heap.h"
#include "core/geom/triangulation_tcd.h"
#include "vh_meshedit.h"

namespace slide_tool {

// ---------------------------------------------------------------------------
// Tolerances and constants of the tool, in one place.
// ---------------------------------------------------------------------------

// Spare records added to every array sized from the host's counts.
constexpr int kSpareRecords = 16;
// Distance of a point the weight walk has not reached, and the hit depth
// before the pick.
constexpr double kFarDistance = 1e20;
// Lower bound of the radius used as a divisor.
constexpr double kMinRadius = 2e-6;
// A drag of this length or less slides nothing.
constexpr double kMinDrag = 2e-6;
// An exit point of a walk stays this far from the ends of the side it
// crosses, so that a walk never passes exactly through a vertex.
constexpr double kSideMargin = 4e-6;
// Bound on the sides one point's walk crosses: this many times the stroke
// mesh's polygon count (a walk that grazes a cone tip or crosses slivers can
// otherwise advance by almost nothing per crossing).
constexpr int kWalkCrossingsPerPolygon = 4;
// Slide-axis smoothing passes: this many per ring of the weight walk, at
// most kMaxDirectionPasses; kInitialDirectionPasses until the first pick.
constexpr double kDirectionPassesPerRing = 1.5;
constexpr int kMaxDirectionPasses = 255;
constexpr int kInitialDirectionPasses = 16;
// Smooth Sliding: power of the side and corner weights, the floor of their
// total, the bulge of the side rotations of a triangle (factor and power),
// and the smallest divisor of a side parameter.
constexpr double kInfluencePower = 2.42;
constexpr double kInfluenceFloor = 0.01;
constexpr double kBulgeFactor = 0.4;
constexpr double kBulgePower = 0.6;
constexpr double kSideParameterFloor = 2e-6;
// Wrinkle relaxation: padding of a corner's rest radius (its weight is
// 1 / (radius + pad)), and the step as a share of the stiffness factor.
constexpr double kRestRadiusPad = 2e-6;
constexpr double kRelaxStepShare = 0.5;

// Bits of SlidePoint::active.
enum : unsigned char {
    kActiveWeighted = 0x01, // the weight walk reached the point: it slides
    kActiveRelaxed = 0x80,  // the current move's relaxation moved it
};

struct SlidePolygon;
struct SlideEdge;
struct TrPoint;
struct Trigon;

// A point of the stroke mesh (a foreground point that belongs to a kept
// triangle or quad), made when a triangle or quad of it is first made. Its
// polygons, links, edges, normal and border flag are filled in when first
// needed (expandPoint). It is also its own entry in the weight walk's
// frontier.
struct SlidePoint {
    VhPointID id;
    unsigned char unreached; // weight walk: not (yet) reached
    unsigned char selected;  // bit 0 of the host's point flags
    unsigned char border;    // has an edge with only one polygon (once expanded)
    unsigned char active;    // kActive* bits
    unsigned char listed;    // has polygons, so is on a point list (once expanded)
    unsigned char expanded;  // polygons, links, normal and border are filled in
    unsigned char ranked;    // rank is known
    int layer;
    int host;                // its SlideHostPoint
    long long rank;          // place in the order a whole collection makes points (pointRank)
    double pos[3];           // current position (recomputed from start at every move)
    double start[3];         // host position when the stroke mesh was built
    double work[3];          // relaxation working position
    double normal[3];        // unit sum of its polygons' normals (zero when degenerate)
    double weight;           // brush weight, 0..1
    double surfNormal[3];    // surface normal at the slid position; the wrinkle direction
    double wrinkle[2];       // wrinkle sums: compression x angle, angle
    SlidePolygon *onPolygon; // polygon the slide ended in; null when it left the surface

    // Linked points and the edges to them (parallel arrays), and polygons
    // and the point's corner index in each: slices of the mesh's pools.
    int numLinks;
    SlidePoint **links;
    SlideEdge **linkEdges;
    int numPolygons;
    SlidePolygon **polygons;
    int *corners;

    // Weight walk.
    double view[3];           // (x, y, depth) relative to the click, in the stroke's view frame
    double straight;          // unfolded straight distance from the hit (kFarDistance when unreached)
    double path;              // path length from the hit
    double key;               // frontier key (the weight's distance)
    unsigned long long order; // frontier entry counter
    int heapIndex;            // place in the frontier, -1 when not queued
    double unfold[2];         // unfolded 2-D position
    double unfoldDir[2];      // unit 2-D unfold direction
    SlidePoint *pred;         // predecessor on the walk (the hit record for the first points)
    int ring;                 // steps from the hit; the relaxation's level

    // Projection slide.
    double axis[3]; // slide axis
    double axisScratch[3];

    // Relaxation.
    double relaxSum[3];    // accumulated displacement
    double relaxWeight;    // weight sum of relaxSum
    double restRadius;     // rest radius + pad in the polygon being processed
    unsigned relaxStamp;   // move whose relaxation queued it
    int relaxQueued;       // queued in that move's relaxation
    SlidePoint *relaxNext; // next in the relaxation's point queue

    // Surface mode.
    double chartValue[2]; // chart weighting: largest UV distance and chart value
    TrPoint *chartVertex; // first chart vertex of the point
    double uv[2];         // UV position during a chart walk

    SlidePoint *nextActive; // active list
    int activeIndex;        // place in the active list (the slide-axis arrays)
    unsigned moveStamp;     // move that last changed the point (the reset list)
};

// A triangle or quad of the stroke mesh; side i runs from corner i to
// corner i + 1, the last side back to corner 0. The records of one host
// polygon are made together and follow one another in the array.
struct SlidePolygon {
    unsigned char queued;         // weight walk touched it; the chart takes it off
    unsigned char selectedCorner; // has a selected corner
    unsigned char removed;        // degenerate: not part of the mesh
    VhPolygonID id;
    int host;               // its SlideHostPolygon; with the array order, its place in polygon-list order
    double U[3], V[3];      // local frame
    double normal[3];       // unit
    double triNormal[2][3]; // triangle normals: (c0, c1, c2) and, for a quad, (c2, c3, c0)
    int numCorners;         // 3 or 4
    SlidePoint *corners[4];
    SlideEdge *sides[4];   // null where the side matches no edge; known once an end is expanded (sideEdge)
    double corner2d[4][2]; // corners in the (U, V) frame, corner 0 at the origin
    double angles[4];      // corner angles, radians

    // Wrinkle relaxation: rest frame of the start positions (once per stroke).
    unsigned char restReady;
    double restE1[3], restE2[3], restM[3], restCentroid[3];
    unsigned relaxStamp;     // move whose relaxation took it in
    SlidePolygon *relaxNext; // polygon queue

    // Surface chart.
    int entrySide;           // side through which the chart reached it
    Trigon *firstTrigon;     // its first chart triangle (chain through Trigon::nextOfPolygon)
    SlidePolygon *chartNext; // chart queue
};

// An edge of the stroke mesh. Corner indices: c1/c2 of the first and
// second point in the first polygon, d1/d2 in the second.
struct SlideEdge {
    SlidePoint *p1, *p2;
    SlidePolygon *poly1, *poly2; // poly2 null on a border
    int c1, c2, d1, d2;
    double dir[3]; // unit, p1 to p2
    double length;
};

// A foreground point as the collecting scan found it; its SlidePoint is
// made from the host's information on it.
struct SlideHostPoint {
    int lastCorner; // its latest corner slot; earlier ones chain through SlideMesh::cornerNext; -1 none
    int record;     // its SlidePoint, -1 until made
};

// A collected host polygon (FACE, PTCH or SUBD of three corners or more).
struct SlideHostPolygon {
    VhPolygonID id;
    int firstCorner; // its corner slots run up to the next polygon's firstCorner
    int firstPiece;  // its first triangle or quad in SlideMesh::polygons, -1 until made
};

// Settings of one slide move.
struct SlideMoveParams {
    double dragLength;  // L
    double dragAxis[3]; // unit view direction x drag direction
    int smoothSliding;
    int makeWrinkles;
    double wrinkleStart, wrinklePeak;
    double stiffness; // stiffness factor
    int relaxPasses;
};

// Surface chart records (slide_chart.cpp).
struct SlideChart;

// A triangle or quad a host polygon gives: its corners as indexes among
// the host polygon's corners.
struct SlidePiece {
    int numCorners;
    int corners[4];
};

// A host polygon's corner as the host tells it.
struct SlideCornerInfo {
    VhPointID id;
    double pos[3];
    int layer;
    int selected; // bit 0 of the host's point flags
};

// One edge at a point while the point is expanded: the edge record as the
// polygons before it would leave it (expandPoint).
struct SlideEdgeDraft;
// A side of a triangle or quad that a draft edge took.
struct SlideSideDraft;

// The stroke mesh and everything one stroke builds on it.
//
// The stroke's first build collects the foreground once into flat arrays
// (the host points and polygons, and every polygon's corners chained per
// point); the records below are made from them when a stage first needs
// them, so that a stroke pays for what the brush and the slides reach, not
// for the whole mesh. Records are made exactly as a collection of the whole
// mesh would make them, and hold the same values. They are made from the
// host's information on the points and polygons, so only while a build's
// operation is at hand (edit): a move leaves its slide to the build that
// follows it.
struct SlideMesh {
    int built;
    VhMeshEditOp *edit; // the operation of the current build

    // The collected foreground.
    unsigned long long scanStamp; // marks the user-data blocks of this collection's points
    SlideHostPoint *hostPoints;
    int numHostPoints, capHostPoints;
    SlideHostPolygon *hostPolygons; // one more entry closes the last polygon's corners
    int numHostPolygons, capHostPolygons;
    int *cornerPoint; // host point of each corner slot
    int *cornerNext;  // earlier corner slot of the same point, -1 none
    int numCorners, capCorners;
    int *candidates; // host polygons the click's scanline can cross, in scan order
    int numCandidates;
    int scanFailed;            // the collection could not store something
    long long pieceBound;      // triangles and quads the collected polygons can give
    long long edgeBound;       // edges they can give
    long long allLivePolygons; // live triangles and quads of the whole mesh; -1 until counted

    SlidePoint *points; // made so far, in the order they were made
    int numPoints, capPoints;
    SlidePolygon *polygons;
    int numPolygons, capPolygons;
    SlideEdge *edges;
    int numEdges, capEdges;
    // Pools of the points' slices: links with the edges to them, and
    // polygons with the corner indexes.
    SlidePoint **linkPool;
    SlideEdge **linkEdgePool;
    long long numLinkPool, capLinkPool;
    SlidePolygon **polygonPool;
    int *cornerPool;
    long long numPolygonPool, capPolygonPool;
    // Capacities of the arrays kept from one stroke to the next (see
    // reserveKeptArray).
    long long keptPoints, keptPolygons, keptEdges, keptHostPoints, keptHostPolygons, keptCorners, keptCandidates,
        keptLinkPool, keptPolygonPool;
    int numLivePolygons; // triangles and quads made so far that are not removed

    TCDTriangulationData tcd; // splits polygons of more than four corners
    double (*polyPositions)[3];
    void **polyIds;
    int polyScratchCapacity;
    // Scratch of making records: the corners and pieces of one host
    // polygon, host polygons of one point, and the edges and sides of one
    // point.
    SlideCornerInfo *cornerInfo;
    int capCornerInfo;
    SlidePiece *pieces;
    int capPieces;
    int *pointPolygons;
    int capPointPolygons;
    SlideEdgeDraft *edgeDrafts;
    int capEdgeDrafts;
    SlideSideDraft *sideDrafts;
    int capSideDrafts;

    // View frame of the click: X, Y, view direction and the click position.
    double X[3], Y[3], W[3], click[3];

    // Pick and weights.
    FalloffCurve curve;
    double radius, radiusFloor;
    SlidePolygon *picked;
    double hitDepth;
    double hit[3];
    SlidePoint hitRecord; // positions hold the hit point; predecessor of the first points
    FrontierHeap frontier;
    int walked;             // the weight walk ran on these records
    SlidePoint *activeHead; // active list, last reached first
    int numActive;
    SlidePoint **writeList; // active points in selected-list order
    int largestRing;
    int directionPasses;
    // Slide-axis smoothing, built at the first move of a stroke: the active
    // points' axes in active-list order and, for each, the active points
    // whose axes it takes in, in the order it adds them.
    double (*axes)[3];
    double (*axesScratch)[3];
    int *axisNeighbourStart; // numActive + 1 offsets into axisNeighbours
    int *axisNeighbours;
    unsigned char *axisFixed; // border points keep their axes

    // Moves.
    unsigned moveStamp;
    SlidePoint **touched; // points a move changed (reset at the next move)
    int numTouched, capTouched;
    SlidePolygon **relaxPolygons; // scratch of the relaxation
    int capRelaxPolygons;
    SlidePoint **relaxed; // points the current move's relaxation moved
    int numRelaxed, capRelaxed;

    SlideChart *chart; // Surface mode; null otherwise
};

// ---------------------------------------------------------------------------
// Stroke mesh (slide_mesh.cpp).
// ---------------------------------------------------------------------------

// Builds the stroke mesh from edit's foreground layers: collects the host
// points and polygons; the point records get view-frame coordinates
// relative to m->click in the frame m->X, m->Y, m->W (set by the caller).
// Frees what m held first. Returns 1 when built, 0 when the foreground
// holds no point or no polygon (or memory runs out): nothing is built then.
int buildStrokeMesh(SlideMesh *m, VhMeshEditOp *edit);
// Makes the triangle and quad records of host polygon h (with the records
// of their points), when not made yet. False when memory runs out or the
// host cannot tell about the polygon (m->edit is null outside a build).
bool makePieces(SlideMesh *m, int h);
// Fills in p's polygons (with its corner index in each), links and the
// edges to them, normal, border flag and listed flag, and the sides of its
// polygons that touch it; makes the records that takes. False as
// makePieces.
bool expandPoint(SlideMesh *m, SlidePoint *p);
// Expands every corner of f: its sides and its corners' normals are known.
bool expandCorners(SlideMesh *m, SlidePolygon *f);
// The edge of side i of f, null where the side matches no edge.
SlideEdge *sideEdge(SlideMesh *m, SlidePolygon *f, int i);
// Makes every record of the whole mesh, in the order a collection of the
// whole mesh makes them, and expands every point (the stages make only
// what they reach).
bool expandStrokeMesh(SlideMesh *m);
// Whether a walk may cross side number `crossings` (counted from 1): at most
// kWalkCrossingsPerPolygon times the live triangles and quads of the mesh
// (at least one).
bool walkMayCross(SlideMesh *m, long crossings);
// Place of p in the order in which a collection of the whole mesh makes
// points (the order of its point lists).
long long pointRank(SlideMesh *m, SlidePoint *p);
// Whether a stands before b in polygon-list order.
inline bool polygonBefore(const SlidePolygon *a, const SlidePolygon *b)
{
    return a->host != b->host ? a->host < b->host : a < b;
}
// Frees the slide-axis arrays of a stroke.
void freeAxisArrays(SlideMesh *m);
// Ends the stroke mesh: frees its chart, the frontier, the n-gon workspace,
// the scratch lists and what its records hold, keeping the record arrays
// and the selected and unselected lists for the next stroke; safe on a
// zeroed record.
void clearStrokeMesh(SlideMesh *m);
// clearStrokeMesh, and frees the kept arrays.
void destroyStrokeMesh(SlideMesh *m);
// The side index of edge e in polygon q (q one of its polygons), -1 if none.
int sideOfEdge(const SlideEdge *e, const SlidePolygon *q);

// ---------------------------------------------------------------------------
// Pick and weights (slide_pick.cpp).
// ---------------------------------------------------------------------------

// Finds the polygon under the click among the polygons with a selected
// corner, then walks from the hit over the selected points within
// `radius`: weights by `curve`, unfolded directions, ring indexes, the
// active list and the direction-smoothing passes. Answers the number of
// active points (0: nothing was hit or nothing lies within the radius).
int pickAndWeight(SlideMesh *m, const FalloffCurve &curve, double radius);

// ---------------------------------------------------------------------------
// Moves (slide_move.cpp, slide_wrinkle.cpp).
// ---------------------------------------------------------------------------

// Puts back at their start positions the points the previous move changed.
void resetMovedPoints(SlideMesh *m);
// One slide move in Projection mode (no chart) or over the chart: every
// active point slides by dragLength x its weight, then Smooth Sliding and
// the wrinkle relaxation as the parameters say. The caller has reset the
// points; a drag of kMinDrag or less slides nothing.
void slideActivePoints(SlideMesh *m, const SlideMoveParams &params);
// Projection-mode walk of one point (its slide axis set).
void pntTraceOnSurface(SlideMesh *m, SlidePoint *p, double distance);
// Lifts a slid point from the plane of its polygon onto the smooth surface
// of the vertex normals; sets its surface normal. Returns the total weight.
double getInfluenceOnTri(const SlidePolygon *f, double P[3], double surfNormal[3]);
double getInfluenceOnQuad(const SlidePolygon *f, double P[3], double surfNormal[3]);
// Relaxes the brushed region toward its start shape and pushes compressed
// parts out along the surface normal by the wrinkle profile.
void relaxMeshDistortion3D(SlideMesh *m, const SlideMoveParams &params);
// Wrinkle profile at weight c: 0 below start, a crest up to peak, a trough
// from peak to 1.
double calcCurveOfWrinkle2D(double start, double peak, double c);
// Notes that a move changed p (it is put back at the next reset).
void touchPoint(SlideMesh *m, SlidePoint *p);

// Writes the active points and the points the relaxation moved, in
// selected-list order, switching layers as needed. A position that is not
// finite is not written (the point keeps its start position).
void writeStrokeMesh(SlideMesh *m, VhMeshEditOp *edit);

// ---------------------------------------------------------------------------
// Surface chart (slide_chart.cpp).
// ---------------------------------------------------------------------------

// Builds the chart of the brushed region from the picked polygon and
// replaces the active points' weights by the chart weights. Answers 1 when
// a chart was built.
int buildSurfaceChart(SlideMesh *m);
void destroySurfaceChart(SlideMesh *m);
// Chart drag frame of a move (the points are then walked in the chart).
void slideInChart(SlideMesh *m, const SlideMoveParams &params);

// ---------------------------------------------------------------------------
// Option mappings (slide.cpp).
// ---------------------------------------------------------------------------

// Stiffness slider (0..100, taken x 0.01) to the relaxation's stiffness
// factor and passes.
void getStiffnessParmBySliderValue(double *stiffness, int *passes, double x);
// Width slider (x 0.01) to the wrinkle profile's start and peak.
void getWrinkleParmBySliderValue(double *start, double *peak, double x);

} // namespace slide_tool

#endif
