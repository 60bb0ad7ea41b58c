// Projection onto the background mesh along the view direction: planes in
// front of and behind the position, misses, ties, ignored polygon kinds,
// and the grid look-up against a full scan of every background polygon.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/touch/bg_projection.h"
#include "fixtures.h"
#include "mesh_store.h"

namespace {

using vhmesh::MeshStore;

constexpr int kBackground = 2;

// Looking down -Y (as the Top view): X = +x, Y = +z, Z = -y.
DragFrame topFrame()
{
    DragFrame f = {};
    f.X[0] = 1;
    f.Y[2] = 1;
    f.Z[1] = -1;
    f.pixelSize = 0.01;
    f.viewIndex = 1;
    return f;
}

// A square of half size h round (cx, cz) at height y in the background,
// facing up or down.
VhPolygonID addSquare(MeshStore &store, double y, double h = 1.0, bool up = true, double cx = 0, double cz = 0,
                      uint32_t type = VH_POLY_FACE)
{
    const double c[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
    std::vector<VhPointID> pts;
    for (int k = 0; k < 4; ++k) {
        const int i = up ? k : 3 - k;
        const double p[3] = {cx + c[i][0], y, cz + c[i][1]};
        pts.push_back(store.addPoint(kBackground, p));
    }
    return store.addPolygon(kBackground, type, pts);
}

struct Projected {
    int result;
    double out[3];
    VhPolygonID hit;
};

// One projection in a build of its own.
Projected project(MeshStore &store, const DragFrame &frame, int useBG, const double q[3])
{
    BackgroundProjection bg = {};
    VhMeshEditOp *op = store.beginBuild();
    Projected r;
    r.result = getCrossPositionWithBG(&bg, op, &frame, useBG, r.out, q);
    r.hit = bg.hitPolygon;
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
    store.reject();
    freeBackgroundProjection(&bg);
    return r;
}

MeshStore backgroundStore()
{
    MeshStore store;
    store.defineLayer(kBackground, false);
    return store;
}

TEST(BackgroundProjection, PullsBackPushesForwardOrLeavesThePosition)
{
    struct Case {
        const char *name;
        double planeY; // the background square's height
        bool up;       // its facing (either counts)
        double q[3];
        int useBG;
        int result;
        double y; // the position's height afterwards
    } const cases[] = {
        {"behind the position: pushed away from the viewer", -1.0, true, {0.3, 0, 0.2}, 1, 1, -1.0},
        {"in front of it, facing away: pulled back, negative depth", 1.5, false, {0.3, 0, -0.4}, 1, 1, 1.5},
        {"beside the square: missed", -1.0, true, {1.5, 0, 0.2}, 1, 0, 0.0},
        {"Use BG Mesh off", -1.0, true, {0.3, 0, 0.2}, 0, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshStore store = backgroundStore();
        addSquare(store, c.planeY, 1.0, c.up);
        const Projected r = project(store, topFrame(), c.useBG, c.q);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.out[0], c.q[0]);
        EXPECT_EQ(r.out[1], c.y);
        EXPECT_EQ(r.out[2], c.q[2]);
    }
}

// Of several surfaces on the line of sight the one nearest to the viewer
// wins; of two at the same depth the one scanned later; curves and lines
// never count.
TEST(BackgroundProjection, NearestSurfaceWinsAndTiesGoToTheLaterPolygon)
{
    const double q[3] = {0.1, 0.0, 0.1};
    {
        MeshStore store = backgroundStore();
        addSquare(store, -2.0);
        const VhPolygonID above = addSquare(store, 0.5, 1.0, false);
        addSquare(store, -1.0);
        const Projected r = project(store, topFrame(), 1, q);
        EXPECT_EQ(r.hit, above);
        EXPECT_EQ(r.out[1], 0.5);
    }
    {
        MeshStore store = backgroundStore();
        addSquare(store, -1.0, 1.0);
        const VhPolygonID later = addSquare(store, -1.0, 0.5, true, 0.2, 0.0);
        const Projected r = project(store, topFrame(), 1, q);
        EXPECT_EQ(r.hit, later);
    }
    {
        MeshStore store = backgroundStore();
        addSquare(store, -1.0, 1.0, true, 0, 0, VH_POLY_CURV);
        const double a[3] = {-1, -0.5, 0}, b[3] = {1, -0.5, 0};
        store.addPolygon(kBackground, VH_POLY_FACE, {store.addPoint(kBackground, a), store.addPoint(kBackground, b)});
        const Projected r = project(store, topFrame(), 1, q);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.hit, nullptr);
    }
}

// A background grid of four unit quads round the origin, seen from the top
// (screen x = +x, screen up = +z): a position exactly on a side or corner
// that quads share lands on one of them, the quad right of a side running
// up the screen, below a level side, below and right of a corner. The
// owner is scanned first, so a second quad taking the position as well
// would win the depth tie. Either facing.
TEST(BackgroundProjection, PositionsOnSharedSidesAndCornersLandOnOneQuad)
{
    enum Quad { LOWER_RIGHT, LOWER_LEFT, UPPER_RIGHT, UPPER_LEFT };
    const double centres[4][2] = {{0.5, -0.5}, {-0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}; // (x, z), in scan order
    struct Case {
        const char *name;
        double x, z;
        Quad owner;
    } const cases[] = {
        {"inside a quad", 0.3, 0.6, UPPER_RIGHT},
        {"on a side running up the screen", 0.0, 0.5, UPPER_RIGHT},
        {"on a side running up the screen, below", 0.0, -0.25, LOWER_RIGHT},
        {"on a level side", -0.5, 0.0, LOWER_LEFT},
        {"on a level side, right", 0.75, 0.0, LOWER_RIGHT},
        {"on the shared corner", 0.0, 0.0, LOWER_RIGHT},
    };
    for (bool up : {true, false})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (up ? ", facing up" : ", facing down"));
            MeshStore store = backgroundStore();
            VhPolygonID quads[4];
            for (int k = 0; k < 4; ++k) quads[k] = addSquare(store, -1.0, 0.5, up, centres[k][0], centres[k][1]);
            const double q[3] = {c.x, 0.0, c.z};
            const Projected r = project(store, topFrame(), 1, q);
            EXPECT_EQ(r.result, 1);
            EXPECT_EQ(r.hit, quads[c.owner]);
            EXPECT_EQ(r.out[1], -1.0);
        }
}

// Foreground polygons never count, whatever lies under the position.
TEST(BackgroundProjection, ForegroundIsNotABackground)
{
    MeshStore store = backgroundStore();
    const double c[4][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}};
    std::vector<VhPointID> pts;
    for (const auto &p : c) pts.push_back(store.addPoint(1, p));
    store.addPolygon(1, VH_POLY_FACE, pts);
    const double q[3] = {0.1, 0, 0.1};
    EXPECT_EQ(project(store, topFrame(), 1, q).result, 0);
}

// ---------------------------------------------------------------------------
// The grid look-up against a full scan
// ---------------------------------------------------------------------------

// The projection as a full scan of every background polygon in scan order.
struct FullScan {
    MeshStore *store;
    const DragFrame *frame;
    const double *q;
    VhPolygonID hit = nullptr;
    double depth = 1e200;
};

const double *cornerOf(const void *poly, int i)
{
    return static_cast<const std::vector<std::array<double, 3>> *>(poly)->at(i).data();
}

void fullScan(FullScan &s)
{
    std::vector<XCrossRecord> records(64);
    for (VhPolygonID id : s.store->polygons(VH_LAYERS_BG)) {
        const uint32_t type = s.store->polygonType(id);
        const std::vector<VhPointID> corners = s.store->polygonCorners(id);
        if ((type != VH_POLY_FACE && type != VH_POLY_PTCH && type != VH_POLY_SUBD) || corners.size() < 3) continue;
        std::vector<std::array<double, 3>> view;
        int quadrants = 0;
        for (VhPointID p : corners) {
            double pos[3], v[3];
            s.store->pointPosition(p, pos);
            getViewCoords(s.frame->X, s.frame->Y, s.frame->Z, s.q, pos, v);
            view.push_back({v[0], v[1], v[2]});
            // A corner on the vertical axis counts on both sides of it.
            quadrants |= (v[0] < 0 ? 1 : v[0] > 0 ? 2 : 3) | (v[1] < 0 ? 4 : 8);
        }
        if (quadrants != 15) continue;
        double z;
        if (!crossScanline(cornerOf, &view, (int)view.size(), 0, 0, records.data(), &z)) continue;
        if (s.hit && !(z <= s.depth)) continue;
        s.hit = id;
        s.depth = z;
    }
}

// A background of a sphere and a flat sheet crossing it, seen along an
// oblique direction: every position, including ones exactly on a corner's
// line of sight, projects onto the same polygon and point as a full scan.
TEST(BackgroundProjection, GridLookUpMatchesAFullScan)
{
    MeshStore store = backgroundStore();
    vhmesh::FixtureOptions o;
    o.layer = kBackground;
    vhmesh::buildUvSphere(store, 24, 12, 1.0, o);
    o.origin[1] = 0.3;
    vhmesh::buildGrid(store, 20, 20, 0.15, o);

    DragFrame f = {};
    const double dir[3] = {0.3, -0.9, 0.2};
    VhToolEvent ev = {};
    std::memcpy(ev.viewDir, dir, sizeof dir);
    ev.axisH[0] = 0.01;
    ev.axisH[2] = 0.003;
    ev.position[0] = 0.2;
    ev.position[1] = 2.0;
    ev.position[2] = -0.1;
    ev.viewIndex = -1;
    makeDragFrame(&f, &ev);

    std::vector<std::array<double, 3>> queries;
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (double)((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int k = 0; k < 400; ++k) queries.push_back({next() * 4 - 2, next() * 4 - 1.5, next() * 4 - 2});
    for (VhPointID p : store.points(VH_LAYERS_BG)) {
        double pos[3];
        store.pointPosition(p, pos);
        if (queries.size() < 700) queries.push_back({pos[0], pos[1], pos[2]});
    }

    BackgroundProjection bg = {};
    VhMeshEditOp *op = store.beginBuild();
    int hits = 0;
    for (const auto &qa : queries) {
        const double q[3] = {qa[0], qa[1], qa[2]};
        double out[3];
        const int result = getCrossPositionWithBG(&bg, op, &f, 1, out, q);
        FullScan s = {&store, &f, q};
        fullScan(s);
        ASSERT_EQ(bg.hitPolygon, s.hit) << q[0] << " " << q[1] << " " << q[2];
        ASSERT_EQ(result, s.hit ? 1 : 0);
        if (s.hit) {
            ++hits;
            EXPECT_EQ(bg.hitDepth, s.depth);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], q[k] + f.Z[k] * s.depth);
        }
    }
    EXPECT_GT(hits, 200);
    op->done(op->state, 0, 0);
    EXPECT_TRUE(store.endBuild());
    freeBackgroundProjection(&bg);
}

} // namespace
