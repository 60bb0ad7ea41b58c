// VRK Grab's records and stages, shared by the tool's own sources (and its
// tests); nothing here is visible to other tools.
//
// Stages of one grab stroke:
//   grab_mesh.cpp    the stroke mesh: points, lines, triangles and quads;
//                    a point's links, ring and normal when first needed
//   grab_pick.cpp    what the press picked (a point, a line or a polygon)
//                    and the weights around it, mirrored under symmetry
//   grab_move.cpp    each move's Move or Twist and the write-back
//   grab_relax.cpp   Maintain Surf Detail: the relaxation around the
//                    weighted points
//   grab.cpp         callbacks, panel and the tool record
#ifndef VARNOCK_TOOLS_GRAB_H
#define VARNOCK_TOOLS_GRAB_H

#include "core/brush/falloff.h"
#include "core/geom/frontier_heap.h"
#include "core/geom/triangulation_tcd.h"
#include "vh_meshedit.h"

namespace grab_tool {

// ---------------------------------------------------------------------------
// Tolerances and constants of the tool, in one place.
// ---------------------------------------------------------------------------

// Spare records added to every array sized from the host's counts.
constexpr int kSpareRecords = 16;
// Distance of a point the weight walk has not reached.
constexpr double kFarDistance = 1e20;
// Lower bound of the radius used as a divisor.
constexpr double kMinRadius = 2e-6;
// Point and line candidates of the pick lie within this many pixels of the
// cursor; at most kMaxPointCandidates points are kept.
constexpr double kPickPixels = 8.0;
constexpr int kMaxPointCandidates = 8;
// A mirrored pick this close to the mirror of the first pick always counts.
constexpr double kMirrorPickTolerance = 2e-6;
// Twist: degrees of turn per pixel of horizontal drag at weight 1.
constexpr double kTwistDegreesPerPixel = 1.0;
// Relaxation: padding of a line's rest length and of an in-plane distance
// (their weights are 1 / (length + pad)), the share of the gain each
// iteration moves, and the share of the height change and of the smallest
// in-plane distance that bound the normal correction.
constexpr double kRestLengthPad = 2e-6;
constexpr double kInPlanePad = 2e-6;
constexpr double kRelaxStepShare = 0.25;
constexpr double kNormalCorrectionShare = 0.5;

// Bits of GrabPoint::state.
enum : unsigned char {
    kStateWeighted = 0x01, // weighted by the pick: the drag moves it
    kStateRelaxed = 0x80,  // moved by the latest move's relaxation
};

// Operation values.
enum { OPERATION_MOVE = 0, OPERATION_TWIST = 1 };
// Falloff Mode values.
enum { FALLOFF_GLOBAL = 0, FALLOFF_SURFACE = 1 };

struct GrabPolygon;

// An edge neighbour of a point, with what the edge between them holds: its
// first polygon and the one that took it as its second (null while only one
// has it). The edge runs from the point to the neighbour when `outgoing`.
struct GrabPoint;
struct GrabLink {
    GrabPoint *point;
    GrabPolygon *poly1, *poly2;
    unsigned char outgoing;
};

// A point of the stroke mesh (a foreground point of a collected line,
// triangle or quad): what every point needs from the press on. What only
// the points the brush reaches need (their links, ring, normal, walk,
// weights, start position and the moves' fields) is made when first asked
// for, its GrabPointDetail at the same index; the collection writes every
// field here and nothing of the detail.
struct GrabPoint {
    VhPointID id;
    double pos[3]; // current position (the start position until a move changes it)
    // Its polygons: entries firstPolygon.. of the polygon pool, in polygon
    // order (polygonOf); its corner index in each is at the same place of
    // the corner pool. Its detail has its place in the point array.
    int firstPolygon;
    int layer;
    int listIndex;   // place on its point list (selected or unselected), creation order
    int numPolygons; // polygons (lines too) holding it; a polygon holding it twice counts twice
    // Stamps: 0 at collection, the weighting pass that last weighted it and
    // the one whose walk set its walk fields.
    unsigned pass;
    unsigned walkPass;
    unsigned char selected;    // bit 0 of the host's point flags; only selected points are weighted or moved
    unsigned char state;       // kState* bits
    unsigned char linksReady;  // links made (once per stroke, at their first use)
    unsigned char ringReady;   // ring made (once per stroke, at its first use)
    unsigned char normalReady; // detail's normal computed (once per stroke)
    unsigned char movesReady;  // detail's start position and move stamps set (once per stroke, see movesOf)
};

// A point's links (linksOf).
struct GrabLinks {
    const GrabLink *at;
    int count;
};

// A point's ring (ringOf): the edge neighbours through triangles and quads,
// then the corners facing the point across its quads, then (the last
// numLine members) the neighbours through lines alone.
struct GrabRing {
    GrabPoint *const *at;
    int count, numLine;
};

// What the brush needs of a point it reaches; valid as the stamps of its
// GrabPoint say. It is also its point's entry in the weight walk's
// frontier.
struct GrabPointDetail {
    // Weight walk (the fields the shared walk reads and writes), set when
    // the walk of walkPass first reaches the point.
    const double *pos;                            // its point's current position
    double straightDist, pathDist, effectiveDist; // kFarDistance while unreached
    double offset[2];                             // unfolded offset from the hit
    double heading[2];                            // unit heading in the unfolded plane
    GrabPointDetail *pred;                        // predecessor on the walk (itself for a picked point)
    double key;                                   // frontier key
    unsigned long long order;                     // frontier entry counter
    int heapIndex;                                // place in the frontier, -1 when not queued
    int hops;                                     // steps from the pick (1 for the pick and the seeds)
    unsigned char open;                           // not yet closed
    double
        normal[3]; // unit sum of its polygons' normals at the start positions (zero when degenerate); when normalReady
    GrabLinks links; // when linksReady: a slice of the link pool

    // Weights, set by the pass that weights the point.
    double weight;           // brush weight, 0..1 (without symmetry)
    double weight1, weight2; // with symmetry: the first pass's and the mirrored pass's weights
    double distance;         // Global: distance to the pick
    int level;               // ring depth search: level, 0 while unreached

    // Relaxation: the ring when ringReady (a slice of the ring pool), the
    // rest set when the point joins regionMove's region.
    GrabRing ring;
    int permission;       // step permission (0 = held)
    double normalCorr[3]; // normal correction
    double shapeCorr[3];  // shape correction
    double corrWeight;    // weight sum of shapeCorr

    // Moves, set up when its point is first moved, stamped or relaxed in
    // the stroke (movesReady): until then the point sits at its start
    // position and every stamp reads 0.
    double start[3];           // host position when the stroke mesh was built
    double relaxed[3];         // relaxation: working position while the point is in regionMove's region
    unsigned regionMove;       // move whose region it joined
    unsigned markMove;         // move in which its initial mark was decided
    unsigned touchMove;        // move that last put it on the touched list
    unsigned char initialMark; // relaxation: markMove's mark (held and not next to a point that may move)
};

// A line (2 corners), triangle or quad of the stroke mesh.
struct GrabPolygon {
    VhPolygonID id;
    int listIndex;                  // place on its list (lines, or triangles and quads)
    unsigned char numCorners;       // 2, 3 or 4
    unsigned char selectedCorner;   // has a selected corner
    unsigned char startNormalReady; // startNormal computed (once per stroke)
    unsigned char listMoveReady;    // listMove set (0 until its first use in a stroke, see listMoveOf)
    int corner[4];                  // places of its corners in the point array (cornerOf); 0 past numCorners
};

// What the relaxation keeps of a line, triangle or quad, at the polygon's
// place in the polygon array.
struct GrabPolygonNormals {
    double startNormal[3];   // unit normal of the start positions, negated; when startNormalReady
    double relaxedNormal[3]; // unit normal of the relaxed positions, negated
    unsigned listMove;       // move whose relaxation took it into its polygon list; when listMoveReady
};

// A point candidate of the pick.
struct PointCandidate {
    GrabPoint *point;
    double distance; // on screen, in world units
    double depth;    // its depth, or |depth - first pick's depth| in the mirrored pass
};

// What one pick pass found.
struct PickResult {
    GrabPoint *point;     // the picked point, or null
    GrabPolygon *polygon; // the hit polygon or line, or null (with a picked point: null)
    double position[3];   // pick position: the point's or the hit's
    int picked;           // 1 when anything was picked
};

// A weighted point's weights: without symmetry `weight`, with symmetry the
// first pass's and the mirrored pass's.
struct GrabWeights {
    double weight, weight1, weight2;
};

// The stroke mesh and everything one stroke builds on it. Every array
// sized from the mesh is kept from one stroke to the next and only grows
// (see reserveKeptArray); its kept* capacity stands beside it.
struct GrabMesh {
    int built;
    VhMeshEditOp *edit; // the operation of the current build

    GrabPoint *points;
    int numPoints, capPoints;
    GrabPolygon *polygons;
    int numPolygons, capPolygons;
    GrabPointDetail *details;        // one per point record
    GrabPolygonNormals *polyNormals; // one per polygon record
    // Pools the points' lists are slices of. A point whose polygon slice
    // starts at entry k of the polygon pools has room for its links from
    // entry 2k of the link pool and for its ring from entry 3k of the ring
    // pool: each polygon gives a point at most two links and one ring
    // member besides its links.
    int *polygonPool; // places in the polygon array
    unsigned char *cornerPool;
    GrabLink *linkPool;
    GrabPoint **ringPool;
    long long keptPoints, keptPolygons, keptDetails, keptPolyNormals;
    long long keptPolygonPool, keptCornerPool, keptLinkPool, keptRingPool, keptWeights;
    long long keptPointLists, keptPolygonLists;

    // Lists in creation order (built once the scans are over).
    GrabPoint **selected;
    int numSelected;
    GrabPoint **unselected;
    int numUnselected;
    GrabPolygon **faces; // triangles and quads
    int numFaces;
    GrabPolygon **lines; // two-point polygons
    int numLines;

    TCDTriangulationData tcd; // splits polygons of more than four corners
    double (*polyPositions)[3];
    void **polyIds;
    int polyScratchCapacity;

    // Pick and weights.
    FalloffCurve curve;
    double radius, radiusFloor;
    double pixelScale;         // of the press
    GrabPointDetail hitRecord; // the hit pseudo-point: predecessor of the seeds of a polygon or line hit
    double hitPosition[3];     // its position
    FrontierHeap frontier;     // newest of equal keys first
    unsigned pass;             // weighting passes so far
    double firstPickDepth;     // depth of the first pass's pick along the press view direction
    int mirroredPass;          // the pass running is the mirrored one
    PointCandidate candidates[kMaxPointCandidates];
    int numCandidates;
    GrabPoint **weighted; // the weighted points (with symmetry, of both passes, each once)
    int numWeighted;
    GrabWeights *weights; // the weights of weighted[i] at i, for the moves
    GrabPoint **passList; // scratch: the first pass's weighted points
    int numPassList;
    GrabPoint **order; // scratch: the ring depth search's start order
    GrabPoint **queue; // scratch: the ring depth search's queue
    int ringDepth;     // deepest ring of the weighted set
    int symmetric;     // weighted with symmetry (weight1, weight2 hold the weights)

    // Moves.
    unsigned move;       // moves so far
    GrabPoint **touched; // points the latest move changed (put back at the next)
    int numTouched;
    GrabPoint **writeList; // points the next build writes, in selected-list order
    int numWrite;
    // Relaxation scratch.
    GrabPoint **region; // points of the region, in joining order
    int numRegion;
    GrabPolygon **polyList; // the region's polygon list, front first
    int numPolyList;
    GrabPolygon **batch, **nextBatch; // polygons added by the previous growth, and by this one
    int numBatch, numNextBatch;
};

// A point's place in the point array, and its detail record.
inline long pointIndexOf(const GrabMesh *m, const GrabPoint *p) { return p - m->points; }
inline GrabPointDetail *detailOf(const GrabMesh *m, const GrabPoint *p) { return &m->details[p - m->points]; }
// The k-th corner of f.
inline GrabPoint *cornerOf(const GrabMesh *m, const GrabPolygon *f, int k) { return &m->points[f->corner[k]]; }
// The i-th polygon of p.
inline GrabPolygon *polygonOf(const GrabMesh *m, const GrabPoint *p, int i)
{
    return &m->polygons[m->polygonPool[p->firstPolygon + i]];
}
// p's detail with its moves' fields set up: at the first call in a stroke
// the start position (p's position, which no move has changed yet) and
// every stamp 0. Every move, stamp or relaxation of p goes through it first.
inline GrabPointDetail *movesOf(GrabMesh *m, GrabPoint *p)
{
    GrabPointDetail *x = detailOf(m, p);
    if (!p->movesReady) {
        for (int k = 0; k < 3; k++) x->start[k] = p->pos[k];
        x->regionMove = x->markMove = x->touchMove = 0;
        x->initialMark = 0;
        p->movesReady = 1;
    }
    return x;
}
// p's start position: its position until it first moves.
inline const double *startOf(const GrabMesh *m, const GrabPoint *p)
{
    return p->movesReady ? detailOf(m, p)->start : p->pos;
}
// The move whose relaxation region p joined (0: none).
inline unsigned regionMoveOf(const GrabMesh *m, const GrabPoint *p)
{
    return p->movesReady ? detailOf(m, p)->regionMove : 0;
}
// f's relaxation record with listMove set up (0 at its first use in a stroke).
inline GrabPolygonNormals *listMoveOf(GrabMesh *m, GrabPolygon *f)
{
    GrabPolygonNormals *r = &m->polyNormals[f - m->polygons];
    if (!f->listMoveReady) {
        r->listMove = 0;
        f->listMoveReady = 1;
    }
    return r;
}

// Settings of one move.
struct GrabMoveParams {
    int operation;        // OPERATION_* of the stroke
    double drag[3];       // the event's drag delta since the press
    int dx;               // horizontal pixel delta since the press
    const double *frame;  // press frame record: U, V, W and the press point
    const double *mirror; // its mirror at x = 0
    int maintainSurface;  // Maintain Surf Detail
    int fixOutside;       // Fix pnts out of range
    double gain;          // stiffness gain
    int count;            // stiffness count: count - 1 relaxation iterations
};

// ---------------------------------------------------------------------------
// Stroke mesh (grab_mesh.cpp).
// ---------------------------------------------------------------------------

// Builds the stroke mesh from edit's foreground layers: FACE, PTCH and SUBD
// polygons of 2 to 4 corners (quads by the quad test), larger ones
// triangulated (one that cannot be is left out), and each point's polygons.
// Clears what m held first, keeping its arrays. Returns 1 when built, 0
// when the foreground holds no point or no polygon (or memory runs out):
// nothing is built then.
int buildGrabMesh(GrabMesh *m, VhMeshEditOp *edit);
// Ends the stroke mesh: frees what its records hold and clears it, keeping
// the record arrays and lists for the next stroke; safe on a zeroed record.
void clearGrabMesh(GrabMesh *m);
// clearGrabMesh, and frees the kept arrays and lists.
void destroyGrabMesh(GrabMesh *m);
// The start-shape normal of a triangle or quad (negated unit normal of its
// corners' start positions), computed at its first use in a stroke.
const double *startNormalOf(GrabMesh *m, GrabPolygon *f);
// Sets the relaxed normal of a triangle or quad (negated unit normal of its
// corners' positions in the relaxation of move `move`: the relaxed one for
// a point in that move's region, the current one otherwise).
void computeRelaxedNormal(GrabMesh *m, GrabPolygon *f, unsigned move);
// The unit sum of p's triangle and quad normals at the start positions, in
// the order of its polygons (zero when degenerate), computed at its first
// use in a stroke.
const double *pointNormalOf(GrabMesh *m, GrabPoint *p);
// p's links, made at their first use in a stroke: the neighbours p would
// have, in order, if every polygon in turn made an edge of each side (from
// the previous corner to the corner) whose ends are not yet neighbours, an
// edge that has one polygon and runs the other way taking that polygon as
// its second. Worked out from p's polygons alone.
GrabLinks makeLinks(GrabMesh *m, GrabPoint *p);
inline GrabLinks linksOf(GrabMesh *m, GrabPoint *p) { return p->linksReady ? detailOf(m, p)->links : makeLinks(m, p); }
// p's ring, made at its first use in a stroke.
GrabRing makeRing(GrabMesh *m, GrabPoint *p);
inline GrabRing ringOf(GrabMesh *m, GrabPoint *p) { return p->ringReady ? detailOf(m, p)->ring : makeRing(m, p); }
// The corner index of p in each of its polygons.
inline const unsigned char *cornersOf(const GrabMesh *m, const GrabPoint *p) { return m->cornerPool + p->firstPolygon; }

// ---------------------------------------------------------------------------
// Pick and weights (grab_pick.cpp).
// ---------------------------------------------------------------------------

// One pick pass with the frame record (U, V, W, press point); mirrored
// passes score by the distance from the first pick's depth and keep the
// pick only near the mirror of firstPick.
PickResult pickGrabTarget(GrabMesh *m, const double frame[12], int mirrored, const PickResult *firstPick);
// Picks with the press frame and weights the selected points around the
// pick (Global: by straight distance; Surface: by the walk); with symmetry
// also with the mirrored frame, each point keeping both weights. Fills the
// weighted list, the ring depth and the write list. Answers the number of
// weighted points.
int pickAndWeight(GrabMesh *m, const double frame[12], const double mirror[12], int symmetry, int falloffMode,
                  const FalloffCurve &curve, double radius, double pixelScale);

// ---------------------------------------------------------------------------
// Moves (grab_move.cpp, grab_relax.cpp).
// ---------------------------------------------------------------------------

// One move: the points the previous move changed go back to their start,
// the weighted points move (Move or Twist, mirrored under symmetry), and
// Maintain Surf Detail relaxes the region around them. Nothing happens
// while no point is weighted.
void moveGrabPoints(GrabMesh *m, const GrabMoveParams &params);
// Maintain Surf Detail on the current positions (grab_relax.cpp).
void relaxSurfaceDetail(GrabMesh *m, const GrabMoveParams &params);
// Writes the weighted points and the points the latest relaxation moved,
// in selected-list order, switching layers as needed. A position that is
// not finite is never written.
void writeGrabMesh(GrabMesh *m, VhMeshEditOp *edit);
// Notes that the current move changed p (it goes back at the next move).
void touchPoint(GrabMesh *m, GrabPoint *p);

// ---------------------------------------------------------------------------
// Option mappings (grab.cpp).
// ---------------------------------------------------------------------------

// Stiffness slider value x (0..100, taken x 0.01) to the relaxation's gain
// and count (truncated towards zero).
void getStiffnessParmBySliderValue(double *gain, int *count, double x);

} // namespace grab_tool

#endif
