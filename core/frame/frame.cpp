/*
 * Sets up a tool from its ToolFrame row and answers its host callbacks. activateToolFrame must run
 * first: it stores the global function and services in the shared module globals, loads and clamps
 * the options, and fills the tool's static record and the host's tool record. The other functions
 * then work through the row's pointers and hooks, GLB, or the edit passed in.
 */
#include "core/frame/frame.h"

#include <stdio.h>
#include <string.h>

#include "core/frame/hostinfo.h"
#include "core/frame/options.h"

VhGlobalFunc *GLB = nullptr;
int stBuildNumber = 2519;
const char *servName_LWSTATEQUERYFUNCS = VH_STATEQUERY_OLD;
const char *servName_LWOBJECTFUNCS = VH_OBJECTFUNCS_OLD;
const char *servName_LWSURFACEFUNCS = VH_SURFACEFUNCS_OLD;
VhXPanelFuncs *xpanf = nullptr;
VhStateQuery *query = nullptr;
VhObjectFuncs *objfunc = nullptr;
VhSurfaceFuncs *surffunc = nullptr;
VhXPanelID xpanelID = nullptr;

namespace {

// Fetches one service when the tool needs it; false when the host lacks it.
template <typename T>
bool fetchService(VhGlobalFunc *global, bool needed, const char *name, T *&out)
{
    // Nothing is fetched for a service the tool does not need: out keeps the value it came in
    // with, and the call counts as success.
    if (!needed) return true;
    out = static_cast<T *>(global(name, 0));
    return out != nullptr;
}

} // namespace

int activateToolFrame(const ToolFrame &tool, int version, VhGlobalFunc *global, void *local)
{
    if (version != VH_TOOL_INTERFACE_VERSION) return VH_AFUNC_BADVERSION;
    GLB = global;

    stBuildNumber = getBuildNumber(global);
    // Same host, same answer at every activation: the names follow the build.
    bool newer = stBuildNumber >= FRAME_NEWER_SERVICES_BUILD;
    servName_LWSTATEQUERYFUNCS = newer ? VH_STATEQUERY_NEW : VH_STATEQUERY_OLD;
    servName_LWOBJECTFUNCS = newer ? VH_OBJECTFUNCS_NEW : VH_OBJECTFUNCS_OLD;
    servName_LWSURFACEFUNCS = newer ? VH_SURFACEFUNCS_NEW : VH_SURFACEFUNCS_OLD;

    // Fetched into locals and stored only when all are present, so a tool
    // that fails to activate leaves the services of the others in place.
    VhXPanelFuncs *panelFuncs = nullptr;
    // Seeded with the current globals, so a service this tool does not need is stored back
    // unchanged rather than cleared to null.
    VhStateQuery *stateQuery = query;
    VhSurfaceFuncs *surfaceFuncs = surffunc;
    VhObjectFuncs *objectFuncs = objfunc;
    if (!fetchService(global, true, VH_XPANEL_SERVICE, panelFuncs) ||
        !fetchService(global, tool.services & FRAME_NEEDS_STATEQUERY, servName_LWSTATEQUERYFUNCS, stateQuery) ||
        !fetchService(global, tool.services & FRAME_NEEDS_SURFACES, servName_LWSURFACEFUNCS, surfaceFuncs) ||
        !fetchService(global, tool.services & FRAME_NEEDS_OBJECTS, servName_LWOBJECTFUNCS, objectFuncs))
        return VH_AFUNC_BADGLOBAL;
    xpanf = panelFuncs;
    query = stateQuery;
    surffunc = surfaceFuncs;
    objfunc = objectFuncs;

    // The file is read only on the first activation of a module load, but the clamp runs every
    // time; it must follow the load because loaded values are unchecked.
    loadCfgFile(global);
    clampOptionGlobals();

    // Runs before the memset, which would otherwise wipe the pointers to what an earlier
    // activation left in the record.
    if (tool.releaseRecord) tool.releaseRecord();
    memset(tool.instance, 0, tool.instanceSize);
    // Truncated to FRAME_VERSION_CHARS - 1 characters; 1.08 prints as "1.08".
    snprintf(tool.versionText, FRAME_VERSION_CHARS, "%0.2f", tool.version);
    if (tool.loadRecord) tool.loadRecord();
    if (tool.buildDrawingData) tool.buildDrawingData();
    *tool.testCode = tool.firstTestCode;
    *tool.dirty = 1;

    VhMeshEditToolRecord *record = static_cast<VhMeshEditToolRecord *>(local);
    record->instance = tool.instance;
    VhToolFuncs *slots = record->tool;
    *slots = tool.funcs;
    // Without handleSlots these four slots are nulled even where tool.funcs sets them.
    if (!tool.handleSlots) {
        slots->count = nullptr;
        slots->handle = nullptr;
        slots->start = nullptr;
        slots->adjust = nullptr;
    }
    record->test = tool.test;
    record->build = tool.build;
    record->end = tool.end;
    return VH_AFUNC_OK;
}

int answerDirty(const ToolFrame &tool) { return *tool.dirty ? VH_DIRTY_REDRAW : VH_DIRTY_NONE; }

int answerTest(const ToolFrame &tool) { return *tool.testCode | tool.testHighBits; }

void handleToolEvent(const ToolFrame &tool, int code)
{
    if (tool.eventRule == FRAME_EVENT_IGNORE) return;
    // The options are reset before the stroke, so resetStroke already sees the default option
    // values.
    if (code == VH_EVCODE_RESET) {
        if (tool.resetOptions) tool.resetOptions();
        if (tool.resetStroke) tool.resetStroke();
    } else if (code == VH_EVCODE_DROP && tool.eventRule == FRAME_EVENT_RESET_DROP_REJECT) {
        *tool.testCode = VH_TACT_REJECT;
    }
}

void endToolStroke(const ToolFrame &tool, int keep)
{
    *tool.testCode = VH_TACT_NOTHING;
    if (tool.freeStrokeData) tool.freeStrokeData(keep);
    if (tool.storeOptions) tool.storeOptions();
}

void finishTool(const ToolFrame &tool)
{
    if (tool.freeToolData) tool.freeToolData();
    // Uses the stored GLB; before any activation it is null, and nothing is written.
    saveCfgFile(GLB);
}

void closeToolBuild(const ToolFrame &tool, VhMeshEditOp *edit, int selectionMode)
{
    edit->done(edit->state, 0, selectionMode);
    *tool.testCode = VH_TACT_NOTHING;
}

int polScanEmpty(void *, const VhPolygonInfo *) { return 0; }

void runEmptyPolygonScan(VhMeshEditOp *edit) { edit->polyScan(edit->state, polScanEmpty, nullptr, VH_LAYERS_FG); }

// GLB is checked first, so before any activation this answers false without calling the host.
bool isJapaneseHost(void) { return GLB && getLangIDForLW(GLB) == VH_LANG_JAPANESE; }
