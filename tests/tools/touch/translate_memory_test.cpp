// VRK Translate when memory runs out while it reads the mesh or picks the
// piece: every allocation of the collection and of the pick is made to fail
// in turn, and each time the tool either gives up cleanly (no records, no
// piece) or has complete records, never a partial collection that would
// move or delete the wrong points.
//
// This program is linked with --wrap for malloc, calloc and realloc, so the
// tool's allocations (linked in statically) go through the counters below;
// the stand-in host allocates with operator new and is not counted.
#include <gtest/gtest.h>

#include <stddef.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "mesh_store.h"
#include "tools/touch/translate/translate_drag.h"
#include "tools/touch/translate/translate_mesh.h"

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

using namespace translate_tool;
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

// What a collection holds, by host id: each point's polygons, their count
// and its uses by passed-over polygons; and the picked piece.
struct Summary {
    int numPolygons = 0;
    std::map<VhPointID, std::set<VhPolygonID>> pointPolygons;
    std::map<VhPointID, int> polygons;
    std::map<VhPointID, int> passedOver;
    std::set<VhPointID> picked;
    std::set<VhPolygonID> pickedPolygons;
    int pickedSmoothingGroups = 0; // picked polygons carrying their copy of SMGP "1"

    bool sameRecords(const Summary &o) const
    {
        return numPolygons == o.numPolygons && pointPolygons == o.pointPolygons && polygons == o.polygons &&
               passedOver == o.passedOver;
    }
    bool samePiece(const Summary &o) const
    {
        return picked == o.picked && pickedPolygons == o.pickedPolygons &&
               pickedSmoothingGroups == o.pickedSmoothingGroups;
    }
};

Summary summarise(TranslateToolState &st)
{
    Summary s;
    s.numPolygons = st.numPolygons;
    for (int i = 0; i < st.numPoints; ++i) {
        const TranslatePoint *p = &st.pointArray[i];
        for (int k = 0; k < p->numPolygons; ++k) s.pointPolygons[p->id].insert(p->polygons[k]->id);
        s.polygons[p->id] = p->numPolygons;
        s.passedOver[p->id] = passedOverUseCount(&st.passedOver, p->id);
    }
    for (TranslatePoint *p = st.pickedPoints; p; p = p->nextPicked) s.picked.insert(p->id);
    for (TranslatePolygon *q = st.pickedPolygons; q; q = q->nextPicked) {
        s.pickedPolygons.insert(q->id);
        if (q->smgp && std::string(q->smgp) == "1") ++s.pickedSmoothingGroups;
    }
    return s;
}

// A fan of 30 triangles round a centre point (its lists outgrow the room in
// its record), with a smoothing group, a line from the centre outwards and a
// curve through two rim points; and, apart, a cube and a hexagon.
void buildScene(MeshStore &store)
{
    const double centre[3] = {0, 0, 0};
    std::vector<VhPointID> rim;
    const VhPointID c = store.addPoint(1, centre);
    const int n = 30;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        const double p[3] = {std::cos(a), std::sin(a), 0};
        rim.push_back(store.addPoint(1, p));
    }
    for (int i = 0; i < n; ++i) {
        const VhPolygonID t = store.addPolygon(1, VH_POLY_FACE, {c, rim[i], rim[(i + 1) % n]});
        store.setPolygonTag(t, VH_PTAG_SMGP, "1");
    }
    const double far[3] = {0, 0, 3};
    store.addPolygon(1, VH_POLY_FACE, {c, store.addPoint(1, far)});
    store.addPolygon(1, VH_POLY_CURV, {rim[3], rim[17]});
    vhmesh::FixtureOptions o;
    o.origin[0] = 5;
    vhmesh::buildCube(store, 1.0, o);
    std::vector<VhPointID> hexagon;
    for (int i = 0; i < 6; ++i) {
        const double p[3] = {-5 + std::cos(1.0471975511965976 * i), std::sin(1.0471975511965976 * i), 0};
        hexagon.push_back(store.addPoint(1, p));
    }
    store.addPolygon(1, VH_POLY_FACE, hexagon);
}

// One collection and pick at the fan's centre seen from the front, with the
// failAt-th allocation of the given stage failing. Answers the allocations
// that stage made, with the outcome in *summary and *collected.
enum Stage { kCollect, kPick };
long collectAndPick(Stage stage, long failAt, Summary *summary, bool *collected, bool *picked)
{
    MeshStore store;
    buildScene(store);
    VhMeshEditOp *op = store.beginBuild();
    static TranslateToolState st;
    st = TranslateToolState{};
    initDeleteMarker(&st.marker);
    st.edit = op;
    long made = 0;
    if (stage == kCollect)
        made = withFailingAllocation(failAt, [&] { *collected = collectMesh(&st); });
    else
        *collected = collectMesh(&st);
    *picked = false;
    if (*collected) {
        VhToolEvent ev{};
        ev.position[0] = 0.3;
        ev.position[1] = 0.05;
        ev.position[2] = 10;
        ev.viewDir[2] = -1;
        ev.axisH[0] = 0.01;
        ev.axisV[1] = -0.01;
        ev.axisThird[2] = 0.01;
        st.drag = beginDrag(ev);
        TranslatePolygon *clicked = getClickedNearPol(&st);
        EXPECT_NE(clicked, nullptr);
        if (stage == kPick)
            made = withFailingAllocation(failAt, [&] { *picked = clicked && getClickedMesh(&st, clicked); });
        else
            *picked = clicked && getClickedMesh(&st, clicked);
    }
    *summary = summarise(st);
    destroyMeshData(&st);
    op->done(op->state, 0, 0);
    store.endBuild();
    EXPECT_TRUE(store.violations().empty());
    return made;
}

TEST(TranslateMemory, EachFailedAllocationLeavesNoneOrCompleteRecords)
{
    for (Stage stage : {kCollect, kPick}) {
        Summary reference;
        bool collected = false, picked = false;
        const long allocations = collectAndPick(stage, -1, &reference, &collected, &picked);
        ASSERT_TRUE(collected && picked);
        ASSERT_EQ(reference.numPolygons, 37);
        ASSERT_EQ(reference.picked.size(), 31u); // the fan, not the cube
        ASSERT_EQ(reference.pickedSmoothingGroups, 30);
        ASSERT_GT(allocations, 0);
        for (long k = 0; k < allocations; ++k) {
            Summary s;
            collectAndPick(stage, k, &s, &collected, &picked);
            const std::string what =
                (stage == kCollect ? "collection, allocation " : "pick, allocation ") + std::to_string(k);
            if (!collected) {
                EXPECT_EQ(stage, kCollect) << what;
                EXPECT_EQ(s.numPolygons, 0) << what;
                EXPECT_TRUE(s.polygons.empty()) << what;
                continue;
            }
            EXPECT_TRUE(s.sameRecords(reference)) << what;
            if (picked)
                EXPECT_TRUE(s.samePiece(reference)) << what;
            else
                EXPECT_TRUE(stage == kPick && s.picked.empty() && s.pickedPolygons.empty()) << what;
        }
    }
}

} // namespace
