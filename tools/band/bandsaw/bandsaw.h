// VRK BandSaw, inside the tool: its record and the functions its stages
// share. The stages: callbacks and panel (bandsaw.cpp), pick and rung frame
// (bandsaw_pick.cpp), the build with its cut (bandsaw_build.cpp).
#ifndef VARNOCK_TOOLS_BANDSAW_H
#define VARNOCK_TOOLS_BANDSAW_H

#include "core/band/band.h"
#include "core/brush/drawing.h"
#include "core/frame/frame.h"
#include "core/smoothing/smoothbrush.h"
#include "core/touch/attributes.h"

namespace bandsaw_tool {

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// Test answers carry these high bits.
constexpr int kTestHighBits = 0x1000000;
// Edge pick radius, in pixels.
constexpr double kPickPixels = 12.0;
// Best depth and distance before anything is picked.
constexpr double kNothingPicked = 1e20;
// A picked edge's foot closer than this to either end picks no edge.
constexpr double kEdgeEndMargin = 4e-6;
// A start side shorter than this (in the rung frame's cross product) gives
// no skew.
constexpr double kSkewZero = 2e-6;
// The click fraction of a first build that cannot measure the click.
constexpr double kFallbackFraction = 0.5;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Frame of the start quad's plane in which the click is measured along the
// rungs: the rung under or nearest the click is cut where the click
// projects onto it, measured from its start.
struct RungFrame {
    double U[3], V[3];   // unit axes in the quad's plane
    double O[3];         // anchor: one corner of the start quad
    double origin[2];    // the rungs' start, in (U, V) relative to O
    double direction[2]; // unit, along the rungs
    double normal[2];    // the direction turned by +90 degrees
    double length;       // rung length the fraction is measured on
    double skew;         // shear so that points on the start side measure 0
};

struct BandSawToolState {
    int type;          // Type: BandCutType
    int interpolation; // Interpolation: BandInterpolation

    double X[3], Y[3], Z[3]; // view frame of the last cut press, move or adjustment
    double click[3];         // click position (moved to the picked depth by the pick)
    double screenH[3];       // unit horizontal view axis of the press
    double screenV[3];       // unit negated vertical view axis of the press
    double brushFrame[12];   // X, Y, Z and the click for the smoothing engine
    double brushMirror[12];  // the same mirrored in the plane x = 0
    double pixelSize;
    int viewIndex;        // view of the press; the circle is drawn only there
    int smoothing;        // the modifier was held at the press
    double radiusAtPress; // Retain radius drag: exDistance at its press
    double pressPoint[3]; // press position (the radius drag's centre)
    int strengthAtPress;  // unused by this tool's drags; kept for the shared controls

    VhMeshEditOp *edit; // the current build's operation

    BandMesh mesh;      // scan tables and the band
    AttributeMaps maps; // UV maps and "Edge Weight", read at the first build of a cut

    // Pick state.
    uint32_t pickedPolygon; // kBandNone when none
    double pickedDepth;
    uint32_t pickedEdge; // kBandNone when none
    double pickedDistance;
    double pickedFraction;
    double pickRadius; // kPickPixels x pixel size

    uint32_t startQuad; // kBandNone when no band was started
    int startCorner;
    RungFrame rung;
    double cutFraction; // t of the last build with a band (Percent)
    double cutDistance; // d of the last build with a band (Uniform)
    int measured;       // cutFraction and cutDistance hold a measured click

    int symmetry; // the host's symmetry mode at the press

    MeshData_Smb engine;
    ModelerUIDrawData drawing;

    char version[FRAME_VERSION_CHARS];

    int dragState; // BRUSH_DRAG_*: none, cut drag or brush stroke, radius drag
    int testCode;
    int dirty;
    int repick;  // the next build scans the mesh and picks a new band
    int changed; // the smoothing brush moved points during this stroke
};

extern BandSawToolState stInstData;

// ---------------------------------------------------------------------------
// Pick and rung frame (bandsaw_pick.cpp)
// ---------------------------------------------------------------------------

// The band's start from the click over the scanned tables (view
// coordinates relative to the click, the pick's candidates listed for
// pickRadiusOf): the edge within the pick radius, else
// the polygon under the click. Moves the click to the picked depth, sets
// the start quad, its start corner and the rung frame. False (no start)
// when nothing suitable lies under or near the click, or memory runs out.
bool pickBandStart(BandSawToolState *st);
// The pick's radius in model units: kPickPixels pixels. The scan before the
// pick lists its candidates for this reach.
double pickRadiusOf(const BandSawToolState *st);
// Whether the click, the view frame and the pick radius are finite (a press
// in reach, see isEventInReach); a click out of reach picks nothing.
bool isClickInReach(const BandSawToolState *st);
// The click's fraction t (0..1) and distance d (0..length) along the rungs
// of the start quad, measured where the ray from the click along the view
// direction meets the quad's plane. When that cannot be measured (the view
// runs in the quad's plane, or the result is not finite) the last measured
// values stay, and a first build takes the middle of the rungs.
void measureClick(BandSawToolState *st, double *t, double *d);

// ---------------------------------------------------------------------------
// The build (bandsaw_build.cpp)
// ---------------------------------------------------------------------------

// Frees what the scan tables hold, the band, the map table and the
// smoothing engine's stroke; the tables' and the engine's arrays are kept
// for the next press.
void clearMeshData(BandSawToolState *st);
// clearMeshData, and frees the kept arrays.
void destroyMeshData(BandSawToolState *st);
// Scans, picks and walks a new band (first build of a cut press) and cuts
// it at the current click; keeps edit in the record as the build's operation.
void buildCut(BandSawToolState *st, VhMeshEditOp *edit);

} // namespace bandsaw_tool

#endif
