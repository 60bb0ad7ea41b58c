// First build of a Translate drag (reading the mesh, picking and flooding
// the piece, one move) on a dense sphere and on a fan whose centre point has
// one neighbour per triangle.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "host/core/host.h"
#include "mesh_store.h"

namespace {

// Answers the host's vertex-map questions from the mesh store; runDrags sets store before the
// scene is given to the host, so every query reads the mesh being dragged.
struct StoreScene : vhost::Scene {
    const vhmesh::MeshStore *store = nullptr;
    int numVMaps(uint32_t type) override { return store->vmapCount(type); }
    const char *vmapName(uint32_t type, int index) override { return store->vmapName(type, index); }
};

// A Front-view event at model (x, y) with the eye 10 units out on +Z looking along -Z; one pixel
// spans 0.01 units, screen right is +x and screen down is -y.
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

// Presses at (x, y), builds, drags by (0.1, 0) and builds again, per iteration.
void runDrags(benchmark::State &state, vhmesh::MeshStore &store, double x, double y)
{
    // mkdtemp overwrites the trailing XXXXXX of the string in place, so the host's settings land
    // in a new folder that is removed after the run.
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
    vhost::Tool tool(host, *module->find("VRK Translate"));
    tool.activate();
    for (auto _ : state) {
        VhToolEvent ev = frontEvent(x, y);
        tool.down(&ev);
        store.beginEdit();
        tool.build(store.beginBuild());
        store.endBuild();
        tool.draw(0);
        // The tool reports where the drag's handle is for this event, and the event is then moved
        // 0.1 along x from that handle, so every drag moves the piece by the same amount on each
        // mesh.
        double handle[3];
        host.makeCurrent();
        tool.funcs().handle(tool.instance(), &ev, 0, handle);
        ev.position[0] = handle[0] + 0.1;
        ev.position[1] = handle[1];
        ev.position[2] = handle[2];
        tool.funcs().adjust(tool.instance(), &ev, 0);
        tool.build(store.beginBuild());
        store.endBuild();
        tool.draw(0);
        // Ending the stroke and rejecting the edit restore the mesh, so each iteration drags the
        // same untouched geometry.
        tool.up(&ev);
        tool.end(0);
        store.reject();
    }
    tool.done();
    module.reset();
    std::filesystem::remove_all(dir);
}

void BM_TranslateSphere(benchmark::State &state)
{
    vhmesh::MeshStore store;
    const int n = (int)state.range(0);
    vhmesh::buildUvSphere(store, n, n / 2, 1.0);
    runDrags(state, store, 0.1, 0.1);
    // Complexity is measured against the sphere's size: n segments by n / 2 rings, so 64 gives N =
    // 2048.
    state.SetComplexityN((int64_t)n * n / 2);
}

void BM_TranslateFan(benchmark::State &state)
{
    vhmesh::MeshStore store;
    const int n = (int)state.range(0);
    const double centre[3] = {0, 0, 0};
    const VhPointID c = store.addPoint(1, centre);
    std::vector<VhPointID> ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double p[3] = {std::cos(a), std::sin(a), 0};
        ring.push_back(store.addPoint(1, p));
    }
    // Every triangle uses point c, so c has n neighbours; the press lands just above the x axis,
    // halfway out from the centre.
    for (int i = 0; i < n; ++i) store.addPolygon(1, VH_POLY_FACE, {c, ring[i], ring[(i + 1) % n]});
    runDrags(state, store, 0.5, 0.001);
    state.SetComplexityN(n);
}

} // namespace

// Fans of 1024, 4096, 16384 and 65536 triangles, with the time fitted against N.
BENCHMARK(BM_TranslateFan)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);
// Spheres of 64, 128, 256 and 512 segments.
BENCHMARK(BM_TranslateSphere)->RangeMultiplier(2)->Range(64, 512)->Complexity()->Unit(benchmark::kMillisecond);
