// VRK Smooth strokes through the stand-in host with each panel setting and
// the host's symmetry mode: what the options change in the mesh. Every
// stroke runs in a fresh session (its own module) whose builds are followed
// by the mesh checks (store invariants, finite positions, violations such as
// a point written in the wrong layer).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tool_harness.h"

namespace {

using Vec = vhtest::Point3;
using Positions = std::vector<Vec>;

// Top view at 0.01 units per pixel, 640 x 480: pixel (320 + a, 240 - b)
// shows (centre.x + a / 100, y, centre.z + b / 100).
constexpr double kScale = 0.01;
constexpr int kMidX = 320, kMidY = 240;

Vec sub(const Vec &a, const Vec &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double len(const Vec &a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

struct Stroke {
    std::function<void(vhmesh::MeshStore &)> mesh;
    Vec centre;                // of the Top view
    vhtest::PanelValues panel; // set after the defaults below
    int px, py;                // the press, and every move of the stroke
    int moves = 1;             // builds that run a brush step
    int symmetry = 0;          // the host's symmetry mode
};

struct Outcome {
    Positions before, after;
    Vec moved(size_t i) const { return sub(after[i], before[i]); }
};

// Runs the stroke in a fresh session with every build checked; the panel
// starts from the tool's defaults, so no test depends on another's options.
Outcome runStroke(const Stroke &s)
{
    Outcome out;
    vhtest::ToolSessionOptions options;
    options.symmetry = s.symmetry;
    vhtest::ToolSession h(options);
    s.mesh(h.store());
    EXPECT_TRUE(h.setView(vhsession::View::top(s.centre.data(), kScale, 640, 480)));
    EXPECT_EQ(h.activate("VRK Smooth"), 0) << h.report();
    vhtest::PanelValues values = {{"Brush Radius", "1.5"}, {"Brush Resizing", "Reset"}, {"Falloff Mode", "Surface"},
                                  {"Strength", "100"},     {"Fix Open Edges", "1"},     {"Relax Polygons", "1"}};
    values.insert(values.end(), s.panel.begin(), s.panel.end());
    EXPECT_TRUE(h.setPanelValues(values));
    out.before = h.positions();
    const int builds = h.session().buildCount();
    h.stroke({/*press*/ {s.px, s.py}, /*path*/ vhtest::PixelPath(s.moves, {s.px, s.py})});
    EXPECT_EQ(h.session().buildCount() - builds, 1 + s.moves);
    EXPECT_TRUE(h.finish());
    out.after = h.positions();
    for (const Vec &p : out.after) EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
    return out;
}

// ---- Fix Open Edges ------------------------------------------------------------

// 6 x 6 flat cells, x and z from 0 to 6; the bottom-border point (2, 0)
// sits at x = 1.6, so the spacing along that border is uneven.
void unevenBorderGrid(vhmesh::MeshStore &store)
{
    std::vector<VhPointID> pts;
    for (int j = 0; j <= 6; j++)
        for (int i = 0; i <= 6; i++) {
            const double p[3] = {i == 2 && j == 0 ? 1.6 : (double)i, 0, (double)j};
            pts.push_back(store.addPoint(1, p, true));
        }
    for (int j = 0; j < 6; j++)
        for (int i = 0; i < 6; i++) {
            int a = j * 7 + i;
            store.addPolygon(1, VH_POLY_FACE, {pts[a], pts[a + 7], pts[a + 8], pts[a + 1]});
        }
}

bool onBorder(size_t k) { return k % 7 == 0 || k % 7 == 6 || k / 7 == 0 || k / 7 == 6; }

TEST(SmoothStroke, FixOpenEdgesDecidesWhetherBorderPointsSlide)
{
    // Brush at (1.73, 0, 0.47) over the uneven border, three steps.
    for (const char *fix : {"1", "0"}) {
        SCOPED_TRACE(std::string("Fix Open Edges ") + fix);
        Outcome o = runStroke({unevenBorderGrid, {3, 0, 1}, {{"Fix Open Edges", fix}}, kMidX - 127, kMidY + 53, 3});
        int interiorMoved = 0;
        for (size_t k = 0; k < o.before.size(); k++)
            if (!onBorder(k)) interiorMoved += len(o.moved(k)) > 0;
        EXPECT_GT(interiorMoved, 0);
        if (fix[0] == '1') {
            for (size_t k = 0; k < o.before.size(); k++) {
                if (onBorder(k)) {
                    EXPECT_EQ(o.after[k], o.before[k]) << k;
                }
            }
            continue;
        }
        // The uneven point slides towards even spacing along its border and
        // stays on it; every border point stays on its side of the square.
        const Vec &p = o.after[2];
        EXPECT_GT(p[0], 1.6 + 1e-3);
        EXPECT_LT(p[0], 2.0);
        EXPECT_NEAR(p[1], 0.0, 1e-12);
        EXPECT_NEAR(p[2], 0.0, 1e-12);
        for (size_t k = 0; k < o.before.size(); k++) {
            if (!onBorder(k)) continue;
            const Vec &q = o.after[k];
            EXPECT_NEAR(q[1], 0.0, 1e-12) << k;
            const bool side = std::fabs(q[0]) < 1e-12 || std::fabs(q[0] - 6) < 1e-12 || std::fabs(q[2]) < 1e-12 ||
                              std::fabs(q[2] - 6) < 1e-12;
            EXPECT_TRUE(side) << k << ": " << q[0] << " " << q[2];
        }
        EXPECT_EQ(o.after[0], o.before[0]); // a corner ends its side's loop and stays
    }
}

// ---- Falloff Mode --------------------------------------------------------------

// A strip folded back over itself: path points (x, y) along the fold, three
// rows z = -1, 0, 1 across it; the lower sheet lies at y = 0, the upper at
// y = 0.4, joined at x = 4. The middle row is bumpy, so it has something to
// smooth. Path point k, row r is point 3k + r + 1.
void foldedStrip(vhmesh::MeshStore &store)
{
    const double path[10][2] = {{0, 0},   {1, -0.1}, {2, -0.1}, {3, 0},   {4, 0},
                                {4, 0.4}, {3, 0.4},  {2, 0.5},  {1, 0.5}, {0, 0.4}};
    std::vector<VhPointID> pts;
    for (const auto &q : path)
        for (int r = -1; r <= 1; r++) {
            const double p[3] = {q[0], r == 0 ? q[1] : (q[1] < 0.2 ? 0.0 : 0.4), (double)r};
            pts.push_back(store.addPoint(1, p, true));
        }
    for (int k = 0; k + 1 < 10; k++)
        for (int r = 0; r < 2; r++) {
            int a = k * 3 + r;
            store.addPolygon(1, VH_POLY_FACE, {pts[a], pts[a + 1], pts[a + 4], pts[a + 3]});
        }
}

TEST(SmoothStroke, GlobalFalloffReachesAcrossAFoldSurfaceFalloffDoesNot)
{
    // The brush over the upper sheet at x = 1.03; the lower sheet's
    // middle-row point at x = 1 lies 0.6 below it, but 6 units away over the
    // surface.
    const size_t upper = 8 * 3 + 1, lower = 1 * 3 + 1;
    for (const char *mode : {"Global", "Surface"}) {
        SCOPED_TRACE(mode);
        Outcome o = runStroke(
            {foldedStrip, {2, 0.2, 0}, {{"Brush Radius", "1"}, {"Falloff Mode", mode}}, kMidX - 97, kMidY - 10});
        EXPECT_GT(len(o.moved(upper)), 1e-3);
        if (mode[0] == 'G') {
            EXPECT_GT(len(o.moved(lower)), 1e-3);
        } else {
            EXPECT_EQ(o.after[lower], o.before[lower]);
        }
    }
}

// ---- Symmetry and Strength ----------------------------------------------------

// 8 x 8 bumpy cells from x = -4 to 4, z = 0 to 8, mirror-symmetric in x = 0.
void symmetricBumps(vhmesh::MeshStore &store)
{
    vhtest::buildHeightGrid(store, 8, 8, [](int i, int j) { return 0.1 * ((std::abs(i - 4) * 3 + j * 5) % 4); },
                            {/*x0*/ -4, /*z0*/ 0, /*layer*/ 1, /*selected*/ true});
}

// Point (i, j) of symmetricBumps.
size_t at(int i, int j) { return (size_t)(j * 9 + i); }

TEST(SmoothStroke, SymmetryMirrorsTheBrushAtXZero)
{
    // A Global brush at (-2, 4.13) reaches (2, 4) only through its mirror.
    for (int symmetry : {0, 1}) {
        SCOPED_TRACE(symmetry);
        Outcome o =
            runStroke({symmetricBumps, {0, 0, 4}, {{"Falloff Mode", "Global"}}, kMidX - 200, kMidY - 13, 1, symmetry});
        const Vec near = o.moved(at(2, 4)), far = o.moved(at(6, 4));
        EXPECT_GT(len(near), 1e-3);
        if (symmetry) {
            EXPECT_GT(len(far), 1e-3);
        } else {
            EXPECT_EQ(len(far), 0.0);
        }
    }
}

TEST(SmoothStroke, SymmetryOnThePlaneAddsTheMirroredWeights)
{
    // One step of a Surface brush exactly on x = 0. In a first step every
    // point moves along a fixed vector times its own weight, and the mirrored
    // pass raises a weight w to w + (1 - w) w: with symmetry each point moves
    // the same way, one to two times as far, and some farther.
    Outcome plain = runStroke({symmetricBumps, {0, 0, 4}, {}, kMidX, kMidY - 13});
    Outcome mirrored = runStroke({symmetricBumps, {0, 0, 4}, {}, kMidX, kMidY - 13, 1, 1});
    int farther = 0, moved = 0;
    for (size_t k = 0; k < plain.before.size(); k++) {
        const Vec a = plain.moved(k), b = mirrored.moved(k);
        const double la = len(a), lb = len(b);
        moved += la > 0;
        EXPECT_GE(lb, la - 1e-12) << k;
        EXPECT_LE(lb, 2 * la + 1e-12) << k;
        const Vec c = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        EXPECT_LE(len(c), 1e-9 * (la * lb + 1e-30)) << k;
        farther += lb > 1.05 * la;
    }
    EXPECT_GT(moved, 5);
    EXPECT_GT(farther, 0);
}

TEST(SmoothStroke, HalfStrengthMovesHalfAsFarInTheFirstStep)
{
    // The first step's move of a point is its weight times a vector the
    // weights do not change; Strength 50 halves every weight.
    for (const char *mode : {"Surface", "Global"}) {
        SCOPED_TRACE(mode);
        Outcome full = runStroke({symmetricBumps, {0, 0, 4}, {{"Falloff Mode", mode}}, kMidX - 37, kMidY - 13});
        Outcome half = runStroke(
            {symmetricBumps, {0, 0, 4}, {{"Falloff Mode", mode}, {"Strength", "50"}}, kMidX - 37, kMidY - 13});
        int moved = 0;
        for (size_t k = 0; k < full.before.size(); k++) {
            const Vec a = full.moved(k), b = half.moved(k);
            moved += len(a) > 1e-6;
            for (int c = 0; c < 3; c++) EXPECT_NEAR(b[c], a[c] / 2, 1e-12) << k << "/" << c;
        }
        EXPECT_GE(moved, 5);
    }
}

// ---- Layers ----------------------------------------------------------------------

TEST(SmoothStroke, PointsOfTwoForegroundLayersAreWrittenInTheirLayers)
{
    // Two bumpy 3 x 3 grids side by side, in layers 1 and 2, under one brush;
    // a point written while the other layer is current is a violation.
    auto twoLayers = [](vhmesh::MeshStore &store) {
        store.defineLayer(2, true);
        auto bumps = [](int i, int j) { return i == 1 && j == 1 ? 0.5 : 0.0; };
        vhtest::buildHeightGrid(store, 2, 2, bumps, {/*x0*/ -2.5, /*z0*/ -1, /*layer*/ 1, /*selected*/ true});
        vhtest::buildHeightGrid(store, 2, 2, bumps, {/*x0*/ 0.5, /*z0*/ -1, /*layer*/ 2, /*selected*/ true});
    };
    Outcome o =
        runStroke({twoLayers, {0, 0, 0}, {{"Brush Radius", "3"}, {"Falloff Mode", "Global"}}, kMidX + 3, kMidY - 3, 2});
    EXPECT_LT(o.after[4][1], 0.5);     // centre of layer 1's grid
    EXPECT_LT(o.after[9 + 4][1], 0.5); // centre of layer 2's grid
}

} // namespace
