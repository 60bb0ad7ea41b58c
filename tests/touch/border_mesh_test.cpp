// The drag tools' mesh records: points, regular edges, open edges and border
// points of a collection; the grab candidate list; the front-polygon search
// through the polygon grid against a walk of the whole list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/touch/border_mesh.h"
#include "fixtures.h"
#include "mesh_store.h"

namespace {

using vhmesh::MeshStore;

DragFrame topFrame()
{
    DragFrame f = {};
    f.X[0] = 1;
    f.Y[2] = 1;
    f.Z[1] = -1;
    f.pixelSize = 0.01;
    f.viewIndex = 1;
    return f;
}

DragPoint *recordOf(BorderMesh &mesh, VhPointID id)
{
    for (int i = 0; i < mesh.numPoints; ++i)
        if (mesh.pointArray[i].id == id) return &mesh.pointArray[i];
    return nullptr;
}

DragPolygon *recordOf(BorderMesh &mesh, VhPolygonID id)
{
    for (DragPolygon *p = mesh.polygonList; p; p = p->next)
        if (p->id == id) return p;
    return nullptr;
}

// The slot of poly that holds e, or -1.
int slotOf(const BorderMesh &mesh, const DragPolygon *poly, const DragEdge *e)
{
    for (int i = 0; i < poly->numCorners; ++i)
        if (polygonEdge(&mesh, poly, i) == e) return i;
    return -1;
}

// A 2 by 2 grid: the middle point is the only inner point; every other
// point has two open edges. Edges are made once and joined by the polygon
// that runs them the other way; a line is passed over, not collected.
TEST(BorderMesh, ClassesEdgesAndOpenEdgesOfAnOpenGrid)
{
    MeshStore store;
    const vhmesh::FixtureMesh g = vhmesh::buildGrid(store, 2, 2, 1.0);
    const double far[3] = {5, 0, 5};
    const VhPointID lone = store.addPoint(1, far);
    const VhPolygonID line = store.addPolygon(1, VH_POLY_FACE, {g.points[4], lone});

    VhMeshEditOp *op = store.beginBuild();
    BorderMesh mesh = {};
    DragFrame f = topFrame();
    f.press[0] = 1;
    f.press[2] = 1;
    ASSERT_TRUE(collectBorderMesh(&mesh, op, &f, nullptr, true));
    EXPECT_EQ(mesh.numPoints, 10);
    EXPECT_EQ(mesh.numPolygons, 4);
    EXPECT_EQ(mesh.numEdges, 12);
    ASSERT_EQ(mesh.numOpenEdges, 8);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(mesh.openEdgeList[k]->second, -1) << k;
    EXPECT_EQ(mesh.numBorderPoints, 8);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(recordOf(mesh, g.points[k])->pointClass, k == 4 ? 0 : 1) << k;
    EXPECT_EQ(recordOf(mesh, lone)->pointClass, 0);
    EXPECT_GT(passedOverUseCount(&mesh.passedOver, lone), 0);
    EXPECT_EQ(recordOf(mesh, line), nullptr);

    // The middle point: four neighbours, four polygons, view coordinates
    // relative to the press, the unit sum of its polygons' normals.
    const DragPoint *mid = recordOf(mesh, g.points[4]);
    EXPECT_EQ(mid->numNeighbours, 4);
    EXPECT_EQ(mid->numPolygons, 4);
    EXPECT_EQ(mid->view[0], 0);
    EXPECT_EQ(mid->view[1], 0);
    double normal[3];
    pointNormal(&mesh, mid, normal);
    EXPECT_NEAR(normal[1], 1, 1e-12);
    int numMidEdges = 0;
    DragEdge *const *midEdges = pointEdgesOf(&mesh, mid, &numMidEdges);
    ASSERT_EQ(numMidEdges, 4);
    for (int k = 0; k < numMidEdges; ++k) {
        const DragEdge *e = midEdges[k];
        const DragPolygon *first = edgeFirst(&mesh, e), *second = edgeSecond(&mesh, e);
        ASSERT_NE(second, nullptr);
        const int i = slotOf(mesh, first, e), j = slotOf(mesh, second, e);
        ASSERT_GE(i, 0);
        ASSERT_GE(j, 0);
        EXPECT_EQ(first->corners[i], edgeA(&mesh, e));
        EXPECT_EQ(first->corners[(i + 1) % 4], edgeB(&mesh, e));
        EXPECT_EQ(second->corners[j], edgeB(&mesh, e));
        EXPECT_EQ(second->corners[(j + 1) % 4], edgeA(&mesh, e));
    }
    for (const DragPolygon *poly = mesh.polygonList; poly; poly = poly->next)
        for (int i = 0; i < 4; ++i) {
            const DragEdge *e = polygonEdge(&mesh, poly, i);
            ASSERT_NE(e, nullptr);
            const bool first = edgeFirst(&mesh, e) == poly;
            EXPECT_EQ(first ? edgeA(&mesh, e) : edgeB(&mesh, e), poly->corners[i]);
            EXPECT_EQ(first ? edgeB(&mesh, e) : edgeA(&mesh, e), poly->corners[(i + 1) % 4]);
        }
    destroyMeshData(&mesh);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
}

// A polygon that runs a shared side the same way as the polygon that made
// its edge (a flipped neighbour), or a third polygon on a side, gets no
// edge in that slot; the edge keeps its first two polygons.
TEST(BorderMesh, FlippedAndThirdPolygonsLeaveTheirSlotEmpty)
{
    // p1 -- p2 -- p4
    //  |  L  |  R  |     L = (p0, p1, p2, p3) runs p2 -> p3 (its slot 2).
    // p0 -- p3 -- p5
    const double c[7][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 1}, {2, 0, 0}, {1, 0, -1}};
    struct Case {
        const char *name;
        std::vector<std::vector<int>> after; // polygons added after L, corner indices
        int joins;                           // the one that becomes the edge's second polygon, -1 none
        int left;                            // the one whose slot 0 stays empty
    } const cases[] = {
        {"a flipped neighbour runs p2 -> p3 as well", {{2, 3, 5, 4}}, -1, 0},
        {"a third polygon on p3 -> p2", {{3, 2, 4, 5}, {3, 2, 6}}, 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        MeshStore store;
        std::vector<VhPointID> p;
        for (const auto &v : c) p.push_back(store.addPoint(1, v));
        const VhPolygonID L = store.addPolygon(1, VH_POLY_FACE, {p[0], p[1], p[2], p[3]});
        std::vector<VhPolygonID> added;
        for (const auto &corners : k.after) {
            std::vector<VhPointID> ids;
            for (int i : corners) ids.push_back(p[i]);
            added.push_back(store.addPolygon(1, VH_POLY_FACE, ids));
        }
        VhMeshEditOp *op = store.beginBuild();
        BorderMesh mesh = {};
        const DragFrame f = topFrame();
        ASSERT_TRUE(collectBorderMesh(&mesh, op, &f, nullptr, true));
        const DragEdge *shared = polygonEdge(&mesh, recordOf(mesh, L), 2);
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(edgeFirst(&mesh, shared), recordOf(mesh, L));
        EXPECT_EQ(edgeSecond(&mesh, shared), k.joins < 0 ? nullptr : recordOf(mesh, added[k.joins]));
        EXPECT_EQ(polygonEdge(&mesh, recordOf(mesh, added[k.left]), 0), nullptr);
        destroyMeshData(&mesh);
        op->done(op->state, 0, 0);
        EXPECT_TRUE(store.endBuild());
    }
}

// A roof of two quads tilted either way from a shared ridge: a ridge point's
// normal is the unit sum of both quads' normals, straight up or down; an
// eave point's is its one quad's, tilted.
TEST(BorderMesh, PointNormalsSumTheirPolygonsNormals)
{
    MeshStore store;
    const double at[6][3] = {{-1, 0, 0}, {-1, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}};
    std::vector<VhPointID> p;
    for (const auto &v : at) p.push_back(store.addPoint(1, v));
    store.addPolygon(1, VH_POLY_FACE, {p[0], p[1], p[3], p[2]});
    store.addPolygon(1, VH_POLY_FACE, {p[2], p[3], p[5], p[4]});

    VhMeshEditOp *op = store.beginBuild();
    BorderMesh mesh = {};
    const DragFrame f = topFrame();
    ASSERT_TRUE(collectBorderMesh(&mesh, op, &f, nullptr, false));
    double ridge[3], eave[3];
    pointNormal(&mesh, recordOf(mesh, p[2]), ridge);
    pointNormal(&mesh, recordOf(mesh, p[0]), eave);
    EXPECT_NEAR(ridge[0], 0, 1e-12);
    EXPECT_NEAR(fabs(ridge[1]), 1, 1e-12);
    EXPECT_NEAR(fabs(eave[0]), sqrt(0.5), 1e-12);
    EXPECT_NEAR(fabs(eave[1]), sqrt(0.5), 1e-12);
    destroyMeshData(&mesh);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
}

// A point of more edges and polygons than a quad grid gives (the hub of a
// fan of twelve triangles, one of them doubled back on a corner) and a
// hexagon: every point lists its edges in the order they were made and its
// polygons once per corner in scan order, every polygon its corners and
// slots; a second collection on the kept arrays lists the same.
TEST(BorderMesh, ListsOfHubsAndLargePolygonsInTheirOrder)
{
    constexpr int kSpokes = 12;
    MeshStore store;
    const double hubAt[3] = {0, 0, 0};
    const VhPointID hub = store.addPoint(1, hubAt);
    std::vector<VhPointID> rim;
    for (int k = 0; k < kSpokes; ++k) {
        const double a = 2 * M_PI * k / kSpokes, at[3] = {cos(a), 0, sin(a)};
        rim.push_back(store.addPoint(1, at));
    }
    std::vector<VhPolygonID> fan;
    for (int k = 0; k < kSpokes; ++k)
        fan.push_back(store.addPolygon(1, VH_POLY_FACE, {hub, rim[(k + 1) % kSpokes], rim[k]}));
    std::vector<VhPointID> hex;
    for (int k = 0; k < 6; ++k) {
        const double at[3] = {5 + cos(M_PI * k / 3), 0, sin(M_PI * k / 3)};
        hex.push_back(store.addPoint(1, at));
    }
    const VhPolygonID hexagon = store.addPolygon(1, VH_POLY_FACE, hex);
    // A triangle that comes back to the hub: (hub, hex 0, hub) walks the
    // edge hub - hex 0 both ways and gives the hub two corners.
    const VhPolygonID back = store.addPolygon(1, VH_POLY_FACE, {hub, hex[0], hub});

    VhMeshEditOp *op = store.beginBuild();
    BorderMesh mesh = {};
    const DragFrame f = topFrame();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(collectBorderMesh(&mesh, op, &f, nullptr, true));
        const DragPoint *h = recordOf(mesh, hub);
        // Edges at the hub as they were made: rim 0 - hub and hub - rim 1 by
        // fan triangle 0, then hub - rim k by triangle k - 1, each joined by
        // the next triangle (rim 0 - hub by the last); then the self edge
        // hub - hub, listed twice, and hub - hex 0, both by the doubled-back
        // triangle.
        ASSERT_EQ(h->numNeighbours, kSpokes + 3);
        int numHubEdges = 0;
        DragEdge *const *hubEdges = pointEdgesOf(&mesh, h, &numHubEdges);
        ASSERT_EQ(numHubEdges, kSpokes + 3);
        for (int k = 0; k < kSpokes; ++k) {
            const DragEdge *e = hubEdges[k];
            EXPECT_EQ(k == 0 ? edgeB(&mesh, e) : edgeA(&mesh, e), h) << k;
            EXPECT_EQ((k == 0 ? edgeA(&mesh, e) : edgeB(&mesh, e))->id, rim[k]) << k;
            EXPECT_EQ(edgeFirst(&mesh, e), recordOf(mesh, fan[k == 0 ? 0 : k - 1])) << k;
            EXPECT_EQ(edgeSecond(&mesh, e), recordOf(mesh, fan[k == 0 ? kSpokes - 1 : k])) << k;
        }
        EXPECT_EQ(hubEdges[kSpokes], hubEdges[kSpokes + 1]);
        EXPECT_EQ(edgeA(&mesh, hubEdges[kSpokes]), h);
        EXPECT_EQ(edgeB(&mesh, hubEdges[kSpokes]), h);
        EXPECT_EQ(edgeB(&mesh, hubEdges[kSpokes + 2])->id, hex[0]);
        EXPECT_EQ(edgeSecond(&mesh, hubEdges[kSpokes + 2]), recordOf(mesh, back));
        // Polygons at the hub: each fan triangle once, the doubled-back one twice.
        ASSERT_EQ(h->numPolygons, kSpokes + 2);
        for (int k = 0; k < kSpokes; ++k) EXPECT_EQ(pointPolygon(&mesh, h, k), recordOf(mesh, fan[k])) << k;
        EXPECT_EQ(pointPolygon(&mesh, h, kSpokes), recordOf(mesh, back));
        EXPECT_EQ(pointPolygon(&mesh, h, kSpokes + 1), recordOf(mesh, back));
        const DragPolygon *x = recordOf(mesh, hexagon);
        ASSERT_EQ(x->numCorners, 6);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(x->corners[i]->id, hex[i]) << i;
            ASSERT_NE(polygonEdge(&mesh, x, i), nullptr) << i;
            EXPECT_EQ(edgeA(&mesh, polygonEdge(&mesh, x, i)), x->corners[i]) << i;
            EXPECT_EQ(edgeB(&mesh, polygonEdge(&mesh, x, i)), x->corners[(i + 1) % 6]) << i;
            const DragPoint *c = x->corners[i];
            EXPECT_EQ(c->numPolygons, i == 0 ? 2 : 1) << i;
            EXPECT_EQ(pointPolygon(&mesh, c, 0), x) << i;
        }
        clearMeshData(&mesh);
    }
    destroyMeshData(&mesh);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
}

TEST(GrabCandidates, KeptByDistanceWithEqualDistancesInArrivalOrder)
{
    struct Case {
        const char *name;
        std::vector<double> distances; // inserted in this order, item = index
        std::vector<int> expected;     // items in the list afterwards
    } const cases[] = {
        {"sorted by distance", {3, 1, 2}, {1, 2, 0}},
        {"equal distances stay in arrival order", {2, 1, 2, 1}, {1, 3, 0, 2}},
        {"a full list drops an entry that would go last", {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"a full list drops its last entry for a nearer one", {1, 2, 3, 4, 5, 6, 7, 8, 0}, {8, 0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GrabCandidates list = {};
        std::vector<int> items(c.distances.size());
        for (size_t k = 0; k < c.distances.size(); ++k) {
            items[k] = (int)k;
            insertGrabCandidate(&list, &items[k], c.distances[k], 0);
        }
        std::vector<int> got;
        for (int k = 0; k < list.count; ++k) got.push_back(*static_cast<int *>(list.entry[k].item));
        EXPECT_EQ(got, c.expected);
    }
}

// The front polygon found through the grid is the one the walk over every
// polygon finds, at the same depth, wherever it is looked for: in the open,
// on corners' screen positions and on edges.
TEST(BorderMesh, FrontPolygonThroughTheGridMatchesTheFullWalk)
{
    MeshStore store;
    vhmesh::buildUvSphere(store, 20, 10, 1.0);
    vhmesh::FixtureOptions o;
    o.origin[0] = -1.5;
    o.origin[1] = -0.5;
    o.origin[2] = -1.5;
    vhmesh::buildGrid(store, 6, 6, 0.5, o);

    VhToolEvent ev = {};
    const double dir[3] = {0.2, -0.95, 0.25};
    std::memcpy(ev.viewDir, dir, sizeof dir);
    ev.axisH[0] = 0.01;
    ev.position[1] = 3;
    ev.viewIndex = -1;
    DragFrame f = {};
    makeDragFrame(&f, &ev);

    VhMeshEditOp *op = store.beginBuild();
    BorderMesh mesh = {};
    ASSERT_TRUE(collectBorderMesh(&mesh, op, &f, nullptr, false));
    std::vector<std::pair<double, double>> at;
    for (int i = -30; i <= 30; ++i)
        for (int j = -30; j <= 30; j += 3) at.push_back({i * 0.061, j * 0.057});
    for (int i = mesh.numPoints - 1; i >= 0; --i)
        at.push_back({mesh.pointArray[i].view[0], mesh.pointArray[i].view[1]});
    std::vector<const DragPolygon *> walked;
    std::vector<double> walkedDepth;
    for (const auto &xy : at) {
        double d;
        walked.push_back(getClickedNearPol(&mesh, &f, xy.first, xy.second, kExtendFrontBound, &d));
        walkedDepth.push_back(d);
    }
    ASSERT_TRUE(makePolygonGrid(&mesh));
    int found = 0;
    for (size_t k = 0; k < at.size(); ++k) {
        double d;
        const DragPolygon *poly = getClickedNearPol(&mesh, &f, at[k].first, at[k].second, kExtendFrontBound, &d);
        ASSERT_EQ(poly, walked[k]) << at[k].first << " " << at[k].second;
        EXPECT_EQ(d, walkedDepth[k]);
        found += poly != nullptr;
    }
    EXPECT_GT(found, (int)at.size() / 3);
    destroyMeshData(&mesh);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
}

} // namespace
