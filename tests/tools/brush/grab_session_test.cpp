// VRK Grab strokes through the stand-in host: what the press picks (a
// point, a polygon, a line), the weights around the pick, Move and Twist,
// symmetry and Maintain Surf Detail, on a 5 x 5 grid of points in the Top
// view. Every stroke runs in a fresh session whose builds are followed by
// the mesh checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tool_harness.h"

namespace {

using vhtest::Point3;
using vhtest::ToolSession;

constexpr double kPi = 3.14159265358979323846;
// Top view centred on (0, 0, 0) at 0.01 units per pixel: pixel (320, 240)
// shows the origin, pixels right are +x, pixels up are +z.
constexpr double kScale = 0.01;
constexpr int kMidX = 320, kMidY = 240;
// The grid's point (i, j), i, j = 0..4, lies at (i - 2, 0, j - 2).
constexpr int kN = 5;
constexpr unsigned long ID_PRESETS = 0x8008;
constexpr int kLinearPreset = 0;

int pointIndex(int i, int j) { return j * kN + i; }

int pixelX(double x) { return kMidX + (int)std::lround(x / kScale); }
int pixelY(double z) { return kMidY - (int)std::lround(z / kScale); }

double distance(const Point3 &a, const Point3 &b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

Point3 minus(const Point3 &a, const Point3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

bool same(const Point3 &a, const Point3 &b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

struct GrabOptions {
    std::string radius = "1";
    std::string falloff = "Global";
    std::string operation = "Move";
    bool maintain = false;
    bool fix = false;
    bool symmetry = false;
};

class GrabSession : public ::testing::Test {
protected:
    // A fresh session over the selected 5 x 5 grid (4 x 4 unit quads round
    // the origin), "VRK Grab" active with a Linear falloff curve.
    void open(const GrabOptions &o = GrabOptions())
    {
        vhtest::ToolSessionOptions options;
        options.symmetry = o.symmetry ? 1 : 0;
        h.reset();
        h.emplace(options);
        const double centre[3] = {0, 0, 0};
        ASSERT_TRUE(h->setView(vhsession::View::top(centre, kScale, 640, 480)));
        grid = vhtest::buildHeightGrid(h->store(), kN - 1, kN - 1, nullptr, {-2, -2, 1, true}).points;
        opened = o;
    }

    void activate()
    {
        ASSERT_EQ(h->activate("VRK Grab"), 0);
        ASSERT_TRUE(h->setPanelValues({{"Brush Radius", opened.radius},
                                       {"Falloff Mode", opened.falloff},
                                       {"Operation", opened.operation},
                                       {"Maintain Surf Detail", opened.maintain ? "1" : "0"},
                                       {"Fix pnts out of range", opened.fix ? "1" : "0"}}));
        ASSERT_TRUE(h->panel()->popupCommand(ID_PRESETS, kLinearPreset));
        before = h->positions();
    }

    // Press at a pixel and drag to another, the button still held.
    void pressAndDrag(int px, int py, int tx, int ty, int flags = 0)
    {
        h->press(px, py, flags);
        h->drag(tx, ty);
    }

    std::optional<ToolSession> h;
    std::vector<VhPointID> grid;
    std::vector<Point3> before;
    GrabOptions opened;
};

// ---- Pick -----------------------------------------------------------------------

// A selected point within 8 pixels of the cursor that is a corner of the
// quad under it wins: the weights centre on the point itself. Farther off,
// the quad's hit under the cursor is the pick.
TEST_F(GrabSession, APointWithinEightPixelsIsPickedElseTheQuadUnderTheCursor)
{
    // Presses off the grid lines, so that the cursor lies inside a quad.
    struct Case {
        int dx, dy;     // pixels right of and above the centre point
        bool pointPick; // the centre point is within 8 pixels
    } cases[] = {{0, 0, true}, {5, 3, true}, {6, 5, true}, {7, 5, false}, {12, 3, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        GrabOptions o;
        o.radius = "0.5";
        open(o);
        activate();
        const int px = kMidX + c.dx, py = kMidY - c.dy;
        pressAndDrag(px, py, px, py - 30);
        const double weight = c.pointPick ? 1.0 : 1 - std::hypot(c.dx, c.dy) * kScale / 0.5;
        const Point3 moved = minus(h->positionAt(pointIndex(2, 2)), before[pointIndex(2, 2)]);
        EXPECT_NEAR(moved[2], 0.3 * weight, 1e-9);
        EXPECT_EQ(moved[0], 0.0);
        h->release(px, py - 30);
        EXPECT_EQ(h->count("accept"), 1);
        EXPECT_TRUE(h->finish());
    }
}

// A quad in front of the grid (nearer the viewer) under the cursor wins
// over a grid point behind it that is not one of its corners: the quad's
// corners move and the point does not. Without the quad the point is the
// pick.
TEST_F(GrabSession, AFrontQuadIsPickedOverAPointBehindIt)
{
    for (bool front : {true, false}) {
        SCOPED_TRACE(front ? "quad in front" : "no quad");
        GrabOptions o;
        o.radius = "0.5";
        open(o);
        std::vector<VhPointID> quad;
        if (front) {
            const double corners[4][3] = {{-0.3, 1, -0.3}, {-0.3, 1, 0.3}, {0.3, 1, 0.3}, {0.3, 1, -0.3}};
            for (const auto &p : corners) quad.push_back(h->store().addPoint(1, p, true));
            ASSERT_NE(h->store().addPolygon(1, VH_POLY_FACE, quad), nullptr);
        }
        activate();
        pressAndDrag(kMidX, kMidY, kMidX + 40, kMidY);
        const Point3 centre = minus(h->positionAt(pointIndex(2, 2)), before[pointIndex(2, 2)]);
        EXPECT_NEAR(centre[0], front ? 0.0 : 0.4, 1e-9);
        for (size_t k = 0; k < quad.size(); k++) {
            // Each corner lies sqrt(0.18) from the hit at (0, 1, 0).
            const double w = 1 - std::sqrt(0.18) / 0.5;
            EXPECT_NEAR(h->positionAt(kN * kN + k)[0] - before[kN * kN + k][0], 0.4 * w, 1e-9) << k;
        }
        h->release(kMidX + 40, kMidY);
        EXPECT_TRUE(h->finish());
    }
}

// A line (two-point polygon) within 8 pixels of the cursor is picked at the
// foot of the cursor on it; its ends are weighted by their distance from
// there. Beyond 8 pixels nothing is picked and nothing moves.
TEST_F(GrabSession, ALineIsPickedAtTheFootOfTheCursor)
{
    struct Case {
        int offset; // pixels right of the line
        bool picked;
    } cases[] = {{3, true}, {-6, true}, {10, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        GrabOptions o;
        o.radius = "1";
        open(o);
        const double a[3] = {3, 0, -0.5}, b[3] = {3, 0, 0.5};
        std::vector<VhPointID> line = {h->store().addPoint(1, a, true), h->store().addPoint(1, b, true)};
        ASSERT_NE(h->store().addPolygon(1, VH_POLY_FACE, line), nullptr);
        activate();
        const int px = pixelX(3) + c.offset, py = pixelY(0.1);
        pressAndDrag(px, py, px, py - 50);
        // The foot lies at (3, 0, 0.1): the ends are 0.6 and 0.4 from it.
        const double wa = c.picked ? 1 - 0.6 : 0, wb = c.picked ? 1 - 0.4 : 0;
        EXPECT_NEAR(h->positionAt(kN * kN)[2] - a[2], 0.5 * wa, 1e-9);
        EXPECT_NEAR(h->positionAt(kN * kN + 1)[2] - b[2], 0.5 * wb, 1e-9);
        h->release(px, py - 50);
        EXPECT_EQ(h->count("accept"), c.picked ? 1 : 0);
        EXPECT_TRUE(h->finish());
    }
}

// ---- Move and Twist ------------------------------------------------------------

// Linear, radius 2, picked at the centre point: the centre, its edge
// neighbours and its diagonal neighbours move by 1, 1/2 and 1 - sqrt(2)/2
// of the drag, by straight distance (Global) or walked over the flat grid
// (Surface); nothing else moves. Global weights the points nearer than the
// radius, Surface also those the walk reaches at the radius itself (weight
// 0, written where they are): the build writes those and no other.
TEST_F(GrabSession, MoveGivesTheLinearFalloffOfTheDistanceAndWritesOnlyTheWeighted)
{
    struct Case {
        const char *falloff;
        size_t written;
    } cases[] = {{"Global", 9}, {"Surface", 13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.falloff);
        GrabOptions o;
        o.radius = "2";
        o.falloff = c.falloff;
        open(o);
        activate();
        pressAndDrag(kMidX, kMidY, kMidX + 30, kMidY - 20);
        const Point3 drag = {0.3, 0, 0.2};
        for (int j = 0; j < kN; j++)
            for (int i = 0; i < kN; i++) {
                SCOPED_TRACE(testing::Message() << "point " << i << ", " << j);
                const double d = std::hypot(i - 2, j - 2);
                const double w = d < 2 ? 1 - d / 2 : 0;
                const Point3 moved = minus(h->positionAt(pointIndex(i, j)), before[pointIndex(i, j)]);
                for (int k = 0; k < 3; k++) EXPECT_NEAR(moved[k], w * drag[k], 1e-12);
            }
        EXPECT_EQ(h->store().journalSize(), c.written);
        h->release(kMidX + 30, kMidY - 20);
        EXPECT_TRUE(h->finish());
    }
}

// Twist by 90 pixels turns a point of weight 1/2 by 45 degrees about the
// view direction (0, -1, 0) through the press, in the negative sense of the
// right-hand rule: (1, 0, 0) goes to (cos 45, 0, -sin 45), which from the
// left of the screen the other way round would be +z.
TEST_F(GrabSession, TwistTurnsTheWayOfTheNegativeRightHandRuleAboutTheViewDirection)
{
    GrabOptions o;
    o.radius = "2";
    o.operation = "Twist";
    open(o);
    activate();
    pressAndDrag(kMidX, kMidY, kMidX + 90, kMidY);
    // Rodrigues' rotation of v about W by a = -w * 90 degrees.
    const double W[3] = {0, -1, 0};
    auto turned = [&](const Point3 &v, double w) {
        const double a = -w * 90 * kPi / 180, c = std::cos(a), s = std::sin(a);
        const double cross[3] = {W[1] * v[2] - W[2] * v[1], W[2] * v[0] - W[0] * v[2], W[0] * v[1] - W[1] * v[0]};
        const double dot = W[0] * v[0] + W[1] * v[1] + W[2] * v[2];
        Point3 out;
        for (int k = 0; k < 3; k++) out[k] = v[k] * c + cross[k] * s + W[k] * dot * (1 - c);
        return out;
    };
    const int turnedPoints[] = {pointIndex(3, 2), pointIndex(2, 3), pointIndex(3, 3), pointIndex(1, 2)};
    for (int index : turnedPoints) {
        SCOPED_TRACE(index);
        const double w = 1 - distance(before[index], {0, 0, 0}) / 2;
        const Point3 expected = turned(before[index], w);
        const Point3 got = h->positionAt(index);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], expected[k], 1e-12);
    }
    // The sign: (1, 0, 0) ends at negative z, (0, 0, 1) at positive x.
    EXPECT_NEAR(h->positionAt(pointIndex(3, 2))[2], -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(h->positionAt(pointIndex(2, 3))[0], std::sqrt(0.5), 1e-12);
    EXPECT_TRUE(same(h->positionAt(pointIndex(2, 2)), before[pointIndex(2, 2)]));
    h->release(kMidX + 90, kMidY);
    EXPECT_TRUE(h->finish());
}

// ---- Symmetry ------------------------------------------------------------------

// With symmetry a press on (1, 0, 0) also picks (-1, 0, 0): a drag right
// and up moves the first side right and up and the mirror side left and
// up, and a twist turns the mirror side the other way round; points on
// x = 0, weighted alike by both sides, stay on it.
TEST_F(GrabSession, SymmetryMovesTheMirrorSideMirroredAndKeepsTheMiddleOnIt)
{
    for (const char *operation : {"Move", "Twist"}) {
        SCOPED_TRACE(operation);
        const bool twist = std::string(operation) == "Twist";
        GrabOptions o;
        o.radius = "1.5";
        o.operation = operation;
        o.symmetry = true;
        open(o);
        activate();
        pressAndDrag(pixelX(1), pixelY(0), pixelX(1) + 30, pixelY(0) - 20);
        const Point3 drag = {0.3, 0, 0.2};
        EXPECT_GT(h->count("build"), 1);
        int moved = 0;
        for (int j = 0; j < kN; j++)
            for (int i = 0; i < kN; i++) {
                SCOPED_TRACE(testing::Message() << "point " << i << ", " << j);
                const Point3 d = minus(h->positionAt(pointIndex(i, j)), before[pointIndex(i, j)]);
                const Point3 mirror = minus(h->positionAt(pointIndex(4 - i, j)), before[pointIndex(4 - i, j)]);
                EXPECT_NEAR(d[0], -mirror[0], 1e-12);
                EXPECT_NEAR(d[2], mirror[2], 1e-12);
                if (i == 2) {
                    EXPECT_EQ(h->positionAt(pointIndex(i, j))[0], 0.0);
                }
                moved += d != Point3{0, 0, 0};
            }
        EXPECT_GT(moved, 8);
        if (!twist) {
            // The picked points follow the drag whole, each its own way.
            const Point3 right = minus(h->positionAt(pointIndex(3, 2)), before[pointIndex(3, 2)]);
            EXPECT_NEAR(right[0], drag[0], 1e-12);
            EXPECT_NEAR(right[2], drag[2], 1e-12);
            // The middle point is 1 from both picks: it moves up by 1/3 of the drag.
            EXPECT_NEAR(h->positionAt(pointIndex(2, 2))[2], drag[2] / 3, 1e-12);
        }
        h->release(pixelX(1) + 30, pixelY(0) - 20);
        EXPECT_TRUE(h->finish());
    }
}

// With symmetry the mirrored pass scores polygons by their distance from
// the first pick's depth but a line by its raw depth. The first pass picks
// a line at x = 1 (depth -0.5). On the mirror side a quad lies at the
// first pick's depth (score 0) and a line at y = 0.2 (raw depth -0.2),
// which wins: its ends are weighted around the line's foot, not around the
// quad's hit.
TEST_F(GrabSession, AMirroredLineKeepsItsRawDepth)
{
    GrabOptions o;
    o.radius = "0.6";
    o.symmetry = true;
    open(o);
    vhmesh::MeshStore &s = h->store();
    // Layer 2: the lines and the quad, away from the grid's points.
    s.defineLayer(2, true);
    const double l1a[3] = {1.5, 0.5, -0.4}, l1b[3] = {1.5, 0.5, 0.4};
    const double l2a[3] = {-1.5, 0.2, -0.4}, l2b[3] = {-1.5, 0.2, 0.4};
    const double q[4][3] = {{-1.75, 0.5, -0.25}, {-1.75, 0.5, 0.25}, {-1.25, 0.5, 0.25}, {-1.25, 0.5, -0.25}};
    const VhPointID a1 = s.addPoint(2, l1a, true), b1 = s.addPoint(2, l1b, true);
    const VhPointID a2 = s.addPoint(2, l2a, true), b2 = s.addPoint(2, l2b, true);
    std::vector<VhPointID> quad;
    for (const auto &p : q) quad.push_back(s.addPoint(2, p, true));
    ASSERT_NE(s.addPolygon(2, VH_POLY_FACE, {a1, b1}), nullptr);
    ASSERT_NE(s.addPolygon(2, VH_POLY_FACE, {a2, b2}), nullptr);
    ASSERT_NE(s.addPolygon(2, VH_POLY_FACE, quad), nullptr);
    // The grid stays out of the way: nothing of it is selected.
    for (VhPointID p : grid) s.setPointSelected(p, false);
    activate();
    pressAndDrag(pixelX(1.5), pixelY(0), pixelX(1.5), pixelY(0) - 30);
    // Mirror-side ends: 0.4 from the line's foot (-1.5, 0.2, 0), weight 1/3
    // (around the quad's hit (-1.5, 0.5, 0) they would be 0.5 away, 1/6).
    const double w2 = 1 - 0.4 / 0.6;
    EXPECT_NEAR(h->position(a2)[2] - l2a[2], 0.3 * w2, 1e-9);
    EXPECT_NEAR(h->position(b2)[2] - l2b[2], 0.3 * w2, 1e-9);
    // The first side's ends lie 0.4 from its pick too.
    EXPECT_NEAR(h->position(a1)[2] - l1a[2], 0.3 * w2, 1e-9);
    h->release(pixelX(1.5), pixelY(0) - 30);
    EXPECT_TRUE(h->finish());
}

// ---- Maintain Surf Detail -------------------------------------------------------

// The points of each build that moved from where they started.
std::set<int> movedPoints(ToolSession &h, const std::vector<Point3> &before)
{
    std::set<int> out;
    for (size_t i = 0; i < before.size(); i++)
        if (!same(h.positionAt(i), before[i])) out.insert((int)i);
    return out;
}

// Maintain Surf Detail relaxes the points around the weighted ones; with Fix
// pnts out of range no selected point outside the weighted set moves. Every
// move relaxes the same region from the start shape: a second move of the
// same stroke moves the same points as the first.
TEST_F(GrabSession, MaintainSurfDetailRelaxesTheSameRegionAtEveryMoveAndFixHoldsTheRest)
{
    // Global, radius 1.2 at the centre: the centre and its four edge
    // neighbours are weighted.
    const std::set<int> weighted = {pointIndex(2, 2), pointIndex(1, 2), pointIndex(3, 2), pointIndex(2, 1),
                                    pointIndex(2, 3)};
    for (bool fix : {false, true}) {
        SCOPED_TRACE(fix ? "fixed" : "free");
        GrabOptions o;
        o.radius = "1.2";
        o.maintain = true;
        o.fix = fix;
        open(o);
        activate();
        pressAndDrag(kMidX, kMidY, kMidX + 10, kMidY - 20);
        const std::set<int> first = movedPoints(*h, before);
        h->drag(kMidX + 20, kMidY - 40);
        const std::set<int> second = movedPoints(*h, before);
        if (fix) {
            EXPECT_EQ(first, weighted);
        } else {
            EXPECT_GT(first.size(), weighted.size());
            for (int i : weighted) EXPECT_EQ(first.count(i), 1u) << i;
        }
        EXPECT_EQ(second, first);
        h->release(kMidX + 20, kMidY - 40);
        EXPECT_EQ(h->count("accept"), 1);
        EXPECT_TRUE(h->finish());
    }
}

// The region that Maintain Surf Detail relaxes reaches D0 polygon rings
// beyond the weighted points, D0 being the weighted set's ring depth; ring
// D0 + 1 joins as anchors that never move. Radius 1.2 picked at the middle
// point of a 13 x 13 grid weights it and its four edge neighbours. Global
// counts them two rings deep (breadth-first levels from the middle);
// Surface counts hops of the walk, and the seeds round a picked point take
// the same first hop as the point, so one. The points within D0 rings of
// the weighted ones move and no other.
TEST(GrabMaintainRegion, ReachesRingDepthRingsBeyondTheWeightedPoints)
{
    constexpr int n = 13, c = 6;
    auto ringOf = [&](int i, int j) {
        // Polygon rings from the plus shape round (c, c): Chebyshev
        // distance from its nearest member.
        int best = 99;
        const int plus[5][2] = {{c, c}, {c - 1, c}, {c + 1, c}, {c, c - 1}, {c, c + 1}};
        for (const auto &p : plus) best = std::min(best, std::max(std::abs(i - p[0]), std::abs(j - p[1])));
        return best;
    };
    struct Case {
        const char *falloff;
        int depth;
    } cases[] = {{"Global", 2}, {"Surface", 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.falloff);
        ToolSession h;
        const double centre[3] = {0, 0, 0};
        ASSERT_TRUE(h.setView(vhsession::View::top(centre, kScale, 640, 480)));
        vhtest::buildHeightGrid(h.store(), n - 1, n - 1, nullptr, {-c, -c, 1, true});
        ASSERT_EQ(h.activate("VRK Grab"), 0);
        ASSERT_TRUE(
            h.setPanelValues({{"Brush Radius", "1.2"}, {"Falloff Mode", k.falloff}, {"Maintain Surf Detail", "1"}}));
        const std::vector<Point3> before = h.positions();
        h.press(kMidX, kMidY);
        h.drag(kMidX + 10, kMidY - 30);
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const bool moved = !same(h.positionAt(j * n + i), before[j * n + i]);
                EXPECT_EQ(moved, ringOf(i, j) <= k.depth) << i << ", " << j;
            }
        h.release(kMidX + 10, kMidY - 30);
        EXPECT_TRUE(h.finish());
    }
}

// Stiffness 0 asks for 8, that is 7 relaxation iterations. The region grows
// by one ring of polygons per iteration, and a ring moves from the iteration
// after it joined: on a grid fine enough that the ring depth (about 11)
// never stops it first, exactly the points up to 6 rings beyond the
// weighted ones move.
TEST(GrabMaintainRegion, ReachesOneRingPerIteration)
{
    constexpr int n = 41, iterations = 7;
    constexpr double cell = 0.25, radius = 2.5;
    ToolSession h;
    const double centre[3] = {0, 0, 0};
    ASSERT_TRUE(h.setView(vhsession::View::top(centre, kScale, 640, 480)));
    vhmesh::FixtureOptions grid;
    grid.select = true;
    grid.origin[0] = grid.origin[2] = -5;
    vhmesh::buildGrid(h.store(), n - 1, n - 1, cell, grid);
    ASSERT_EQ(h.activate("VRK Grab"), 0);
    ASSERT_TRUE(h.setPanelValues(
        {{"Brush Radius", "2.5"}, {"Falloff Mode", "Global"}, {"Maintain Surf Detail", "1"}, {"Stiffness", "0"}}));
    const std::vector<Point3> before = h.positions();
    // 4 pixels from the point at the origin, which is picked.
    h.press(kMidX + 3, kMidY - 3);
    h.drag(kMidX + 13, kMidY - 33);
    std::vector<std::pair<int, int>> weighted;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            if (distance(before[j * n + i], {0, 0, 0}) < radius) weighted.push_back({i, j});
    int lastRingMoved = 0;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int ring = n;
            for (const auto &w : weighted)
                ring = std::min(ring, std::max(std::abs(i - w.first), std::abs(j - w.second)));
            const bool moved = !same(h.positionAt(j * n + i), before[j * n + i]);
            if (ring >= iterations) {
                EXPECT_FALSE(moved) << i << ", " << j << " is " << ring << " rings out";
            }
            if (ring == iterations - 1) lastRingMoved += moved;
        }
    EXPECT_GT(lastRingMoved, 20);
    h.release(kMidX + 13, kMidY - 33);
    EXPECT_TRUE(h.finish());
}

// How far each quad of an n x n point grid is from its start shape turned
// in the XZ plane: the sum over the quads of the squared corner distances
// left after the best turn and shift (in the plane) of the start quad onto
// the current one.
double quadShapeResidual(const std::vector<Point3> &before, const std::vector<Point3> &after, int n)
{
    double total = 0;
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            const int corners[4] = {j * n + i, j * n + i + 1, (j + 1) * n + i + 1, (j + 1) * n + i};
            double c0[2] = {0, 0}, c1[2] = {0, 0};
            for (int k : corners) {
                c0[0] += before[k][0] / 4, c0[1] += before[k][2] / 4;
                c1[0] += after[k][0] / 4, c1[1] += after[k][2] / 4;
            }
            double dotSum = 0, crossSum = 0;
            for (int k : corners) {
                const double a[2] = {before[k][0] - c0[0], before[k][2] - c0[1]};
                const double b[2] = {after[k][0] - c1[0], after[k][2] - c1[1]};
                dotSum += a[0] * b[0] + a[1] * b[1];
                crossSum += a[0] * b[1] - a[1] * b[0];
            }
            const double angle = std::atan2(crossSum, dotSum), c = std::cos(angle), s = std::sin(angle);
            for (int k : corners) {
                const double a[2] = {before[k][0] - c0[0], before[k][2] - c0[1]};
                const double b[2] = {after[k][0] - c1[0], after[k][2] - c1[1]};
                const double dx = a[0] * c - a[1] * s - b[0], dz = a[0] * s + a[1] * c - b[1];
                total += dx * dx + dz * dz;
            }
        }
    return total;
}

// 9 x 9 points, the point (i, j) at (i - 4, height(i, j), j - 4), selected,
// "VRK Grab" active with Global falloff, a Linear curve and the options
// given; returns the positions after a press at the middle point and a drag
// to (dx, dy) pixels from it, the button still held.
std::vector<Point3> grabNineByNine(const std::function<double(int, int)> &height, const vhtest::PanelValues &panel,
                                   int dx, int dy, std::vector<Point3> *before)
{
    ToolSession h;
    const double centre[3] = {0, 0, 0};
    EXPECT_TRUE(h.setView(vhsession::View::top(centre, kScale, 640, 480)));
    vhtest::buildHeightGrid(h.store(), 8, 8, height, {-4, -4, 1, true});
    EXPECT_EQ(h.activate("VRK Grab"), 0);
    EXPECT_TRUE(h.setPanelValues({{"Falloff Mode", "Global"}}));
    EXPECT_TRUE(h.setPanelValues(panel));
    EXPECT_TRUE(h.panel()->popupCommand(ID_PRESETS, kLinearPreset));
    *before = h.positions();
    h.press(kMidX, kMidY);
    h.drag(kMidX + dx, kMidY + dy);
    const std::vector<Point3> after = h.positions();
    h.release(kMidX + dx, kMidY + dy);
    EXPECT_TRUE(h.finish());
    return after;
}

// A twist of 60 pixels turns the middle of a flat grid by up to 60 degrees
// and shears the quads between it and the rim. Maintain Surf Detail pulls
// every ring back towards its start shape turned with the ring's mean twist:
// the quads keep their shapes (up to a turn) far better than after the plain
// twist.
TEST(GrabMaintainDetail, ATwistedGridKeepsItsQuadsShapes)
{
    double residual[2];
    for (int maintain = 0; maintain < 2; maintain++) {
        SCOPED_TRACE(maintain ? "maintained" : "plain");
        std::vector<Point3> before;
        const std::vector<Point3> after = grabNineByNine(
            nullptr, {{"Brush Radius", "3.5"}, {"Operation", "Twist"}, {"Maintain Surf Detail", maintain ? "1" : "0"}},
            60, 0, &before);
        residual[maintain] = quadShapeResidual(before, after, 9);
    }
    EXPECT_GT(residual[0], 5.0);
    EXPECT_LT(residual[1], residual[0] / 6);
}

// A dome y = 2 - 0.1 (x^2 + z^2) moved sideways: every point's height above
// the mean of its four neighbours is 0.1 at the start. Maintain Surf Detail
// lifts or lowers each point along the surface normal to keep that height
// while the relaxation reshapes its ring: the heights change by less than
// 7% of their sum.
TEST(GrabMaintainDetail, OnADomeEachPointKeepsItsHeightAboveItsRing)
{
    constexpr int n = 9;
    auto dome = [](int i, int j) { return 2.0 - 0.1 * ((i - 4) * (i - 4) + (j - 4) * (j - 4)); };
    std::vector<Point3> before;
    const std::vector<Point3> after =
        grabNineByNine(dome, {{"Brush Radius", "2.5"}, {"Maintain Surf Detail", "1"}}, 80, -30, &before);
    double detail = 0, change = 0, lifted = 0;
    for (int j = 1; j + 1 < n; j++)
        for (int i = 1; i + 1 < n; i++) {
            const int k = j * n + i;
            auto height = [&](const std::vector<Point3> &p) {
                return p[k][1] - (p[k - 1][1] + p[k + 1][1] + p[k - n][1] + p[k + n][1]) / 4;
            };
            detail += height(before);
            change += std::fabs(height(after) - height(before));
            lifted += std::fabs(after[k][1] - before[k][1]);
        }
    EXPECT_NEAR(detail, 4.9, 1e-9);
    EXPECT_GT(lifted, 0.1); // the relaxation does move points up and down
    EXPECT_LT(change, 0.07 * detail);
}

// ---- Surface weights round a slit -------------------------------------------------

// 8 x 8 selected unit quads facing +Y, point (i, j) at (i, 0, j), cut along
// z = 4 from x = 0 to x = 5: the quads above the cut use a second copy of
// the points (0..4, 4). at(i, j, upper) answers the copy above the cut.
struct SlitGrid {
    std::vector<VhPointID> points; // (j * 9 + i) * 2 + copy
    VhPointID at(int i, int j, bool upper = false) const
    {
        return points[(size_t)(j * 9 + i) * 2 + (upper && j == 4 && i < 5 ? 1 : 0)];
    }
};

SlitGrid buildSlitGrid(vhmesh::MeshStore &store)
{
    SlitGrid g;
    for (int j = 0; j <= 8; j++)
        for (int i = 0; i <= 8; i++)
            for (int copy = 0; copy < 2; copy++) {
                const double p[3] = {(double)i, 0, (double)j};
                g.points.push_back(store.addPoint(1, p, true));
            }
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            store.addPolygon(1, VH_POLY_FACE,
                             {g.at(i, j, true), g.at(i, j + 1), g.at(i + 1, j + 1), g.at(i + 1, j, true)});
    return g;
}

// Pressed just below the slit with Surface falloff, the points across it
// lie within the radius as the crow flies but only round the slit's end
// by the surface: a detour is keyed by its path length, so they stay.
// The slit's end and the upper side next to it are reached and move.
TEST(GrabSurfaceWeights, ADetourIsKeyedByItsPathLength)
{
    ToolSession h;
    const double centre[3] = {4, 0, 4};
    ASSERT_TRUE(h.setView(vhsession::View::top(centre, 0.02, 640, 480)));
    const SlitGrid g = buildSlitGrid(h.store());
    ASSERT_EQ(h.activate("VRK Grab"), 0);
    ASSERT_TRUE(h.setPanelValues({{"Brush Radius", "4"}, {"Falloff Mode", "Surface"}}));
    ASSERT_TRUE(h.panel()->popupCommand(ID_PRESETS, kLinearPreset));
    const std::vector<Point3> before = h.positions();
    int px = 0, py = 0;
    ASSERT_TRUE(h.pixelOf({1.3, 0, 3.6}, &px, &py));
    h.press(px, py);
    h.drag(px + 10, py - 10);
    const std::vector<Point3> after = h.positions();
    auto moved = [&](VhPointID p) {
        const size_t k = std::find(g.points.begin(), g.points.end(), p) - g.points.begin();
        return !same(after[k], before[k]);
    };
    for (int j = 4; j <= 8; j++)
        for (int i = 0; i <= 4; i++) EXPECT_FALSE(moved(g.at(i, j, true))) << "across the slit at " << i << ", " << j;
    EXPECT_TRUE(moved(g.at(1, 4)));
    EXPECT_TRUE(moved(g.at(5, 4)));
    EXPECT_TRUE(moved(g.at(5, 5)));
    h.release(px + 10, py - 10);
    EXPECT_TRUE(h.finish());
}

// ---- Nothing to pick ------------------------------------------------------------

// A press off the mesh (no point, line or polygon near the cursor) picks
// nothing: the drag moves nothing and the release accepts nothing.
TEST_F(GrabSession, APressOffTheMeshMovesNothing)
{
    open();
    activate();
    pressAndDrag(20, 20, 60, 60);
    h->release(60, 60);
    EXPECT_EQ(h->count("accept"), 0);
    EXPECT_EQ(h->positions(), before);
    EXPECT_TRUE(h->finish());
}

} // namespace

namespace {

// Events as a view of 1e306 units per pixel would make them (the host
// refuses such a view; the session's event filter hands them over): a drag
// of 200 pixels is an infinite delta. No position that is not finite
// reaches the host (the harness checks every build); the points keep their
// last finite positions.
TEST(GrabOverflow, NoPositionThatIsNotFiniteReachesTheHost)
{
    struct Case {
        const char *tool;
        vhtest::PanelValues panel;
        vhtest::PixelPath path;
    } cases[] = {
        {"VRK Grab", {{"Brush Radius", "1.2"}, {"Falloff Mode", "Global"}}, {{520, 240}, {420, 240}}},
        {"VRK Grab",
         {{"Brush Radius", "1.2"}, {"Falloff Mode", "Global"}, {"Maintain Surf Detail", "1"}},
         {{520, 240}, {420, 240}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        ToolSession h;
        const double centre[3] = {0, 0, 0};
        ASSERT_TRUE(h.setView(vhsession::View::top(centre, 0.01, 640, 480)));
        const vhsession::View huge = vhsession::View::top(centre, 1e306, 640, 480);
        h.session().setEventFilter([&huge](VhToolEvent *e) {
            *e = vhsession::makeToolEvent(huge, 320 + e->dx, 240 + e->dy, 320, 240, e->flags);
        });
        // The image centre lies inside a quad, away from the grid's lines.
        vhtest::buildHeightGrid(h.store(), 4, 4, nullptr, {-2.5, -2.5, 1, true});
        ASSERT_EQ(h.activate(c.tool), 0);
        ASSERT_TRUE(h.setPanelValues(c.panel));
        const std::vector<Point3> before = h.positions();
        h.stroke({/*press*/ {320, 240}, /*path*/ c.path});
        int moved = 0;
        for (size_t i = 0; i < before.size(); i++) {
            const Point3 p = h.positionAt(i);
            EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << i;
            moved += p != before[i];
        }
        EXPECT_GT(moved, 0);
        EXPECT_TRUE(h.finish());
    }
}

} // namespace
