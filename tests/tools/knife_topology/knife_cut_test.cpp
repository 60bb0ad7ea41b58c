// VRK Knife's Split and Skin cuts and its pick mode through the stand-in
// host: the pieces, their points, the carried UV and Edge Weight values, and
// the piece removed under the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "knife_support.h"

namespace {

using knife_test::KnifeSession;
using knife_test::Path;

const double kCentre[3] = {2, 0, 2};
// Top view over a 4 x 4 grid of unit quads from (0, 0) to (4, 4): pixel
// (px, py) shows x = 2 + (px - 320) / 100, z = 2 + (240 - py) / 100.
vhsession::View topView() { return vhsession::View::top(kCentre, 0.01, 640, 480); }

std::vector<double> position(const vhmesh::MeshStore &s, VhPointID p)
{
    double v[3];
    s.pointPosition(p, v);
    return {v[0], v[1], v[2]};
}

// The grid's cut: a straight line from (-0.5, 1.4) to (4.5, 1.7) across row 1.
struct GridCut : KnifeSession {
    explicit GridCut(const char *mode)
    {
        vhmesh::FixtureOptions o;
        o.uv = o.uvSeam = o.edgeWeight = true;
        o.smoothingGroup = "7";
        vhmesh::buildGrid(store(), 4, 4, 1.0, o);
        selectAll();
        start(topView());
        set("Mode", mode);
        set("Type", "Line");
        stroke({{70, 300}, {320, 285}, {570, 270}});
    }
    // z of the cut line at x.
    static double cutZ(double x) { return 1.4 + 0.3 * (x + 0.5) / 5.0; }
};

// Split: every quad of row 1 becomes two quads sharing the new points, which
// lie on the stroke's sheet; each corner carries its polygon's UV (the
// seam's per-polygon values kept, new points interpolated) and every side
// along an old side keeps that side's Edge Weight, the sides along the cut
// have none.
TEST(KnifeSplit, CutsEveryCrossedQuadInTwoAndCarriesTheMaps)
{
    for (const char *mode : {"Split", "Skin"}) {
        GridCut k(mode);
        ASSERT_EQ(k.problems(), "") << mode;
        vhmesh::MeshStore &s = k.store();
        const bool skin = std::string(mode) == "Skin";
        EXPECT_EQ(s.polygonCount(VH_LAYERS_FG), 20u) << mode;
        EXPECT_EQ(s.pointCount(VH_LAYERS_FG), skin ? 35u : 30u) << mode;
        EXPECT_EQ(knife_test::strayPoints(s), 0) << mode;
        std::map<VhPointID, std::set<int>> sides; // new points: below (0) or above (1) the cut
        for (VhPolygonID poly : s.polygons(VH_LAYERS_FG)) {
            const std::vector<VhPointID> c = s.polygonCorners(poly);
            ASSERT_EQ(c.size(), 4u) << mode;
            EXPECT_STREQ(s.polygonTag(poly, VH_PTAG_SMGP), "7") << mode;
            double cx = 0, cz = 0;
            for (VhPointID p : c) {
                cx += position(s, p)[0] / 4;
                cz += position(s, p)[2] / 4;
            }
            const bool seamColumn = cx > 2 && cx < 3;
            for (size_t k2 = 0; k2 < 4; ++k2) {
                const auto a = position(s, c[k2]), b = position(s, c[(k2 + 1) % 4]);
                const bool onCut = std::fabs(a[2] - GridCut::cutZ(a[0])) < 1e-9;
                if (onCut) {
                    EXPECT_NEAR(a[1], 0.0, 1e-12);
                    sides[c[k2]].insert(cz > GridCut::cutZ(cx));
                }
                // UV: linear in position, u shifted by 1 on the seam
                // column's left side.
                float uv[2];
                const bool perPoly = s.polyPointValue(poly, c[k2], VH_VMAP_TXUV, "UV", uv);
                if (!perPoly) {
                    ASSERT_TRUE(s.pointValue(c[k2], VH_VMAP_TXUV, "UV", uv)) << mode;
                }
                const double u = a[0] / 4 + ((seamColumn && std::fabs(a[0] - 2) < 1e-9) ? 1.0 : 0.0);
                EXPECT_NEAR(uv[0], u, 1e-5) << mode << " at " << a[0] << "," << a[2];
                EXPECT_NEAR(uv[1], a[2] / 4, 1e-5) << mode << " at " << a[0] << "," << a[2];
                // Edge Weight of the side from corner k2: the fixture gives
                // corner k of a quad (k + 1) / 8; a side along the cut has none.
                float w;
                const bool hasWeight = s.polyPointValue(poly, c[k2], VH_VMAP_WGHT, "Edge Weight", &w);
                const bool bOnCut = std::fabs(b[2] - GridCut::cutZ(b[0])) < 1e-9;
                if (onCut && bOnCut) {
                    EXPECT_FALSE(hasWeight) << mode;
                    continue;
                }
                ASSERT_TRUE(hasWeight) << mode << " at " << a[0] << "," << a[2];
                // Corners of a grid quad run (i, j), (i, j + 1), (i + 1, j + 1),
                // (i + 1, j): up, right, down, left.
                double want;
                if (std::fabs(a[0] - b[0]) < 1e-9)
                    want = b[2] > a[2] ? 1 : 3;
                else
                    want = b[0] > a[0] ? 2 : 4;
                EXPECT_NEAR(w, want / 8, 1e-6) << mode << " at " << a[0] << "," << a[2];
            }
        }
        // Five places on the cut: Split shares one point between both
        // sides, Skin gives each side its own.
        EXPECT_EQ(sides.size(), skin ? 10u : 5u) << mode;
        for (const auto &p : sides) EXPECT_EQ(p.second.size(), skin ? 1u : 2u) << mode;
    }
}

// A Skin cut that ends inside a polygon: a slit whose sides have their own
// points along it and share the point at its tip.
TEST(KnifeSkin, SlitSidesSeparateUpToTheTip)
{
    KnifeSession k;
    vhmesh::buildGrid(k.store(), 4, 4, 1.0);
    k.selectAll();
    k.start(topView());
    k.set("Mode", "Skin");
    k.set("Type", "Line");
    // From outside the left border to x = 2.5 inside quad (2, 1).
    k.stroke({{70, 290}, {370, 290}});
    ASSERT_EQ(k.problems(), "");
    vhmesh::MeshStore &s = k.store();
    EXPECT_EQ(s.polygonCount(VH_LAYERS_FG), 18u);

    // Pairs at x = 0, 1, 2 and the tip at x = 2.5.
    EXPECT_EQ(s.pointCount(VH_LAYERS_FG), 25u + 7u);
    EXPECT_EQ(knife_test::strayPoints(s), 0);
    int tipUses = 0;
    for (VhPolygonID poly : s.polygons(VH_LAYERS_FG))
        for (VhPointID p : s.polygonCorners(poly))
            if (std::fabs(position(s, p)[0] - 2.5) < 1e-9) ++tipUses;
    EXPECT_EQ(tipUses, 1); // the slit runs into the tip and back out
}

// A closed stroke inside one polygon: the polygon becomes an outer piece
// whose outline runs into the hole along a bridge and back, and the disc.
TEST(KnifeSplit, ClosedStrokeInsideAPolygonLeavesAHoleAndADisc)
{
    KnifeSession k;
    vhmesh::buildGrid(k.store(), 1, 1, 4.0);
    k.selectAll();
    k.start(topView());
    k.set("Mode", "Split");
    k.set("Type", "Curve");
    k.set("Reduction Threshold", "0");
    Path p;
    for (int i = 0; i <= 20; ++i) {
        const double a = 2 * 3.14159265358979 * i / 20;
        p.push_back({320 + (int)std::lround(100 * std::cos(a)), 240 - (int)std::lround(100 * std::sin(a))});
    }
    k.stroke(p);
    ASSERT_EQ(k.problems(), "");
    vhmesh::MeshStore &s = k.store();
    ASSERT_EQ(s.polygonCount(VH_LAYERS_FG), 2u);
    std::vector<size_t> sizes;
    for (VhPolygonID poly : s.polygons(VH_LAYERS_FG)) sizes.push_back(s.polygonCorners(poly).size());
    std::sort(sizes.begin(), sizes.end());
    // The disc's corners, and the outer piece's: its 4 corners, the disc's
    // corners and the two ends of the bridge once more.
    EXPECT_EQ(sizes[1], 4 + sizes[0] + 2);
    EXPECT_EQ(knife_test::strayPoints(s), 0);
    // Seen from above both face the same way: every side of the disc is
    // run once each way (once by the disc, once by the outer piece).
    EXPECT_EQ(knife_test::borderSides(s), 4);
}

// Auto Triangulation: every piece becomes triangles; without it every
// piece is one polygon, also with more than 4 corners.
TEST(KnifeSplit, AutoTriangulationMakesTriangles)
{
    for (const char *tri : {"0", "1"}) {
        KnifeSession k;
        vhmesh::buildGrid(k.store(), 1, 1, 4.0);
        k.selectAll();
        k.start(topView());
        k.set("Mode", "Split");
        k.set("Type", "Curve");
        k.set("Reduction Threshold", "0");
        k.set("Auto Triangulation", tri);
        // A bent stroke across the quad: pieces of 5 and more corners.
        k.stroke({{100, 300}, {220, 250}, {320, 230}, {420, 250}, {540, 300}});
        ASSERT_EQ(k.problems(), "");
        const auto shapes = knife_test::shapes(k.store());
        if (std::string(tri) == "1") {
            for (const auto &sh : shapes) EXPECT_EQ(sh.corners.size(), 3u);
            EXPECT_GT(shapes.size(), 2u);
        } else {
            ASSERT_EQ(shapes.size(), 2u);
            EXPECT_GT(std::max(shapes[0].corners.size(), shapes[1].corners.size()), 4u);
        }
    }
}

// ---------------------------------------------------------------------------
// Pick mode
// ---------------------------------------------------------------------------

// The alternate click removes the connected piece under the cursor; its
// points go unless an unselected neighbour or a line still uses them.
TEST(KnifePick, RemovesThePieceKeepingPointsOthersUse)
{
    KnifeSession k;
    vhmesh::MeshStore &s = k.store();
    std::vector<VhPointID> p;
    // Row of three quads: A (selected), B (selected, joined to A), C (not
    // selected, joined to B); a line from A's far corner to a loose point.
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 1; ++j) {
            const double pos[3] = {(double)i, 0, (double)j};
            p.push_back(s.addPoint(1, pos));
        }
    auto at = [&](int i, int j) { return p[(size_t)i * 2 + j]; };
    const VhPolygonID a = s.addPolygon(1, VH_POLY_FACE, {at(0, 0), at(0, 1), at(1, 1), at(1, 0)}, "Default", true);
    const VhPolygonID b = s.addPolygon(1, VH_POLY_FACE, {at(1, 0), at(1, 1), at(2, 1), at(2, 0)}, "Default", true);
    const VhPolygonID c = s.addPolygon(1, VH_POLY_FACE, {at(2, 0), at(2, 1), at(3, 1), at(3, 0)}, "Default", false);
    const double loose[3] = {-1, 0, -1};
    const VhPointID l = s.addPoint(1, loose);
    const VhPolygonID line = s.addPolygon(1, VH_POLY_FACE, {at(0, 0), l}, "Default", false);
    for (VhPointID q : p) s.setPointSelected(q, true);
    k.start(topView());
    // Click inside A (x 0.5, z 0.5).
    k.session.press(170, 390, VH_EVF_ALTERNATE);
    k.session.release(170, 390);
    k.session.drop();
    EXPECT_EQ(k.problems(), "");
    EXPECT_FALSE(s.isLivePolygon(a));
    EXPECT_FALSE(s.isLivePolygon(b));
    EXPECT_TRUE(s.isLivePolygon(c));
    EXPECT_TRUE(s.isLivePolygon(line));
    // A's and B's own points went; C's and the line's stay.
    EXPECT_TRUE(s.isLivePoint(at(0, 0)));
    EXPECT_FALSE(s.isLivePoint(at(0, 1)));
    EXPECT_FALSE(s.isLivePoint(at(1, 0)));
    EXPECT_FALSE(s.isLivePoint(at(1, 1)));
    EXPECT_TRUE(s.isLivePoint(at(2, 0)));
    EXPECT_TRUE(s.isLivePoint(at(2, 1)));
    EXPECT_EQ(s.polygonCount(VH_LAYERS_FG), 2u);
}

// After a Skin cut across a grid the two halves are separate pieces: an
// alternate click removes the half under the cursor only, and its points;
// after a Split cut the same click removes the whole grid, which is still
// one piece, and the marker point made for it is gone after the finishing
// build.
TEST(KnifePick, RemovesOneHalfAfterSkinAndAllAfterSplit)
{
    for (const char *mode : {"Skin", "Split"}) {
        KnifeSession k;
        vhmesh::buildGrid(k.store(), 4, 4, 1.0);
        k.selectAll();
        k.start(topView());
        k.set("Mode", mode);
        k.set("Type", "Line");
        k.stroke({{70, 300}, {570, 270}});
        // The pieces the cut made are new polygons: select them too.
        k.selectAll();
        // Click above the cut (z 3.5).
        k.session.press(170, 90, VH_EVF_ALTERNATE);
        k.session.release(170, 90);
        k.session.drop();
        EXPECT_EQ(k.problems(), "") << mode;
        vhmesh::MeshStore &s = k.store();
        EXPECT_EQ(knife_test::strayPoints(s), 0) << mode;
        if (std::string(mode) == "Skin") {
            EXPECT_EQ(s.polygonCount(VH_LAYERS_FG), 4u + 4u) << mode; // row 0 and the lower pieces of row 1
            for (const auto &sh : knife_test::shapes(s))
                for (const auto &q : sh.corners) EXPECT_LT(q[2], 1.71) << mode;
        } else {
            EXPECT_EQ(s.polygonCount(VH_LAYERS_FG), 0u) << mode;
            EXPECT_EQ(s.pointCount(VH_LAYERS_FG), 0u) << mode;
        }
    }
}

} // namespace
