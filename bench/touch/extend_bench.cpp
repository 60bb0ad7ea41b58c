// VRK Extend and VRK Unweld on grids of 100 x 100, 316 x 316 and 1000 x 1000 unit quads
// over a background grid of 1000 x 1000 quads a quarter unit below, in a
// perspective view from above and in front of the grid's front border, with
// Use BG Mesh on and No Depth off (so every grab and every weld target
// also looks for the front polygon, and every new or moved position is
// projected onto the background):
//   extrude: an alternate-button press on the middle of a border edge and
//            one move outwards, which extrudes a quad onto the background;
//   weld:    a primary-button press on a border point and one move onto its
//            neighbour along the border, which welds the two;
//   unweld:  VRK Unweld, an alternate-button press near an inner corner of
//            a quad and one move, which detaches the quad's corner onto a
//            new point.
// Each iteration is rolled back, so that every press meets the same mesh.
//
// Counters, per press and per move:
//   *_ms      the callback and its build: the tool's work and the host
//             operations it calls
//   *_loop_ms the host's edit around the build: rolling back the previous
//             build and checking this one
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "fixtures.h"
#include "host/core/host.h"
#include "mesh_store.h"
#include "view.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StoreScene : vhost::Scene {
    const vhmesh::MeshStore *store = nullptr;
    int numVMaps(uint32_t type) override { return store->vmapCount(type); }
    const char *vmapName(uint32_t type, int index) override { return store->vmapName(type, index); }
};

enum Stroke { kExtrude, kWeld, kUnweld };
const int kGridSide[] = {100, 316, 1000};
constexpr int kBackgroundSide = 1000;
constexpr double kBackgroundDrop = 0.25;
constexpr int kImage = 640;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

int pixel(double v) { return (int)std::lround(v); }

// Arguments: stroke, grid index.
void BM_ExtendStroke(benchmark::State &state)
{
    const Stroke stroke = (Stroke)state.range(0);
    const int n = kGridSide[state.range(1)];
    vhmesh::MeshStore store;
    vhmesh::buildGrid(store, n, n, 1.0);
    store.defineLayer(2, false);
    const double c = n / 2;
    vhmesh::FixtureOptions bg;
    bg.layer = 2;
    bg.origin[0] = c - kBackgroundSide / 2;
    bg.origin[1] = -kBackgroundDrop;
    bg.origin[2] = -kBackgroundSide / 2;
    vhmesh::buildGrid(store, kBackgroundSide, kBackgroundSide, 1.0, bg);
    // Room for the elements the builds add, so that no iteration pays for
    // the store's one-off growth of its full arrays.
    store.reserve(64, 64);
    // Looking down at the middle of the grid's front border from above and
    // in front of it.
    const double camera[3] = {c + 0.3, 9, -6}, target[3] = {c, 0, 0};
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
    vhost::Tool tool(host, *module->find(stroke == kUnweld ? "VRK Unweld" : "VRK Extend"));
    tool.activate(); // Use BG Mesh on and No Depth off: the defaults

    // Extrude: press just inside the border edge from (c, 0, 0) to
    // (c + 1, 0, 0), move outwards. Weld: press on the border point (c, 0, 0),
    // move onto (c + 1, 0, 0).
    // Unweld: press near the corner (c, 0, 1) inside the grid, move towards
    // the front border.
    struct Place {
        double press[3], move[3];
        int flags;
        size_t drawn; // draw calls of the move: the new edge, the target's circles, the two drawn edges
    } const places[] = {
        {{c + 0.5, 0, 0.02}, {c + 0.5, 0, -0.6}, VH_EVF_ALTERNATE, 2},
        {{c, 0, 0}, {c + 1, 0, 0}, 0, 3},
        {{c + 0.1, 0, 1.1}, {c + 0.1, 0, 0.6}, VH_EVF_ALTERNATE, 4},
    };
    const Place &place = places[stroke];
    const double *pressAt = place.press, *moveTo = place.move;
    const int flags = place.flags;
    double px0, py0, px1, py1;
    vhsession::modelToPixel(view, pressAt, &px0, &py0);
    vhsession::modelToPixel(view, moveTo, &px1, &py1);
    const int x0 = pixel(px0), y0 = pixel(py0), x1 = pixel(px1), y1 = pixel(py1);

    double pressMs = 0, pressLoopMs = 0, moveMs = 0, moveLoopMs = 0;
    size_t drawn = 0;
    for (auto _ : state) {
        VhToolEvent down = vhsession::makeToolEvent(view, x0, y0, x0, y0, flags);
        VhToolEvent drag = vhsession::makeToolEvent(view, x1, y1, x0, y0, flags);
        Clock::time_point t = Clock::now();
        tool.down(&down);
        store.beginEdit();
        VhMeshEditOp *edit = store.beginBuild();
        pressLoopMs += msSince(t);
        t = Clock::now();
        tool.build(edit);
        pressMs += msSince(t);
        t = Clock::now();
        store.endBuild();
        pressLoopMs += msSince(t);
        tool.draw(view.eventIndex());

        t = Clock::now();
        tool.move(&drag);
        edit = store.beginBuild();
        moveLoopMs += msSince(t);
        t = Clock::now();
        tool.build(edit);
        moveMs += msSince(t);
        t = Clock::now();
        store.endBuild();
        moveLoopMs += msSince(t);

        // The extrusion draws its new edge, the weld its target's circles.
        host.clearDrawCalls();
        tool.draw(view.eventIndex());
        drawn = host.drawCalls().size();
        tool.up(&drag);
        store.reject();
        tool.end(0);
    }
    tool.done();
    module.reset();
    std::filesystem::remove_all(dir);
    if (drawn != place.drawn) state.SkipWithError("the move did not extrude, weld or unweld");
    const double it = (double)state.iterations();
    state.counters["quads"] = (double)n * n;
    state.counters["press_ms"] = pressMs / it;
    state.counters["press_loop_ms"] = pressLoopMs / it;
    state.counters["move_ms"] = moveMs / it;
    state.counters["move_loop_ms"] = moveLoopMs / it;
}

} // namespace

BENCHMARK(BM_ExtendStroke)
    ->ArgNames({"stroke", "grid"})
    ->ArgsProduct({{kExtrude, kWeld, kUnweld}, {0, 1, 2}})
    ->MinTime(8) // several iterations even at 1M quads, past the store's first growth
    ->Unit(benchmark::kMillisecond);
