// Cost of the smoothing engine's mesh build and of one brush step on dense
// grids; a step should grow with the brush, the build with the mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/smoothing/smoothbrush.h"
#include "mesh_store.h"

namespace {

using vhmesh::MeshStore;

// Wavy n x n grid of unit cells in the XY plane, all points selected, or
// only every other row.
void wavyGrid(MeshStore &s, int n, bool everyOtherRow = false)
{
    std::vector<VhPointID> ids;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            double p[3] = {i - n / 2.0, j - n / 2.0, 0.3 * std::sin(i * 0.7) * std::cos(j * 0.5)};
            ids.push_back(s.addPoint(1, p, !everyOtherRow || j % 2 == 0));
        }
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            int k = j * n + i;
            s.addPolygon(1, VH_POLY_FACE, {ids[k], ids[k + 1], ids[k + n + 1], ids[k + n]});
        }
}

void setUp(MeshData_Smb *md, int falloff, double radius)
{
    md->falloffMode = falloff;
    md->strength = 100;
    md->fixOpenEdges = 1;
    md->relaxPolygons = 1;
    md->symmetry = 1;
    md->radius = radius;
    md->radiusFloor = radius;
}

void closeBuild(MeshStore &s, VhMeshEditOp *op)
{
    op->done(op->state, 0, 0);
    s.endBuild();
}

// Arguments: grid side, falloff mode, brush radius.
void BM_BrushStep(benchmark::State &state)
{
    MeshStore store;
    wavyGrid(store, (int)state.range(0));
    std::unique_ptr<MeshData_Smb> md(new MeshData_Smb());
    setUp(md.get(), (int)state.range(1), (double)state.range(2));
    VhMeshEditOp *op = store.beginBuild();
    md->edit = op;
    if (!getMeshData_Smb(md.get())) state.SkipWithError("no mesh");
    closeBuild(store, op);
    const double b[3] = {1, 0, 0}, a[3] = {0, 1, 0}, d[3] = {0, 0, -1};
    double x = 0.3;
    for (auto _ : state) {
        double p[3] = {x, 0.2, 10};
        x = x > 2 ? 0.3 : x + 0.05;
        setBrushFrames_Smb(md.get(), b, a, d, p);
        benchmark::DoNotOptimize(runSmoothBrush_Smb(md.get()));
    }
    destroyMeshData_Smb(md.get());
}
BENCHMARK(BM_BrushStep)->ArgsProduct({{64, 256}, {0, 1}, {3, 12}})->Unit(benchmark::kMicrosecond);

// A stroke sweeping a grid whose every other row is selected: the brush
// crosses ever more of the selection's rim, yet each step should cost the same.
// Argument: grid side.
void BM_BrushStepPartialSelectionSweep(benchmark::State &state)
{
    const int n = (int)state.range(0);
    MeshStore store;
    wavyGrid(store, n, true);
    std::unique_ptr<MeshData_Smb> md(new MeshData_Smb());
    setUp(md.get(), 0, 3);
    VhMeshEditOp *op = store.beginBuild();
    md->edit = op;
    if (!getMeshData_Smb(md.get())) state.SkipWithError("no mesh");
    closeBuild(store, op);
    const double b[3] = {1, 0, 0}, a[3] = {0, 1, 0}, d[3] = {0, 0, -1};
    const double edge = n / 2.0 - 4;
    double x = -edge, y = -edge;
    for (auto _ : state) {
        double p[3] = {x, y, 10};
        x += 2;
        if (x > edge) x = -edge, y = y + 2 > edge ? -edge : y + 2;
        setBrushFrames_Smb(md.get(), b, a, d, p);
        benchmark::DoNotOptimize(runSmoothBrush_Smb(md.get()));
    }
    destroyMeshData_Smb(md.get());
}
BENCHMARK(BM_BrushStepPartialSelectionSweep)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_BuildMeshData(benchmark::State &state)
{
    MeshStore store;
    wavyGrid(store, (int)state.range(0));
    std::unique_ptr<MeshData_Smb> md(new MeshData_Smb());
    setUp(md.get(), 1, 3);
    for (auto _ : state) {
        VhMeshEditOp *op = store.beginBuild();
        md->edit = op;
        benchmark::DoNotOptimize(getMeshData_Smb(md.get()));
        closeBuild(store, op);
    }
    destroyMeshData_Smb(md.get());
}
BENCHMARK(BM_BuildMeshData)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
