// VRK Translate through the stand-in host's session runner in every view
// kind: two cubes, a drag on one of them, the mesh checks after every build.
// The piece is dragged as a handle, so Move must keep it at its depth and
// carry it exactly with the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tool_harness.h"

namespace {

using vhmesh::FixtureMesh;
using vhmesh::MeshStore;
using vhsession::View;
using vhsession::ViewKind;

constexpr double kExact = 1e-9;

struct V3 {
    double x, y, z;
};

V3 at(const MeshStore &store, VhPointID p)
{
    double v[3] = {NAN, NAN, NAN};
    store.pointPosition(p, v);
    return {v[0], v[1], v[2]};
}

V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double dist(V3 a, V3 b) { return std::sqrt(dot(sub(a, b), sub(a, b))); }

std::vector<V3> positions(const MeshStore &store, const std::vector<VhPointID> &points)
{
    std::vector<V3> out;
    for (VhPointID p : points) out.push_back(at(store, p));
    return out;
}

// Where the viewing ray of a pixel first enters the axis-aligned box
// [lo, hi]; false when it misses.
bool rayEntersBox(const View &view, int px, int py, V3 lo, V3 hi, V3 *hit)
{
    double origin[3], ray[3];
    vhsession::pixelToModel(view, px, py, origin, ray);
    const double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    double enter = -1e300, leave = 1e300;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(ray[k]) < 1e-15) {
            if (origin[k] < l[k] || origin[k] > h[k]) return false;
            continue;
        }
        double a = (l[k] - origin[k]) / ray[k], b = (h[k] - origin[k]) / ray[k];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    if (enter > leave) return false;
    *hit = {origin[0] + enter * ray[0], origin[1] + enter * ray[1], origin[2] + enter * ray[2]};
    return true;
}

// Two cubes of edge 2, A round the origin and B round (3, 3, 3), apart in
// every view; each view frames both, so its centre plane runs through
// neither cube's near face.
struct TwoCubes {
    vhtest::ToolSession h;
    FixtureMesh a, b;
    std::vector<V3> a0, b0;
    View view;
    int ax = 0, ay = 0; // pixel of A's centre

    explicit TwoCubes(ViewKind kind)
    {
        MeshStore &store = h.store();
        a = vhmesh::buildCube(store, 2.0);
        vhmesh::FixtureOptions o;
        o.origin[0] = o.origin[1] = o.origin[2] = 3;
        b = vhmesh::buildCube(store, 2.0, o);
        a0 = positions(store, a.points);
        b0 = positions(store, b.points);
        EXPECT_TRUE(h.frame(kind));
        view = h.session().view();
        EXPECT_TRUE(h.pixelOf({0, 0, 0}, &ax, &ay));
        EXPECT_EQ(h.activate("VRK Translate"), VH_AFUNC_OK) << h.report();
    }

    void operation(const char *name) { EXPECT_EQ(h.setPanelValue("Operation", name), 1); }

    // Drops the tool (keeping the edit) and reports the mesh checks.
    void finish()
    {
        EXPECT_TRUE(h.finish());
        EXPECT_TRUE(h.session().buildErrors().empty());
    }

    void expectBUnchanged()
    {
        for (size_t i = 0; i < b.points.size(); ++i) {
            V3 p = at(h.store(), b.points[i]);
            EXPECT_EQ(p.x, b0[i].x);
            EXPECT_EQ(p.y, b0[i].y);
            EXPECT_EQ(p.z, b0[i].z);
        }
    }
};

const ViewKind kKinds[] = {ViewKind::Front, ViewKind::Top, ViewKind::Side, ViewKind::Perspective};

// Move drags the clicked cube in the plane through the clicked point
// parallel to the screen: the point under the press ends under the release
// pixel at its own depth; the other cube stays.
TEST(TranslateSession, MoveCarriesTheClickedPieceWithTheCursorAtItsDepth)
{
    for (ViewKind kind : kKinds) {
        SCOPED_TRACE(vhsession::viewKindName(kind));
        TwoCubes t(kind);
        V3 grabbed;
        ASSERT_TRUE(rayEntersBox(t.view, t.ax, t.ay, {-1, -1, -1}, {1, 1, 1}, &grabbed));
        const int rx = t.ax + 47, ry = t.ay - 23;
        t.h.stroke({/*press*/ {t.ax, t.ay}, /*path*/ {{t.ax + 10, t.ay + 5}, {t.ax + 30, t.ay - 40}, {rx, ry}}});
        t.finish();

        const V3 d = sub(at(t.h.store(), t.a.points[0]), t.a0[0]);
        for (size_t i = 0; i < t.a.points.size(); ++i) {
            const V3 moved = sub(at(t.h.store(), t.a.points[i]), t.a0[i]);
            EXPECT_NEAR(dist(moved, d), 0, kExact) << "point " << i;
        }
        const vhsession::ScreenFrame f = vhsession::screenFrame(t.view);
        const V3 Z = {f.Z[0], f.Z[1], f.Z[2]};
        EXPECT_NEAR(dot(d, Z), 0, kExact); // no change of depth
        if (!t.view.isPerspective()) {
            const double s = t.view.scale;
            const V3 X = {f.X[0], f.X[1], f.X[2]}, Y = {f.Y[0], f.Y[1], f.Y[2]};
            EXPECT_NEAR(dot(d, X), 47 * s, kExact);
            EXPECT_NEAR(dot(d, Y), 23 * s, kExact);
        }
        const double landed[3] = {grabbed.x + d.x, grabbed.y + d.y, grabbed.z + d.z};
        double px, py;
        ASSERT_TRUE(vhsession::modelToPixel(t.view, landed, &px, &py));
        EXPECT_NEAR(px, rx, 1e-6);
        EXPECT_NEAR(py, ry, 1e-6);
        t.expectBUnchanged();
    }
}

// Size scales the clicked cube evenly (a drag to the right enlarges it),
// Rotate turns it rigidly; both leave the other cube alone.
TEST(TranslateSession, SizeAndRotateTransformOnlyTheClickedPiece)
{
    struct Case {
        const char *operation;
        bool rigid;
    } const cases[] = {{"Size", false}, {"Rotate", true}};
    for (const Case &c : cases)
        for (ViewKind kind : kKinds) {
            SCOPED_TRACE(std::string(c.operation) + " in " + vhsession::viewKindName(kind));
            TwoCubes t(kind);
            t.operation(c.operation);
            t.h.stroke({/*press*/ {t.ax, t.ay}, /*path*/ {{t.ax + 20, t.ay - 10}, {t.ax + 40, t.ay - 15}}});
            t.finish();
            const MeshStore &store = t.h.store();
            // Every distance within the piece changes by one factor.
            const double factor = dist(at(store, t.a.points[0]), at(store, t.a.points[6])) / dist(t.a0[0], t.a0[6]);
            for (size_t i = 0; i < t.a.points.size(); ++i)
                for (size_t j = i + 1; j < t.a.points.size(); ++j)
                    EXPECT_NEAR(dist(at(store, t.a.points[i]), at(store, t.a.points[j])),
                                factor * dist(t.a0[i], t.a0[j]), 1e-9);
            if (c.rigid) {
                EXPECT_NEAR(factor, 1, 1e-9);
                double moved = 0;
                for (size_t i = 0; i < t.a.points.size(); ++i)
                    moved = std::max(moved, dist(at(store, t.a.points[i]), t.a0[i]));
                EXPECT_GT(moved, 0.01);
            } else {
                EXPECT_GT(factor, 1.01);
            }
            t.expectBUnchanged();
        }
}

// Clone leaves the clicked cube in place and adds a moved copy; Delete
// removes the clicked cube only.
TEST(TranslateSession, CloneAndDeleteChangeOnlyTheClickedPiece)
{
    for (ViewKind kind : kKinds) {
        SCOPED_TRACE(vhsession::viewKindName(kind));
        {
            TwoCubes t(kind);
            t.operation("Clone");
            t.h.stroke({/*press*/ {t.ax, t.ay}, /*path*/ {{t.ax + 30, t.ay}, {t.ax + 60, t.ay + 10}}});
            t.finish();
            const MeshStore &store = t.h.store();
            EXPECT_EQ(store.pointCount(), 24u);
            EXPECT_EQ(store.polygonCount(), 18u);
            for (size_t i = 0; i < t.a.points.size(); ++i) EXPECT_NEAR(dist(at(store, t.a.points[i]), t.a0[i]), 0, 0);
            t.expectBUnchanged();
            // The copy is A moved in the screen plane, at A's depth.
            const vhsession::ScreenFrame f = vhsession::screenFrame(t.view);
            std::vector<V3> copy;
            for (VhPointID p : store.points())
                if (std::find(t.a.points.begin(), t.a.points.end(), p) == t.a.points.end() &&
                    std::find(t.b.points.begin(), t.b.points.end(), p) == t.b.points.end())
                    copy.push_back(at(store, p));
            ASSERT_EQ(copy.size(), 8u);
            V3 mid = {0, 0, 0};
            for (V3 p : copy) mid = {mid.x + p.x / 8, mid.y + p.y / 8, mid.z + p.z / 8};
            EXPECT_NEAR(dot(mid, {f.Z[0], f.Z[1], f.Z[2]}), 0, kExact);
            EXPECT_GT(dot(mid, {f.X[0], f.X[1], f.X[2]}), 0.01);
        }
        {
            TwoCubes t(kind);
            t.operation("Delete");
            EXPECT_EQ(t.h.press(t.ax, t.ay), 1);
            t.h.release(t.ax, t.ay);
            t.finish();
            const MeshStore &store = t.h.store();
            for (VhPolygonID q : t.a.polygons) EXPECT_FALSE(store.isLivePolygon(q));
            for (VhPolygonID q : t.b.polygons) EXPECT_TRUE(store.isLivePolygon(q));
            EXPECT_EQ(store.pointCount(), 8u);
            t.expectBUnchanged();
        }
    }
}

} // namespace
