// VRK Topology through the stand-in host on background grids of 10K, 100K
// and 1M quads (100 x 100, 316 x 316 and 1000 x 1000 quads spanning 10 x 10
// units in the XZ plane), seen from above, 1000 pixels across the grid, with
// 5 strokes drawn across it (2 one way, 3 the other: 2 cells):
//
//   BM_TopologyDragStep   one drag step of a new stroke: adjust, build (the
//                         segment laid on the background, the crossings
//                         found again, every cell made again) and draw; the
//                         step runs 8 pixels across the grid's middle
//   BM_TopologyBuild      one build with the 5 strokes after a panel change
//                         (every cell made again)
//   BM_TopologyStrokeStart the first stroke start of an edit: the build that
//                         copies the background and grids it
//
// Each timed step includes the host's side of the build (rolling back the
// previous build, the operations the tool calls, closing the build). The
// counters split a timed step's thread CPU time: build_ms the build
// callback (with the host operations it calls), host_ms the host's opening
// and closing of the build, draw_ms the draw callback.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <time.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "fixtures.h"
#include "host/core/host.h"
#include "mesh_store.h"

namespace {

constexpr double kExtent = 10.0;
constexpr double kPixel = kExtent / 1000;
constexpr int kBackground = 2;

// The tool event of a pixel-sized view looking down -Y at (x, z).
VhToolEvent topEvent(double x, double z, int flags = 0)
{
    VhToolEvent ev{};
    ev.position[0] = x;
    ev.position[1] = 1;
    ev.position[2] = z;
    ev.viewDir[1] = -1;
    ev.axisH[0] = kPixel;
    ev.axisV[2] = -kPixel;
    ev.axisThird[1] = kPixel;
    ev.viewIndex = 1;
    ev.flags = flags;
    return ev;
}

double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// CPU time of the phases of the timed builds.
struct Phases {
    double build = 0, host = 0, draw = 0;
    int builds = 0;
    bool on = false;
};

// A background grid of n x n quads, the module and VRK Topology active on it.
struct Bench {
    std::string dir;
    vhmesh::MeshStore store;
    std::unique_ptr<vhost::Module> module;
    vhost::Host host;
    std::unique_ptr<vhost::Tool> tool;
    bool ok = false;

    explicit Bench(int n, benchmark::State &state)
    {
        dir = (std::filesystem::temp_directory_path() / "varnock-bench-XXXXXX").string();
        if (!mkdtemp(&dir[0])) {
            state.SkipWithError("no temporary folder");
            return;
        }
        std::string error;
        module = vhost::Module::load(vhost::Module::defaultPath(), &error);
        if (!module) {
            state.SkipWithError(error.c_str());
            return;
        }
        store.defineLayer(kBackground, false);
        vhmesh::FixtureOptions o;
        o.layer = kBackground;
        vhmesh::buildGrid(store, n, n, kExtent / n, o);
        host.setSettingsDir(dir);
        tool.reset(new vhost::Tool(host, *module->find("VRK Topology")));
        tool->activate();
        store.beginEdit();
        ok = true;
    }
    ~Bench()
    {
        tool.reset();
        module.reset();
        std::filesystem::remove_all(dir);
    }

    Phases phases;

    void build()
    {
        const double t0 = cpuMs();
        VhMeshEditOp *op = store.beginBuild();
        const double t1 = cpuMs();
        tool->build(op);
        const double t2 = cpuMs();
        store.endBuild();
        const double t3 = cpuMs();
        host.clearDrawCalls();
        tool->draw(0);
        const double t4 = cpuMs();
        if (phases.on) {
            phases.host += (t1 - t0) + (t3 - t2);
            phases.build += t2 - t1;
            phases.draw += t4 - t3;
            ++phases.builds;
        }
    }

    void report(benchmark::State &state)
    {
        state.counters["background_quads"] = (double)state.range(0) * state.range(0);
        if (phases.builds == 0) return;
        state.counters["build_ms"] = phases.build / phases.builds;
        state.counters["host_ms"] = phases.host / phases.builds;
        state.counters["draw_ms"] = phases.draw / phases.builds;
    }

    // A stroke from (x0, z0) to (x1, z1) in `steps` drag steps.
    void stroke(double x0, double z0, double x1, double z1, int steps)
    {
        VhToolEvent ev = topEvent(x0, z0);
        tool->down(&ev);
        host.makeCurrent();
        tool->funcs().start(tool->instance(), &ev);
        build();
        for (int k = 1; k <= steps; ++k) {
            ev = topEvent(x0 + (x1 - x0) * k / steps, z0 + (z1 - z0) * k / steps);
            tool->funcs().adjust(tool->instance(), &ev, 0);
            build();
        }
        tool->up(&ev);
    }

    // The 5 strokes across the grid.
    void fiveStrokes()
    {
        for (double z : {3.3, 6.7}) stroke(0.2, z, 9.8, z, 40);
        for (double x : {2.6, 5.1, 7.6}) stroke(x, 9.8, x, 0.2, 40);
    }
};

const int kSides[] = {100, 316, 1000};

void BM_TopologyDragStep(benchmark::State &state)
{
    Bench b((int)state.range(0), state);
    if (!b.ok) return;
    b.fiveStrokes();
    const double x = 4.0, z = 5.0, step = 8 * kPixel;
    for (auto _ : state) {
        state.PauseTiming();
        VhToolEvent ev = topEvent(x, z);
        b.tool->down(&ev);
        b.host.makeCurrent();
        b.tool->funcs().start(b.tool->instance(), &ev);
        b.build();
        ev = topEvent(x + step, z + step / 2);
        state.ResumeTiming();
        b.host.makeCurrent();
        b.tool->funcs().adjust(b.tool->instance(), &ev, 0);
        b.phases.on = true;
        b.build();
        b.phases.on = false;
        state.PauseTiming();
        b.tool->up(&ev);
        // Erase the new stroke again.
        VhToolEvent erase = topEvent(x + step / 2, z + step / 4, VH_EVF_ALTERNATE);
        b.tool->down(&erase);
        b.build();
        b.tool->up(&erase);
        state.ResumeTiming();
    }
    b.report(state);
}

void BM_TopologyBuild(benchmark::State &state)
{
    Bench b((int)state.range(0), state);
    if (!b.ok) return;
    b.fiveStrokes();
    vhost::Panel *panel = b.tool->panel(); // for its set callback
    if (!panel) {
        state.SkipWithError("no panel");
        return;
    }
    int type = 0;
    for (auto _ : state) {
        state.PauseTiming();
        type = 1 - type;
        panel->setInt(0x8002, type);
        state.ResumeTiming();
        b.phases.on = true;
        b.build();
        b.phases.on = false;
    }
    b.report(state);
}

void BM_TopologyStrokeStart(benchmark::State &state)
{
    Bench b((int)state.range(0), state);
    if (!b.ok) return;
    for (auto _ : state) {
        state.PauseTiming();
        b.tool->end(0); // the edit closes: the copy of the background goes
        VhToolEvent ev = topEvent(4.0, 5.0);
        b.tool->down(&ev);
        b.host.makeCurrent();
        b.tool->funcs().start(b.tool->instance(), &ev);
        state.ResumeTiming();
        b.phases.on = true;
        b.build();
        b.phases.on = false;
        state.PauseTiming();
        b.tool->up(&ev);
        state.ResumeTiming();
    }
    b.report(state);
}

} // namespace

BENCHMARK(BM_TopologyDragStep)->Arg(kSides[0])->Arg(kSides[1])->Arg(kSides[2])->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TopologyBuild)->Arg(kSides[0])->Arg(kSides[1])->Arg(kSides[2])->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TopologyStrokeStart)
    ->Arg(kSides[0])
    ->Arg(kSides[1])
    ->Arg(kSides[2])
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
