// The front polygon of a host polygon scan, with view coordinates kept in
// the points' user data, and the depth test of edges and points behind it.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <vector>

#include "core/touch/touch_pick.h"
#include "fixtures.h"
#include "mesh_store.h"

namespace {

using vhmesh::MeshStore;

// View coordinates follow the record pointer in each point's user data.
constexpr size_t kViewOffset = sizeof(void *);

struct ScanState {
    VhMeshEditOp *edit;
    double X[3], Y[3], Z[3], origin[3];
    TouchFrontPolygon front;
    TouchCrossBuffer buffer;
};

int writeViewCoords(void *data, const VhPointInfo *info)
{
    ScanState *s = static_cast<ScanState *>(data);
    double view[3];
    getViewCoords(s->X, s->Y, s->Z, s->origin, info->position, view);
    memcpy(static_cast<unsigned char *>(info->userData) + kViewOffset, view, sizeof view);
    return 0;
}

int frontPolygonStep(void *data, const VhPolygonInfo *info)
{
    ScanState *s = static_cast<ScanState *>(data);
    considerFrontPolygon(&s->front, &s->buffer, s->edit, info, s->Z, kViewOffset);
    return 0;
}

std::vector<VhPointID> quad(MeshStore &store, double z, bool facingViewer, int corners = 4)
{
    std::vector<VhPointID> c;
    for (int i = 0; i < corners; ++i) {
        const double a = 6.283185307179586 * (facingViewer ? i : corners - i) / corners;
        const double p[3] = {std::cos(a), std::sin(a), z};
        c.push_back(store.addPoint(1, p));
    }
    store.addPolygon(1, VH_POLY_FACE, c);
    return c;
}

TEST(FrontPolygon, NearestPolygonFacingTheViewerHidesWhatLiesBehind)
{
    MeshStore store;
    // Seen from z = 10 looking down -Z: a back-facing quad nearest, a
    // twelve-corner polygon facing the viewer behind it, a line and a facing
    // quad farther back.
    const std::vector<VhPointID> back = quad(store, 2, false);
    const std::vector<VhPointID> front = quad(store, 0, true, 12);
    const std::vector<VhPointID> far = quad(store, -2, true);
    store.addPolygon(1, VH_POLY_FACE, {far[0], front[0]});

    VhMeshEditOp *op = store.beginBuild();
    ScanState s = {op, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 10}, {nullptr, 0}, {nullptr, 0}};
    op->pointScan(op->state, writeViewCoords, &s, VH_LAYERS_FG);
    ASSERT_TRUE(reserveCrossBuffer(&s.buffer, 4));
    op->polyScan(op->state, frontPolygonStep, &s, VH_LAYERS_FG);
    freeCrossBuffer(&s.buffer);

    ASSERT_NE(s.front.polygon, nullptr);
    EXPECT_EQ(op->polyInfo(op->state, s.front.polygon)->numPoints, 12);
    EXPECT_DOUBLE_EQ(s.front.depth, 10.0);
    EXPECT_TRUE(isFrontPolygonCorner(op, &s.front, front[5]));
    EXPECT_FALSE(isFrontPolygonCorner(op, &s.front, far[1]));
    EXPECT_TRUE(isFrontPolygonEdge(op, &s.front, front[0], front[11]));
    EXPECT_TRUE(isFrontPolygonEdge(op, &s.front, front[3], front[4]));
    EXPECT_FALSE(isFrontPolygonEdge(op, &s.front, front[3], front[5]));
    EXPECT_TRUE(passesFrontDepth(&s.front, 8.0));
    EXPECT_FALSE(passesFrontDepth(&s.front, 12.0));
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
}

} // namespace
