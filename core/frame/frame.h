// The activation and callback frame that every tool shares. Each tool
// describes itself once in a ToolFrame row; its activation function and its
// done, help, dirty, test, event and end callbacks hand that row to the
// functions below.
//
// The host services and the global function live in one set of module
// globals shared by all tools. Every activation stores the same host's
// global function and build number, and fetches the services it needs by the
// same build-dependent names, so each tool sees exactly what a set of its own
// would hold.
#ifndef VARNOCK_CORE_FRAME_H
#define VARNOCK_CORE_FRAME_H

#include <stddef.h>

#include "vh_module.h"
#include "vh_panel.h"
#include "vh_services.h"
#include "vh_tool.h"

// Length of the version text field in every tool record, terminator included.
constexpr int FRAME_VERSION_CHARS = 16;
// Version shown by every tool but Strapcut.
constexpr double FRAME_TOOL_VERSION = 1.08;
// First host build that offers the newer state query, object and surface services.
constexpr int FRAME_NEWER_SERVICES_BUILD = 3211;

// Services a tool needs besides the XPanel functions (ToolFrame::services).
enum : unsigned {
    FRAME_NEEDS_STATEQUERY = 1u,
    FRAME_NEEDS_SURFACES = 2u,
    FRAME_NEEDS_OBJECTS = 4u,
};

// How a tool's event callback treats the host's event codes.
enum FrameEventRule {
    FRAME_EVENT_RESET,             // code 1 resets (options, then stroke); others ignored
    FRAME_EVENT_RESET_DROP_REJECT, // as above, and code 0 sets the pending code to reject (3)
    FRAME_EVENT_IGNORE,            // every code ignored
};

// Selection mode of a build's closing done: every build passes it but the
// cuts of the Knife and Strapcut, which pass their own.
constexpr int FRAME_DONE_SELECTION_DEFAULT = 0;

// One tool's row of the frame table, written with named fields. Fields with
// a default may be left out: a hook left out means "nothing to do".
struct ToolFrame {
    // The tool's static record (stInstData): the host's instance, zeroed at
    // activation, and the frame fields inside it.
    void *instance;
    size_t instanceSize;
    char *versionText; // FRAME_VERSION_CHARS bytes inside the record
    int *testCode;     // pending action code inside the record (VH_TACT_*)
    int *dirty;        // dirty flag inside the record

    // What the frame does for the tool.
    unsigned services;    // FRAME_NEEDS_* bits
    int testHighBits;     // OR'd into every test answer
    double version;       // printed with "%0.2f" into versionText
    const char *helpText; // fixed help line; null when the tool answers its own
    FrameEventRule eventRule = FRAME_EVENT_RESET;
    int firstTestCode = VH_TACT_NOTHING; // pending code right after activation (Strapcut: update)
    bool handleSlots = false;            // count, handle, start and adjust are registered

    // Hooks.
    void (*loadRecord)(void) = nullptr;         // activation: option globals and fixed fields into the zeroed record
    void (*buildDrawingData)(void) = nullptr;   // activation: the drawing data (tools that draw a brush)
    void (*releaseRecord)(void) = nullptr;      // activation, before the record is zeroed: what an
                                                // earlier activation left in it (mesh and drawing data)
    void (*resetOptions)(void) = nullptr;       // event code 1: default options into the option globals and the record
    void (*resetStroke)(void) = nullptr;        // event code 1, after resetOptions: the pending code, the
                                                // dirty flag and the stroke and mesh data, as the tool resets them
    void (*storeOptions)(void) = nullptr;       // end and panel set: the record's options into the option
                                                // globals, and nothing else
    void (*freeStrokeData)(int keep) = nullptr; // end, before storeOptions: the stroke's data,
                                                // kept or freed by the host's keep as the tool does
    void (*freeToolData)(void) = nullptr;       // done: the tool's mesh and drawing data

    // Handed to the host.
    VhToolFuncs funcs; // the thirteen slots
    int (*test)(void *inst);
    const char *(*build)(void *inst, VhMeshEditOp *edit);
    void (*end)(void *inst, int keep);
};

// Module globals of the frame.
extern VhGlobalFunc *GLB; // the host's global function, kept for the callbacks
extern int stBuildNumber; // host build number, 2519 until an activation asks
extern const char *servName_LWSTATEQUERYFUNCS;
extern const char *servName_LWOBJECTFUNCS;
extern const char *servName_LWSURFACEFUNCS;
extern VhXPanelFuncs *xpanf;
extern VhStateQuery *query;
extern VhObjectFuncs *objfunc;
extern VhSurfaceFuncs *surffunc;
extern VhXPanelID xpanelID; // the panel made by the last Panel callback, or null

// Activates a tool: 1 for an interface version other than 4 (nothing
// touched), 2 when a service is missing (global function and build number
// stored, services and record untouched), else loads the settings, clamps
// the options, fills the record and the host's tool record and answers 0.
int activateToolFrame(const ToolFrame &tool, int version, VhGlobalFunc *global, void *local);

// Dirty answer: 3 while the record's dirty flag is set, else 0.
int answerDirty(const ToolFrame &tool);
// Test answer: the pending code OR'd with the tool's high bits.
int answerTest(const ToolFrame &tool);
// Event callback by the tool's event rule: code 1 resets the options, then
// the stroke.
void handleToolEvent(const ToolFrame &tool, int code);
// End callback: pending code 0, the stroke's data by keep, then the options
// back into the option globals.
void endToolStroke(const ToolFrame &tool, int keep);
// Done callback: frees the tool's data, then writes the settings file.
void finishTool(const ToolFrame &tool);
// Closes a build's edit (no error, the given selection mode) and clears the
// pending code.
void closeToolBuild(const ToolFrame &tool, VhMeshEditOp *edit, int selectionMode);
// Polygon-scan callback that reads nothing and answers 0 (go on).
int polScanEmpty(void *data, const VhPolygonInfo *polygon);
// The polygon scan over the foreground with polScanEmpty that the later
// builds of a stroke run before they write: the host sees the same calls
// at every build of a stroke, whatever the tool still needs to read.
void runEmptyPolygonScan(VhMeshEditOp *edit);
// True when the host's language is Japanese (1041).
bool isJapaneseHost(void);

#endif
