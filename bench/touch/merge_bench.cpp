// VRK Merge strokes through the stand-in host on grids of 100 x 100,
// 316 x 316 and 1000 x 1000 unit quads seen from the Top view:
//   BM_MergeStrokeStart  the press and its build (reading the mesh into the
//                        tool's records, the pick tree, the first pick)
//   BM_MergeFirstStart   the same press right after the tool's activation,
//                        so that its records land in fresh memory; counters
//                        faults_per_quad (minor page faults of the press per
//                        quad) and fresh_bytes_per_quad (4096 bytes a fault)
//   BM_MergeMove         one move and its build (one pick), over a block of
//                        picked polygons; the redraw that lets the next move
//                        in is not timed (it outlines every picked polygon,
//                        and its cost is the host's recording of the lines)
//   BM_MergeFinal        the release and its build (merging a group of
//                        32 x 32 = 1,024 picked quads)
//   BM_MergeStartFan     the press and its build over one fan of 1,000,
//                        10,000 and 100,000 triangles round a centre
//                        point: reading the sides to a point of that many
//                        neighbours
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "host/core/host.h"
#include "mesh_store.h"

namespace {

// Side of the square block of quads merged by BM_MergeFinal.
constexpr int kBlock = 32;
constexpr double kPixel = 0.01;

struct StoreScene : vhost::Scene {
    const vhmesh::MeshStore *store = nullptr;
    int numVMaps(uint32_t type) override { return store->vmapCount(type); }
    const char *vmapName(uint32_t type, int index) override { return store->vmapName(type, index); }
};

// A Top-view event over model point (x, 0, z): X = +x, Y = +z, Z = -y.
VhToolEvent topEvent(double x, double z)
{
    VhToolEvent ev{};
    ev.position[0] = x;
    ev.position[1] = 0;
    ev.position[2] = z;
    ev.viewDir[1] = -1;
    ev.axisH[0] = kPixel;
    ev.axisV[2] = -kPixel;
    ev.axisThird[1] = kPixel;
    ev.viewIndex = 1;
    return ev;
}

// Minor page faults of the process so far.
double minorFaults()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_minflt;
}

// Bytes a minor page fault maps.
constexpr double kFaultBytes = 4096;

// One grid per size, built once.
vhmesh::MeshStore &grid(int n)
{
    static std::map<int, std::unique_ptr<vhmesh::MeshStore>> grids;
    std::unique_ptr<vhmesh::MeshStore> &g = grids[n];
    if (!g) {
        g = std::make_unique<vhmesh::MeshStore>();
        vhmesh::buildGrid(*g, n, n, 1.0);
    }
    return *g;
}

// One fan of n triangles round a centre point, built once per size.
vhmesh::MeshStore &fan(int n)
{
    static std::map<int, std::unique_ptr<vhmesh::MeshStore>> fans;
    std::unique_ptr<vhmesh::MeshStore> &f = fans[n];
    if (!f) {
        f = std::make_unique<vhmesh::MeshStore>();
        const double origin[3] = {0, 0, 0};
        const VhPointID centre = f->addPoint(1, origin);
        std::vector<VhPointID> rim;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * 3.14159265358979323846 * i / n;
            const double p[3] = {100 * std::cos(a), 0, 100 * std::sin(a)};
            rim.push_back(f->addPoint(1, p));
        }
        for (int i = 0; i < n; ++i) f->addPolygon(1, VH_POLY_FACE, {centre, rim[(i + 1) % n], rim[i]});
    }
    return *f;
}

// VRK Merge active over a store, with the host's side of a build.
struct MergeRig {
    std::string dir;
    std::unique_ptr<vhost::Module> module;
    vhost::Host host;
    StoreScene scene;
    std::unique_ptr<vhost::Tool> tool;
    vhmesh::MeshStore &store;

    MergeRig(benchmark::State &state, vhmesh::MeshStore &s) : store(s)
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
        scene.store = &store;
        host.setSettingsDir(dir);
        host.setScene(&scene);
        tool = std::make_unique<vhost::Tool>(host, *module->find("VRK Merge"));
        tool->activate();
    }
    ~MergeRig()
    {
        if (tool) tool->done();
        tool.reset();
        module.reset();
        std::filesystem::remove_all(dir);
    }
    bool ready() const { return tool != nullptr; }

    void build()
    {
        tool->build(store.beginBuild());
        store.endBuild();
    }
    // The host keeps what each draw records: cleared first, so that a long
    // run does not pile up every outline drawn.
    void draw()
    {
        host.clearDrawCalls();
        tool->draw(0);
    }
    void press(double x, double z)
    {
        VhToolEvent ev = topEvent(x, z);
        tool->down(&ev);
        store.beginEdit();
        build();
        draw();
    }
    void move(double x, double z)
    {
        VhToolEvent ev = topEvent(x, z);
        tool->move(&ev);
        build();
        draw();
    }
    void release(double x, double z)
    {
        VhToolEvent ev = topEvent(x, z);
        tool->up(&ev);
        build();
    }
    // Ends the stroke and rolls the edit back.
    void reject()
    {
        tool->end(0);
        store.reject();
    }
};

void BM_MergeStrokeStart(benchmark::State &state)
{
    const int n = (int)state.range(0);
    MergeRig rig(state, grid(n));
    if (!rig.ready()) return;
    for (auto _ : state) {
        rig.press(n / 2 + 0.5, n / 2 + 0.5);
        state.PauseTiming();
        rig.release(n / 2 + 0.5, n / 2 + 0.5);
        rig.reject();
        state.ResumeTiming();
    }
    state.counters["quads"] = (double)n * n;
}

void BM_MergeFirstStart(benchmark::State &state)
{
    const int n = (int)state.range(0);
    vhmesh::MeshStore &store = grid(n);
    double faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<MergeRig>(state, store);
        if (!rig->ready()) return;
        const double before = minorFaults();
        state.ResumeTiming();
        rig->press(n / 2 + 0.5, n / 2 + 0.5);
        state.PauseTiming();
        faults += minorFaults() - before;
        rig->release(n / 2 + 0.5, n / 2 + 0.5);
        rig->reject();
        rig.reset();
        state.ResumeTiming();
    }
    const double quads = (double)n * n;
    state.counters["quads"] = quads;
    state.counters["faults_per_quad"] = faults / (double)state.iterations() / quads;
    state.counters["fresh_bytes_per_quad"] = faults * kFaultBytes / (double)state.iterations() / quads;
}

void BM_MergeStartFan(benchmark::State &state)
{
    const int n = (int)state.range(0);
    MergeRig rig(state, fan(n));
    if (!rig.ready()) return;
    for (auto _ : state) {
        rig.press(50, 0.1);
        state.PauseTiming();
        rig.release(50, 0.1);
        rig.reject();
        state.ResumeTiming();
    }
    state.counters["triangles"] = n;
}

void BM_MergeMove(benchmark::State &state)
{
    const int n = (int)state.range(0);
    MergeRig rig(state, grid(n));
    if (!rig.ready()) return;
    const int x0 = n / 2 - kBlock / 2;
    rig.press(x0 + 0.5, x0 + 0.5);
    long step = 0;
    for (auto _ : state) {
        const int i = (int)(step % kBlock), j = (int)(step / kBlock % kBlock);
        VhToolEvent ev = topEvent(x0 + i + 0.5, x0 + j + 0.5);
        rig.tool->move(&ev);
        rig.build();
        state.PauseTiming();
        rig.draw();
        state.ResumeTiming();
        ++step;
    }
    rig.release(x0 + 0.5, x0 + 0.5);
    rig.reject();
    state.counters["quads"] = (double)n * n;
}

void BM_MergeFinal(benchmark::State &state)
{
    const int n = (int)state.range(0);
    MergeRig rig(state, grid(n));
    if (!rig.ready()) return;
    const int x0 = n / 2 - kBlock / 2;
    for (auto _ : state) {
        state.PauseTiming();
        rig.press(x0 + 0.5, x0 + 0.5);
        for (int j = 0; j < kBlock; ++j)
            for (int k = 0; k < kBlock; ++k) {
                const int i = j % 2 ? kBlock - 1 - k : k; // a snake over the block
                rig.move(x0 + i + 0.5, x0 + j + 0.5);
            }
        state.ResumeTiming();
        rig.release(x0 + 0.5, x0 + 0.5);
        state.PauseTiming();
        if (rig.store.polygonCount() != (uint32_t)(n * n - kBlock * kBlock + 1)) state.SkipWithError("no merge");
        rig.reject();
        state.ResumeTiming();
    }
    state.counters["quads"] = (double)n * n;
}

} // namespace

BENCHMARK(BM_MergeStrokeStart)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeMove)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeFinal)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MergeFirstStart)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MergeStartFan)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
