// VRK Grab's stroke mesh from the inside: the links each point works out
// from its own polygons against the edges a pass over every polygon makes,
// and strokes that reuse an earlier stroke's records against fresh starts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mesh_store.h"
#include "tool_harness.h"
#include "tools/brush/grab/grab.h"

namespace {

using namespace grab_tool;
using Vec = std::array<double, 3>;

// The edges made by one pass over the polygons in order: each side, from
// the previous corner to the corner, makes an edge when its ends have none
// yet; an edge with one polygon takes a side running the other way as its
// second polygon. Answers each point's links in the order the edges were made.
struct Edge {
    const GrabPoint *p1, *p2;
    const GrabPolygon *poly1, *poly2;
};
std::vector<std::vector<GrabLink>> linksOfEveryEdge(const GrabMesh &m)
{
    std::vector<Edge> edges;
    for (int i = 0; i < m.numPolygons; i++) {
        const GrabPolygon *f = &m.polygons[i];
        const int n = f->numCorners;
        for (int j = 0; j < n; j++) {
            const GrabPoint *a = cornerOf(&m, f, (j + n - 1) % n), *b = cornerOf(&m, f, j);
            if (a == b) continue;
            Edge *e = nullptr;
            for (Edge &x : edges)
                if ((x.p1 == a && x.p2 == b) || (x.p1 == b && x.p2 == a)) e = &x;
            if (!e)
                edges.push_back({a, b, f, nullptr});
            else if (!e->poly2 && e->p1 == b && e->p2 == a)
                e->poly2 = f;
        }
    }
    std::vector<std::vector<GrabLink>> links(m.numPoints);
    for (const Edge &e : edges) {
        links[pointIndexOf(&m, e.p1)].push_back(
            {const_cast<GrabPoint *>(e.p2), const_cast<GrabPolygon *>(e.poly1), const_cast<GrabPolygon *>(e.poly2), 1});
        links[pointIndexOf(&m, e.p2)].push_back(
            {const_cast<GrabPoint *>(e.p1), const_cast<GrabPolygon *>(e.poly1), const_cast<GrabPolygon *>(e.poly2), 0});
    }
    return links;
}

// Small meshes whose sides are shared in every way the links must tell
// apart, as corner lists over points 0..5 of a 3 x 2 patch.
struct Shape {
    const char *name;
    std::vector<std::vector<int>> polygons;
};
const Shape kShapes[] = {
    // Closed, consistent: each inner side has two polygons.
    {"two quads", {{0, 1, 4, 3}, {1, 2, 5, 4}}},
    // Open: the second quad runs the shared side the same way, so the
    // side keeps one polygon and the second quad's own sides pile on.
    {"a quad wound the other way", {{0, 1, 4, 3}, {1, 4, 5, 2}}},
    // A line over a quad's side, before and after the quad: the line takes
    // both slots of its own edge, or the second slot of the quad's.
    {"a line, then a quad over it", {{1, 4}, {0, 1, 4, 3}}},
    {"a quad, then a line over its side", {{0, 1, 4, 3}, {4, 1}}},
    // Degenerate: three polygons on one side (the third gets no slot).
    {"three triangles on one side", {{1, 4, 0}, {4, 1, 2}, {1, 4, 5}}},
    // A lone line and a triangle sharing a point.
    {"a line and a triangle", {{0, 3}, {1, 2, 5}, {3, 1}}},
    // Degenerate: a polygon holding a point twice.
    {"a quad holding a point twice", {{0, 1, 4, 1}, {1, 2, 5, 4}}},
};

TEST(GrabLinks, EachPointsLinksAreTheEdgesAPassOverEveryPolygonMakes)
{
    for (const Shape &shape : kShapes) {
        SCOPED_TRACE(shape.name);
        vhmesh::MeshStore store;
        std::vector<VhPointID> ids;
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 3; i++) {
                const double p[3] = {(double)i, 0.1 * i * j, (double)j};
                ids.push_back(store.addPoint(1, p, true));
            }
        for (const std::vector<int> &corners : shape.polygons) {
            std::vector<VhPointID> c;
            for (int k : corners) c.push_back(ids[k]);
            ASSERT_NE(store.addPolygon(1, VH_POLY_FACE, c), nullptr);
        }
        GrabMesh m{};
        VhMeshEditOp *op = store.beginBuild();
        ASSERT_EQ(buildGrabMesh(&m, op), 1);
        const std::vector<std::vector<GrabLink>> expected = linksOfEveryEdge(m);
        for (int i = 0; i < m.numPoints; i++) {
            SCOPED_TRACE(testing::Message() << "point " << i);
            const GrabLinks links = linksOf(&m, &m.points[i]);
            ASSERT_EQ(links.count, (int)expected[i].size());
            for (int k = 0; k < links.count; k++) {
                EXPECT_EQ(links.at[k].point, expected[i][k].point) << k;
                EXPECT_EQ(links.at[k].poly1, expected[i][k].poly1) << k;
                EXPECT_EQ(links.at[k].poly2, expected[i][k].poly2) << k;
            }
        }
        op->done(op->state, 0, 0);
        store.endBuild();
        store.reject();
        destroyGrabMesh(&m);
    }
}

// ---- Strokes on kept records --------------------------------------------------

constexpr int kSide = 8;
constexpr double kScale = 0.01;

// A bumpy grid of kSide x kSide quads round the origin, every point selected.
void buildBumpyGrid(vhmesh::MeshStore &store)
{
    vhtest::buildHeightGrid(store, kSide, kSide,
                            [](int i, int j) { return 0.3 * std::sin(1.3 * i) * std::cos(0.9 * j); },
                            {-kSide / 2.0, -kSide / 2.0, 1, true});
}

void openGrab(vhtest::ToolSession &h, const vhtest::PanelValues &panel)
{
    const double centre[3] = {0, 0, 0};
    ASSERT_TRUE(h.setView(vhsession::View::top(centre, kScale, 640, 480)));
    ASSERT_EQ(h.activate("VRK Grab"), 0);
    ASSERT_TRUE(h.setPanelValues(panel));
}

// A second stroke runs on the records its tool kept from the first, which
// moved points and weighted others; with the mesh changed between the
// strokes too, it moves the points exactly as the same stroke does in a
// fresh session on the same mesh. The strokes make two moves each, or one:
// then the second stroke's only move has the number the first one's had.
TEST(GrabKeptRecords, ALaterStrokeMovesAsAFreshStartOnTheSameMesh)
{
    struct Change {
        const char *name;
        std::function<void(vhmesh::MeshStore &)> apply;
    } changes[] = {
        {"none", [](vhmesh::MeshStore &) {}},
        {"a polygon left out",
         [](vhmesh::MeshStore &s) { s.setPolygonType(s.polygons()[5 * kSide + 4], VH_POLY_CURV); }},
        {"a point unselected",
         [](vhmesh::MeshStore &s) { s.setPointSelected(s.points()[4 * (kSide + 1) + 5], false); }},
    };
    struct Setup {
        vhtest::PanelValues panel;
        bool symmetry;
    } setups[] = {
        {{{"Brush Radius", "2.2"}, {"Falloff Mode", "Surface"}, {"Maintain Surf Detail", "1"}}, false},
        {{{"Brush Radius", "2.2"}, {"Falloff Mode", "Global"}, {"Maintain Surf Detail", "1"}}, false},
        {{{"Brush Radius", "2.2"}, {"Falloff Mode", "Surface"}}, true},
    };
    // The strokes press either side of the middle.
    struct Strokes {
        const char *name;
        vhtest::Stroke first, second;
    } strokes[] = {
        {"two moves each", {{330, 230}, {{330, 200}, {350, 180}}}, {{300, 250}, {{310, 230}, {330, 215}}}},
        {"one move each", {{330, 230}, {{350, 200}}}, {{300, 250}, {{330, 215}}}},
    };
    for (const Strokes &pair : strokes)
        for (const Setup &setup : setups)
            for (const Change &change : changes) {
                SCOPED_TRACE(testing::Message() << pair.name << ", " << setup.panel[1].second
                                                << (setup.symmetry ? ", symmetry" : "") << ", change: " << change.name);
                const vhtest::Stroke &first = pair.first, &second = pair.second;
                const vhtest::PanelValues &panel = setup.panel;
                vhtest::ToolSessionOptions options;
                options.symmetry = setup.symmetry ? 1 : 0;
                vhmesh::MeshStore before;
                std::vector<vhtest::Point3> kept;
                {
                    vhtest::ToolSession h(options);
                    buildBumpyGrid(h.store());
                    openGrab(h, panel);
                    h.stroke(first);
                    change.apply(h.store());
                    ASSERT_TRUE(before.append(h.store(), 0));
                    h.stroke(second);
                    kept = h.positions();
                    EXPECT_TRUE(h.finish());
                }
                vhtest::ToolSession fresh(options);
                ASSERT_TRUE(fresh.store().append(before, 0));
                openGrab(fresh, panel);
                const std::vector<vhtest::Point3> start = fresh.positions();
                fresh.stroke(second);
                EXPECT_NE(fresh.positions(), start);
                EXPECT_EQ(kept, fresh.positions());
                EXPECT_TRUE(fresh.finish());
            }
}

} // namespace
