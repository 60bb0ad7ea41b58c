// Misuse of the mesh-edit operation: each row makes one mistake, which must
// be refused, leave the mesh intact and be recorded as its violation.
#include "edit_extras.h"
#include "scene.h"

#include <cmath>
#include <functional>
#include <limits>

namespace vhmesh {
namespace {

// Quiet NaN shared by the non-finite rows; the value rows cast it to float, which keeps it NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One misuse: name becomes the test's suffix through the name generator of
// INSTANTIATE_TEST_SUITE_P, expected is the kind that every violation recorded in the build must
// have, and run performs the misuse on the operation of a build the test has already begun.
struct MisuseCase {
    const char *name;
    ViolationKind expected;
    // Runs inside a build; answers whether the operation refused.
    std::function<bool(SmallScene &, VhMeshEditOp *)> run;
};

// Each lambda answers true only when every call it makes was refused, by a null id or a 0 answer.
// IsRefusedAndRecorded then checks three things: the build ends unaccepted, no violation of
// another kind was recorded, and the mesh invariants still hold.
const MisuseCase kMisuse[] = {
    {"use_after_done", ViolationKind::AfterDone,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // Ending the operation first turns the addPoint below into a use after done.
         op->done(op->state, 0, 0);
         double at[3] = {0, 0, 0};
         return op->addPoint(op->state, at) == nullptr;
     }},
    {"done_twice", ViolationKind::DoneTwice,
     [](SmallScene &, VhMeshEditOp *op) {
         // The first done is legal; the second one is the misuse.
         op->done(op->state, 0, 0);
         op->done(op->state, 0, 0);
         // done's answer is not inspected, so this row is judged only by the DoneTwice violation
         // that the test requires.
         return true;
     }},
    {"unknown_id", ViolationKind::UnknownId,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // A polygon id passed as a point id, and a null id.
         return op->pointInfo(op->state, (VhPointID)sc.q(0)) == nullptr && op->polyInfo(op->state, nullptr) == nullptr;
     }},
    {"removed_polygon_changed", ViolationKind::RemovedId,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // Removing q0 first means the corner change below touches a removed id rather than an
         // unknown one; tri reuses points that q0 had.
         op->remPoly(op->state, sc.q(0));
         VhPointID tri[3] = {sc.p(0), sc.p(1), sc.p(4)};
         return op->polyPoints(op->state, sc.q(0), 3, tri) == 0;
     }},
    {"removed_point_moved", ViolationKind::RemovedId,
     [](SmallScene &sc, VhMeshEditOp *op) {
         double at[3] = {7, 7, 7};
         // The point is made in this build and then removed, so its id is known but removed.
         VhPointID p = op->addPoint(op->state, at);
         op->remPoint(op->state, p);
         // Both a move and a plain read of the removed point must be refused.
         return op->pointMove(op->state, p, at) == 0 && op->pointInfo(op->state, p) == nullptr;
     }},
    {"polygon_removed_twice", ViolationKind::RemovedTwice,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // The first removal is legal; only the second is the misuse.
         op->remPoly(op->state, sc.q(1));
         return op->remPoly(op->state, sc.q(1)) == 0;
     }},
    {"point_removed_twice", ViolationKind::RemovedTwice,
     [](SmallScene &sc, VhMeshEditOp *op) {
         double at[3] = {7, 7, 7};
         // As with polygons, a point added in this build is removed once legally before the second
         // removal.
         VhPointID p = op->addPoint(op->state, at);
         op->remPoint(op->state, p);
         return op->remPoint(op->state, p) == 0;
     }},
    {"point_in_use", ViolationKind::PointInUse,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // p0 is a corner of q0, so its removal must be refused and the point must still be found
         // afterwards.
         return op->remPoint(op->state, sc.p(0)) == 0 && op->pointInfo(op->state, sc.p(0));
     }},
    {"nan_move", ViolationKind::NonFinite,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // One NaN coordinate is enough; the other two are finite.
         double at[3] = {0, kNaN, 0};
         return op->pointMove(op->state, sc.p(0), at) == 0;
     }},
    {"infinite_new_point", ViolationKind::NonFinite,
     [](SmallScene &, VhMeshEditOp *op) {
         // HUGE_VAL is infinity where doubles follow IEEE 754, so the new point has one infinite
         // coordinate.
         double at[3] = {0, 0, HUGE_VAL};
         return op->addPoint(op->state, at) == nullptr;
     }},
    {"nan_weight", ViolationKind::NonFinite,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // The position and the source point are valid, so only the NaN weight can cause the
         // refusal.
         double at[3] = {0, 0, 0}, w[1] = {kNaN};
         VhPointID src[1] = {sc.p(0)};
         return op->addIPoint(op->state, at, 1, src, w) == nullptr;
     }},
    {"nan_point_value", ViolationKind::NonFinite,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // A NaN in the second UV component of a point value.
         float uv[2] = {0, (float)kNaN};
         return op->pointVSet(op->state, sc.p(0), VH_VMAP_TXUV, "UV", 2, uv) == 0;
     }},
    {"infinite_polygon_value", ViolationKind::NonFinite,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // The float conversion of HUGE_VAL makes the first component of the per-polygon value
         // non-finite.
         float uv[2] = {(float)HUGE_VAL, 0};
         return op->pointVPSet(op->state, sc.p(0), sc.q(0), VH_VMAP_TXUV, "UV", 2, uv) == 0;
     }},
    {"value_for_non_corner", ViolationKind::NotACorner,
     [](SmallScene &sc, VhMeshEditOp *op) {
         float uv[2] = {1, 1};
         // p5 belongs only to q1, and q0 is (p0, p3, p4, p1), so p5 is not a corner of q0.
         return op->pointVPSet(op->state, sc.p(5), sc.q(0), VH_VMAP_TXUV, "UV", 2, uv) == 0;
     }},
    {"move_outside_current_layer", ViolationKind::WrongLayer,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // Layer 3 is defined with true where the background layer 2 was given false. Making it
         // current leaves p0 in a layer that is not current.
         sc.store.defineLayer(3, true);
         op->setLayer(op->state, 3);
         double at[3] = {0, 1, 0};
         return op->pointMove(op->state, sc.p(0), at) == 0;
     }},
    {"polygon_across_layers", ViolationKind::WrongLayer,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // Two foreground points and one point of the background quad in layer 2.
         VhPointID mixed[3] = {sc.p(0), sc.p(1), sc.bg.points[0]};
         return op->addPoly(op->state, VH_POLY_FACE, nullptr, nullptr, 3, mixed) == nullptr;
     }},
    {"background_move", ViolationKind::BackgroundEdit,
     [](SmallScene &sc, VhMeshEditOp *op) {
         double at[3] = {0, 9, 0};
         // A point of the background quad, which may be read but not edited.
         return op->pointMove(op->state, sc.bg.points[0], at) == 0;
     }},
    {"background_layer_current", ViolationKind::BackgroundEdit,
     [](SmallScene &sc, VhMeshEditOp *op) { return op->setLayer(op->state, 2) == 0; }},
    {"no_corners", ViolationKind::BadArgument,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // Zero corners and a null corner array.
         return op->addPoly(op->state, VH_POLY_FACE, nullptr, nullptr, 0, nullptr) == nullptr;
     }},
    {"missing_callback_or_output", ViolationKind::BadArgument,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // Each of these would be followed by a host; all must be recorded.
         VhEditState st = op->state;
         // Taking the count before the calls means only the violations of these ten calls are
         // counted. The scans return nothing that is checked, so their recorded violations are the
         // only sign that they were refused.
         size_t before = sc.store.violations().size();
         op->pointScan(st, nullptr, nullptr, VH_LAYERS_FG);
         op->polyScan(st, nullptr, nullptr, VH_LAYERS_FG);
         op->edgeScan(st, nullptr, nullptr, VH_LAYERS_FG);
         op->fastPointScan(st, nullptr, nullptr, VH_LAYERS_BG, 0);
         op->fastPolyScan(st, nullptr, nullptr, VH_LAYERS_BG, 0);
         // The edge between p1 and p4, which q0 and q1 share; it is found through editExtras and
         // not through the operation.
         VhEdgeID e = editExtras().edgeFind(st, sc.p(1), sc.p(4));
         bool refused = op->polyNormal(st, sc.q(0), nullptr) == 0 && op->pointPos(st, sc.p(0), nullptr) == 0 &&
                        op->edgePolys(st, e, nullptr) == 0 && op->pointEdges(st, sc.p(0), nullptr) == 0 &&
                        op->polyPointList(st, sc.q(0), nullptr) == 0;
         // Five scans with null callbacks and five reads with null outputs make the 10 violations.
         return refused && sc.store.violations().size() - before == 10;
     }},
    {"present_value_read_into_nothing", ViolationKind::BadArgument,
     [](SmallScene &sc, VhMeshEditOp *op) {
         // A host writes a present value where it is told: null would crash it.
         op->selectVMap(op->state, nullptr, VH_VMAP_TXUV, "UV");
         // The selectVMap call with a null first argument records nothing, as in
         // RemovedPolygonStaysReadableInItsBuild. The two null-output reads are therefore the only
         // violations, and both ask for values that exist: p0's point UV, and p4's per-polygon UV
         // in q1.
         return op->pointVGet(op->state, sc.p(0), nullptr) == 0 &&
                op->pointVPGet(op->state, sc.p(4), sc.q(1), nullptr) == 0 && sc.store.violations().size() == 2;
     }},
};

// No members; each case builds its own scene.
class MisuseTest : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(MisuseTest, IsRefusedAndRecorded)
{
    // A fresh scene per row, so no row sees another row's edits or violations.
    SmallScene sc;
    VhMeshEditOp *op = sc.store.beginBuild();
    EXPECT_TRUE(GetParam().run(sc, op));
    // Rows that already called done must not get another one, which would add a DoneTwice. Every
    // other row gets one so that no DoneMissing mixes in.
    if (sc.store.lastBuild().doneCount == 0) op->done(op->state, 0, 0);
    // A build in which any violation was recorded is not accepted.
    EXPECT_FALSE(sc.store.endBuild());
    ASSERT_GE(sc.store.violations().size(), 1u);
    // Every violation must match the row's kind; the full list is printed on a mismatch.
    for (const Violation &v : sc.store.violations()) EXPECT_EQ(v.kind, GetParam().expected) << violationList(sc.store);
    // Refusals left the mesh consistent.
    EXPECT_EQ(checkMeshInvariants(sc.store), std::vector<std::string>());
}

// Rows are named by their name field, so a failure names the misuse.
INSTANTIATE_TEST_SUITE_P(Strictness, MisuseTest, ::testing::ValuesIn(kMisuse),
                         [](const ::testing::TestParamInfo<MisuseCase> &i) { return std::string(i.param.name); });

TEST(Strictness, OperationOfAnEndedBuildIsRefused)
{
    SmallScene sc;
    VhMeshEditOp *first = sc.store.beginBuild();
    // Copies the operation's function table and state, so the copy keeps working after the build
    // that issued it has ended.
    VhMeshEditOp saved = *first;
    first->done(first->state, 0, 0);
    // A build with no misuse is accepted.
    EXPECT_TRUE(sc.store.endBuild());
    // Between builds, and during the next build, the old operation is dead.
    EXPECT_EQ(saved.pointCount(saved.state, VH_LAYERS_FG, 0), 0);
    VhMeshEditOp *second = sc.store.beginBuild();
    double at[3] = {0, 0, 0};
    // Second OutsideBuild: the saved copy is used while a newer build is open.
    EXPECT_EQ(saved.addPoint(saved.state, at), nullptr);
    // Third: the first build's pointer, still reachable, refers to the ended build.
    EXPECT_EQ(first->pointMove(first->state, sc.p(0), at), 0);
    // The new operation still counts the grid's six foreground points.
    EXPECT_EQ(second->pointCount(second->state, VH_LAYERS_FG, 0), 6);
    second->done(second->state, 0, 0);
    EXPECT_FALSE(sc.store.endBuild()); // the misuse happened during this build
    // The calls on the saved copy and the first pointer account for the three OutsideBuild
    // violations.
    EXPECT_EQ(sc.store.countViolations(ViolationKind::OutsideBuild), 3);
}

TEST(Strictness, BuildWithoutDoneIsRecorded)
{
    SmallScene sc;
    sc.store.beginBuild();
    // A begun build ended without done is refused with exactly one DoneMissing.
    EXPECT_FALSE(sc.store.endBuild());
    EXPECT_EQ(sc.store.countViolations(ViolationKind::DoneMissing), 1);
}

TEST(Strictness, StaleIdOfADiscardedBuild)
{
    SmallScene sc;
    VhMeshEditOp *op = sc.store.beginBuild();
    double at[3] = {3, 3, 3};
    // A point that exists only in this build's result.
    VhPointID temp = op->addPoint(op->state, at);
    op->done(op->state, 0, 0);
    // The result is neither accepted nor rejected here, so the next beginBuild drops it.
    sc.store.endBuild();
    op = sc.store.beginBuild(); // discards temp
    // Reading a point of the discarded result is refused and recorded as a stale id, not as an
    // unknown one.
    EXPECT_EQ(op->pointPos(op->state, temp, at), 0);
    op->done(op->state, 0, 0);
    EXPECT_FALSE(sc.store.endBuild());
    EXPECT_EQ(sc.store.countViolations(ViolationKind::StaleId), 1);
}

TEST(Strictness, DanglingCornerIsFoundAtTheBuildsEnd)
{
    // The operation never removes a used point; the end-of-build check is
    // the safety net behind it, exercised here by going around the operation.
    SmallScene sc;
    VhMeshEditOp *op = sc.store.beginBuild();
    uint32_t slot;
    // resolvePoint gives p0's storage slot, which killPoint takes.
    ASSERT_EQ(sc.store.resolvePoint(sc.p(0), &slot), MeshStore::IdLive);
    // Kills a point that is still a corner of q0, which the operation itself would refuse.
    sc.store.killPoint(slot);
    op->done(op->state, 0, 0);
    EXPECT_FALSE(sc.store.endBuild());
    EXPECT_EQ(sc.store.countViolations(ViolationKind::DanglingCorner), 1);
    // Rejecting the build restores the mesh, so the invariants hold again afterwards.
    sc.store.reject();
    EXPECT_EQ(checkMeshInvariants(sc.store), std::vector<std::string>());
}

TEST(Strictness, RemovedPolygonStaysReadableInItsBuild)
{
    // A tool may read and clear what a polygon it just removed carried.
    SmallScene sc;
    VhMeshEditOp *op = sc.store.beginBuild();
    VhEditState st = op->state;
    // The removal is legal, so the reads below must not count as misuse.
    op->remPoly(st, sc.q(1));
    op->selectVMap(st, nullptr, VH_VMAP_TXUV, "UV");
    float uv[2];
    // In q1, p1 carries the per-polygon UV (1.5, 0), which is still there after the removal.
    EXPECT_EQ(op->pointVPGet(st, sc.p(1), sc.q(1), uv), 1);
    EXPECT_FLOAT_EQ(uv[0], 1.5f);
    EXPECT_STREQ(op->polyGetTag(st, sc.q(1), VH_PTAG_SMGP), "1");
    EXPECT_EQ(op->polyInfo(st, sc.q(1))->numPoints, 4);
    // A null value clears p1's per-polygon UV in the removed polygon, and this is answered with 1.
    EXPECT_EQ(op->pointVPSet(st, sc.p(1), sc.q(1), VH_VMAP_TXUV, "UV", 2, nullptr), 1);
    op->done(st, 0, 0);
    EXPECT_TRUE(sc.store.endBuild()) << violationList(sc.store);
    // After acceptance the removal takes effect and q1 is gone.
    sc.store.accept();
    EXPECT_FALSE(sc.store.isLivePolygon(sc.q(1)));
}

} // namespace
} // namespace vhmesh
