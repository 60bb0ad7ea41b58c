// The builders give what their names promise: clean invariants, outward
// normals on closed meshes (every edge shared by two polygons), open
// borders where expected, and the requested maps and seams.
#include "scene.h"

#include <cmath>
#include <algorithm>
#include <array>
#include <functional>

namespace vhmesh {
namespace {

struct Shape {
    const char *name;
    bool closed;
    std::function<FixtureMesh(MeshStore &, const FixtureOptions &)> build;
};

const Shape kShapes[] = {
    {"grid", false, [](MeshStore &s, const FixtureOptions &o) { return buildGrid(s, 4, 3, 0.5, o); }},
    {"cube", true, [](MeshStore &s, const FixtureOptions &o) { return buildCube(s, 2.0, o); }},
    {"band", false, [](MeshStore &s, const FixtureOptions &o) { return buildCylinderBand(s, 8, 3, 1.0, 2.0, o); }},
    {"sphere", true, [](MeshStore &s, const FixtureOptions &o) { return buildUvSphere(s, 8, 5, 1.0, o); }},
};

class ShapeTest : public ::testing::TestWithParam<Shape> {};

TEST_P(ShapeTest, HasItsProperties)
{
    MeshStore s;
    FixtureOptions o;
    o.uv = o.uvSeam = o.weight = o.edgeWeight = o.colour = o.select = true;
    o.origin[0] = 10; // away from the origin: normals must not depend on it
    FixtureMesh m = GetParam().build(s, o);
    EXPECT_EQ(checkMeshInvariants(s), std::vector<std::string>());

    // Normals point away from the centre of the points.
    double c[3] = {0, 0, 0};
    for (VhPointID p : m.points) {
        double x[3];
        s.pointPosition(p, x);
        for (int k = 0; k < 3; ++k) c[k] += x[k] / m.points.size();
    }
    for (VhPolygonID q : m.polygons) {
        double n[3], f[3] = {0, 0, 0};
        ASSERT_TRUE(s.polygonNormal(q, n));
        std::vector<VhPointID> cs = s.polygonCorners(q);
        for (VhPointID p : cs) {
            double x[3];
            s.pointPosition(p, x);
            for (int k = 0; k < 3; ++k) f[k] += x[k] / cs.size();
        }
        double out = n[0] * (f[0] - c[0]) + n[1] * (f[1] - c[1]) + n[2] * (f[2] - c[2]);
        if (GetParam().closed)
            EXPECT_GT(out, 0.0);
        else if (std::string(GetParam().name) == "grid")
            EXPECT_NEAR(n[1], 1.0, 1e-12);
        else
            EXPECT_GE(out, 0.0);
    }
    int border = 0;
    for (VhEdgeID e : s.edges()) border += s.edgePolygons(e).size() == 1;
    EXPECT_EQ(border == 0, GetParam().closed);

    // Maps: every point has its values; the seam is per-polygon.
    float v[4];
    for (VhPointID p : m.points) {
        EXPECT_TRUE(s.pointValue(p, VH_VMAP_TXUV, kFixtureUvMap, v));
        EXPECT_TRUE(s.pointValue(p, VH_VMAP_WGHT, kFixtureWeightMap, v));
        EXPECT_TRUE(s.pointValue(p, VH_VMAP_RGBA, kFixtureColourAlphaMap, v));
        EXPECT_TRUE(s.pointSelected(p));
    }
    int perPolygonUv = 0;
    for (VhPolygonID q : m.polygons)
        for (VhPointID p : s.polygonCorners(q)) {
            perPolygonUv += s.polyPointValue(q, p, VH_VMAP_TXUV, kFixtureUvMap, v);
            EXPECT_TRUE(s.polyPointValue(q, p, VH_VMAP_WGHT, kFixtureEdgeWeightMap, v));
        }
    EXPECT_GT(perPolygonUv, 0);
}

INSTANTIATE_TEST_SUITE_P(Builders, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape> &i) { return std::string(i.param.name); });

TEST(Fixtures, DegeneratesHaveNoNormalWhereThereIsNoArea)
{
    MeshStore s;
    FixtureMesh m = buildDegenerates(s);
    EXPECT_EQ(checkMeshInvariants(s), std::vector<std::string>());
    double n[3];
    EXPECT_FALSE(s.polygonNormal(m.polygons[0], n)); // corners on a line
    EXPECT_FALSE(s.polygonNormal(m.polygons[1], n)); // two points
    EXPECT_TRUE(s.polygonNormal(m.polygons[2], n));  // a repeated corner still spans a triangle
    EXPECT_NEAR(std::fabs(n[2]), 1.0, 1e-12);
    EXPECT_FALSE(s.polygonNormal(m.polygons[3], n)); // one point
    // The flat quad has four edges, the two-point polygon one; a repeated
    // corner makes no edge to itself.
    EXPECT_EQ(s.edgeCount(), 4u + 1u + 3u);
}

} // namespace
} // namespace vhmesh

namespace vhmesh {
namespace {

// The host's polygon normal under cyclic rotation of the corners (same),
// reversal (opposite) and mirroring of the positions in x (mirrored and
// opposite), for a table of outlines including a concave one whose first
// corner is reflex and a non-planar quad.
TEST(Fixtures, PolygonNormalUnderRotationReversalAndMirroring)
{
    using Outline = std::vector<std::array<double, 3>>;
    const Outline outlines[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},                       // square facing +Y
        {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, // L shape
        {{1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}}, // same L, reflex first corner
        {{0, 0, 0}, {1, 0, 0.2}, {1, 1, 0}, {0, 1, 0.2}},                   // non-planar quad
        {{5, 5, 5}, {6, 5, 5}, {5, 7, 9}},                                  // triangle off the origin
    };
    auto normalOf = [](const Outline &o, bool mirror, bool reverse, size_t rot) {
        MeshStore s;
        std::vector<VhPointID> ids;
        for (size_t k = 0; k < o.size(); ++k) {
            const auto &p = o[(k + rot) % o.size()];
            double x[3] = {mirror ? -p[0] : p[0], p[1], p[2]};
            ids.push_back(s.addPoint(1, x));
        }
        if (reverse) std::reverse(ids.begin(), ids.end());
        std::array<double, 3> n;
        EXPECT_TRUE(s.polygonNormal(s.addPolygon(1, VH_POLY_FACE, ids), n.data()));
        return n;
    };
    for (const Outline &out : outlines) {
        std::array<double, 3> n = normalOf(out, false, false, 0);
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
        for (size_t rot = 1; rot < out.size(); ++rot) {
            std::array<double, 3> r = normalOf(out, false, false, rot);
            std::array<double, 3> v = normalOf(out, false, true, rot);
            std::array<double, 3> m = normalOf(out, true, false, rot);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(r[k], n[k], 1e-12);
                EXPECT_NEAR(v[k], -n[k], 1e-12);
                EXPECT_NEAR(m[k], k == 0 ? n[k] : -n[k], 1e-12);
            }
        }
    }
    // The two L outlines are one counter-clockwise polygon: a reflex first
    // corner must not turn its normal over.
    EXPECT_NEAR(normalOf(outlines[1], false, false, 0)[2], 1.0, 1e-12);
    EXPECT_NEAR(normalOf(outlines[2], false, false, 0)[2], 1.0, 1e-12);
}

} // namespace
} // namespace vhmesh
