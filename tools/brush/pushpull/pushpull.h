// VRK Push/Pull's stroke records and stages, shared by the tool's own
// sources (and its tests); nothing here is visible to other tools.
//
// Stages of one push/pull stroke:
//   pushpull_mesh.cpp   the stroke mesh (the reduced collection) and the
//                       point normals, kept up to date as points move
//   pushpull_step.cpp   one build's step: weights, displacement, write-back
//   pushpull.cpp        callbacks, panel and the tool record
//
// The stroke mesh is held in a smoothing-engine record: the reduced
// collection gives exactly the engine's facets (FACE, PTCH and SUBD
// polygons of three or more corners, quads by the quad test, larger
// polygons triangulated), its sides linked from the last corner as the
// tool links them, so the pick, the radial falloff and the surface walk
// run on it as the engine runs them. What the tool adds is its own: the
// normals of its polygons, the step along them and the radius taken at
// the stroke's start.
#ifndef VARNOCK_TOOLS_PUSHPULL_H
#define VARNOCK_TOOLS_PUSHPULL_H

#include "core/smoothing/smoothbrush.h"
#include "vh_meshedit.h"

namespace pushpull_tool {

// ---------------------------------------------------------------------------
// Tolerances and constants of the tool, in one place.
// ---------------------------------------------------------------------------

// Lower bound of the radius used as a divisor (the engine's own floor).
constexpr double kMinRadius = kMinRadius_Smb;
// A step is Strength x pixel scale x this: Strength / 10 pixels.
constexpr double kStepPerStrength = 0.01 * 10.0;

// Operation values.
enum { OPERATION_PUSH = 0, OPERATION_PULL = 1 };
// Falloff Mode values.
enum { FALLOFF_GLOBAL = 0, FALLOFF_SURFACE = 1 };

// The stroke mesh and the normals of its polygons and points. The engine
// record comes first, so that the walk's normal hook finds the rest.
struct PushPullMesh {
    MeshData_Smb engine; // the reduced collection; pick, falloff and walk
    double radius;       // R, taken when the mesh was collected
    double radiusFloor;  // max(R, kMinRadius)
    // Unit normal of every facet, from the corners' current positions;
    // valid while its flag is set (cleared when a corner moves).
    double (*facetNormals)[3];
    unsigned char *facetNormalValid;
    // Unit sum of the facet normals of every point record, in the order of
    // its facets; valid while its flag is set.
    double (*pointNormals)[3];
    unsigned char *pointNormalValid;
    SmbPoint **moving; // scratch: the points one step moves
    // Capacities of the arrays above, kept from one stroke to the next.
    long long keptFacetNormals, keptFacetFlags, keptPointNormals, keptPointFlags, keptMoving;
};

// What one build's step needs from the tool record.
struct PushPullStep {
    const double *frame; // U, V, W and the brush point (twelve doubles) of the latest move
    int symmetry;
    int falloffMode; // FALLOFF_*
    int operation;   // OPERATION_* of the stroke
    double step;     // displacement of a point of weight 1
};

// Collects the foreground of edit into m (freeing what m held) and takes
// the radius. Returns 1 when built, 0 when the foreground holds no point or
// no polygon (or memory runs out): nothing is built then.
int buildPushPullMesh(PushPullMesh *m, VhMeshEditOp *edit, double radius);
// Ends the stroke: clears the engine's stroke and m, keeping their arrays
// for the next stroke; safe on a zeroed record.
void clearPushPullMesh(PushPullMesh *m);
// Frees everything m holds, the kept arrays too; safe on a zeroed record.
void destroyPushPullMesh(PushPullMesh *m);
// The normal of a selected point at the current positions: the unit sum of
// its facets' unit normals (zero when degenerate).
const double *pushPullPointNormal(PushPullMesh *m, SmbPoint *p);
// Forgets the normals p's move changes: its facets' and their corners'.
void forgetNormalsAround(PushPullMesh *m, const SmbPoint *p);

// One step: weights the selected points around the polygon under the
// brush (Global: radially around the hit, limit and divisor the radius
// floor; Surface: by the walk, limit R, divisor the floor; with symmetry
// the mirror too), then moves every point of non-zero weight along its
// normal by weight x step, outwards for Pull and inwards for Push. A Global
// step without a hit weights and moves nothing. Returns 1 when the brush
// reached a point, else 0.
int pushPullStep(PushPullMesh *m, const PushPullStep &s);
// Writes every point moved since the mesh was collected through edit.
void writePushPullMesh(PushPullMesh *m, VhMeshEditOp *edit);

} // namespace pushpull_tool

#endif
