// VRK Topology through the stand-in host's sessions: strokes drawn over
// background meshes become new polygons in the foreground, with the mesh
// checks after every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "checked_session.h"
#include "fixtures.h"
#include "session.h"

namespace {

using vhmesh::MeshStore;
using vhsession::View;
using vhsession::ViewKind;

constexpr int kBackgroundLayer = 2;
constexpr int kWidth = 400, kHeight = 400;
constexpr unsigned long kIdType = 0x8002;

struct V3 {
    double x, y, z;
};

V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }

V3 positionOf(const MeshStore &store, VhPointID p)
{
    double v[3] = {NAN, NAN, NAN};
    store.pointPosition(p, v);
    return {v[0], v[1], v[2]};
}

V3 normalOf(const MeshStore &store, VhPolygonID poly)
{
    double n[3] = {0, 0, 0};
    store.polygonNormal(poly, n);
    return {n[0], n[1], n[2]};
}

// Backgrounds, built on layer 2.
vhmesh::FixtureOptions onBackground()
{
    vhmesh::FixtureOptions o;
    o.layer = kBackgroundLayer;
    return o;
}

// Flat: 10 by 10 quads of side 0.2 in the XZ plane from (0, 0, 0) to
// (2, 0, 2), facing +Y.
void flatGrid(MeshStore &store) { vhmesh::buildGrid(store, 10, 10, 0.2, onBackground()); }

// A session with a background and VRK Topology active, seen in a view of
// the background (Top looks down -Y at it).
struct Sketch {
    vhtest::MeshChecks checks; // outlives the session's use of the tool
    vhsession::Session session;
    View view;

    Sketch(const std::function<void(MeshStore &)> &background, ViewKind kind)
    {
        MeshStore &store = session.store();
        store.defineLayer(kBackgroundLayer, false);
        background(store);
        view = vhtest::frameView(store, kind, kWidth, kHeight);
        EXPECT_TRUE(session.setView(view));
        std::string error;
        EXPECT_EQ(checks.activate(session, "VRK Topology", &error), VH_AFUNC_OK) << error;
    }

    MeshStore &store() { return session.store(); }

    std::pair<int, int> pixel(V3 p)
    {
        const double v[3] = {p.x, p.y, p.z};
        int px = -1, py = -1;
        EXPECT_TRUE(session.pixelOf(v, &px, &py));
        return {px, py};
    }

    // A stroke from a to b (model points, shown by their pixels) in `steps`
    // drag steps.
    void line(V3 a, V3 b, int steps = 12, int flags = 0)
    {
        const std::pair<int, int> from = pixel(a), to = pixel(b);
        std::vector<std::pair<int, int>> path;
        for (int k = 1; k <= steps; ++k)
            path.push_back({from.first + (to.first - from.first) * k / steps,
                            from.second + (to.second - from.second) * k / steps});
        session.stroke(from.first, from.second, path, flags);
        checks.check(session, "stroke");
    }

    std::vector<VhPolygonID> made() { return store().polygons(VH_LAYERS_FG); }

    // The strokes as the last draw showed them: one polyline per move-to.
    std::vector<std::vector<V3>> drawnStrokes()
    {
        std::vector<std::vector<V3>> out;
        for (const vhost::DrawCall &c : session.lastDraw()) {
            if (c.kind == vhost::DrawCall::MoveTo) out.emplace_back();
            if ((c.kind == vhost::DrawCall::MoveTo || c.kind == vhost::DrawCall::LineTo) && !out.empty())
                out.back().push_back({c.pos[0], c.pos[1], c.pos[2]});
        }
        return out;
    }

    void finish()
    {
        session.drop();
        checks.check(session, "drop");
        EXPECT_TRUE(checks.problems().empty()) << checks.report();
        EXPECT_TRUE(session.buildErrors().empty());
    }
};

// Where the strokes of drawHash run: off the grid's edges.
const double kHashAt[3] = {0.7, 1.1, 1.3};

// `count` strokes each way over the flat grid; `reverseH`/`reverseV` draw
// the horizontal or vertical ones the other way round.
void drawHash(Sketch &s, bool reverseH, bool reverseV, int count = 2)
{
    auto at = [count](int i) { return count == 2 ? kHashAt[2 * i] : kHashAt[i]; };
    for (int i = 0; i < count; ++i) {
        V3 a = {0.3, 0, at(i)}, b = {1.7, 0, at(i)};
        if (reverseH) std::swap(a, b);
        s.line(a, b);
    }
    for (int i = 0; i < count; ++i) {
        V3 a = {at(i), 0, 1.7}, b = {at(i), 0, 0.3};
        if (reverseV) std::swap(a, b);
        s.line(a, b);
    }
}

// A # of strokes makes one quad through the four crossings, facing the
// viewer as the background does, with one new point per crossing; three
// strokes each way make four quads on nine shared points. Whichever way the
// strokes run, in an orthographic and in a perspective view.
TEST(TopologySession, CrossedStrokesMakeQuadsFacingTheViewer)
{
    struct Case {
        ViewKind kind;
        bool reverseH, reverseV;
        int perSide;
    } const cases[] = {
        {ViewKind::Top, false, false, 2},         {ViewKind::Top, true, false, 2},
        {ViewKind::Top, false, true, 2},          {ViewKind::Top, true, true, 2},
        {ViewKind::Perspective, false, false, 2}, {ViewKind::Perspective, true, true, 2},
        {ViewKind::Top, false, false, 3},         {ViewKind::Perspective, true, false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(vhsession::viewKindName(c.kind)) + (c.reverseH ? " H reversed" : "") +
                     (c.reverseV ? " V reversed" : "") + " " + std::to_string(c.perSide) + " per side");
        Sketch s(flatGrid, c.kind);
        drawHash(s, c.reverseH, c.reverseV, c.perSide);
        const size_t cells = (size_t)(c.perSide - 1) * (c.perSide - 1);
        const std::vector<VhPolygonID> made = s.made();
        ASSERT_EQ(made.size(), cells);
        EXPECT_EQ(s.store().pointCount(VH_LAYERS_FG), (size_t)c.perSide * c.perSide);
        for (VhPolygonID q : made) {
            EXPECT_EQ(s.store().polygonCorners(q).size(), 4u);
            EXPECT_EQ(s.store().polygonType(q), VH_POLY_FACE);
            // Facing the viewer like the background: normal +Y.
            const V3 n = normalOf(s.store(), q);
            EXPECT_GT(n.y, 0.999);
            for (VhPointID p : s.store().polygonCorners(q)) EXPECT_NEAR(positionOf(s.store(), p).y, 0, 1e-9);
        }
        if (c.kind == ViewKind::Top && c.perSide == 2) {
            // The corners are the crossings, to within the pixel grid.
            std::vector<VhPointID> corners = s.store().polygonCorners(made[0]);
            for (VhPointID p : corners) {
                const V3 v = positionOf(s.store(), p);
                const double dx = std::min(std::fabs(v.x - 0.7), std::fabs(v.x - 1.3));
                const double dz = std::min(std::fabs(v.z - 0.7), std::fabs(v.z - 1.3));
                EXPECT_LT(dx, 0.01);
                EXPECT_LT(dz, 0.01);
            }
        }
        s.finish();
    }
}

// Three strokes each way in drag steps of 5 pixels, on pixel rows and
// columns 20 pixels apart: each crossing lies on a step end of the vertical
// stroke, and of the horizontal one too unless its steps are shifted. Over
// a sphere in a Top view, and in a perspective view looking straight down
// at the flat grid (its screen turned against the grid, so that the strokes'
// points round), at sizes 1000 times apart: each crossing counts once, and
// the strokes make four quads on nine points.
TEST(TopologySession, StrokesCrossingAtTheirStepEndsMakeEveryQuad)
{
    struct Case {
        const char *name;
        ViewKind kind;       // Top: over a sphere; Perspective: over the flat grid
        double size;         // the background's size, 1 for the unit sphere and the grid of side 2
        int horizontalShift; // pixels the horizontal strokes' steps are shifted by
    } const cases[] = {
        {"top, sphere, both at step ends", ViewKind::Top, 1, 0},
        {"top, sphere, the vertical ones' step ends", ViewKind::Top, 1, 3},
        {"top, sphere 1000 times larger, both", ViewKind::Top, 1000, 0},
        {"perspective, grid 1000 times larger, both", ViewKind::Perspective, 1000, 0},
        {"perspective, grid 1000 times larger, the vertical ones'", ViewKind::Perspective, 1000, 3},
        {"perspective, grid 100 times smaller, the vertical ones'", ViewKind::Perspective, 0.01, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool sphere = c.kind == ViewKind::Top;
        Sketch s(
            [&c, sphere](MeshStore &store) {
                if (sphere)
                    vhmesh::buildUvSphere(store, 16, 8, c.size, onBackground());
                else
                    vhmesh::buildGrid(store, 10, 10, 0.2 * c.size, onBackground());
            },
            c.kind);
        const V3 middle = sphere ? V3{0.05 * c.size, 0, 0.05 * c.size} : V3{1.1 * c.size, 0, 1.1 * c.size};
        if (!sphere) {
            const double camera[3] = {middle.x, 4 * c.size, middle.z}, target[3] = {middle.x, 0, middle.z};
            s.view = View::perspective(camera, target, 40, kWidth, kHeight);
            s.view.up[0] = 1;
            s.view.up[1] = 0;
            s.view.up[2] = 2;
            ASSERT_TRUE(s.session.setView(s.view));
        }
        const std::pair<int, int> mid = s.pixel(middle);
        for (int row : {-20, 0, 20}) {
            std::vector<std::pair<int, int>> path;
            for (int k = 1; k <= 16; ++k)
                path.push_back({mid.first - 40 + c.horizontalShift + 5 * k, mid.second + row});
            s.session.stroke(mid.first - 40 + c.horizontalShift, mid.second + row, path);
        }
        for (int column : {-20, 0, 20}) {
            std::vector<std::pair<int, int>> path;
            for (int k = 1; k <= 16; ++k) path.push_back({mid.first + column, mid.second - 40 + 5 * k});
            s.session.stroke(mid.first + column, mid.second - 40, path);
        }
        s.checks.check(s.session, "strokes");
        const std::vector<VhPolygonID> made = s.made();
        EXPECT_EQ(made.size(), 4u);
        EXPECT_EQ(s.store().pointCount(VH_LAYERS_FG), 9u);
        for (VhPolygonID q : made) EXPECT_EQ(s.store().polygonCorners(q).size(), 4u);
        s.finish();
    }
}

// A stroke exactly along a row of the grid's edges (pixel row 200 of a Top
// view centred on the line z = 1) lies on the quads on its right, with a
// point at every edge it passes; crossed by three strokes and beside two
// more it closes all four quads, whichever way each stroke runs and whether
// it is drawn first or last.
TEST(TopologySession, AStrokeAlongGridEdgesKeepsItsPoints)
{
    for (bool reverseAlong : {false, true})
        for (bool reverseAcross : {false, true})
            for (bool alongLast : {false, true}) {
                SCOPED_TRACE(std::string(reverseAlong ? "along right to left" : "along left to right") +
                             (reverseAcross ? ", across upwards" : ", across downwards") +
                             (alongLast ? ", drawn last" : ", drawn first"));
                Sketch s([](MeshStore &store) { vhmesh::buildGrid(store, 8, 8, 0.25, onBackground()); }, ViewKind::Top);
                const double centre[3] = {1, 0, 1};
                s.view = View::top(centre, 0.01, kWidth, kHeight);
                ASSERT_TRUE(s.session.setView(s.view));
                auto stroke = [&s](std::pair<int, int> from, std::pair<int, int> to, bool reverse) {
                    if (reverse) std::swap(from, to);
                    std::vector<std::pair<int, int>> path;
                    for (int k = 1; k <= 16; ++k)
                        path.push_back({from.first + (to.first - from.first) * k / 16,
                                        from.second + (to.second - from.second) * k / 16});
                    s.session.stroke(from.first, from.second, path);
                };
                // Grid lines lie on pixels 100 + 25 k; the other strokes and
                // their steps keep off them and off each other.
                if (!alongLast) stroke({122, 200}, {282, 200}, reverseAlong);
                for (int row : {160, 240}) stroke({122, row}, {282, row}, false);
                for (int column : {160, 190, 230}) stroke({column, 127}, {column, 287}, reverseAcross);
                if (alongLast) stroke({122, 200}, {282, 200}, reverseAlong);
                s.checks.check(s.session, "strokes");
                const std::vector<std::vector<V3>> strokes = s.drawnStrokes();
                ASSERT_EQ(strokes.size(), 6u);
                const std::vector<V3> &along = strokes[alongLast ? 5 : 0];
                EXPECT_EQ(along.size(), 17u + 7u); // the press, the step ends and the seven edges passed
                for (V3 p : along) {
                    EXPECT_EQ(p.z, 1.0);
                    EXPECT_EQ(p.y, 0.0);
                }
                EXPECT_EQ(s.made().size(), 4u);
                EXPECT_EQ(s.store().pointCount(VH_LAYERS_FG), 9u);
                s.finish();
            }
}

// A # over a square of two triangles, one corner of the # exactly on their
// diagonal (pixel (200, 200) of a Top view centred on (1, 0, 1)), where both
// strokes pass from one triangle to the other: the crossing counts once and
// the # makes its quad, whichever way the strokes cross the diagonal and
// whichever is drawn first.
TEST(TopologySession, ACrossingExactlyOnAnEdgeBetweenPolygonsCountsOnce)
{
    for (bool upwards : {false, true})
        for (bool verticalFirst : {false, true}) {
            SCOPED_TRACE(std::string(upwards ? "vertical strokes upwards" : "vertical strokes downwards") +
                         (verticalFirst ? ", drawn first" : ", drawn last"));
            Sketch s(
                [](MeshStore &store) {
                    VhPointID c[4];
                    const double xz[4][2] = {{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}};
                    for (int k = 0; k < 4; ++k) {
                        const double p[3] = {xz[k][0], 0, xz[k][1]};
                        c[k] = store.addPoint(kBackgroundLayer, p);
                    }
                    store.addPolygon(kBackgroundLayer, VH_POLY_FACE, {c[0], c[1], c[2]});
                    store.addPolygon(kBackgroundLayer, VH_POLY_FACE, {c[0], c[2], c[3]});
                },
                ViewKind::Top);
            const double centre[3] = {1, 0, 1};
            s.view = View::top(centre, 0.01, kWidth, kHeight);
            ASSERT_TRUE(s.session.setView(s.view));
            auto stroke = [&s](std::pair<int, int> from, std::pair<int, int> to) {
                std::vector<std::pair<int, int>> path;
                for (int k = 1; k <= 9; ++k)
                    path.push_back({from.first + (to.first - from.first) * k / 9,
                                    from.second + (to.second - from.second) * k / 9});
                s.session.stroke(from.first, from.second, path);
            };
            auto horizontals = [&] {
                for (int row : {170, 200}) stroke({155, row}, {245, row});
            };
            auto verticals = [&] {
                for (int column : {170, 200}) stroke({column, upwards ? 245 : 155}, {column, upwards ? 155 : 245});
            };
            if (verticalFirst) verticals();
            horizontals();
            if (!verticalFirst) verticals();
            s.checks.check(s.session, "strokes");
            ASSERT_EQ(s.made().size(), 1u);
            EXPECT_EQ(s.store().polygonCorners(s.made()[0]).size(), 4u);
            EXPECT_EQ(s.store().pointCount(VH_LAYERS_FG), 4u);
            s.finish();
        }
}

// A # with a diagonal cutting its top right corner (a pentagon and a
// triangle), three strokes crossing pairwise (a triangle), two strokes
// crossing twice (a cell of two crossings: nothing), a stroke crossing itself
// once (nothing). No drag step of one stroke ends on another stroke.
void drawCutHash(Sketch &s)
{
    drawHash(s, false, false);
    s.line({0.9, 0, 1.5}, {1.5, 0, 0.9}, 11);
}

void drawTriangle(Sketch &s)
{
    s.line({0.3, 0, 0.7}, {1.7, 0, 0.7});
    s.line({0.5, 0, 0.5}, {1.3, 0, 1.7}, 11);
    s.line({1.5, 0, 0.5}, {0.8, 0, 1.7}, 13);
}

void drawLens(Sketch &s)
{
    // A straight stroke, and a bent one crossing it twice.
    s.line({0.3, 0, 0.9}, {1.7, 0, 0.9});
    const std::pair<int, int> a = s.pixel({0.5, 0, 1.3}), b = s.pixel({1.0, 0, 0.5}), c = s.pixel({1.5, 0, 1.3});
    s.session.stroke(a.first, a.second,
                     {{(a.first + b.first) / 2, (a.second + b.second) / 2},
                      b,
                      {(b.first + c.first) / 2 + 1, (b.second + c.second) / 2},
                      c});
}

void drawLoop(Sketch &s)
{
    // Right, up, left, then down through the first leg.
    const std::pair<int, int> a = s.pixel({0.5, 0, 0.9}), b = s.pixel({1.5, 0, 0.9}), c = s.pixel({1.5, 0, 1.5}),
                              d = s.pixel({1.0, 0, 1.5}), e = s.pixel({1.0, 0, 0.5});
    s.session.stroke(a.first, a.second, {b, c, d, e});
}

// Each cell takes the Type chosen in the panel, also when Type changes after
// the strokes: Faces, SubPatches (a FACE above 4 corners) or CC Patches.
TEST(TopologySession, CellsTakeTheChosenTypeAndLimits)
{
    struct Made {
        size_t corners;
        uint32_t type;
        bool operator<(const Made &o) const { return corners != o.corners ? corners < o.corners : type < o.type; }
        bool operator==(const Made &o) const { return corners == o.corners && type == o.type; }
    };
    struct Case {
        const char *name;
        void (*draw)(Sketch &);
        const char *type;
        std::vector<Made> want; // sorted
    } const cases[] = {
        {"hash", [](Sketch &s) { drawHash(s, false, false); }, "Faces", {{4, VH_POLY_FACE}}},
        {"hash", [](Sketch &s) { drawHash(s, false, false); }, "SubPatches", {{4, VH_POLY_PTCH}}},
        {"hash", [](Sketch &s) { drawHash(s, false, false); }, "CC Patches", {{4, VH_POLY_SUBD}}},
        {"cut hash", drawCutHash, "SubPatches", {{3, VH_POLY_PTCH}, {5, VH_POLY_FACE}}},
        {"cut hash", drawCutHash, "CC Patches", {{3, VH_POLY_SUBD}, {5, VH_POLY_SUBD}}},
        {"three strokes", drawTriangle, "Faces", {{3, VH_POLY_FACE}}},
        {"two strokes crossing twice", drawLens, "Faces", {}},
        {"loop", drawLoop, "Faces", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as " + c.type);
        Sketch s(flatGrid, ViewKind::Top);
        c.draw(s);
        EXPECT_EQ(s.session.setPanelValue("Type", c.type), 1);
        std::vector<Made> got;
        for (VhPolygonID q : s.made()) got.push_back({s.store().polygonCorners(q).size(), s.store().polygonType(q)});
        std::sort(got.begin(), got.end());
        EXPECT_TRUE(got == c.want) << got.size() << " polygons";
        s.finish();
    }
}

// One stroke along the grid between its edges: a point where it enters each
// polygon and one at each drag step's end, where the next step's start
// merges with it.
TEST(TopologySession, StrokePointsAtEveryEdgeCrossedAndEveryStepEnd)
{
    Sketch s(flatGrid, ViewKind::Top);
    // The grid's edges lie on pixels 80 + 24k; the steps end off them.
    ASSERT_EQ(s.pixel({0.2, 0, 0.5}).first, 104);
    std::vector<std::pair<int, int>> path;
    for (int px = 112; px <= 302; px += 19) path.push_back({px, 260});
    s.session.stroke(93, 260, path);
    const std::vector<std::vector<V3>> strokes = s.drawnStrokes();
    ASSERT_EQ(strokes.size(), 1u);
    const std::vector<V3> &points = strokes[0];
    EXPECT_EQ(points.size(), 1 + 9 + path.size());
    for (int k = 1; k <= 9; ++k)
        EXPECT_TRUE(std::any_of(points.begin(), points.end(), [k](V3 p) { return std::fabs(p.x - 0.2 * k) < 1e-6; }))
            << "edge x = " << 0.2 * k;
    for (size_t i = 1; i < points.size(); ++i) EXPECT_GT(points[i].x, points[i - 1].x + 1e-3);
    for (V3 p : points) EXPECT_NEAR(p.z, 0.5, 1e-6);
    s.finish();
}

// Where the visible background has a gap the stroke ends and another begins
// beyond it; the part behind a nearer polygon is dropped, and the stroke
// goes on on the farther surface where it shows.
TEST(TopologySession, StrokesBreakAtGapsAndSkipHiddenParts)
{
    // With a foreground polygon made between the two planes, the background
    // points no longer come from the host in one run of ids.
    for (const bool foregroundBetween : {false, true}) {
        SCOPED_TRACE(foregroundBetween ? "two planes side by side, a foreground polygon made between them"
                                       : "two planes side by side");
        Sketch s(
            [foregroundBetween](MeshStore &store) {
                vhmesh::FixtureOptions o = onBackground();
                vhmesh::buildGrid(store, 4, 10, 0.2, o);
                if (foregroundBetween) {
                    vhmesh::FixtureOptions front;
                    front.origin[1] = -5;
                    vhmesh::buildGrid(store, 1, 1, 0.2, front);
                }
                o.origin[0] = 1.2;
                vhmesh::buildGrid(store, 4, 10, 0.2, o);
            },
            ViewKind::Top);
        s.line({0.1, 0, 1.1}, {1.9, 0, 1.1});
        const std::vector<std::vector<V3>> strokes = s.drawnStrokes();
        ASSERT_EQ(strokes.size(), 2u);
        for (V3 p : strokes[0]) EXPECT_LE(p.x, 0.8 + 1e-6);
        for (V3 p : strokes[1]) EXPECT_GE(p.x, 1.2 - 1e-6);
        EXPECT_NEAR(strokes[0].back().x, 0.8, 1e-6);
        EXPECT_NEAR(strokes[1].front().x, 1.2, 1e-6);
        s.finish();
    }
    {
        SCOPED_TRACE("a nearer plane over half of a farther one");
        Sketch s(
            [](MeshStore &store) {
                vhmesh::FixtureOptions o = onBackground();
                vhmesh::buildGrid(store, 10, 10, 0.2, o);
                o.origin[1] = 0.5;
                vhmesh::buildGrid(store, 5, 10, 0.2, o);
            },
            ViewKind::Top);
        s.line({0.1, 0, 1.1}, {1.9, 0, 1.1});
        const std::vector<std::vector<V3>> strokes = s.drawnStrokes();
        ASSERT_EQ(strokes.size(), 2u);
        for (V3 p : strokes[0]) {
            EXPECT_NEAR(p.y, 0.5, 1e-9);
            EXPECT_LE(p.x, 1.0 + 1e-6);
        }
        for (V3 p : strokes[1]) {
            EXPECT_NEAR(p.y, 0, 1e-9);
            EXPECT_GE(p.x, 1.0 - 1e-6);
        }
        s.finish();
    }
}

// A background in layers 2 and 4: the flat grid on layer 2, then a quad on
// layer 4 off to its side. Two strokes each way over the grid's far corner
// (2, 0, 2), the last point of layer 2, cross inside the corner's polygon
// and make one quad there, also when a polygon of foreground layer 3 made
// between the two layers breaks the run of the background's point ids right
// after that corner.
TEST(TopologySession, AQuadOverTheLastPointBeforeTheBackgroundIdsBreakTheirRun)
{
    constexpr int kForegroundLayer = 3, kSecondBackgroundLayer = 4;
    for (const bool foregroundBetween : {false, true}) {
        SCOPED_TRACE(foregroundBetween ? "a foreground polygon made between the layers" : "one run of ids");
        Sketch s(
            [foregroundBetween](MeshStore &store) {
                flatGrid(store);
                if (foregroundBetween) {
                    store.defineLayer(kForegroundLayer, true);
                    vhmesh::FixtureOptions front;
                    front.layer = kForegroundLayer;
                    front.origin[1] = -5;
                    vhmesh::buildGrid(store, 1, 1, 0.2, front);
                }
                store.defineLayer(kSecondBackgroundLayer, false);
                vhmesh::FixtureOptions side = onBackground();
                side.layer = kSecondBackgroundLayer;
                side.origin[0] = 3;
                vhmesh::buildGrid(store, 1, 1, 0.2, side);
            },
            ViewKind::Top);
        const std::vector<VhPolygonID> before = s.made();
        for (const double at : {1.85, 1.95}) s.line({1.7, 0, at}, {2.1, 0, at});
        for (const double at : {1.85, 1.95}) s.line({at, 0, 2.1}, {at, 0, 1.7});
        std::vector<VhPolygonID> made;
        for (VhPolygonID q : s.made())
            if (std::find(before.begin(), before.end(), q) == before.end()) made.push_back(q);
        ASSERT_EQ(made.size(), 1u);
        for (VhPointID p : s.store().polygonCorners(made[0])) {
            const V3 v = positionOf(s.store(), p);
            EXPECT_NEAR(std::min(std::fabs(v.x - 1.85), std::fabs(v.x - 1.95)), 0, 0.01);
            EXPECT_NEAR(std::min(std::fabs(v.z - 1.85), std::fabs(v.z - 1.95)), 0, 0.01);
        }
        s.finish();
    }
}

// Only the side of the background that faces the viewer takes strokes: a
// plane seen from behind takes none (and makes no cells).
TEST(TopologySession, PlanesFacingAwayTakeNoStrokes)
{
    Sketch s([](MeshStore &store) { vhmesh::buildGrid(store, 10, 10, 0.2, onBackground()); }, ViewKind::Top);
    // The same grid seen from below.
    const double under[3] = {1, -5, 1};
    const double centre[3] = {1, 0, 1};
    vhsession::View up = vhsession::View::perspective(under, centre, 45, kWidth, kHeight);
    up.up[0] = 0, up.up[1] = 0, up.up[2] = 1;
    ASSERT_TRUE(s.session.setView(up));
    s.view = up;
    drawHash(s, false, false);
    EXPECT_TRUE(s.drawnStrokes().empty());
    EXPECT_TRUE(s.made().empty());
    s.finish();
}

// A plane facing away between the viewer and the grid: the strokes go onto
// the grid through it, and a stroke's start snaps onto the grid under the
// cursor, not onto the plane in front of it.
TEST(TopologySession, StrokesStartOnTheFacingSurfaceBehindOneFacingAway)
{
    Sketch s(
        [](MeshStore &store) {
            flatGrid(store);
            const double corners[4][3] = {{-2, 0.5, -2}, {4, 0.5, -2}, {4, 0.5, 4}, {-2, 0.5, 4}};
            std::vector<VhPointID> quad;
            for (const auto &c : corners) quad.push_back(store.addPoint(kBackgroundLayer, c));
            store.addPolygon(kBackgroundLayer, VH_POLY_FACE, quad); // faces -Y, away from the viewer
        },
        ViewKind::Perspective);
    const std::pair<int, int> a = s.pixel({0.4, 0, 0.6});
    s.line({0.4, 0, 0.6}, {1.6, 0, 1.4}, 6);
    const std::vector<std::vector<V3>> strokes = s.drawnStrokes();
    ASSERT_EQ(strokes.size(), 1u);
    for (V3 p : strokes[0]) EXPECT_NEAR(p.y, 0, 1e-6);
    double ray[3], eye[3];
    vhsession::pixelToModel(s.view, a.first, a.second, eye, ray);
    const V3 toStart = strokes[0].front() - V3{s.view.camera[0], s.view.camera[1], s.view.camera[2]};
    EXPECT_LT(length(cross(toStart, {ray[0], ray[1], ray[2]})) / length(toStart), 1e-6);
    s.finish();
}

// In a perspective view a segment is laid along the view's third axis (the
// camera's axis) from the plane of the handle, not along the ray under the
// cursor: the stroke's last point lies on the axis line through the last
// drag position in the handle's plane.
TEST(TopologySession, PerspectiveStrokesAreSweptAlongTheThirdAxis)
{
    Sketch s(flatGrid, ViewKind::Perspective);
    const std::pair<int, int> a = s.pixel({0.4, 0, 0.6}), b = s.pixel({1.6, 0, 1.4});
    s.line({0.4, 0, 0.6}, {1.6, 0, 1.4}, 6);
    const std::vector<std::vector<V3>> strokes = s.drawnStrokes();
    ASSERT_EQ(strokes.size(), 1u);
    const V3 start = strokes[0].front(), end = strokes[0].back();
    // The press snaps onto the surface under the cursor.
    double ray[3], eye[3];
    vhsession::pixelToModel(s.view, a.first, a.second, eye, ray);
    const V3 toStart = start - V3{s.view.camera[0], s.view.camera[1], s.view.camera[2]};
    EXPECT_LT(length(cross(toStart, {ray[0], ray[1], ray[2]})) / length(toStart), 1e-6);
    // The drag moves in the plane through the start perpendicular to the axis.
    const double through[3] = {start.x, start.y, start.z};
    double dragged[3];
    ASSERT_TRUE(vhsession::pixelOnDepthPlane(s.view, b.first, b.second, through, dragged));
    const vhsession::ScreenFrame f = vhsession::screenFrame(s.view);
    const V3 axis = {f.Z[0], f.Z[1], f.Z[2]};
    const V3 off = end - V3{dragged[0], dragged[1], dragged[2]};
    EXPECT_LT(length(cross(off, axis)), 1e-3 * length(off) + 1e-6);
    EXPECT_GT(length(off), 0.01);
    EXPECT_NEAR(end.y, 0, 1e-9);
    s.finish();
}

// Quads made over a background sphere lie on it (to within its facets'
// depth) and face out, like the sphere.
TEST(TopologySession, QuadsOnASphereLieOnItAndFaceOut)
{
    Sketch s([](MeshStore &store) { vhmesh::buildUvSphere(store, 24, 12, 1.0, onBackground()); }, ViewKind::Top);
    // Crossings off the sphere's edges and off the strokes' drag steps.
    for (double z : {-0.45, -0.15, 0.15, 0.45}) s.line({-0.7, 0, z}, {0.7, 0, z}, 13);
    for (double x : {-0.4, -0.1, 0.2, 0.5}) s.line({x, 0, 0.7}, {x, 0, -0.7}, 14);
    const std::vector<VhPolygonID> made = s.made();
    ASSERT_EQ(made.size(), 9u);
    EXPECT_EQ(s.store().pointCount(VH_LAYERS_FG), 16u);
    // The facets of a 24 by 12 sphere lie at most this far inside it.
    const double chord = 1 - std::cos(M_PI / 24) * std::cos(M_PI / 12);
    for (VhPolygonID q : made) {
        V3 centre = {0, 0, 0};
        for (VhPointID p : s.store().polygonCorners(q)) {
            const V3 v = positionOf(s.store(), p);
            EXPECT_LE(length(v), 1 + 1e-9);
            EXPECT_GE(length(v), 1 - chord);
            centre = centre + 0.25 * v;
        }
        EXPECT_GT(dot(normalOf(s.store(), q), centre), 0.95 * length(centre));
    }
    s.finish();
}

// One quad of side 2 with its corner (2, 2) lifted: the strokes' lines over
// it, slanted to its sides, run between points of its sides, and two that
// cross on the screen pass each other at different heights. Their crossing
// lies halfway between them, so it is the same whichever stroke came first.
TEST(TopologySession, OverANonPlanarQuadACrossingIsTheSameWhicheverStrokeCameFirst)
{
    auto liftedQuad = [](MeshStore &store) {
        const double at[4][3] = {{0, 0, 0}, {0, 0, 2}, {2, 0.6, 2}, {2, 0, 0}};
        std::vector<VhPointID> corners;
        for (const auto &p : at) corners.push_back(store.addPoint(kBackgroundLayer, p));
        store.addPolygon(kBackgroundLayer, VH_POLY_FACE, corners);
    };
    const V3 across[2][2] = {{{0.3, 0, 0.5}, {1.7, 0, 0.8}}, {{0.3, 0, 1.2}, {1.7, 0, 1.5}}};
    const V3 down[2][2] = {{{0.6, 0, 1.7}, {0.8, 0, 0.3}}, {{1.2, 0, 1.7}, {1.4, 0, 0.3}}};
    std::vector<V3> made[2];
    for (int acrossFirst = 0; acrossFirst < 2; ++acrossFirst) {
        SCOPED_TRACE(acrossFirst ? "across first" : "down first");
        Sketch s(liftedQuad, ViewKind::Top);
        for (int pass = 0; pass < 2; ++pass)
            for (const auto &l : (pass == acrossFirst ? down : across)) s.line(l[0], l[1], 1);
        ASSERT_EQ(s.made().size(), 1u);
        for (VhPointID p : s.store().polygonCorners(s.made()[0])) made[acrossFirst].push_back(positionOf(s.store(), p));
        std::sort(made[acrossFirst].begin(), made[acrossFirst].end(),
                  [](V3 a, V3 b) { return a.x + 3 * a.z < b.x + 3 * b.z; });
        s.finish();
    }
    ASSERT_EQ(made[0].size(), 4u);
    ASSERT_EQ(made[1].size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_LT(length(made[0][k] - made[1][k]), 1e-9) << k;
}

// The alternate button erases the stroke nearest the cursor within 8 pixels
// (the cells it closed go at once), at the press and along the drag; a press
// farther from every stroke changes nothing and asks for no build.
TEST(TopologySession, AlternateButtonErasesTheNearestStrokeWithinEightPixels)
{
    Sketch s(flatGrid, ViewKind::Top);
    drawHash(s, false, false);
    ASSERT_EQ(s.made().size(), 1u);
    const std::pair<int, int> onLow = s.pixel({1.0, 0, 0.7}); // on the lower horizontal stroke

    const int builds = s.session.buildCount();
    s.session.stroke(onLow.first, onLow.second + 9, {}, VH_EVF_ALTERNATE);
    EXPECT_EQ(s.session.buildCount(), builds);
    EXPECT_EQ(s.drawnStrokes().size(), 4u);
    EXPECT_EQ(s.made().size(), 1u);

    s.session.stroke(onLow.first, onLow.second + 7, {}, VH_EVF_ALTERNATE);
    EXPECT_EQ(s.drawnStrokes().size(), 3u);
    EXPECT_TRUE(s.made().empty());
    for (const std::vector<V3> &stroke : s.drawnStrokes())
        for (V3 p : stroke) EXPECT_GT(std::fabs(p.z - 0.7), 0.01);

    // An erase drag erases at each position it moves to: a drag over both
    // vertical strokes erases both, one whose steps jump them erases none.
    const std::pair<int, int> left = s.pixel({0.5, 0, 1.6}), right = s.pixel({1.5, 0, 1.6});
    s.session.stroke(left.first, left.second, {{(left.first + right.first) / 2, left.second}, right}, VH_EVF_ALTERNATE);
    EXPECT_EQ(s.drawnStrokes().size(), 3u);
    const int v1 = s.pixel({0.7, 0, 1.6}).first + 5, v2 = s.pixel({1.3, 0, 1.6}).first - 5;
    s.session.stroke(left.first, left.second, {{v1, left.second}, {v2, left.second}, right}, VH_EVF_ALTERNATE);
    EXPECT_EQ(s.drawnStrokes().size(), 1u);
    s.finish();
}

// A click without a drag adds no stroke, and the build after it makes the
// same polygons; a reset clears the strokes and their polygons and sets the
// options back to Faces and "(Default)".
TEST(TopologySession, ClickAddsNothingAndResetClearsEverything)
{
    Sketch s(flatGrid, ViewKind::Top);
    drawHash(s, false, false);
    EXPECT_EQ(s.session.setPanelValue("Type", "SubPatches"), 1);
    const std::pair<int, int> p = s.pixel({1.0, 0, 1.0});
    s.session.stroke(p.first, p.second, {});
    EXPECT_EQ(s.drawnStrokes().size(), 4u);
    ASSERT_EQ(s.made().size(), 1u);
    EXPECT_EQ(s.store().polygonType(s.made()[0]), VH_POLY_PTCH);

    s.session.sendEvent(VH_EVCODE_RESET);
    EXPECT_TRUE(s.made().empty());
    EXPECT_TRUE(s.drawnStrokes().empty());
    EXPECT_EQ(s.session.panel()->valueInt(kIdType), 0);
    s.finish();
}

// The polygons take the surface chosen in the Surface popup; "(Default)"
// leaves the host's default surface. A chosen surface the object no longer
// has goes back to "(Default)" at the next build, and one the host gives no
// name makes the polygons take the default surface too.
TEST(TopologySession, PolygonsTakeTheChosenSurface)
{
    Sketch s(flatGrid, ViewKind::Top);
    s.store().addSurface("Skin");
    s.store().addSurface("Bone");
    vhost::PanelControl *surface = s.session.panel()->controlByLabel("Surface");
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(s.session.panel()->popupChoices(*surface),
              (std::vector<std::string>{"(Default)", "Default", "Skin", "Bone"}));
    drawHash(s, false, false);
    ASSERT_EQ(s.made().size(), 1u);
    EXPECT_STREQ(s.store().polygonSurface(s.made()[0]), "Default");

    EXPECT_EQ(s.session.setPanelValue("Surface", "Bone"), 1);
    EXPECT_EQ(s.session.panel()->valueIntByLabel("Surface"), 3);
    EXPECT_STREQ(s.store().polygonSurface(s.made()[0]), "Bone");
    EXPECT_EQ(s.session.setPanelValue("Surface", "(Default)"), 1);
    EXPECT_STREQ(s.store().polygonSurface(s.made()[0]), "Default");

    // The object goes (another is current): the next build (after a click)
    // falls back, and so does the panel.
    EXPECT_EQ(s.session.setPanelValue("Surface", "Skin"), 1);
    EXPECT_STREQ(s.store().polygonSurface(s.made()[0]), "Skin");
    s.session.host().setObjectName("Another");
    const std::pair<int, int> p = s.pixel({1.0, 0, 1.0});
    s.session.stroke(p.first, p.second, {});
    EXPECT_STREQ(s.store().polygonSurface(s.made()[0]), "Default");
    EXPECT_EQ(s.session.panel()->valueIntByLabel("Surface"), 0);
    s.session.host().setObjectName("Untitled");

    // A surface without a name.
    struct Nameless : vhost::Scene {
        VhSurfaceID list[2] = {reinterpret_cast<VhSurfaceID>(1), nullptr};
        VhSurfaceID *surfacesByObject(const char *) override { return list; }
        const char *surfaceName(VhSurfaceID) override { return nullptr; }
    } nameless;
    vhost::Scene *before = s.session.host().scene();
    s.session.host().setScene(&nameless);
    EXPECT_EQ(s.session.panel()->setInt(0x8003, 1), 1);
    s.session.settle();
    EXPECT_EQ(s.session.panel()->valueInt(0x8003), 1);
    EXPECT_STREQ(s.store().polygonSurface(s.made()[0]), "Default");
    s.session.host().setScene(before);
    s.finish();
}

// ---------------------------------------------------------------------------
// The tool driven one callback at a time, without the host settling it in
// between, as a host may do.
// ---------------------------------------------------------------------------

// The tool event of a pixel during a press at (pressX, pressY).
VhToolEvent eventAt(Sketch &s, std::pair<int, int> at, std::pair<int, int> press, int flags = 0)
{
    return vhsession::makeToolEvent(s.view, at.first, at.second, press.first, press.second, flags);
}

void buildNow(Sketch &s)
{
    MeshStore &store = s.store();
    VhMeshEditOp *op = store.beginBuild();
    ASSERT_NE(op, nullptr);
    s.session.tool()->build(op);
    store.endBuild();
    s.checks.check(s.session, "build");
}

// A drag step still waiting for its build when a reset, or an end, frees the
// strokes lays nothing at that build: no stroke, no polygon.
TEST(TopologySession, StepPendingWhenStrokesAreFreedLaysNothing)
{
    for (bool byEnd : {false, true}) {
        SCOPED_TRACE(byEnd ? "end, then reset" : "reset");
        Sketch s(flatGrid, ViewKind::Top);
        drawHash(s, false, false);
        ASSERT_EQ(s.made().size(), 1u);
        const std::pair<int, int> from = s.pixel({0.3, 0, 1.05}), to = s.pixel({1.7, 0, 1.05});
        s.session.press(from.first, from.second); // start, and the build that snaps it
        vhost::Tool *tool = s.session.tool();
        VhToolEvent step = eventAt(s, to, from);
        tool->funcs().adjust(tool->instance(), &step, 0);
        ASSERT_EQ(tool->test() & 0xFFFF, VH_TACT_UPDATE);
        if (byEnd) tool->end(0);
        tool->event(VH_EVCODE_RESET);
        buildNow(s);
        EXPECT_TRUE(s.made().empty());
        s.session.drawView(s.view.eventIndex());
        EXPECT_TRUE(s.drawnStrokes().empty());
        s.session.release(to.first, to.second);
        s.finish();
    }
}

// Drag steps and erase moves that arrive while a build or a redraw is still
// pending are not taken: the pending step is built as it was.
TEST(TopologySession, StepsAndMovesWhileABuildIsPendingAreNotTaken)
{
    Sketch s(flatGrid, ViewKind::Top);
    drawHash(s, false, false);
    vhost::Tool *tool = s.session.tool();

    // Erase moves: the second move, over another stroke, waits for the build.
    const std::pair<int, int> onLow = s.pixel({1.0, 0, 0.7}), onLeft = s.pixel({0.7, 0, 1.6});
    VhToolEvent press = eventAt(s, {onLow.first, onLow.second + 30}, onLow, VH_EVF_ALTERNATE);
    EXPECT_EQ(tool->down(&press), 1);
    VhToolEvent move = eventAt(s, onLow, onLow, VH_EVF_ALTERNATE);
    tool->move(&move);
    move = eventAt(s, onLeft, onLow, VH_EVF_ALTERNATE);
    tool->move(&move);
    buildNow(s);
    tool->move(&move); // built, but not yet drawn
    s.session.drawView(s.view.eventIndex());
    EXPECT_EQ(s.drawnStrokes().size(), 3u);
    tool->move(&move);
    buildNow(s);
    tool->up(&move);
    s.session.drawView(s.view.eventIndex());
    EXPECT_EQ(s.drawnStrokes().size(), 2u);

    // Drag steps: the second waits, so the stroke ends at the first.
    const std::pair<int, int> from = s.pixel({0.3, 0, 1.45}), first = s.pixel({1.0, 0, 1.45}),
                              second = s.pixel({1.7, 0, 1.45});
    s.session.press(from.first, from.second);
    VhToolEvent step = eventAt(s, first, from);
    tool->funcs().adjust(tool->instance(), &step, 0);
    step = eventAt(s, second, from);
    tool->funcs().adjust(tool->instance(), &step, 0);
    buildNow(s);
    s.session.drawView(s.view.eventIndex());
    const std::vector<std::vector<V3>> strokes = s.drawnStrokes();
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_NEAR(strokes.back().back().x, 1.0, 0.01);
    s.session.release(first.first, first.second);
    s.finish();
}

// A burst of drag steps (the mouse outrunning the redraws): the first step is
// laid, the others arrive while its build is pending and are passed over.
TEST(TopologySession, BurstOfStepsLaysOnlyTheFirst)
{
    Sketch s(flatGrid, ViewKind::Top);
    const std::pair<int, int> from = s.pixel({0.3, 0, 1.05}), first = s.pixel({0.9, 0, 1.05}),
                              second = s.pixel({1.3, 0, 1.05}), third = s.pixel({1.7, 0, 1.05});
    s.session.press(from.first, from.second);
    s.session.dragBurst({first, second, third});
    s.session.release(third.first, third.second);
    s.checks.check(s.session, "burst");
    const std::vector<std::vector<V3>> strokes = s.drawnStrokes();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_NEAR(strokes[0].front().x, 0.3, 0.01);
    EXPECT_NEAR(strokes[0].back().x, 0.9, 0.01);
    s.finish();
}

// An erase whose build comes only after a panel change: the crossings are
// found again at that build, so the cells the other strokes still close are
// made (and none through the erased stroke).
TEST(TopologySession, EraseFollowedByAPanelChangeBeforeItsBuild)
{
    Sketch s(flatGrid, ViewKind::Top);
    drawHash(s, false, false, 3);
    ASSERT_EQ(s.made().size(), 4u);
    const std::pair<int, int> onLow = s.pixel({1.5, 0, 0.7});
    vhost::Tool *tool = s.session.tool();
    VhToolEvent press = eventAt(s, onLow, onLow, VH_EVF_ALTERNATE);
    EXPECT_EQ(tool->down(&press), 1);
    EXPECT_EQ(s.session.panel()->setInt(kIdType, 2), 1);
    buildNow(s);
    tool->up(&press);
    const std::vector<VhPolygonID> made = s.made();
    EXPECT_EQ(made.size(), 2u);
    for (VhPolygonID q : made) {
        EXPECT_EQ(s.store().polygonType(q), VH_POLY_SUBD);
        for (VhPointID p : s.store().polygonCorners(q)) EXPECT_GT(positionOf(s.store(), p).z, 1.0);
    }
    s.finish();
}

// The panel in both languages: its rows, Type's choices, the version; Type
// out of range (a set, or a damaged settings file) is taken as Faces.
TEST(TopologySession, PanelInBothLanguagesAndTypeInRange)
{
    for (int language : {1033, 1041}) {
        SCOPED_TRACE(language);
        vhtest::MeshChecks checks;
        vhsession::SessionOptions options;
        options.language = language;
        vhsession::Session session(options);
        std::string error;
        ASSERT_EQ(checks.activate(session, "VRK Topology", &error), VH_AFUNC_OK) << error;
        vhost::Panel *panel = session.panel();
        ASSERT_NE(panel, nullptr);
        const bool jp = language == 1041;
        EXPECT_EQ(panel->title, "VRK Topology");
        struct Row {
            unsigned long id;
            const char *english, *japanese, *kind;
        } const rows[] = {{0x8001, "Version", "バージョン", "sInfo"},
                          {kIdType, "Type", "ポリゴン種", "iPopChoice"},
                          {0x8003, "Surface", "サーフェイス", "iPopChoice"}};
        for (const Row &r : rows) {
            vhost::PanelControl *c = panel->control(r.id);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(vhost::decodeShiftJis(c->label), jp ? r.japanese : r.english);
            EXPECT_EQ(c->kind, r.kind);
        }
        EXPECT_TRUE(panel->control(0x8001)->dividerAfter);
        std::vector<std::string> choices;
        for (const std::string &c : panel->control(kIdType)->choices) choices.push_back(vhost::decodeShiftJis(c));
        const std::vector<std::string> english = {"Faces", "SubPatches", "CC Patches"};
        const std::vector<std::string> japanese = {"ポリゴン", "サブパッチ", "キャットマル"};
        EXPECT_EQ(choices, jp ? japanese : english);
        EXPECT_EQ(panel->valueText(0x8001), "1.08");
        EXPECT_EQ(session.help(10, 10), "VRK Topology Tool.");

        EXPECT_EQ(panel->setInt(kIdType, 2), 1);
        EXPECT_EQ(panel->valueInt(kIdType), 2);
        EXPECT_EQ(panel->setInt(kIdType, 9), 1);
        EXPECT_EQ(panel->valueInt(kIdType), 0);
        EXPECT_EQ(panel->setInt(kIdType, -1), 1);
        EXPECT_EQ(panel->valueInt(kIdType), 0);
        int any = 1;
        EXPECT_EQ(panel->setRaw(0x8004, &any), 0);
        EXPECT_EQ(session.tool()->test(), 0x30B0000 | VH_TACT_UPDATE);
        session.drop();
    }

    // A settings file holding Type 7.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "varnock-topology-type-XXXXXX";
    std::string folder = dir.string();
    ASSERT_NE(mkdtemp(&folder[0]), nullptr);
    {
        std::ofstream out(folder + "/Varnock.cfg", std::ios::binary);
        out << "VRKCFG" << std::string("\x1F\xA0\x00\x00", 4) << "TyTo" << std::string("\x07\x00\x00\x00", 4)
            << std::string("\x1F\xA0\xFF\xFF", 4);
    }
    {
        vhsession::SessionOptions options;
        options.settingsDir = folder;
        vhsession::Session session(options);
        ASSERT_EQ(session.activate("VRK Topology"), VH_AFUNC_OK);
        EXPECT_EQ(session.panel()->valueInt(kIdType), 0);
        session.drop();
    }
    std::filesystem::remove_all(folder);
}

} // namespace
