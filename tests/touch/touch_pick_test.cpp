// Nearest-polygon pick, view frames and the front polygon's depth test
// (the crossing test itself: tests/geom/scanline_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/touch/touch_pick.h"

namespace {

using Outline = std::vector<std::array<double, 3>>;

Outline flat(std::initializer_list<std::array<double, 2>> xy, double z = 5.0)
{
    Outline o;
    for (auto &p : xy) o.push_back({p[0], p[1], z});
    return o;
}

// Polygon records for the nearest-polygon pick.
struct Face {
    Outline outline;
    double normal[3];
    Face *next;
    int hits;
    double hitDepth;
};

void *faceNext(void *p) { return static_cast<Face *>(p)->next; }
int faceCorners(const void *p) { return (int)static_cast<const Face *>(p)->outline.size(); }
const double *faceCorner(const void *p, int i) { return static_cast<const Face *>(p)->outline[i].data(); }
const double *faceNormal(const void *p) { return static_cast<const Face *>(p)->normal; }
void faceMark(void *context, void *p, double d)
{
    static_cast<Face *>(p)->hits++;
    static_cast<Face *>(p)->hitDepth = d;
}
const TouchPolygonAccess kFaceAccess = {
    .next = faceNext,
    .cornerCount = faceCorners,
    .cornerView = faceCorner,
    .normal = faceNormal,
};

Face square(double depth, double nz)
{
    Face f{flat({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, depth), {0, 0, nz}, nullptr, 0, 0};
    return f;
}

Face *chain(std::vector<Face> &faces)
{
    for (size_t i = 0; i + 1 < faces.size(); ++i) faces[i].next = &faces[i + 1];
    return &faces[0];
}

TEST(PickNearestPolygon, DepthOrderTiesAndFacing)
{
    const double Z[3] = {0, 0, 1};
    XCrossRecord records[8];
    struct Case {
        const char *name;
        std::vector<Face> faces;
        TouchFacing facing;
        int expected; // index, -1 for none
    };
    std::vector<Case> cases = {
        {"nearest wins", {square(5, -1), square(2, -1), square(7, -1)}, kTouchAnyFacing, 1},
        {"equal depth goes to the later", {square(3, -1), square(3, -1)}, kTouchAnyFacing, 1},
        {"back-facing nearer polygon without the filter", {square(5, -1), square(2, 1)}, kTouchAnyFacing, 1},
        {"back-facing nearer polygon with the filter", {square(5, -1), square(2, 1)}, kTouchFacingViewer, 0},
        {"edge-on and normal-less polygons fail the filter", {square(2, -1e-12), square(3, 0)}, kTouchFacingViewer, -1},
        {"missing the position", {{flat({{4, 4}, {5, 4}, {5, 5}}), {0, 0, -1}, nullptr, 0, 0}}, kTouchAnyFacing, -1},
        // Skipping only edge-on polygons: either facing counts, a missing normal does not.
        {"back-facing nearer polygon, edge-on filter", {square(5, -1), square(2, 1)}, kTouchNotEdgeOn, 1},
        {"edge-on and normal-less polygons, edge-on filter",
         {square(2, 1e-12), square(3, 0), square(4, -1e-11)},
         kTouchNotEdgeOn,
         2},
    };
    for (Case &c : cases) {
        TouchPickRule rule = {.facing = c.facing, .facingEps = kTouchFacingEps, .Z = Z, .markHit = faceMark};
        double depth = -1;
        void *got = pickNearestPolygon(chain(c.faces), &kFaceAccess, &rule, records, &depth);
        if (c.expected < 0) {
            EXPECT_EQ(got, nullptr) << c.name;
            EXPECT_EQ(depth, 0.0) << c.name;
        } else {
            EXPECT_EQ(got, &c.faces[c.expected]) << c.name;
            EXPECT_EQ(depth, c.faces[c.expected].outline[0][2]) << c.name;
        }
        // Every hit is marked, whatever the filter says.
        for (const Face &f : c.faces) EXPECT_EQ(f.hits, f.outline.size() == 4 ? 1 : 0) << c.name;
    }
}

TEST(PickNearestPolygon, StartingBoundRejectsDeeperHits)
{
    const double Z[3] = {0, 0, 1};
    XCrossRecord records[8];
    std::vector<Face> faces = {square(5, -1), square(9, -1)};
    TouchPickRule rule = {.facingEps = kTouchFacingEps, .Z = Z, .bounded = true, .bound = 4.0, .markHit = faceMark};
    double depth;
    EXPECT_EQ(pickNearestPolygon(chain(faces), &kFaceAccess, &rule, records, &depth), nullptr);
    rule.bound = 5.0;
    EXPECT_EQ(pickNearestPolygon(chain(faces), &kFaceAccess, &rule, records, &depth), &faces[0]);
    // Excluded records are passed over unseen.
    TouchPickRule skipping = rule;
    skipping.excluded = [](void *, const void *p) { return static_cast<const Face *>(p)->outline[0][2] == 5.0; };
    skipping.bound = 10.0;
    EXPECT_EQ(pickNearestPolygon(chain(faces), &kFaceAccess, &skipping, records, &depth), &faces[1]);
    EXPECT_EQ(faces[0].hits, 2); // marked by the first two picks only
}

// Two quads stacked on the screen share the level side y' = 0 under the
// click: the click lies on both, so both are hit and, at equal depth, the
// later one wins; nearer, the earlier one wins. For either winding (the
// facing polygons run clockwise in view coordinates).
TEST(PickNearestPolygon, AClickOnASharedLevelSideHitsBothQuadsForEitherWinding)
{
    const double Z[3] = {0, 0, 1};
    XCrossRecord records[8];
    for (bool clockwise : {false, true}) {
        for (double lowerDepth : {3.0, 2.0}) {
            SCOPED_TRACE(testing::Message()
                         << (clockwise ? "clockwise" : "counter-clockwise") << ", lower quad at " << lowerDepth);
            std::vector<Face> faces = {
                {flat({{-1, 0}, {1, 0}, {1, 1}, {-1, 1}}, 3.0), {0, 0, -1}, nullptr, 0, 0},
                {flat({{-1, -1}, {1, -1}, {1, 0}, {-1, 0}}, lowerDepth), {0, 0, -1}, nullptr, 0, 0},
            };
            if (clockwise)
                for (Face &f : faces) std::reverse(f.outline.begin(), f.outline.end());
            TouchPickRule rule = {.Z = Z, .markHit = faceMark};
            double depth = -1;
            void *got = pickNearestPolygon(chain(faces), &kFaceAccess, &rule, records, &depth);
            EXPECT_EQ(faces[0].hits, 1);
            EXPECT_EQ(faces[1].hits, 1);
            EXPECT_EQ(got, &faces[1]);
            EXPECT_EQ(depth, lowerDepth);
            // The upper quad listed last: it wins the tie, loses to a nearer one.
            for (Face &f : faces) f.hits = 0;
            std::swap(faces[0], faces[1]);
            faces[1].next = nullptr;
            got = pickNearestPolygon(chain(faces), &kFaceAccess, &rule, records, &depth);
            EXPECT_EQ(got, lowerDepth == 3.0 ? &faces[1] : &faces[0]);
            EXPECT_EQ(depth, lowerDepth);
        }
    }
}

// A tool's own test through the rule's context: only polygons whose first
// corner lies within a radius count, and the context remembers the corner
// of the polygon picked (the last one accepted).
TEST(PickNearestPolygon, AcceptsCallbackSeesTheToolsContext)
{
    struct Near {
        double radius;
        int asked;
        const double *corner;
    };
    const double Z[3] = {0, 0, 1};
    XCrossRecord records[8];
    Face nearFar = square(6, -1), nearNear = square(4, -1), wide = square(2, -1);
    for (auto &p : wide.outline) p[0] *= 3, p[1] *= 3; // first corner 4.2 away
    std::vector<Face> faces = {nearFar, wide, nearNear, square(9, -1)};
    Near context = {1.5, 0, nullptr};
    TouchPickRule rule = {
        .facingEps = kTouchFacingEps,
        .Z = Z,
        .context = &context,
        .accepts =
            [](void *c, void *p, double) {
                Near *n = static_cast<Near *>(c);
                ++n->asked;
                const double *corner = static_cast<Face *>(p)->outline[0].data();
                if (std::hypot(corner[0], corner[1]) > n->radius) return false;
                n->corner = corner;
                return true;
            },
    };
    double depth;
    EXPECT_EQ(pickNearestPolygon(chain(faces), &kFaceAccess, &rule, records, &depth), &faces[2]);
    EXPECT_EQ(depth, 4.0);
    EXPECT_EQ(context.corner, faces[2].outline[0].data());
    // The deeper fourth square is never asked: it could not become the best.
    EXPECT_EQ(context.asked, 3);
}

TEST(ViewFrame, RecipesAndPixelSize)
{
    VhToolEvent ev{};
    // Looking down -Z, 0.01 model units per pixel.
    const double viewDir[3] = {0, 0, -1}, h[3] = {0.01, 0, 0}, v[3] = {0, -0.01, 0}, third[3] = {0, 0, 0.01};
    std::copy(viewDir, viewDir + 3, ev.viewDir);
    std::copy(h, h + 3, ev.axisH);
    std::copy(v, v + 3, ev.axisV);
    std::copy(third, third + 3, ev.axisThird);
    double X[3], Y[3], Z[3];
    ev.viewIndex = VH_VIEW_PERSPECTIVE;
    makeViewFrame(&ev, X, Y, Z);
    // Z = view direction; Y = Z x H; X = Y x Z.
    EXPECT_EQ(std::vector<double>(Z, Z + 3), (std::vector<double>{0, 0, -1}));
    EXPECT_EQ(std::vector<double>(Y, Y + 3), (std::vector<double>{0, -1, 0}));
    EXPECT_EQ(std::vector<double>(X, X + 3), (std::vector<double>{1, 0, 0}));
    ev.viewIndex = 0;
    makeViewFrame(&ev, X, Y, Z);
    EXPECT_EQ(std::vector<double>(X, X + 3), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(std::vector<double>(Y, Y + 3), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(std::vector<double>(Z, Z + 3), (std::vector<double>{0, 0, -1}));
    EXPECT_DOUBLE_EQ(getPixelSize(&ev), 0.01);

    const double o[3] = {1, 2, 3}, p[3] = {2, 4, 1};
    double vc[3];
    getViewCoords(X, Y, Z, o, p, vc);
    EXPECT_EQ(std::vector<double>(vc, vc + 3), (std::vector<double>{1, 2, 2}));
}

TEST(FrontPolygon, SearchedOnlyWithDepthInAPerspectiveView)
{
    EXPECT_TRUE(usesFrontPolygon(0, VH_VIEW_PERSPECTIVE));
    EXPECT_FALSE(usesFrontPolygon(1, VH_VIEW_PERSPECTIVE));
    EXPECT_FALSE(usesFrontPolygon(0, 0));
    TouchFrontPolygon none = {nullptr, 0};
    EXPECT_TRUE(passesFrontDepth(&none, 1e30));
    TouchFrontPolygon front = {reinterpret_cast<VhPolygonID>(1), 4.0};
    EXPECT_TRUE(passesFrontDepth(&front, 4.0));
    EXPECT_FALSE(passesFrontDepth(&front, 4.0000001));
}

} // namespace
