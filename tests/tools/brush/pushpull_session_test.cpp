// VRK Push/Pull strokes through the stand-in host on a flat 5 x 5 grid of
// points in the Top view: how far each build moves the points along their
// normals, the Operation and constrain, Strength 0, symmetry, and an empty
// foreground. Every stroke runs in a fresh session whose builds are
// followed by the mesh checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "mesh_store.h"
#include "tool_harness.h"
#include "tools/brush/pushpull/pushpull.h"

namespace {

using vhtest::Point3;
using vhtest::ToolSession;

// Top view centred on (0, 0, 0) at 0.01 units per pixel: pixel (320, 240)
// shows the origin, pixels right are +x, pixels up are +z.
constexpr double kScale = 0.01;
constexpr int kMidX = 320, kMidY = 240;
// Strokes run 3 pixels above the grid line z = 0, so that the brush is
// always inside a quad.
constexpr int kPressY = kMidY - 3;
// The grid's point (i, j), i, j = 0..4, lies at (i - 2, 0, j - 2); its
// quads face +y, towards the viewer.
constexpr int kN = 5;
constexpr double kRadius = 1.5;

// The smooth falloff of the engine at distance d: a = 1 - d / R,
// (3 - 2a) a^2, 0 from R on.
double smoothFalloff(double d)
{
    if (!(d < kRadius)) return 0;
    const double a = 1 - d / kRadius;
    return (3 - 2 * a) * a * a;
}

double distanceTo(const Point3 &p, const Point3 &c)
{
    return std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
}

struct PushPullOptions {
    std::string falloff = "Global";
    std::string operation = "Pull";
    std::string strength = "20";
    bool symmetry = false;
    bool background = false;                // the grid lies in a background layer
    std::function<double(int, int)> height; // of point (i, j); null: flat
    std::function<void(vhmesh::MeshStore &)> mesh; // built instead of the grid when set
};

class PushPullSession : public ::testing::Test {
protected:
    void open(const PushPullOptions &o)
    {
        vhtest::ToolSessionOptions options;
        options.symmetry = o.symmetry ? 1 : 0;
        h.reset();
        h.emplace(options);
        const double centre[3] = {0, 0, 0};
        ASSERT_TRUE(h->setView(vhsession::View::top(centre, kScale, 640, 480)));
        if (o.mesh)
            o.mesh(h->store());
        else
            vhtest::buildHeightGrid(h->store(), kN - 1, kN - 1, o.height, {-2, -2, 1, true});
        if (o.background) h->session().setBackground(1, true);
        ASSERT_EQ(h->activate("VRK Push/Pull"), 0);
        ASSERT_TRUE(h->setPanelValues({{"Brush Radius", "1.5"},
                                       {"Falloff Mode", o.falloff},
                                       {"Operation", o.operation},
                                       {"Strength", o.strength}}));
        before = h->positions();
    }

    // The height each point gained, the others' coordinates unchanged.
    std::vector<double> rises()
    {
        std::vector<double> out;
        for (size_t i = 0; i < before.size(); i++) {
            const Point3 p = h->positionAt(i);
            EXPECT_EQ(p[0], before[i][0]) << i;
            EXPECT_EQ(p[2], before[i][2]) << i;
            out.push_back(p[1] - before[i][1]);
        }
        return out;
    }

    std::optional<ToolSession> h;
    std::vector<Point3> before;
};

// One build at the brush point (0.01, 0, 0.03): every point rises by Strength
// / 10 pixels times the smooth falloff of its distance from there, by
// straight distance (Global) or walked over the flat grid (Surface), which
// is the same. A later build with the brush off the mesh keeps them there.
TEST_F(PushPullSession, EachPointRisesByTheStepTimesTheSmoothFalloffOfItsDistance)
{
    for (const char *falloff : {"Global", "Surface"}) {
        SCOPED_TRACE(falloff);
        PushPullOptions o;
        o.falloff = falloff;
        open(o);
        h->press(kMidX, kPressY);
        h->drag(kMidX + 1, kPressY);
        const double step = 20 * kScale * 0.1;
        const Point3 brush = {0.01, 0, 0.03};
        const std::vector<double> got = rises();
        int moved = 0;
        for (size_t i = 0; i < before.size(); i++) {
            const double w = smoothFalloff(distanceTo(before[i], brush));
            EXPECT_NEAR(got[i], step * w, 1e-12) << i;
            moved += w > 0;
        }
        EXPECT_EQ(moved, 9);
        // Only the moved points are written.
        EXPECT_EQ(h->store().journalSize(), 9u);
        // Off the mesh nothing more moves, and every point the stroke has
        // moved is written again where it is.
        h->drag(kMidX + 300, kPressY);
        EXPECT_EQ(rises(), got);
        EXPECT_EQ(h->store().journalSize(), 9u);
        h->release(kMidX + 300, kPressY);
        EXPECT_EQ(h->count("accept"), 1);
        EXPECT_TRUE(h->finish());
    }
}

// Constrain reverses the Operation for the stroke (the panel keeps it);
// Strength 0 weights points, so the stroke is accepted, but moves nothing.
TEST_F(PushPullSession, OperationConstrainAndStrengthZero)
{
    struct Case {
        const char *operation;
        bool constrain;
        const char *strength;
        int sign; // of the centre point's rise
    } cases[] = {
        {"Pull", false, "20", 1}, {"Pull", true, "20", -1}, {"Push", false, "20", -1},
        {"Push", true, "20", 1},  {"Pull", false, "0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.operation << (c.constrain ? " constrained" : "") << " " << c.strength);
        PushPullOptions o;
        o.operation = c.operation;
        o.strength = c.strength;
        open(o);
        h->press(kMidX, kPressY, c.constrain ? VH_EVF_CONSTRAIN : 0);
        h->drag(kMidX + 1, kPressY);
        const std::vector<double> got = rises();
        const double centre = got[2 * kN + 2];
        if (c.sign == 0) {
            EXPECT_EQ(centre, 0.0);
        } else {
            EXPECT_GT(centre * c.sign, 0.01);
        }
        h->release(kMidX + 1, kPressY);
        EXPECT_EQ(h->count("accept"), 1);
        EXPECT_EQ(h->panel()->valueIntByLabel("Operation"), std::string(c.operation) == "Pull" ? 1 : 0);
        EXPECT_TRUE(h->finish());
    }
}

// With symmetry the brush at (0.51, 0, 0.03) and its mirror at (-0.51, 0, 0.03)
// overlap: a point weighted by both gets w1 + (1 - w1) w2.
TEST_F(PushPullSession, OverlappingSymmetricBrushesCombine)
{
    PushPullOptions o;
    o.symmetry = true;
    open(o);
    h->press(kMidX + 50, kPressY);
    h->drag(kMidX + 51, kPressY);
    const double step = 20 * kScale * 0.1;
    const Point3 first = {0.51, 0, 0.03}, mirror = {-0.51, 0, 0.03};
    const std::vector<double> got = rises();
    int both = 0;
    for (size_t i = 0; i < before.size(); i++) {
        const double w1 = smoothFalloff(distanceTo(before[i], first));
        const double w2 = smoothFalloff(distanceTo(before[i], mirror));
        EXPECT_NEAR(got[i], step * (w1 + (1 - w1) * w2), 1e-12) << i;
        EXPECT_LE(got[i], step + 1e-15) << i;
        both += w1 > 0 && w2 > 0;
    }
    EXPECT_GE(both, 3);
    h->release(kMidX + 51, kPressY);
    EXPECT_TRUE(h->finish());
}

Point3 sub(const Point3 &a, const Point3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Point3 cross(const Point3 &a, const Point3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Point3 &a, const Point3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Point3 unit(const Point3 &v)
{
    const double l = std::sqrt(dot(v, v));
    return {v[0] / l, v[1] / l, v[2] / l};
}

// Point normals at positions `at`: the unit sum of the unit normals of the
// point's polygons, a polygon's normal being (p1 - p0) x (p2 - p0), plus
// (p3 - p2) x (p0 - p2) for a quad (twice its vector area, also when it is
// not planar).
std::vector<Point3> pointNormals(const ToolSession &h, const std::vector<Point3> &at)
{
    std::vector<Point3> sum(at.size(), Point3{0, 0, 0});
    for (size_t q = 0; q < h.store().polygonCount(); q++) {
        const std::vector<size_t> c = h.corners(q);
        Point3 n = cross(sub(at[c[1]], at[c[0]]), sub(at[c[2]], at[c[0]]));
        if (c.size() == 4) {
            const Point3 e = cross(sub(at[c[3]], at[c[2]]), sub(at[c[0]], at[c[2]]));
            for (int k = 0; k < 3; k++) n[k] += e[k];
        }
        n = unit(n);
        for (size_t i : c)
            for (int k = 0; k < 3; k++) sum[i][k] += n[k];
    }
    for (Point3 &n : sum)
        if (dot(n, n) > 0) n = unit(n);
    return sum;
}

// A flat fan of six triangles round the origin, rim radius 1, facing +y;
// the centre is corner 0 of every triangle.
void buildFan(vhmesh::MeshStore &store)
{
    constexpr double kPi = 3.14159265358979323846;
    const double origin[3] = {0, 0, 0};
    const VhPointID centre = store.addPoint(1, origin, true);
    std::vector<VhPointID> rim;
    for (int k = 0; k < 6; k++) {
        const double p[3] = {std::sin(k * kPi / 3), 0, std::cos(k * kPi / 3)};
        rim.push_back(store.addPoint(1, p, true));
    }
    for (int k = 0; k < 6; k++) store.addPolygon(1, VH_POLY_FACE, {centre, rim[k], rim[(k + 1) % 6]});
}

// Every point a build moves goes along its normal at the positions the
// build started from: outwards (+y side) for Pull, inwards for Push. The
// second build reads the normals of the surface the first one left, which
// lean differently: on a saddle, whose quads are not planar, and at the
// centre of a fan pulled off-centre, which is corner 0 of all its triangles.
TEST_F(PushPullSession, EachBuildMovesAlongTheNormalsOfTheCurrentSurface)
{
    struct Case {
        const char *name;
        std::function<double(int, int)> height; // of the grid; null: the fan
        int pressX, pressY;
        int moved; // points each build moves, at least
    } const cases[] = {
        {"saddle", [](int i, int j) { return 0.1 * (i - 2) * (j - 2) + 0.05 * i; }, kMidX, kPressY, 9},
        {"fan", nullptr, kMidX + 40, kMidY - 25, 7},
    };
    for (const Case &c : cases)
        for (const char *operation : {"Pull", "Push"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + operation);
            PushPullOptions o;
            o.operation = operation;
            o.strength = "100";
            o.height = c.height;
            if (!c.height) o.mesh = buildFan;
            open(o);
            const double sign = std::string(operation) == "Pull" ? 1 : -1;
            h->press(c.pressX, c.pressY);
            std::vector<Point3> from = before;
            std::vector<Point3> firstNormals;
            double largestTurn = 0;
            for (int build = 0; build < 2; build++) {
                SCOPED_TRACE(build);
                h->drag(c.pressX + 1 + build, c.pressY);
                const std::vector<Point3> to = h->positions();
                const std::vector<Point3> normals = pointNormals(*h, from);
                int moved = 0;
                for (size_t at = 0; at < to.size(); at++) {
                    const Point3 &n = normals[at];
                    if (build == 0) {
                        firstNormals.push_back(n);
                    } else {
                        const Point3 turn = cross(n, firstNormals[at]);
                        largestTurn = std::max(largestTurn, std::sqrt(dot(turn, turn)));
                    }
                    const Point3 d = sub(to[at], from[at]);
                    if (d == Point3{0, 0, 0}) continue;
                    moved++;
                    const Point3 off = cross(d, n);
                    EXPECT_LT(std::sqrt(dot(off, off)), 1e-12 * std::sqrt(dot(d, d)) + 1e-15) << "point " << at;
                    EXPECT_GT(sign * dot(d, n), 0) << "point " << at;
                }
                EXPECT_GE(moved, c.moved);
                from = to;
            }
            // The surface the second build reads is not the first one's.
            EXPECT_GT(largestTurn, 1e-3);
            h->release(c.pressX + 2, c.pressY);
            EXPECT_TRUE(h->finish());
        }
}

// An empty foreground (the grid in a background layer) builds nothing at
// any build of the stroke: nothing is written and nothing is accepted.
TEST_F(PushPullSession, AnEmptyForegroundNeverWritesAndIsNotAccepted)
{
    PushPullOptions o;
    o.background = true;
    open(o);
    h->press(kMidX, kPressY);
    h->drag(kMidX + 1, kPressY);
    h->drag(kMidX + 2, kPressY);
    EXPECT_GE(h->count("build"), 3);
    EXPECT_EQ(h->store().journalSize(), 0u);
    h->release(kMidX + 2, kPressY);
    EXPECT_EQ(h->count("accept"), 0);
    EXPECT_EQ(h->positions(), before);
    EXPECT_TRUE(h->finish());
}

// A step so large that the positions it computes are not finite (here an
// infinite one) moves no point: none of them reaches the host, and the
// points keep their positions, so that the next finite step moves them
// from there.
TEST(PushPullStep, APositionThatIsNotFiniteIsNeverTakenNorWritten)
{
    using namespace pushpull_tool;
    vhmesh::MeshStore store;
    vhmesh::FixtureOptions opts;
    opts.select = true;
    vhmesh::buildGrid(store, 4, 4, 1.0, opts);
    std::vector<Point3> before;
    for (VhPointID id : store.points()) {
        Point3 q;
        store.pointPosition(id, q.data());
        before.push_back(q);
    }
    PushPullMesh m{};
    VhMeshEditOp *op = store.beginBuild();
    ASSERT_EQ(buildPushPullMesh(&m, op, 1.5), 1);
    op->done(op->state, 0, 0);
    store.endBuild();
    // Looking down -y at (2.1, 0, 2.2): U, V, W and a brush point above it.
    const double frame[12] = {1, 0, 0, 0, 0, -1, 0, -1, 0, 2.1, 1, 2.2};
    for (double step : {std::numeric_limits<double>::infinity(), 0.1}) {
        SCOPED_TRACE(step);
        const PushPullStep s = {frame, 0, FALLOFF_GLOBAL, OPERATION_PULL, step};
        EXPECT_EQ(pushPullStep(&m, s), 1);
        op = store.beginBuild();
        writePushPullMesh(&m, op);
        op->done(op->state, 0, 0);
        EXPECT_TRUE(store.endBuild());
        EXPECT_TRUE(store.violations().empty());
        int moved = 0;
        size_t i = 0;
        for (VhPointID id : store.points()) {
            Point3 q;
            store.pointPosition(id, q.data());
            EXPECT_TRUE(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2])) << i;
            moved += q != before[i++];
        }
        EXPECT_EQ(moved > 0, std::isfinite(step));
    }
    store.reject();
    destroyPushPullMesh(&m);
}

} // namespace
