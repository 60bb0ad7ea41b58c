// VRK Extend and VRK Unweld when their writes cannot be made: the host
// refusing a new point or polygon (a null id) in the middle of a build, and a
// weld whose layer has no point left to collapse the old polygons onto. The
// mesh stays as it was at the press, and an extrusion that made nothing is
// not accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drag_session.h"

namespace {

using dragtest::at;
using dragtest::DragSession;
using vhmesh::FixtureMesh;
using vhmesh::FixtureOptions;
using vhmesh::MeshStore;

// The host's operation with add point, add interpolated point and add
// polygon failing after a number of successes in each build.
struct Refusals {
    int pointsAllowed = 1 << 30;
    int polygonsAllowed = 1 << 30;
};
Refusals refusals;
int pointsLeft = 0, polygonsLeft = 0;
const VhMeshEditOp *hostOp = nullptr;
const vhost::Server *realServer = nullptr;
const char *(*realBuild)(void *, VhMeshEditOp *) = nullptr;

VhPointID refusingAddPoint(VhEditState s, const double pos[3])
{
    if (pointsLeft-- <= 0) return nullptr;
    return hostOp->addPoint(s, pos);
}

VhPointID refusingAddIPoint(VhEditState s, const double pos[3], int count, const VhPointID *points,
                            const double *weights)
{
    if (pointsLeft-- <= 0) return nullptr;
    return hostOp->addIPoint(s, pos, count, points, weights);
}

VhPolygonID refusingAddPoly(VhEditState s, uint32_t type, VhPolygonID templ, const char *surface, int count,
                            const VhPointID *points)
{
    if (polygonsLeft-- <= 0) return nullptr;
    return hostOp->addPoly(s, type, templ, surface, count, points);
}

const char *refusingBuild(void *inst, VhMeshEditOp *edit)
{
    hostOp = edit;
    pointsLeft = refusals.pointsAllowed;
    polygonsLeft = refusals.polygonsAllowed;
    VhMeshEditOp op = *edit;
    op.addPoint = refusingAddPoint;
    op.addIPoint = refusingAddIPoint;
    op.addPoly = refusingAddPoly;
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

// Every write a stroke makes is refused in turn: an extrusion with its
// second point or its quad refused, an unweld with its new point or its
// polygon refused, a weld with the second of its two rebuilt polygons
// refused. Each leaves the mesh exactly as it was.
TEST(ExtendUnweldRefusals, ARefusedPointOrPolygonLeavesTheMeshAsItWas)
{
    enum Stroke { kExtrude, kUnweld, kWeld };
    struct Case {
        const char *name;
        const char *tool;
        Stroke stroke;
        Refusals refuse;
        bool accepted;
    } const cases[] = {
        {"extrude, the second point refused", "VRK Extend", kExtrude, {1, 1 << 30}, false},
        {"extrude, the quad refused", "VRK Extend", kExtrude, {1 << 30, 0}, false},
        {"unweld, the new point refused", "VRK Unweld", kUnweld, {0, 1 << 30}, false},
        {"unweld, the polygon refused", "VRK Unweld", kUnweld, {1 << 30, 0}, false},
        {"weld, the second polygon refused", "VRK Extend", kWeld, {1 << 30, 1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragSession s;
        MeshStore &store = s.store();
        FixtureOptions o;
        o.uv = o.edgeWeight = true;
        const FixtureMesh a = vhmesh::buildGrid(store, 2, 2, 1.0, o);
        FixtureOptions ob;
        ob.origin[2] = -1.5;
        const FixtureMesh b = vhmesh::buildGrid(store, 2, 1, 1.0, ob);
        s.topView(1, 0);

        std::string error;
        const vhost::Module *module = vhtest::sharedModule(&error);
        ASSERT_TRUE(module) << error;
        realServer = module->find(c.tool);
        ASSERT_TRUE(realServer);
        vhost::Server server = *realServer;
        server.activate = refusingActivate;
        refusals = Refusals();
        ASSERT_EQ(s.checks.activate(s.session, server), VH_AFUNC_OK);
        const std::string before = vhmesh::describeMesh(store);

        std::pair<int, int> from, to;
        int flags = 0;
        switch (c.stroke) {
        case kExtrude: // the bottom edge of the upper grid, downwards
            from = s.pixel({0.5, 0, 0});
            to = {from.first, from.second + 20};
            flags = VH_EVF_ALTERNATE;
            break;
        case kUnweld: // the middle of the upper grid, from its upper right quad
            from = s.pixel({1.1, 0, 1.1});
            to = {from.first + 20, from.second - 20};
            flags = VH_EVF_ALTERNATE;
            break;
        case kWeld: // the upper grid's middle border point onto the lower grid's
            from = s.pixel(at(store, a.points[1]));
            to = s.pixel(at(store, b.points[4]));
            break;
        }
        refusals = c.refuse;
        EXPECT_EQ(s.session.press(from.first, from.second, flags), 1);
        s.session.drag(to.first, to.second);
        s.session.release(to.first, to.second);
        refusals = Refusals();
        EXPECT_EQ(s.accepted(), c.accepted);
        s.finish();
        EXPECT_EQ(vhmesh::describeMesh(store), before);
    }
}

// A lone triangle is the only thing on its layer (another foreground layer
// holds a grid): welding one of its corners onto another collapses the
// whole triangle, and with no point of the layer left to collapse it onto,
// nothing is written.
TEST(ExtendUnweldRefusals, AWeldWithNoPointLeftOnTheLayerWritesNothing)
{
    DragSession s;
    MeshStore &store = s.store();
    const double xz[3][2] = {{0, 0}, {0, 1}, {1, 1}};
    std::vector<VhPointID> p;
    for (const auto &v : xz) {
        const double pos[3] = {v[0], 0, v[1]};
        p.push_back(store.addPoint(1, pos));
    }
    store.addPolygon(1, VH_POLY_FACE, p);
    store.defineLayer(3, true);
    FixtureOptions other;
    other.layer = 3;
    other.origin[0] = 4;
    vhmesh::buildGrid(store, 1, 1, 1.0, other);
    s.topView(0.5, 0.5);
    s.activate("VRK Extend");
    const std::string before = vhmesh::describeMesh(store);

    const auto from = s.pixel(at(store, p[0])), to = s.pixel(at(store, p[1]));
    s.session.press(from.first, from.second);
    s.session.drag(to.first, to.second);
    // Nothing was welded, so no target is drawn.
    EXPECT_TRUE(s.session.lastDraw().empty());
    s.session.release(to.first, to.second);
    s.finish();
    EXPECT_EQ(vhmesh::describeMesh(store), before);
}

} // namespace
