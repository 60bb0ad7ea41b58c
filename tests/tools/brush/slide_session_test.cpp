// VRK Slide strokes through the stand-in host: what a drag does to a flat
// grid, an open cylinder band and a cone, with each of the tool's options.
// Every stroke runs in a fresh session whose builds are followed by the
// mesh checks (store invariants, finite positions, points written in the
// wrong layer).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "checked_session.h"
#include "fixtures.h"
#include "session.h"

// Stroke rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Vec = std::array<double, 3>;
using Positions = std::vector<Vec>;
using PanelValues = std::vector<std::pair<std::string, std::string>>;
using Path = std::vector<std::pair<int, int>>;

constexpr double kPi = 3.14159265358979323846;
// 0.01 units per pixel, 640 x 480 pixels.
constexpr double kScale = 0.01;
constexpr int kMidX = 320, kMidY = 240;

Vec sub(const Vec &a, const Vec &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double len(const Vec &a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

Positions positions(const vhmesh::MeshStore &store)
{
    Positions out;
    for (VhPointID id : store.points()) {
        Vec p;
        store.pointPosition(id, p.data());
        out.push_back(p);
    }
    return out;
}

// Smoothstep falloff of the default curve sliders (0 and 0) at distance d.
double smoothFalloff(double d, double radius)
{
    double t = d / radius;
    if (t >= 1) return 0;
    return 1 - 3 * t * t + 2 * t * t * t;
}

struct SlideStroke {
    std::function<void(vhmesh::MeshStore &)> mesh;
    vhsession::View view;
    PanelValues panel;            // set after the defaults below
    int px, py;                   // the press
    Path path;                    // every move of the stroke; the release at its last point
    std::vector<size_t> selected; // points to select; all when empty
    bool keepOpen = false;        // do not release (the caller goes on with the session)
};

struct Outcome {
    Positions before, after;
    int accepts = 0;
    Vec moved(size_t i) const { return sub(after[i], before[i]); }
};

int count(const std::vector<std::string> &calls, const std::string &call)
{
    int n = 0;
    for (const std::string &c : calls) n += c == call;
    return n;
}

// Runs the stroke in a fresh session with every build checked; the panel
// starts from the tool's defaults, so no test depends on another's options.
Outcome runSlide(const SlideStroke &s)
{
    Outcome out;
    vhtest::MeshChecks checks;
    vhsession::Session session;
    s.mesh(session.store());
    EXPECT_TRUE(session.setView(s.view));
    if (s.selected.empty())
        session.selectAll();
    else
        EXPECT_TRUE(session.select(s.selected, {}));
    std::string error;
    EXPECT_EQ(checks.activate(session, "VRK Slide", &error), 0) << error;
    PanelValues values = {{"Brush Radius", "2"},   {"Brush Resizing", "Reset"}, {"Sliding Mode", "Projection"},
                          {"Smooth Sliding", "0"}, {"Make Wrinkles", "0"},      {"Width", "35"},
                          {"Stiffness", "40"}};
    values.insert(values.end(), s.panel.begin(), s.panel.end());
    for (const auto &v : values) EXPECT_EQ(session.setPanelValue(v.first, v.second), 1) << v.first;
    // The curve sliders (no label): 0 and 0, the Smooth preset.
    EXPECT_TRUE(session.panel()->popupCommand(0x8007, 3));
    out.before = positions(session.store());
    session.clearTranscript();
    session.press(s.px, s.py);
    session.dragPath(s.path);
    session.release(s.path.empty() ? s.px : s.path.back().first, s.path.empty() ? s.py : s.path.back().second);
    out.accepts = count(session.calls(), "accept");
    checks.check(session, "stroke");
    session.drop();
    checks.check(session, "drop");
    EXPECT_TRUE(checks.problems().empty()) << checks.report();
    out.after = positions(session.store());
    return out;
}

// ---- Flat grid ------------------------------------------------------------------

// 8 x 8 unit quads in the XZ plane facing +Y, point (i, j) at (i, 0, j) is
// point j * 9 + i.
void grid9(vhmesh::MeshStore &store) { vhmesh::buildGrid(store, 8, 8, 1.0); }

vhsession::View topAt(double x, double z)
{
    const double centre[3] = {x, 0, z};
    return vhsession::View::top(centre, kScale, 640, 480);
}

// The top view at (4, 4): pixel (320 + a, 240 - b) shows (4 + a / 100, 4 + b / 100).
Vec topPixelToModel(int px, int py) { return {4 + (px - kMidX) * kScale, 0, 4 - (py - kMidY) * kScale}; }

TEST(SlideStroke, ProjectionMovesEveryPointAlongTheDragByItsWeightWithinTheGrid)
{
    // Press at (4.03, 0, 3.97); drag 50 pixels right and 20 up: (0.5, 0, 0.2).
    const int px = kMidX + 3, py = kMidY + 3;
    const Vec hit = topPixelToModel(px, py);
    const Vec drag = {0.5, 0, 0.2};
    for (const char *smooth : {"0", "1"}) {
        SCOPED_TRACE(std::string("Smooth Sliding ") + smooth);
        Outcome o = runSlide({.mesh = grid9,
                              .view = topAt(4, 4),
                              .panel = {{"Smooth Sliding", smooth}},
                              .px = px,
                              .py = py,
                              .path = {{px + 25, py - 10}, {px + 50, py - 20}}});
        EXPECT_EQ(o.accepts, 1);
        int moved = 0;
        for (size_t k = 0; k < o.before.size(); k++) {
            double w = smoothFalloff(len(sub(o.before[k], hit)), 2.0);
            Vec d = o.moved(k);
            for (int c = 0; c < 3; c++) EXPECT_NEAR(d[c], w * drag[c], 2e-5) << "point " << k << " axis " << c;
            moved += w > 0;
        }
        EXPECT_GT(moved, 10);
    }
}

TEST(SlideStroke, SurfaceModeMovesPointsAlongTheDragWithinTheGrid)
{
    const int px = kMidX + 3, py = kMidY + 3;
    const Vec hit = topPixelToModel(px, py);
    const Vec drag = {0.5, 0, 0.2};
    Outcome o = runSlide({.mesh = grid9,
                          .view = topAt(4, 4),
                          .panel = {{"Sliding Mode", "Surface"}},
                          .px = px,
                          .py = py,
                          .path = {{px + 25, py - 10}, {px + 50, py - 20}}});
    EXPECT_EQ(o.accepts, 1);
    int moved = 0;
    for (size_t k = 0; k < o.before.size(); k++) {
        Vec d = o.moved(k);
        if (len(sub(o.before[k], hit)) > 2.0) {
            EXPECT_EQ(len(d), 0.0) << k;
        }
        if (len(d) == 0) continue;
        moved++;
        EXPECT_EQ(d[1], 0.0) << k;
        EXPECT_NEAR(d[0] * drag[2] - d[2] * drag[0], 0.0, 2e-5) << k; // parallel to the drag
        EXPECT_GT(d[0], 0.0) << k;
        EXPECT_LE(len(d), len(drag) + 1e-9) << k;
    }
    EXPECT_GT(moved, 5);
}

TEST(SlideStroke, UnselectedPointsNeverMove)
{
    // The left half (i <= 4) selected; the brush covers both halves.
    std::vector<size_t> left;
    for (int j = 0; j <= 8; j++)
        for (int i = 0; i <= 4; i++) left.push_back(j * 9 + i);
    for (const char *wrinkles : {"0", "1"}) {
        SCOPED_TRACE(std::string("Make Wrinkles ") + wrinkles);
        Outcome o = runSlide({.mesh = grid9,
                              .view = topAt(4, 4),
                              .panel = {{"Make Wrinkles", wrinkles}, {"Brush Radius", "3"}},
                              .px = kMidX + 3,
                              .py = kMidY + 3,
                              .path = {{kMidX + 40, kMidY + 3}, {kMidX + 80, kMidY + 3}},
                              .selected = left});
        int moved = 0;
        for (size_t k = 0; k < o.before.size(); k++) {
            if (k % 9 > 4)
                EXPECT_EQ(o.after[k], o.before[k]) << k;
            else
                moved += o.after[k] != o.before[k];
        }
        EXPECT_GT(moved, 0);
    }
}

TEST(SlideStroke, AClickBesideTheMeshMovesNothingAndIsNotAccepted)
{
    // The grid spans x = 0 .. 8; the press is at x = 13, the drag to x = 12.
    Outcome o =
        runSlide({.mesh = grid9, .view = topAt(10, 4), .px = kMidX + 300, .py = kMidY, .path = {{kMidX + 200, kMidY}}});
    EXPECT_EQ(o.accepts, 0);
    EXPECT_EQ(o.after, o.before);
}

TEST(SlideStroke, ADragBackToThePressWritesTheStartPositions)
{
    Outcome o = runSlide({.mesh = grid9,
                          .view = topAt(4, 4),
                          .panel = {{"Make Wrinkles", "1"}},
                          .px = kMidX + 3,
                          .py = kMidY + 3,
                          .path = {{kMidX + 60, kMidY}, {kMidX + 3, kMidY + 3}}});
    EXPECT_EQ(o.accepts, 1);
    EXPECT_EQ(o.after, o.before);
}

// ---- Wrinkles -------------------------------------------------------------------

// 12 x 12 unit quads facing +Y, point (i, j) at (i, 0, j) is point j * 13 + i.
void grid13(vhmesh::MeshStore &store) { vhmesh::buildGrid(store, 12, 12, 1.0); }

TEST(SlideStroke, MakeWrinklesRaisesACompressedRegionAndWritesTheRelaxedRim)
{
    // A drag of 1.2 to the right from (6.03, 0, 5.97) with radius 3: the
    // points ahead of the brush centre are pushed together.
    const Vec hit = {6.03, 0, 5.97};
    const int px = kMidX + 3, py = kMidY + 3;
    for (const char *wrinkles : {"0", "1"}) {
        SCOPED_TRACE(std::string("Make Wrinkles ") + wrinkles);
        Outcome o = runSlide({.mesh = grid13,
                              .view = topAt(6, 6),
                              .panel = {{"Brush Radius", "3"}, {"Make Wrinkles", wrinkles}, {"Width", "50"}},
                              .px = px,
                              .py = py,
                              .path = {{px + 60, py}, {px + 120, py}}});
        double highest = 0;
        int rimMoved = 0;
        for (size_t k = 0; k < o.before.size(); k++) {
            highest = std::max(highest, std::fabs(o.after[k][1]));
            if (len(sub(o.before[k], hit)) > 3.0 && len(o.moved(k)) > 1e-9) rimMoved++;
        }
        if (wrinkles[0] == '0') {
            EXPECT_EQ(highest, 0.0);
            EXPECT_EQ(rimMoved, 0);
        } else {
            EXPECT_GT(highest, 0.05);
            EXPECT_GT(rimMoved, 4); // points past the radius that only the relaxation moved
        }
    }
}

TEST(SlideStroke, WrinklesRiseWhereTheSlideCompressesTheSurfaceNotWhereItStretches)
{
    // The same drag of 1.2 to the right: the points ahead of the hit are
    // pushed together, those behind it pulled apart. Only the compressed
    // side wrinkles; the stretched side is only relaxed, and stays nearly
    // flat.
    const Vec hit = {6.03, 0, 5.97};
    const int px = kMidX + 3, py = kMidY + 3;
    Outcome o = runSlide({.mesh = grid13,
                          .view = topAt(6, 6),
                          .panel = {{"Brush Radius", "3"}, {"Make Wrinkles", "1"}, {"Width", "50"}},
                          .px = px,
                          .py = py,
                          .path = {{px + 60, py}, {px + 120, py}}});
    double ahead = 0, behind = 0;
    for (size_t k = 0; k < o.before.size(); k++) {
        const double height = std::fabs(o.after[k][1]), along = o.before[k][0] - hit[0];
        if (along > 0.5) ahead = std::max(ahead, height);
        if (along < -0.5) behind = std::max(behind, height);
    }
    EXPECT_GT(ahead, 0.05);
    EXPECT_LT(behind, ahead / 4);
}

// grid13 with every quad's corner list starting one corner later: the same
// surface, points and polygons in the same order.
void grid13StartingLater(vhmesh::MeshStore &store)
{
    std::vector<VhPointID> p;
    for (int j = 0; j <= 12; j++)
        for (int i = 0; i <= 12; i++) {
            const double at[3] = {(double)i, 0, (double)j};
            p.push_back(store.addPoint(1, at));
        }
    for (int j = 0; j < 12; j++)
        for (int i = 0; i < 12; i++)
            store.addPolygon(1, VH_POLY_FACE,
                             {p[(j + 1) * 13 + i], p[(j + 1) * 13 + i + 1], p[j * 13 + i + 1], p[j * 13 + i]});
}

TEST(SlideStroke, TheRelaxedResultDoesNotDependOnWhereAPolygonsCornersStart)
{
    // Each polygon's rest shape is turned by the mean turn of all its
    // corners, so naming another corner first changes nothing.
    const int px = kMidX + 3, py = kMidY + 3;
    auto stroke = [&](void (*mesh)(vhmesh::MeshStore &)) {
        return runSlide({.mesh = mesh,
                         .view = topAt(6, 6),
                         .panel = {{"Brush Radius", "3"}, {"Make Wrinkles", "1"}},
                         .px = px,
                         .py = py,
                         .path = {{px + 60, py - 40}, {px + 120, py - 30}}});
    };
    const Outcome first = stroke(grid13), later = stroke(grid13StartingLater);
    ASSERT_EQ(first.after.size(), later.after.size());
    double largest = 0;
    for (size_t k = 0; k < first.after.size(); k++) {
        largest = std::max(largest, len(first.moved(k)));
        EXPECT_LT(len(sub(first.after[k], later.after[k])), 1e-9) << k;
    }
    EXPECT_GT(largest, 0.3);
}

// 12 x 12 quads facing +Y whose columns are alternately 1 and 0.25 wide,
// from x = 0 to x = 7.5; point (i, j) is point j * 13 + i.
void unevenColumns(vhmesh::MeshStore &store)
{
    std::vector<VhPointID> p;
    for (int j = 0; j <= 12; j++)
        for (int i = 0; i <= 12; i++) {
            const double at[3] = {1.25 * (i / 2) + (i % 2), 0, (double)j};
            p.push_back(store.addPoint(1, at));
        }
    for (int j = 0; j < 12; j++)
        for (int i = 0; i < 12; i++)
            store.addPolygon(1, VH_POLY_FACE,
                             {p[j * 13 + i], p[(j + 1) * 13 + i], p[(j + 1) * 13 + i + 1], p[j * 13 + i + 1]});
}

// The relaxation weighs each polygon's pull on a corner by the inverse of
// the corner's rest distance from the polygon's centre, so on uneven columns
// the narrow quads pull their corners harder than the wide ones. Pinned: the
// result of one stroke with Make Wrinkles.
TEST(SlideStroke, OnUnevenColumnsTheRelaxedStrokeKeepsItsPinnedResult)
{
    const int px = kMidX + 3, py = kMidY + 3;
    Outcome o = runSlide({.mesh = unevenColumns,
                          .view = topAt(4, 6),
                          .panel = {{"Brush Radius", "3"}, {"Make Wrinkles", "1"}},
                          .px = px,
                          .py = py,
                          .path = {{px + 60, py - 20}, {px + 100, py - 30}}});
    const struct {
        size_t point;
        Vec at;
    } pinned[] = {{.point = 6 * 13 + 7, .at = {5.3509429593805447, 0.0091166463817664387, 6.110144640040426}},
                  {.point = 6 * 13 + 9, .at = {6.3179185965195259, 0.17087855207711125, 6.051399315288319}},
                  {.point = 4 * 13 + 8, .at = {5.1620068451778227, -0.099463991251733705, 4.0629783823158041}}};
    for (const auto &p : pinned)
        for (int c = 0; c < 3; c++) EXPECT_NEAR(o.after[p.point][c], p.at[c], 1e-9) << p.point << " axis " << c;
}

// 40 x 40 quads of side 0.25 facing +Y, point (i, j) at (i / 4, 0, j / 4) is
// point j * 41 + i.
void fineGrid41(vhmesh::MeshStore &store) { vhmesh::buildGrid(store, 40, 40, 0.25); }

TEST(SlideStroke, WrinkleRelaxationReachesOneRingOfQuadsPerSweep)
{
    // Stiffness 0 asks for 8 relaxation passes, that is 7 sweeps. The points
    // within the radius of the hit are slid; each sweep carries the
    // relaxation one ring of quads further, so exactly the points up to 7
    // rings from a slid point move. The brush spans about 10 rings, so the
    // walk's ring levels never stop the spread first.
    constexpr int n = 41, sweeps = 7;
    constexpr double radius = 2.5;
    const int px = kMidX + 3, py = kMidY + 3;
    const Vec hit = {5.03, 0, 4.97};
    Outcome o = runSlide({.mesh = fineGrid41,
                          .view = topAt(5, 5),
                          .panel = {{"Brush Radius", "2.5"}, {"Make Wrinkles", "1"}, {"Stiffness", "0"}},
                          .px = px,
                          .py = py,
                          .path = {{px + 60, py}}});
    std::vector<std::pair<int, int>> slid;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            if (len(sub(o.before[j * n + i], hit)) <= radius) slid.push_back({i, j});
    ASSERT_GT(slid.size(), 300u);
    int reachedLastRing = 0;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int rings = n;
            for (const auto &s : slid) rings = std::min(rings, std::max(std::abs(i - s.first), std::abs(j - s.second)));
            const bool moved = o.after[j * n + i] != o.before[j * n + i];
            if (rings > sweeps) {
                EXPECT_FALSE(moved) << i << ", " << j << " is " << rings << " rings out";
            }
            if (rings == sweeps) reachedLastRing += moved;
        }
    EXPECT_GT(reachedLastRing, 20);
}

TEST(SlideStroke, EveryMoveRelaxesTheSameRegionFromTheStart)
{
    // Right, then up, then right again to the first position: the mesh after
    // the third move equals the mesh after the first.
    vhtest::MeshChecks checks;
    vhsession::Session session;
    grid13(session.store());
    ASSERT_TRUE(session.setView(topAt(6, 6)));
    session.selectAll();
    std::string error;
    ASSERT_EQ(checks.activate(session, "VRK Slide", &error), 0) << error;
    for (const auto &v : PanelValues{{"Brush Radius", "3"}, {"Make Wrinkles", "1"}, {"Stiffness", "100"}})
        ASSERT_EQ(session.setPanelValue(v.first, v.second), 1);
    const int px = kMidX + 3, py = kMidY + 3;
    session.press(px, py);
    session.drag(px + 100, py);
    Positions first = positions(session.store());
    session.drag(px + 100, py - 60);
    Positions second = positions(session.store());
    session.drag(px + 100, py);
    Positions third = positions(session.store());
    session.release(px + 100, py);
    EXPECT_NE(first, second);
    EXPECT_EQ(third, first);
    checks.check(session, "stroke");
    EXPECT_TRUE(checks.problems().empty()) << checks.report();
}

// ---- Layers ----------------------------------------------------------------------

TEST(SlideStroke, PointsOfEitherLayerAreWrittenInTheirOwnLayer)
{
    // Layer 1: x from 0 to 4; layer 2: x from 4.5 to 8.5. A stroke on
    // either writes its points with their layer current (a point moved in
    // another layer than the current one is a violation the checks report).
    auto twoLayers = [](vhmesh::MeshStore &store) {
        vhmesh::FixtureOptions second;
        second.layer = 2;
        second.origin[0] = 4.5;
        store.defineLayer(2, true);
        vhmesh::buildGrid(store, 4, 8, 1.0);
        vhmesh::buildGrid(store, 4, 8, 1.0, second);
    };
    struct Case {
        int px;
        size_t first, last; // the layer's points
    };
    const Case cases[] = {{.px = kMidX - 197, .first = 0, .last = 45}, {.px = kMidX + 253, .first = 45, .last = 90}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        const int py = kMidY + 3;
        Outcome o = runSlide({.mesh = twoLayers,
                              .view = topAt(4, 4),
                              .panel = {{"Brush Radius", "1.5"}},
                              .px = c.px,
                              .py = py,
                              .path = {{c.px + 40, py - 20}}});
        int moved = 0;
        for (size_t k = 0; k < o.before.size(); k++) {
            if (o.after[k] == o.before[k]) continue;
            EXPECT_TRUE(k >= c.first && k < c.last) << k;
            moved++;
        }
        EXPECT_GT(moved, 3);
    }
}

// ---- Curved surfaces ------------------------------------------------------------

// Open cylinder band round the Y axis: 16 segments, 6 rings of height 0.5,
// radius 2, from y = 0 to y = 3; point (s, r) is point r * 16 + s at angle
// 2 pi s / 16.
constexpr int kSegments = 16;
constexpr double kBandRadius = 2.0;
void band(vhmesh::MeshStore &store) { vhmesh::buildCylinderBand(store, kSegments, 6, kBandRadius, 3.0); }

vhsession::View frontAt(double x, double y)
{
    const double centre[3] = {x, y, 0};
    return vhsession::View::front(centre, kScale, 640, 480);
}

// Distance of p from the band's facet at its angle (0 on the facet), and
// its distance from the round surface.
double offFacet(const Vec &p)
{
    double a = std::atan2(p[2], p[0]);
    if (a < 0) a += 2 * kPi;
    const double step = 2 * kPi / kSegments;
    double mid = (std::floor(a / step) + 0.5) * step;
    return std::hypot(p[0], p[2]) * std::cos(a - mid) - kBandRadius * std::cos(step / 2);
}
double offRound(const Vec &p) { return std::fabs(std::hypot(p[0], p[2]) - kBandRadius); }

TEST(SlideStroke, OnACylinderPointsSlideRoundItOnItsFacets)
{
    // The front view sees the band's near side (z = -2); a drag of 1.2 to
    // the right carries the points round the band, over several facets.
    const int px = kMidX + 3, py = kMidY - 3;
    for (const char *mode : {"Projection", "Surface"}) {
        SCOPED_TRACE(mode);
        Outcome o = runSlide({.mesh = band,
                              .view = frontAt(0, 1.5),
                              .panel = {{"Brush Radius", "1.5"}, {"Sliding Mode", mode}},
                              .px = px,
                              .py = py,
                              .path = {{px + 60, py}, {px + 120, py}}});
        EXPECT_EQ(o.accepts, 1);
        int moved = 0;
        for (size_t k = 0; k < o.before.size(); k++) {
            if (len(o.moved(k)) < 1e-9) continue;
            moved++;
            EXPECT_NEAR(offFacet(o.after[k]), 0.0, 1e-9) << k;
            // Round the band, not up or down it.
            EXPECT_NEAR(o.after[k][1], o.before[k][1], 0.02) << k;
        }
        EXPECT_GT(moved, 5);
        // The point nearest the press (0, 1.5, -2) went farthest: by about the
        // drag's 1.2 along the surface.
        const size_t front = 3 * kSegments + 12;
        EXPECT_NEAR(o.before[front][2], -2.0, 1e-12);
        EXPECT_GT(len(o.moved(front)), mode[0] == 'P' ? 1.0 : 0.5);
    }
}

TEST(SlideStroke, SmoothSlidingBringsSlidPointsCloserToTheRoundSurface)
{
    const int px = kMidX + 3, py = kMidY - 3;
    double off[2] = {0, 0};
    for (int smooth = 0; smooth < 2; smooth++) {
        Outcome o = runSlide({.mesh = band,
                              .view = frontAt(0, 1.5),
                              .panel = {{"Brush Radius", "1.5"}, {"Smooth Sliding", smooth ? "1" : "0"}},
                              .px = px,
                              .py = py,
                              .path = {{px + 37, py}}});
        int moved = 0;
        for (size_t k = 0; k < o.before.size(); k++) {
            if (len(o.moved(k)) < 1e-9) continue;
            moved++;
            off[smooth] += offRound(o.after[k]);
            if (smooth) {
                EXPECT_LE(offRound(o.after[k]), 0.04) << k; // a facet's middle lies 0.039 inside
            }
        }
        EXPECT_GT(moved, 5);
    }
    EXPECT_LT(off[1], 0.5 * off[0]);
}

TEST(SlideStroke, ADragPastAnOpenBorderLeavesTheSurfaceStraight)
{
    // Up the band's near side and past its top rim at y = 3: the points go on
    // straight up, off the surface, by the rest of their distance.
    const int px = kMidX + 3, py = kMidY - 103; // (0.03, 2.53, -2)
    const double drag = 1.5;
    Outcome o =
        runSlide({.mesh = band, .view = frontAt(0, 1.5), .px = px, .py = py, .path = {{px, py - 75}, {px, py - 150}}});
    int above = 0;
    for (size_t k = 0; k < o.before.size(); k++) {
        Vec d = o.moved(k);
        if (len(d) < 1e-9) continue;
        EXPECT_GT(d[1], 0.0) << k;
        if (o.after[k][1] > 3.0 + 1e-6) {
            above++;
            EXPECT_GT(std::hypot(o.after[k][0], o.after[k][2]), kBandRadius * std::cos(kPi / kSegments) - 1e-3) << k;
            EXPECT_LT(std::hypot(o.after[k][0], o.after[k][2]), kBandRadius + 1e-3) << k;
        }
    }
    EXPECT_GT(above, 2);
    // The rim point above the press (0, 3, -2) leaves at once, by the whole
    // drag times its weight. Its distance from the hit over the unrolled
    // band: 0.47 up and 0.03 / cos(11.25 deg) along its facet.
    const size_t rim = 6 * kSegments + 12;
    double weight = smoothFalloff(std::hypot(0.03 / std::cos(kPi / kSegments), 0.47), 2.0);
    EXPECT_NEAR(len(o.moved(rim)), drag * weight, 1e-6);
    EXPECT_GT(o.after[rim][1], 3.0);

    // Surface mode leaves the band there too.
    Outcome s = runSlide({.mesh = band,
                          .view = frontAt(0, 1.5),
                          .panel = {{"Sliding Mode", "Surface"}},
                          .px = px,
                          .py = py,
                          .path = {{px, py - 75}, {px, py - 150}}});
    int left = 0;
    for (size_t k = 0; k < s.before.size(); k++) left += s.after[k][1] > 3.0 + 1e-6;
    EXPECT_GT(left, 0);
}

// Cone: apex (0, 2, 0), base radius 2 at y = 0, 16 segments and 4 rings;
// point 0 is the apex, point 1 + (r - 1) * 16 + s lies on ring r (radius
// r / 2, height 2 - r / 2) at angle 2 pi s / 16. Facets face up and out.
constexpr int kConeRings = 4;
void cone(vhmesh::MeshStore &store)
{
    std::vector<VhPointID> pts;
    const double apex[3] = {0, 2, 0};
    pts.push_back(store.addPoint(1, apex));
    for (int r = 1; r <= kConeRings; r++)
        for (int s = 0; s < kSegments; s++) {
            double a = 2 * kPi * s / kSegments, rad = r * 0.5;
            const double p[3] = {rad * std::cos(a), 2 - rad, rad * std::sin(a)};
            pts.push_back(store.addPoint(1, p));
        }
    auto at = [&](int r, int s) { return r == 0 ? pts[0] : pts[1 + (r - 1) * kSegments + s % kSegments]; };
    for (int s = 0; s < kSegments; s++) store.addPolygon(1, VH_POLY_FACE, {at(0, s), at(1, s + 1), at(1, s)});
    for (int r = 1; r < kConeRings; r++)
        for (int s = 0; s < kSegments; s++)
            store.addPolygon(1, VH_POLY_FACE, {at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
}

// Distance of p from the plane of the cone's facet over its angle and height.
double offCone(const Vec &p)
{
    double a = std::atan2(p[2], p[0]);
    if (a < 0) a += 2 * kPi;
    const double step = 2 * kPi / kSegments;
    int s = (int)std::floor(a / step);
    int r = std::min(kConeRings - 1, std::max(0, (int)std::floor((2 - p[1]) * 2)));
    auto ring = [&](int rr, int ss) {
        double rad = rr * 0.5, b = step * ss;
        return Vec{rad * std::cos(b), 2 - rad, rad * std::sin(b)};
    };
    Vec c0 = ring(r + 1, s), c1 = ring(r + 1, s + 1), c2 = r == 0 ? Vec{0, 2, 0} : ring(r, s);
    Vec u = sub(c1, c0), v = sub(c2, c0);
    Vec n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    Vec d = sub(p, c0);
    return std::fabs(n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / len(n);
}

TEST(SlideStroke, OverAConeTipPointsStayOnTheFacets)
{
    // From just beside the tip, seen from above, across it and beyond.
    const double centre[3] = {0, 2, 0};
    const int px = kMidX + 3, py = kMidY + 3;
    for (const char *mode : {"Projection", "Surface"}) {
        SCOPED_TRACE(mode);
        Outcome o = runSlide({.mesh = cone,
                              .view = vhsession::View::top(centre, kScale, 640, 480),
                              .panel = {{"Brush Radius", "1.2"}, {"Sliding Mode", mode}},
                              .px = px,
                              .py = py,
                              .path = {{px + 40, py - 10}, {px + 90, py - 30}}});
        EXPECT_EQ(o.accepts, 1);
        int moved = 0;
        for (size_t k = 0; k < o.before.size(); k++) {
            if (len(o.moved(k)) < 1e-9) continue;
            moved++;
            if (o.after[k][1] > 1e-9) {
                EXPECT_LT(offCone(o.after[k]), 1e-9) << k;
            }
        }
        EXPECT_GT(moved, 10);
    }
}

// ---- Clicks exactly on a side or a corner ----------------------------------------

// The four drags of 40 pixels, as pixel steps (screen y grows downwards).
struct PixelDrag {
    const char *name;
    int dx, dy;
};
constexpr PixelDrag kFourDrags[] = {
    {.name = "right", .dx = 40, .dy = 0},
    {.name = "left", .dx = -40, .dy = 0},
    {.name = "up", .dx = 0, .dy = -40},
    {.name = "down", .dx = 0, .dy = 40},
};

// Cosine between a displacement seen on the screen (its components along
// the view's right and up axes) and a pixel drag.
double screenCosine(const Vec &d, const Vec &right, const Vec &up, const PixelDrag &drag)
{
    const double x = d[0] * right[0] + d[1] * right[1] + d[2] * right[2];
    const double y = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
    return (x * drag.dx - y * drag.dy) / (std::hypot(x, y) * std::hypot(drag.dx, drag.dy));
}

TEST(SlideStroke, SurfaceModeFollowsTheDragFromAClickOnASideOrACorner)
{
    const Vec right = {1, 0, 0}, topUp = {0, 0, 1}, frontUp = {0, 1, 0};
    struct Case {
        const char *name;
        std::function<void(vhmesh::MeshStore &)> mesh;
        vhsession::View view;
        Vec up; // the view's up axis in the model
        int px, py;
    };
    const Case cases[] = {
        {.name = "grid point (4, 4)", .mesh = grid9, .view = topAt(4, 4), .up = topUp, .px = kMidX, .py = kMidY},
        {.name = "grid edge at (4.5, 4)",
         .mesh = grid9,
         .view = topAt(4, 4),
         .up = topUp,
         .px = kMidX + 50,
         .py = kMidY},
        // Every grid quad is charted as two triangles split from (i, j) to
        // (i + 1, j + 1).
        {.name = "quad diagonal at (4.3, 4.3)",
         .mesh = grid9,
         .view = topAt(4, 4),
         .up = topUp,
         .px = kMidX + 30,
         .py = kMidY - 30},
        // The band's vertical edge at x = 0 (to within rounding), z = -2.
        {.name = "cylinder's vertical edge",
         .mesh = band,
         .view = frontAt(0, 1.5),
         .up = frontUp,
         .px = kMidX,
         .py = kMidY - 3},
    };
    for (const Case &c : cases)
        for (const PixelDrag &drag : kFourDrags) {
            SCOPED_TRACE(std::string(c.name) + ", drag " + drag.name);
            Outcome o =
                runSlide({.mesh = c.mesh,
                          .view = c.view,
                          .panel = {{"Sliding Mode", "Surface"}},
                          .px = c.px,
                          .py = c.py,
                          .path = {{c.px + drag.dx / 2, c.py + drag.dy / 2}, {c.px + drag.dx, c.py + drag.dy}}});
            EXPECT_EQ(o.accepts, 1);
            int moved = 0;
            for (size_t k = 0; k < o.before.size(); k++) {
                if (len(o.moved(k)) < 1e-9) continue;
                moved++;
                EXPECT_GT(screenCosine(o.moved(k), right, c.up, drag), 0.9) << k;
            }
            EXPECT_GT(moved, 5);
        }
}

TEST(SlideStroke, APointExactlyAtTheHitSlidesTheWholeDrag)
{
    // A brush smaller than the grid takes only the point under the click,
    // (4, 0, 4), point 40, at weight 1: it slides by the drag's 0.4.
    const size_t hitPoint = 4 * 9 + 4;
    for (const char *mode : {"Projection", "Surface"})
        for (const PixelDrag &drag : kFourDrags) {
            SCOPED_TRACE(std::string(mode) + ", drag " + drag.name);
            Outcome o = runSlide({.mesh = grid9,
                                  .view = topAt(4, 4),
                                  .panel = {{"Brush Radius", "0.2"}, {"Sliding Mode", mode}},
                                  .px = kMidX,
                                  .py = kMidY,
                                  .path = {{kMidX + drag.dx, kMidY + drag.dy}}});
            EXPECT_EQ(o.accepts, 1);
            for (size_t k = 0; k < o.before.size(); k++)
                if (k != hitPoint) {
                    EXPECT_EQ(o.after[k], o.before[k]) << k;
                }
            EXPECT_NEAR(len(o.moved(hitPoint)), 0.4, 1e-6);
            EXPECT_GT(screenCosine(o.moved(hitPoint), {1, 0, 0}, {0, 0, 1}, drag), 0.9);
        }
}

// ---- Every catalogue mesh in Surface mode with wrinkles --------------------------------

// The catalogue sweep runs every tool with its default options; this runs
// Slide's other paths (the chart, Smooth Sliding, the wrinkle relaxation)
// over the same awkward meshes, all selected, with the same press and drags.
TEST(SlideStroke, SurfaceModeWithWrinklesKeepsEveryCatalogueMeshSound)
{
    const int w = 320, h = 240, cx = w / 2, cy = h / 2;
    for (const vhtest::CatalogueMesh &mesh : vhtest::meshCatalogue()) {
        SCOPED_TRACE(mesh.name);
        vhtest::MeshChecks checks;
        vhsession::Session session;
        ASSERT_TRUE(mesh.build(session.store()));
        session.selectAll();
        ASSERT_TRUE(session.setView(vhtest::frameView(session.store(), vhsession::ViewKind::Perspective, w, h)));
        std::string error;
        ASSERT_EQ(checks.activate(session, "VRK Slide", &error), 0) << error;
        for (const auto &v : PanelValues{{"Sliding Mode", "Surface"},
                                         {"Make Wrinkles", "1"},
                                         {"Smooth Sliding", "1"},
                                         {"Stiffness", "100"},
                                         {"Width", "0"}})
            ASSERT_EQ(session.setPanelValue(v.first, v.second), 1);
        session.press(cx + 3, cy + 2);
        for (int step = 1; step <= 4; ++step) session.drag(cx + 3 + step * w * 4 / 10 / 4, cy + 2 + step);
        for (int step = 1; step <= 8; ++step)
            session.drag(cx + 3 + w * 4 / 10 - step * w * 8 / 10 / 8, cy + 6 - step * 3);
        session.release(cx + 3 - w * 4 / 10, cy - 18);
        session.drop();
        checks.check(session, "stroke");
        EXPECT_TRUE(checks.problems().empty()) << checks.report();
    }
}

} // namespace
