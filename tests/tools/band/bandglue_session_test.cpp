// VRK BandGlue's glue stroke through the stand-in host's sessions: a drag
// across an edge loop removes the loop and joins the polygons on both sides
// with their attributes; where the loop ends; polygons the glue must not
// merge keep their points; how far the walk goes; strokes that glue nothing;
// moves that arrive while a build is pending.
#include "bandglue_scene.h"

#include <cmath>

namespace {

using namespace bandglue_test;

bool sameValue(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) return false;
    return true;
}

std::string valueText(const std::vector<float> &v)
{
    std::string out;
    for (float x : v) out += std::to_string(x) + " ";
    return out;
}

// Unit normal of a polygon (zero when it has none).
P3 normalOf(GlueScene &s, VhPolygonID poly)
{
    P3 n{0, 0, 0};
    s.store().polygonNormal(poly, n.data());
    return n;
}

// Every polygon's corners, normal and per-corner UV and edge weights.
struct Snapshot {
    std::map<VhPolygonID, std::vector<VhPointID>> corners;
    std::map<VhPolygonID, P3> normals;
    std::map<std::pair<VhPolygonID, VhPointID>, std::vector<float>> uv, ew;
};

Snapshot snapshot(GlueScene &s)
{
    Snapshot out;
    for (VhPolygonID poly : s.polygons()) {
        out.corners[poly] = s.corners(poly);
        out.normals[poly] = normalOf(s, poly);
        for (VhPointID p : out.corners[poly]) {
            out.uv[{poly, p}] = s.polyValue(poly, p, VH_VMAP_TXUV, "UV", 2);
            out.ew[{poly, p}] = s.polyValue(poly, p, VH_VMAP_WGHT, "Edge Weight", 1);
        }
    }
    return out;
}

// A glued polygon came from the old polygons whose corners all lie among
// its corners and the removed points; each of its corners carries the UV
// and edge weight it had in the one of them that held it.
void expectCarried(GlueScene &s, const Snapshot &before, VhPolygonID made, const std::set<VhPointID> &removed)
{
    const std::vector<VhPointID> corners = s.corners(made);
    std::set<VhPointID> allowed(corners.begin(), corners.end());
    allowed.insert(removed.begin(), removed.end());
    for (VhPointID p : corners) {
        VhPolygonID source = nullptr;
        int sources = 0;
        for (const auto &[poly, old] : before.corners) {
            if (std::find(old.begin(), old.end(), p) == old.end()) continue;
            if (std::all_of(old.begin(), old.end(), [&](VhPointID q) { return allowed.count(q) > 0; })) {
                source = poly;
                ++sources;
            }
        }
        ASSERT_EQ(sources, 1);
        EXPECT_TRUE(sameValue(s.polyValue(made, p, VH_VMAP_TXUV, "UV", 2), before.uv.at({source, p})))
            << valueText(s.polyValue(made, p, VH_VMAP_TXUV, "UV", 2)) << "/ " << valueText(before.uv.at({source, p}));
        EXPECT_TRUE(sameValue(s.polyValue(made, p, VH_VMAP_WGHT, "Edge Weight", 1), before.ew.at({source, p})));
    }
}

double dot(const P3 &a, const P3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The viewing direction of the session's view at the middle of the image.
P3 viewDirection(GlueScene &s)
{
    VhToolEvent e = vhsession::makeToolEvent(s.session.view(), kImage / 2, kImage / 2, kImage / 2, kImage / 2, 0);
    return {e.viewDir[0], e.viewDir[1], e.viewDir[2]};
}

// A band of two rows of PTCH quads with a UV map carrying a seam, edge
// weights on every corner, surface "Skin" and smoothing group 3, open (a
// grid seen from above) or closed round (a cylinder seen from the front). A
// drag from a polygon of the lower row into the one above it removes the
// loop between the rows: the loop's points go, and each pair of quads
// becomes one quad of the four outer points that carries every attribute.
TEST(BandGlueSession, GluesTheRowsOfABandAcrossTheLoop)
{
    struct Case {
        const char *name;
        bool closed;
        ViewKind kind;
    } const cases[] = {
        {"open band, top view", false, ViewKind::Top},
        {"open band, perspective", false, ViewKind::Perspective},
        {"closed band, front view", true, ViewKind::Front},
        {"closed band, perspective", true, ViewKind::Perspective},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GlueScene s;
        vhmesh::FixtureOptions options;
        options.type = VH_POLY_PTCH;
        options.surface = "Skin";
        options.smoothingGroup = "3";
        options.uv = options.uvSeam = options.edgeWeight = true;
        const int columns = c.closed ? 6 : 3;
        const vhmesh::FixtureMesh mesh = c.closed ? vhmesh::buildCylinderBand(s.store(), columns, 2, 1.0, 2.0, options)
                                                  : vhmesh::buildGrid(s.store(), columns, 2, 1.0, options);
        const int rowPoints = c.closed ? columns : columns + 1;
        s.frame(c.kind);
        // The column whose lower quad faces the viewer most.
        int column = 0;
        const P3 dir = viewDirection(s);
        for (int k = 1; k < columns; ++k)
            if (dot(normalOf(s, mesh.polygons[k]), dir) < dot(normalOf(s, mesh.polygons[column]), dir)) column = k;
        const Snapshot before = snapshot(s);
        std::set<VhPointID> loop;
        for (int k = 0; k < rowPoints; ++k) loop.insert(mesh.points[rowPoints + k]);

        s.activate();
        s.strokeThrough({mesh.polygons[column], mesh.polygons[columns + column]});
        s.finish();

        for (VhPointID p : mesh.points) EXPECT_EQ(s.alive(p), loop.count(p) == 0);
        for (VhPolygonID old : mesh.polygons) EXPECT_FALSE(s.alive(old));
        ASSERT_EQ(s.polygons().size(), (size_t)columns);
        for (int k = 0; k < columns; ++k) {
            const VhPolygonID lower = mesh.polygons[k], upper = mesh.polygons[columns + k];
            std::vector<VhPointID> outer;
            for (VhPointID p : before.corners.at(lower))
                if (!loop.count(p)) outer.push_back(p);
            for (VhPointID p : before.corners.at(upper))
                if (!loop.count(p)) outer.push_back(p);
            const VhPolygonID made = s.polygonWith(outer);
            ASSERT_TRUE(made) << "column " << k;
            EXPECT_GT(dot(normalOf(s, made), before.normals.at(lower)), 0.99);
            EXPECT_EQ(s.store().polygonType(made), VH_POLY_PTCH);
            EXPECT_STREQ(s.store().polygonSurface(made), "Skin");
            ASSERT_TRUE(s.store().polygonTag(made, VH_PTAG_SMGP));
            EXPECT_STREQ(s.store().polygonTag(made, VH_PTAG_SMGP), "3");
            expectCarried(s, before, made, loop);
        }
    }
}

// A loop point on an open border goes when its two polygons are two quads,
// a quad and a triangle or a triangle and a quad (in the order they were
// made), and stays when both are triangles. The band: a left column of two
// quads and a right column whose halves are quads or triangles with a
// corner on the border point (2, 1); the drag crosses the loop in the left
// column.
TEST(BandGlueSession, LoopPointOnABorderGoesUnlessBetweenTwoTriangles)
{
    struct Case {
        const char *name;
        bool upperQuad, lowerQuad, upperFirst;
        bool borderPointGoes;
    } const cases[] = {
        {"quad and quad", true, true, true, true},
        {"quad, then triangle", true, false, true, true},
        {"triangle, then quad", true, false, false, true},
        {"triangle and triangle", false, false, true, false},
    };
    for (const Case &c : cases)
        for (ViewKind kind : kBothKinds) {
            SCOPED_TRACE(std::string(c.name) + " in " + vhsession::viewKindName(kind));
            GlueScene s;
            VhPointID p[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) p[i][j] = s.point({(double)i, (double)j, 0});
            const VhPolygonID lower = s.polygon({p[0][0], p[0][1], p[1][1], p[1][0]});
            const VhPolygonID upper = s.polygon({p[0][1], p[0][2], p[1][2], p[1][1]});
            auto makeUpper = [&] {
                return c.upperQuad ? s.polygon({p[1][1], p[1][2], p[2][2], p[2][1]})
                                   : s.polygon({p[1][1], p[1][2], p[2][1]});
            };
            auto makeLower = [&] {
                return c.lowerQuad ? s.polygon({p[1][0], p[1][1], p[2][1], p[2][0]})
                                   : s.polygon({p[1][0], p[1][1], p[2][1]});
            };
            VhPolygonID right[2];
            if (c.upperFirst) {
                right[0] = makeUpper();
                right[1] = makeLower();
            } else {
                right[1] = makeLower();
                right[0] = makeUpper();
            }
            std::set<VhPointID> rightPoints;
            for (VhPolygonID poly : right)
                for (VhPointID q : s.corners(poly)) rightPoints.insert(q);
            s.frame(kind);
            s.activate();
            s.strokeThrough({lower, upper});
            s.finish();

            EXPECT_FALSE(s.alive(p[0][1]));
            EXPECT_FALSE(s.alive(p[1][1]));
            EXPECT_EQ(s.alive(p[2][1]), !c.borderPointGoes);
            ASSERT_EQ(s.polygons().size(), 2u);
            EXPECT_TRUE(s.polygonWith({p[0][0], p[0][2], p[1][2], p[1][0]}));
            std::vector<VhPointID> merged;
            for (VhPointID q : rightPoints)
                if (s.alive(q)) merged.push_back(q);
            EXPECT_TRUE(s.polygonWith(merged));
        }
}

// Polygons the glue never merges keep every point they use. P (lower left)
// and Q (upper left) share the loop edge (0, 1)-(1, 1); the pentagon I on
// their right uses the loop's inner end p = (1, 1), whose other edges are
// I's, so the point rule alone would remove p. F lies right of I.
//   - F regular: I is merged alone and loses its corner p;
//   - F flipped (it runs its edge with I the same way): I and F are both
//     inconsistent, p stays, and both polygons are left as they were;
//   - a line, a curve or a polygon of another type using p: p stays and
//     I is left as it was.
TEST(BandGlueSession, PolygonsTheGlueCannotMergeKeepTheirPoints)
{
    enum Extra { kNone, kFlipped, kLine, kCurve, kBone };
    struct Case {
        const char *name;
        Extra extra;
    } const cases[] = {
        {"regular neighbour", kNone},           {"flipped neighbour", kFlipped},
        {"line through the loop point", kLine}, {"curve through the loop point", kCurve},
        {"bone on the loop point", kBone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GlueScene s;
        auto at = [&](double x, double y) { return s.point({x, y, 0}); };
        const VhPointID a00 = at(0, 0), a01 = at(0, 1), a02 = at(0, 2), a10 = at(1, 0), p = at(1, 1), a12 = at(1, 2),
                        a20 = at(2, 0), a22 = at(2, 2), a30 = at(3, 0), a32 = at(3, 2);
        const VhPolygonID P = s.polygon({a00, a01, p, a10});
        const VhPolygonID Q = s.polygon({a01, a02, a12, p});
        const VhPolygonID I = s.polygon({a10, p, a12, a22, a20});
        const VhPolygonID F = c.extra == kFlipped ? s.polygon({a20, a30, a32, a22}) : s.polygon({a20, a22, a32, a30});
        VhPolygonID other = nullptr;
        if (c.extra == kLine) other = s.polygon({p, a22});
        if (c.extra == kCurve) other = s.polygon({a20, p, a32}, VH_POLY_CURV);
        if (c.extra == kBone) other = s.polygon({p, a32}, VH_ID4('B', 'O', 'N', 'E'));
        const std::vector<VhPointID> iCorners = s.corners(I), fCorners = s.corners(F);
        s.frame(ViewKind::Front);
        s.activate();
        s.strokeThrough({P, Q});
        s.finish();

        EXPECT_FALSE(s.alive(a01));
        EXPECT_FALSE(s.alive(P));
        EXPECT_FALSE(s.alive(Q));
        if (c.extra == kNone) {
            EXPECT_FALSE(s.alive(p));
            EXPECT_TRUE(s.polygonWith({a00, a02, a12, a10}));
            EXPECT_FALSE(s.alive(I));
            EXPECT_TRUE(s.polygonWith({a10, a12, a22, a20}));
        } else {
            EXPECT_TRUE(s.alive(p));
            EXPECT_TRUE(s.polygonWith({a00, a02, a12, p, a10}));
            EXPECT_TRUE(s.alive(I));
            EXPECT_EQ(s.corners(I), iCorners);
        }
        EXPECT_TRUE(s.alive(F));
        EXPECT_EQ(s.corners(F), fCorners);
        if (other) {
            EXPECT_TRUE(s.alive(other));
        }
    }
}

// A flipped quad beside the loop: its neighbours across its edges are
// inconsistent too, so the walk ends before them; they keep their points
// and stay as they were. Two rows of three quads, the upper right one
// flipped; the drag crosses the loop in the left column.
TEST(BandGlueSession, WalkEndsBeforeAFlippedQuad)
{
    for (ViewKind kind : kBothKinds) {
        SCOPED_TRACE(vhsession::viewKindName(kind));
        GlueScene s;
        GlueScene::Grid g = s.grid(3, 2, VH_POLY_FACE, {{2, 1}});
        g.quads[g.nx + 2] = s.polygon({g.at(2, 1), g.at(3, 1), g.at(3, 2), g.at(2, 2)});
        s.frame(kind);
        s.activate();
        s.strokeThrough({g.quad(0, 0), g.quad(0, 1)});
        s.finish();

        EXPECT_FALSE(s.alive(g.at(0, 1)));
        for (int i = 1; i <= 3; ++i) EXPECT_TRUE(s.alive(g.at(i, 1)));
        EXPECT_TRUE(s.polygonWith({g.at(0, 0), g.at(1, 0), g.at(1, 1), g.at(1, 2), g.at(0, 2)}));
        for (int i = 1; i < 3; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_TRUE(s.alive(g.quad(i, j))) << i << "," << j;
        EXPECT_EQ(s.polygons().size(), 5u);
    }
}

// How far the walk follows the loop from the dragged edge, on two rows of
// four quads (the drag crosses the loop in the left column):
//   - regular quads: the whole loop;
//   - the lower quad of the third column has a fifth corner on the border:
//     the loop edge into it goes, and the walk stops there;
//   - the lower quad of the third column is two triangles: the rows diverge
//     and the walk stops before it.
// The joined polygon of more than four corners is a FACE when made from
// patches and keeps the type of subdivision patches.
TEST(BandGlueSession, WalkFollowsTheLoopUntilItEnds)
{
    enum Third { kQuad, kPentagon, kTriangles };
    struct Case {
        const char *name;
        Third third;
        uint32_t type;
        int lastLoopPointGone; // loop points (i, 1) go for i up to this
        uint32_t joinedType;   // type of the third column's polygon after the glue
    } const cases[] = {
        {"regular band", kQuad, VH_POLY_FACE, 4, VH_POLY_FACE},
        {"five corners, patches", kPentagon, VH_POLY_PTCH, 2, VH_POLY_FACE},
        {"five corners, subdivision patches", kPentagon, VH_POLY_SUBD, 2, VH_POLY_SUBD},
        {"diverging rows", kTriangles, VH_POLY_FACE, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GlueScene s;
        GlueScene::Grid g = s.grid(4, 2, c.type, {{2, 0}});
        VhPolygonID &third = g.quads[2];
        if (c.third == kQuad) {
            third = s.polygon({g.at(2, 0), g.at(2, 1), g.at(3, 1), g.at(3, 0)}, c.type);
        } else if (c.third == kPentagon) {
            const VhPointID extra = s.point({2.5, 0, 0});
            third = s.polygon({g.at(2, 0), g.at(2, 1), g.at(3, 1), g.at(3, 0), extra}, c.type);
        } else {
            third = s.polygon({g.at(2, 0), g.at(2, 1), g.at(3, 0)}, c.type);
            s.polygon({g.at(2, 1), g.at(3, 1), g.at(3, 0)}, c.type);
        }
        const std::vector<VhPolygonID> before = s.polygons();
        s.frame(ViewKind::Front);
        s.activate();
        s.strokeThrough({g.quad(0, 0), g.quad(0, 1)});
        s.finish();

        for (int i = 0; i <= 4; ++i) EXPECT_EQ(s.alive(g.at(i, 1)), i > c.lastLoopPointGone) << "loop point " << i;
        // The columns the walk passed are joined; the others stay.
        const int joined = c.lastLoopPointGone == 4 ? 4 : c.lastLoopPointGone + 1;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 2; ++j)
                if (i >= joined && !(c.third == kTriangles && i == 2 && j == 0)) {
                    EXPECT_TRUE(s.alive(g.quad(i, j)));
                }
        if (c.third == kPentagon) {
            VhPolygonID made = nullptr;
            for (VhPolygonID poly : s.polygons())
                if (s.corners(poly).size() == 6) made = poly;
            ASSERT_TRUE(made);
            EXPECT_EQ(s.store().polygonType(made), c.joinedType);
        }
        if (c.third == kTriangles)
            for (VhPolygonID poly : before)
                if (poly != g.quad(0, 0) && poly != g.quad(0, 1) && poly != g.quad(1, 0) && poly != g.quad(1, 1)) {
                    EXPECT_TRUE(s.alive(poly));
                }
    }
}

// One stroke across two loops dissolves both: three rows of two quads
// become one row of quads three units tall.
TEST(BandGlueSession, OneStrokeAcrossTwoLoopsDissolvesBoth)
{
    GlueScene s;
    const GlueScene::Grid g = s.grid(2, 3);
    s.frame(ViewKind::Front);
    s.activate();
    s.strokeThrough({g.quad(0, 0), g.quad(0, 1), g.quad(0, 2)});
    s.finish();

    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 3; ++j) EXPECT_EQ(s.alive(g.at(i, j)), j == 0 || j == 3);
    ASSERT_EQ(s.polygons().size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(sameCycle(s.corners(s.polygonWith({g.at(i, 0), g.at(i, 3), g.at(i + 1, 3), g.at(i + 1, 0)})),
                              {g.at(i, 0), g.at(i, 3), g.at(i + 1, 3), g.at(i + 1, 0)}));
}

// Four quads round a point, all collected: the loops through the point
// cross there, the four are joined into one, and the slit the last loop
// edge leaves in the outline is dropped. With a line holding the middle
// point it stays, but not in the joined quad; with the line at a border
// point instead, that point stays in the quad.
TEST(BandGlueSession, FourQuadsRoundAPointBecomeOne)
{
    for (int line : {0, 1, 2}) {
        SCOPED_TRACE(line);
        GlueScene s;
        const GlueScene::Grid g = s.grid(2, 2);
        const VhPointID held = line == 1 ? g.at(1, 1) : g.at(1, 0);
        VhPolygonID kept = nullptr;
        if (line) kept = s.polygon({held, s.point({1, -1, 0})});
        s.frame(ViewKind::Front);
        s.activate();
        s.strokeThrough({g.quad(0, 0), g.quad(1, 0), g.quad(1, 1), g.quad(0, 1)});
        s.finish();

        std::vector<VhPointID> quad = {g.at(0, 0), g.at(0, 2), g.at(2, 2), g.at(2, 0)};
        if (line == 2) quad.push_back(held);
        ASSERT_EQ(s.polygons().size(), line ? 2u : 1u);
        EXPECT_TRUE(s.polygonWith(quad));
        if (kept) {
            EXPECT_TRUE(s.alive(kept));
        }
        EXPECT_EQ(s.points().size(), quad.size() + (line ? 1 : 0) + (line == 1 ? 1 : 0));
    }
}

// Strokes that glue nothing leave the mesh as it was: a press and release
// off the mesh is rejected; a press and release on one polygon, or a drag
// over two polygons that share only a corner, changes nothing, and the
// next press asks for an update, not for a result to be kept.
TEST(BandGlueSession, StrokesThatGlueNothing)
{
    enum Stroke { kOffTheMesh, kOnePolygon, kCornerOnly };
    for (Stroke stroke : {kOffTheMesh, kOnePolygon, kCornerOnly}) {
        SCOPED_TRACE(stroke);
        GlueScene s;
        const GlueScene::Grid g = s.grid(1, 1);
        // Shares only the corner (1, 1) with the grid's quad.
        const VhPolygonID diagonal =
            s.polygon({g.at(1, 1), s.point({1, 2.5, 0}), s.point({2, 2.5, 0}), s.point({2, 1.5, 0})});
        s.frame(ViewKind::Front);
        const std::string before = vhmesh::describeMesh(s.store());
        s.activate();
        s.session.clearTranscript();
        if (stroke == kOffTheMesh) {
            const auto off = s.pixel({-3, -3, 0});
            s.session.stroke(off.first, off.second, {});
            EXPECT_EQ(countCalls(s.session, "reject"), 1);
        } else if (stroke == kOnePolygon) {
            s.strokeThrough({g.quad(0, 0)});
        } else {
            s.strokeThrough({g.quad(0, 0), diagonal});
        }
        EXPECT_EQ(vhmesh::describeMesh(s.store()), before);
        const auto at = s.pixel(s.centre(g.quad(0, 0)));
        s.session.clearTranscript();
        s.session.press(at.first, at.second);
        const std::vector<vhsession::TranscriptEntry> &t = s.session.transcript();
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[1].call, "test");
        EXPECT_NE(t[1].text.find("0x1000001"), std::string::npos) << t[1].text;
        s.session.release(at.first, at.second);
        s.finish();
        EXPECT_EQ(vhmesh::describeMesh(s.store()), before);
    }
}

// While the drag goes on, every collected polygon is outlined: a move to
// its last corner and a line to each corner.
TEST(BandGlueSession, CollectedPolygonsAreOutlined)
{
    GlueScene s;
    const GlueScene::Grid g = s.grid(1, 2);
    s.frame(ViewKind::Front);
    s.activate();
    const auto start = s.pixel(s.centre(g.quad(0, 0)));
    s.session.press(start.first, start.second);
    s.session.dragPath(s.pathThrough({g.quad(0, 0), g.quad(0, 1)}));
    const std::vector<vhost::DrawCall> &draw = s.session.lastDraw();
    ASSERT_EQ(draw.size(), 10u);
    // The latest collected first.
    const VhPolygonID order[2] = {g.quad(0, 1), g.quad(0, 0)};
    for (int k = 0; k < 2; ++k) {
        const std::vector<VhPointID> c = s.corners(order[k]);
        for (int i = 0; i < 5; ++i) {
            const vhost::DrawCall &call = draw[k * 5 + i];
            EXPECT_EQ(call.kind, i == 0 ? vhost::DrawCall::MoveTo : vhost::DrawCall::LineTo);
            const P3 want = s.position(c[(i + 3) % 4]);
            for (int a = 0; a < 3; ++a) EXPECT_EQ(call.pos[a], (float)want[a]);
        }
    }
    s.session.release(start.first, start.second);
    s.finish();
}

// Moves that reach the tool while a build is pending are ignored: of a
// burst across three loops only the first step picks, so only the first
// loop goes. The same path dragged step by step removes all three.
TEST(BandGlueSession, MovesWhileABuildIsPendingAreIgnored)
{
    for (bool burst : {true, false}) {
        SCOPED_TRACE(burst ? "burst" : "drag");
        GlueScene s;
        const GlueScene::Grid g = s.grid(1, 4);
        s.frame(ViewKind::Front);
        s.activate();
        std::vector<std::pair<int, int>> path;
        for (int j = 1; j < 4; ++j) path.push_back(s.pixel(s.centre(g.quad(0, j))));
        const auto start = s.pixel(s.centre(g.quad(0, 0)));
        s.session.press(start.first, start.second);
        if (burst)
            s.session.dragBurst(path);
        else
            s.session.dragPath(path);
        s.session.release(path.back().first, path.back().second);
        s.finish();
        for (int j = 1; j < 4; ++j) EXPECT_EQ(s.alive(g.at(0, j)), burst && j > 1) << j;
    }
}

// A second stroke keeps the first glue (its press answers clone) and glues
// again on the result.
TEST(BandGlueSession, SecondStrokeKeepsTheFirstGlue)
{
    GlueScene s;
    const GlueScene::Grid g = s.grid(1, 3);
    s.frame(ViewKind::Front);
    s.activate();
    s.strokeThrough({g.quad(0, 0), g.quad(0, 1)});
    s.session.clearTranscript();
    const VhPolygonID joined = s.polygonWith({g.at(0, 0), g.at(0, 2), g.at(1, 2), g.at(1, 0)});
    ASSERT_TRUE(joined);
    s.strokeThrough({joined, g.quad(0, 2)});
    EXPECT_EQ(countCalls(s.session, "clone"), 1);
    s.finish();
    ASSERT_EQ(s.polygons().size(), 1u);
    EXPECT_TRUE(s.polygonWith({g.at(0, 0), g.at(0, 3), g.at(1, 3), g.at(1, 0)}));
    EXPECT_EQ(s.points().size(), 4u);
}

} // namespace
