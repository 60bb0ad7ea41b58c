// A scripted tool for the session tests: its activation fills the host's
// tool record as a module's would, and its callbacks answer what the test
// set in `fake`.
//
// Press: test code = downCode, answer downAnswer. Move and adjust: count
// the ones that arrive while a redraw or a build is pending (busy); unless
// guarded and busy, remember the drag delta's x and set test code 1 (a
// guarded fake ignores a busy move, as the module's tools do). Release: test code upCode. Every build
// moves the foreground's first point to its position at the edit's start
// plus (dragX, 0, 0), runs moreScans when set and closes the operation
// (test code 0, dirty 1). Draw
// clears the dirty flag unless stickyDirty, and draws a move-to at the last
// event position and a circle of radius 0.5. End clears the test code.
#pragma once

#include "host/core/host.h"

#include <vector>

namespace fake {

struct FakeTool {
    int testCode = 0;
    int dirty = 1;
    int downCode = VH_TACT_UPDATE;
    int downAnswer = 1;
    int upCode = VH_TACT_ACCEPT;
    bool stickyDirty = false;
    bool guard = false;
    bool handles = false;
    int handleCount = 0;
    double handlePos[3] = {0, 0, 0};
    bool handleWrites = true; // false: handle answers without writing a position
    int startAnswer = 0;
    double dragX = 0;
    double lastPos[3] = {0, 0, 0};
    std::vector<int> endKeeps;
    int movesTaken = 0;     // moves and adjustments acted on
    int movesWhileBusy = 0; // moves and adjustments that came while busy
    std::vector<int> adjustIndices;
    std::vector<VhToolEvent> adjustEvents;
    int doneCount = 0;
    void (*moreScans)(VhMeshEditOp *) = nullptr; // scans of the test's own, run by every build
};

inline FakeTool tool;

inline void onDone(void *) { ++tool.doneCount; }
inline void onDraw(void *, VhWireDraw *d)
{
    if (!tool.stickyDirty) tool.dirty = 0;
    float p[3] = {(float)tool.lastPos[0], (float)tool.lastPos[1], (float)tool.lastPos[2]};
    d->moveTo(d->data, p, 0);
    d->circle(d->data, 0.5, 101);
}
inline const char *onHelp(void *, VhToolEvent *) { return "Fake"; }
inline int onDirty(void *) { return tool.dirty ? VH_DIRTY_REDRAW : VH_DIRTY_NONE; }
inline int onCount(void *, VhToolEvent *) { return tool.handleCount; }
inline int onHandle(void *, VhToolEvent *, int i, double pos[3])
{
    if (tool.handleWrites)
        for (int k = 0; k < 3; ++k) pos[k] = tool.handlePos[k];
    return i + 1;
}
inline void remember(const VhToolEvent *e)
{
    for (int k = 0; k < 3; ++k) tool.lastPos[k] = e->position[k];
}
inline int onStart(void *, VhToolEvent *e)
{
    remember(e);
    return tool.startAnswer;
}
// Counts a move or adjustment; false when the guard ignores it.
inline bool takeMove()
{
    bool busy = tool.dirty || tool.testCode != VH_TACT_NOTHING;
    if (busy) ++tool.movesWhileBusy;
    if (busy && tool.guard) return false;
    ++tool.movesTaken;
    return true;
}
inline int onAdjust(void *, VhToolEvent *e, int index)
{
    if (!takeMove()) return index;
    tool.adjustIndices.push_back(index);
    tool.adjustEvents.push_back(*e);
    remember(e);
    tool.dragX = e->delta[0];
    tool.testCode = VH_TACT_UPDATE;
    return index + 1;
}
inline int onDown(void *, VhToolEvent *e)
{
    remember(e);
    tool.dragX = 0;
    tool.testCode = tool.downCode;
    tool.dirty = 1;
    return tool.downAnswer;
}
inline void onMove(void *, VhToolEvent *e)
{
    if (!takeMove()) return;
    remember(e);
    tool.dragX = e->delta[0];
    tool.testCode = VH_TACT_UPDATE;
}
inline void onUp(void *, VhToolEvent *e)
{
    remember(e);
    tool.testCode = tool.upCode;
    tool.dirty = 1;
}
inline void onEvent(void *, int) {}
inline int onTest(void *) { return tool.testCode | 0x1000000; }

struct FirstPoint {
    VhPointID id = nullptr;
    double pos[3];
};
inline int firstPoint(void *data, const VhPointInfo *info)
{
    FirstPoint *f = static_cast<FirstPoint *>(data);
    f->id = info->id;
    for (int k = 0; k < 3; ++k) f->pos[k] = info->position[k];
    return 1;
}
inline const char *onBuild(void *, VhMeshEditOp *op)
{
    FirstPoint f;
    op->pointScan(op->state, firstPoint, &f, VH_LAYERS_FG);
    if (f.id) {
        double p[3] = {f.pos[0] + tool.dragX, f.pos[1], f.pos[2]};
        op->pointMove(op->state, f.id, p);
    }
    if (tool.moreScans) tool.moreScans(op);
    op->done(op->state, 0, 0);
    tool.testCode = VH_TACT_NOTHING;
    tool.dirty = 1;
    return nullptr;
}
inline void onEnd(void *, int keep)
{
    tool.endKeeps.push_back(keep);
    tool.testCode = VH_TACT_NOTHING;
}

inline int activate(int version, VhGlobalFunc *, void *local, void *)
{
    if (version != VH_TOOL_INTERFACE_VERSION) return VH_AFUNC_BADVERSION;
    VhMeshEditToolRecord *r = static_cast<VhMeshEditToolRecord *>(local);
    r->instance = &tool;
    *r->tool = VhToolFuncs{onDone,  onDraw, onHelp, onDirty, nullptr, nullptr, nullptr,
                           nullptr, onDown, onMove, onUp,    onEvent, nullptr};
    if (tool.handles) {
        r->tool->count = onCount;
        r->tool->handle = onHandle;
        r->tool->start = onStart;
        r->tool->adjust = onAdjust;
    }
    r->test = onTest;
    r->build = onBuild;
    r->end = onEnd;
    return VH_AFUNC_OK;
}

// A server whose activation is the fake's; `setup` is the tool's state at
// activation (test code 0, dirty 1 unless set otherwise).
inline const vhost::Server &server()
{
    static vhost::Server s{0, VH_TOOL_CLASS, "Fake", "Fake Tool", activate, {}};
    return s;
}

inline void reset(const FakeTool &setup = FakeTool()) { tool = setup; }

} // namespace fake
