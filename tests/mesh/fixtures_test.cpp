// The builders give what their names promise: clean invariants, outward
// normals on closed meshes (every edge shared by two polygons), open
// borders where expected, and the requested maps and seams.
#include "scene.h"

#include <cmath>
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
    {"band", false,
     [](MeshStore &s, const FixtureOptions &o) { return buildCylinderBand(s, 8, 3, 1.0, 2.0, o); }},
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
        for (int k = 0; k < 3; ++k)
            c[k] += x[k] / m.points.size();
    }
    for (VhPolygonID q : m.polygons) {
        double n[3], f[3] = {0, 0, 0};
        ASSERT_TRUE(s.polygonNormal(q, n));
        std::vector<VhPointID> cs = s.polygonCorners(q);
        for (VhPointID p : cs) {
            double x[3];
            s.pointPosition(p, x);
            for (int k = 0; k < 3; ++k)
                f[k] += x[k] / cs.size();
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
    for (VhEdgeID e : s.edges())
        border += s.edgePolygons(e).size() == 1;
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
