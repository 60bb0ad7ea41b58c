// VRK Add Points picks its edge at every build from records gathered once
// per press. These tests drag over uneven meshes in several views and
// compare every point the tool inserts with the pick of a plain scan of the
// whole mesh at the release's event: the front polygon over every polygon,
// then every edge in the host's scan order, with the same arithmetic. The
// two must agree exactly.
#include "touch_scene.h"

#include <cmath>
#include <random>

#include "core/geom/geometry.h"
#include "core/touch/touch_pick.h"
#include "view.h"

namespace {

using touch_test::TouchScene;
using touch_test::XY;
using vhmesh::MeshStore;

struct Pick {
    bool found = false;
    double q[3] = {0, 0, 0};
};

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The pick of a plain scan at one event.
Pick scanWholeMesh(const MeshStore &store, const VhToolEvent &ev, bool noDepth)
{
    double X[3], Y[3], Z[3];
    makeViewFrameGeneral(&ev, X, Y, Z);
    const double *o = ev.position;
    // The radius is 12 pixels converted to view units, so the event point sits at the view origin
    // and r bounds both the box test and the perpendicular distance.
    const double r = 12 * getPixelSize(&ev);
    auto view = [&](VhPointID p, double out[3]) {
        double pos[3];
        store.pointPosition(p, pos);
        getViewCoords(X, Y, Z, o, pos, out);
    };

    VhPolygonID front = nullptr;
    double frontDepth = 1e20;
    // The front polygon is only sought in perspective views with depth on. In every other case
    // front stays null, and no edge is rejected for depth.
    if (!noDepth && ev.viewIndex == VH_VIEW_PERSPECTIVE) {
        for (VhPolygonID poly : store.polygons(VH_LAYERS_FG)) {
            const uint32_t type = store.polygonType(poly);
            const std::vector<VhPointID> corners = store.polygonCorners(poly);
            if ((type != VH_POLY_FACE && type != VH_POLY_PTCH && type != VH_POLY_SUBD) || corners.size() < 3) continue;
            std::vector<std::array<double, 3>> v(corners.size());
            for (size_t i = 0; i < corners.size(); ++i) view(corners[i], v[i].data());
            std::vector<XCrossRecord> records(corners.size());
            double depth;
            auto corner = [](const void *poly, int i) {
                return (*static_cast<const std::vector<std::array<double, 3>> *>(poly))[i].data();
            };
            // crossScanline tests the polygon's view-space corners at the origin (0, 0). It fails
            // when the event point is outside the polygon, and otherwise yields the polygon's
            // depth there.
            if (!crossScanline(corner, &v, (int)v.size(), 0, 0, records.data(), &depth)) continue;
            // Only a strictly greater depth is skipped, so on equal depth a later polygon in scan
            // order can replace the earlier one.
            if (front && depth > frontDepth) continue;
            double n[3];
            if (!store.polygonNormal(poly, n) || normalize3D(n) == 0) continue;
            // Only polygons whose normal points against the view axis Z can become the front.
            if (dot(n, Z) < 0) {
                front = poly;
                frontDepth = depth;
            }
        }
    }
    // True when a and b are neighbours in the front polygon's corner loop, in either direction,
    // wrapping at the ends. Such edges are never tested for depth.
    auto frontEdge = [&](VhPointID a, VhPointID b) {
        const std::vector<VhPointID> c = store.polygonCorners(front);
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i] == a && (c[(i + 1) % c.size()] == b || c[(i + c.size() - 1) % c.size()] == b)) return true;
        return false;
    };

    Pick best;
    double bestDist = 1e20;
    for (VhEdgeID e : store.edges()) {
        VhPointID pa, pb;
        store.edgeEnds(e, &pa, &pb);
        double A[3], B[3], a[3], b[3];
        store.pointPosition(pa, A);
        store.pointPosition(pb, B);
        view(pa, a);
        view(pb, b);
        // This is a cheap box reject. An edge whose view-space bounding box misses the square of
        // half-side r around the origin cannot pass the distance test.
        if (std::min(a[0], b[0]) > r || std::min(a[1], b[1]) > r || std::max(a[0], b[0]) < -r ||
            std::max(a[1], b[1]) < -r)
            continue;
        double d[2];
        const double L = vect2D(a, b, d);
        // Here s is how far the foot of the origin lies from a along the edge, and h is the
        // origin's perpendicular distance. For a = (-3, 1) and b = (5, 1): d = (1, 0), L = 8, s =
        // 3, h = 1, t = 0.375.
        const double s = d[0] * -a[0] + d[1] * -a[1];
        // The foot must fall strictly between the ends, so edges whose nearest point is an
        // endpoint are dropped.
        if (!(s > 0 && s < L)) continue;
        const double h = std::fabs(d[0] * a[1] - d[1] * a[0]);
        // Only a strictly larger distance is skipped, so ties go to the later edge in store order.
        // This keeps the host's scan order exact.
        if (h > r || (best.found && h > bestDist)) continue;
        const double t = s / L;
        double q[3];
        // The screen fraction t is applied to the model-space ends to give the inserted point.
        for (int c = 0; c < 3; ++c) q[c] = A[c] + (B[c] - A[c]) * t;
        // Points within 4e-6 of either end would coincide with an existing point, so no pick is
        // made there.
        if (dist3D(q, A) < 4e-6 || dist3D(q, B) < 4e-6) continue;
        if (front && !frontEdge(pa, pb)) {
            const double rel[3] = {q[0] - o[0], q[1] - o[1], q[2] - o[2]};
            // A non-front edge is hidden when its candidate point lies deeper along Z than the
            // front polygon at the event.
            if (dot(Z, rel) > frontDepth) continue;
        }
        best.found = true;
        for (int c = 0; c < 3; ++c) best.q[c] = q[c];
        bestDist = h;
    }
    return best;
}

// An uneven grid of 24 x 24 cells of 0.3 facing the viewer, and a smaller
// one 1.5 behind it reaching out past its right side: edges behind the near
// grid are hidden from a front-polygon pick.
void buildMeshes(TouchScene &s, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> jitter(-0.06, 0.06), bump(-0.4, 0.4);
    // Builds (n+1)^2 points row by row and one quad per cell. For n = 24, cell (0, 1) has a = 25
    // and corners 25, 50, 51, 26.
    auto grid = [&](int n, double x0, double z0) {
        std::vector<VhPointID> p;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                // Jitter keeps the grid uneven in x and y, and bump varies its depth.
                const double pos[3] = {x0 + 0.3 * i + jitter(rng), 0.3 * j + jitter(rng), z0 + bump(rng)};
                p.push_back(s.store().addPoint(1, pos));
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i;
                s.polygon({p[a], p[a + n + 1], p[a + n + 2], p[a + 1]});
            }
    };
    grid(24, 0, 0);
    // This grid spans x 5.5 to 8.5, while the near grid ends near x 7.2, so part of it is hidden
    // behind the near grid and part is not.
    grid(10, 5.5, 1.5);
}

struct ViewCase {
    const char *name;
    bool perspective;
    double camera[3];
    bool noDepth;
};

TEST(AddPointsPick, EveryInsertedPointIsTheWholeMeshScansPick)
{
    const ViewCase cases[] = {
        {"front", false, {0, 0, 0}, false},
        {"perspective", true, {3, 5, -6}, false},
        {"perspective, No Depth", true, {3, 5, -6}, true},
        {"perspective, grazing", true, {12, 4, -1.5}, false},
    };
    for (const ViewCase &vc : cases) {
        SCOPED_TRACE(vc.name);
        // Each case reseeds, so every view sees the same meshes and the same drags.
        std::mt19937 rng(17);
        TouchScene s;
        buildMeshes(s, rng);
        const double centre[3] = {4, 3.6, 0.5};
        vhsession::View view = vc.perspective ? vhsession::View::perspective(vc.camera, centre, 50, 400, 400)
                                              : vhsession::View::front(centre, 0.03, 400, 400);
        ASSERT_TRUE(s.session.setView(view));
        s.activate("VRK Add Points");
        ASSERT_EQ(s.session.setPanelValue("Mode", "Add"), 1);
        ASSERT_EQ(s.session.setPanelValue("No Depth", vc.noDepth ? "1" : "0"), 1);
        std::uniform_int_distribution<int> pixel(40, 360), step(-120, 120);
        int made = 0;
        for (int trial = 0; trial < 60; ++trial) {
            const int x0 = pixel(rng), y0 = pixel(rng);
            const int x1 = x0 + step(rng), y1 = y0 + step(rng);
            // The reference event is built from the release position, with the press position also
            // passed in, matching the event at which the tool inserts.
            const VhToolEvent ev = vhsession::makeToolEvent(view, x1, y1, x0, y0, 0);
            const Pick want = scanWholeMesh(s.store(), ev, vc.noDepth);
            const std::vector<VhPointID> before = s.store().points(VH_LAYERS_FG);
            s.session.press(x0, y0);
            s.session.drag(x1, y1);
            s.session.release(x1, y1);
            const std::vector<VhPointID> added = s.newPoints(before);
            ASSERT_EQ(added.size(), want.found ? 1u : 0u) << "trial " << trial;
            if (!want.found) continue;
            ++made;
            double got[3];
            s.store().pointPosition(added[0], got);
            // Positions are compared with exact equality, because the reference repeats the tool's
            // arithmetic.
            for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], want.q[c]) << "trial " << trial << " component " << c;
        }
        EXPECT_GT(made, 20); // the trials do reach edges
        s.finish();
    }
}

} // namespace
