// One Translate drag on a dense sphere, timed phase by phase: the tool's
// stages (collection, pick, flood, each build's writes, the end of the
// drag) called directly against the stand-in host, and the host's own work
// apart (rolling a build back, closing it, its share of the scans and
// writes). Each phase is reported as a counter in milliseconds per drag,
// next to the whole drag's time, so that a step growing faster than the
// mesh shows by name. Page faults are counted too: a first touch of fresh
// memory costs a kernel fault per 4 KB page.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "fixtures.h"
#include "mesh_store.h"
#include "tools/touch/translate/translate_drag.h"
#include "tools/touch/translate/translate_mesh.h"

namespace {

using namespace translate_tool;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Minor page faults of the process so far: a first touch of fresh memory.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

VhToolEvent frontEvent(double x, double y)
{
    VhToolEvent ev{};
    ev.position[0] = x;
    ev.position[1] = y;
    ev.position[2] = 10;
    ev.viewDir[2] = -1;
    ev.axisH[0] = 0.01;
    ev.axisV[1] = -0.01;
    ev.axisThird[2] = 0.01;
    return ev;
}

// Host share of the writes: every pointMove of a build, timed one by one.
const VhMeshEditOp *realOp = nullptr;
double writeMs = 0;
int timedPointMove(VhEditState s, VhPointID id, const double pos[3])
{
    Clock::time_point t0 = Clock::now();
    int r = realOp->pointMove(s, id, pos);
    writeMs += msSince(t0);
    return r;
}

// Host share of the collection: the scan the tool runs, with a callback that
// asks only what the tool asks (each corner's information, the normal).
int hostReads(void *data, const VhPolygonInfo *info)
{
    VhMeshEditOp *edit = static_cast<VhMeshEditOp *>(data);
    const int n = info->numPoints;
    VhPointID corners[64];
    const VhPolygonID id = info->id;
    if (n > 64) return 0;
    memcpy(corners, info->points, sizeof(VhPointID) * (size_t)n);
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(edit->pointInfo(edit->state, corners[i]));
    double normal[3];
    benchmark::DoNotOptimize(edit->polyNormal(edit->state, id, normal));
    return 0;
}

enum Phase {
    kHostRead, // host: a scan with point information and normals, as the collection asks
    kBegin1,   // host: the first build's start
    kCollect,  // tool: collectMesh (its scan, the host calls in it included)
    kViewPick, // tool: view coordinates and the nearest polygon
    kFlood,    // tool: the connected piece
    kApply1,   // tool: the first build's writes, host pointMove excluded
    kWrite1,   // host: the first build's pointMove calls
    kEnd1,     // host: done and the end of the first build
    kBegin2,   // host: rolling the first build back at the second
    kApply2,   // tool: the second build's writes, host pointMove excluded
    kWrite2,   // host: the second build's pointMove calls
    kEnd2,     // host: done, end of build and rejecting the edit
    kClear,    // tool: clearMeshData at the end of the drag
    kPhaseCount,
};
const char *const kPhaseNames[kPhaseCount] = {
    "hostRead", "begin1", "collect", "viewPick", "flood", "apply1", "write1",
    "end1",     "begin2", "apply2",  "write2",   "end2",  "clear",
};

// One whole drag, each phase's time added to total and its page faults
// to faults. False when nothing was
// collected or picked.
bool timeDrag(vhmesh::MeshStore &store, TranslateToolState &st, double total[kPhaseCount], double faults[kPhaseCount])
{
    {
        double ms[kPhaseCount] = {};
        long pf[kPhaseCount] = {};
        Clock::time_point t;
        long f0 = 0;

        VhMeshEditOp *op = store.beginBuild();
        t = Clock::now();
        f0 = minorFaults();
        op->polyScan(op->state, hostReads, op, VH_LAYERS_FG);
        ms[kHostRead] = msSince(t);
        pf[kHostRead] = minorFaults() - f0;
        op->done(op->state, 0, 0);
        store.endBuild();
        store.reject();

        t = Clock::now();
        f0 = minorFaults();
        store.beginEdit();
        op = store.beginBuild();
        ms[kBegin1] = msSince(t);
        pf[kBegin1] = minorFaults() - f0;
        VhMeshEditOp timed = *op;
        realOp = op;
        timed.pointMove = timedPointMove;
        st.edit = &timed;

        VhToolEvent ev = frontEvent(0.1, 0.1);
        st.drag = beginDrag(ev);
        t = Clock::now();
        f0 = minorFaults();
        if (!collectMesh(&st)) return false;
        ms[kCollect] = msSince(t);
        pf[kCollect] = minorFaults() - f0;
        t = Clock::now();
        f0 = minorFaults();
        TranslatePolygon *clicked = getClickedNearPol(&st);
        ms[kViewPick] = msSince(t);
        pf[kViewPick] = minorFaults() - f0;
        t = Clock::now();
        f0 = minorFaults();
        if (!clicked || !getClickedMesh(&st, clicked)) return false;
        ms[kFlood] = msSince(t);
        pf[kFlood] = minorFaults() - f0;
        st.drag = placeDragOnPiece(st.drag, OP_MOVE, st.pickedPoints, st.clickedDepth, clicked->depth, clicked->depth);

        writeMs = 0;
        t = Clock::now();
        f0 = minorFaults();
        applyDrag(&st);
        ms[kWrite1] = writeMs;
        ms[kApply1] = msSince(t) - writeMs;
        // A move allocates nothing in the tool: the faults are the host's writes.
        pf[kWrite1] = minorFaults() - f0;
        t = Clock::now();
        f0 = minorFaults();
        op->done(op->state, 0, 0);
        store.endBuild();
        ms[kEnd1] = msSince(t);
        pf[kEnd1] = minorFaults() - f0;

        ev.position[0] = st.drag.current[0] + 0.1;
        ev.position[1] = st.drag.current[1];
        ev.position[2] = st.drag.current[2];
        st.drag = adjustDrag(st.drag, OP_MOVE, ev);
        t = Clock::now();
        f0 = minorFaults();
        op = store.beginBuild();
        ms[kBegin2] = msSince(t);
        pf[kBegin2] = minorFaults() - f0;
        timed = *op;
        realOp = op;
        timed.pointMove = timedPointMove;
        st.edit = &timed;
        writeMs = 0;
        t = Clock::now();
        f0 = minorFaults();
        applyDrag(&st);
        ms[kWrite2] = writeMs;
        ms[kApply2] = msSince(t) - writeMs;
        pf[kWrite2] = minorFaults() - f0;
        t = Clock::now();
        f0 = minorFaults();
        op->done(op->state, 0, 0);
        store.endBuild();
        store.reject();
        ms[kEnd2] = msSince(t);
        pf[kEnd2] = minorFaults() - f0;
        st.edit = nullptr;

        t = Clock::now();
        f0 = minorFaults();
        clearMeshData(&st);
        ms[kClear] = msSince(t);
        pf[kClear] = minorFaults() - f0;
        for (int i = 0; i < kPhaseCount; ++i) {
            total[i] += ms[i];
            faults[i] += pf[i];
        }
    }
    return true;
}

// Drags on a sphere of n segments, each iteration one drag. A warm run drags
// once before timing, so the host's user-data blocks and the tool's kept
// arrays exist; a cold run times the first drag on a freshly built mesh.
void runPhases(benchmark::State &state, bool warm)
{
    const int n = (int)state.range(0);
    double total[kPhaseCount] = {}, faults[kPhaseCount] = {};
    static TranslateToolState st;
    if (warm) {
        vhmesh::MeshStore store;
        vhmesh::buildUvSphere(store, n, n / 2, 1.0);
        st = TranslateToolState{};
        initDeleteMarker(&st.marker);
        st.operation = st.effectiveOperation = OP_MOVE;
        st.button = BUTTON_LEFT;
        double ignored[kPhaseCount] = {}, ignoredFaults[kPhaseCount] = {};
        bool ok = timeDrag(store, st, ignored, ignoredFaults);
        for (auto _ : state)
            if (ok) ok = timeDrag(store, st, total, faults);
        if (!ok) state.SkipWithError("nothing collected or picked");
        destroyMeshData(&st);
    } else {
        for (auto _ : state) {
            state.PauseTiming();
            auto store = std::make_unique<vhmesh::MeshStore>();
            vhmesh::buildUvSphere(*store, n, n / 2, 1.0);
            st = TranslateToolState{};
            initDeleteMarker(&st.marker);
            st.operation = st.effectiveOperation = OP_MOVE;
            st.button = BUTTON_LEFT;
            state.ResumeTiming();
            if (!timeDrag(*store, st, total, faults)) state.SkipWithError("nothing collected or picked");
            state.PauseTiming();
            destroyMeshData(&st);
            store.reset();
            state.ResumeTiming();
        }
    }
    const double runs = state.iterations() ? (double)state.iterations() : 1.0;
    double allFaults = 0;
    for (int i = 0; i < kPhaseCount; ++i) {
        state.counters[kPhaseNames[i]] = total[i] / runs;
        allFaults += faults[i];
    }
    // Page faults per drag: in all, and in each phase that had any.
    state.counters["faults"] = allFaults / runs;
    for (int i = 0; i < kPhaseCount; ++i)
        if (faults[i] > 0) state.counters[std::string("pf_") + kPhaseNames[i]] = faults[i] / runs;
}

void BM_TranslatePhasesWarm(benchmark::State &state) { runPhases(state, true); }
void BM_TranslatePhasesCold(benchmark::State &state) { runPhases(state, false); }

} // namespace

BENCHMARK(BM_TranslatePhasesWarm)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslatePhasesCold)->RangeMultiplier(2)->Range(64, 512)->Iterations(3)->Unit(benchmark::kMillisecond);
