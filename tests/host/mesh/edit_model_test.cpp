// The edit model: every build starts from the mesh as the edit found it,
// only the latest build's result is kept, reject restores the mesh exactly,
// clone keeps the result and starts a new edit; ids stay stable and are
// never handed out twice.
#include "edit_extras.h"
#include "scene.h"

#include <set>

namespace vhmesh {
namespace {

// A build that touches every kind of state: positions, new and removed
// points and polygons, corner lists, tags, surfaces, new maps and values.
void heavyBuild(SmallScene &sc, VhMeshEditOp *op)
{
    VhEditState st = op->state;
    double up[3] = {1, 3, 1};
    op->pointMove(st, sc.p(4), up);
    double at[3] = {1, 0, -1};
    VhPointID two[2] = {sc.p(0), sc.p(1)};
    VhPointID n = op->addIPoint(st, at, 2, two, nullptr);
    VhPointID tri[3] = {sc.p(0), n, sc.p(1)};
    VhPolygonID t = op->addPoly(st, VH_POLY_SUBD, nullptr, "Fresh", 3, tri);
    op->polySetTag(st, t, VH_PTAG_SMGP, "3");
    float w = 0.25f;
    op->pointVPSet(st, n, t, VH_VMAP_WGHT, "New Map", 1, &w);
    op->pointVPSet(st, sc.p(1), sc.q(1), VH_VMAP_TXUV, "UV", 2, nullptr);
    float seam[2] = {5, 5};
    op->pointVPSet(st, sc.p(4), sc.q(1), VH_VMAP_TXUV, "UV", 2, seam);
    float uv[2] = {7, 7};
    op->pointVSet(st, sc.p(5), VH_VMAP_TXUV, "UV", 2, uv);
    VhPointID quad[4] = {sc.p(1), sc.p(4), sc.p(5), n};
    op->polyPoints(st, sc.q(1), 4, quad);
    op->polySetTag(st, sc.q(0), VH_PTAG_SURF, "Renamed");
    op->remPoly(st, sc.q(1));
    op->remPoint(st, sc.p(2));
    op->done(st, 0, 0);
}

TEST(EditModel, RejectRestoresTheMeshExactly)
{
    SmallScene sc;
    const std::string before = describeMesh(sc.store);
    const int surfaces = sc.store.surfaceCount();
    for (int round = 0; round < 2; ++round) {
        heavyBuild(sc, sc.store.beginBuild());
        EXPECT_TRUE(sc.store.endBuild()) << violationList(sc.store);
        EXPECT_NE(describeMesh(sc.store), before);
        EXPECT_EQ(checkMeshInvariants(sc.store), std::vector<std::string>());
    }
    sc.store.reject();
    EXPECT_EQ(describeMesh(sc.store), before);
    EXPECT_EQ(checkMeshInvariants(sc.store), std::vector<std::string>());
    EXPECT_EQ(sc.store.vmapCount(VH_VMAP_WGHT), 1);
    EXPECT_EQ(sc.store.surfaceCount(), surfaces);
    EXPECT_EQ(sc.store.journalSize(), 0u);
}

TEST(EditModel, OnlyTheLatestBuildIsKept)
{
    SmallScene sc;
    double pos[3];
    // Build 1 moves p4 and adds a point; build 2 moves p5 alone.
    VhMeshEditOp *op = sc.store.beginBuild();
    double a[3] = {1, 1, 1}, b[3] = {2, 2, 1};
    op->pointMove(op->state, sc.p(4), a);
    VhPointID added = op->addPoint(op->state, a);
    op->done(op->state, 0, 0);
    sc.store.endBuild();

    op = sc.store.beginBuild();
    EXPECT_EQ(op->pointCount(op->state, VH_LAYERS_FG, 0), 6); // build 1's point is gone
    op->pointPos(op->state, sc.p(4), pos);
    EXPECT_EQ(pos[1], 0.0); // build 1's move is gone
    op->pointMove(op->state, sc.p(5), b);
    op->done(op->state, 0, 0);
    sc.store.endBuild();
    sc.store.accept();

    EXPECT_FALSE(sc.store.isLivePoint(added));
    sc.store.pointPosition(sc.p(4), pos);
    EXPECT_EQ(pos[1], 0.0);
    sc.store.pointPosition(sc.p(5), pos);
    EXPECT_EQ(pos[1], 2.0);
    EXPECT_EQ(sc.store.pointCount(VH_LAYERS_FG), 6u);
}

TEST(EditModel, CloneKeepsTheResultAndStartsANewEdit)
{
    SmallScene sc;
    heavyBuild(sc, sc.store.beginBuild());
    sc.store.endBuild();
    sc.store.clone();
    const std::string kept = describeMesh(sc.store);
    EXPECT_FALSE(sc.store.isLivePolygon(sc.q(1)));
    EXPECT_EQ(checkMeshInvariants(sc.store), std::vector<std::string>());

    // The new edit builds on the kept result; its reject goes back to it.
    VhMeshEditOp *op = sc.store.beginBuild();
    EXPECT_EQ(op->polyCount(op->state, VH_LAYERS_FG, 0), 2);
    EXPECT_EQ(op->remPoly(op->state, sc.q(0)), 1);
    op->done(op->state, 0, 0);
    sc.store.endBuild();
    sc.store.reject();
    EXPECT_EQ(describeMesh(sc.store), kept);
}

TEST(EditModel, IdsStayStableAndAreNeverReused)
{
    SmallScene sc;
    const VhEdgeID shared = sc.store.findEdge(sc.p(1), sc.p(4));
    std::set<const void *> issued;
    for (VhPointID p : sc.store.points()) issued.insert(p);
    for (VhPolygonID q : sc.store.polygons()) issued.insert(q);
    for (VhEdgeID e : sc.store.edges()) issued.insert(e);

    // Each build makes elements and is discarded or kept; no id may come back.
    std::vector<VhPointID> discarded;
    for (int round = 0; round < 6; ++round) {
        VhMeshEditOp *op = sc.store.beginBuild();
        VhEditState st = op->state;
        EXPECT_EQ(editExtras().edgeFind(st, sc.p(4), sc.p(1)), shared);
        double at[3] = {0.5, 0, -1};
        VhPointID n = op->addPoint(st, at);
        VhPointID tri[3] = {sc.p(0), n, sc.p(1)};
        VhPolygonID t = op->addPoly(st, VH_POLY_FACE, nullptr, nullptr, 3, tri);
        for (const void *id : {(const void *)n, (const void *)t, (const void *)editExtras().edgeFind(st, sc.p(0), n),
                               (const void *)editExtras().edgeFind(st, n, sc.p(1))})
            EXPECT_TRUE(issued.insert(id).second) << "id handed out twice";
        if (round == 0) discarded.push_back(n);
        op->done(st, 0, 0);
        sc.store.endBuild();
        if (round % 2) sc.store.clone();
    }
    sc.store.accept();
    EXPECT_FALSE(sc.store.isLivePoint(discarded[0]));
    EXPECT_TRUE(sc.store.isLivePoint(sc.p(0)));
    EXPECT_EQ(sc.store.findEdge(sc.p(1), sc.p(4)), shared);

    // A removal that is kept frees the slot; the slot's next element has a new id.
    VhMeshEditOp *op = sc.store.beginBuild();
    double at[3] = {9, 9, 9};
    VhPointID gone = op->addPoint(op->state, at);
    op->done(op->state, 0, 0);
    sc.store.endBuild();
    sc.store.clone();
    op = sc.store.beginBuild();
    EXPECT_EQ(op->remPoint(op->state, gone), 1);
    op->done(op->state, 0, 0);
    sc.store.endBuild();
    sc.store.clone();
    op = sc.store.beginBuild();
    VhPointID next = op->addPoint(op->state, at);
    EXPECT_NE(next, gone);
    EXPECT_EQ(op->pointInfo(op->state, gone), nullptr);
    op->done(op->state, 0, 0);
    EXPECT_FALSE(sc.store.endBuild());
    EXPECT_EQ(sc.store.countViolations(ViolationKind::StaleId), 1);
}

int removeLoosePoints(void *d, const VhPointInfo *info)
{
    auto *op = static_cast<VhMeshEditOp *>(d);
    // Removing the visited point and adding another are both safe here.
    if (info->position[0] > 50) {
        op->remPoint(op->state, info->id);
        op->addPoint(op->state, info->position);
    }
    return 0;
}

int countPoints(void *d, const VhPointInfo *)
{
    ++*static_cast<int *>(d);
    return 0;
}

TEST(EditModel, ScanToleratesChangesByItsCallback)
{
    SmallScene sc;
    for (int i = 0; i < 3; ++i) {
        double at[3] = {100.0 + i, 0, 0};
        sc.store.addPoint(1, at);
    }
    VhMeshEditOp *op = sc.store.beginBuild();
    op->pointScan(op->state, removeLoosePoints, op, VH_LAYERS_FG);
    int n = 0;
    op->pointScan(op->state, countPoints, &n, VH_LAYERS_FG);
    EXPECT_EQ(n, 9); // 6 + 3 replacements, each made once
    op->done(op->state, 0, 0);
    EXPECT_TRUE(sc.store.endBuild()) << violationList(sc.store);
    EXPECT_EQ(checkMeshInvariants(sc.store), std::vector<std::string>());
}

// Tags and per-polygon values belong to their polygon: a discarded removal
// brings them back, a kept one takes them away, and the polygon that next
// takes the freed slot starts with none but what its template lends.
TEST(EditModel, TagsAndValuesGoWithTheirPolygon)
{
    SmallScene sc; // q1: smoothing group "1", per-polygon UVs at p1 and p4
    const std::string start = describeMesh(sc.store);
    float uv[2];
    auto removeQ1 = [&] {
        VhMeshEditOp *op = sc.store.beginBuild();
        EXPECT_EQ(op->remPoly(op->state, sc.q(1)), 1);
        op->done(op->state, 0, 0);
        sc.store.endBuild();
    };
    removeQ1();
    sc.store.reject();
    EXPECT_EQ(describeMesh(sc.store), start);
    EXPECT_STREQ(sc.store.polygonTag(sc.q(1), VH_PTAG_SMGP), "1");
    EXPECT_TRUE(sc.store.polyPointValue(sc.q(1), sc.p(1), VH_VMAP_TXUV, kFixtureUvMap, uv));

    uint32_t freed;
    ASSERT_EQ(sc.store.resolvePoly(sc.q(1), &freed), MeshStore::IdLive);
    removeQ1();
    sc.store.clone();
    VhMeshEditOp *op = sc.store.beginBuild();
    VhPointID quad[4] = {sc.p(1), sc.p(4), sc.p(5), sc.p(2)};
    VhPolygonID plain = op->addPoly(op->state, VH_POLY_FACE, nullptr, nullptr, 4, quad);
    VhPolygonID copy = op->addPoly(op->state, VH_POLY_FACE, sc.q(0), nullptr, 4, quad);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(sc.store.endBuild()) << violationList(sc.store);
    uint32_t reused;
    ASSERT_EQ(sc.store.resolvePoly(plain, &reused), MeshStore::IdLive);
    ASSERT_EQ(reused, freed); // the removed polygon's slot
    EXPECT_TRUE(sc.store.polygonTags(plain).empty());
    EXPECT_FALSE(sc.store.polyPointValue(plain, sc.p(1), VH_VMAP_TXUV, kFixtureUvMap, uv));
    EXPECT_STREQ(sc.store.polygonTag(copy, VH_PTAG_SMGP), "1");
    EXPECT_FALSE(sc.store.polyPointValue(copy, sc.p(1), VH_VMAP_TXUV, kFixtureUvMap, uv));
    EXPECT_EQ(checkMeshInvariants(sc.store), std::vector<std::string>());
    sc.store.accept();
}

TEST(EditModel, DiscardCostFollowsTheChanges)
{
    SmallScene sc;
    buildGrid(sc.store, 100, 100, 1.0, FixtureOptions());
    VhMeshEditOp *op = sc.store.beginBuild();
    for (int i = 0; i < 10; ++i) {
        double at[3] = {0, (double)i, 0};
        op->pointMove(op->state, sc.p(i % 6), at);
    }
    op->done(op->state, 0, 0);
    sc.store.endBuild();
    EXPECT_EQ(sc.store.journalSize(), 10u); // one entry per change, nothing per element
    sc.store.reject();
}

} // namespace
} // namespace vhmesh

namespace vhmesh {
namespace {

// Random builds of every kind of change, kept or discarded at random: after
// each, the invariants hold, and a reject brings back the exact mesh the
// edit began with.
TEST(EditModel, RandomEditsKeepInvariantsAndRollBackExactly)
{
    MeshStore s;
    FixtureOptions o;
    o.uv = o.uvSeam = o.edgeWeight = true;
    buildGrid(s, 4, 4, 1.0, o);
    uint64_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(seed >> 33) % n;
    };
    std::string editStart = describeMesh(s);
    for (int build = 0; build < 300; ++build) {
        VhMeshEditOp *op = s.beginBuild();
        VhEditState st = op->state;
        std::vector<VhPointID> pts = s.points();
        std::vector<VhPolygonID> polys = s.polygons();
        auto pick = [&] { // a live point
            for (;;) {
                VhPointID p = pts[rnd(pts.size())];
                if (s.isLivePoint(p)) return p;
            }
        };
        for (int step = 0; step < 12; ++step) {
            VhPointID p = pick();
            switch (rnd(7)) {
            case 0: {
                double at[3] = {(double)rnd(5), 0, (double)rnd(5)};
                VhPointID two[2] = {p, pick()};
                pts.push_back(op->addIPoint(st, at, 2, two, nullptr));
                break;
            }
            case 1: {
                VhPointID cs[4];
                for (VhPointID &c : cs) c = pick();
                VhPolygonID q = op->addPoly(st, VH_POLY_FACE, nullptr, rnd(2) ? "A" : "B", 1 + rnd(4), cs);
                if (q) polys.push_back(q);
                break;
            }
            case 2:
                if (!polys.empty()) {
                    size_t i = rnd(polys.size());
                    if (s.isLivePolygon(polys[i])) op->remPoly(st, polys[i]);
                }
                break;
            case 3:
                if (s.pointCount() > 8) {
                    const VhEdgeID *e;
                    if (op->pointEdges(st, p, &e) == 0)
                        op->remPoint(st, p); // may still be a corner of an edgeless polygon
                }
                break;
            case 4:
                if (!polys.empty() && s.isLivePolygon(polys[rnd(polys.size())])) {
                    VhPolygonID q = polys[rnd(polys.size())];
                    if (s.isLivePolygon(q)) {
                        VhPointID cs[3] = {pick(), pick(), pick()};
                        op->polyPoints(st, q, 3, cs);
                    }
                }
                break;
            case 5: {
                double at[3] = {(double)rnd(9), (double)rnd(9), 0};
                op->pointMove(st, p, at);
            } break;
            case 6:
                if (!polys.empty()) {
                    VhPolygonID q = polys[rnd(polys.size())];
                    if (s.isLivePolygon(q)) {
                        std::vector<VhPointID> cs = s.polygonCorners(q);
                        float v[2] = {(float)rnd(4), 0.5f};
                        op->pointVPSet(st, cs[rnd(cs.size())], q, VH_VMAP_TXUV, rnd(2) ? "UV" : "UV2", 2,
                                       rnd(3) ? v : nullptr);
                        op->polySetTag(st, q, VH_PTAG_SMGP, rnd(2) ? "4" : nullptr);
                    }
                }
                break;
            }
        }
        op->done(st, 0, 0);
        s.endBuild();
        ASSERT_EQ(checkMeshInvariants(s), std::vector<std::string>()) << "build " << build;
        switch (rnd(4)) {
        case 0:
            s.reject();
            ASSERT_EQ(describeMesh(s), editStart) << "build " << build;
            break;
        case 1:
            s.clone();
            editStart = describeMesh(s);
            break;
        default: // the next build discards this one
            break;
        }
        ASSERT_EQ(checkMeshInvariants(s), std::vector<std::string>()) << "build " << build;
    }
    // The loop's only misuse: removing corners of edgeless polygons.
    for (const Violation &v : s.violations()) EXPECT_EQ(v.kind, ViolationKind::PointInUse) << violationList(s);
}

} // namespace
} // namespace vhmesh
