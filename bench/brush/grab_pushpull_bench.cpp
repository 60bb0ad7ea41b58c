// VRK Grab and VRK Push/Pull strokes through the stand-in host on dense
// grids: the stroke start (the press and its build: Grab reads the mesh
// into its stroke mesh, picks and weights the points under the brush;
// Push/Pull reads the mesh) and one move (Grab moves every weighted point
// from its start position, relaxing the region around them with Maintain
// Surf Detail; Push/Pull weights the points under the brush and moves them
// along their normals; the build writes them), with the time split between
// the module and the stand-in host.
//
// Per move:
//   module_ms       the tool's move and build callbacks, less the host
//                   operations the build calls
//   host_scan_ms    the host's own part of the polygon scan, with a callback
//                   that does nothing, that every later build of a stroke runs
//   host_write_ms   the host's move point, set layer and done calls
//   host_loop_ms    the host's tool loop around the build: rolling back the
//                   previous build, closing this one, test, dirty and the draw
//   written         points written per build
//   first_move_ms   the stroke's first move, before the timed ones (its
//                   first pick and, for Push/Pull, its first step)
// Per start: module_ms (the press and build callbacks, the tool's scan
// callbacks included), host_scan_ms (the host's own part of the build's
// point and polygon scans, measured by running each scan again with a
// callback that does nothing, outside the other figures) and host_loop_ms,
// over starts after a first one; first_ms and first_cpu_ms are the wall and
// CPU time of the first start of the session (whose memory is fresh),
// first_module_ms its module time (as module_ms), and
// first_bytes_per_point the growth of the resident memory over that first
// start per mesh point (the tool's arrays, and the host's user-data blocks).
// Push/Pull's first move of a stroke is its first step; the start is the
// press and the collecting build.
//
// Meshes: grids of 100 x 100, 316 x 316 and 1000 x 1000 unit quads, all
// selected. Brush radii cover about 1,000 and about 50,000 points (the 10K
// grid has only 10,201).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fixtures.h"
#include "session.h"
#include "stroke_timing.h"

namespace {

using vhbench::Clock;
using vhbench::nsSince;
using vhbench::residentBytes;
vhbench::StrokeSplit &split = vhbench::strokeSplit;

// CPU time of the calling thread in nanoseconds.
double threadCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

enum MeshKind { kGrid10K, kGrid100K, kGrid1M };
const int kGridSide[] = {100, 316, 1000};
constexpr int kImage = 640;

enum ToolKind { kGrab, kPushPull };
const char *const kToolName[] = {"VRK Grab", "VRK Push/Pull"};

// Radius covering about `points` points of unit grid cells.
double brushRadius(double points)
{
    const double pi = 3.14159265358979323846;
    return std::sqrt(points / pi);
}

// One session per mesh and tool, kept while the benchmarks of that pair run.
struct Rig {
    MeshKind kind;
    ToolKind tool;
    std::unique_ptr<vhost::Module> module;
    vhost::Server server;
    vhsession::Session session;
    std::string error;

    bool started = false; // a stroke has started in this session
    double firstMs = 0, firstCpuMs = 0, firstModuleMs = 0, firstBytes = 0;

    Rig(MeshKind k, ToolKind t) : kind(k), tool(t)
    {
        vhmesh::FixtureOptions opts;
        opts.select = true;
        double centre[3] = {0, 0, 0};
        int n = kGridSide[kind];
        vhmesh::buildGrid(session.store(), n, n, 1.0, opts);
        centre[0] = centre[2] = n / 2.0 + 0.37;
        session.setView(vhsession::View::top(centre, 0.05, kImage, kImage));
        module = vhost::Module::load(vhost::Module::defaultPath(), &error);
        if (!module) return;
        const vhost::Server *s = module->find(kToolName[tool]);
        if (!s) {
            error = std::string("no ") + kToolName[tool];
            return;
        }
        server = vhbench::timedServer(s, vhbench::ScanTiming::HostShare);
        if (session.activate(server) != VH_AFUNC_OK) error = "activation failed";
    }
};

Rig &rigFor(MeshKind kind, ToolKind tool)
{
    static std::unique_ptr<Rig> rig;
    if (!rig || rig->kind != kind || rig->tool != tool) {
        rig.reset();
        rig.reset(new Rig(kind, tool));
    }
    return *rig;
}

// The panel for a case: the radius, the Falloff Mode and, for Grab,
// Maintain Surf Detail (default Stiffness 60: 59 iterations).
void setOptions(Rig &rig, double points, bool surface, bool maintain)
{
    rig.session.setPanelValue("Brush Radius", std::to_string(brushRadius(points)));
    rig.session.setPanelValue("Falloff Mode", surface ? "Surface" : "Global");
    if (rig.tool == kGrab) rig.session.setPanelValue("Maintain Surf Detail", maintain ? "1" : "0");
}

// Arguments: tool, mesh kind, points under the brush (about), Surface
// mode, Maintain Surf Detail (Grab).
void BM_StrokeStart(benchmark::State &state)
{
    Rig &rig = rigFor((MeshKind)state.range(1), (ToolKind)state.range(0));
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    setOptions(rig, (double)state.range(2), state.range(3) != 0, state.range(4) != 0);
    if (!rig.started) {
        split = vhbench::StrokeSplit();
        split.wrapOps = true;
        const double before = residentBytes(), cpu0 = threadCpuNs();
        Clock::time_point t0 = Clock::now();
        rig.session.press(kImage / 2, kImage / 2);
        rig.firstMs = nsSince(t0) / 1e6;
        rig.firstCpuMs = (threadCpuNs() - cpu0) / 1e6;
        rig.firstBytes = residentBytes() - before;
        split.wrapOps = false;
        rig.firstModuleMs = (split.buildNs + split.callbackNs - 2 * split.scanNs - split.writeNs) / 1e6;
        rig.session.release(kImage / 2, kImage / 2);
        rig.started = true;
    }
    split = vhbench::StrokeSplit();
    split.wrapOps = true;
    double totalNs = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        rig.session.press(kImage / 2, kImage / 2);
        totalNs += nsSince(t0);
        state.PauseTiming();
        rig.session.release(kImage / 2, kImage / 2);
        state.ResumeTiming();
    }
    split.wrapOps = false;
    const double n = (double)state.iterations();
    state.counters["module_ms"] = (split.buildNs + split.callbackNs - 2 * split.scanNs - split.writeNs) / n / 1e6;
    state.counters["host_scan_ms"] = split.scanNs / n / 1e6;
    state.counters["host_loop_ms"] = (totalNs - split.buildNs - split.callbackNs) / n / 1e6;
    state.counters["points"] = rig.session.store().pointCount();
    state.counters["first_ms"] = rig.firstMs;
    state.counters["first_cpu_ms"] = rig.firstCpuMs;
    state.counters["first_module_ms"] = rig.firstModuleMs;
    state.counters["first_bytes_per_point"] = rig.firstBytes / rig.session.store().pointCount();
}

// Arguments: tool, mesh kind, points under the brush (about), Surface
// mode, Maintain Surf Detail (Grab).
void BM_StrokeMove(benchmark::State &state)
{
    Rig &rig = rigFor((MeshKind)state.range(1), (ToolKind)state.range(0));
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    setOptions(rig, (double)state.range(2), state.range(3) != 0, state.range(4) != 0);
    const int cx = kImage / 2, cy = kImage / 2;
    rig.session.press(cx, cy);
    // The stroke's first move (its first pick and, for Push/Pull, its
    // first step): timed on its own, the moves timed after it.
    Clock::time_point t1 = Clock::now();
    rig.session.drag(cx + 1, cy);
    const double firstMoveNs = nsSince(t1);
    split = vhbench::StrokeSplit();
    split.wrapOps = true;
    double totalNs = 0;
    int k = 0;
    for (auto _ : state) {
        // Round a circle of 40 pixels (2 units) about the press, 16 moves a turn.
        const double a = (k++ % 16) * (3.14159265358979323846 / 8);
        const int px = cx + (int)std::lround(40 * std::cos(a)), py = cy + (int)std::lround(40 * std::sin(a));
        Clock::time_point t0 = Clock::now();
        rig.session.drag(px, py);
        totalNs += nsSince(t0);
    }
    split.wrapOps = false;
    rig.session.release(cx, cy);
    const double n = (double)state.iterations();
    state.counters["module_ms"] = (split.buildNs + split.callbackNs - 2 * split.scanNs - split.writeNs) / n / 1e6;
    state.counters["host_scan_ms"] = split.scanNs / n / 1e6;
    state.counters["host_write_ms"] = split.writeNs / n / 1e6;
    state.counters["host_loop_ms"] = (totalNs - split.buildNs - split.callbackNs) / n / 1e6;
    state.counters["written"] = split.writes / n;
    state.counters["first_move_ms"] = firstMoveNs / 1e6;
}

void registerAll()
{
    for (int tool : {kGrab, kPushPull})
        for (int kind : {kGrid10K, kGrid100K, kGrid1M}) {
            for (int surface : {0, 1})
                for (int points : {1000, 50000})
                    benchmark::RegisterBenchmark("BM_StrokeStart", BM_StrokeStart)
                        ->Args({tool, kind, points, surface, 0})
                        ->Iterations(kind == kGrid1M ? 3 : 10)
                        ->Unit(benchmark::kMillisecond);
            if (tool == kGrab)
                for (int points : {1000, 50000})
                    benchmark::RegisterBenchmark("BM_StrokeStart", BM_StrokeStart)
                        ->Args({tool, kind, points, 1, 1})
                        ->Iterations(kind == kGrid1M ? 3 : 10)
                        ->Unit(benchmark::kMillisecond);
            for (int surface : {0, 1})
                for (int points : {1000, 50000})
                    benchmark::RegisterBenchmark("BM_StrokeMove", BM_StrokeMove)
                        ->Args({tool, kind, points, surface, 0})
                        ->Iterations(points > 1000 ? 16 : 64)
                        ->Unit(benchmark::kMillisecond);
            if (tool == kGrab)
                for (int points : {1000, 50000})
                    benchmark::RegisterBenchmark("BM_StrokeMove", BM_StrokeMove)
                        ->Args({tool, kind, points, 1, 1})
                        ->Iterations(points > 1000 ? 4 : 16)
                        ->Unit(benchmark::kMillisecond);
        }
}

const int registered = (registerAll(), 0);

} // namespace
