// Smoothing-brush engine: relaxes the selected points of the foreground mesh
// under a circular brush. The engine reads the mesh once per stroke into a
// MeshData_Smb (getMeshData_Smb), then every brush step weights the points
// near the brush hit (runSmoothBrush_Smb), relaxes them and the tool writes
// them back (moveAllPoints_Smb).
#ifndef VARNOCK_CORE_SMOOTHBRUSH_H
#define VARNOCK_CORE_SMOOTHBRUSH_H

#include <type_traits>

#include "core/geom/frontier_heap.h"
#include "core/geom/surface_walk.h"
#include "core/geom/triangulation_tcd.h"
#include "vh_meshedit.h"

// ---------------------------------------------------------------------------
// Tolerances and constants of the engine, in one place.
// ---------------------------------------------------------------------------

// Spare records added to every array sized from the host's counts.
constexpr int kSpareRecords_Smb = 16;
// A point's border-edge count stops here (only "exactly two" is asked).
constexpr int kMaxBorderEdges_Smb = 255;
// A stamp counter at or past this restarts from 0 at the next build, the
// step fields zeroed (a step raises a counter a few times at most).
constexpr unsigned kStampRestart_Smb = 0x80000000u;
// Lower bound of the radius used as a divisor.
constexpr double kMinRadius_Smb = 2e-6;
// Mirrored hits closer than this to the mirror of the first hit always run.
constexpr double kMirrorHitTolerance_Smb = 2e-6;
// "Not reached" distance of the surface walk and the initial best pick score.
constexpr double kFarDistance_Smb = 1e20;
constexpr double kNoPickScore_Smb = kRayPickNoScore;
// Strength is in percent; above 100 each percent adds one relaxation round.
constexpr int kFullStrength_Smb = 100;
// Largest strength the engine honours (the panel's limit); larger values
// run no more rounds than this.
constexpr int kMaxStrength_Smb = 150;
// Relaxation factors: border bending and spacing, polygon relaxation, twist.
constexpr double kLoopBendFactor_Smb = 0.4;
constexpr double kLoopSpacingFactor_Smb = 0.4;
constexpr double kLoopTwistFactor_Smb = 0.125;
constexpr double kRelaxFactor_Smb = 0.4;
// Refinements of the tangential target of Relax Polygons.
constexpr int kRelaxTargetRounds_Smb = 4;

struct SmbPoint;
struct SmbTrigon;
struct StcNode;
struct SmbSpatialIndex;

// One foreground point that belongs to a collected facet: the fields a
// build writes for every point. What only the points a brush step reaches
// need (their links, normal, walk fields) lives in the point's
// SmbPointStep, made when first asked for, so a build never touches it.
struct SmbPoint {
    VhPointID id;
    double pos[3]; // working position, read by every computation
    double weight; // 0..1 brush weight of this step
    int layer;
    // Its facets (in facet order) and its corner index in each are
    // facetPool and facetCornerPool from facetStart on (facetsOf_Smb); its
    // links have room in linkPool from 2 * facetStart on (a facet gives a
    // point at most two links).
    int facetStart;
    int numFacets;
    unsigned char selected; // bit 0 of the host's point flags
    unsigned char affected; // weighted, or linked to a weighted point (this step)
    unsigned char moving;   // on the moving list of this step
    unsigned char moved;    // moved at least once since the build
};

// A point's link to an edge neighbour, in the order the edges would be
// made if every facet in turn made an edge of each side whose ends are not
// yet neighbours (from its last corner on with linkFromLastCorner, else from
// its first); the side that makes the edge is its facet's side `side` in
// that order. The edge is shared when a facet also runs along it the other
// way; an edge that is not shared is a border edge.
struct SmbLink {
    SmbPoint *point;
    int facet;              // index of the facet whose side made the edge
    unsigned char side;     // that side's place in the facet's side order
    unsigned char outgoing; // the edge was made from the point to the neighbour
    unsigned char shared;
};

// A point's links (linksOf_Smb).
struct SmbLinks {
    const SmbLink *at;
    int count;
};

// The step fields of a point, in MeshData_Smb::steps (parallel to points;
// the brush's hit has one of its own). Each group is valid only while its
// stamp matches the engine's counter of the same name; the counters only
// grow, so stale records of an earlier build or step never match, and the
// array is zeroed only when it is allocated.
struct SmbPointStep {
    // Surface walk (set when the walk of walkStamp first reaches the point;
    // distances 1e20 until reached).
    double pos[3]; // the point's working position, copied when the walk enters it
    double straightDist, pathDist, effectiveDist;
    double offset[2];  // unfolded 2-D offset from the hit
    double heading[2]; // unit direction in the unfolded plane
    SmbPointStep *pred;
    StcNode *node;    // frontier node while queued, else null
    double normal[3]; // valid in the step of normalStamp
    double view[3];   // (u, v, depth) relative to the brush ray, valid in the pick of viewStamp
    double newPos[3]; // position handed to the host; set whenever the point moves
    // Displacement proposed by its border loop in this build (zero until
    // its loop first relaxes it, that is while loopStamp is not the build's).
    double loopDisp[3];
    unsigned normalStamp, weightStamp, walkStamp, viewStamp;
    // Point-state pass in which an unselected point was last put on the
    // normals list.
    unsigned stateStamp;
    unsigned loopStamp;
    unsigned linkStamp; // build whose links numLinks and border describe
    int numLinks;
    unsigned char border;         // lies on a border edge (with its links)
    unsigned char numBorderEdges; // border edges at the point, counting up to 255 and staying there
    unsigned char open;           // not yet closed by the running surface walk
};

// A triangle or four-corner facet.
struct SmbTrigon {
    VhPolygonID id;
    SmbPoint *corners[4];
    int numCorners; // 3 or 4
};

// A border edge of the border loops' chaining, made from p1 to p2.
struct SmbEdge {
    SmbPoint *p1, *p2;
};

struct SmbLoopEntry {
    unsigned char flags; // bit 0: has a frame
    SmbPoint *point;
    double pos[3];
    double dir[3]; // unit direction to the next entry
    double len;    // length to the next entry (0 at an open loop's end)
    double normalAxis[3], sideAxis[3];
    double tau1, tau2; // twist projections of the segments before and after
    double bend[3];    // dir x previous dir
    double acc[3];     // accumulated displacement
    int propagation;   // round in which the frame was taken from neighbours
};

struct SmbEdgeLoop {
    int closed;
    int active;
    int numEntries;
    SmbLoopEntry *entries;
};

// Surface-walk frontier node. The frontier yields the node of the smallest
// key and, among equal keys, the one queued first.
struct StcNode {
    SmbPointStep *point;
    SmbPointStep *pred;
    double key;               // effective distance
    StcNode *prev, *next;     // ordered-list links; unused while the heap orders the nodes
    unsigned long long order; // entry counter, breaks ties of equal keys (frontier_heap.h)
    int heapIndex;
};

// Frontier storage: a chunk of nodes; chunks are chained while a walk runs.
struct StcChunk {
    StcChunk *next;
    int used, capacity;
    StcNode nodes[1]; // capacity records
};

// Brush frame: horizontal screen axis, vertical screen axis, view direction
// (all unit) and the ray origin (the cursor point).
enum { kFrameB_Smb = 0, kFrameA_Smb = 1, kFrameD_Smb = 2, kFrameP_Smb = 3 };

// The engine's record, embedded in a tool's instance record and zeroed with
// it. The tool sets the fields marked "tool" before building and stepping.
// The arrays sized from the mesh are kept from one stroke to the next
// (clearMeshData_Smb) and only grow; cap* fields give the records each
// holds, num* those the current build uses.
struct MeshData_Smb {
    int built;
    VhMeshEditOp *edit; // tool: the operation of the current build

    SmbPoint *points;
    int numPoints, capPoints; // capPoints: host points + spare, the most this build may make
    int numSelected;          // selected points among them
    SmbTrigon *facets;
    int numFacets, capFacets;
    // The polygon scan could not store a facet for want of memory (or of
    // room below the int limit): the build fails rather than leave holes.
    int facetsLost;
    long long keptPoints, keptFacets; // allocated records
    // Step fields of the points (zeroed when allocated, never by a build).
    SmbPointStep *steps;
    long long keptSteps;

    // The points' facets and corner indices (facetsOf_Smb), and room for
    // their links (linksOf_Smb), written only for the points that need them.
    SmbTrigon **facetPool;
    unsigned char *facetCornerPool;
    long long keptFacetPool, keptFacetCornerPool;
    SmbLink *linkPool;
    long long keptLinkPool;
    // Scratch table finding a neighbour among the links being made for a
    // point of many links: places in its links, -1 in an empty slot;
    // linkTableFilled of them are in the table (-1: no table, search one
    // by one).
    int *linkTable;
    long long linkTableSlots;
    int linkTableFilled;
    long long keptLists; // records allocated in each point list below

    // Per-step lists, capacity numPoints.
    SmbPoint **movingList;
    int numMoving;
    SmbPoint **normalsList;
    int numNormals;
    // Selected points given weight in the current step (their weights are
    // the only non-zero ones).
    SmbPoint **touchedList;
    int numTouched;
    // Selected points whose walk fields the running surface walk has set.
    SmbPoint **walkedList;
    int numWalked;

    SmbEdgeLoop *loops;
    int numLoops, capLoops;
    int loopBlockCapacity; // border edges / 10 + 8
    // Loops through each point: loops pointLoopItems[pointLoopStart[i] ..
    // pointLoopStart[i + 1]) hold point i (null when there are no loops).
    int *pointLoopStart;
    int *pointLoopItems;
    int *activeLoopList; // loops with a moving point in this step
    int numActiveLoops;
    // Points moved since the build, in record order up to numMovedSorted;
    // the rest, moved first in later steps, are merged in before each
    // write-back.
    SmbPoint **movedList;
    int numMovedList;
    int numMovedSorted;

    // Surface-walk frontier.
    StcChunk *chunks;
    int chunkCapacity;     // points / 8 + 16
    FrontierHeap frontier; // the queued nodes
    SmbPointStep hitPoint; // pseudo-point at the brush hit, seeds' predecessor

    TCDTriangulationData tcd;
    double (*polyPositions)[3]; // scratch corner positions of an n-gon
    void **polyIds;             // corner point ids, as the workspace's element handles
    int polyScratchCapacity;

    // Boxes of the facets and selected points in record order, so that the
    // facet pick and the radial falloff look only near the brush line and
    // the brush ball; filled as the build makes the records. Null when not
    // built (they then scan the whole mesh).
    SmbSpatialIndex *index;
    int wholeMeshScan; // non-zero: build no index (for comparisons)

    double prevPickDepth; // 0 after a build
    int mirroredPass;
    double referenceDepth;
    // Counters the stamps of SmbPointStep are matched against; they grow
    // from one build to the next (back to 0 only with the steps array).
    unsigned stepStamp;
    unsigned walkStamp;
    unsigned pickStamp;  // view coordinates of a point are current when its viewStamp matches
    unsigned stateStamp; // counts point-state passes (setInitStateOfPoints_Smb)
    unsigned buildStamp; // counts builds (loopStamp, linkStamp)

    // Tool settings.
    int linkFromLastCorner; // build: each facet's sides are linked starting with the side from its
                            // last corner to its first (Push/Pull's order); 0 from its first corner
    // The normal the surface walk reads at a point, in place of the engine's
    // own; null: the engine's (from the step's start positions).
    const double *(*walkNormal)(MeshData_Smb *data, SmbPoint *point);
    int falloffMode; // 0 radial, 1 surface
    int strength;    // percent; steps treat values above 150 as 150
    int fixOpenEdges;
    int relaxPolygons;
    int symmetry; // non-zero: mirror at x = 0
    double radius;
    double radiusFloor;       // max(radius, kMinRadius_Smb)
    double frame[4][3];       // current brush frame
    double savedFrame[4][3];  // copy of the current frame
    double mirrorFrame[4][3]; // its mirror in the plane x = 0
};

// Tools clear their instance records, engine included, with memset.
static_assert(std::is_trivially_copyable<MeshData_Smb>::value && std::is_standard_layout<MeshData_Smb>::value,
              "the engine record must stay plain data");

// Builds the engine's mesh from data->edit's foreground layers (clearing
// the previous one first and reusing its memory). Only FACE, PTCH and SUBD
// polygons of three or more corners give facets. Returns 1 when built, 0
// when the foreground holds no point or no polygon (or memory runs out);
// nothing is then built.
int getMeshData_Smb(MeshData_Smb *data);
// Ends a stroke: clears the built flag and every count, keeping the arrays'
// memory for the next build. Safe on a zeroed record.
void clearMeshData_Smb(MeshData_Smb *data);
// Frees everything, kept memory included, and clears the built flag; safe
// on a zeroed record.
void destroyMeshData_Smb(MeshData_Smb *data);

// Sets the current frame and its saved copy to (b, a, d, p) and the mirrored
// frame to their mirror in the plane x = 0.
void setBrushFrames_Smb(MeshData_Smb *data, const double b[3], const double a[3], const double d[3], const double p[3]);

// One brush step: weights, relaxation and, above 100 % strength, extra
// rounds. Returns 1 when the brush reached some point, else 0.
int runSmoothBrush_Smb(MeshData_Smb *data);
// The first half of a brush step alone: the weights of the previous step
// go back to 0, then the facet pick and the radial or surface falloff
// (mirrored too with symmetry on) weight the selected points near the hit;
// the weighted points are touchedList[0 .. numTouched) (some may have
// weight 0). In radial mode without a hit, radialNeedsHit 0 keeps the
// previous pick depth, non-zero weights nothing. Returns 1 when the brush
// reached some point, else 0.
int weighPoints_Smb(MeshData_Smb *data, int radialNeedsHit);
// The facet under the current frame's ray (lowest score) and its depth, or
// null with depth 0.
SmbTrigon *getClickedPolygon_Smb(MeshData_Smb *data, double *depth);
// Radial falloff around centre; 1 when some selected point lies within R.
int setValueOfEnablePoint_Radial_Smb(MeshData_Smb *data, const double centre[3]);
// Strength scaling and the moving, normals and active-loop lists.
void setInitStateOfPoints_Smb(MeshData_Smb *data);
// Normals of the points on the normals list.
void calcNormForEnabledPoints_Smb(MeshData_Smb *data);
// One relaxation of the surface walk: candidate z reached from x (reached
// from y). Updates z and its frontier node when the route is shorter.
void testDistanceLinked2Pnts_Smb(MeshData_Smb *data, SmbPointStep *y, SmbPointStep *x, SmbPointStep *z);
// Queues point (reached from pred) with the given key; null when out of memory.
StcNode *add1NewStc_Smb(MeshData_Smb *data, SmbPointStep *point, SmbPointStep *pred, double key);

// The step fields of p, a point of data, and the point whose step fields s
// are (s must not be the hit's).
inline SmbPointStep *stepOf_Smb(const MeshData_Smb *data, const SmbPoint *p)
{
    return data->steps + (p - data->points);
}
inline SmbPoint *pointOfStep_Smb(const MeshData_Smb *data, const SmbPointStep *s)
{
    return data->points + (s - data->steps);
}

// p's facets (in facet order) and its corner index in each, numFacets of
// each.
inline SmbTrigon *const *facetsOf_Smb(const MeshData_Smb *data, const SmbPoint *p)
{
    return data->facetPool + p->facetStart;
}
inline const unsigned char *facetCornersOf_Smb(const MeshData_Smb *data, const SmbPoint *p)
{
    return data->facetCornerPool + p->facetStart;
}
// Makes p's links from its facets, with its border flag and border-edge
// count (see SmbLink); answers them.
SmbLinks makeLinks_Smb(MeshData_Smb *data, SmbPoint *p);
// p's links, made at their first use in a build.
inline SmbLinks linksOf_Smb(MeshData_Smb *data, SmbPoint *p)
{
    const SmbPointStep *s = stepOf_Smb(data, p);
    if (s->linkStamp == data->buildStamp) return {data->linkPool + 2LL * p->facetStart, s->numLinks};
    return makeLinks_Smb(data, p);
}
// Whether p is an end of a border edge (an edge only one facet runs along).
inline bool isBorderPoint_Smb(MeshData_Smb *data, SmbPoint *p)
{
    linksOf_Smb(data, p);
    return stepOf_Smb(data, p)->border != 0;
}

// One relaxation of the moving list.
void runSmoothingMesh2_Smb(MeshData_Smb *data);
// Writes every moved point through data->edit, switching layers as needed.
void moveAllPoints_Smb(MeshData_Smb *data);
// Moves point (a selected point of data) to pos, working and written
// position alike, for a tool that moves the engine's points itself: the
// next moveAllPoints_Smb writes it, and the pick and the falloff see it
// there. A pos that is not finite leaves the point where it is.
void setPointPosition_Smb(MeshData_Smb *data, SmbPoint *point, const double pos[3]);

#endif
