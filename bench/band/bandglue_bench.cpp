// VRK BandGlue through the stand-in host on grids of 100 x 100, 316 x 316
// and 1000 x 1000 unit quads seen from above, and on a band of 1000 x 2
// quads: a glue stroke's press (the press callback and its build, which
// scans the mesh into the tool's tables and picks, splitting the pick's
// box tree where its line goes), one move into the quad across the loop (the move callback and its
// build, a pick) and the release with its build, which glues the loop
// between the two quads across the whole grid (as many loop edges as the
// grid is wide: 1,000 on the widest grid and on the band). Each iteration
// is rolled back, so every press meets the same mesh.
//
// Counters, milliseconds of CPU time per stroke: press_ms, move_ms, glue_ms
// (each the callback and its build, the host's operations included);
// first_press_ms and first_move_ms, the same for the activation's first
// stroke, whose press pays for the fresh memory of the tool's tables;
// loop_edges and quads give the sizes. The host's own edit around a build (checking it,
// rolling it back) is not counted.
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
#include "tools/band/bandglue/bandglue.h"
#include "view.h"

namespace {

// The machine may be shared: the phases are timed in this thread's CPU
// time, which other processes do not add to.
struct CpuClock {
    using time_point = double; // milliseconds
    static time_point now()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
};
using Clock = CpuClock;

double msSince(Clock::time_point t0) { return Clock::now() - t0; }

struct StoreScene : vhost::Scene {
    const vhmesh::MeshStore *store = nullptr;
    int numVMaps(uint32_t type) override { return store->vmapCount(type); }
    const char *vmapName(uint32_t type, int index) override { return store->vmapName(type, index); }
};

struct GridSize {
    int nx, nz;
};
const GridSize kGrids[] = {{100, 100}, {316, 316}, {1000, 1000}, {1000, 2}};
constexpr int kImage = 640;
// Pixels per unit quad.
constexpr double kPixelsPerUnit = 40;

// Argument: grid index.
void BM_GlueStroke(benchmark::State &state)
{
    const GridSize g = kGrids[state.range(0)];
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions options;
    options.uv = options.edgeWeight = true;
    vhmesh::buildGrid(store, g.nx, g.nz, 1.0, options);
    // Room for the polygons the glue adds, so that no iteration pays for the
    // store's one-off growth of its full arrays.
    store.reserve(64, (size_t)g.nx + 64);
    // The middle column, across the loop z = c + 1 (on the band: z = 1).
    const int c = g.nz > 2 ? g.nz / 2 : 0;
    const double centre[3] = {g.nx / 2.0, 0, c + 1.0};
    const vhsession::View view = vhsession::View::top(centre, 1 / kPixelsPerUnit, kImage, kImage);
    const double below[3] = {g.nx / 2.0 + 0.5, 0, c + 0.5}, above[3] = {g.nx / 2.0 + 0.5, 0, c + 1.5};
    double px0, py0, px1, py1;
    vhsession::modelToPixel(view, below, &px0, &py0);
    vhsession::modelToPixel(view, above, &px1, &py1);
    const int x0 = (int)std::lround(px0), y0 = (int)std::lround(py0);
    const int x1 = (int)std::lround(px1), y1 = (int)std::lround(py1);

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
    vhost::Tool tool(host, *module->find("VRK BandGlue"));
    tool.activate();

    const size_t polygonsBefore = store.polygonCount();
    double press = 0, move = 0, glue = 0, firstPress = 0, firstMove = 0;
    bool glued = true;
    // One stroke untimed first: the first stroke of a session also pays for
    // the system mapping the memory of the tool's tables; later ones reuse it.
    for (int warm = 0;; ++warm) {
        const bool timed = warm > 0;
        if (timed && !state.KeepRunning()) break;
        VhToolEvent down = vhsession::makeToolEvent(view, x0, y0, x0, y0, 0);
        VhToolEvent drag = vhsession::makeToolEvent(view, x1, y1, x0, y0, 0);
        Clock::time_point t0 = Clock::now();
        tool.down(&down);
        store.beginEdit();
        tool.build(store.beginBuild());
        if (timed)
            press += msSince(t0);
        else
            firstPress = msSince(t0);
        store.endBuild();
        tool.draw(view.eventIndex());

        t0 = Clock::now();
        tool.move(&drag);
        tool.build(store.beginBuild());
        if (timed)
            move += msSince(t0);
        else
            firstMove = msSince(t0);
        store.endBuild();
        tool.draw(view.eventIndex());

        t0 = Clock::now();
        tool.up(&drag);
        tool.build(store.beginBuild());
        if (timed) glue += msSince(t0);
        store.endBuild();
        // Each column of the two rows across the loop became one polygon.
        glued = glued && store.polygonCount() == polygonsBefore - (size_t)g.nx;
        tool.draw(view.eventIndex());
        store.reject();
        tool.end(0);
    }
    tool.done();
    module.reset();
    std::filesystem::remove_all(dir);
    if (!glued) state.SkipWithError("the glue did not dissolve the whole loop");
    const double it = (double)state.iterations();
    state.counters["quads"] = (double)g.nx * g.nz;
    state.counters["loop_edges"] = g.nx;
    state.counters["press_ms"] = press / it;
    state.counters["move_ms"] = move / it;
    state.counters["glue_ms"] = glue / it;
    state.counters["first_press_ms"] = firstPress;
    state.counters["first_move_ms"] = firstMove;
}

// The glue alone, called on the tool's tables inside one build of the
// store: the same loops as BM_GlueStroke, without the callbacks and the
// scan. glue_ms is the glue's CPU time per call, the host's operations
// included: on the 1M-quad grid most of it is the stand-in host's writes to
// its large tables (the walk, the point rule and the choice of polygons
// take well under a millisecond there).
const vhmesh::MeshStore *stStore;
int numVMaps(uint32_t type) { return stStore->vmapCount(type); }
const char *vmapName(uint32_t type, int index) { return stStore->vmapName(type, index); }
const VhObjectFuncs kObjects = {numVMaps, vmapName};

void BM_GlueKernel(benchmark::State &state)
{
    using namespace bandglue_tool;
    const GridSize g = kGrids[state.range(0)];
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions options;
    options.uv = options.edgeWeight = true;
    const vhmesh::FixtureMesh grid = vhmesh::buildGrid(store, g.nx, g.nz, 1.0, options);
    store.reserve(64, (size_t)g.nx + 64);
    stStore = &store;
    const int c = g.nz > 2 ? g.nz / 2 : 0;
    const VhPolygonID below = grid.polygons[(size_t)c * g.nx + g.nx / 2];
    const VhPolygonID above = grid.polygons[(size_t)(c + 1) * g.nx + g.nx / 2];
    double glue = 0;
    bool glued = true;
    for (auto _ : state) {
        store.beginEdit();
        VhMeshEditOp *op = store.beginBuild();
        GlueMesh m{};
        if (!scanGlueMesh(&m, op, &kObjects)) {
            state.SkipWithError("nothing scanned");
            break;
        }
        for (int k = 0; k < m.numPolygons; ++k) {
            if (m.polygons[k].id != below && m.polygons[k].id != above) continue;
            if (!reserveGrown(m.collected, m.collectedCapacity, m.numCollected + 1)) break;
            m.polygons[k].collected = 1;
            m.collected[m.numCollected++] = k;
        }
        const Clock::time_point t0 = Clock::now();
        glued = glueCollected(&m, op) && glued;
        glue += msSince(t0);
        op->done(op->state, 0, 0);
        store.endBuild();
        glued = glued && store.polygonCount() == (size_t)g.nx * (g.nz - 1);
        freeGlueMesh(&m);
        store.reject();
    }
    if (!glued) state.SkipWithError("the glue did not dissolve the whole loop");
    state.counters["quads"] = (double)g.nx * g.nz;
    state.counters["loop_edges"] = g.nx;
    state.counters["glue_ms"] = glue / (double)state.iterations();
}

} // namespace

BENCHMARK(BM_GlueKernel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlueStroke)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
