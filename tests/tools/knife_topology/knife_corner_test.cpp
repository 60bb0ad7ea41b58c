// VRK Knife's cuts through the mesh's own points: strokes through grid
// vertices, through and onto the mesh's corners and along quad diagonals,
// which the sheet meets exactly or, nudged, passes a hair beside. The
// pieces meet at the corners themselves: no new point next to an old one,
// no sliver, the carried UV and Edge Weight values as for any cut.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "knife_support.h"

namespace {

using namespace knife_tool;
using knife_test::KernelCut;
using knife_test::kKeptShare;
using knife_test::kSliverArea;
using knife_test::meshBefore;
using knife_test::MeshBefore;
using knife_test::polygonArea;
using knife_test::soundnessProblems;
using Pts = std::vector<std::vector<double>>;

// Top view of the XZ plane: x right, z up the screen, looking down -y.
const double kU[3] = {1, 0, 0}, kV[3] = {0, 0, 1}, kW[3] = {0, -1, 0};

constexpr double kOnLine = 1e-9;         // a point this close to a grid line lies on it
constexpr double kValueTolerance = 1e-5; // carried UV and weights are floats
constexpr double kSliverVolume = 1e-4;   // what the slivers of a nudged Solid cut may move between halves

// A grid of nx by nz square cells from (x0, 0, z0), with UVs (and the seam)
// and Edge Weights.
struct Grid {
    int nx, nz;
    double cell, x0, z0;
};

std::vector<double> position(const vhmesh::MeshStore &s, VhPointID p)
{
    double v[3];
    s.pointPosition(p, v);
    return {v[0], v[1], v[2]};
}

// Problems of the carried values: every corner's UV is the grid's, linear
// in position, in the seam column from u one more on its left line to the
// plain u on its right; a side along an old grid line keeps that side's
// Edge Weight (corner k of a grid quad, (i, j), (i, j + 1), (i + 1, j + 1),
// (i + 1, j), gives the side from it (k + 1) / 8: up, right, down, left), a
// side across a cell has none.
std::string valueProblems(const vhmesh::MeshStore &s, const Grid &g)
{
    std::ostringstream out;
    auto onLine = [&](double x, double origin) {
        const double k = (x - origin) / g.cell;
        return std::fabs(k - std::round(k)) * g.cell < kOnLine;
    };
    const int seam = g.nx / 2;
    const double seamX = g.x0 + seam * g.cell;
    for (VhPolygonID poly : s.polygons(VH_LAYERS_FG)) {
        const std::vector<VhPointID> c = s.polygonCorners(poly);
        double cx = 0;
        for (VhPointID p : c) cx += position(s, p)[0] / (double)c.size();
        const bool seamColumn = cx > seamX && cx < seamX + g.cell;
        for (size_t k = 0; k < c.size(); ++k) {
            const auto a = position(s, c[k]), b = position(s, c[(k + 1) % c.size()]);
            float uv[2];
            if (!s.polyPointValue(poly, c[k], VH_VMAP_TXUV, "UV", uv) && !s.pointValue(c[k], VH_VMAP_TXUV, "UV", uv)) {
                out << "no UV at (" << a[0] << ", " << a[2] << "); ";
                continue;
            }
            const double seamShift = seamColumn ? 1.0 - (a[0] - seamX) / g.cell : 0.0;
            const double u = (a[0] - g.x0) / (g.nx * g.cell) + seamShift;
            const double v = (a[2] - g.z0) / (g.nz * g.cell);
            if (std::fabs(uv[0] - u) > kValueTolerance || std::fabs(uv[1] - v) > kValueTolerance)
                out << "UV (" << uv[0] << ", " << uv[1] << ") at (" << a[0] << ", " << a[2] << "); ";
            double want = 0;
            if (std::fabs(a[0] - b[0]) < kOnLine && onLine(a[0], g.x0))
                want = b[2] > a[2] ? 1 : 3;
            else if (std::fabs(a[2] - b[2]) < kOnLine && onLine(a[2], g.z0))
                want = b[0] > a[0] ? 2 : 4;
            float w = 0;
            const bool has = s.polyPointValue(poly, c[k], VH_VMAP_WGHT, "Edge Weight", &w);
            if (has != (want > 0) || (has && std::fabs(w - want / 8) > kValueTolerance))
                out << "Edge Weight " << (has ? w : -1.0f) << " for " << want / 8 << " on the side from (" << a[0]
                    << ", " << a[2] << ") to (" << b[0] << ", " << b[2] << "); ";
        }
    }
    return out.str();
}

// The object service as the host answers it for the grid: one UV map. The
// write-back reads the object's UV maps from it.
int gridUvMapCount(uint32_t type) { return type == VH_VMAP_TXUV ? 1 : 0; }
const char *gridUvMapName(uint32_t type, int index)
{
    return type == VH_VMAP_TXUV && index == 0 ? vhmesh::kFixtureUvMap : nullptr;
}
VhObjectFuncs gridObject = {gridUvMapCount, gridUvMapName};

struct GridObjectService {
    VhObjectFuncs *kept = objfunc;
    GridObjectService() { objfunc = &gridObject; }
    ~GridObjectService() { objfunc = kept; }
};

struct CornerCut {
    const char *name;
    int mode;
    Grid grid;
    Pts stroke;   // model coordinates, in the top view
    int attempts; // 1: the sheet is taken where it is; 2: once nudged
    size_t polygons;
};

const double kSin15 = 0.25881904510252074, kCos15 = 0.96592582628906831;

const CornerCut kCornerCuts[] = {
    {/*name*/ "through interior vertices", /*mode*/ MODE_SPLIT, /*grid*/ {4, 4, 1.0, 0, 0},
     /*stroke*/ {{-0.5, 0, 0.25}, {4.5, 0, 2.75}}, /*attempts*/ 2, /*polygons*/ 20},
    {/*name*/ "through interior vertices", /*mode*/ MODE_SKIN, /*grid*/ {4, 4, 1.0, 0, 0},
     /*stroke*/ {{-0.5, 0, 0.25}, {4.5, 0, 2.75}}, /*attempts*/ 2, /*polygons*/ 20},
    {/*name*/ "from border corner to border corner", /*mode*/ MODE_SPLIT, /*grid*/ {10, 4, 0.1, -0.5, -0.2},
     /*stroke*/ {{-0.5, 0, -0.2}, {0.5, 0, 0.2}}, /*attempts*/ 2, /*polygons*/ 52},
    {/*name*/ "from border corner to border corner", /*mode*/ MODE_SKIN, /*grid*/ {10, 4, 0.1, -0.5, -0.2},
     /*stroke*/ {{-0.5, 0, -0.2}, {0.5, 0, 0.2}}, /*attempts*/ 2, /*polygons*/ 52},
    {/*name*/ "through border corners", /*mode*/ MODE_SPLIT, /*grid*/ {4, 3, 1.0, 0, 0},
     /*stroke*/ {{-1, 0, -0.75}, {5, 0, 3.75}}, /*attempts*/ 1, /*polygons*/ 18},
    {/*name*/ "through border corners", /*mode*/ MODE_SKIN, /*grid*/ {4, 3, 1.0, 0, 0},
     /*stroke*/ {{-1, 0, -0.75}, {5, 0, 3.75}}, /*attempts*/ 1, /*polygons*/ 18},
    {/*name*/ "onto border corners", /*mode*/ MODE_SPLIT, /*grid*/ {4, 3, 1.0, 0, 0},
     /*stroke*/ {{0, 0, 0}, {4, 0, 3}}, /*attempts*/ 1, /*polygons*/ 18},
    {/*name*/ "onto border corners", /*mode*/ MODE_SKIN, /*grid*/ {4, 3, 1.0, 0, 0},
     /*stroke*/ {{0, 0, 0}, {4, 0, 3}}, /*attempts*/ 1, /*polygons*/ 18},
    {/*name*/ "along quad diagonals", /*mode*/ MODE_SPLIT, /*grid*/ {4, 4, 1.0, 0, 0},
     /*stroke*/ {{-0.5, 0, -0.5}, {4.5, 0, 4.5}}, /*attempts*/ 2, /*polygons*/ 20},
    {/*name*/ "along quad diagonals", /*mode*/ MODE_SKIN, /*grid*/ {4, 4, 1.0, 0, 0},
     /*stroke*/ {{-0.5, 0, -0.5}, {4.5, 0, 4.5}}, /*attempts*/ 2, /*polygons*/ 20},
    {/*name*/ "along the diagonal a quad is split on", /*mode*/ MODE_SPLIT, /*grid*/ {1, 1, 1.0, 0, 0},
     /*stroke*/ {{-0.5, 0, -0.5}, {1.5, 0, 1.5}}, /*attempts*/ 2, /*polygons*/ 2},
    {/*name*/ "along the diagonal a quad is split on", /*mode*/ MODE_SKIN, /*grid*/ {1, 1, 1.0, 0, 0},
     /*stroke*/ {{-0.5, 0, -0.5}, {1.5, 0, 1.5}}, /*attempts*/ 2, /*polygons*/ 2},
    {/*name*/ "from an interior vertex at 15 degrees", /*mode*/ MODE_SPLIT, /*grid*/ {4, 4, 1.0, 0, 0},
     /*stroke*/ {{1, 0, 1}, {1 + 4 * kCos15, 0, 1 + 4 * kSin15}}, /*attempts*/ 2, /*polygons*/ 19},
    {/*name*/ "from an interior vertex at 15 degrees", /*mode*/ MODE_SKIN, /*grid*/ {4, 4, 1.0, 0, 0},
     /*stroke*/ {{1, 0, 1}, {1 + 4 * kCos15, 0, 1 + 4 * kSin15}}, /*attempts*/ 2, /*polygons*/ 19},
};

// Split and Skin cuts through vertices and corners and along diagonals:
// every quad the cut crosses is cut once, the pieces meet at the corners
// themselves, and the mesh stays manifold with its values carried.
TEST(KnifeCornerCuts, PiecesMeetAtTheCornersThemselves)
{
    const GridObjectService service;
    for (const CornerCut &c : kCornerCuts) {
        const std::string name = std::string(c.name) + (c.mode == MODE_SKIN ? " (Skin)" : " (Split)");
        KernelCut k(c.mode);
        vhmesh::FixtureOptions o;
        o.uv = o.uvSeam = o.edgeWeight = o.select = true;
        o.origin[0] = c.grid.x0;
        o.origin[2] = c.grid.z0;
        vhmesh::buildGrid(k.store, c.grid.nx, c.grid.nz, c.grid.cell, o);
        const MeshBefore before = meshBefore(k.store);
        k.frame(kU, kV, kW);
        k.stroke(c.stroke);
        ASSERT_EQ(k.cut(), 1) << name;
        EXPECT_EQ(k.groups()[0]->attempts, c.attempts) << name;
        k.makePieces();
        k.write();
        EXPECT_EQ(k.store.polygonCount(), c.polygons) << name;
        EXPECT_EQ(soundnessProblems(k.store, before, c.mode), "") << name;
        EXPECT_EQ(valueProblems(k.store, c.grid), "") << name;
        EXPECT_EQ(vhmesh::checkMeshInvariants(k.store), std::vector<std::string>()) << name;
        EXPECT_EQ(knife_test::strayPoints(k.store), 0) << name;
    }
}

// Two quads under one pentagon whose bottom side runs over the quads' top
// sides, its corner (1, 0, 1) in the middle of it: a Split along that line
// runs along sides the mesh has, and the mesh stays as it was, at the first
// attempt.
TEST(KnifeCornerCuts, ACutAlongSidesWithACornerBetweenLeavesTheMesh)
{
    KernelCut k(MODE_SPLIT);
    std::vector<VhPointID> p;
    const double at[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {2, 2}};
    for (const auto &q : at) {
        const double pos[3] = {q[0], 0, q[1]};
        p.push_back(k.store.addPoint(1, pos, true));
    }
    k.store.addPolygon(1, VH_POLY_FACE, {p[0], p[3], p[4], p[1]}, "Default", true);
    k.store.addPolygon(1, VH_POLY_FACE, {p[1], p[4], p[5], p[2]}, "Default", true);
    k.store.addPolygon(1, VH_POLY_FACE, {p[3], p[6], p[7], p[5], p[4]}, "Default", true);
    const std::string before = vhmesh::describeMesh(k.store);
    k.frame(kU, kV, kW);
    k.stroke({{-0.5, 0, 1}, {2.5, 0, 1}});
    ASSERT_EQ(k.cut(), 1);
    EXPECT_EQ(k.groups()[0]->attempts, 1);
    k.makePieces();
    k.write();
    EXPECT_EQ(vhmesh::describeMesh(k.store), before);
}

// A Skin cut from a mesh corner that bends and ends inside the quad: a slit
// that starts at the corner, its sides apart up to the tip, in the one
// polygon the quad becomes; the slit is no piece of its own.
TEST(KnifeCornerCuts, ASkinSlitFromACornerStaysInItsPolygon)
{
    KernelCut k(MODE_SKIN);
    vhmesh::FixtureOptions o;
    o.select = true;
    vhmesh::buildGrid(k.store, 2, 2, 1.0, o);
    const MeshBefore before = meshBefore(k.store);
    k.frame(kU, kV, kW);
    k.stroke({{0, 0, 0}, {0.5, 0, 0.3}, {0.7, 0, 0.6}});
    ASSERT_EQ(k.cut(), 1);
    EXPECT_EQ(k.groups()[0]->attempts, 1);
    k.makePieces();
    k.write();
    EXPECT_EQ(k.store.polygonCount(), 4u);
    // The bend's pair and the tip.
    EXPECT_EQ(k.store.pointCount(), 9u + 3u);
    for (VhPolygonID poly : k.store.polygons()) EXPECT_GT(polygonArea(k.store, poly), kSliverArea);
    EXPECT_NEAR(meshBefore(k.store).area, before.area, kKeptShare * before.area);
}

// A polygon whose outline passes one of its corners twice (the outer
// piece of an earlier cut round a hole, which runs along its bridge and
// back) is cut like any other: the corner met twice is no cut ending there,
// and the piece round the hole keeps it.
TEST(KnifeCornerCuts, ACornerThePolygonPassesTwiceStaysInOnePiece)
{
    KernelCut k(MODE_SPLIT);
    vhmesh::FixtureOptions o;
    o.select = true;
    vhmesh::buildGrid(k.store, 1, 1, 4.0, o);
    k.frame(kU, kV, kW);
    Pts ring;
    for (int i = 0; i <= 12; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / 12;
        ring.push_back({2 + std::cos(a), 0, 2 + std::sin(a)});
    }
    k.stroke(ring, true);
    ASSERT_EQ(k.cut(), 1);
    k.makePieces();
    k.write();
    k.store.accept();
    ASSERT_EQ(k.store.polygonCount(), 2u);
    for (VhPolygonID poly : k.store.polygons()) k.store.setPolygonSelected(poly, true);
    const MeshBefore before = meshBefore(k.store);
    // Across the outer piece above the hole; its bridge runs down to a
    // corner of the square.
    k.stroke({{-0.5, 0, 3.3}, {4.5, 0, 3.5}});
    ASSERT_EQ(k.cut(), 1);
    k.makePieces();
    k.write();
    EXPECT_EQ(k.store.polygonCount(), 3u);
    EXPECT_NEAR(meshBefore(k.store).area, before.area, kKeptShare * before.area);
    EXPECT_EQ(vhmesh::checkMeshInvariants(k.store), std::vector<std::string>());
}

// Each face of a mesh with what its corners carry: positions, UV (and
// whether per polygon) and Edge Weight, starting at its least corner.
std::multiset<std::string> facesWithValues(const vhmesh::MeshStore &s, std::vector<VhPolygonID> *caps)
{
    std::multiset<std::string> out;
    for (VhPolygonID poly : s.polygons(VH_LAYERS_FG)) {
        const std::vector<VhPointID> c = s.polygonCorners(poly);
        std::vector<std::string> corners;
        bool onSheet = true;
        for (VhPointID p : c) {
            const auto a = position(s, p);
            if (std::fabs(a[1]) > kOnLine) onSheet = false;
            float uv[2] = {0, 0}, w = 0;
            const bool perPolygon = s.polyPointValue(poly, p, VH_VMAP_TXUV, "UV", uv);
            if (!perPolygon) s.pointValue(p, VH_VMAP_TXUV, "UV", uv);
            const bool weighted = s.polyPointValue(poly, p, VH_VMAP_WGHT, "Edge Weight", &w);
            std::ostringstream t;
            t << "(" << a[0] << " " << a[1] << " " << a[2] << (perPolygon ? " uv/" : " uv ") << uv[0] << " " << uv[1]
              << " w " << (weighted ? w : -1.0f) << ")";
            corners.push_back(t.str());
        }
        if (onSheet) {
            caps->push_back(poly);
            continue;
        }
        const size_t first = (size_t)(std::min_element(corners.begin(), corners.end()) - corners.begin());
        std::string face;
        for (size_t k = 0; k < corners.size(); ++k) face += corners[(first + k) % corners.size()];
        out.insert(face);
    }
    return out;
}

// A Solid cut of a sphere through its equator's ring of points cuts no
// face: the halves part at the ring, each face keeps its corners with the
// UV and Edge Weight values they carried (taken the way they were found),
// and two caps close the halves.
TEST(KnifeCornerCuts, SolidCutThroughARingKeepsEveryFaceAsItWas)
{
    const GridObjectService service;
    KernelCut k(MODE_SOLID);
    vhmesh::FixtureOptions o;
    o.uv = o.uvSeam = o.edgeWeight = o.select = true;
    vhmesh::buildUvSphere(k.store, 12, 8, 1.0, o);
    std::vector<VhPolygonID> caps;
    const std::multiset<std::string> before = facesWithValues(k.store, &caps);
    ASSERT_TRUE(caps.empty());
    // Front view: x right, y up.
    const double U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, W[3] = {0, 0, 1};
    k.frame(U, V, W);
    k.stroke({{-1.5, 0, 0}, {1.5, 0, 0}});
    ASSERT_EQ(k.cut(), 1);
    EXPECT_EQ(k.groups()[0]->attempts, 2);
    k.makePieces();
    k.write();
    EXPECT_EQ(facesWithValues(k.store, &caps), before);
    EXPECT_EQ(caps.size(), 2u);
    EXPECT_EQ(knife_test::shells(k.store).size(), 2u);
}

// A Solid cut of a cube by the plane through two of its opposite edges: the
// nudged sheet passes beside both edges, and the halves stay two closed,
// consistently wound shells whose volumes add up to the cube's.
TEST(KnifeCornerCuts, SolidCutThroughOppositeEdgesKeepsTwoClosedHalves)
{
    // Side view along +x: z to the left, y up.
    const double U[3] = {0, 0, -1}, V[3] = {0, 1, 0}, W[3] = {1, 0, 0};
    const Pts strokes[] = {{{-5, 1.5, -1.5}, {-5, -1.5, 1.5}}, {{-5, 1.5, 1.5}, {-5, -1.5, -1.5}}};
    for (const Pts &stroke : strokes) {
        KernelCut k(MODE_SOLID);
        vhmesh::FixtureOptions o;
        o.select = true;
        vhmesh::buildCube(k.store, 2.0, o);
        k.frame(U, V, W);
        k.stroke(stroke);
        ASSERT_EQ(k.cut(), 1);
        k.makePieces();
        k.write();
        const auto shells = knife_test::shells(k.store);
        ASSERT_EQ(shells.size(), 2u);
        for (const auto &sh : shells) {
            EXPECT_TRUE(sh.closedAndWound);
            EXPECT_NEAR(sh.volume, 4.0, kSliverVolume);
        }
        EXPECT_NEAR(shells[0].volume + shells[1].volume, 8.0, kKeptShare * 8.0);
        EXPECT_EQ(vhmesh::checkMeshInvariants(k.store), std::vector<std::string>());
    }
}

} // namespace
