// VRK Knife: cuts the foreground mesh with a sheet swept from a stroke.
// This file holds the tool's callbacks and panel: stroke capture, the pick
// drag, drawing, and the build that runs the cut's stages in order.
#include <math.h>
#include <string.h>

#include <new>

#include "core/frame/activations.h"
#include "core/frame/frame.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/frame/surface_popup.h"
#include "core/frame/texts.h"
#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

// The single instance record that every callback shares. Each callback ignores its inst argument
// and works on this global, and the frame is handed its address in stFrame.
KnifeToolState stInstData;

// Forward declarations, so that stFrame and stPanel can name callbacks that are defined further
// down.
void VRKKnifeDone(void *inst);
const char *VRKKnifeHelp(void *inst, VhToolEvent *event);
void VRKKnifeDraw(void *inst, VhWireDraw *draw);
int VRKKnifeDown(void *inst, VhToolEvent *event);
void VRKKnifeMove(void *inst, VhToolEvent *event);
void VRKKnifeUp(void *inst, VhToolEvent *event);
int VRKKnifeDirty(void *inst);
void VRKKnifeEvent(void *inst, int code);
VhXPanelID VRKKnifePanel(void *inst);
int VRKKnifeTest(void *inst);
const char *VRKKnifeBuild(void *inst, VhMeshEditOp *edit);
void VRKKnifeEnd(void *inst, int keep);
void *VRKKnifeGet(void *inst, unsigned long id);
int VRKKnifeSet(void *inst, unsigned long id, void *value);

namespace {

// Copies the record's five options out to the ex*_Knife globals. VRKKnifeSet calls this after each
// accepted change, so the globals always hold the panel's latest values.
void storeOptions(void)
{
    exMode_Knife = stInstData.mode;
    exType_Knife = stInstData.type;
    exReduction_Knife = stInstData.reduction;
    exSurfIndex_Knife = stInstData.surfaceIndex;
    exBoolTriangulation_Knife = stInstData.triangulation;
}

// The reverse of storeOptions: copies the globals into the record. Activation and option reset
// both use it.
void loadOptions(void)
{
    stInstData.mode = exMode_Knife;
    stInstData.type = exType_Knife;
    stInstData.reduction = exReduction_Knife;
    stInstData.surfaceIndex = exSurfIndex_Knife;
    stInstData.triangulation = exBoolTriangulation_Knife;
}

// Activation: the options (the frame has brought the globals into range)
// and the delete marker.
void loadRecord(void)
{
    loadOptions();
    initDeleteMarker(&stInstData.marker);
}

// The teardown shared by resetStroke, freeStrokeData, freeToolData and releaseRecord. It drops the
// stroke points, the mesh data and the array cache, but not idArray.
void freeStrokeAndMesh(void)
{
    destroyStrokePntData(&stInstData);
    destroyMeshData(&stInstData);
    releaseArrayCache(&stInstData);
}

// Event reset: the default options ...
void resetOptions(void)
{
    // Each global takes its declared default first, and loadOptions then copies them into the
    // record so that the record and the globals agree.
    exMode_Knife = optionDefault(&exMode_Knife);
    exType_Knife = optionDefault(&exType_Knife);
    exReduction_Knife = optionDefault(&exReduction_Knife);
    exSurfIndex_Knife = optionDefault(&exSurfIndex_Knife);
    exBoolTriangulation_Knife = optionDefault(&exBoolTriangulation_Knife);
    loadOptions();
}

// ... and the stroke is gone: no drag may go on with it.
void resetStroke(void)
{
    freeStrokeAndMesh();
    // Besides dropping the drag, the stroke reset marks the view for redraw and leaves testCode at
    // VH_TACT_ACCEPT.
    stInstData.dragMode = DRAG_NONE;
    stInstData.dirty = 1;
    stInstData.testCode = VH_TACT_ACCEPT;
}

// End: a rejected edit takes the cut and the stroke with it; no drag goes on
// past the end of an edit.
void freeStrokeData(int keep)
{
    // A kept edit keeps both the stroke and cutWritten, so a later pick still sees that a cut was
    // written.
    if (!keep) {
        stInstData.cutWritten = 0;
        stInstData.dirty = 0;
        freeStrokeAndMesh();
    }
    stInstData.dragMode = DRAG_NONE;
}

void freeToolData(void)
{
    freeStrokeAndMesh();
    // Setting testCode to VH_TACT_NOTHING matters because VRKKnifeMove only takes a step while
    // testCode is VH_TACT_NOTHING and dirty is 0.
    stInstData.testCode = VH_TACT_NOTHING;
    stInstData.cutWritten = 0;
    stInstData.dirty = 0;
    stInstData.dragMode = DRAG_NONE;
}

// A second activation frees what the first left before the record is zeroed.
void releaseRecord(void)
{
    freeStrokeAndMesh();
    // idArray is freed only here, not in freeStrokeAndMesh, so it outlives stroke resets. The
    // pointer and capacity are cleared together so that they stay consistent.
    knifeFree(stInstData.idArray);
    stInstData.idArray = nullptr;
    stInstData.idCapacity = 0;
}

} // namespace

// The frame reads testCode and dirty through these pointers, which is how answerTest and
// answerDirty report them. The callbacks not listed here (count, handle, start, adjust) are left
// null.
const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.dirty,
    .services = FRAME_NEEDS_STATEQUERY | FRAME_NEEDS_SURFACES | FRAME_NEEDS_OBJECTS,
    .testHighBits = kTestHighBits,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Knife Tool.",
    .loadRecord = loadRecord,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .resetStroke = resetStroke,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs =
        {
            .done = VRKKnifeDone,
            .draw = VRKKnifeDraw,
            .help = VRKKnifeHelp,
            .dirty = VRKKnifeDirty,
            .count = nullptr,
            .handle = nullptr,
            .start = nullptr,
            .adjust = nullptr,
            .down = VRKKnifeDown,
            .move = VRKKnifeMove,
            .up = VRKKnifeUp,
            .event = VRKKnifeEvent,
            .panel = VRKKnifePanel,
        },
    .test = VRKKnifeTest,
    .build = VRKKnifeBuild,
    .end = VRKKnifeEnd,
};

// ---- Panel -------------------------------------------------------------------

enum : unsigned long {
    // Panel ids. VRKKnifeGet and VRKKnifeSet switch on them, and each one must also appear in
    // panelCtl, panelDef and both hint lists.
    ID_VERSION = PANEL_VERSION_ID,
    ID_MODE = 0x8002,
    ID_TYPE = 0x8003,
    ID_REDUCTION = 0x8004,
    ID_SURFACE = 0x8005,
    ID_TRIANGULATION = 0x8006,
};

// The index of the chosen entry is what st->mode holds, and cutForeground compares it with
// MODE_SKIN and MODE_SOLID, so this order has to match those constants. The null entry ends the
// list.
const char *modeList_En[] = {"Split", "Skin", "Solid", nullptr};
// The Japanese list keeps the same order, so an index names the same mode in either language.
const char *modeList_Jp[] = {VRK_JP("分割", "\x95\xAA\x8A\x84"), VRK_JP("スキン", "\x83\x58\x83\x4C\x83\x93"),
                             VRK_JP("ソリッド", "\x83\x5C\x83\x8A\x83\x62\x83\x68"), nullptr};
const char *typeList_En[] = {"Line", "Curve", nullptr};
const char *typeList_Jp[] = {VRK_JP("直線", "\x92\xBC\x90\xFC"), VRK_JP("曲線", "\x8B\xC8\x90\xFC"), nullptr};
// Mode enables Surface only for Solid; Type enables Reduction only for Curve.
int pop_enable[] = {0, 0, 1};
// Indexed by the Type value. For example, Type 0 (Line) reads pop_enable2[0] = 0, which disables
// Reduction, while Type 1 (Curve) enables it.
int pop_enable2[] = {0, 1};

// Panel rows in display order. The empty entry ends the table.
VhXPanelControl panelCtl[] = {
    {.id = ID_VERSION, .label = "Version", .kind = "sInfo"},
    {.id = ID_MODE, .label = "Mode", .kind = "iChoice"},
    {.id = ID_TYPE, .label = "Type", .kind = "iChoice"},
    {.id = ID_REDUCTION, .label = "Reduction Threshold", .kind = "iSliderText"},
    {.id = ID_SURFACE, .label = "Surface", .kind = "iPopChoice"},
    {.id = ID_TRIANGULATION, .label = "Auto Triangulation", .kind = "iBoolean"},
    {},
};
// Every option is declared as an integer, which VRKKnifeSet relies on when it reads each value as
// an int. Only Version is a string.
VhXPanelDataDesc panelDef[] = {
    {.id = ID_VERSION, .label = "Version", .type = "string"},
    {.id = ID_MODE, .label = "Mode", .type = "integer"},
    {.id = ID_TYPE, .label = "Type", .type = "integer"},
    {.id = ID_REDUCTION, .label = "Reduction Threshold", .type = "integer"},
    {.id = ID_SURFACE, .label = "Surface", .type = "integer"},
    {.id = ID_TRIANGULATION, .label = "Auto Triangulation", .type = "integer"},
    {},
};

// Tokens with hint tag 0x3d00cb02 and its value on the choice rows.
constexpr int kChoiceHintValue = 0;
// Given with VH_XPH_HINT_6802 for the Reduction row in both hint lists.
constexpr int kSliderHintValue = 1;

// A flat token stream in which each tag is followed by its arguments. MIN and MAX bound Reduction
// to 0..kReductionMax, the same range VRKKnifeSet clamps to. Each ENABLEMAP names a control and
// its map, then a target row, ending in 0. The final 0 ends the stream.
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Knife"),
    VH_XPH_MIN,
    ID_REDUCTION,
    0,
    VH_XPH_MAX,
    ID_REDUCTION,
    kReductionMax,
    VH_XPH_STRLIST,
    ID_MODE,
    VRK_HINT_PTR(modeList_En),
    VH_XPH_STRLIST,
    ID_TYPE,
    VRK_HINT_PTR(typeList_En),
    VH_XPH_HINT_CB02,
    ID_MODE,
    kChoiceHintValue,
    VH_XPH_HINT_CB02,
    ID_TYPE,
    kChoiceHintValue,
    VH_XPH_POPFUNCS,
    ID_SURFACE,
    VRK_HINT_PTR(&popCnt_Surf),
    VRK_HINT_PTR(&popName_Surf),
    VH_XPH_ENABLEMAP,
    ID_MODE,
    VRK_HINT_PTR(pop_enable),
    ID_SURFACE,
    0,
    VH_XPH_ENABLEMAP,
    ID_TYPE,
    VRK_HINT_PTR(pop_enable2),
    ID_REDUCTION,
    0,
    VH_XPH_HINT_6802,
    ID_REDUCTION,
    kSliderHintValue,
    VH_XPH_DIVADD,
    ID_VERSION,
    ID_SURFACE,
    0,
    0,
};
// This list matches the English one except for the two string lists, so any change must be made in
// both.
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL,
    0,
    VRK_HINT_PTR("VRK Knife"),
    VH_XPH_MIN,
    ID_REDUCTION,
    0,
    VH_XPH_MAX,
    ID_REDUCTION,
    kReductionMax,
    VH_XPH_STRLIST,
    ID_MODE,
    VRK_HINT_PTR(modeList_Jp),
    VH_XPH_STRLIST,
    ID_TYPE,
    VRK_HINT_PTR(typeList_Jp),
    VH_XPH_HINT_CB02,
    ID_MODE,
    kChoiceHintValue,
    VH_XPH_HINT_CB02,
    ID_TYPE,
    kChoiceHintValue,
    VH_XPH_POPFUNCS,
    ID_SURFACE,
    VRK_HINT_PTR(&popCnt_Surf),
    VRK_HINT_PTR(&popName_Surf),
    VH_XPH_ENABLEMAP,
    ID_MODE,
    VRK_HINT_PTR(pop_enable),
    ID_SURFACE,
    0,
    VH_XPH_ENABLEMAP,
    ID_TYPE,
    VRK_HINT_PTR(pop_enable2),
    ID_REDUCTION,
    0,
    VH_XPH_HINT_6802,
    ID_REDUCTION,
    kSliderHintValue,
    VH_XPH_DIVADD,
    ID_VERSION,
    ID_SURFACE,
    0,
    0,
};

// Japanese row labels keyed by panel id. The empty entry ends the table.
const PanelLabel panelLabelsJapanese[] = {
    {.id = ID_VERSION, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = ID_MODE, .label = VRK_JP("切り取り方法", "\x90\xD8\x82\xE8\x8E\xE6\x82\xE8\x95\xFB\x96\x40")},
    {.id = ID_TYPE, .label = VRK_JP("ナイフ形状", "\x83\x69\x83\x43\x83\x74\x8C\x60\x8F\xF3")},
    {.id = ID_REDUCTION,
     .label = VRK_JP("ｾｸﾞﾒﾝﾄ削減しきい値", "\xBE\xB8\xDE\xD2\xDD\xC4\x8D\xED\x8C\xB8\x82\xB5\x82\xAB\x82\xA2\x92\x6C")},
    {.id = ID_SURFACE, .label = VRK_JP("切断面ｻｰﾌｪｲｽ", "\x90\xD8\x92\x66\x96\xCA\xBB\xB0\xCC\xAA\xB2\xBD")},
    {.id = ID_TRIANGULATION,
     .label = VRK_JP("三角ポリゴン化", "\x8E\x4F\x8A\x70\x83\x7C\x83\x8A\x83\x53\x83\x93\x89\xBB")},
    {},
};

void attachSurfacePopup(VhXPanelID panel)
{
    // Hands the Surface popup the record as its control data, but only when the host provides
    // setControlData.
    if (xpanf->setControlData) xpanf->setControlData(panel, ID_SURFACE, &stInstData);
}

ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = VRKKnifeGet,
    .set = VRKKnifeSet,
    .attachControlData = attachSurfacePopup,
};

// ---- Frame callbacks -----------------------------------------------------------

void VRKKnifeDone(void *inst) { finishTool(stFrame); }

// Always answers the fixed help text, whatever the event.
const char *VRKKnifeHelp(void *inst, VhToolEvent *event) { return stFrame.helpText; }

// This and the other one-line callbacks pass straight to the frame helpers along with stFrame.
int VRKKnifeDirty(void *inst) { return answerDirty(stFrame); }

void VRKKnifeEvent(void *inst, int code) { handleToolEvent(stFrame, code); }

VhXPanelID VRKKnifePanel(void *inst)
{
    // Set before the panel is built, so the surface text follows the host's language when
    // buildToolPanel runs.
    setSelfSurfaceText(isJapaneseHost());
    return buildToolPanel(stPanel);
}

int VRKKnifeTest(void *inst) { return answerTest(stFrame); }

void VRKKnifeEnd(void *inst, int keep) { endToolStroke(stFrame, keep); }

// Answers pointers into the record for the panel to read. An unknown id answers null.
void *VRKKnifeGet(void *inst, unsigned long id)
{
    KnifeToolState *st = &stInstData;
    switch (id) {
    case ID_VERSION: return st->version;
    case ID_MODE: return &st->mode;
    case ID_TYPE: return &st->type;
    case ID_REDUCTION: return &st->reduction;
    case ID_SURFACE:
        // When getSurfaceIDAtIndex finds no surface at the stored index, the index falls back to 0
        // before the panel reads it.
        if (!getSurfaceIDAtIndex(st->surfaceIndex)) st->surfaceIndex = 0;
        return &st->surfaceIndex;
    case ID_TRIANGULATION: return &st->triangulation;
    default: return nullptr;
    }
}

// The value is read as an int for every id, including Version, which is then ignored. Each known
// id answers 1 and stores the options, while an unknown id answers 0 and stores nothing.
int VRKKnifeSet(void *inst, unsigned long id, void *value)
{
    KnifeToolState *st = &stInstData;
    const int v = *static_cast<const int *>(value);
    switch (id) {
    case ID_VERSION: break;
    case ID_MODE: st->mode = v; break;
    case ID_TYPE: st->type = v; break;
    // Only Reduction is range-checked. For example, -5 becomes 0 and kReductionMax + 10 becomes
    // kReductionMax.
    case ID_REDUCTION: st->reduction = v < 0 ? 0 : (v > kReductionMax ? kReductionMax : v); break;
    case ID_SURFACE: st->surfaceIndex = v; break;
    case ID_TRIANGULATION: st->triangulation = v; break;
    default: return 0;
    }
    storeOptions();
    return 1;
}

// ---- Mouse -----------------------------------------------------------------------

namespace {

using vec::copy3;

// General view frame (the pick): W along the view ray.
void takeGeneralFrame(KnifeToolState *st, const VhToolEvent *event)
{
    // The pick frame comes from makeViewFrameGeneral, and the pixel size from getPixelSize for
    // this event.
    makeViewFrameGeneral(event, st->U, st->V, st->W);
    st->pixelSize = getPixelSize(event);
}

// Orthographic view frame (the stroke): U, V on the screen, W into it.
void takeStrokeFrame(KnifeToolState *st, const VhToolEvent *event)
{
    // V and W are negated from the event's axes, so V runs up the screen and W runs into it.
    for (int k = 0; k < 3; ++k) {
        st->U[k] = event->axisH[k];
        st->V[k] = -event->axisV[k];
        st->W[k] = -event->axisThird[k];
    }
    // The pixel size is the length of U before it is made a unit vector, taken from what
    // normalize3D returns.
    st->pixelSize = normalize3D(st->U);
    normalize3D(st->V);
    normalize3D(st->W);
}

double pixelDistance(int dx0, int dy0, int dx1, int dy1)
{
    // The screen distance in pixels between two dx/dy readings.
    const double x = dx1 - dx0, y = dy1 - dy0;
    return sqrt(x * x + y * y);
}

// Plane coordinates of a position relative to the stroke origin.
void strokeCoordinates(const KnifeToolState *st, const double pos[3], double *u, double *v)
{
    // u and v are the projections of the offset from the stroke origin onto U and V. The part
    // along W is dropped.
    double d[3];
    vec::sub3(pos, st->strokeOrigin, d);
    *u = vec::dot3(st->U, d);
    *v = vec::dot3(st->V, d);
}

void curveMove(KnifeToolState *st, const VhToolEvent *event)
{
    // A move within kStrokeStepPixels of the last accepted point adds nothing. Because deltaX and
    // deltaY change only on acceptance, a slow drag still adds a point once its total travel
    // passes the step.
    if (pixelDistance(st->deltaX, st->deltaY, event->dx, event->dy) <= kStrokeStepPixels) return;
    st->deltaX = event->dx;
    st->deltaY = event->dy;
    StrokePoint *sp = appendStrokePoint(st, event->position);
    // The new point's plane coordinates go to updateClosure, which keeps st->closure current for
    // drawing.
    updateClosure(st, sp->u, sp->v);
    st->dirty = 1;
}

void lineMove(KnifeToolState *st, const VhToolEvent *event)
{
    // A line holds at most two points. Since deltaX and deltaY are never updated here, the
    // distance is measured from the press point, and a move back within the step leaves the second
    // point where it was.
    if (pixelDistance(st->deltaX, st->deltaY, event->dx, event->dy) <= kStrokeStepPixels) return;
    StrokePoint *second = st->strokeFirst->next;
    // The second point is created on the first accepted move and overwritten on every later one.
    if (!second) second = appendStrokePoint(st, event->position);
    copy3(event->position, second->pos);
    double u, v;
    strokeCoordinates(st, event->position, &u, &v);
    if (st->eventFlags & VH_EVF_CONSTRAIN) {
        // With the constrain flag, the snapped u, v rebuild the position as origin + U·u + V·v,
        // which keeps the end point on the screen plane through the origin.
        snapStrokeDirection(&u, &v);
        for (int k = 0; k < 3; ++k) second->pos[k] = st->strokeOrigin[k] + st->U[k] * u + st->V[k] * v;
    }
    second->u = u;
    second->v = v;
    st->dirty = 1;
}

} // namespace

int VRKKnifeDown(void *inst, VhToolEvent *event)
{
    KnifeToolState *st = &stInstData;
    // The same surface-index fallback as the panel's, so a stroke never starts with an index that
    // names no surface.
    if (!getSurfaceIDAtIndex(st->surfaceIndex)) st->surfaceIndex = 0;
    st->viewIndex = event->viewIndex;
    st->eventFlags = event->flags;
    copy3(event->position, st->pickOrigin);
    copy3(event->position, st->strokeOrigin);
    if (event->flags & VH_EVF_ALTERNATE) {
        // The alternate flag starts a pick, and any mesh data from before is dropped.
        st->dragMode = DRAG_PICK;
        takeGeneralFrame(st, event);
        destroyMeshData(st);
        st->buildMode = BUILD_PICK;
        // After a written cut, the pick asks the frame for VH_TACT_CLONE instead of VH_TACT_UPDATE
        // and clears cutWritten.
        if (st->cutWritten) {
            st->cutWritten = 0;
            st->testCode = VH_TACT_CLONE;
        } else {
            st->testCode = VH_TACT_UPDATE;
        }
        return 1;
    }
    st->dragMode = DRAG_STROKE;
    takeStrokeFrame(st, event);
    st->deltaX = event->dx;
    st->deltaY = event->dy;
    // Any earlier stroke is dropped before the first point is added.
    destroyStrokePntData(st);
    try {
        appendStrokePoint(st, event->position);
    } catch (const std::bad_alloc &) {
        // If the first point cannot be allocated, the drag is left at DRAG_NONE, so Move and Draw
        // ignore it. Down still answers 1.
        st->dragMode = DRAG_NONE;
    }
    st->closure = CLOSURE_AT_START;
    st->dirty = 1;
    return 1;
}

void VRKKnifeMove(void *inst, VhToolEvent *event)
{
    KnifeToolState *st = &stInstData;
    // One step per redraw and build: busy moves are passed over.
    if (st->dirty || st->testCode != VH_TACT_NOTHING) return;
    if (st->dragMode == DRAG_STROKE) {
        // There is no first point when its allocation failed at press.
        if (!st->strokeFirst) return;
        try {
            if (st->type == TYPE_LINE)
                lineMove(st, event);
            else
                curveMove(st, event);
        } catch (const std::bad_alloc &) {}
    } else if (st->dragMode == DRAG_PICK) {
        // A pick follows the mouse: each move rebuilds the view frame and asks for another pick
        // build.
        copy3(event->position, st->pickOrigin);
        takeGeneralFrame(st, event);
        st->buildMode = BUILD_PICK;
        st->testCode = VH_TACT_UPDATE;
    }
}

void VRKKnifeUp(void *inst, VhToolEvent *event)
{
    KnifeToolState *st = &stInstData;
    if (st->dragMode == DRAG_STROKE) {
        // Releasing a stroke asks for the cut build, choosing VH_TACT_CLONE or VH_TACT_UPDATE by
        // cutWritten, as a press does.
        st->buildMode = BUILD_CUT;
        if (st->cutWritten) {
            st->cutWritten = 0;
            st->testCode = VH_TACT_CLONE;
        } else {
            st->testCode = VH_TACT_UPDATE;
        }
    } else if (st->dragMode == DRAG_PICK) {
        // If a picked region made a delete marker, a finishing build runs to handle it. Otherwise
        // the region only sets cutWritten, so the next action asks for VH_TACT_CLONE.
        if (st->pickedRegion) {
            if (st->marker.made) {
                st->marker.made = 0;
                st->buildMode = BUILD_FINISH_PICK;
                st->testCode = VH_TACT_CLONE;
            } else {
                st->cutWritten = 1;
            }
        }
        // The pick's mesh data goes once the drag ends, whatever was picked.
        destroyMeshData(st);
    }
    st->dirty = 1;
    st->dragMode = DRAG_NONE;
}

void VRKKnifeDraw(void *inst, VhWireDraw *draw)
{
    KnifeToolState *st = &stInstData;
    // Clearing dirty is what lets VRKKnifeMove accept its next step. While a build is pending,
    // nothing is drawn.
    st->dirty = 0;
    if (st->buildMode != BUILD_NOTHING) return;
    // The stroke is drawn only in the view it was started in.
    if (st->dragMode == DRAG_STROKE && st->strokeFirst && draw->viewIndex == st->viewIndex) {
        auto at = [](const StrokePoint *sp, float out[3]) {
            for (int k = 0; k < 3; ++k) out[k] = (float)sp->pos[k];
        };
        float p[3];
        at(st->strokeFirst, p);
        draw->moveTo(draw->data, p, 0);
        if (st->type == TYPE_CURVE) {
            for (const StrokePoint *sp = st->strokeFirst->next; sp; sp = sp->next) {
                at(sp, p);
                draw->lineTo(draw->data, p, 0);
            }
            // A curve that closed back to its start gets two rings at its first point.
            if (st->closure == CLOSURE_BACK) {
                at(st->strokeFirst, p);
                draw->moveTo(draw->data, p, 0);
                draw->circle(draw->data, kStrokeCircleInner, kStrokeCircleMode);
                draw->circle(draw->data, kStrokeCircleOuter, kStrokeCircleMode);
            }
        } else {
            // A line gets a ring at each end.
            draw->circle(draw->data, kStrokeCircleInner, kStrokeCircleMode);
            if (const StrokePoint *second = st->strokeFirst->next) {
                at(second, p);
                draw->lineTo(draw->data, p, 0);
                draw->moveTo(draw->data, p, 0);
                draw->circle(draw->data, kStrokeCircleInner, kStrokeCircleMode);
            }
        }
    } else if (st->dragMode == DRAG_PICK && st->fg.points) {
        // A pick draws only the foreground edges that carry a flag.
        for (int i = 0; i < st->fg.numEdges; ++i) {
            const KnifeEdge *e = &st->fg.edges[i];
            if (!e->flag) continue;
            float a[3], b[3];
            for (int k = 0; k < 3; ++k) {
                a[k] = (float)e->a->pos[k];
                b[k] = (float)e->b->pos[k];
            }
            draw->moveTo(draw->data, a, kPickOutlineLineType);
            draw->lineTo(draw->data, b, kPickOutlineLineType);
        }
    }
}

// ---- Build -------------------------------------------------------------------------

namespace {

// The cut of a prepared stroke: the foreground (the reached part alone
// with reachedOnly), the sheet, every group's cutting edges and pieces,
// and the write-back when a group got through. Answers the selection mode
// of the edit's done.
int cutForeground(KnifeToolState *st, VhMeshEditOp *edit, bool reachedOnly)
{
    // The drift is reset on each attempt, since buildCut may run the cut twice.
    st->sheetDrift = 0.0;
    // When collection fails, the build answers 0 and nothing is written.
    if (!collectCutForeground(st, edit, reachedOnly)) return 0;
    prepareCutSheet(st);
    const bool solid = st->mode == MODE_SOLID;
    // A piece no reached polygon belongs to gets through untouched.
    bool anyGroup = st->outline.active && st->outline.otherPieces > 0;
    for (PolygonGroup *g = st->fg.groups; g; g = g->next) {
        st->newMesh.layer = groupLayer(g);
        // A group with no cutting edges is passed over, and the mode chooses between the Solid
        // path and the Split/Skin path.
        if (!findGroupCuttingEdges(st, g, solid)) continue;
        anyGroup = true;
        if (solid) {
            makeSolidPoints(st, g);
            cutFGMeshAsSolid(st, g);
        } else {
            makeSplitSkinPoints(st, g, st->mode == MODE_SKIN);
            cutFGMeshAsSkin(st, g);
        }
    }
    // When no group was cut, there is no write-back and cutWritten is left as it was.
    if (!anyGroup) return 0;
    writeCutBack(st, edit);
    st->cutWritten = 1;
    // The build answers 8 when any part of the foreground was skipped, and 0 otherwise.
    return st->fg.skipped ? 8 : 0;
}

// The cut build's stages in order; answers the selection mode of the
// edit's done. Split and Skin read the whole foreground only when a group
// needs it (nothing is written before the write-back).
int buildCut(KnifeToolState *st, VhMeshEditOp *edit)
{
    // Mesh data left from an earlier pick is dropped first.
    destroyMeshData(st);
    // The foreground counts as empty when it has no points or no polygons.
    const bool empty =
        edit->pointCount(edit->state, VH_LAYERS_FG, 0) <= 0 || edit->polyCount(edit->state, VH_LAYERS_FG, 0) <= 0;
    // prepareStroke runs before the empty test. In either failing case, only the delete markers
    // are scanned, the stroke is dropped and the build answers 0.
    if (!prepareStroke(st) || empty) {
        scanDeleteMarkers(edit, &st->marker);
        destroyStrokePntData(st);
        return 0;
    }
    int selectionMode;
    try {
        // The first attempt reads only the part of the foreground the sheet reaches.
        // WholeForegroundNeeded restarts the cut from fresh mesh data over the whole foreground.
        selectionMode = cutForeground(st, edit, true);
    } catch (const WholeForegroundNeeded &) {
        destroyMeshData(st);
        selectionMode = cutForeground(st, edit, false);
    }
    destroyMeshData(st);
    // The build uses up the stroke, so the next press starts from nothing.
    destroyStrokePntData(st);
    return selectionMode;
}

} // namespace

const char *VRKKnifeBuild(void *inst, VhMeshEditOp *edit)
{
    KnifeToolState *st = &stInstData;
    // st->edit is set only for the length of the build and cleared afterwards.
    st->edit = edit;
    int selectionMode = 0;
    try {
        switch (st->buildMode) {
        // A finishing pick only scans the delete markers.
        case BUILD_FINISH_PICK: scanDeleteMarkers(edit, &st->marker); break;
        case BUILD_PICK: buildPick(st, edit); break;
        case BUILD_CUT: selectionMode = buildCut(st, edit); break;
        default: break;
        }
    } catch (const std::bad_alloc &) {
        // Out of memory: nothing more is written; the records go.
        destroyMeshData(st);
        destroyStrokePntData(st);
        // After running out of memory, the selection mode falls back to 0.
        selectionMode = 0;
    }
    // However the build ended, buildMode returns to BUILD_NOTHING and the view is marked dirty, so
    // drawing resumes. closeToolBuild always gets the edit, and the build always answers null.
    st->buildMode = BUILD_NOTHING;
    st->dirty = 1;
    st->edit = nullptr;
    closeToolBuild(stFrame, edit, selectionMode);
    return nullptr;
}

} // namespace knife_tool

extern "C" int VRKKnifeActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    // The C entry point passes version, global and local to the frame. serverData is not used.
    return activateToolFrame(knife_tool::stFrame, version, global, local);
}
