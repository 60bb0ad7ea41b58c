// VRK Translate's point lists after the collection and the flood over them:
// each point's polygons, and the order in which the flood picks points and
// polygons (the order in which the piece's points are moved and copied).
// They are checked against the plain definition, computed here from the
// collected polygons in scan order: a polygon joins each of its corners'
// lists corner by corner, and a pair of corners along a side (last to
// first, then first to second and on) joins each one's neighbours the first
// time the pair is met; the flood takes the clicked polygon's corners, then
// walks its chain of points, picking each one's neighbours in list order,
// each with its polygons, and last the polygons of the clicked polygon's own
// corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mesh_store.h"
#include "tools/touch/translate/translate_mesh.h"

namespace {

using namespace translate_tool;
using vhmesh::MeshStore;

// A 3 by 2 grid, a fan of 12 triangles round one of its corners (more
// neighbours than any other point), the same quad twice and once reversed,
// quads repeating a corner next to itself and away from itself, a hexagon
// and a line; polygons are added out of their spatial order. With reversed
// set every polygon's corners run the other way.
void buildScene(MeshStore &store, bool reversed)
{
    std::vector<VhPointID> grid;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            const double p[3] = {(double)i, (double)j, 0};
            grid.push_back(store.addPoint(1, p));
        }
    auto at = [&](int i, int j) { return grid[(size_t)j * 4 + i]; };
    auto add = [&](std::vector<VhPointID> corners, uint32_t type = VH_POLY_FACE) {
        if (reversed) std::reverse(corners.begin(), corners.end());
        store.addPolygon(1, type, corners);
    };
    for (int j : {1, 0})
        for (int i : {2, 0, 1}) add({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    std::vector<VhPointID> rim;
    for (int k = 0; k < 11; ++k) {
        const double p[3] = {-1.0 - 0.1 * k, -1.0 + 0.2 * k, 0.5};
        rim.push_back(store.addPoint(1, p));
    }
    for (int k = 0; k + 1 < 11; k += 2) add({at(0, 0), rim[k], rim[k + 1]});
    for (int k = 1; k + 1 < 11; k += 2) add({at(0, 0), rim[k], rim[k + 1]});
    add({at(0, 0), rim[10], at(1, 0)});
    add({at(0, 0), at(0, 1), rim[0]});
    add({at(1, 1), at(2, 1), at(2, 2), at(1, 2)});
    add({at(1, 2), at(2, 2), at(2, 1), at(1, 1)});
    add({at(3, 0), at(3, 0), at(3, 1), rim[5]});
    add({at(3, 1), rim[3], at(3, 1), rim[7]});
    std::vector<VhPointID> hexagon;
    for (int k = 0; k < 6; ++k) {
        const double p[3] = {5.0 + k % 2, (double)k, 0};
        hexagon.push_back(store.addPoint(1, p));
    }
    hexagon[3] = at(3, 2);
    add(hexagon);
    add({at(2, 0), hexagon[0]}, VH_POLY_CURV);
}

using PointList = std::vector<const TranslatePoint *>;
using PolygonList = std::vector<const TranslatePolygon *>;

// Collects the foreground of an open build into a fresh tool state (one
// for the whole file: the tests run one at a time); null when the
// collection fails.
TranslateToolState *collectFresh(VhMeshEditOp *op)
{
    static TranslateToolState st;
    st = TranslateToolState{};
    initDeleteMarker(&st.marker);
    st.edit = op;
    return collectMesh(&st) ? &st : nullptr;
}

// The piece by the definition above, from the given lists.
std::pair<PointList, PolygonList> referenceFlood(const TranslatePolygon *clicked,
                                                 std::map<const TranslatePoint *, PolygonList> &polygons,
                                                 std::map<const TranslatePoint *, PointList> &neighbours)
{
    PointList points;
    PolygonList pieces = {clicked};
    auto addPolygonsOf = [&](const TranslatePoint *p) {
        for (const TranslatePolygon *poly : polygons[p])
            if (std::find(pieces.begin(), pieces.end(), poly) == pieces.end()) pieces.push_back(poly);
    };
    for (int i = 0; i < clicked->numCorners; ++i)
        if (std::find(points.begin(), points.end(), clicked->corners[i]) == points.end())
            points.push_back(clicked->corners[i]);
    const size_t own = points.size();
    for (size_t k = 0; k < points.size(); ++k)
        for (const TranslatePoint *q : neighbours[points[k]]) {
            if (std::find(points.begin(), points.end(), q) != points.end()) continue;
            points.push_back(q);
            addPolygonsOf(q);
        }
    for (size_t k = 0; k < own; ++k) addPolygonsOf(points[k]);
    return {points, pieces};
}

TEST(TranslateAdjacency, ListsAndFloodFollowTheScanOrderOfPolygonsAndSides)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "as built");
        MeshStore store;
        buildScene(store, reversed);
        VhMeshEditOp *op = store.beginBuild();
        TranslateToolState *collected = collectFresh(op);
        ASSERT_NE(collected, nullptr);
        TranslateToolState &st = *collected;
        ASSERT_EQ(st.numPolygons, 23);

        std::map<const TranslatePoint *, PolygonList> polygons;
        std::map<const TranslatePoint *, PointList> neighbours;
        std::set<std::pair<const TranslatePoint *, const TranslatePoint *>> met;
        for (int j = 0; j < st.numPolygons; ++j) {
            const TranslatePolygon *poly = &st.polygonArray[j];
            const int n = poly->numCorners;
            for (int i = 0; i < n; ++i) polygons[poly->corners[i]].push_back(poly);
            for (int i = 0; i < n; ++i) {
                const TranslatePoint *a = poly->corners[(i + n - 1) % n], *b = poly->corners[i];
                if (!met.insert(std::minmax(a, b)).second) continue;
                neighbours[a].push_back(b);
                neighbours[b].push_back(a);
            }
        }
        size_t largest = 0;
        for (int k = 0; k < st.numPoints; ++k) {
            const TranslatePoint *p = &st.pointArray[k];
            SCOPED_TRACE("point " + std::to_string(k));
            PolygonList listed;
            for (int i = 0; i < p->numPolygons; ++i) listed.push_back(&st.polygonArray[p->polygons[i]]);
            EXPECT_EQ(listed, polygons[p]);
            largest = std::max(largest, neighbours[p].size());
        }
        EXPECT_EQ(largest, 13u); // the fan's centre

        // The flood from every polygon, each a fresh pick.
        for (int j = 0; j < st.numPolygons; ++j) {
            SCOPED_TRACE("clicked polygon " + std::to_string(j));
            TranslatePolygon *clicked = &st.polygonArray[j];
            clearPickedFlags(&st);
            ASSERT_TRUE(getClickedMesh(&st, clicked));
            PointList points;
            PolygonList pieces;
            for (const TranslatePoint *p = st.pickedPoints; p; p = p->nextPicked) points.push_back(p);
            for (const TranslatePolygon *poly = st.pickedPolygons; poly; poly = poly->nextPicked)
                pieces.push_back(poly);
            const auto expected = referenceFlood(clicked, polygons, neighbours);
            EXPECT_EQ(points, expected.first);
            EXPECT_EQ(pieces, expected.second);
        }

        destroyMeshData(&st);
        op->done(op->state, 0, 0);
        store.endBuild();
        EXPECT_TRUE(store.violations().empty());
    }
}

// A quad and a triangle on three of its corners, but not its first: the
// triangle shares no point beyond the clicked polygon's own corners, and
// still goes with the piece, after it.
TEST(TranslateAdjacency, FloodTakesAPolygonOnTheClickedCornersAfterTheFirst)
{
    MeshStore store;
    std::vector<VhPointID> q;
    for (int k = 0; k < 4; ++k) {
        const double p[3] = {(double)(k == 1 || k == 2), (double)(k >= 2), 0};
        q.push_back(store.addPoint(1, p));
    }
    const VhPolygonID quad = store.addPolygon(1, VH_POLY_FACE, q);
    const VhPolygonID triangle = store.addPolygon(1, VH_POLY_FACE, {q[1], q[2], q[3]});
    VhMeshEditOp *op = store.beginBuild();
    TranslateToolState *collected = collectFresh(op);
    ASSERT_NE(collected, nullptr);
    TranslateToolState &st = *collected;
    TranslatePolygon *clicked = nullptr;
    for (int j = 0; j < st.numPolygons; ++j)
        if (st.polygonArray[j].id == quad) clicked = &st.polygonArray[j];
    ASSERT_NE(clicked, nullptr);
    ASSERT_TRUE(getClickedMesh(&st, clicked));
    std::vector<VhPolygonID> piece;
    for (TranslatePolygon *poly = st.pickedPolygons; poly; poly = poly->nextPicked) piece.push_back(poly->id);
    EXPECT_EQ(piece, (std::vector<VhPolygonID>{quad, triangle}));
    int points = 0;
    for (TranslatePoint *p = st.pickedPoints; p; p = p->nextPicked) ++points;
    EXPECT_EQ(points, 4);

    destroyMeshData(&st);
    op->done(op->state, 0, 0);
    store.endBuild();
    EXPECT_TRUE(store.violations().empty());
}

// A grid of more points than the collection keeps recent ones: corners
// shared with earlier polygons, near and far in the scan, still find the
// record of their own point, one record per point.
TEST(TranslateAdjacency, CornersOfALargeGridLinkTheirOwnPointRecords)
{
    constexpr int kSide = 80; // 6400 points, well over the recent points' slots
    static_assert(kSide * kSide > (1 << kRecentPointBits), "the grid must outgrow the recent points");
    MeshStore store;
    std::vector<VhPointID> grid;
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const double p[3] = {(double)i, (double)j, 0};
            grid.push_back(store.addPoint(1, p));
        }
    std::map<VhPolygonID, std::vector<VhPointID>> cornersOf;
    // Rows in an order that skips about, so that shared corners come back
    // from far earlier in the scan as well.
    for (int j = 0; j + 1 < kSide; ++j) {
        const int row = (j * 37) % (kSide - 1);
        for (int i = 0; i + 1 < kSide; ++i) {
            const std::vector<VhPointID> corners = {grid[(size_t)row * kSide + i], grid[(size_t)row * kSide + i + 1],
                                                    grid[(size_t)(row + 1) * kSide + i + 1],
                                                    grid[(size_t)(row + 1) * kSide + i]};
            cornersOf[store.addPolygon(1, VH_POLY_FACE, corners)] = corners;
        }
    }
    VhMeshEditOp *op = store.beginBuild();
    TranslateToolState *collected = collectFresh(op);
    ASSERT_NE(collected, nullptr);
    TranslateToolState &st = *collected;
    EXPECT_EQ(st.numPoints, kSide * kSide);
    ASSERT_EQ(st.numPolygons, (kSide - 1) * (kSide - 1));
    int wrong = 0;
    for (int j = 0; j < st.numPolygons; ++j) {
        const TranslatePolygon *poly = &st.polygonArray[j];
        std::vector<VhPointID> linked;
        for (int i = 0; i < poly->numCorners; ++i) linked.push_back(poly->corners[i]->id);
        if (linked != cornersOf[poly->id]) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    int uses = 0;
    for (int k = 0; k < st.numPoints; ++k) uses += st.pointArray[k].numPolygons;
    EXPECT_EQ(uses, 4 * (kSide - 1) * (kSide - 1));

    destroyMeshData(&st);
    op->done(op->state, 0, 0);
    store.endBuild();
    EXPECT_TRUE(store.violations().empty());
}

} // namespace
