// Safe point removal: a point goes only when no polygon the collection
// passed over still uses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/touch/attributes.h"
#include "core/touch/point_removal.h"
#include "fixtures.h"
#include "mesh_store.h"

namespace {

using vhmesh::MeshStore;

// A collection as a tool makes it: FACE polygons of more than 2 corners are
// the tool's, every other polygon is noted as passed over.
struct Collection {
    PassedOverUses passedOver = {};
    bool ok = true;
};

int collect(void *data, const VhPolygonInfo *info)
{
    Collection *c = static_cast<Collection *>(data);
    if (info->type == VH_POLY_FACE && info->numPoints > 2) return 0;
    if (!notePassedOverPolygon(&c->passedOver, info)) c->ok = false;
    return 0;
}

// p0 - p1 - p2 - p3 a quad Q, the tool's own, removed by the tool. Passed
// over: a line from p3 out to p4, a one-point polygon at p1, and a curve
// through p5, p2, p5 (its point repeated), so p2 is used once and p5 twice.
TEST(PointRemoval, APointGoesOnlyWhenNoPassedOverPolygonUsesIt)
{
    MeshStore store;
    std::vector<VhPointID> p;
    const double xy[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 2}, {2, 2}};
    for (auto &c : xy) {
        const double pos[3] = {c[0], c[1], 0};
        p.push_back(store.addPoint(1, pos));
    }
    const VhPolygonID quad = store.addPolygon(1, VH_POLY_FACE, {p[0], p[1], p[2], p[3]});
    store.addPolygon(1, VH_POLY_FACE, {p[3], p[4]});
    store.addPolygon(1, VH_POLY_FACE, {p[1]});
    store.addPolygon(1, VH_POLY_CURV, {p[5], p[2], p[5]});

    VhMeshEditOp *op = store.beginBuild();
    Collection c;
    op->polyScan(op->state, collect, &c, VH_LAYERS_FG);
    ASSERT_TRUE(c.ok);
    sealPassedOverUses(&c.passedOver);
    struct Use {
        int point, count;
    } uses[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}};
    for (const Use &u : uses) EXPECT_EQ(passedOverUseCount(&c.passedOver, p[u.point]), u.count) << u.point;

    op->remPoly(op->state, quad);
    struct Removal {
        int point;
        bool removed;
    } removals[] = {{0, true}, {1, false}, {2, false}, {3, false}};
    for (const Removal &r : removals)
        EXPECT_EQ(removePointIfUnused(op, &c.passedOver, p[r.point]), r.removed) << r.point;
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
    store.accept();
    EXPECT_TRUE(store.violations().empty());
    EXPECT_TRUE(vhmesh::checkMeshInvariants(store).empty());
    EXPECT_FALSE(store.isLivePoint(p[0]));
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(store.isLivePoint(p[i])) << i;
    freePassedOverUses(&c.passedOver);
}

TEST(PointRemoval, NotingAfterALookupIsStillFound)
{
    // Lookups sort the noted corners; a later note must be found as well.
    PassedOverUses uses = {};
    VhPointID ids[40];
    for (int i = 0; i < 40; ++i) ids[i] = reinterpret_cast<VhPointID>((uintptr_t)(1000 - 8 * i));
    VhPolygonInfo info = {};
    info.numPoints = 20;
    info.points = ids;
    ASSERT_TRUE(notePassedOverPolygon(&uses, &info));
    EXPECT_EQ(passedOverUseCount(&uses, ids[3]), 1);
    EXPECT_EQ(passedOverUseCount(&uses, ids[30]), 0);
    info.points = ids + 20;
    ASSERT_TRUE(notePassedOverPolygon(&uses, &info));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(passedOverUseCount(&uses, ids[i]), 1) << i;
    freePassedOverUses(&uses);
    EXPECT_EQ(passedOverUseCount(&uses, ids[0]), 0);
}

} // namespace
