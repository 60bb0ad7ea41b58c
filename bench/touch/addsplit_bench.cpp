// VRK Add Points and VRK Split on grids of 100 x 100, 316 x 316 and
// 1000 x 1000 unit quads in a perspective view from above, with No Depth
// off (so every pick also looks for the front polygon): a press (the press
// callback and its build, which reads what the tool needs from the mesh)
// and one move (the move callback and its build), each iteration rolled
// back so that every press meets the same mesh.
//
// Counters, per press and per move:
//   *_module_ms  the tool's callbacks and scan callbacks, less the host
//                operations they call
//   *_host_ms    the host operations the build calls (scans without the
//                tool's callbacks, queries, writes)
//   *_loop_ms    the host's edit around the build: rolling back the previous
//                build and checking this one
//   *_host_calls host operations the build calls
// Every host operation goes through a timing wrapper, whose clock reads add
// to both sides (a few tens of nanoseconds per call).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "fixtures.h"
#include "host/core/host.h"
#include "mesh_store.h"
#include "view.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Bucket { kModule, kHost, kLoop, kBuckets };

// Charges the time since the last switch to the bucket being left.
struct Meter {
    Bucket mode = kLoop;
    Clock::time_point last = Clock::now();
    double ns[kBuckets] = {0, 0, 0};
    long hostCalls = 0;

    Bucket enter(Bucket b)
    {
        const Clock::time_point t = Clock::now();
        ns[mode] += std::chrono::duration<double, std::nano>(t - last).count();
        last = t;
        const Bucket prev = mode;
        mode = b;
        return prev;
    }
    void reset()
    {
        enter(kLoop);
        ns[kModule] = ns[kHost] = ns[kLoop] = 0;
        hostCalls = 0;
    }
};
Meter meter;
VhMeshEditOp realOp;

template <typename F, F VhMeshEditOp::*M>
struct Timed;
template <typename R, typename... A, R (*VhMeshEditOp::*M)(A...)>
struct Timed<R (*)(A...), M> {
    static R call(A... a)
    {
        const Bucket prev = meter.enter(kHost);
        ++meter.hostCalls;
        if constexpr (std::is_void_v<R>) {
            (realOp.*M)(a...);
            meter.enter(prev);
        } else {
            R r = (realOp.*M)(a...);
            meter.enter(prev);
            return r;
        }
    }
};

// Scan callbacks run in the module.
template <typename Info>
struct ScanContext {
    int (*fn)(void *, Info);
    void *data;
};
template <typename Info>
int scanThunk(void *data, Info info)
{
    const ScanContext<Info> *c = static_cast<const ScanContext<Info> *>(data);
    const Bucket prev = meter.enter(kModule);
    const int r = c->fn(c->data, info);
    meter.enter(prev);
    return r;
}
template <typename Info, int (*VhMeshEditOp::*M)(VhEditState, int (*)(void *, Info), void *, int)>
int timedScan(VhEditState s, int (*fn)(void *, Info), void *data, int layers)
{
    ScanContext<Info> c = {fn, data};
    const Bucket prev = meter.enter(kHost);
    ++meter.hostCalls;
    const int r = (realOp.*M)(s, scanThunk<Info>, &c, layers);
    meter.enter(prev);
    return r;
}
template <typename Info, int (*VhMeshEditOp::*M)(VhEditState, int (*)(void *, Info), void *, int, int)>
int timedFastScan(VhEditState s, int (*fn)(void *, Info), void *data, int layers, int selected)
{
    ScanContext<Info> c = {fn, data};
    const Bucket prev = meter.enter(kHost);
    ++meter.hostCalls;
    const int r = (realOp.*M)(s, scanThunk<Info>, &c, layers, selected);
    meter.enter(prev);
    return r;
}

#define VRK_TIMED(field) op.field = Timed<decltype(VhMeshEditOp::field), &VhMeshEditOp::field>::call

void wrapOperation(VhMeshEditOp &op)
{
    VRK_TIMED(done);
    VRK_TIMED(pointCount);
    VRK_TIMED(polyCount);
    op.pointScan = timedScan<const VhPointInfo *, &VhMeshEditOp::pointScan>;
    op.polyScan = timedScan<const VhPolygonInfo *, &VhMeshEditOp::polyScan>;
    op.edgeScan = timedScan<const VhEdgeInfo *, &VhMeshEditOp::edgeScan>;
    op.fastPointScan = timedFastScan<VhPointID, &VhMeshEditOp::fastPointScan>;
    op.fastPolyScan = timedFastScan<VhPolygonID, &VhMeshEditOp::fastPolyScan>;
    VRK_TIMED(pointInfo);
    VRK_TIMED(polyInfo);
    VRK_TIMED(polyNormal);
    VRK_TIMED(pointPos);
    VRK_TIMED(addPoint);
    VRK_TIMED(addIPoint);
    VRK_TIMED(addPoly);
    VRK_TIMED(remPoint);
    VRK_TIMED(remPoly);
    VRK_TIMED(pointMove);
    VRK_TIMED(polyPoints);
    VRK_TIMED(polySetTag);
    VRK_TIMED(polyGetTag);
    VRK_TIMED(selectVMap);
    VRK_TIMED(pointVGet);
    VRK_TIMED(pointVPGet);
    VRK_TIMED(pointVPSet);
    VRK_TIMED(pointVSet);
    VRK_TIMED(pointVSetCurrent);
    VRK_TIMED(vMapLookup);
    VRK_TIMED(vMapExists);
    VRK_TIMED(edgePolys);
    VRK_TIMED(pointEdges);
    VRK_TIMED(polyPointList);
    VRK_TIMED(edgePoint1);
    VRK_TIMED(edgePoint2);
    VRK_TIMED(pointLayer);
    VRK_TIMED(polyLayer);
    VRK_TIMED(edgeLayer);
    VRK_TIMED(setLayer);
    VRK_TIMED(polyUserData);
}

struct StoreScene : vhost::Scene {
    const vhmesh::MeshStore *store = nullptr;
    int numVMaps(uint32_t type) override { return store->vmapCount(type); }
    const char *vmapName(uint32_t type, int index) override { return store->vmapName(type, index); }
};

// Builds through the meter: the module's time and the host's apart.
const char *meteredBuild(vhost::Tool &tool, VhMeshEditOp *edit)
{
    realOp = *edit;
    VhMeshEditOp op = *edit;
    wrapOperation(op);
    const Bucket prev = meter.enter(kModule);
    const char *r = tool.build(&op);
    meter.enter(prev);
    return r;
}

enum ToolKind { kAddPoints, kSplit };
const int kGridSide[] = {100, 316, 1000};
constexpr int kImage = 640;

struct Phase {
    double module = 0, host = 0, loop = 0, calls = 0;
    void add(const Meter &m)
    {
        module += m.ns[kModule];
        host += m.ns[kHost];
        loop += m.ns[kLoop];
        calls += (double)m.hostCalls;
    }
};

// Arguments: tool, grid index.
void BM_PressAndMove(benchmark::State &state)
{
    const ToolKind kind = (ToolKind)state.range(0);
    const int n = kGridSide[state.range(1)];
    vhmesh::MeshStore store;
    vhmesh::buildGrid(store, n, n, 1.0);
    // Room for the elements the builds add, so that no iteration pays for
    // the store's one-off growth of its full arrays.
    store.reserve(64, 64);
    const double c = n / 2;
    // Looking down at the grid's middle from above and in front.
    const double camera[3] = {c + 0.3, 9, c - 6}, target[3] = {c, 0, c};
    const vhsession::View view = vhsession::View::perspective(camera, target, 45, kImage, kImage);

    std::string dir = (std::filesystem::temp_directory_path() / "varnock-bench-XXXXXX").string();
    if (!mkdtemp(&dir[0])) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string error;
    std::unique_ptr<vhost::Module> module = vhost::Module::load(vhost::Module::defaultPath(), &error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    vhost::Host host;
    StoreScene scene;
    scene.store = &store;
    host.setSettingsDir(dir);
    host.setScene(&scene);
    vhost::Tool tool(host, *module->find(kind == kAddPoints ? "VRK Add Points" : "VRK Split"));
    tool.activate();

    // Add Points: press near the middle of an edge, move along it. Split:
    // press on a grid point, move to the opposite corner of a quad.
    const double pressAt[3] = {kind == kAddPoints ? c + 0.45 : c, 0, c + (kind == kAddPoints ? 0.02 : 0)};
    const double moveTo[3] = {kind == kAddPoints ? c + 0.6 : c + 1, 0, kind == kAddPoints ? c : c + 1};
    double px0, py0, px1, py1;
    vhsession::modelToPixel(view, pressAt, &px0, &py0);
    vhsession::modelToPixel(view, moveTo, &px1, &py1);
    const int x0 = (int)std::lround(px0), y0 = (int)std::lround(py0);
    const int x1 = (int)std::lround(px1), y1 = (int)std::lround(py1);

    Phase press, move;
    bool changed = true;
    for (auto _ : state) {
        VhToolEvent down = vhsession::makeToolEvent(view, x0, y0, x0, y0, 0);
        VhToolEvent drag = vhsession::makeToolEvent(view, x1, y1, x0, y0, 0);
        meter.reset();
        {
            const Bucket prev = meter.enter(kModule);
            tool.down(&down);
            meter.enter(prev);
        }
        store.beginEdit();
        meteredBuild(tool, store.beginBuild());
        store.endBuild();
        meter.enter(kLoop);
        press.add(meter);
        tool.draw(view.eventIndex());

        meter.reset();
        {
            const Bucket prev = meter.enter(kModule);
            tool.move(&drag);
            meter.enter(prev);
        }
        meteredBuild(tool, store.beginBuild());
        store.endBuild();
        meter.enter(kLoop);
        move.add(meter);
        changed = changed && store.journalSize() > 0;

        tool.draw(view.eventIndex());
        tool.up(&drag);
        store.reject();
        tool.end(0);
    }
    tool.done();
    module.reset();
    std::filesystem::remove_all(dir);
    if (!changed) state.SkipWithError("the move's build changed nothing");
    const double it = (double)state.iterations();
    state.counters["quads"] = (double)n * n;
    state.counters["press_module_ms"] = press.module / it / 1e6;
    state.counters["press_host_ms"] = press.host / it / 1e6;
    state.counters["press_loop_ms"] = press.loop / it / 1e6;
    state.counters["press_host_calls"] = press.calls / it;
    state.counters["move_module_ms"] = move.module / it / 1e6;
    state.counters["move_host_ms"] = move.host / it / 1e6;
    state.counters["move_loop_ms"] = move.loop / it / 1e6;
    state.counters["move_host_calls"] = move.calls / it;
}

// The stand-in host's edge queries that both tools make per element (point
// edges, edge polygons, edge ends and layer)
// on 1,000 points in the grid's middle: the time per query stays flat as
// the grid grows.
void BM_EdgeQueries(benchmark::State &state)
{
    const int n = kGridSide[state.range(0)];
    vhmesh::MeshStore store;
    const vhmesh::FixtureMesh grid = vhmesh::buildGrid(store, n, n, 1.0);
    std::vector<VhPointID> sample;
    for (int k = 0; k < 1000; ++k) {
        const int i = n / 2 - 16 + k % 32, j = n / 2 - 16 + k / 32;
        sample.push_back(grid.points[(size_t)j * (n + 1) + i]);
    }
    VhMeshEditOp *op = store.beginBuild();
    double queries = 0;
    for (auto _ : state) {
        for (VhPointID p : sample) {
            const VhEdgeID *edges = nullptr;
            const int ne = op->pointEdges(op->state, p, &edges);
            std::vector<VhEdgeID> own(edges, edges + ne);
            queries += 1;
            for (VhEdgeID e : own) {
                const VhPolygonID *polys = nullptr;
                benchmark::DoNotOptimize(op->edgePolys(op->state, e, &polys));
                const VhPointID a = op->edgePoint1(op->state, e), b = op->edgePoint2(op->state, e);
                benchmark::DoNotOptimize(op->edgeLayer(op->state, e));
                benchmark::DoNotOptimize(a);
                benchmark::DoNotOptimize(b);
                queries += 4;
            }
        }
    }
    op->done(op->state, 0, 0);
    store.endBuild();
    store.reject();
    state.counters["quads"] = (double)n * n;
    state.counters["ns_per_query"] =
        benchmark::Counter(queries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_EdgeQueries)->ArgName("grid")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PressAndMove)
    ->ArgNames({"tool", "grid"})
    ->ArgsProduct({{kAddPoints, kSplit}, {0, 1, 2}})
    ->MinTime(8) // several iterations even at 1M quads, past the store's first growth
    ->Unit(benchmark::kMillisecond);
