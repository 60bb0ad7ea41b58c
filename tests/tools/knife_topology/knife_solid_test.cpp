// VRK Knife's Solid cut through the stand-in host: closed shells split into
// two closed, consistently wound shells with caps on the sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "knife_support.h"

namespace {

using knife_test::KnifeSession;
using knife_test::Path;
using knife_test::Shell;

constexpr double kPi = 3.14159265358979323846;
const double kOrigin[3] = {0, 0, 0};

// Views with 0.01 units per pixel centred on the origin: pixel (px, py)
// shows x = (px - 320) / 100 and y (front) or z (top) = (240 - py) / 100.
vhsession::View front() { return vhsession::View::front(kOrigin, 0.01, 640, 480); }
vhsession::View top() { return vhsession::View::top(kOrigin, 0.01, 640, 480); }

// A closed block with a square hole through it along z: outer half size
// 2 in x and y, hole half size 1, depth from z = -1 to 1; faces outward.
void buildFrame(vhmesh::MeshStore &s)
{
    std::vector<VhPointID> v;
    const double r[2] = {2, 1}, zs[2] = {-1, 1};
    // Corner (ring, z, i): ring 0 outer, 1 inner; i round the square.
    const double sq[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int ring = 0; ring < 2; ++ring)
        for (int z = 0; z < 2; ++z)
            for (int i = 0; i < 4; ++i) {
                const double p[3] = {sq[i][0] * r[ring], sq[i][1] * r[ring], zs[z]};
                v.push_back(s.addPoint(1, p, true));
            }
    auto at = [&](int ring, int z, int i) { return v[(size_t)ring * 8 + z * 4 + (i % 4)]; };
    for (int i = 0; i < 4; ++i) {
        // Outer wall faces out, inner wall faces the hole, front (z = -1)
        // faces -z, back faces +z.
        s.addPolygon(1, VH_POLY_FACE, {at(0, 0, i), at(0, 0, i + 1), at(0, 1, i + 1), at(0, 1, i)}, "Wall", true);
        s.addPolygon(1, VH_POLY_FACE, {at(1, 0, i + 1), at(1, 0, i), at(1, 1, i), at(1, 1, i + 1)}, "Wall", true);
        s.addPolygon(1, VH_POLY_FACE, {at(0, 0, i + 1), at(0, 0, i), at(1, 0, i), at(1, 0, i + 1)}, "Face", true);
        s.addPolygon(1, VH_POLY_FACE, {at(0, 1, i), at(0, 1, i + 1), at(1, 1, i + 1), at(1, 1, i)}, "Face", true);
    }
}

struct SolidSession : KnifeSession {
    SolidSession(void (*build)(vhmesh::MeshStore &), const vhsession::View &view, const char *type = "Line")
    {
        build(store());
        selectAll();
        start(view);
        set("Mode", "Solid");
        set("Type", type);
    }
};

void cube(vhmesh::MeshStore &s) { vhmesh::buildCube(s, 2.0); }
void frame(vhmesh::MeshStore &s) { buildFrame(s); }
void sphere(vhmesh::MeshStore &s) { vhmesh::buildUvSphere(s, 12, 8, 1.5); }

double totalVolume(const std::vector<Shell> &shells)
{
    double v = 0;
    for (const Shell &s : shells) v += s.volume;
    return v;
}

// A Line through a cube's middle leaves two closed, consistently wound
// boxes facing outward, whose caps lie on the sheet; a cube with a hole
// through it (cut across the hole) leaves two blocks with holes, their caps
// square rings; a sphere cut at a slant, which crosses quads through their
// diagonals, leaves two closed caps of the sphere.
TEST(KnifeSolid, CutsClosedShellsIntoTwoClosedShells)
{
    struct Case {
        const char *name;
        void (*build)(vhmesh::MeshStore &);
        vhsession::View view;
        Path stroke;
        double volume;
    };
    const Case cases[] = {
        {"cube", cube, front(), {{100, 230}, {540, 225}}, 8.0},
        {"cube with a hole", frame, top(), {{60, 210}, {580, 216}}, 24.0},
        {"sphere at a slant", sphere, front(), {{80, 300}, {560, 170}}, 0.0},
    };
    for (const Case &c : cases) {
        SolidSession k(c.build, c.view);
        const double before = totalVolume(knife_test::shells(k.store()));
        const size_t polysBefore = k.store().polygonCount(VH_LAYERS_FG);
        k.stroke(c.stroke);
        EXPECT_EQ(k.problems(), "") << c.name;
        const auto shells = knife_test::shells(k.store());
        ASSERT_EQ(shells.size(), 2u) << c.name;
        for (const Shell &s : shells) {
            EXPECT_TRUE(s.closedAndWound) << c.name;
            EXPECT_GT(s.volume, 0.0) << c.name;
        }
        EXPECT_NEAR(totalVolume(shells), before, 1e-9) << c.name;
        if (c.volume > 0) {
            EXPECT_NEAR(before, c.volume, 1e-9) << c.name;
        }
        EXPECT_GT(k.store().polygonCount(VH_LAYERS_FG), polysBefore) << c.name;
        EXPECT_EQ(knife_test::strayPoints(k.store()), 0) << c.name;
    }
}

// The caps across the hole are square rings: each cap's outline runs round
// the outer square and, along a bridge, round the hole.
TEST(KnifeSolid, CapsAcrossAHoleHaveTheHole)
{
    SolidSession k(frame, top());
    k.stroke({{60, 210}, {580, 216}});
    ASSERT_EQ(k.problems(), "");
    // The caps are the polygons whose corners all lie on the sheet, the
    // plane through the stroke (z from 0.3 to 0.24 over x from -2.6 to 2.6).
    auto onSheet = [](const std::vector<double> &q) {
        const double z = 0.3 + (0.24 - 0.3) * (q[0] + 2.6) / 5.2;
        return std::fabs(q[2] - z) < 1e-9;
    };
    int caps = 0;
    for (const auto &sh : knife_test::shapes(k.store())) {
        if (!std::all_of(sh.corners.begin(), sh.corners.end(), onSheet)) continue;
        ++caps;
        // Outer square's 4 corners, the hole's 4, both bridge ends again.
        EXPECT_EQ(sh.corners.size(), 10u);
        double area = 0;
        for (size_t i = 0; i < sh.corners.size(); ++i) {
            const auto &a = sh.corners[i], &b = sh.corners[(i + 1) % sh.corners.size()];
            area += 0.5 * (a[0] * b[1] - a[1] * b[0]);
        }
        EXPECT_NEAR(std::fabs(area), 16.0 - 4.0, 1e-9); // the ring's area seen along z
    }
    EXPECT_EQ(caps, 2);
}

// A serpentine Curve across a cube, crossing the sheet's own segments over
// the top face back and forth: the cube still splits into two closed
// halves and no piece is lost.
TEST(KnifeSolid, SerpentineStrokeKeepsEveryPiece)
{
    SolidSession k(cube, top(), "Curve");
    k.set("Reduction Threshold", "0");
    Path p;
    for (int i = 0; i <= 24; ++i) {
        const double x = -1.6 + 3.2 * i / 24;
        p.push_back({320 + (int)std::lround(100 * x), 240 - (int)std::lround(100 * 0.5 * std::sin(3 * kPi * x / 1.6))});
    }
    k.stroke(p);
    EXPECT_EQ(k.problems(), "");
    const auto shells = knife_test::shells(k.store());
    ASSERT_EQ(shells.size(), 2u);
    for (const Shell &s : shells) EXPECT_TRUE(s.closedAndWound);
    EXPECT_NEAR(totalVolume(shells), 8.0, 1e-9);
    EXPECT_EQ(knife_test::strayPoints(k.store()), 0);
}

// A cube with its top face left out.
void openBox(vhmesh::MeshStore &s)
{
    std::vector<VhPointID> v;
    for (int i = 0; i < 8; ++i) {
        const double p[3] = {(i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0};
        v.push_back(s.addPoint(1, p, true));
    }
    const int faces[5][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto &f : faces) s.addPolygon(1, VH_POLY_FACE, {v[f[0]], v[f[1]], v[f[2]], v[f[3]]}, "Default", true);
}

// A stroke that misses the solid changes nothing; through an open box's
// opening the chains run into its border and cannot close, every attempt
// fails and the box is left uncut.
TEST(KnifeSolid, MissesAndOpenMeshesAreLeftAsTheyAre)
{
    struct Case {
        const char *name;
        void (*build)(vhmesh::MeshStore &);
        Path stroke;
    };
    const Case cases[] = {
        {"a stroke beside the cube", cube, {{100, 60}, {540, 70}}},
        {"down through an open box's opening", openBox, {{345, 60}, {350, 420}}},
    };
    for (const Case &c : cases) {
        SolidSession k(c.build, front());
        const std::string before = vhmesh::describeMesh(k.store());
        k.stroke(c.stroke);
        EXPECT_EQ(k.problems(), "") << c.name;
        EXPECT_EQ(vhmesh::describeMesh(k.store()), before) << c.name;
    }
}

// The caps take the surface chosen in the panel; with " (self) " each takes
// the surface of the polygon where its outline starts.
TEST(KnifeSolid, CapsTakeTheChosenSurface)
{
    for (const char *choice : {"0", "2"}) {
        KnifeSession k;
        vhmesh::FixtureOptions o;
        o.surface = "Steel";
        vhmesh::buildCube(k.store(), 2.0, o);
        k.store().addSurface("Cap");
        k.selectAll();
        k.start(front());
        k.set("Mode", "Solid");
        k.set("Type", "Line");
        k.set("Surface", choice);
        k.stroke({{100, 230}, {540, 225}});
        ASSERT_EQ(k.problems(), "") << choice;
        std::map<std::string, int> surfaces;
        for (VhPolygonID poly : k.store().polygons(VH_LAYERS_FG)) ++surfaces[k.store().polygonSurface(poly)];
        const std::map<std::string, int> self = {{"Steel", 12}}, chosen = {{"Steel", 10}, {"Cap", 2}};
        EXPECT_EQ(surfaces, std::string(choice) == "0" ? self : chosen) << choice;
    }
}

} // namespace
