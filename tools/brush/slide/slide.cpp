// VRK Slide: the points under the brush slide along the surface of the
// foreground mesh instead of through space. The tool's record, options,
// panel and callbacks; the stroke's stages are in the other sources of this
// folder (slide.h).
#include <cmath>
#include <cstring>

#include "core/brush/brush_controls.h"
#include "core/brush/drawing.h"
#include "core/brush/falloff.h"
#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/texts.h"
#include "core/geom/geometry.h"
#include "core/geom/vec3.h"
#include "core/smoothing/smoothbrush.h"
#include "tools/brush/slide/slide.h"

namespace slide_tool {

// Range of Width and Stiffness.
constexpr int kSliderMin = 0;
constexpr int kSliderMax = 100;
// Slider values are taken as fractions.
constexpr double kSliderScale = 0.01;

// Sliding Mode choices.
enum { SLIDING_PROJECTION = 0, SLIDING_SURFACE = 1 };

// The tool's single instance record, handed to the host as the instance.
struct SlideToolState {
    // Options.
    double radius;
    int resizeType;       // Brush Resizing: 0 Reset, 1 Retain
    int slidingMode;      // SLIDING_*
    int slider1, slider2; // curve sliders, 0..100
    int smoothSliding;
    int makeWrinkles;
    int width;     // 0..100
    int stiffness; // 0..100
    // Derived from the options.
    double wrinkleStart, wrinklePeak; // from Width
    double stiffnessFactor;           // from Stiffness
    int relaxPasses;                  // from Stiffness
    FalloffCurve curve;               // from the curve sliders
    // Drag-start values.
    double radiusAtPress;
    int strengthAtPress;
    int modifier; // the press held the modifier: Strength drag or smoothing stroke
    // View frame of the stroke: X, Y, view direction, and the click position
    // (the brush point; the latest position in a smoothing stroke).
    double X[3], Y[3], W[3], click[3];
    double barOrigin[3];                      // the press position
    double screenH[3], screenV[3];            // unit horizontal and negated vertical view axes of the press
    double frameRecord[12], mirrorRecord[12]; // handed to the engine in smoothing strokes
    double pixelScale;                        // world size of one pixel; 2e-6 until the first press
    int viewIndex;                            // view of the press; drawing happens only there
    // The running drag.
    double dragLength;
    double dragAxis[3];      // unit view direction x drag direction
    int slidePending;        // a move of the slide stroke waits for the next build
    double slidePosition[3]; // the event position of that move
    int symmetry;       // host symmetry mode read at the press
    SlideMesh mesh;
    MeshData_Smb engine;
    ModelerUIDrawData drawing;
    char version[FRAME_VERSION_CHARS];
    int dragState; // BRUSH_DRAG_*
    int testCode;  // pending action code (VH_TACT_*)
    int dirty;     // a redraw is pending
    int changed;   // a smoothing build of this stroke moved points
};

SlideToolState stInstData;

void SlideDone(void *inst);
const char *SlideHelp(void *inst, VhToolEvent *event);
void SlideDraw(void *inst, VhWireDraw *draw);
int SlideDown(void *inst, VhToolEvent *event);
void SlideMove(void *inst, VhToolEvent *event);
void SlideUp(void *inst, VhToolEvent *event);
int SlideDirty(void *inst);
void SlideEvent(void *inst, int code);
VhXPanelID SlidePanel(void *inst);
int SlideTest(void *inst);
const char *SlideBuild(void *inst, VhMeshEditOp *edit);
void SlideEnd(void *inst, int keep);
void *SlideGet(void *inst, unsigned long id);
int SlideSet(void *inst, unsigned long id, void *value);

// ---- Option mappings ---------------------------------------------------------

void getStiffnessParmBySliderValue(double *stiffness, int *passes, double x)
{
    if (x <= 0.0) {
        *stiffness = 0.3;
        *passes = 8;
    } else if (x < 0.2) {
        *stiffness = 0.3 + 0.5 * (x / 0.2);
        *passes = 8;
    } else if (x < 0.4) {
        *stiffness = 0.8;
        *passes = (int)(8.0 + 16.0 * (x - 0.2) / 0.2);
    } else if (x < 0.6) {
        *stiffness = 0.8;
        *passes = (int)(24.0 + 16.0 * (x - 0.4) / 0.2);
    } else if (x < 0.8) {
        *stiffness = 0.8;
        *passes = (int)(40.0 + 20.0 * (x - 0.6) / 0.2);
    } else if (x < 1.0) {
        *stiffness = 0.8 + 0.19999999999999996 * (x - 0.8) / 0.2;
        *passes = (int)(60.0 + 20.0 * (x - 0.8) / 0.2);
    } else {
        *stiffness = 1.0;
        *passes = 80;
    }
}

void getWrinkleParmBySliderValue(double *start, double *peak, double x)
{
    *start = 0.01;
    if (x <= 0.0)
        *peak = 0.02;
    else if (x < 0.5)
        *peak = 0.02 + 0.485 * 2.0 * x;
    else if (x < 1.0)
        *peak = 0.505 + 0.485 * 2.0 * (x - 0.5);
    else
        *peak = 0.99;
}

namespace {

int clampSlider(int v) { return v < kSliderMin ? kSliderMin : (v > kSliderMax ? kSliderMax : v); }

void updateStiffness(SlideToolState &s)
{
    getStiffnessParmBySliderValue(&s.stiffnessFactor, &s.relaxPasses, s.stiffness * kSliderScale);
}

void updateWrinkle(SlideToolState &s)
{
    getWrinkleParmBySliderValue(&s.wrinkleStart, &s.wrinklePeak, s.width * kSliderScale);
}

} // namespace

// ---- Frame -----------------------------------------------------------------------

void loadRecord(void)
{
    SlideToolState &s = stInstData;
    s.mesh.directionPasses = kInitialDirectionPasses;
    s.radius = exDistance;
    s.resizeType = exResizeType;
    s.slidingMode = exMethodType_Slide;
    s.smoothSliding = exBoolSmooth_Slide;
    s.slider1 = exSlider1_Slide;
    s.slider2 = exSlider2_Slide;
    s.makeWrinkles = exMakeWrinkles_Slide;
    s.stiffness = exSSliderVal_Slide;
    s.width = exWrnkSliderVal_Slide;
    updateStiffness(s);
    updateWrinkle(s);
    setFalloffCurveBySliders(&s.curve, s.slider1, s.slider2);
    s.pixelScale = kBrushInitialPixelScale;
}

void buildDrawingData(void) { allocModelerUIDrawData(&stInstData.drawing); }

void storeOptions(void)
{
    const SlideToolState &s = stInstData;
    exDistance = s.radius;
    exResizeType = s.resizeType;
    exMethodType_Slide = s.slidingMode;
    exSlider1_Slide = s.slider1;
    exSlider2_Slide = s.slider2;
    exBoolSmooth_Slide = s.smoothSliding;
    exMakeWrinkles_Slide = s.makeWrinkles;
    exSSliderVal_Slide = s.stiffness;
    exWrnkSliderVal_Slide = s.width;
}

// Ends the stroke mesh and the smoothing engine's stroke; their arrays are
// kept for the next stroke.
void freeStroke(void)
{
    stInstData.slidePending = 0;
    clearStrokeMesh(&stInstData.mesh);
    clearMeshData_Smb(&stInstData.engine);
}

// Event reset: the default options (Brush Resizing keeps its value) ...
void resetOptions(void)
{
    SlideToolState &s = stInstData;
    exDistance = optionDefault(&exDistance);
    exMethodType_Slide = optionDefault(&exMethodType_Slide);
    exBoolSmooth_Slide = optionDefault(&exBoolSmooth_Slide);
    exSlider1_Slide = optionDefault(&exSlider1_Slide);
    exSlider2_Slide = optionDefault(&exSlider2_Slide);
    exMakeWrinkles_Slide = optionDefault(&exMakeWrinkles_Slide);
    exSSliderVal_Slide = optionDefault(&exSSliderVal_Slide);
    exWrnkSliderVal_Slide = optionDefault(&exWrnkSliderVal_Slide);
    s.mesh.directionPasses = kInitialDirectionPasses;
    s.radius = exDistance;
    s.slidingMode = exMethodType_Slide;
    s.smoothSliding = exBoolSmooth_Slide;
    s.slider1 = exSlider1_Slide;
    s.slider2 = exSlider2_Slide;
    s.makeWrinkles = exMakeWrinkles_Slide;
    s.stiffness = exSSliderVal_Slide;
    s.width = exWrnkSliderVal_Slide;
    updateStiffness(s);
    updateWrinkle(s);
}

// ... and no stroke.
void resetStroke(void)
{
    SlideToolState &s = stInstData;
    s.testCode = VH_TACT_NOTHING;
    s.dirty = 1;
    s.dragState = BRUSH_DRAG_NONE;
    freeStroke();
    s.mesh.directionPasses = kInitialDirectionPasses;
}

// End: the stroke's data go.
void freeStrokeData(int keep)
{
    stInstData.dirty = 1;
    stInstData.dragState = BRUSH_DRAG_NONE;
    freeStroke();
}

// A new activation re-initialises the record: what it holds goes first.
void releaseRecord(void)
{
    freeStroke();
    destroyStrokeMesh(&stInstData.mesh);
    destroyMeshData_Smb(&stInstData.engine);
    destroyModelerUIDrawData(&stInstData.drawing);
}

void freeToolData(void)
{
    SlideToolState &s = stInstData;
    s.testCode = VH_TACT_NOTHING;
    s.dirty = 0;
    s.dragState = BRUSH_DRAG_NONE;
    freeStroke();
    destroyStrokeMesh(&s.mesh);
    destroyMeshData_Smb(&s.engine);
    destroyModelerUIDrawData(&s.drawing);
}

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY,
    .testHighBits = 0x1000000,
    .version = 1.08f, // single-precision version, same text
    .helpText = "VRK Slide Tool.",
    .loadRecord = loadRecord,
    .buildDrawingData = buildDrawingData,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .resetStroke = resetStroke,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = SlideDone,
            .draw = SlideDraw,
            .help = SlideHelp,
            .dirty = SlideDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = SlideDown,
            .move = SlideMove,
            .up = SlideUp,
            .event = SlideEvent,
            .panel = SlidePanel,
        },
    .test = SlideTest,
    .build = SlideBuild,
    .end = SlideEnd,
};

// ---- The slide stroke ------------------------------------------------------------

void freeOwnStroke(void)
{
    stInstData.slidePending = 0;
    clearStrokeMesh(&stInstData.mesh);
}

// A move of the slide stroke: the next build slides the points, since the
// records the slides reach are made from the host's information.
void moveSlide(const VhToolEvent *event)
{
    SlideToolState &s = stInstData;
    SlideMesh &m = s.mesh;
    if (!m.built || m.numActive == 0) return;
    vec::copy3(event->position, s.slidePosition);
    s.slidePending = 1;
    // Also for a drag too short to slide: the build writes the reset positions.
    s.testCode = VH_TACT_UPDATE;
}

// The slide of the latest move: every active point slides from its start
// position by the drag.
void slideToPosition(const double position[3])
{
    SlideToolState &s = stInstData;
    SlideMesh &m = s.mesh;
    resetMovedPoints(&m);
    double drag[3];
    vec::sub3(position, s.click, drag);
    s.dragLength = normalize3D(drag);
    if (s.dragLength > kMinDrag) {
        // Seen from behind, the picked polygon is slid the other way.
        if (vec::dot3(m.picked->normal, s.W) > 0.0)
            for (int k = 0; k < 3; k++) drag[k] = -drag[k];
        vec::cross3(s.W, drag, s.dragAxis);
        normalize3D(s.dragAxis);
        SlideMoveParams params;
        params.dragLength = s.dragLength;
        vec::copy3(s.dragAxis, params.dragAxis);
        params.smoothSliding = s.smoothSliding;
        params.makeWrinkles = s.makeWrinkles;
        params.wrinkleStart = s.wrinkleStart;
        params.wrinklePeak = s.wrinklePeak;
        params.stiffness = s.stiffnessFactor;
        params.relaxPasses = s.relaxPasses;
        slideActivePoints(&m, params);
    }
}

int slideStrokeChanged(void) { return stInstData.mesh.numActive > 0; }

// Strokes slide unless the modifier is held; constrain has no effect; the
// circle shows in smoothing strokes and radius drags only, so the release of
// a slide asks for no redraw.
const BrushTool stBrush = {
    .f =
        {
            .radius = &stInstData.radius,
            .radiusAtPress = &stInstData.radiusAtPress,
            .resizeType = &stInstData.resizeType,
            .strengthAtPress = &stInstData.strengthAtPress,
            .modifier = &stInstData.modifier,
            .viewU = stInstData.X,
            .viewV = stInstData.Y,
            .viewW = stInstData.W,
            .brushPoint = stInstData.click,
            .barOrigin = stInstData.barOrigin,
            .screenH = stInstData.screenH,
            .screenV = stInstData.screenV,
            .frameRecord = stInstData.frameRecord,
            .mirrorRecord = stInstData.mirrorRecord,
            .pixelScale = &stInstData.pixelScale,
            .viewIndex = &stInstData.viewIndex,
            .symmetry = &stInstData.symmetry,
            .dragState = &stInstData.dragState,
            .testCode = &stInstData.testCode,
            .dirty = &stInstData.dirty,
            .changed = &stInstData.changed,
            .engine = &stInstData.engine,
            .drawing = &stInstData.drawing,
        },
    .modifierDragsStrength = true,
    .ownStrokeViewFrame = true,
    .circle = BRUSH_CIRCLE_SMOOTHING,
    .engineFalloffMode = &exFalloffMode,
    .engineStrength = &exStrength_Smooth,
    .engineFixOpenEdges = &exBoolLockEdge_Smooth,
    .engineRelaxPolygons = &exBoolRelaxPoly_Smooth,
    .freeOwnStrokeData = freeOwnStroke,
    .moveOwnStroke = moveSlide,
    .ownStrokeChanged = slideStrokeChanged,
};

// First build of a slide stroke: the stroke mesh, the pick and the weights,
// and in Surface mode the chart. False when no point became active (the
// stroke mesh is freed then).
bool startSlide(VhMeshEditOp *edit)
{
    SlideToolState &s = stInstData;
    SlideMesh &m = s.mesh;
    vec::copy3(s.X, m.X);
    vec::copy3(s.Y, m.Y);
    vec::copy3(s.W, m.W);
    vec::copy3(s.click, m.click);
    if (buildStrokeMesh(&m, edit)) {
        setFalloffCurveBySliders(&s.curve, s.slider1, s.slider2);
        if (pickAndWeight(&m, s.curve, s.radius) > 0) {
            if (s.slidingMode == SLIDING_SURFACE) buildSurfaceChart(&m);
            m.built = 1;
            return true;
        }
    }
    clearStrokeMesh(&m);
    return false;
}

// ---- Wrinkle thumbnail -------------------------------------------------------------

// Greys of the wrinkle thumbnail, with Make Wrinkles on and off: above the
// curve, the curve, under the curve.
constexpr int kWrinkleAbove[2] = {48, 128};
constexpr int kWrinkleCurve[2] = {32, 244};
constexpr int kWrinkleBelow[2] = {100, 176};
// Rows the curve's rest line lies below the middle.
constexpr int kWrinkleRestOffset = 5;

int wrinkleRow(const SlideToolState &s, int k, int w, int mid)
{
    // A width of one column has no span: its column is t = 0.
    double t = w > 1 ? (double)k / (w - 1) : 0.0;
    double c = calcCurveOfWrinkle2D(s.wrinkleStart, s.wrinklePeak, t);
    double fade = k == 0 ? 1.0 : 1.0 - (3.0 - 2.0 * t) * t * t;
    return mid + kWrinkleRestOffset - (int)(c * (mid - 1) * fade);
}

void drawWrinkleThumFunc(VhXPanelID panel, unsigned long id, VhXPanelDrAreaID area, int w, int h)
{
    if (!xpanf || !xpanf->drawf || !xpanf->drawf->drawRGBPixel || w <= 0 || h <= 0) return;
    const SlideToolState &s = stInstData;
    const int on = s.makeWrinkles ? 1 : 0;
    const int mid = (h - 1) / 2;
    int prev = 0, cur = wrinkleRow(s, 0, w, mid);
    for (int k = 0; k < w; k++) {
        int next = k + 1 < w ? wrinkleRow(s, k + 1, w, mid) : cur;
        if (k == 0) prev = cur;
        int bottom = cur;
        if (prev > bottom) bottom = prev;
        if (next > bottom) bottom = next;
        // Every pixel stays inside the area the host gave.
        for (int y = 0; y < h; y++) {
            int grey = y < cur ? kWrinkleAbove[on] : (y <= bottom ? kWrinkleCurve[on] : kWrinkleBelow[on]);
            xpanf->drawf->drawRGBPixel(area, grey, grey, grey, k, y);
        }
        prev = cur;
        cur = next;
    }
}

// ---- Panel -----------------------------------------------------------------------------

const FalloffControls stCurveControls = {&stInstData.slider1, &stInstData.slider2, &stInstData.curve};

void presetCmdFunc(VhXPanelID panel, unsigned long id, int index)
{
    runFalloffPresetCommand(stCurveControls, panel, index);
}

void drawThumFunc(VhXPanelID panel, unsigned long id, VhXPanelDrAreaID area, int w, int h)
{
    drawFalloffThumbnail(stCurveControls, area, w, h);
}

enum : unsigned long {
    ID_VERSION = PANEL_VERSION_ID,
    ID_RADIUS = 0x8002,
    ID_RESIZING = 0x8003,
    ID_MODE = 0x8004,
    ID_SLIDER1 = 0x8005,
    ID_SLIDER2 = 0x8006,
    ID_PRESETS = 0x8007,
    ID_CURVE = 0x8008,
    ID_SMOOTH = 0x8009,
    ID_WRINKLES = 0x800a,
    ID_WRINKLE_PIC = 0x800b,
    ID_WIDTH = 0x800c,
    ID_STIFFNESS = 0x800d,
};

const char *methodTypeChoice_En[] = {"Projection", "Surface", nullptr};
const char *methodTypeChoice_Jp[] = {
    VRK_JP("投影", "\x93\x8A\x89\x65"),
    VRK_JP("表面", "\x95\x5C\x96\xCA"),
    nullptr,
};

// Make Wrinkles enables Width and Stiffness.
const int stWrinkleEnableMap[2] = {0, 1};

VhXPanelControl panelCtl[] = {
    {.id = ID_VERSION, .label = "Version", .kind = "sInfo"},
    {.id = ID_RADIUS, .label = "Brush Radius", .kind = "distance"},
    {.id = ID_RESIZING, .label = "Brush Resizing", .kind = "iChoice"},
    {.id = ID_MODE, .label = "Sliding Mode", .kind = "iChoice"},
    {.id = ID_CURVE, .label = "Curve", .kind = "dThumbnail"},
    {.id = ID_PRESETS, .label = "Presets", .kind = "vPopCmd"},
    {.id = ID_SLIDER1, .label = "", .kind = "iSlider"},
    {.id = ID_SLIDER2, .label = "", .kind = "iSlider"},
    {.id = ID_SMOOTH, .label = "Smooth Sliding", .kind = "iBoolean"},
    {.id = ID_WRINKLE_PIC, .label = "Wrinkle", .kind = "dThumbnail"},
    {.id = ID_WRINKLES, .label = "Make Wrinkles", .kind = "iBoolean"},
    {.id = ID_WIDTH, .label = "Width", .kind = "iSliderText"},
    {.id = ID_STIFFNESS, .label = "Stiffness", .kind = "iSliderText"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = ID_VERSION, .label = "Version", .type = "string"},
    {.id = ID_RADIUS, .label = "Brush Radius", .type = "distance"},
    {.id = ID_RESIZING, .label = "Brush Resizing", .type = "integer"},
    {.id = ID_MODE, .label = "Sliding Mode", .type = "integer"},
    {.id = ID_CURVE, .label = "Curve", .type = "integer"},
    {.id = ID_SLIDER1, .label = "", .type = "integer"},
    {.id = ID_SLIDER2, .label = "", .type = "integer"},
    {.id = ID_SMOOTH, .label = "Smooth Sliding", .type = "integer"},
    {.id = ID_WRINKLE_PIC, .label = "Wrinkle", .type = "integer"},
    {.id = ID_WRINKLES, .label = "Make Wrinkles", .type = "integer"},
    {.id = ID_WIDTH, .label = "Width", .type = "integer"},
    {.id = ID_STIFFNESS, .label = "Stiffness", .type = "integer"},
    {},
};

VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Slide"),
    VH_XPH_STRLIST,
    ID_RESIZING,
    VRK_HINT_PTR(brushResizingTypeChoice_En),
    VH_XPH_STRLIST,
    ID_MODE,
    VRK_HINT_PTR(methodTypeChoice_En),
    VH_XPH_HINT_CB02,
    ID_MODE,
    0,
    VH_XPH_MIN,
    ID_RADIUS,
    0,
    VRK_FALLOFF_HINTS(ID_SLIDER1, ID_SLIDER2, ID_CURVE, ID_PRESETS, falloffPresetList_En, presetCmdFunc, drawThumFunc),
    VH_XPH_HINT_17403,
    ID_WRINKLE_PIC,
    0,
    0x20001,
    VH_XPH_DRAWFUNC,
    ID_WRINKLE_PIC,
    VRK_HINT_PTR(drawWrinkleThumFunc),
    VH_XPH_HINT_21280,
    ID_WRINKLE_PIC,
    0,
    VH_XPH_LINK,
    ID_WIDTH,
    ID_WRINKLE_PIC,
    0,
    VH_XPH_ENABLEMAP,
    ID_WRINKLES,
    VRK_HINT_PTR(stWrinkleEnableMap),
    ID_WIDTH,
    ID_STIFFNESS,
    0,
    VH_XPH_MIN,
    ID_WIDTH,
    kSliderMin,
    VH_XPH_MAX,
    ID_WIDTH,
    kSliderMax,
    VH_XPH_MIN,
    ID_STIFFNESS,
    kSliderMin,
    VH_XPH_MAX,
    ID_STIFFNESS,
    kSliderMax,
    VH_XPH_HINT_6802,
    ID_WIDTH,
    1,
    VH_XPH_HINT_6802,
    ID_STIFFNESS,
    1,
    VH_XPH_DIVADD,
    ID_VERSION,
    ID_RESIZING,
    ID_MODE,
    ID_SLIDER2,
    ID_SMOOTH,
    ID_STIFFNESS,
    0,
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Slide"),
    VH_XPH_STRLIST,
    ID_RESIZING,
    VRK_HINT_PTR(brushResizingTypeChoice_Jp),
    VH_XPH_STRLIST,
    ID_MODE,
    VRK_HINT_PTR(methodTypeChoice_Jp),
    VH_XPH_HINT_CB02,
    ID_MODE,
    0,
    VH_XPH_MIN,
    ID_RADIUS,
    0,
    VRK_FALLOFF_HINTS(ID_SLIDER1, ID_SLIDER2, ID_CURVE, ID_PRESETS, falloffPresetList_Jp, presetCmdFunc, drawThumFunc),
    VH_XPH_HINT_17403,
    ID_WRINKLE_PIC,
    0,
    0x20001,
    VH_XPH_DRAWFUNC,
    ID_WRINKLE_PIC,
    VRK_HINT_PTR(drawWrinkleThumFunc),
    VH_XPH_HINT_21280,
    ID_WRINKLE_PIC,
    0,
    VH_XPH_LINK,
    ID_WIDTH,
    ID_WRINKLE_PIC,
    0,
    VH_XPH_ENABLEMAP,
    ID_WRINKLES,
    VRK_HINT_PTR(stWrinkleEnableMap),
    ID_WIDTH,
    ID_STIFFNESS,
    0,
    VH_XPH_MIN,
    ID_WIDTH,
    kSliderMin,
    VH_XPH_MAX,
    ID_WIDTH,
    kSliderMax,
    VH_XPH_MIN,
    ID_STIFFNESS,
    kSliderMin,
    VH_XPH_MAX,
    ID_STIFFNESS,
    kSliderMax,
    VH_XPH_HINT_6802,
    ID_WIDTH,
    1,
    VH_XPH_HINT_6802,
    ID_STIFFNESS,
    1,
    VH_XPH_DIVADD,
    ID_VERSION,
    ID_RESIZING,
    ID_MODE,
    ID_SLIDER2,
    ID_SMOOTH,
    ID_STIFFNESS,
    0,
    0,
};

const PanelLabel panelLabelsJapanese[] = {
    {.id = ID_VERSION, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = ID_RADIUS, .label = VRK_JP("ブラシ半径", "\x83\x75\x83\x89\x83\x56\x94\xBC\x8C\x61")},
    {.id = ID_RESIZING, .label = VRK_JP("ブラシリサイズ", "\x83\x75\x83\x89\x83\x56\x83\x8A\x83\x54\x83\x43\x83\x59")},
    {.id = ID_MODE, .label = VRK_JP("スライド方法", "\x83\x58\x83\x89\x83\x43\x83\x68\x95\xFB\x96\x40")},
    {.id = ID_PRESETS, .label = VRK_JP("プリセット", "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67")},
    {.id = ID_SMOOTH,
     .label = VRK_JP("滑らかにスライド", "\x8A\x8A\x82\xE7\x82\xA9\x82\xC9\x83\x58\x83\x89\x83\x43\x83\x68")},
    {.id = ID_WRINKLES, .label = VRK_JP("しわを作る", "\x82\xB5\x82\xED\x82\xF0\x8D\xEC\x82\xE9")},
    {.id = ID_WIDTH, .label = VRK_JP("幅", "\x95\x9D")},
    {.id = ID_STIFFNESS, .label = VRK_JP("硬さ", "\x8D\x64\x82\xB3")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = SlideGet,
    .set = SlideSet,
};

// Asks the host to redraw this tool's panel (its thumbnails follow).
void refreshPanel(void)
{
    if (xpanf && xpanf->viewRefresh && stPanel.created) xpanf->viewRefresh(stPanel.created);
}

// ---- Callbacks -----------------------------------------------------------------------------

void SlideDone(void *inst) { finishTool(stFrame); }

const char *SlideHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

int SlideDirty(void *inst) { return answerDirty(stFrame); }

void SlideEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID SlidePanel(void *inst) { return buildToolPanel(stPanel); }

int SlideTest(void *inst) { return answerTest(stFrame); }

const char *SlideBuild(void *inst, VhMeshEditOp *edit)
{
    SlideToolState &s = stInstData;
    if (s.modifier) {
        brushSmoothingBuild(stBrush, edit);
        return nullptr;
    }
    SlideMesh &m = s.mesh;
    // Later builds slide the points of the latest move, making the records
    // the slides reach, and write them; the stroke mesh holds what they
    // need, so the scan reads nothing.
    if (m.built) {
        runEmptyPolygonScan(edit);
        m.edit = edit;
        if (s.slidePending) slideToPosition(s.slidePosition);
        s.slidePending = 0;
        writeStrokeMesh(&m, edit);
    } else if (startSlide(edit)) {
        writeStrokeMesh(&m, edit);
    }
    m.edit = nullptr;
    closeToolBuild(stFrame, edit, FRAME_DONE_SELECTION_DEFAULT);
    s.dirty = 1;
    return nullptr;
}

void SlideEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

void SlideDraw(void *inst, VhWireDraw *draw) { brushDraw(stBrush, draw); }

int SlideDown(void *inst, VhToolEvent *event) { return brushDown(stBrush, event); }

void SlideMove(void *inst, VhToolEvent *event) { brushMove(stBrush, event); }

void SlideUp(void *inst, VhToolEvent *event) { brushUp(stBrush, event); }

void *SlideGet(void *inst, unsigned long id)
{
    SlideToolState &s = stInstData;
    switch (id) {
    case ID_VERSION: return s.version;
    case ID_RADIUS: return &s.radius;
    case ID_RESIZING: return &s.resizeType;
    case ID_MODE: return &s.slidingMode;
    case ID_SLIDER1: return &s.slider1;
    case ID_SLIDER2: return &s.slider2;
    case ID_SMOOTH: return &s.smoothSliding;
    case ID_WRINKLES: return &s.makeWrinkles;
    case ID_WIDTH: return &s.width;
    case ID_STIFFNESS: return &s.stiffness;
    default: return nullptr;
    }
}

int SlideSet(void *inst, unsigned long id, void *value)
{
    SlideToolState &s = stInstData;
    switch (id) {
    case ID_VERSION: break; // read-only
    case ID_RADIUS: {
        double radius = *static_cast<const double *>(value);
        s.radius = radius >= 0 ? radius : 0; // a NaN also gives 0
        break;
    }
    case ID_RESIZING: s.resizeType = *static_cast<const int *>(value); break;
    case ID_MODE: s.slidingMode = *static_cast<const int *>(value); break;
    case ID_SMOOTH: s.smoothSliding = *static_cast<const int *>(value); break;
    case ID_SLIDER1:
        s.slider1 = *static_cast<const int *>(value);
        refreshPanel();
        break;
    case ID_SLIDER2:
        s.slider2 = *static_cast<const int *>(value);
        refreshPanel();
        break;
    case ID_WRINKLES:
        s.makeWrinkles = *static_cast<const int *>(value);
        refreshPanel();
        break;
    case ID_WIDTH:
        s.width = clampSlider(*static_cast<const int *>(value));
        updateWrinkle(s);
        refreshPanel();
        break;
    case ID_STIFFNESS:
        s.stiffness = clampSlider(*static_cast<const int *>(value));
        updateStiffness(s);
        refreshPanel();
        break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

} // namespace slide_tool

extern "C" int VRKSlideActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(slide_tool::stFrame, version, global, local);
}
