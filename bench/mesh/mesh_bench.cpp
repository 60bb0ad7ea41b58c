// Mesh store costs on a dense mesh: loading a 1M-quad grid from OBJ, point
// and polygon scans of it (and a build that runs only the empty polygon scan
// of a stroke's later builds), and a brush-like build moving 10,000 points
// whose discard (at the next build's start) is set beside a full copy of the
// mesh.
#include "mesh_obj.h"
#include "mesh_store.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace vhmesh {
namespace {

constexpr int kSide = 1000; // 1000 x 1000 quads
constexpr int kMoved = 10000;

const std::string &gridObj()
{
    static std::string text = [] {
        std::string t;
        t.reserve(64u * (kSide + 1) * (kSide + 1));
        char buf[96];
        t += "o grid\n";
        for (int j = 0; j <= kSide; ++j)
            for (int i = 0; i <= kSide; ++i) {
                std::snprintf(buf, sizeof buf, "v %d 0 %d\n", i, j);
                t += buf;
            }
        t += "usemtl Default\n";
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                int a = j * (kSide + 1) + i + 1, b = a + kSide + 1;
                std::snprintf(buf, sizeof buf, "f %d %d %d %d\n", a, a + 1, b + 1, b);
                t += buf;
            }
        return t;
    }();
    return text;
}

MeshStore &loadedGrid()
{
    static std::unique_ptr<MeshStore> store = [] {
        auto s = std::make_unique<MeshStore>();
        std::string error;
        if (!readObjText(*s, gridObj(), &error)) std::fprintf(stderr, "grid load failed: %s\n", error.c_str());
        return s;
    }();
    return *store;
}

void BM_LoadGridObj(benchmark::State &state)
{
    const std::string &text = gridObj();
    for (auto _ : state) {
        MeshStore s;
        std::string error;
        bool ok = readObjText(s, text, &error);
        benchmark::DoNotOptimize(ok);
        state.counters["polygons"] = s.polygonCount();
    }
}
BENCHMARK(BM_LoadGridObj)->Unit(benchmark::kMillisecond)->Iterations(2);

int sumPoint(void *d, const VhPointInfo *info)
{
    *static_cast<double *>(d) += info->position[1];
    return 0;
}

int sumPoly(void *d, const VhPolygonInfo *info)
{
    *static_cast<double *>(d) += info->numPoints;
    return 0;
}

void BM_PointScan(benchmark::State &state)
{
    MeshStore &s = loadedGrid();
    VhMeshEditOp *op = s.beginBuild();
    double warm = 0; // first use of the user-data blocks allocates them
    op->pointScan(op->state, sumPoint, &warm, VH_LAYERS_FG);
    for (auto _ : state) {
        double sum = 0;
        op->pointScan(op->state, sumPoint, &sum, VH_LAYERS_FG);
        benchmark::DoNotOptimize(sum);
    }
    op->done(op->state, 0, 0);
    s.endBuild();
    s.reject();
}
BENCHMARK(BM_PointScan)->Unit(benchmark::kMillisecond);

void BM_PolyScan(benchmark::State &state)
{
    MeshStore &s = loadedGrid();
    VhMeshEditOp *op = s.beginBuild();
    double warm = 0;
    op->polyScan(op->state, sumPoly, &warm, VH_LAYERS_FG);
    for (auto _ : state) {
        double sum = 0;
        op->polyScan(op->state, sumPoly, &sum, VH_LAYERS_FG);
        benchmark::DoNotOptimize(sum);
    }
    op->done(op->state, 0, 0);
    s.endBuild();
    s.reject();
}
BENCHMARK(BM_PolyScan)->Unit(benchmark::kMillisecond);

int emptyPoly(void *, const VhPolygonInfo *) { return 0; }

// The scan a tool runs at every later build of a stroke: a polygon scan whose
// callback reads nothing, in a build of its own (so every user-data block is
// at its first use in the build), with the build's start and end around it.
void BM_EmptyPolyScanBuild(benchmark::State &state)
{
    MeshStore &s = loadedGrid();
    for (auto _ : state) {
        VhMeshEditOp *op = s.beginBuild();
        op->polyScan(op->state, emptyPoly, nullptr, VH_LAYERS_FG);
        op->done(op->state, 0, 0);
        s.endBuild();
    }
    s.reject();
}
BENCHMARK(BM_EmptyPolyScanBuild)->Unit(benchmark::kMillisecond);

// One brush step: a build moving kMoved points (a 100 x 100 patch).
void moveBuild(MeshStore &s, const std::vector<VhPointID> &pts, double lift)
{
    VhMeshEditOp *op = s.beginBuild();
    for (VhPointID p : pts) {
        double pos[3];
        op->pointPos(op->state, p, pos);
        pos[1] += lift;
        op->pointMove(op->state, p, pos);
    }
    op->done(op->state, 0, 0);
    s.endBuild();
}

std::vector<VhPointID> patch(const MeshStore &s)
{
    std::vector<VhPointID> all = s.points(), out;
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 100; ++i) out.push_back(all[(size_t)(450 + j) * (kSide + 1) + 450 + i]);
    return out;
}

void BM_MoveBuild10k(benchmark::State &state)
{
    MeshStore &s = loadedGrid();
    std::vector<VhPointID> pts = patch(s);
    for (auto _ : state) moveBuild(s, pts, 0.01); // includes the previous build's discard
    s.reject();
}
BENCHMARK(BM_MoveBuild10k)->Unit(benchmark::kMillisecond);

// The discard alone: the start of the build after a 10,000-point move.
void BM_Discard10kMoves(benchmark::State &state)
{
    MeshStore &s = loadedGrid();
    std::vector<VhPointID> pts = patch(s);
    for (auto _ : state) {
        state.PauseTiming();
        moveBuild(s, pts, 0.01);
        state.ResumeTiming();
        VhMeshEditOp *op = s.beginBuild(); // rolls the moves back
        benchmark::DoNotOptimize(op);
        state.PauseTiming();
        op->done(op->state, 0, 0);
        s.endBuild();
        state.ResumeTiming();
    }
    s.reject();
}
BENCHMARK(BM_Discard10kMoves)->Unit(benchmark::kMicrosecond);

// What a copy-per-build host would pay instead.
void BM_FullCopy(benchmark::State &state)
{
    MeshStore &s = loadedGrid();
    for (auto _ : state) {
        MeshStore copy(s);
        benchmark::DoNotOptimize(copy.points_.data());
    }
}
BENCHMARK(BM_FullCopy)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vhmesh

BENCHMARK_MAIN();
