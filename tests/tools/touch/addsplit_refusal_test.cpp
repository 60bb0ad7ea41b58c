// When the host refuses a new point or polygon (a null id), Add Points and
// Split pass the null id on to nothing, and leave the polygon they were
// rebuilding whole rather than half replaced.
#include "touch_scene.h"

namespace {

using touch_test::TouchScene;
using touch_test::XY;
using vhsession::ViewKind;

// The host's operation with add polygon and add interpolated point failing
// after a number of successes in each build.
struct Refusals {
    int polygonsAllowed = 1 << 30;
    int pointsAllowed = 1 << 30;
};
Refusals refusals;
int polygonsLeft = 0, pointsLeft = 0;
const VhMeshEditOp *hostOp = nullptr;
const vhost::Server *realServer = nullptr;
const char *(*realBuild)(void *, VhMeshEditOp *) = nullptr;

VhPolygonID refusingAddPoly(VhEditState s, uint32_t type, VhPolygonID templ, const char *surface, int count,
                            const VhPointID *points)
{
    if (polygonsLeft-- <= 0) return nullptr;
    return hostOp->addPoly(s, type, templ, surface, count, points);
}

VhPointID refusingAddIPoint(VhEditState s, const double pos[3], int count, const VhPointID *points,
                            const double *weights)
{
    if (pointsLeft-- <= 0) return nullptr;
    return hostOp->addIPoint(s, pos, count, points, weights);
}

const char *refusingBuild(void *inst, VhMeshEditOp *edit)
{
    hostOp = edit;
    polygonsLeft = refusals.polygonsAllowed;
    pointsLeft = refusals.pointsAllowed;
    VhMeshEditOp op = *edit;
    op.addPoly = refusingAddPoly;
    op.addIPoint = refusingAddIPoint;
    return realBuild(inst, &op);
}

int refusingActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    const int r = realServer->activate(version, global, local, serverData);
    VhMeshEditToolRecord *record = static_cast<VhMeshEditToolRecord *>(local);
    if (r == VH_AFUNC_OK && record->build) {
        realBuild = record->build;
        record->build = refusingBuild;
    }
    return r;
}

TEST(AddSplitRefusals, RefusedElementsLeaveThePolygonWhole)
{
    struct Case {
        const char *name;
        const char *tool;
        const char *mode;     // Add Points' Mode, or null
        Refusals refuse;      // in the last drag only
        XY from, to;          // the last drag
        size_t polygonsAfter; // the quad is cut before the last drag when 2 for Split
    } const cases[] = {
        {"Add Points, every polygon refused", "VRK Add Points", "Add", {0, 1 << 30}, {1.03, 2.02}, {1, 2}, 1},
        {"Add Points, the point refused", "VRK Add Points", "Add", {1 << 30, 0}, {1.03, 2.02}, {1, 2}, 1},
        {"Add Points, the second half of a cut refused",
         "VRK Add Points",
         "Split",
         {1, 1 << 30},
         {1.03, 2.02},
         {1, 2},
         1},
        {"Split, the second half refused", "VRK Split", nullptr, {1, 1 << 30}, {0, 0}, {2, 2}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TouchScene s;
        const std::vector<VhPointID> p = s.points({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
        const VhPolygonID quad = s.polygon(p);
        ASSERT_TRUE(s.store().setPolygonTag(quad, VH_PTAG_SMGP, "1"));
        for (int k = 0; k < 4; ++k) s.setEdgeWeight(quad, p[k], 0.25f * (k + 1));
        s.view(ViewKind::Front, {1, 1});
        std::string error;
        const vhost::Module *module = vhtest::sharedModule(&error);
        ASSERT_TRUE(module) << error;
        realServer = module->find(c.tool);
        ASSERT_TRUE(realServer);
        vhost::Server server = *realServer;
        server.activate = refusingActivate;
        refusals = Refusals();
        ASSERT_EQ(s.checks.activate(s.session, server), VH_AFUNC_OK);
        if (c.mode) {
            ASSERT_EQ(s.session.setPanelValue("Mode", c.mode), 1);
            s.drag({1.03, 0.02}, {1, 0}); // a first point, in the bottom side
        }
        const std::string before = vhmesh::describeMesh(s.store());
        refusals = c.refuse;
        s.drag(c.from, c.to);
        refusals = Refusals();
        s.finish();
        EXPECT_EQ(vhmesh::describeMesh(s.store()), before);
        ASSERT_EQ(s.polygons().size(), c.polygonsAfter);
    }
}

} // namespace
