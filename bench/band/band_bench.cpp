// The band tools on grids of 100 x 100, 316 x 316 and 1000 x 1000 unit
// quads with a UV map (seamed) and "Edge Weight" values, inside builds of
// the mesh store, each build rolled back by the next:
//
//   BM_BandScan       the scan alone (what every cut press pays, O(mesh))
//   BM_BandSawPress   BandSaw's first build after a cut press near an edge
//                     in the middle row: scan, pick, walk and the cut of
//                     the row (a band of n quads from border to border)
//   BM_BandSawDrag    one build of the same cut's drag: the cut alone,
//                     O(band x maps)
//   BM_BandSawPressAfterCut  the press of a stroke after a cut was kept:
//                     the same press on the grid with that cut (a row of
//                     points and quads more), with the tables kept from a
//                     press on the grid without it, as a tool's second
//                     stroke has them
//   BM_StrapcutPress  Strapcut's first build: scan, the band found from two
//                     selected quads in the middle row, walk and cut
//   BM_StrapcutBuild  a later build (an option changed): the cut alone
//   BM_StrapcutNoBand a build with nothing selected: the scan and the
//                     search that every build repeats while no band is found
//
// BM_BandSawRing* do the same with a ring of 1,000 quads (a tube seen from
// the front) standing next to the 1M-quad grid, so the band is small and
// the mesh large: the press pays the scan of the whole mesh, the drag only
// the ring. The manual time is the tool's build alone (the host's rollback
// and checks are left out), counted in the thread's CPU time so that other
// work on a shared machine does not count.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "core/frame/frame.h"
#include "fixtures.h"
#include "mesh_store.h"
#include "tools/band/bandsaw/bandsaw.h"
#include "tools/band/strapcut/strapcut.h"

namespace {

// CPU time of this thread, in seconds.
double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// The scene-object service answering the fixture's one UV map.
int numVMaps(uint32_t type) { return type == VH_VMAP_TXUV ? 1 : 0; }
const char *vmapName(uint32_t type, int index)
{
    return type == VH_VMAP_TXUV && index == 0 ? vhmesh::kFixtureUvMap : nullptr;
}
VhObjectFuncs objectFuncs = {numVMaps, vmapName};

struct Scene {
    vhmesh::MeshStore store;
    int n = 0;
    Scene(int side, bool ring) : n(side)
    {
        vhmesh::FixtureOptions o;
        o.uv = o.uvSeam = o.edgeWeight = true;
        vhmesh::buildGrid(store, side, side, 1.0, o);
        if (ring) {
            // 1,000 unit-wide quads round a circle of radius 159.15, to the
            // grid's left.
            vhmesh::FixtureOptions r = o;
            r.origin[0] = -500;
            vhmesh::buildCylinderBand(store, 1000, 1, 1000 / (2 * 3.14159265358979), 1.0, r);
        }
    }
};

// Building a 1M-quad store takes the host far longer than any cut, so each
// scene is built once and shared; every benchmark's builds roll back to it.
Scene &scene(int side, bool ring = false)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene> &s = scenes[{side, ring}];
    if (!s) s = std::make_unique<Scene>(side, ring);
    objfunc = &objectFuncs;
    return *s;
}

const int kSides[] = {100, 316, 1000};

// BandSaw's record set for a cut press: top view, the click just right of
// the vertical edge between the middle row's two middle quads.
void pressTopView(bandsaw_tool::BandSawToolState &st, int n)
{
    const double X[3] = {1, 0, 0}, Y[3] = {0, 0, 1}, Z[3] = {0, -1, 0};
    const double click[3] = {n / 2 + 0.02, 1, n / 2 + 0.4};
    memcpy(st.X, X, sizeof X);
    memcpy(st.Y, Y, sizeof Y);
    memcpy(st.Z, Z, sizeof Z);
    memcpy(st.click, click, sizeof click);
    st.pixelSize = 0.01;
    st.repick = 1;
}

// Front view (looking along -z) at the ring's nearest quads.
void pressRing(bandsaw_tool::BandSawToolState &st)
{
    const double X[3] = {1, 0, 0}, Y[3] = {0, -1, 0}, Z[3] = {0, 0, -1};
    const double radius = 1000 / (2 * 3.14159265358979);
    const double click[3] = {-500 + 0.02, 0.4, radius + 1};
    memcpy(st.X, X, sizeof X);
    memcpy(st.Y, Y, sizeof Y);
    memcpy(st.Z, Z, sizeof Z);
    memcpy(st.click, click, sizeof click);
    st.pixelSize = 0.01;
    st.repick = 1;
}

// One BandSaw build of the cut, timed alone.
double bandSawBuild(Scene &s, bandsaw_tool::BandSawToolState &st)
{
    VhMeshEditOp *op = s.store.beginBuild();
    const double t0 = threadSeconds();
    bandsaw_tool::buildCut(&st, op);
    const double seconds = threadSeconds() - t0;
    op->done(op->state, 0, 0);
    s.store.endBuild();
    return seconds;
}

void BM_BandScan(benchmark::State &state)
{
    Scene &s = scene((int)state.range(0));
    BandMesh mesh = {};
    const BandScanRule rule = {.X = nullptr,
                               .Y = nullptr,
                               .Z = nullptr,
                               .origin = nullptr,
                               .normals = true,
                               .fullSelectionIsNone = true,
                               .pickCandidates = false,
                               .pickReach = 0};
    for (auto _ : state) {
        VhMeshEditOp *op = s.store.beginBuild();
        const double t0 = threadSeconds();
        benchmark::DoNotOptimize(scanBandMesh(&mesh, op, &rule));
        state.SetIterationTime(threadSeconds() - t0);
        op->done(op->state, 0, 0);
        s.store.endBuild();
    }
    freeBandMesh(&mesh);
    state.counters["quads"] = (double)s.n * s.n;
}

void bandSawCut(benchmark::State &state, bool ring, bool drag)
{
    Scene &s = scene((int)state.range(0), ring);
    auto st = std::make_unique<bandsaw_tool::BandSawToolState>();
    if (ring)
        pressRing(*st);
    else
        pressTopView(*st, s.n);
    if (drag) bandSawBuild(s, *st); // the press, untimed
    long elements = 0;
    for (auto _ : state) {
        if (drag) {
            st->click[0] += 0.001; // the click moves; the band stays
        } else {
            st->repick = 1;
        }
        state.SetIterationTime(bandSawBuild(s, *st));
        elements = st->mesh.numElements;
    }
    if (elements == 0) state.SkipWithError("no band");
    state.counters["band_quads"] = (double)(elements - 1);
    bandsaw_tool::destroyMeshData(st.get());
}

void BM_BandSawPress(benchmark::State &state) { bandSawCut(state, false, false); }

// The grid with the cut of a press kept (the host accepted it).
Scene &cutScene(int side)
{
    static std::map<int, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene> &s = scenes[side];
    objfunc = &objectFuncs;
    if (!s) {
        s = std::make_unique<Scene>(side, false);
        auto st = std::make_unique<bandsaw_tool::BandSawToolState>();
        pressTopView(*st, side);
        VhMeshEditOp *op = s->store.beginBuild();
        bandsaw_tool::buildCut(st.get(), op);
        op->done(op->state, 0, 0);
        s->store.endBuild();
        s->store.accept();
        bandsaw_tool::destroyMeshData(st.get());
    }
    return *s;
}

void BM_BandSawPressAfterCut(benchmark::State &state)
{
    const int side = (int)state.range(0);
    Scene &uncut = scene(side);
    Scene &cut = cutScene(side);
    long elements = 0;
    for (auto _ : state) {
        auto st = std::make_unique<bandsaw_tool::BandSawToolState>();
        pressTopView(*st, side);
        bandSawBuild(uncut, *st); // the first stroke, untimed
        pressTopView(*st, side);
        state.SetIterationTime(bandSawBuild(cut, *st));
        elements = st->mesh.numElements;
        bandsaw_tool::destroyMeshData(st.get());
    }
    if (elements == 0) state.SkipWithError("no band");
}
void BM_BandSawDrag(benchmark::State &state) { bandSawCut(state, false, true); }
void BM_BandSawRingPress(benchmark::State &state) { bandSawCut(state, true, false); }
void BM_BandSawRingDrag(benchmark::State &state) { bandSawCut(state, true, true); }

// Strapcut's builds; `select` puts the two middle quads of the middle row
// into the selection.
void strapcut(benchmark::State &state, bool select, bool again)
{
    Scene &s = scene((int)state.range(0));
    const int row = s.n / 2;
    const std::vector<VhPolygonID> polys = s.store.polygons(VH_LAYERS_FG);
    const VhPolygonID picked[2] = {polys[(size_t)row * s.n + s.n / 2], polys[(size_t)row * s.n + s.n / 2 + 1]};
    for (VhPolygonID p : picked) s.store.setPolygonSelected(p, select);
    auto st = std::make_unique<strapcut_tool::StrapcutToolState>();
    st->percent = 0.5;
    st->maxLength = 1;
    st->autoSetting = 1;
    auto build = [&] {
        VhMeshEditOp *op = s.store.beginBuild();
        const double t0 = threadSeconds();
        strapcut_tool::buildStrapcut(st.get(), op);
        const double seconds = threadSeconds() - t0;
        s.store.endBuild();
        return seconds;
    };
    if (again) build();
    for (auto _ : state) {
        if (!again) st->bandBuilt = 0;
        state.SetIterationTime(build());
    }
    if (select && !st->bandBuilt) state.SkipWithError("no band");
    state.counters["band_quads"] = st->mesh.numElements > 0 ? (double)(st->mesh.numElements - 1) : 0;
    strapcut_tool::destroyMeshData(st.get());
    for (VhPolygonID p : picked) s.store.setPolygonSelected(p, false);
}

void BM_StrapcutPress(benchmark::State &state) { strapcut(state, true, false); }
void BM_StrapcutBuild(benchmark::State &state) { strapcut(state, true, true); }
void BM_StrapcutNoBand(benchmark::State &state) { strapcut(state, false, false); }

#define BAND_SIZES ->Arg(100)->Arg(316)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)

BENCHMARK(BM_BandScan) BAND_SIZES;
BENCHMARK(BM_BandSawPress) BAND_SIZES;
BENCHMARK(BM_BandSawDrag) BAND_SIZES;
BENCHMARK(BM_BandSawPressAfterCut) BAND_SIZES;
BENCHMARK(BM_BandSawRingPress)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandSawRingDrag)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrapcutPress) BAND_SIZES;
BENCHMARK(BM_StrapcutBuild) BAND_SIZES;
BENCHMARK(BM_StrapcutNoBand) BAND_SIZES;

} // namespace
