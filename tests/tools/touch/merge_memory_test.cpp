// VRK Merge when memory runs out: every allocation of the collection, the
// pick and the merge is made to fail in turn. The collection then gives up
// cleanly or is complete; the pick answers the same polygon; and each group
// of the merge is either merged whole or left whole, never half removed.
//
// This program is linked with --wrap for malloc, calloc and realloc, so the
// tool's allocations (linked in statically) go through the counters below.
// The stand-in host is linked in too: the tool is handed an edit whose
// operations stop counting while the host works, so that only the tool's
// own allocations fail.
#include <gtest/gtest.h>

#include <stddef.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "mesh_store.h"
#include "tools/touch/merge/merge_mesh.h"

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *p, size_t size);
}

namespace {

// Allocations counted since arming, and the one that fails (-1: none).
long gCount = 0;
long gFailAt = -1;
bool gArmed = false;

bool failsNow()
{
    if (!gArmed) return false;
    return gCount++ == gFailAt;
}

} // namespace

extern "C" {
void *__wrap_malloc(size_t size) { return failsNow() ? nullptr : __real_malloc(size); }
void *__wrap_calloc(size_t count, size_t size) { return failsNow() ? nullptr : __real_calloc(count, size); }
void *__wrap_realloc(void *p, size_t size) { return failsNow() ? nullptr : __real_realloc(p, size); }
}

namespace {

using namespace merge_tool;
using vhmesh::FixtureMesh;
using vhmesh::MeshStore;

// Runs f with the failAt-th counted allocation failing; answers how many
// allocations f asked for.
template <typename F>
long withFailingAllocation(long failAt, F f)
{
    gCount = 0;
    gFailAt = failAt;
    gArmed = true;
    f();
    gArmed = false;
    return gCount;
}

// The edit whose operations the tool calls; the host's own work inside
// them is not counted.
const VhMeshEditOp *gHost = nullptr;

struct HostAtWork {
    bool armed = gArmed;
    HostAtWork() { gArmed = false; }
    ~HostAtWork() { gArmed = armed; }
};

// A scan's callback is the tool's again: counted.
struct ToolScan {
    void *data;
    VhPolyScanFunc *polyFunc;
    VhPointScanFunc *pointFunc;
    bool armed;
};
int toolPolyScan(void *data, const VhPolygonInfo *info)
{
    ToolScan *t = static_cast<ToolScan *>(data);
    gArmed = t->armed;
    const int r = t->polyFunc(t->data, info);
    gArmed = false;
    return r;
}
int toolPointScan(void *data, const VhPointInfo *info)
{
    ToolScan *t = static_cast<ToolScan *>(data);
    gArmed = t->armed;
    const int r = t->pointFunc(t->data, info);
    gArmed = false;
    return r;
}

VhMeshEditOp uncountedHost(VhMeshEditOp *op)
{
    gHost = op;
    VhMeshEditOp w = *op;
    w.polyScan = [](VhEditState s, VhPolyScanFunc *f, void *d, int l) {
        ToolScan t = {d, f, nullptr, gArmed};
        HostAtWork h;
        return gHost->polyScan(s, toolPolyScan, &t, l);
    };
    w.pointScan = [](VhEditState s, VhPointScanFunc *f, void *d, int l) {
        ToolScan t = {d, nullptr, f, gArmed};
        HostAtWork h;
        return gHost->pointScan(s, toolPointScan, &t, l);
    };
    w.pointInfo = [](VhEditState s, VhPointID p) {
        HostAtWork h;
        return gHost->pointInfo(s, p);
    };
    w.polyInfo = [](VhEditState s, VhPolygonID q) {
        HostAtWork h;
        return gHost->polyInfo(s, q);
    };
    w.addPoly = [](VhEditState s, uint32_t t, VhPolygonID tp, const char *sf, int n, const VhPointID *p) {
        HostAtWork h;
        return gHost->addPoly(s, t, tp, sf, n, p);
    };
    w.remPoint = [](VhEditState s, VhPointID p) {
        HostAtWork h;
        return gHost->remPoint(s, p);
    };
    w.remPoly = [](VhEditState s, VhPolygonID q) {
        HostAtWork h;
        return gHost->remPoly(s, q);
    };
    w.polyPoints = [](VhEditState s, VhPolygonID q, int n, const VhPointID *p) {
        HostAtWork h;
        return gHost->polyPoints(s, q, n, p);
    };
    w.polySetTag = [](VhEditState s, VhPolygonID q, uint32_t t, const char *x) {
        HostAtWork h;
        return gHost->polySetTag(s, q, t, x);
    };
    w.polyGetTag = [](VhEditState s, VhPolygonID q, uint32_t t) {
        HostAtWork h;
        return gHost->polyGetTag(s, q, t);
    };
    w.selectVMap = [](VhEditState s, VhVMapHandle e, uint32_t t, const char *n) {
        HostAtWork h;
        return gHost->selectVMap(s, e, t, n);
    };
    w.pointVPGet = [](VhEditState s, VhPointID p, VhPolygonID q, float *v) {
        HostAtWork h;
        return gHost->pointVPGet(s, p, q, v);
    };
    w.pointVPSet = [](VhEditState s, VhPointID p, VhPolygonID q, uint32_t t, const char *n, int d, const float *v) {
        HostAtWork h;
        return gHost->pointVPSet(s, p, q, t, n, d, v);
    };
    w.setLayer = [](VhEditState s, int l) {
        HostAtWork h;
        return gHost->setLayer(s, l);
    };
    return w;
}

void freeAll(MergeToolState &st)
{
    freeMergeData(&st);
    st = MergeToolState{};
}

// Groups of polygons apart from each other: a row of 3 quads (nothing
// inside it), two 3 x 3 blocks of quads and a closed fan of 12 triangles
// (whose centre's lists outgrow the room in its record).
struct Group {
    std::vector<VhPolygonID> polygons;
    std::vector<VhPointID> points;
    size_t pointsLeft; // once merged
    size_t outline;    // corners of the merged polygon
};

std::vector<Group> buildScene(MeshStore &store)
{
    std::vector<Group> groups;
    // The first group merged (the row: the first polygons made are picked
    // first) is the one whose work memory is allocated as it grows.
    vhmesh::FixtureOptions ro;
    ro.origin[0] = 20;
    const FixtureMesh row = vhmesh::buildGrid(store, 3, 1, 1.0, ro);
    groups.push_back({row.polygons, row.points, 8, 8});
    for (const double x : {0.0, 10.0}) {
        vhmesh::FixtureOptions o;
        o.origin[0] = x;
        const FixtureMesh m = vhmesh::buildGrid(store, 3, 3, 1.0, o);
        groups.push_back({m.polygons, m.points, 12, 12});
    }
    Group fan;
    const double c[3] = {-3, 0, 1.5};
    fan.points.push_back(store.addPoint(1, c));
    for (int i = 0; i < 12; ++i) {
        const double p[3] = {-3 + std::cos(0.5235987755982988 * i), 0, 1.5 + std::sin(0.5235987755982988 * i)};
        fan.points.push_back(store.addPoint(1, p));
    }
    for (int i = 0; i < 12; ++i)
        fan.polygons.push_back(
            store.addPolygon(1, VH_POLY_FACE, {fan.points[0], fan.points[1 + (i + 1) % 12], fan.points[1 + i]}));
    fan.pointsLeft = fan.outline = 12;
    groups.push_back(fan);
    return groups;
}

// What a collection holds, by host id.
std::map<VhPointID, std::set<VhPointID>> neighbourSets(const MergeToolState &st)
{
    std::map<VhPointID, std::set<VhPointID>> out;
    for (int i = 0; i < st.numPoints; ++i) {
        const MergePoint *p = &st.pointArray[i];
        for (int k = p->lastEdge; k != kNoEdge;) {
            const MergeEdge &e = st.edgeArray[k];
            out[p->id].insert(st.pointArray[e.a == i ? e.b : e.a].id);
            k = nextEdgeAt(&st, &e, p);
        }
    }
    return out;
}

TEST(MergeMemory, FailedCollectionGivesUpCleanlyOrIsComplete)
{
    std::map<VhPointID, std::set<VhPointID>> reference;
    for (long failAt = -1;; ++failAt) {
        MeshStore store;
        buildScene(store);
        VhMeshEditOp *op = store.beginBuild();
        VhMeshEditOp edit = uncountedHost(op);
        static MergeToolState st;
        st = MergeToolState{};
        st.edit = &edit;
        bool collected = false;
        const long made = withFailingAllocation(failAt, [&] { collected = collectMesh(&st); });
        if (failAt < 0) {
            ASSERT_TRUE(collected);
            reference = neighbourSets(st);
        } else if (collected) {
            EXPECT_EQ(neighbourSets(st), reference) << "allocation " << failAt;
        } else {
            EXPECT_EQ(st.numPolygons, 0) << "allocation " << failAt;
            EXPECT_EQ(st.numPoints, 0);
        }
        freeAll(st);
        op->done(op->state, 0, 0);
        store.endBuild();
        if (failAt >= made) break;
    }
}

// Each group is merged whole (its polygons gone, one new polygon round
// its outline, the points inside it gone) or left whole.
void expectGroupsWholeOrMerged(const MeshStore &store, const std::vector<Group> &groups, long failAt)
{
    SCOPED_TRACE("allocation " + std::to_string(failAt));
    EXPECT_TRUE(store.violations().empty());
    EXPECT_TRUE(vhmesh::checkMeshInvariants(store).empty());
    std::set<VhPolygonID> old;
    size_t expected = 0;
    for (const Group &g : groups) {
        old.insert(g.polygons.begin(), g.polygons.end());
        size_t live = 0, points = 0;
        for (VhPolygonID q : g.polygons) live += store.isLivePolygon(q);
        for (VhPointID p : g.points) points += store.isLivePoint(p);
        EXPECT_TRUE(live == 0 || live == g.polygons.size());
        EXPECT_EQ(points, live ? g.points.size() : g.pointsLeft);
        expected += live ? live : 1;
    }
    EXPECT_EQ(store.polygonCount(), expected);
    // Every new polygon runs once round a whole group's outline.
    for (VhPolygonID q : store.polygons()) {
        if (old.count(q)) continue;
        const std::vector<VhPointID> c = store.polygonCorners(q);
        EXPECT_EQ(std::set<VhPointID>(c.begin(), c.end()).size(), c.size());
        bool fits = false;
        for (const Group &g : groups) {
            size_t inGroup = 0;
            for (VhPointID p : c) inGroup += std::count(g.points.begin(), g.points.end(), p);
            fits = fits || (inGroup == c.size() && c.size() == g.outline);
        }
        EXPECT_TRUE(fits);
    }
}

TEST(MergeMemory, FailedMergeLeavesEachGroupWholeOrMerged)
{
    for (long failAt = -1;; ++failAt) {
        MeshStore store;
        const std::vector<Group> groups = buildScene(store);
        VhMeshEditOp *op = store.beginBuild();
        VhMeshEditOp edit = uncountedHost(op);
        static MergeToolState st;
        st = MergeToolState{};
        st.edit = &edit;
        ASSERT_TRUE(collectMesh(&st));
        for (int index = st.numPolygons - 1; index >= 0; --index) {
            MergePolygon *q = &st.polygonArray[index];
            q->picked = q->pending = 1;
            pushPicked(&st, q);
        }
        const long made = withFailingAllocation(failAt, [&] { mergePickedGroups(&st); });
        if (failAt < 0) {
            EXPECT_EQ(st.mergedOnce, 1);
        }
        freeAll(st);
        op->done(op->state, 0, 0);
        store.endBuild();
        expectGroupsWholeOrMerged(store, groups, failAt);
        if (failAt < 0) {
            EXPECT_EQ(store.polygonCount(), groups.size());
        }
        if (failAt >= made) break;
    }
}

// The pick gathers its candidates in a growing list; when that fails it
// tests every polygon, with the same answer.
TEST(MergeMemory, FailedPickAnswersTheSamePolygon)
{
    MeshStore store;
    const std::vector<Group> groups = buildScene(store);
    VhMeshEditOp *op = store.beginBuild();
    static MergeToolState st;
    st = MergeToolState{};
    st.edit = op;
    ASSERT_TRUE(collectMesh(&st));
    VhToolEvent ev{};
    ev.position[0] = 1.5;
    ev.position[1] = 5;
    ev.position[2] = 1.5;
    ev.viewDir[1] = -1;
    ev.axisH[0] = 0.01;
    makeViewFrameGeneral(&ev, st.X, st.Y, st.Z);
    for (int k = 0; k < 3; ++k) st.cursor[k] = ev.position[k];
    MergePolygon *reference = getClickedNearPol(&st);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->id, groups[1].polygons[4]);
    for (long failAt = 0;; ++failAt) {
        st.numCandidates = st.candidateCapacity = 0;
        free(st.candidates);
        st.candidates = nullptr;
        MergePolygon *picked = nullptr;
        const long made = withFailingAllocation(failAt, [&] { picked = getClickedNearPol(&st); });
        EXPECT_EQ(picked, reference) << "allocation " << failAt;
        if (failAt >= made) break;
    }
    freeAll(st);
    op->done(op->state, 0, 0);
    store.endBuild();
}

} // namespace
