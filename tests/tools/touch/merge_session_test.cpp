// VRK Merge through the stand-in host's sessions: strokes across small
// meshes, with the mesh checks after every build. Most meshes lie in the XZ
// plane and are seen from the Top view; a stroke visits polygons by the
// model points it passes over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "checked_session.h"
#include "fixtures.h"
#include "session.h"

namespace {

using vhmesh::FixtureMesh;
using vhmesh::MeshStore;

struct P3 {
    double x, y, z;
};

// A session with VRK Merge active over a mesh built by the caller.
struct MergeSession {
    vhtest::MeshChecks checks; // outlives the session's use of the tool
    vhsession::Session session;

    MeshStore &store() { return session.store(); }

    // Frames the view on the mesh and activates the tool.
    void start(vhsession::ViewKind kind = vhsession::ViewKind::Top)
    {
        startIn(vhtest::frameView(store(), kind, 640, 480));
    }
    void startIn(const vhsession::View &view)
    {
        std::string error;
        ASSERT_TRUE(session.setView(view, &error)) << error;
        ASSERT_EQ(checks.activate(session, "VRK Merge", &error), VH_AFUNC_OK) << error;
    }

    std::pair<int, int> pixel(P3 p)
    {
        const double m[3] = {p.x, p.y, p.z};
        int px = 0, py = 0;
        EXPECT_TRUE(session.pixelOf(m, &px, &py));
        return {px, py};
    }

    // Presses over the first point, drags over the others and releases over
    // the last.
    void strokeOver(const std::vector<P3> &points)
    {
        std::vector<std::pair<int, int>> path;
        for (size_t i = 1; i < points.size(); ++i) path.push_back(pixel(points[i]));
        const std::pair<int, int> first = pixel(points[0]);
        session.stroke(first.first, first.second, path);
    }

    // Outlines in the last drawing: one move-to per picked polygon.
    int outlinesDrawn() const
    {
        int n = 0;
        for (const vhost::DrawCall &c : session.lastDraw()) n += c.kind == vhost::DrawCall::MoveTo;
        return n;
    }

    void finish()
    {
        session.drop();
        checks.check(session, "drop");
        EXPECT_TRUE(checks.problems().empty()) << checks.report() << session.transcriptText();
        EXPECT_TRUE(session.violations().empty());
    }

    // Polygons of the store that were not in `before`.
    std::vector<VhPolygonID> newPolygons(const std::vector<VhPolygonID> &before)
    {
        std::vector<VhPolygonID> out;
        for (VhPolygonID q : store().polygons())
            if (std::find(before.begin(), before.end(), q) == before.end()) out.push_back(q);
        return out;
    }
};

// Corner lists and per-polygon values of a set of polygons, kept before a
// stroke so that the new polygon's corners can be traced to their sources.
struct PolygonRecord {
    std::vector<VhPointID> corners;
    std::vector<std::vector<float>> uv; // empty: no per-polygon UV at that corner
    std::vector<std::vector<float>> edgeWeight;
};

std::map<VhPolygonID, PolygonRecord> recordPolygons(const MeshStore &store, const std::vector<VhPolygonID> &polys)
{
    std::map<VhPolygonID, PolygonRecord> out;
    for (VhPolygonID q : polys) {
        PolygonRecord &r = out[q];
        r.corners = store.polygonCorners(q);
        for (VhPointID p : r.corners) {
            float v[4] = {0, 0, 0, 0};
            r.uv.push_back(store.polyPointValue(q, p, VH_VMAP_TXUV, "UV", v) ? std::vector<float>{v[0], v[1]}
                                                                             : std::vector<float>{});
            r.edgeWeight.push_back(store.polyPointValue(q, p, VH_VMAP_WGHT, "Edge Weight", v) ? std::vector<float>{v[0]}
                                                                                              : std::vector<float>{});
        }
    }
    return out;
}

// Expects every corner of `made` to carry the per-polygon UV and Edge Weight
// values its point had in the source polygon whose side runs from that
// corner to the next (or none, where the source had none).
void expectCornersFromTheirSources(const MeshStore &store, VhPolygonID made,
                                   const std::map<VhPolygonID, PolygonRecord> &sources)
{
    const std::vector<VhPointID> c = store.polygonCorners(made);
    for (size_t i = 0; i < c.size(); ++i) {
        const VhPointID a = c[i], b = c[(i + 1) % c.size()];
        const PolygonRecord *from = nullptr;
        size_t at = 0;
        for (const auto &[q, r] : sources)
            for (size_t k = 0; k < r.corners.size(); ++k)
                if (r.corners[k] == a && r.corners[(k + 1) % r.corners.size()] == b) {
                    EXPECT_EQ(from, nullptr) << "side " << i << " has two sources";
                    from = &r;
                    at = k;
                }
        ASSERT_NE(from, nullptr) << "corner " << i << " has no source";
        float v[4] = {0, 0, 0, 0};
        const bool hasUv = store.polyPointValue(made, a, VH_VMAP_TXUV, "UV", v);
        EXPECT_EQ(hasUv, !from->uv[at].empty()) << "corner " << i;
        if (hasUv && !from->uv[at].empty()) {
            EXPECT_EQ(v[0], from->uv[at][0]) << "corner " << i;
            EXPECT_EQ(v[1], from->uv[at][1]) << "corner " << i;
        }
        const bool hasWeight = store.polyPointValue(made, a, VH_VMAP_WGHT, "Edge Weight", v);
        EXPECT_EQ(hasWeight, !from->edgeWeight[at].empty()) << "corner " << i;
        if (hasWeight && !from->edgeWeight[at].empty()) {
            EXPECT_EQ(v[0], from->edgeWeight[at][0]) << "corner " << i;
        }
    }
}

// Centre of grid cell (i, j) of a buildGrid mesh with unit cells.
P3 cell(int i, int j) { return {i + 0.5, 0, j + 0.5}; }

// A square of quads of unit side in the XZ plane, facing +Y, with the cells
// where keep(i, j) holds; answers the points row by row ((n + 1) per row)
// and the quads.
template <typename Keep>
FixtureMesh buildQuadSquare(MeshStore &store, int n, Keep keep, double x0 = 0, int layer = 1)
{
    FixtureMesh m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double p[3] = {x0 + i, 0, (double)j};
            m.points.push_back(store.addPoint(layer, p));
        }
    auto at = [&](int i, int j) { return m.points[(size_t)j * (n + 1) + i]; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (keep(i, j))
                m.polygons.push_back(
                    store.addPolygon(layer, VH_POLY_FACE, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}));
    return m;
}

// Dragging across a 3 x 3 block of a grid makes one polygon of 12 corners
// round the block and removes exactly its 4 inner points. The block spans
// the grid's UV seam: every corner keeps the per-polygon UV and Edge Weight
// it had in its own source polygon, or none where that had none.
TEST(MergeSession, ThreeByThreeBlockBecomesOnePolygonCarryingEachCornersValues)
{
    MergeSession t;
    vhmesh::FixtureOptions o;
    o.uv = o.uvSeam = o.edgeWeight = true;
    const FixtureMesh grid = vhmesh::buildGrid(t.store(), 5, 5, 1.0, o);
    const std::vector<VhPolygonID> before = t.store().polygons();
    std::vector<VhPolygonID> block;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) block.push_back(grid.polygons[(size_t)j * 5 + i]);
    const auto sources = recordPolygons(t.store(), block);
    t.start();
    t.strokeOver(
        {cell(1, 1), cell(2, 1), cell(3, 1), cell(3, 2), cell(2, 2), cell(1, 2), cell(1, 3), cell(2, 3), cell(3, 3)});
    t.finish();

    const std::vector<VhPolygonID> made = t.newPolygons(before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(t.store().polygonCount(), 25u - 9u + 1u);
    for (VhPolygonID q : block) EXPECT_FALSE(t.store().isLivePolygon(q));
    const std::vector<VhPointID> corners = t.store().polygonCorners(made[0]);
    EXPECT_EQ(corners.size(), 12u);
    EXPECT_EQ(t.store().polygonType(made[0]), VH_POLY_FACE);
    std::set<VhPointID> removed;
    for (VhPointID p : grid.points)
        if (!t.store().isLivePoint(p)) removed.insert(p);
    auto at = [&](int i, int j) { return grid.points[(size_t)j * 6 + i]; };
    EXPECT_EQ(removed, (std::set<VhPointID>{at(2, 2), at(3, 2), at(2, 3), at(3, 3)}));
    // The polygon starts at a corner of the block, not on a straight run.
    EXPECT_TRUE(corners[0] == at(1, 1) || corners[0] == at(4, 1) || corners[0] == at(1, 4) || corners[0] == at(4, 4));
    expectCornersFromTheirSources(t.store(), made[0], sources);
    // The seam reaches the outline at (2, 4), where the outline's side comes
    // from a seam polygon, and at (2, 1), where it comes from one left of it.
    float uv[4];
    EXPECT_TRUE(t.store().polyPointValue(made[0], at(2, 4), VH_VMAP_TXUV, "UV", uv));
    EXPECT_FALSE(t.store().polyPointValue(made[0], at(2, 1), VH_VMAP_TXUV, "UV", uv));
}

// All triangles of a closed fan: one polygon through the rim; the side that
// closes the fan cannot be dissolved and leaves a spike to the centre, which
// is cut off, and the centre goes. A fan of three becomes one triangle.
TEST(MergeSession, ClosedFanLosesItsCentreAndItsSpike)
{
    for (const int n : {3, 8}) {
        SCOPED_TRACE(n);
        MergeSession t;
        const double origin[3] = {0, 0, 0};
        const VhPointID centre = t.store().addPoint(1, origin);
        std::vector<VhPointID> rim;
        std::vector<P3> path;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            const double p[3] = {2 * std::cos(a), 0, 2 * std::sin(a)};
            rim.push_back(t.store().addPoint(1, p));
            const double m = 2 * M_PI * (i + 0.5) / n;
            path.push_back({0.6 * std::cos(m), 0, 0.6 * std::sin(m)});
        }
        for (int i = 0; i < n; ++i) t.store().addPolygon(1, VH_POLY_FACE, {centre, rim[(i + 1) % n], rim[i]});
        const std::vector<VhPolygonID> before = t.store().polygons();
        t.start();
        t.strokeOver(path);
        t.finish();

        const std::vector<VhPolygonID> made = t.newPolygons(before);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(t.store().polygonCount(), 1u);
        EXPECT_FALSE(t.store().isLivePoint(centre));
        EXPECT_EQ(t.store().pointCount(), (uint32_t)n);
        std::vector<VhPointID> corners = t.store().polygonCorners(made[0]);
        ASSERT_EQ(corners.size(), (size_t)n);
        // The rim in order, one way round.
        const size_t k = std::find(rim.begin(), rim.end(), corners[0]) - rim.begin();
        ASSERT_LT(k, rim.size());
        for (int i = 0; i < n; ++i) EXPECT_EQ(corners[i], rim[(k + n - i) % n]) << i;
    }
}

// All quads of a ring round a hole: one polygon along the outer border and,
// through the one shared side that could not be dissolved (passed both
// ways), along the hole's border; no point goes.
TEST(MergeSession, ClosedRingOfQuadsBecomesOnePolygonThroughOneSharedSide)
{
    MergeSession t;
    const FixtureMesh ring = buildQuadSquare(t.store(), 3, [](int i, int j) { return i != 1 || j != 1; });
    t.start();
    t.strokeOver({cell(0, 0), cell(1, 0), cell(2, 0), cell(2, 1), cell(2, 2), cell(1, 2), cell(0, 2), cell(0, 1)});
    t.finish();

    const std::vector<VhPolygonID> made = t.newPolygons(ring.polygons);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(t.store().polygonCount(), 1u);
    EXPECT_EQ(t.store().pointCount(), 16u);
    const std::vector<VhPointID> c = t.store().polygonCorners(made[0]);
    ASSERT_EQ(c.size(), 12u + 4u + 2u);
    int bothWays = 0;
    for (size_t i = 0; i < c.size(); ++i)
        for (size_t j = 0; j < c.size(); ++j)
            bothWays += c[i] == c[(j + 1) % c.size()] && c[(i + 1) % c.size()] == c[j];
    EXPECT_EQ(bothWays, 2); // one side, once in each direction
    EXPECT_EQ(std::set<VhPointID>(c.begin(), c.end()).size(), 16u);
}

// The new polygon takes the type, surface and smoothing group of the
// polygon picked last; a patch of more than 4 corners becomes a face.
TEST(MergeSession, GroupTakesTheAttributesOfThePolygonPickedLast)
{
    struct Case {
        const char *name;
        uint32_t typeA, typeB;
        bool dragAToB;
        uint32_t type;
        const char *surface, *smgp;
    } const cases[] = {
        {"a then b", VH_POLY_FACE, VH_POLY_SUBD, true, VH_POLY_SUBD, "Blue", "2"},
        {"b then a", VH_POLY_FACE, VH_POLY_SUBD, false, VH_POLY_FACE, "Red", "1"},
        {"patches", VH_POLY_PTCH, VH_POLY_PTCH, true, VH_POLY_FACE, "Blue", "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MergeSession t;
        const FixtureMesh m = buildQuadSquare(t.store(), 2, [](int i, int j) { return j == 0; });
        const VhPolygonID a = m.polygons[0], b = m.polygons[1];
        for (auto [q, type, surface, smgp] :
             {std::tuple{a, c.typeA, "Red", "1"}, std::tuple{b, c.typeB, "Blue", "2"}}) {
            const std::vector<VhPolygonID> all = t.store().polygons();
            const size_t index = std::find(all.begin(), all.end(), q) - all.begin();
            ASSERT_TRUE(t.session.setPolygonType(index, type));
            ASSERT_TRUE(t.session.setPolygonSurface(index, surface));
            ASSERT_TRUE(t.session.setPolygonTag(index, VH_PTAG_SMGP, smgp));
        }
        t.start();
        if (c.dragAToB)
            t.strokeOver({cell(0, 0), cell(1, 0)});
        else
            t.strokeOver({cell(1, 0), cell(0, 0)});
        t.finish();
        const std::vector<VhPolygonID> made = t.newPolygons(m.polygons);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(t.store().polygonCorners(made[0]).size(), 6u);
        EXPECT_EQ(t.store().polygonType(made[0]), c.type);
        EXPECT_STREQ(t.store().polygonSurface(made[0]), c.surface);
        EXPECT_STREQ(t.store().polygonTag(made[0], VH_PTAG_SMGP), c.smgp);
        EXPECT_EQ(t.store().pointCount(), 9u); // both ends of the shared side lie on the outline
        // It starts at a corner of the rectangle, not at an end of the
        // shared side, where the outline runs straight on.
        const VhPointID first = t.store().polygonCorners(made[0])[0];
        EXPECT_NE(first, m.points[1]);
        EXPECT_NE(first, m.points[4]);
    }
}

// One stroke over two separate pairs of quads and a lone quad: each pair
// becomes a polygon, in one edit; the lone quad stays as it was.
TEST(MergeSession, SeparateGroupsBecomeSeparatePolygonsAndALoneOneStays)
{
    MergeSession t;
    auto strip = [&](double x0, int n) {
        return buildQuadSquare(
            t.store(), n, [](int, int j) { return j == 0; }, x0);
    };
    const FixtureMesh a = strip(0, 2), b = strip(3, 2), lone = strip(6, 1);
    const std::vector<VhPolygonID> before = t.store().polygons();
    const uint32_t points = t.store().pointCount();
    t.start();
    t.strokeOver({{0.5, 0, 0.5}, {1.5, 0, 0.5}, {3.5, 0, 0.5}, {4.5, 0, 0.5}, {6.5, 0, 0.5}});
    t.finish();

    const std::vector<VhPolygonID> made = t.newPolygons(before);
    ASSERT_EQ(made.size(), 2u);
    for (VhPolygonID q : made) EXPECT_EQ(t.store().polygonCorners(q).size(), 6u);
    EXPECT_EQ(t.store().polygonCount(), 3u);
    EXPECT_TRUE(t.store().isLivePolygon(lone.polygons[0]));
    EXPECT_EQ(t.store().pointCount(), points);
    EXPECT_EQ(std::count_if(t.session.transcript().begin(), t.session.transcript().end(),
                            [](const vhsession::TranscriptEntry &e) { return e.call == "clone"; }),
              0);
}

// Two 2 x 2 blocks on two foreground layers, picked in turn: each becomes
// one polygon in its own layer and loses its own centre point, the host
// told the layer before each new polygon and each removal.
TEST(MergeSession, GroupsOnTwoLayersMergeEachInItsOwnLayer)
{
    MergeSession t;
    t.store().defineLayer(2, true);
    auto all = [](int, int) { return true; };
    const FixtureMesh a = buildQuadSquare(t.store(), 2, all, 0, 1), b = buildQuadSquare(t.store(), 2, all, 3, 2);
    const std::vector<VhPolygonID> before = t.store().polygons();
    t.start();
    std::vector<P3> path;
    for (const auto &[i, j] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        path.push_back(cell(i, j));
        path.push_back({cell(i, j).x + 3, 0, cell(i, j).z});
    }
    t.strokeOver(path);
    t.finish();

    const std::vector<VhPolygonID> made = t.newPolygons(before);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(t.store().polygonCount(), 2u);
    std::set<int> layers;
    for (VhPolygonID q : made) {
        const std::vector<VhPointID> c = t.store().polygonCorners(q);
        EXPECT_EQ(c.size(), 8u);
        layers.insert(t.store().polygonLayer(q));
        for (VhPointID p : c) EXPECT_EQ(t.store().pointLayer(p), t.store().polygonLayer(q));
    }
    EXPECT_EQ(layers, (std::set<int>{1, 2}));
    EXPECT_FALSE(t.store().isLivePoint(a.points[4]));
    EXPECT_FALSE(t.store().isLivePoint(b.points[4]));
    EXPECT_EQ(t.store().pointCount(), 16u);
}

// Every face of a cube picked (from a camera inside it, whose picks take
// the face behind the cursor's line): the group has no outline, so nothing
// changes and no point is left without its polygons.
TEST(MergeSession, CubeWithEveryFacePickedChangesNothing)
{
    MergeSession t;
    vhmesh::buildCube(t.store(), 2.0);
    const std::string before = vhmesh::describeMesh(t.store());
    const double camera[3] = {0.8, 0.8, 0.8}, target[3] = {2, 2, 2};
    t.startIn(vhsession::View::perspective(camera, target, 150, 640, 480));
    std::vector<std::pair<int, int>> sweep;
    for (int y = 10; y < 480; y += 40)
        for (int x = 10; x < 640; x += 40) sweep.push_back({(y / 40) % 2 ? 640 - x : x, y});
    t.session.press(sweep[0].first, sweep[0].second);
    t.session.dragPath(sweep);
    ASSERT_EQ(t.outlinesDrawn(), 6); // the sweep picked every face
    t.session.release(sweep.back().first, sweep.back().second);
    t.finish();
    EXPECT_EQ(vhmesh::describeMesh(t.store()), before);
}

// A polygon the merge leaves out (an excluded third polygon on a side, a
// line, a curve) keeps its points: the centre of a 2 x 2 block, whose sides
// all lie between picked quads, stays while the polygon uses it.
TEST(MergeSession, PointsOfPolygonsLeftOutAreKept)
{
    struct Case {
        const char *name;
        uint32_t type;
        int corners; // of the polygon left out, from the centre
    } const cases[] = {{"non-manifold fin", VH_POLY_FACE, 3}, {"line", VH_POLY_FACE, 2}, {"curve", VH_POLY_CURV, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MergeSession t;
        const FixtureMesh m = buildQuadSquare(t.store(), 2, [](int, int) { return true; });
        auto at = [&](int i, int j) { return m.points[(size_t)j * 3 + i]; };
        const VhPointID centre = at(1, 1);
        // The fin runs along two inner sides of the block (each already on
        // two quads) and closes across one quad.
        std::vector<VhPointID> left = {centre, at(0, 1), at(1, 0)};
        left.resize((size_t)c.corners);
        const VhPolygonID out = t.store().addPolygon(1, c.type, left);
        ASSERT_NE(out, nullptr);
        const std::vector<VhPolygonID> before = t.store().polygons();
        t.start();
        t.strokeOver({{0.3, 0, 0.3}, {0.5, 0, 1.5}, {1.5, 0, 1.5}, {1.5, 0, 0.5}});
        t.finish();

        const std::vector<VhPolygonID> made = t.newPolygons(before);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(t.store().polygonCorners(made[0]).size(), 8u);
        EXPECT_TRUE(t.store().isLivePoint(centre));
        EXPECT_TRUE(t.store().isLivePolygon(out));
        EXPECT_EQ(t.store().polygonCorners(out), left);
    }
}

// Of two neighbours of which the later one is flipped, the flipped one
// cannot be picked, and its side to the other stays on the outline.
TEST(MergeSession, FlippedNeighbourIsNeverPickedAndBordersTheOutline)
{
    MergeSession t;
    const FixtureMesh m = buildQuadSquare(t.store(), 2, [](int i, int j) { return i != 1 || j != 1; });
    auto at = [&](int i, int j) { return m.points[(size_t)j * 3 + i]; };
    const VhPolygonID flipped = t.store().addPolygon(1, VH_POLY_FACE, {at(1, 1), at(2, 1), at(2, 2), at(1, 2)});
    t.start();
    t.strokeOver({cell(1, 1), cell(0, 0), cell(1, 0), cell(0, 1), cell(1, 1)});
    t.finish();

    const std::vector<VhPolygonID> made = t.newPolygons(m.polygons);
    ASSERT_EQ(made.size(), 2u); // the merged three and the flipped one, which stays
    EXPECT_NE(std::find(made.begin(), made.end(), flipped), made.end());
    EXPECT_TRUE(t.store().isLivePolygon(flipped));
    EXPECT_EQ(t.store().polygonCount(), 2u);
    EXPECT_EQ(t.store().pointCount(), 9u);
    for (VhPolygonID q : made)
        if (q != flipped) {
            EXPECT_EQ(t.store().polygonCorners(q).size(), 8u);
        }
}

// Each stroke is its own edit: a stroke that merged nothing leaves the next
// press answering update; after a stroke that merged, the next press
// answers clone, so the host keeps the first merge and starts a new edit.
TEST(MergeSession, SecondStrokeAfterAMergeAnswersCloneAndKeepsTheFirst)
{
    MergeSession t;
    const FixtureMesh strip = buildQuadSquare(t.store(), 4, [](int, int j) { return j == 0; });
    t.start();
    auto testAfterPress = [&] {
        const auto &tr = t.session.transcript();
        for (size_t i = tr.size(); i-- > 0;)
            if (tr[i].call == "down") {
                for (size_t k = i + 1; k < tr.size(); ++k)
                    if (tr[k].call == "test") return tr[k].text;
                break;
            }
        return std::string();
    };
    t.strokeOver({cell(0, 0)}); // one polygon: picked, then nothing to merge
    EXPECT_EQ(testAfterPress(), "test -> 0x1000001");
    EXPECT_EQ(t.store().polygonCount(), 4u);
    t.strokeOver({cell(0, 0), cell(1, 0)});
    EXPECT_EQ(testAfterPress(), "test -> 0x1000001");
    t.strokeOver({cell(2, 0), cell(3, 0)});
    EXPECT_EQ(testAfterPress(), "test -> 0x1000004");
    t.finish();
    EXPECT_EQ(t.store().polygonCount(), 2u);
    for (VhPolygonID q : strip.polygons) EXPECT_FALSE(t.store().isLivePolygon(q));
    for (VhPolygonID q : t.store().polygons()) EXPECT_EQ(t.store().polygonCorners(q).size(), 6u);
}

// The picked polygons are outlined while the button is held, each once
// however often the drag passes over it, and nothing is drawn after the
// release; the nearest of two stacked quads is picked even when it faces
// away from the viewer.
TEST(MergeSession, OutlinesThePickedPolygonsWhileTheButtonIsHeld)
{
    MergeSession t;
    const FixtureMesh low = buildQuadSquare(t.store(), 2, [](int, int j) { return j == 0; });
    const double up[4][3] = {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}; // faces down, away from the Top view
    std::vector<VhPointID> top;
    for (const auto &p : up) top.push_back(t.store().addPoint(1, p));
    t.store().addPolygon(1, VH_POLY_FACE, top);
    t.start();
    const auto a = t.pixel(cell(0, 0)), b = t.pixel(cell(1, 0));
    t.session.press(a.first, a.second);
    EXPECT_EQ(t.outlinesDrawn(), 1);
    // The outline is the upper quad's: its corners lie at height 1.
    for (const vhost::DrawCall &c : t.session.lastDraw()) EXPECT_EQ(c.pos[1], 1.0f);
    t.session.dragPath({b, a, b});
    EXPECT_EQ(t.outlinesDrawn(), 2);
    EXPECT_EQ(t.session.lastDraw().size(), 2u * 5u);
    // Each outline is closed: a move to one corner, then a line to each of
    // the four corners, the last back where it began.
    const std::vector<vhost::DrawCall> &calls = t.session.lastDraw();
    for (size_t k = 0; k + 5 <= calls.size(); k += 5) {
        std::set<std::vector<float>> corners;
        for (size_t i = 1; i < 5; ++i) {
            EXPECT_EQ(calls[k + i].kind, vhost::DrawCall::LineTo);
            EXPECT_EQ(calls[k + i].lineType, 0);
            corners.insert({calls[k + i].pos[0], calls[k + i].pos[1], calls[k + i].pos[2]});
        }
        EXPECT_EQ(corners.size(), 4u);
        for (int d = 0; d < 3; ++d) EXPECT_EQ(calls[k + 4].pos[d], calls[k].pos[d]) << "outline " << k / 5;
    }
    t.session.release(b.first, b.second);
    EXPECT_EQ(t.outlinesDrawn(), 0);
    t.finish();
    // The upper quad shares no side with the lower ones: nothing merged.
    EXPECT_EQ(t.store().polygonCount(), 3u);
    for (VhPolygonID q : low.polygons) EXPECT_TRUE(t.store().isLivePolygon(q));
}

// Moves that reach the tool while the last step is still to be built and
// drawn are not taken: of a burst over three quads only the first picks.
TEST(MergeSession, MovesWhileAStepIsPendingAreNotTaken)
{
    MergeSession t;
    buildQuadSquare(t.store(), 4, [](int, int j) { return j == 0; });
    t.start();
    const auto a = t.pixel(cell(0, 0));
    t.session.press(a.first, a.second);
    t.session.dragBurst({t.pixel(cell(1, 0)), t.pixel(cell(2, 0)), t.pixel(cell(3, 0))});
    EXPECT_EQ(t.outlinesDrawn(), 2);
    t.session.release(a.first, a.second);
    t.finish();
    EXPECT_EQ(t.store().polygonCount(), 3u);
}

} // namespace
