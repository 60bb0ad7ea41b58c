// VRK Translate in sessions of the tool harness, on meshes of the host's
// mesh store: the host's edit model (every build starts from the mesh at the
// start of the edit; a clone answer keeps the result) is the store's, and
// the store's invariants and strictness are checked after every build.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <string>
#include <vector>

#include "settings_file.h"
#include "tool_harness.h"

namespace {

using vhmesh::FixtureMesh;
using vhmesh::FixtureOptions;
using vhmesh::MeshStore;

constexpr unsigned long kIdOperation = 0x8002;
constexpr unsigned long kIdDisableBackside = 0x8003;
enum { MOVE, ROTATE, SIZE, STRETCH, CLONE, DELETE };
constexpr double kPixel = 0.01;
constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};

Vec positionOf(const MeshStore &store, VhPointID p)
{
    double v[3] = {NAN, NAN, NAN};
    store.pointPosition(p, v);
    return {v[0], v[1], v[2]};
}

void expectAt(const MeshStore &store, VhPointID p, Vec want, const std::string &what)
{
    const Vec got = positionOf(store, p);
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

// The views of these tests: both look along +z with x to the right and y
// up, 1280 x 800 pixels. The Front view shows (x, y) at pixel
// (kMidX + x / kPixel, kMidY - y / kPixel); its event plane lies at
// z = -10, in front of every mesh. The perspective view looks from
// (0, 0, -10); its event plane lies one unit in front of the eye, and its
// field of view makes a pixel kPixel wide in one plane z = const, where a
// drag then carries the handle by the same amounts as in the Front view.
constexpr int kWidth = 1280, kHeight = 800;
constexpr int kMidX = kWidth / 2, kMidY = kHeight / 2;
constexpr double kEyeZ = -10;

vhsession::View frontView()
{
    const double centre[3] = {0, 0, kEyeZ};
    return vhsession::View::front(centre, kPixel, kWidth, kHeight);
}

vhsession::View perspectiveView(double calibratedZ)
{
    const double eye[3] = {0, 0, kEyeZ}, target[3] = {0, 0, kEyeZ + 1};
    const double fov = 2 * std::atan(kPixel * kHeight / 2 / (calibratedZ - kEyeZ)) * 180 / kPi;
    return vhsession::View::perspective(eye, target, fov, kWidth, kHeight);
}

// VRK Translate in a session of the tool harness (a private module and
// settings folder; the mesh checks after every build), in the Front view,
// driven in model units: presses and moves at (x, y), handle drags by
// (dx, dy) from the press in the handle's plane.
class Session {
public:
    explicit Session(const vhtest::ToolSessionOptions &options = vhtest::ToolSessionOptions()) : h(options)
    {
        EXPECT_TRUE(h.setView(frontView()));
        EXPECT_EQ(h.activate("VRK Translate"), 0) << h.report();
    }
    ~Session() { expectBuildsSettled(); }

    // Every build so far left nothing pending: the next test answered 0.
    void expectBuildsSettled()
    {
        for (int code : h.testCodesAfter("build")) EXPECT_EQ(code, VH_TACT_NOTHING);
    }

    vhtest::ToolSession h;
    MeshStore &store() { return h.store(); }
    vhost::Tool &tool() { return *h.tool(); }

    void setOptions(int operation, int disableBackside = 0)
    {
        EXPECT_TRUE(h.setPanelValues(
            {{"Operation", std::to_string(operation)}, {"Disable Backside", std::to_string(disableBackside)}}));
    }

    // Presses at the pixel showing (x, y) (in the perspective view, in its
    // calibrated plane); answers what down answered.
    int press(double x, double y, int flags = 0)
    {
        pressX_ = lastX_ = kMidX + (int)std::lround(x / kPixel);
        pressY_ = lastY_ = kMidY - (int)std::lround(y / kPixel);
        return h.press(pressX_, pressY_, flags);
    }
    // Switches to the perspective view calibrated in the plane
    // z = calibratedZ and presses at the pixel showing (x, y, calibratedZ).
    int pressInPerspective(double x, double y, double calibratedZ, int flags = 0)
    {
        EXPECT_TRUE(h.setView(perspectiveView(calibratedZ)));
        return press(x, y, flags);
    }

    // What the press asked for: the action code of its first test.
    int lastPressCode() const
    {
        const std::vector<int> codes = h.testCodesAfter("down");
        return codes.empty() ? -1 : codes.back();
    }

    // Drag to (dx, dy) from the press: a handle drag carries the handle by
    // (dx, dy) in its plane.
    void drag(double dx, double dy, int flags = 0)
    {
        lastX_ = pressX_ + (int)std::lround(dx / kPixel);
        lastY_ = pressY_ - (int)std::lround(dy / kPixel);
        h.drag(lastX_, lastY_, flags);
    }

    // Drag to (x, y) of the view.
    void moveTo(double x, double y)
    {
        lastX_ = kMidX + (int)std::lround(x / kPixel);
        lastY_ = kMidY - (int)std::lround(y / kPixel);
        h.drag(lastX_, lastY_, 0);
    }

    void release() { h.release(lastX_, lastY_, 0); }

private:
    int pressX_ = kMidX, pressY_ = kMidY, lastX_ = kMidX, lastY_ = kMidY;
};

FixtureMesh cubeAt(MeshStore &store, double x, FixtureOptions o = FixtureOptions())
{
    o.origin[0] = x;
    return vhmesh::buildCube(store, 2.0, o);
}

std::vector<Vec> positionsOf(const MeshStore &store, const std::vector<VhPointID> &points)
{
    std::vector<Vec> out;
    for (VhPointID p : points) out.push_back(positionOf(store, p));
    return out;
}

void expectMovedBy(const MeshStore &store, const std::vector<VhPointID> &points, const std::vector<Vec> &before, Vec d,
                   const std::string &what)
{
    for (size_t i = 0; i < points.size(); ++i)
        expectAt(store, points[i], {before[i].x + d.x, before[i].y + d.y, before[i].z + d.z}, what);
}

TEST(Translate, MoveCarriesOnlyTheClickedPieceAndConstrainsInOrthographicViews)
{
    Session s;
    s.setOptions(MOVE);
    const FixtureMesh a = cubeAt(s.store(), 0.0);
    const FixtureMesh b = cubeAt(s.store(), 5.0);
    const std::vector<Vec> a0 = positionsOf(s.store(), a.points), b0 = positionsOf(s.store(), b.points);

    EXPECT_EQ(s.press(0, 0), 0);
    struct Step {
        double dx, dy;
        int flags;
        Vec moved;
    } steps[] = {
        {0.5, 0.2, 0, {0.5, 0.2, 0}},
        {0.5, 0.2, VH_EVF_CONSTRAIN, {0.5, 0, 0}},
        {0.1, -0.4, VH_EVF_CONSTRAIN, {0, -0.4, 0}},
        {0, 0, 0, {0, 0, 0}},
    };
    for (const Step &st : steps) {
        s.drag(st.dx, st.dy, st.flags);
        expectMovedBy(s.store(), a.points, a0, st.moved, "orthographic drag");
        expectMovedBy(s.store(), b.points, b0, {0, 0, 0}, "the other cube");
    }
    s.drag(0.3, 0.1);
    s.release();

    // The next press keeps that edit (clone) and starts a new one; in a
    // perspective view the constrain flag does not constrain. The press
    // grabs A's near face at z = -1.
    const std::vector<Vec> a1 = positionsOf(s.store(), a.points);
    EXPECT_EQ(s.pressInPerspective(0, 0, -1.0), 0);
    EXPECT_EQ(s.lastPressCode(), VH_TACT_CLONE);
    s.drag(0.2, 0.1, VH_EVF_CONSTRAIN);
    expectMovedBy(s.store(), a.points, a1, {0.2, 0.1, 0}, "perspective drag");
    expectMovedBy(s.store(), b.points, b0, {0, 0, 0}, "the other cube");
}

TEST(Translate, APointOfHighValenceCarriesItsWholeFan)
{
    // 40 triangles round one centre point: the flood reaches the whole fan
    // through its one point of high valence.
    Session s;
    s.setOptions(MOVE);
    const double centre[3] = {0, 0, 0};
    std::vector<VhPointID> points = {s.store().addPoint(1, centre)};
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        const double p[3] = {std::cos(2 * kPi * i / n), std::sin(2 * kPi * i / n), 0};
        points.push_back(s.store().addPoint(1, p));
    }
    for (int i = 0; i < n; ++i)
        s.store().addPolygon(1, VH_POLY_FACE, {points[0], points[1 + i], points[1 + (i + 1) % n]});
    const std::vector<Vec> before = positionsOf(s.store(), points);
    s.press(0.5, 0.01);
    s.drag(0.25, 0.5);
    expectMovedBy(s.store(), points, before, {0.25, 0.5, 0}, "fan");
}

TEST(Translate, DisableBacksidePassesOverBackFacesOnlyInPerspective)
{
    for (bool perspective : {false, true}) {
        Session s;
        s.setOptions(MOVE, 1);
        // Near quad facing away from the viewer, far quad facing it. The
        // views look along +z, so the near quad lies at z = -1 and a face
        // towards the viewer has its normal along -z.
        auto quad = [&](double z, bool facing) {
            std::vector<VhPointID> c;
            const double xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int i = 0; i < 4; ++i) {
                const int k = facing ? 3 - i : i;
                const double p[3] = {xy[k][0], xy[k][1], z};
                c.push_back(s.store().addPoint(1, p));
            }
            s.store().addPolygon(1, VH_POLY_FACE, c);
            return c;
        };
        const std::vector<VhPointID> nearBack = quad(-1.0, false), farFront = quad(1.0, true);
        const std::vector<Vec> n0 = positionsOf(s.store(), nearBack), f0 = positionsOf(s.store(), farFront);
        if (perspective)
            s.pressInPerspective(0, 0, 1.0); // the far quad's plane
        else
            s.press(0, 0);
        s.drag(0.5, 0);
        expectMovedBy(s.store(), nearBack, n0, {perspective ? 0 : 0.5, 0, 0}, "near back face");
        expectMovedBy(s.store(), farFront, f0, {perspective ? 0.5 : 0, 0, 0}, "far front face");
    }
}

TEST(Translate, SizeScalesAboutTheMiddleOfTheClickRayThroughThePiece)
{
    Session s;
    s.setOptions(SIZE);
    const FixtureMesh a = cubeAt(s.store(), 0.0);
    const std::vector<Vec> a0 = positionsOf(s.store(), a.points);
    // A second cube behind the first on the same click ray: the ray hits it
    // too, but it is not part of the piece and takes no part in the depths.
    FixtureOptions behind;
    behind.origin[2] = 5;
    const FixtureMesh b = cubeAt(s.store(), 0.0, behind);
    const std::vector<Vec> b0 = positionsOf(s.store(), b.points);
    // The click ray at (0.5, 0.25) meets the front face at z = 1 and the back
    // face at z = -1: the centre is (0.5, 0.25, 0). The larger half extent is 1.
    s.press(0.5, 0.25);
    s.drag(0, 0);
    expectMovedBy(s.store(), a.points, a0, {0, 0, 0}, "scale 1");
    s.drag(-1.0, 0.3);
    for (VhPointID p : a.points) expectAt(s.store(), p, {0.5, 0.25, 0}, "scale 0");
    expectMovedBy(s.store(), b.points, b0, {0, 0, 0}, "the cube behind");
    s.drag(-2.0, 0);
    for (size_t i = 0; i < a.points.size(); ++i)
        expectAt(s.store(), a.points[i], {1.0 - a0[i].x, 0.5 - a0[i].y, -a0[i].z}, "mirrored");
}

// A book of 80 pages round one spine: the click ray meets every page, more
// hits than one pick lists at first. The two outermost pages are made last,
// so the pick meets them first.
TEST(Translate, SizeTakesTheDepthsOfEveryPageTheClickRayMeets)
{
    Session s;
    s.setOptions(SIZE);
    const double top[3] = {2, 1, 0}, bottom[3] = {2, -1, 0};
    const VhPointID spineTop = s.store().addPoint(1, top), spineBottom = s.store().addPoint(1, bottom);
    std::vector<VhPointID> points = {spineTop, spineBottom};
    auto addPage = [&](double z) {
        const double edgeTop[3] = {-1, 1, z}, edgeBottom[3] = {-1, -1, z};
        points.push_back(s.store().addPoint(1, edgeTop));
        points.push_back(s.store().addPoint(1, edgeBottom));
        s.store().addPolygon(1, VH_POLY_FACE, {spineBottom, spineTop, points[points.size() - 2], points.back()});
    };
    const int pages = 80;
    for (int k = 1; k + 1 < pages; ++k) addPage(-2 + 8.0 * k / (pages - 1));
    addPage(-2);
    addPage(6);
    // The ray at x = 0.5 meets each page halfway between its spine (z = 0)
    // and its edge: from z = -1 to z = 3, so the centre lies at z = 1. The
    // larger half extent is 1.5 (x from -1 to 2).
    s.press(0.5, 0.25);
    s.drag(-1.5, 0);
    for (VhPointID p : points) expectAt(s.store(), p, {0.5, 0.25, 1}, "scale 0");
}

TEST(Translate, ConstrainedStretchFixesItsAxisOnlyPast24Pixels)
{
    struct Case {
        int diagonal;          // pixels along each axis of the first, diagonal drag
        double scaleX, scaleY; // after the second drag, 0.5 along X
    } cases[] = {
        {16, 1.5, 1.0},   // 22.6 pixels long, still tentative: the axis turns to X
        {17, 1.25, 1.25}, // 24.04 pixels long, fixed on the diagonal: the drag is projected onto it
    };
    for (const Case &c : cases) {
        Session s;
        s.setOptions(STRETCH);
        const FixtureMesh a = cubeAt(s.store(), 0.0);
        const std::vector<Vec> a0 = positionsOf(s.store(), a.points);
        s.press(0, 0, VH_EVF_CONSTRAIN);
        const double d = c.diagonal * kPixel;
        s.drag(d, d);
        for (size_t i = 0; i < a.points.size(); ++i)
            expectAt(s.store(), a.points[i], {a0[i].x * (1 + d), a0[i].y * (1 + d), a0[i].z}, "diagonal drag");
        s.drag(0.5, 0);
        for (size_t i = 0; i < a.points.size(); ++i)
            expectAt(s.store(), a.points[i], {a0[i].x * c.scaleX, a0[i].y * c.scaleY, a0[i].z}, "drag along X");
    }
}

TEST(Translate, DiagonalStretchScalesEvenlyFromTheWiderDirection)
{
    Session s;
    s.setOptions(STRETCH);
    // A quad twice as wide as high, facing the viewer: X half extent 2, Y half extent 1.
    std::vector<VhPointID> q;
    const double xy[4][2] = {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}};
    for (auto &p : xy) {
        const double pos[3] = {p[0], p[1], 0};
        q.push_back(s.store().addPoint(1, pos));
    }
    s.store().addPolygon(1, VH_POLY_FACE, q);
    s.press(0, 0, VH_EVF_CONSTRAIN);
    s.drag(0.3, 0.3);
    const double scale = 0.3 / 2 + 1;
    for (size_t i = 0; i < q.size(); ++i)
        expectAt(s.store(), q[i], {xy[i][0] * scale, xy[i][1] * scale, 0}, "diagonal");
}

TEST(Translate, ConstrainedRotateSnapsTo15DegreeSteps)
{
    Session s;
    s.setOptions(ROTATE);
    // A diamond facing the viewer: its bounding sphere is centred on the origin.
    std::vector<VhPointID> d;
    const double xy[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (auto &p : xy) {
        const double pos[3] = {p[0], p[1], 0};
        d.push_back(s.store().addPoint(1, pos));
    }
    s.store().addPolygon(1, VH_POLY_FACE, d);
    const std::vector<Vec> d0 = positionsOf(s.store(), d);

    // Press right of the centre: the trackball vector leans towards +X. The
    // drags land on the nearest pixels: 6.8 degrees for 7, 8.0 for 8.
    s.press(0.5, 0);
    auto dragToAngle = [&](double degrees) {
        const double a = degrees * kPi / 180;
        s.drag(0.5 * std::cos(a) - 0.5, 0.5 * std::sin(a), VH_EVF_CONSTRAIN);
    };
    auto expectTurnedBy = [&](double degrees, const char *what) {
        const double a = degrees * kPi / 180;
        for (size_t i = 0; i < d.size(); ++i)
            expectAt(s.store(), d[i],
                     {d0[i].x * std::cos(a) - d0[i].y * std::sin(a), d0[i].x * std::sin(a) + d0[i].y * std::cos(a), 0},
                     what);
    };
    dragToAngle(7);
    expectTurnedBy(0, "7 degrees");
    dragToAngle(8);
    expectTurnedBy(15, "8 degrees");
    // The trackball frame followed the turn: 8 degrees is now 7 short of it.
    dragToAngle(8);
    expectTurnedBy(15, "8 degrees again");
}

TEST(Translate, RotateTurnsThePieceRigidlyInBothViews)
{
    for (bool perspective : {false, true}) {
        Session s;
        s.setOptions(ROTATE);
        const FixtureMesh a = cubeAt(s.store(), 0.0);
        const FixtureMesh b = cubeAt(s.store(), 5.0);
        const std::vector<Vec> a0 = positionsOf(s.store(), a.points), b0 = positionsOf(s.store(), b.points);
        // In the perspective view the press's ray runs along (0.03, 0.02, 1)
        // from the eye and meets A's near face at (0.27, 0.18, -1).
        if (perspective)
            s.pressInPerspective(0.27, 0.18, -1.0);
        else
            s.press(0.3, 0.2);
        s.drag(0.4, -0.3);
        s.drag(0.9, 0.5);
        const std::vector<Vec> a1 = positionsOf(s.store(), a.points);
        auto dist = [](Vec p, Vec q) {
            return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
        };
        double moved = 0;
        for (size_t i = 0; i < a0.size(); ++i) {
            moved += dist(a0[i], a1[i]);
            for (size_t j = 0; j < i; ++j)
                EXPECT_NEAR(dist(a1[i], a1[j]), dist(a0[i], a0[j]), 1e-9)
                    << (perspective ? "perspective" : "orthographic");
        }
        EXPECT_GT(moved, 0.1) << (perspective ? "perspective" : "orthographic");
        expectMovedBy(s.store(), b.points, b0, {0, 0, 0}, "the other cube");
    }
}

TEST(Translate, CloneCopiesThePieceWithItsAttributesOnlyWhenDragged)
{
    Session s;
    s.setOptions(CLONE);
    FixtureOptions o;
    o.uv = o.uvSeam = true;
    o.surface = "Skin";
    o.smoothingGroup = "1";
    const FixtureMesh a = cubeAt(s.store(), 0.0, o);
    cubeAt(s.store(), 5.0);

    // Without a drag nothing is written and the next press starts no new edit.
    s.press(0, 0);
    s.drag(0, 0);
    EXPECT_EQ(s.store().pointCount(), 16u);
    s.release();
    s.press(0, 0);
    EXPECT_EQ(s.lastPressCode(), VH_TACT_UPDATE);

    s.drag(0, -3.0);
    EXPECT_EQ(s.store().pointCount(), 24u);
    ASSERT_EQ(s.store().polygonCount(), 18u);
    const std::vector<VhPolygonID> all = s.store().polygons();
    for (VhPolygonID source : a.polygons) {
        // The copy of this face: the polygon whose corners are its corners moved by -3 in y.
        const std::vector<VhPointID> corners = s.store().polygonCorners(source);
        VhPolygonID copy = nullptr;
        for (VhPolygonID q : all) {
            const std::vector<VhPointID> qc = s.store().polygonCorners(q);
            if (q == source || qc.size() != corners.size()) continue;
            bool match = true;
            for (size_t i = 0; i < qc.size() && match; ++i) {
                const Vec p = positionOf(s.store(), corners[i]), c = positionOf(s.store(), qc[i]);
                match = std::fabs(c.x - p.x) < 1e-12 && std::fabs(c.y - (p.y - 3.0)) < 1e-12 &&
                        std::fabs(c.z - p.z) < 1e-12;
            }
            if (match) copy = q;
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(s.store().polygonType(copy), VH_POLY_FACE);
        EXPECT_STREQ(s.store().polygonSurface(copy), "Skin");
        EXPECT_STREQ(s.store().polygonTag(copy, VH_PTAG_SMGP), "1");
        const std::vector<VhPointID> qc = s.store().polygonCorners(copy);
        for (size_t i = 0; i < qc.size(); ++i) {
            float want[2], got[2], wantPoint[2], gotPoint[2];
            ASSERT_TRUE(s.store().polyPointValue(source, corners[i], VH_VMAP_TXUV, "UV", want));
            ASSERT_TRUE(s.store().polyPointValue(copy, qc[i], VH_VMAP_TXUV, "UV", got));
            EXPECT_EQ(got[0], want[0]);
            EXPECT_EQ(got[1], want[1]);
            ASSERT_TRUE(s.store().pointValue(corners[i], VH_VMAP_TXUV, "UV", wantPoint));
            ASSERT_TRUE(s.store().pointValue(qc[i], VH_VMAP_TXUV, "UV", gotPoint));
            EXPECT_EQ(gotPoint[0], wantPoint[0]);
        }
    }
    s.release();
    s.press(5, 0);
    EXPECT_EQ(s.lastPressCode(), VH_TACT_CLONE);
}

TEST(Translate, ButtonsAndModifierChooseTheOperation)
{
    struct Case {
        int operation;
        int flags;
        int downAnswer;
        unsigned pointsAfterDrag; // two cubes: 16 unless cloned or deleted
    } cases[] = {
        {MOVE, VH_EVF_ALTERNATE, 0, 16},
        {SIZE, VH_EVF_ALTERNATE, 0, 16},
        {CLONE, VH_EVF_ALTERNATE, 1, 8},
        {DELETE, VH_EVF_ALTERNATE, 1, 8},
        {DELETE, 0, 1, 8},
        {STRETCH, VH_EVF_MODIFIER, 0, 24},
        {MOVE, VH_EVF_MODIFIER, 0, 24},
    };
    for (const Case &c : cases) {
        Session s;
        s.setOptions(c.operation);
        const FixtureMesh a = cubeAt(s.store(), 0.0);
        cubeAt(s.store(), 5.0);
        const Vec corner = positionOf(s.store(), a.points[0]);
        EXPECT_EQ(s.press(0.5, 0.2, c.flags), c.downAnswer) << c.operation << " " << c.flags;
        s.drag(0.3, 0.1);
        EXPECT_EQ(s.store().pointCount(), c.pointsAfterDrag) << c.operation << " " << c.flags;
        if (c.flags == VH_EVF_ALTERNATE && c.downAnswer == 0) {
            // Rotated about the box's centre: lengths from it are kept, the corner moved.
            const Vec p = positionOf(s.store(), a.points[0]);
            EXPECT_GT(std::fabs(p.x - corner.x) + std::fabs(p.y - corner.y) + std::fabs(p.z - corner.z), 1e-3);
        }
    }
}

TEST(Translate, DeleteRemovesThePieceUnderTheMouseAndUsesAMarkerOnlyWhenNeeded)
{
    {
        // Two cubes, the first with a duplicate of one face: no marker is
        // needed, and the duplicate goes with its cube.
        Session s;
        s.setOptions(DELETE);
        const FixtureMesh a = cubeAt(s.store(), 0.0);
        const FixtureMesh b = cubeAt(s.store(), 5.0);
        // The duplicate is of the face under the click, so it shares no
        // point beyond the clicked polygon's own corners.
        VhPolygonID front = nullptr;
        for (VhPolygonID q : a.polygons) {
            double n[3];
            if (s.store().polygonNormal(q, n) && n[2] < -0.5) front = q;
        }
        ASSERT_NE(front, nullptr);
        s.store().addPolygon(1, VH_POLY_FACE, s.store().polygonCorners(front));
        EXPECT_EQ(s.press(0, 0), 1);
        EXPECT_EQ(s.store().pointCount(), 8u);
        EXPECT_EQ(s.store().polygonCount(), 6u);
        // The held button outlines every removed polygon.
        EXPECT_EQ(s.h.session().lastDraw().size(), 7u * 5u);
        // Dragging over the other cube removes it instead; over empty space nothing.
        s.moveTo(5, 0);
        for (VhPointID p : a.points) EXPECT_TRUE(s.store().isLivePoint(p));
        for (VhPointID p : b.points) EXPECT_FALSE(s.store().isLivePoint(p));
        s.moveTo(0, 0);
        EXPECT_EQ(s.store().pointCount(), 8u);
        s.moveTo(2.5, 0);
        EXPECT_EQ(s.store().pointCount(), 16u);
        s.moveTo(5, 0);
        s.release();
        EXPECT_EQ(s.store().pointCount(), 8u);
        EXPECT_FALSE(s.store().vmapExists(VH_VMAP_MNVW, "base"));
        // No marker was made: the next press keeps the edit. Deleting the last
        // cube then needs one, and it is gone after the release.
        s.press(0, 0);
        EXPECT_EQ(s.lastPressCode(), VH_TACT_CLONE);
        EXPECT_EQ(s.store().pointCount(), 1u);
        s.release();
        EXPECT_EQ(s.store().pointCount(), 0u);
    }
    {
        // The only piece of the layer: a marker point at the origin takes the
        // corners and is gone after the build that follows the release.
        Session s;
        s.setOptions(DELETE);
        cubeAt(s.store(), 0.0);
        const double origin[3] = {0, 0, 0};
        const VhPointID user = s.store().addPoint(1, origin);
        const float ordinary = 1.0f;
        s.store().setPointValue(user, VH_VMAP_MNVW, "base", 1, &ordinary);
        s.press(0, 0);
        ASSERT_EQ(s.store().pointCount(), 2u);
        EXPECT_EQ(s.store().polygonCount(), 0u);
        VhPointID marker = nullptr;
        for (VhPointID p : s.store().points())
            if (p != user) marker = p;
        float value = 0;
        ASSERT_TRUE(s.store().pointValue(marker, VH_VMAP_MNVW, "base", &value));
        EXPECT_EQ(value, 1e19f);
        s.release();
        EXPECT_EQ(s.store().points(), std::vector<VhPointID>{user});
    }
}

TEST(Translate, AnAttachedLineKeepsItsPoints)
{
    for (int operation : {MOVE, DELETE}) {
        Session s;
        s.setOptions(operation);
        const FixtureMesh a = cubeAt(s.store(), 0.0);
        const double far[3] = {3, 3, 3};
        const VhPointID shared = a.points[7], outside = s.store().addPoint(1, far);
        const VhPolygonID line = s.store().addPolygon(1, VH_POLY_FACE, {shared, outside});
        const Vec shared0 = positionOf(s.store(), shared);
        s.press(0, 0);
        if (operation == MOVE) s.drag(0.5, 0);
        s.release();
        ASSERT_TRUE(s.store().isLivePolygon(line));
        EXPECT_EQ(s.store().polygonCorners(line), (std::vector<VhPointID>{shared, outside}));
        expectAt(s.store(), outside, {3, 3, 3}, "the line's own point");
        if (operation == MOVE) {
            expectAt(s.store(), shared, {shared0.x + 0.5, shared0.y, shared0.z}, "the cube's corner");
        } else {
            EXPECT_EQ(s.store().polygonCount(), 1u);
            EXPECT_EQ(s.store().pointCount(), 2u);
        }
    }
}

TEST(Translate, OptionsLoadedOutOfRangeAreBroughtIntoRangeAtActivation)
{
    struct Case {
        int32_t operation, disableBackside;
        long wantOperation, wantDisable;
    } cases[] = {{4, 1, 4, 1}, {9, 5, 0, 1}, {-1, -3, 0, 1}};
    for (const Case &c : cases) {
        vhtest::ToolSessionOptions options;
        options.settingsFile = vhtest::settingsFileWith({{"MdTr", c.operation}, {"bBTr", c.disableBackside}});
        Session s(options);
        vhost::Panel *panel = s.h.panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->valueInt(kIdOperation), c.wantOperation) << c.operation;
        EXPECT_EQ(panel->valueInt(kIdDisableBackside), c.wantDisable) << c.disableBackside;
    }
}

TEST(Translate, PanelInBothLanguagesAndOptionsInRange)
{
    for (int language : {1033, 1041}) {
        vhtest::ToolSessionOptions options;
        options.language = language;
        Session s(options);
        vhost::Panel *panel = s.h.panel();
        ASSERT_NE(panel, nullptr);
        const bool jp = language == 1041;
        EXPECT_EQ(panel->title, "VRK Translate");
        ASSERT_NE(panel->control(kIdOperation), nullptr);
        EXPECT_EQ(vhost::decodeShiftJis(panel->control(kIdOperation)->label), jp ? "操作" : "Operation");
        EXPECT_EQ(vhost::decodeShiftJis(panel->control(kIdDisableBackside)->label),
                  jp ? "裏面を無効にする" : "Disable Backside");
        std::vector<std::string> choices;
        for (const std::string &c : panel->control(kIdOperation)->choices) choices.push_back(vhost::decodeShiftJis(c));
        const std::vector<std::string> english = {"Move", "Rotate", "Size", "Stretch", "Clone", "Delete"};
        const std::vector<std::string> japanese = {"移動", "回転", "拡大縮小", "ストレッチ", "複製", "除去"};
        EXPECT_EQ(choices, jp ? japanese : english);
        EXPECT_TRUE(panel->control(0x8001)->dividerAfter && panel->control(kIdOperation)->dividerAfter);
        EXPECT_EQ(panel->valueText(0x8001), "1.08");

        // Set stores the value and answers 1; values out of range are brought in.
        EXPECT_EQ(panel->setInt(kIdOperation, 3), 1);
        EXPECT_EQ(panel->valueInt(kIdOperation), 3);
        EXPECT_EQ(panel->setInt(kIdOperation, 9), 1);
        EXPECT_EQ(panel->valueInt(kIdOperation), 0);
        EXPECT_EQ(panel->setInt(kIdDisableBackside, 7), 1);
        EXPECT_EQ(panel->valueInt(kIdDisableBackside), 1);
        int any = 1;
        EXPECT_EQ(panel->setRaw(0x8004, &any), 0);
        // Event reset: both options back to 0.
        s.h.sendEvent(VH_EVCODE_RESET);
        EXPECT_EQ(panel->valueInt(kIdDisableBackside), 0);
        EXPECT_EQ(s.tool().help(), "VRK Translate Tool.");
    }
}

// Through the host's session in a front view framed at the origin: a press
// deletes the cube under it, leaving the other cube and the line hanging
// from the deleted one whole.
TEST(Translate, DeleteThroughTheHostSession)
{
    vhtest::ToolSession h;
    MeshStore &store = h.store();
    const FixtureMesh a = cubeAt(store, 0.0);
    const FixtureMesh b = cubeAt(store, 3.0);
    const double far[3] = {-3, -3, -3};
    const VhPointID outside = store.addPoint(1, far);
    const VhPolygonID line = store.addPolygon(1, VH_POLY_FACE, {a.points[0], outside});
    const double centre[3] = {0, 0, 0};
    ASSERT_TRUE(h.setView(vhsession::View::front(centre, 0.01, 640, 480)));
    ASSERT_EQ(h.activate("VRK Translate"), 0) << h.report();
    ASSERT_EQ(h.setPanelValue("Operation", "Delete"), 1);
    EXPECT_EQ(h.press(320, 240), 1);
    h.release(320, 240);
    EXPECT_TRUE(h.finish());
    EXPECT_TRUE(h.violations().empty()) << h.transcriptText();
    EXPECT_TRUE(vhmesh::checkMeshInvariants(store).empty());
    for (VhPointID p : b.points) EXPECT_TRUE(store.isLivePoint(p));
    for (VhPolygonID q : b.polygons) EXPECT_TRUE(store.isLivePolygon(q));
    for (VhPolygonID q : a.polygons) EXPECT_FALSE(store.isLivePolygon(q));
    EXPECT_TRUE(store.isLivePolygon(line));
    EXPECT_EQ(store.pointCount(), 8u + 2u);
}

// Picking the tool again after an end that keeps the edit: the records of
// the last drag are freed, not lost, when the record is set up anew.
TEST(Translate, PickingTheToolAgainFreesTheLastDragsRecords)
{
    // Each of the two things a record may hold on the heap, alone: a copy of
    // the smoothing group of every picked polygon of the sphere, or the
    // corner list of each of 2000 hexagons apart.
    for (bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "smoothing groups" : "hexagons");
        Session s;
        s.setOptions(MOVE);
        const FixtureMesh sphere = vhmesh::buildUvSphere(s.store(), 96, 48, 1.5);
        if (tagged)
            for (VhPolygonID poly : sphere.polygons) s.store().setPolygonTag(poly, VH_PTAG_SMGP, "1");
        for (int k = 0; !tagged && k < 2000; ++k) {
            std::vector<VhPointID> hexagon;
            for (int i = 0; i < 6; ++i) {
                const double p[3] = {10 + k % 50 + 0.3 * std::cos(kPi * i / 3),
                                     10 + k / 50 + 0.3 * std::sin(kPi * i / 3), 0};
                hexagon.push_back(s.store().addPoint(1, p));
            }
            s.store().addPolygon(1, VH_POLY_FACE, hexagon);
        }
        auto cycle = [&s]() {
            s.press(0, 0);
            s.drag(0.25, 0);
            s.release();
            s.tool().end(1);
            EXPECT_EQ(s.tool().activate(), 0);
            // Only the tool's memory is measured: the session's transcript is emptied.
            s.expectBuildsSettled();
            s.h.clearTranscript();
        };
        cycle();
        auto inUse = []() {
            const struct mallinfo2 m = mallinfo2();
            return m.uordblks + m.hblkhd;
        };
        const size_t before = inUse();
        const int cycles = 8;
        for (int i = 0; i < cycles; ++i) cycle();
        const size_t grown = inUse() - before;
        // The records of one drag of this sphere take well over 1 MB.
        EXPECT_LT(grown, (size_t)cycles * 64 * 1024);
    }
}

} // namespace
