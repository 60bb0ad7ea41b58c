// Mouse handling shared by the brush tools (Slide, Grab, Smooth, Push/Pull)
// and the band tools BandSaw and BandGlue, whose modifier turns a stroke
// into the smoothing brush: the press, move, release and draw of a circular
// brush, the radius and Strength drags, the hand-off of a stroke to the
// smoothing engine and the brush circle. A band tool's own stroke (a cut or
// a glue) starts from the same press, by the rules of its row.
//
// Every tool keeps the brush fields in its own record, in its own order; a
// BrushFields row names where they are. A BrushTool row adds what differs
// between the tools as data and a few hooks, and the tool's Down, Move, Up,
// Draw and Build callbacks hand it to the functions below.
#ifndef VARNOCK_CORE_BRUSH_CONTROLS_H
#define VARNOCK_CORE_BRUSH_CONTROLS_H

#include "core/brush/drawing.h"
#include "core/frame/options.h"
#include "core/smoothing/smoothbrush.h"
#include "vh_meshedit.h"
#include "vh_tool.h"

// Pixel scale of a tool before its first press (world units per pixel).
constexpr double kBrushInitialPixelScale = 2e-6;
// Lower bound of the radius handed to the engine as its divisor: the
// engine's own floor, so the two can never disagree.
constexpr double kBrushMinRadius = kMinRadius_Smb;
// Range of the smoothing Strength, in percent: the option's own limits.
constexpr int kBrushStrengthMin = optionMinimum(&exStrength_Smooth);
constexpr int kBrushStrengthMax = optionMaximum(&exStrength_Smooth);
// Percentage bar of the Strength drag: width in pixels and fill strokes.
constexpr int kBrushBarWidth = 188;
constexpr int kBrushBarStrokes = 8;

// Brush Resizing choices.
enum { BRUSH_RESIZE_RESET = 0, BRUSH_RESIZE_RETAIN = 1 };
// Drag states of a brush tool.
enum { BRUSH_DRAG_NONE = 0, BRUSH_DRAG_STROKE = 1, BRUSH_DRAG_ADJUST = 2 };
// Push/Pull's Operation values, as the radius drag picks them.
enum { BRUSH_OPERATION_PUSH = 0, BRUSH_OPERATION_PULL = 1 };

// Shared choice lists of the brush panels (null-ended).
extern const char *brushResizingTypeChoice_En[];
extern const char *brushResizingTypeChoice_Jp[];
extern const char *falloffModeChoice_En[];
extern const char *falloffModeChoice_Jp[];

// Where a tool keeps the brush fields. Vectors are double[3], records
// double[12] (U, V, W, point). Fields marked "or null" may be left out.
struct BrushFields {
    double *radius;          // the brush radius (band tools: &exDistance)
    double *radiusAtPress;   // Retain radius drag: radius when it started
    int *resizeType;         // Brush Resizing (BRUSH_RESIZE_*)
    int *strength = nullptr; // the tool's own copy of exStrength_Smooth, or null
    int *strengthAtPress;
    int *modifier;                     // modifier held at the press: Strength drag or smoothing stroke
    int *operation = nullptr;          // panel Operation (Grab, Push/Pull), or null
    int *operationAtPress = nullptr;   // Push/Pull's Operation when the radius drag started, or null
    int *effectiveOperation = nullptr; // Operation of the running stroke (Grab, Push/Pull), or null
    double *viewU, *viewV, *viewW;     // view frame: horizontal, vertical, into the screen
    double *brushPoint;                // press position, then the stroke's latest position
    double *barOrigin;                 // press position, kept for the bar and the Reset rule
    double *screenH;                   // unit horizontal view axis of the press
    double *screenV;                   // unit negated vertical view axis of the press (screen up)
    double *screenThird = nullptr;     // unit negated third axis of the press (into the screen), or null
    double *frameRecord;               // view frame and brush point handed to the engine
    double *mirrorRecord;              // its mirror in the plane x = 0
    double *pixelScale;                // length of one screen pixel in world units
    int *viewIndex;                    // view of the press; drawing happens only there
    int *symmetry;                     // host symmetry mode read at the press
    int *dragState;                    // BRUSH_DRAG_*
    int *testCode, *dirty, *changed;
    MeshData_Smb *engine;
    ModelerUIDrawData *drawing;
};

// What a press with the alternate button and without the modifier starts.
enum BrushAlternatePress {
    BRUSH_ALTERNATE_RESIZES,    // the radius drag (the brush tools)
    BRUSH_ALTERNATE_OWN_STROKE, // the tool's own stroke, exactly as a plain press starts it: BandSaw's
                                // cut drag, BandGlue's glue stroke; the radius stays as it is
};

// When the brush circle is drawn (only ever in the view of the press).
enum BrushCircleRule {
    BRUSH_CIRCLE_SMOOTHING,      // in the radius drag and in smoothing strokes (Slide, Grab)
    BRUSH_CIRCLE_EVERY_STROKE,   // in the radius drag and in every stroke (Smooth, Push/Pull)
    BRUSH_CIRCLE_SMOOTHING_ONLY, // in smoothing-brush mode alone, its radius drag included: never in
                                 // the tool's own stroke or drag (BandSaw, BandGlue)
};

// One tool's brush behaviour: its fields, its column of the shared rules
// and hooks into its own stroke, written with named fields. Fields with a
// default may be left out; a hook left out means "nothing to do".
struct BrushTool {
    BrushFields f;

    // The press.
    bool alwaysSmoothing = false;       // every stroke is a smoothing stroke (Smooth)
    bool modifierDragsStrength = false; // alternate + modifier drags the Strength (brush tools); else
                                        // it resizes the smoothing brush (BandSaw, BandGlue)
    BrushAlternatePress alternatePress = BRUSH_ALTERNATE_RESIZES;
    bool constrainReversesOperation = false; // constrain flips the Operation for a stroke (Grab, Push/Pull)
    bool ownStrokeViewFrame = false;         // the press of the tool's own stroke sets the view frame
                                             // (Slide, Grab, BandSaw, BandGlue)
    int ownStrokeAnswer = 1;                 // Down's answer to a press of the tool's own stroke (BandSaw: 0,
                                             // a cut press); smoothing and adjust presses answer 1
    // A result of the tool's own that waits in the host's edit (BandSaw's cut,
    // BandGlue's glue): at every press the hook lets go of it and answers
    // whether one waited. The press then asks the host to keep it: a radius
    // drag press answers accept (2), or nothing (0) when none waited; a stroke
    // press answers clone (4), or update (1). Without the hook nothing ever
    // waits: a radius or Strength drag press leaves the test code as it is.
    bool (*takeWaitingResult)(void) = nullptr;

    // The drags and the release.
    bool radiusDragPicksOperation = false;  // signed-root Reset rule and Operation choice (Push/Pull)
    int *operationOption = nullptr;         // option global the radius drag writes the Operation to, or null
    bool ownStrokeRedrawsOnRelease = false; // release of the tool's own stroke asks for a redraw

    // Drawing.
    BrushCircleRule circle = BRUSH_CIRCLE_SMOOTHING;

    // Values handed to the engine at the first build of a smoothing stroke.
    const int *engineFalloffMode;
    const int *engineStrength;
    const int *engineFixOpenEdges;
    const int *engineRelaxPolygons;

    // Hooks into the tool's own stroke.
    void (*freeOwnStrokeData)(void) = nullptr;            // stroke press: the tool's own mesh data
    void (*moveOwnStroke)(const VhToolEvent *) = nullptr; // accepted move of the tool's own stroke
    int (*ownStrokeChanged)(void) = nullptr;     // release: the own stroke changed the mesh (null: changed flag)
    void (*drawRadiusDragExtra)(void) = nullptr; // after the circle of the radius drag
};

// Strength clamped to kBrushStrengthMin..kBrushStrengthMax, for any value.
int clampBrushStrength(long long value);
// Signed root of a drag: with h = delta . axisH and v = delta . axisV,
// s = sgn(h) h^2 + sgn(v) v^2 (sgn(0) = +1), answers sqrt(s) for s >= 0,
// else -sqrt(-s).
double brushSignedRoot(const double delta[3], const double axisH[3], const double axisV[3]);

// Press: symmetry from the state query, the brush point and bar origin, the
// view index, the screen axes and the pixel scale from the event.
void brushRecordPress(const BrushFields &f, const VhToolEvent *event);
// View frame from the event's view direction and horizontal view axis
// (V = unit(W x A), U = unit(V x W)), the pixel scale, and the frame record
// and its mirror around the current brush point.
void brushSetViewFrame(const BrushFields &f, const VhToolEvent *event);
// Press of a radius drag: Retain keeps the radius (and Push/Pull's
// Operation) as it was at the press, Reset starts from one pixel; exDistance
// takes the radius and the dirty flag is set.
void brushStartRadiusDrag(const BrushTool &t);
// Radius drag step; writes exDistance (and the Operation where the tool's
// radius drag picks it) and sets the dirty flag.
void brushRadiusDrag(const BrushTool &t, const VhToolEvent *event);
// Strength drag step: strength at press + horizontal pixel delta, clamped;
// writes exStrength_Smooth and the tool's own Strength; sets the dirty flag.
void brushStrengthDrag(const BrushTool &t, const VhToolEvent *event);
// The brush circle of radius max(radius, pixel scale) around the brush
// point in the plane of the screen axes.
void brushDrawCircle(const BrushFields &f, double radius);
// Ends the engine's stroke: its mesh data go, their memory is kept for the
// next stroke (the tool frees it when dropped).
void brushFreeEngine(const BrushFields &f);

// The shared half of the brush tools' callbacks.
// Down: the press by the tool's rules; answers 1, or the tool's own answer
// for a press of its own stroke.
int brushDown(const BrushTool &t, const VhToolEvent *event);
// Move: ignored while a redraw or a build is pending.
void brushMove(const BrushTool &t, const VhToolEvent *event);
void brushUp(const BrushTool &t, const VhToolEvent *event);
void brushDraw(const BrushTool &t, VhWireDraw *draw);
// True while a smoothing stroke runs (drag state 1 and smoothing mode).
bool brushSmoothingStroke(const BrushTool &t);
// Build of a smoothing stroke. The first build of the stroke hands the
// engine its settings and builds its mesh, moving nothing (a mesh that cannot
// be built is tried again at the next build); every later build runs the
// empty polygon scan, one brush step at the brush point and writes the
// moved points, whatever the test code. Every build then closes the edit,
// clears the test code and asks for a redraw.
void brushSmoothingBuild(const BrushTool &t, VhMeshEditOp *edit);

#endif
