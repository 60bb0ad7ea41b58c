// VRK Knife: a straight cut across grids of 10K, 100K and 1M unit quads
// (all selected), seen from above.
//
// BM_KnifeStages runs the cut's stages on the tool's own records inside one
// build of the mesh store, each timed apart (milliseconds per cut):
//   collect_ms   reading the selected polygons into the records (the
//                host's scans and point information included: host_collect_ms)
//   sheet_ms     the cutter sheet, the groups of both blocks, the sheet's grid
//   classify_ms  the solid classification (Solid mode only)
//   edges_ms     the cutting edges of every group (with their retries)
//   pieces_ms    the new points and polygons
//   write_ms     the write-back, of which host_write_ms in the host's calls
// Each benchmark makes one untimed cut first: the first cut of a session
// also pays for the system mapping the memory of its records (for 1M quads,
// several seconds in a virtual machine); later cuts reuse that memory.
// BM_KnifeSolid runs the same stages in Solid mode through a closed UV
// sphere of about 100K polygons and through a field of 10,000 cubes, cut
// across their middle.
// BM_KnifeCut runs the whole tool through the stand-in host: press, drag,
// release and the build, then the host's accept, as a user's cut; module_ms
// is the tool's callbacks less the host operations they call (host_ops_ms),
// host_loop_ms the host's edit around the build (begin, end, accept). The
// stroke runs across the grid (stroke 0), across five quads in its middle
// (stroke 1), or across the same five quads again after an untimed first
// cut there, so that it runs along the new edges and the sheet is nudged
// (stroke 2).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>
#include <cstring>
#include <string>

#include "fixtures.h"
#include "host/core/host.h"
#include "mesh_store.h"
#include "tools/knife_topology/knife/knife_records.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace knife_tool;

double nsSince(Clock::time_point t0) { return std::chrono::duration<double, std::nano>(Clock::now() - t0).count(); }

// ---------------------------------------------------------------------------
// Host time: every operation of the edit is wrapped; scan callbacks (the
// module's work inside a scan) are taken out of the host's share.
// ---------------------------------------------------------------------------

struct HostClock {
    double hostNs = 0;     // inside host operations, callbacks excluded
    double callbackNs = 0; // inside the module's scan callbacks
};
HostClock hostClock;
const VhMeshEditOp *realOp = nullptr;
VhPointScanFunc *realPointCallback = nullptr;
VhPolyScanFunc *realPolyCallback = nullptr;

template <typename F>
auto hostCall(F f) -> decltype(f())
{
    const double inside = hostClock.callbackNs;
    const Clock::time_point t0 = Clock::now();
    auto r = f();
    hostClock.hostNs += nsSince(t0) - (hostClock.callbackNs - inside);
    return r;
}

int timedPointCallback(void *data, const VhPointInfo *info)
{
    const Clock::time_point t0 = Clock::now();
    const int r = realPointCallback(data, info);
    hostClock.callbackNs += nsSince(t0);
    return r;
}
int timedPolyCallback(void *data, const VhPolygonInfo *info)
{
    const Clock::time_point t0 = Clock::now();
    const int r = realPolyCallback(data, info);
    hostClock.callbackNs += nsSince(t0);
    return r;
}

#define WRAP(name, ret, params, args)                                                                                  \
    ret timed_##name params                                                                                            \
    {                                                                                                                  \
        return hostCall([&] { return realOp->name args; });                                                            \
    }

WRAP(pointCount, int, (VhEditState s, int l, int m), (s, l, m))
WRAP(polyCount, int, (VhEditState s, int l, int m), (s, l, m))
WRAP(pointInfo, VhPointInfo *, (VhEditState s, VhPointID p), (s, p))
WRAP(polyInfo, VhPolygonInfo *, (VhEditState s, VhPolygonID p), (s, p))
WRAP(addPoint, VhPointID, (VhEditState s, const double p[3]), (s, p))
WRAP(addPoly, VhPolygonID, (VhEditState s, uint32_t t, VhPolygonID tp, const char *sf, int n, const VhPointID *ids),
     (s, t, tp, sf, n, ids))
WRAP(remPoint, int, (VhEditState s, VhPointID p), (s, p))
WRAP(remPoly, int, (VhEditState s, VhPolygonID p), (s, p))
WRAP(polyPoints, int, (VhEditState s, VhPolygonID p, int n, const VhPointID *ids), (s, p, n, ids))
WRAP(polySetTag, int, (VhEditState s, VhPolygonID p, uint32_t t, const char *x), (s, p, t, x))
WRAP(polyGetTag, const char *, (VhEditState s, VhPolygonID p, uint32_t t), (s, p, t))
WRAP(selectVMap, VhVMapHandle, (VhEditState s, VhVMapHandle h, uint32_t t, const char *n), (s, h, t, n))
WRAP(pointVGet, int, (VhEditState s, VhPointID p, float *v), (s, p, v))
WRAP(pointVPGet, int, (VhEditState s, VhPointID p, VhPolygonID q, float *v), (s, p, q, v))
WRAP(pointVPSet, int, (VhEditState s, VhPointID p, VhPolygonID q, uint32_t t, const char *n, int d, const float *v),
     (s, p, q, t, n, d, v))
WRAP(pointVSet, int, (VhEditState s, VhPointID p, uint32_t t, const char *n, int d, const float *v), (s, p, t, n, d, v))
WRAP(setLayer, int, (VhEditState s, int l), (s, l))

int timed_pointScan(VhEditState s, VhPointScanFunc *f, void *d, int l)
{
    realPointCallback = f;
    return hostCall([&] { return realOp->pointScan(s, timedPointCallback, d, l); });
}
int timed_polyScan(VhEditState s, VhPolyScanFunc *f, void *d, int l)
{
    realPolyCallback = f;
    return hostCall([&] { return realOp->polyScan(s, timedPolyCallback, d, l); });
}
void timed_done(VhEditState s, int e, int m)
{
    const Clock::time_point t0 = Clock::now();
    realOp->done(s, e, m);
    hostClock.hostNs += nsSince(t0);
}

VhMeshEditOp wrap(VhMeshEditOp *op)
{
    realOp = op;
    VhMeshEditOp w = *op;
    w.pointCount = timed_pointCount;
    w.polyCount = timed_polyCount;
    w.pointInfo = timed_pointInfo;
    w.polyInfo = timed_polyInfo;
    w.addPoint = timed_addPoint;
    w.addPoly = timed_addPoly;
    w.remPoint = timed_remPoint;
    w.remPoly = timed_remPoly;
    w.polyPoints = timed_polyPoints;
    w.polySetTag = timed_polySetTag;
    w.polyGetTag = timed_polyGetTag;
    w.selectVMap = timed_selectVMap;
    w.pointVGet = timed_pointVGet;
    w.pointVPGet = timed_pointVPGet;
    w.pointVPSet = timed_pointVPSet;
    w.pointVSet = timed_pointVSet;
    w.setLayer = timed_setLayer;
    w.pointScan = timed_pointScan;
    w.polyScan = timed_polyScan;
    w.done = timed_done;
    return w;
}

constexpr int kSides[] = {100, 316, 1000};

// A grid of side x side unit quads in the XZ plane, selected; the cut runs
// across its middle row, slightly slanted so it meets no corner.
void buildCutGrid(vhmesh::MeshStore &store, int side)
{
    vhmesh::FixtureOptions o;
    o.select = true;
    vhmesh::buildGrid(store, side, side, 1.0, o);
}

void strokeAcross(KnifeToolState *st, int side)
{
    const double U[3] = {1, 0, 0}, V[3] = {0, 0, 1}, W[3] = {0, -1, 0};
    for (int k = 0; k < 3; ++k) {
        st->U[k] = U[k];
        st->V[k] = V[k];
        st->W[k] = W[k];
    }
    st->pixelSize = 0.01;
    const double a[3] = {-0.5, 0, side / 2 + 0.31}, b[3] = {side + 0.5, 0, side / 2 + 0.47};
    for (int k = 0; k < 3; ++k) st->strokeOrigin[k] = a[k];
    appendStrokePoint(st, a);
    appendStrokePoint(st, b);
}

void BM_KnifeStages(benchmark::State &state)
{
    const int side = kSides[state.range(0)];
    const int mode = (int)state.range(1);
    vhmesh::MeshStore store;
    buildCutGrid(store, side);
    store.reserve(8 * side, 8 * side);
    double collect = 0, hostCollect = 0, sheet = 0, classify = 0, edges = 0, pieces = 0, write = 0, hostWrite = 0;
    double polygonsAfter = 0;
    static KnifeToolState st;
    ArrayCache cache = {};
    bool warm = false;
    for (auto _ : state) {
        if (!warm) state.PauseTiming();
        memset(&st, 0, sizeof st);
        st.cache = cache;
        st.mode = mode;
        initDeleteMarker(&st.marker);
        strokeAcross(&st, side);
        prepareStroke(&st);
        store.beginEdit();
        VhMeshEditOp op = wrap(store.beginBuild());
        st.edit = &op;
        hostClock = HostClock();
        Clock::time_point t0 = Clock::now();
        setStrokeReach(&st, mode != MODE_SOLID);
        collectForeground(&st, &op);
        collect += nsSince(t0);
        hostCollect += hostClock.hostNs;
        t0 = Clock::now();
        makeCutterSheet(&st);
        makePolygonGroups(&st.fg);
        makePolygonGroups(&st.cutter);
        resetNewMeshData(&st);
        refreshMeshData(&st.fg, nullptr);
        for (PolygonGroup *cg = st.cutter.groups; cg; cg = cg->next) makeTrisMat3D(cg);
        sheet += nsSince(t0);
        t0 = Clock::now();
        if (mode == MODE_SOLID) classifySolidGroups(&st.fg);
        classify += nsSince(t0);
        t0 = Clock::now();
        std::vector<PolygonGroup *> through;
        for (PolygonGroup *g = st.fg.groups; g; g = g->next) {
            st.newMesh.layer = groupLayer(g);
            if (findGroupCuttingEdges(&st, g, mode == MODE_SOLID)) through.push_back(g);
        }
        edges += nsSince(t0);
        t0 = Clock::now();
        for (PolygonGroup *g : through) {
            if (mode == MODE_SOLID) {
                makeSolidPoints(&st, g);
                cutFGMeshAsSolid(&st, g);
            } else {
                makeSplitSkinPoints(&st, g, mode == MODE_SKIN);
                cutFGMeshAsSkin(&st, g);
            }
        }
        pieces += nsSince(t0);
        hostClock = HostClock();
        t0 = Clock::now();
        writeCutBack(&st, &op);
        write += nsSince(t0);
        hostWrite += hostClock.hostNs;
        destroyMeshData(&st);
        destroyStrokePntData(&st);
        cache = st.cache;
        op.done(op.state, 0, 0);
        store.endBuild();
        polygonsAfter = store.polygonCount();
        store.reject();
        if (!warm) {
            // The first cut was the untimed one.
            warm = true;
            collect = hostCollect = sheet = classify = edges = pieces = write = hostWrite = 0;
            state.ResumeTiming();
        }
    }
    st.cache = cache;
    releaseArrayCache(&st);
    const double n = (double)(state.iterations() > 1 ? state.iterations() - 1 : 1) * 1e6;
    state.counters["collect_ms"] = collect / n;
    state.counters["host_collect_ms"] = hostCollect / n;
    state.counters["sheet_ms"] = sheet / n;
    state.counters["classify_ms"] = classify / n;
    state.counters["edges_ms"] = edges / n;
    state.counters["pieces_ms"] = pieces / n;
    state.counters["write_ms"] = write / n;
    state.counters["host_write_ms"] = hostWrite / n;
    state.counters["polygons_after"] = polygonsAfter;
}

// A 100 x 100 field of cubes of edge 0.5, one unit apart in the XZ plane.
void buildCubeField(vhmesh::MeshStore &store, int side)
{
    vhmesh::FixtureOptions o;
    o.select = true;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            o.origin[0] = i + 0.5;
            o.origin[1] = 0.0;
            o.origin[2] = j + 0.5;
            vhmesh::buildCube(store, 0.5, o);
        }
}

void BM_KnifeSolid(benchmark::State &state)
{
    const bool sphere = state.range(0) == 0;
    vhmesh::MeshStore store;
    int side;
    if (sphere) {
        vhmesh::FixtureOptions o;
        o.select = true;
        o.origin[0] = o.origin[2] = 50.0;
        vhmesh::buildUvSphere(store, 448, 224, 40.0, o);
        side = 100;
    } else {
        buildCubeField(store, 100);
        side = 100;
    }
    store.reserve(100000, 100000);
    double collect = 0, sheet = 0, classify = 0, edges = 0, pieces = 0, write = 0, hostWrite = 0;
    static KnifeToolState st;
    ArrayCache cache = {};
    bool warm = false;
    for (auto _ : state) {
        if (!warm) state.PauseTiming();
        memset(&st, 0, sizeof st);
        st.cache = cache;
        st.mode = MODE_SOLID;
        initDeleteMarker(&st.marker);
        strokeAcross(&st, side);
        prepareStroke(&st);
        store.beginEdit();
        VhMeshEditOp op = wrap(store.beginBuild());
        st.edit = &op;
        Clock::time_point t0 = Clock::now();
        setStrokeReach(&st, false);
        collectForeground(&st, &op);
        collect += nsSince(t0);
        t0 = Clock::now();
        makeCutterSheet(&st);
        makePolygonGroups(&st.fg);
        makePolygonGroups(&st.cutter);
        resetNewMeshData(&st);
        refreshMeshData(&st.fg, nullptr);
        for (PolygonGroup *cg = st.cutter.groups; cg; cg = cg->next) makeTrisMat3D(cg);
        sheet += nsSince(t0);
        t0 = Clock::now();
        classifySolidGroups(&st.fg);
        classify += nsSince(t0);
        t0 = Clock::now();
        std::vector<PolygonGroup *> through;
        for (PolygonGroup *g = st.fg.groups; g; g = g->next)
            if (findGroupCuttingEdges(&st, g, true)) through.push_back(g);
        edges += nsSince(t0);
        t0 = Clock::now();
        for (PolygonGroup *g : through) {
            makeSolidPoints(&st, g);
            cutFGMeshAsSolid(&st, g);
        }
        pieces += nsSince(t0);
        hostClock = HostClock();
        t0 = Clock::now();
        writeCutBack(&st, &op);
        write += nsSince(t0);
        hostWrite += hostClock.hostNs;
        destroyMeshData(&st);
        destroyStrokePntData(&st);
        cache = st.cache;
        op.done(op.state, 0, 0);
        store.endBuild();
        store.reject();
        if (!warm) {
            warm = true;
            collect = sheet = classify = edges = pieces = write = hostWrite = 0;
            state.ResumeTiming();
        }
    }
    st.cache = cache;
    releaseArrayCache(&st);
    const double n = (double)(state.iterations() > 1 ? state.iterations() - 1 : 1) * 1e6;
    state.counters["collect_ms"] = collect / n;
    state.counters["sheet_ms"] = sheet / n;
    state.counters["classify_ms"] = classify / n;
    state.counters["edges_ms"] = edges / n;
    state.counters["pieces_ms"] = pieces / n;
    state.counters["write_ms"] = write / n;
    state.counters["host_write_ms"] = hostWrite / n;
    state.counters["polygons"] = store.polygonCount();
}

// ---------------------------------------------------------------------------
// The tool through the stand-in host
// ---------------------------------------------------------------------------

VhToolEvent topEvent(double x, double z, int dx)
{
    VhToolEvent ev{};
    ev.position[0] = x;
    ev.position[2] = z;
    ev.viewDir[1] = -1;
    ev.axisH[0] = 0.01;
    ev.axisV[2] = -0.01;
    ev.axisThird[1] = 0.01;
    ev.dx = dx;
    ev.viewIndex = 1;
    return ev;
}

void BM_KnifeCut(benchmark::State &state)
{
    const int side = kSides[state.range(0)];
    const int stroke = (int)state.range(1);
    vhmesh::MeshStore store;
    buildCutGrid(store, side);
    store.reserve(8 * side, 8 * side);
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
    host.setSettingsDir(dir);
    vhost::Tool tool(host, *module->find("VRK Knife"));
    tool.activate();
    vhost::Panel *panel = tool.panel();
    panel->setByLabel("Mode", "Split");
    panel->setByLabel("Type", "Line");
    double moduleNs = 0, hostOps = 0, hostLoop = 0;
    // One cut: press, drag, release, build, accept; the grid is put back
    // afterwards (untimed).
    const double x0 = stroke == 0 ? -0.5 : side / 2 - 2.3, x1 = stroke == 0 ? side + 0.5 : side / 2 + 2.7;
    auto cut = [&](double *module, double *ops, double *loopNs) {
        Clock::time_point t0 = Clock::now();
        VhToolEvent a = topEvent(x0, side / 2 + 0.31, 0), b = topEvent(x1, side / 2 + 0.47, 200);
        tool.down(&a);
        tool.draw(1);
        tool.move(&b);
        tool.draw(1);
        tool.up(&b);
        double callbacks = nsSince(t0);
        t0 = Clock::now();
        store.beginEdit();
        VhMeshEditOp *real = store.beginBuild();
        double loop = nsSince(t0);
        VhMeshEditOp op = wrap(real);
        hostClock = HostClock();
        t0 = Clock::now();
        tool.build(&op);
        callbacks += nsSince(t0) - hostClock.hostNs;
        *ops += hostClock.hostNs;
        t0 = Clock::now();
        store.endBuild();
        store.accept();
        loop += nsSince(t0);
        *module += callbacks;
        *loopNs += loop;
    };
    auto restore = [&] {
        tool.end(1);
        store = vhmesh::MeshStore();
        buildCutGrid(store, side);
        store.reserve(8 * side, 8 * side);
    };
    double ignored[3] = {0, 0, 0};
    cut(&ignored[0], &ignored[1], &ignored[2]);
    restore();
    for (auto _ : state) {
        if (stroke == 2) {
            state.PauseTiming();
            cut(&ignored[0], &ignored[1], &ignored[2]);
            state.ResumeTiming();
        }
        cut(&moduleNs, &hostOps, &hostLoop);
        state.PauseTiming();
        restore();
        state.ResumeTiming();
    }
    tool.done();
    module.reset();
    std::filesystem::remove_all(dir);
    const double n = (double)state.iterations() * 1e6;
    state.counters["module_ms"] = moduleNs / n;
    state.counters["host_ops_ms"] = hostOps / n;
    state.counters["host_loop_ms"] = hostLoop / n;
}

} // namespace

BENCHMARK(BM_KnifeStages)
    ->ArgsProduct({{0, 1, 2}, {MODE_SPLIT}})
    ->ArgNames({"grid", "mode"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnifeSolid)->DenseRange(0, 1)->ArgName("sphere0_cubes1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnifeCut)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"grid", "stroke"})
    ->Unit(benchmark::kMillisecond);
