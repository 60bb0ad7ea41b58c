// VRK Smooth strokes through the stand-in host on dense meshes: the stroke
// start (the press's build, which reads the mesh into the engine) and one
// move (its build runs one brush step and writes the moved points), with
// the time split between the module and the stand-in host.
//
// Per move (after the stroke's first move):
//   module_ms       the tool's move and build callbacks, less the host
//                   operations the build calls
//   host_scan_ms    the host's polygon scan that every later build of a stroke runs
//   host_write_ms   the host's move point, set layer and done calls
//   host_loop_ms    the host's tool loop around the build: rolling back the
//                   previous build, closing this one, test, dirty and the draw
//   written         points written per build (every point moved since the press)
// Per start: down_ms (the press callback, which ends the previous stroke's
// engine data), build_ms (the build callback, the host's scan callbacks
// included) and host_loop_ms, over starts after a first one, and
// first_move_ms the first move of each of those strokes; first_ms is the
// first start of the session (whose memory is fresh) in wall time,
// first_cpu_ms its process CPU time (user and system: the kernel's page
// faults count), first_faults and faults the minor page faults of the first
// and of each later start, and first_bytes_per_point the growth of the
// resident memory over that first start per mesh point (the engine's
// arrays, and the host's user-data blocks of 32 bytes a point and 96 a
// polygon).
//
// Meshes: grids of 100 x 100, 316 x 316 and 1000 x 1000 unit quads, and a
// UV sphere of 1024 x 512 (radius 10), all selected. Brush radii are chosen
// to cover about 1,000 and about 50,000 points (the 10K grid has only 10,201).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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

// CPU time of the process in milliseconds and its minor page faults so far.
struct Usage {
    double cpuMs = 0, minorFaults = 0;
};
Usage usageNow()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    Usage r;
    r.cpuMs = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    r.minorFaults = (double)u.ru_minflt;
    return r;
}

enum MeshKind { kGrid10K, kGrid100K, kGrid1M, kSphere };
const int kGridSide[] = {100, 316, 1000};
constexpr int kSphereSegments = 1024, kSphereRings = 512;
constexpr double kSphereRadius = 10;
constexpr int kImage = 640;

// Radius covering about `points` points: unit grid cells, or the sphere's
// mean cell area.
double brushRadius(MeshKind kind, double points)
{
    const double pi = 3.14159265358979323846;
    double cellArea = 1;
    if (kind == kSphere) cellArea = 4 * pi * kSphereRadius * kSphereRadius / (kSphereSegments * (kSphereRings - 1));
    return std::sqrt(points * cellArea / pi);
}

// One session per mesh, kept while the benchmarks of that mesh run.
struct Rig {
    MeshKind kind;
    std::unique_ptr<vhost::Module> module;
    vhost::Server server;
    vhsession::Session session;
    std::string error;

    bool started = false; // a stroke has started in this session
    double firstMs = 0, firstCpuMs = 0, firstFaults = 0, firstBytes = 0;

    explicit Rig(MeshKind k) : kind(k)
    {
        vhmesh::FixtureOptions opts;
        opts.select = true;
        double centre[3] = {0, 0, 0};
        if (kind == kSphere) {
            vhmesh::buildUvSphere(session.store(), kSphereSegments, kSphereRings, kSphereRadius, opts);
            session.setView(vhsession::View::front(centre, 0.01, kImage, kImage));
        } else {
            int n = kGridSide[kind];
            vhmesh::buildGrid(session.store(), n, n, 1.0, opts);
            centre[0] = centre[2] = n / 2.0 + 0.37;
            session.setView(vhsession::View::top(centre, 0.05, kImage, kImage));
        }
        module = vhost::Module::load(vhost::Module::defaultPath(), &error);
        if (!module) return;
        const vhost::Server *s = module->find("VRK Smooth");
        if (!s) {
            error = "no VRK Smooth";
            return;
        }
        server = vhbench::timedServer(s, vhbench::ScanTiming::WholePolyScan);
        if (session.activate(server) != VH_AFUNC_OK) error = "activation failed";
        session.setPanelValue("Falloff Mode", "Surface");
        session.setPanelValue("Strength", "100");
        session.setPanelValue("Fix Open Edges", "1");
        session.setPanelValue("Relax Polygons", "1");
    }
};

Rig &rigFor(MeshKind kind)
{
    static std::unique_ptr<Rig> rig;
    if (!rig || rig->kind != kind) {
        rig.reset();
        rig.reset(new Rig(kind));
    }
    return *rig;
}

void setRadius(Rig &rig, double radius) { rig.session.setPanelValue("Brush Radius", std::to_string(radius)); }

// Arguments: mesh kind.
void BM_StrokeStart(benchmark::State &state)
{
    Rig &rig = rigFor((MeshKind)state.range(0));
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    setRadius(rig, brushRadius(rig.kind, 1000));
    if (!rig.started) {
        const double before = residentBytes();
        const Usage u0 = usageNow();
        Clock::time_point t0 = Clock::now();
        rig.session.press(kImage / 2, kImage / 2);
        rig.firstMs = nsSince(t0) / 1e6;
        const Usage u1 = usageNow();
        rig.firstCpuMs = u1.cpuMs - u0.cpuMs;
        rig.firstFaults = u1.minorFaults - u0.minorFaults;
        rig.firstBytes = residentBytes() - before;
        rig.session.release(kImage / 2, kImage / 2);
        rig.started = true;
    }
    split = vhbench::StrokeSplit();
    double totalNs = 0, faults = 0, firstMoveNs = 0;
    for (auto _ : state) {
        const double f0 = usageNow().minorFaults;
        Clock::time_point t0 = Clock::now();
        rig.session.press(kImage / 2, kImage / 2);
        totalNs += nsSince(t0);
        faults += usageNow().minorFaults - f0;
        state.PauseTiming();
        // The stroke's first move (its first pick and brush step), kept out
        // of the start's split.
        const vhbench::StrokeSplit startSplit = split;
        Clock::time_point t1 = Clock::now();
        rig.session.drag(kImage / 2 + 3, kImage / 2);
        firstMoveNs += nsSince(t1);
        split = startSplit;
        rig.session.release(kImage / 2 + 3, kImage / 2);
        state.ResumeTiming();
    }
    const double n = (double)state.iterations();
    state.counters["build_ms"] = split.buildNs / n / 1e6;
    state.counters["down_ms"] = split.callbackNs / n / 1e6;
    state.counters["host_loop_ms"] = (totalNs - split.buildNs - split.callbackNs) / n / 1e6;
    state.counters["points"] = rig.session.store().pointCount();
    state.counters["faults"] = faults / n;
    state.counters["first_move_ms"] = firstMoveNs / n / 1e6;
    state.counters["first_ms"] = rig.firstMs;
    state.counters["first_cpu_ms"] = rig.firstCpuMs;
    state.counters["first_faults"] = rig.firstFaults;
    state.counters["first_bytes_per_point"] = rig.firstBytes / rig.session.store().pointCount();
}

// Arguments: mesh kind, points under the brush (about), Global falloff.
void BM_StrokeMove(benchmark::State &state)
{
    Rig &rig = rigFor((MeshKind)state.range(0));
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    setRadius(rig, brushRadius(rig.kind, (double)state.range(1)));
    if (state.range(2)) rig.session.setPanelValue("Falloff Mode", "Global");
    const int cx = kImage / 2, cy = kImage / 2;
    rig.session.press(cx, cy);
    // The stroke's first move (its first pick and brush step, timed as
    // BM_StrokeStart's first_move_ms); the moves timed here come after it.
    rig.session.drag(cx + 1, cy);
    split = vhbench::StrokeSplit();
    split.wrapOps = true;
    double totalNs = 0;
    int k = 0;
    for (auto _ : state) {
        // Round a circle of 40 pixels about the press, 16 moves a turn.
        const double a = (k++ % 16) * (3.14159265358979323846 / 8);
        const int px = cx + (int)std::lround(40 * std::cos(a)), py = cy + (int)std::lround(40 * std::sin(a));
        Clock::time_point t0 = Clock::now();
        rig.session.drag(px, py);
        totalNs += nsSince(t0);
    }
    split.wrapOps = false;
    rig.session.release(cx, cy);
    if (state.range(2)) rig.session.setPanelValue("Falloff Mode", "Surface");
    const double n = (double)state.iterations();
    state.counters["module_ms"] = (split.buildNs + split.callbackNs - split.scanNs - split.writeNs) / n / 1e6;
    state.counters["host_scan_ms"] = split.scanNs / n / 1e6;
    state.counters["host_write_ms"] = split.writeNs / n / 1e6;
    state.counters["host_loop_ms"] = (totalNs - split.buildNs - split.callbackNs) / n / 1e6;
    state.counters["written"] = split.writes / n;
}

void registerAll()
{
    for (int kind : {kGrid10K, kGrid100K, kGrid1M, kSphere}) {
        const int startRuns = kind == kGrid1M || kind == kSphere ? 7 : 10;
        benchmark::RegisterBenchmark("BM_StrokeStart", BM_StrokeStart)
            ->Args({kind})
            ->Iterations(startRuns)
            ->Unit(benchmark::kMillisecond);
        for (int points : {1000, 50000})
            benchmark::RegisterBenchmark("BM_StrokeMove", BM_StrokeMove)
                ->Args({kind, points, 0})
                ->Iterations(64)
                ->Unit(benchmark::kMillisecond);
        if (kind == kGrid1M)
            benchmark::RegisterBenchmark("BM_StrokeMove", BM_StrokeMove)
                ->Args({kind, 1000, 1})
                ->Iterations(64)
                ->Unit(benchmark::kMillisecond);
    }
}

const int registered = (registerAll(), 0);

} // namespace
