// Catalogue meshes and the measurement of their properties.
#include "catalogue.h"

#include "fixtures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

namespace vhtest {

namespace {

using vhmesh::MeshStore;

constexpr double kPi = 3.14159265358979323846;
const double kUp[3] = {0, 1, 0};
const double kDown[3] = {0, -1, 0};

// Twice the area vector of a corner loop (Newell's sum about the first corner).
void areaVector(const std::vector<const double *> &loop, double n[3])
{
    n[0] = n[1] = n[2] = 0;
    if (loop.empty()) return;
    const double *o = loop[0];
    for (size_t i = 0; i < loop.size(); ++i) {
        const double *pa = loop[i], *pb = loop[(i + 1) % loop.size()];
        double ax = pa[0] - o[0], ay = pa[1] - o[1], az = pa[2] - o[2];
        double bx = pb[0] - o[0], by = pb[1] - o[1], bz = pb[2] - o[2];
        n[0] += (ay - by) * (az + bz);
        n[1] += (az - bz) * (ax + bx);
        n[2] += (ax - bx) * (ay + by);
    }
}

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double distance3(const double a[3], const double b[3])
{
    double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return length3(d);
}

// Adds points and polygons to one layer by index, noting any refusal.
struct Sketch {
    explicit Sketch(MeshStore &s, int l = 1) : store(s), layer(l) {}

    MeshStore &store;
    int layer;
    std::vector<VhPointID> points;
    bool ok = true;

    int point(double x, double y, double z)
    {
        const double p[3] = {x, y, z};
        VhPointID id = store.addPoint(layer, p);
        ok = ok && id;
        points.push_back(id);
        return (int)points.size() - 1;
    }

    // The polygon with the corners as given.
    void face(const std::vector<int> &corners)
    {
        std::vector<VhPointID> ids;
        for (int c : corners) ids.push_back(points[c]);
        ok = ok && store.addPolygon(layer, VH_POLY_FACE, ids);
    }

    // The polygon with its corner order reversed when its normal points
    // against `out` (flat polygons keep the order given).
    void faceFacing(std::vector<int> corners, const double out[3])
    {
        std::vector<double> xyz(corners.size() * 3);
        std::vector<const double *> loop;
        for (size_t i = 0; i < corners.size(); ++i) {
            store.pointPosition(points[corners[i]], &xyz[i * 3]);
            loop.push_back(&xyz[i * 3]);
        }
        double n[3];
        areaVector(loop, n);
        if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) std::reverse(corners.begin() + 1, corners.end());
        face(corners);
    }
};

bool accepted(const vhmesh::FixtureMesh &mesh)
{
    for (VhPointID p : mesh.points)
        if (!p) return false;
    for (VhPolygonID q : mesh.polygons)
        if (!q) return false;
    return true;
}

// UV, Weight and Colour point values from each point's place in the
// bounding box, and Edge Weight per-polygon values on every corner.
bool addMaps(MeshStore &store)
{
    double lo[3], hi[3];
    if (!meshBounds(store, VH_LAYERS_FG | VH_LAYERS_BG, lo, hi)) return true;
    bool ok = true;
    for (VhPointID p : store.points()) {
        double pos[3];
        store.pointPosition(p, pos);
        float f[3];
        for (int k = 0; k < 3; ++k) f[k] = hi[k] > lo[k] ? (float)((pos[k] - lo[k]) / (hi[k] - lo[k])) : 0.0f;
        const float uv[2] = {f[0], f[2]};
        ok = ok && store.setPointValue(p, VH_VMAP_TXUV, kCatalogueUvMap, 2, uv);
        ok = ok && store.setPointValue(p, VH_VMAP_WGHT, kCatalogueWeightMap, 1, &f[1]);
        ok = ok && store.setPointValue(p, VH_VMAP_RGB, kCatalogueColourMap, 3, f);
    }
    for (VhPolygonID q : store.polygons()) {
        std::vector<VhPointID> corners = store.polygonCorners(q);
        for (size_t k = 0; k < corners.size(); ++k) {
            const float w = (float)(k + 1) / 8.0f;
            ok = ok && store.setPolyPointValue(q, corners[k], VH_VMAP_WGHT, kCatalogueEdgeWeightMap, 1, &w);
        }
    }
    return ok;
}

// ---------------------------------------------------------------- builders

bool buildEmpty(MeshStore &) { return true; }

bool buildLoosePoints(MeshStore &store)
{
    Sketch s(store);
    s.point(0, 0, 0);
    s.point(1, 0.5, 0);
    s.point(0.5, 1, 1);
    s.point(-1, 0, 0.25);
    s.point(0, -0.5, -1);
    return s.ok;
}

// A quad with a two-point polygon along one side and a one-point polygon on
// a corner, a lone two-point and one-point polygon, and a two-point polygon
// naming one point twice.
bool buildShortPolygons(MeshStore &store)
{
    Sketch s(store);
    int p0 = s.point(0, 0, 0), p1 = s.point(1, 0, 0), p2 = s.point(1, 0, 1), p3 = s.point(0, 0, 1);
    s.faceFacing({p0, p1, p2, p3}, kUp);
    s.face({p0, p1});
    s.face({p2});
    int l0 = s.point(2, 0, 0), l1 = s.point(3, 0, 1), lone = s.point(2, 0, 1);
    s.face({l0, l1});
    s.face({lone});
    s.face({lone, lone});
    return s.ok && addMaps(store);
}

bool buildMixedDegenerates(MeshStore &store) { return accepted(vhmesh::buildDegenerates(store)) && addMaps(store); }

// A quad joined to a polygon that names one corner twice in a row, a
// polygon that passes through one point twice (two loops meeting there), and
// a triangle whose three corners are one point.
bool buildRepeatedCorner(MeshStore &store)
{
    Sketch s(store);
    int p0 = s.point(0, 0, 0), p1 = s.point(1, 0, 0), p2 = s.point(1, 0, 1), p3 = s.point(0, 0, 1);
    int p4 = s.point(2, 0, 0), p5 = s.point(2, 0, 1);
    s.faceFacing({p0, p1, p2, p3}, kUp);
    s.faceFacing({p1, p4, p4, p5, p2}, kUp);
    int c = s.point(4, 0, 0.5), a1 = s.point(3, 0, 0), a2 = s.point(3, 0, 1), b1 = s.point(5, 0, 1),
        b2 = s.point(5, 0, 0);
    s.faceFacing({c, a1, a2, c, b1, b2}, kUp);
    int one = s.point(6, 0, 0.5);
    s.face({one, one, one});
    return s.ok && addMaps(store);
}

// A flat sliver triangle on a quad's side (its apex on the side), and lone
// triangles and quads with all corners on one line.
bool buildZeroArea(MeshStore &store)
{
    Sketch s(store);
    int p0 = s.point(0, 0, 0), p1 = s.point(1, 0, 0), p2 = s.point(1, 0, 1), p3 = s.point(0, 0, 1);
    int m = s.point(0.5, 0, 0);
    s.faceFacing({p0, p1, p2, p3}, kUp); // runs p1 -> p0
    s.face({m, p0, p1});                 // runs p0 -> p1
    int t0 = s.point(3, 0, 0), t1 = s.point(4, 0, 0), t2 = s.point(5, 0, 0);
    s.face({t0, t1, t2});
    int q0 = s.point(3, 0, 1), q1 = s.point(4, 0, 1), q2 = s.point(5, 0, 1), q3 = s.point(6, 0, 1);
    s.face({q0, q1, q2, q3});
    int r0 = s.point(3, 0, 2), r1 = s.point(4, 0, 2.5), r2 = s.point(5, 0, 3), r3 = s.point(3.5, 0, 2.25);
    s.face({r0, r1, r2, r3}); // on one line, out of order
    return s.ok && addMaps(store);
}

// A hexagon with a straight corner on two sides, above two quads that share
// those half sides (an n-gon left by a cut).
bool buildCollinearCorners(MeshStore &store)
{
    Sketch s(store);
    int h0 = s.point(0, 0, 0), h1 = s.point(1, 0, 0), h2 = s.point(2, 0, 0), h3 = s.point(2, 0, 1),
        h4 = s.point(1, 0, 1), h5 = s.point(0, 0, 1);
    int b0 = s.point(0, 0, -1), b1 = s.point(1, 0, -1), b2 = s.point(2, 0, -1);
    s.faceFacing({h0, h1, h2, h3, h4, h5}, kUp);
    s.faceFacing({b0, b1, h1, h0}, kUp);
    s.faceFacing({b1, b2, h2, h1}, kUp);
    return s.ok && addMaps(store);
}

// A 2 by 2 grid whose middle point is lifted, and a lone twisted quad.
bool buildNonPlanarQuad(MeshStore &store)
{
    Sketch s(store);
    int g[3][3];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) g[j][i] = s.point(i, (i == 1 && j == 1) ? 0.5 : 0.0, j);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) s.faceFacing({g[j][i], g[j][i + 1], g[j + 1][i + 1], g[j + 1][i]}, kUp);
    int t0 = s.point(3, 0.4, 0), t1 = s.point(4, -0.4, 0), t2 = s.point(4, 0.4, 1), t3 = s.point(3, -0.4, 1);
    s.faceFacing({t0, t1, t2, t3}, kUp);
    return s.ok && addMaps(store);
}

// A 12-corner polygon round a circle whose corners go alternately up and down.
bool buildNonPlanarNgon(MeshStore &store)
{
    Sketch s(store);
    std::vector<int> corners;
    for (int k = 0; k < 12; ++k) {
        double a = 2 * kPi * k / 12;
        corners.push_back(s.point(std::cos(a), (k % 2) ? 0.3 : -0.3, std::sin(a)));
    }
    s.faceFacing(corners, kUp);
    return s.ok && addMaps(store);
}

// A bow-tie quad (its two lobes cancel: no area) and a pentagram.
bool buildSelfIntersecting(MeshStore &store)
{
    Sketch s(store);
    int a = s.point(0, 0, 0), b = s.point(1, 0, 1), c = s.point(1, 0, 0), d = s.point(0, 0, 1);
    s.face({a, b, c, d});
    std::vector<int> star;
    for (int k = 0; k < 5; ++k) {
        double t = 2 * kPi * ((2 * k) % 5) / 5;
        star.push_back(s.point(3 + std::cos(t), 0, 0.5 + std::sin(t)));
    }
    s.faceFacing(star, kUp);
    return s.ok && addMaps(store);
}

// One concave polygon of 1,000 corners: a circle whose corners alternate
// between two radii.
bool buildLargeNgon(MeshStore &store)
{
    Sketch s(store);
    std::vector<int> corners;
    for (int k = 0; k < 1000; ++k) {
        double a = 2 * kPi * k / 1000, r = (k % 2) ? 0.95 : 1.0;
        corners.push_back(s.point(r * std::cos(a), 0, r * std::sin(a)));
    }
    s.faceFacing(corners, kUp);
    return s.ok && addMaps(store);
}

// Three quads fanning out from one edge.
bool buildThreePolygonEdge(MeshStore &store)
{
    Sketch s(store);
    int e0 = s.point(0, 0, 0), e1 = s.point(0, 1, 0);
    for (int k = 0; k < 3; ++k) {
        double a = 2 * kPi * k / 3, x = std::cos(a), z = std::sin(a);
        int f1 = s.point(x, 1, z), f0 = s.point(x, 0, z);
        s.face({e0, e1, f1, f0});
    }
    return s.ok && addMaps(store);
}

// Two triangles that meet in one point only.
bool buildBowTiePoint(MeshStore &store)
{
    Sketch s(store);
    int c = s.point(0, 0, 0);
    int a1 = s.point(-1, 0, -0.5), a2 = s.point(-1, 0, 0.5), b1 = s.point(1, 0, 0.5), b2 = s.point(1, 0, -0.5);
    s.faceFacing({c, a1, a2}, kUp);
    s.faceFacing({c, b1, b2}, kUp);
    return s.ok && addMaps(store);
}

// Two quads across an edge, one facing up and one down.
bool buildOppositeWinding(MeshStore &store)
{
    Sketch s(store);
    int p0 = s.point(0, 0, 0), p1 = s.point(1, 0, 0), p2 = s.point(2, 0, 0);
    int p3 = s.point(0, 0, 1), p4 = s.point(1, 0, 1), p5 = s.point(2, 0, 1);
    s.faceFacing({p0, p1, p4, p3}, kUp);
    s.faceFacing({p1, p2, p5, p4}, kDown);
    return s.ok && addMaps(store);
}

// A quad twice in the same corner order, and a triangle with a reversed
// twin (a double-sided triangle).
bool buildDuplicatePolygons(MeshStore &store)
{
    Sketch s(store);
    int p0 = s.point(0, 0, 0), p1 = s.point(1, 0, 0), p2 = s.point(1, 0, 1), p3 = s.point(0, 0, 1);
    s.faceFacing({p0, p1, p2, p3}, kUp);
    s.faceFacing({p0, p1, p2, p3}, kUp);
    int t0 = s.point(2, 0, 0), t1 = s.point(3, 0, 0), t2 = s.point(2.5, 0, 1);
    s.face({t0, t1, t2});
    s.face({t2, t1, t0});
    return s.ok && addMaps(store);
}

// Two strips of quads side by side whose touching points are separate but
// coincident (an unwelded seam), and two loose points at one place.
bool buildCoincidentPoints(MeshStore &store)
{
    Sketch s(store);
    for (int strip = 0; strip < 2; ++strip) {
        int g[3][2];
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 2; ++i) g[j][i] = s.point(strip + i, 0, j);
        for (int j = 0; j < 2; ++j) s.faceFacing({g[j][0], g[j][1], g[j + 1][1], g[j + 1][0]}, kUp);
    }
    s.point(3, 0, 0);
    s.point(3, 0, 0);
    return s.ok && addMaps(store);
}

bool buildClosedCube(MeshStore &store) { return accepted(vhmesh::buildCube(store, 2.0)); }

// A cube without its top face, facing outwards.
bool buildOpenBox(MeshStore &store)
{
    Sketch s(store);
    int c[8];
    for (int k = 0; k < 8; ++k) c[k] = s.point((k & 1) ? 1 : -1, (k & 2) ? 1 : -1, (k & 4) ? 1 : -1);
    const int faces[5][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    const double outs[5][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int f = 0; f < 5; ++f) s.faceFacing({c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]}, outs[f]);
    return s.ok && addMaps(store);
}

bool buildPlainGrid(MeshStore &store) { return accepted(vhmesh::buildGrid(store, 4, 4, 0.5)); }

bool buildHugeCube(MeshStore &store) { return accepted(vhmesh::buildCube(store, 2e15)) && addMaps(store); }

// Unit cells far from the origin, where a coordinate's last bit is 1/8.
bool buildFarFromOrigin(MeshStore &store)
{
    vhmesh::FixtureOptions o;
    o.origin[0] = o.origin[1] = o.origin[2] = 1e15;
    return accepted(vhmesh::buildGrid(store, 3, 3, 1.0, o)) && addMaps(store);
}

bool buildTinyCube(MeshStore &store) { return accepted(vhmesh::buildCube(store, 2e-12)) && addMaps(store); }

// A huge cube with a grid of tiny cells at its centre, in one layer.
bool buildMixedScales(MeshStore &store)
{
    return accepted(vhmesh::buildCube(store, 2e15)) && accepted(vhmesh::buildGrid(store, 2, 2, 1e-12)) &&
           addMaps(store);
}

// Foreground: a grid (layer 1), a cube (layer 2) and two loose points
// (layer 5); background: a sphere (layer 3) and a wider grid below (layer 4).
bool buildLayers(MeshStore &store)
{
    store.defineLayer(2, true, "cube");
    store.defineLayer(3, false, "sphere");
    store.defineLayer(4, false, "floor");
    store.defineLayer(5, true, "points");
    vhmesh::FixtureOptions o;
    bool ok = accepted(vhmesh::buildGrid(store, 3, 3, 1.0, o));
    o.layer = 2;
    o.origin[0] = 1.5, o.origin[1] = 0.5, o.origin[2] = 1.5;
    ok = ok && accepted(vhmesh::buildCube(store, 1.0, o));
    o.layer = 3;
    ok = ok && accepted(vhmesh::buildUvSphere(store, 8, 4, 1.5, o));
    o.layer = 4;
    o.origin[0] = -0.5, o.origin[1] = -0.5, o.origin[2] = -0.5;
    ok = ok && accepted(vhmesh::buildGrid(store, 8, 8, 0.5, o));
    Sketch s(store, 5);
    s.point(0.5, 1, 0.5);
    s.point(2.5, 1, 2.5);
    return ok && s.ok && addMaps(store);
}

// An empty foreground layer over a background sphere.
bool buildBackgroundOnly(MeshStore &store)
{
    store.defineLayer(2, false, "sphere");
    vhmesh::FixtureOptions o;
    o.layer = 2;
    return accepted(vhmesh::buildUvSphere(store, 8, 4, 1.0, o)) && addMaps(store);
}

// ---------------------------------------------------------------- measuring

bool segmentsMeet(const double a[2], const double b[2], const double c[2], const double d[2])
{
    auto orient = [](const double p[2], const double q[2], const double r[2]) {
        double v = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
        return (v > 0) - (v < 0);
    };
    auto within = [](const double p[2], const double q[2], const double r[2]) { // r on line pq: inside the box
        return std::min(p[0], q[0]) <= r[0] && r[0] <= std::max(p[0], q[0]) && std::min(p[1], q[1]) <= r[1] &&
               r[1] <= std::max(p[1], q[1]);
    };
    int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 != o2 && o3 != o4) return true;
    return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) || (o3 == 0 && within(c, d, a)) ||
           (o4 == 0 && within(c, d, b));
}

struct Side {
    uint32_t face;
    bool forward; // runs from the lower to the higher point index
};

uint32_t findRoot(std::vector<uint32_t> &parent, uint32_t i)
{
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// ---------------------------------------------------------------- real meshes

// Open: a dome of kDomeRings rings by kDomeSegments segments (radius 2)
// capped by one kDomeSegments-corner polygon, open along its rim and along a
// slit of missing quads; every seventh quad is split in two triangles and
// some pairs of neighbouring quads are one six-corner polygon.
constexpr int kDomeRings = 30, kDomeSegments = 80;

bool buildOpenDome(MeshStore &store)
{
    Sketch s(store);
    const double radius = 2;
    for (int i = 0; i < kDomeRings; ++i) {
        const double lat = (i + 1) * (kPi / 2 - 0.15) / kDomeRings;
        for (int j = 0; j < kDomeSegments; ++j) {
            const double lon = j * 2 * kPi / kDomeSegments;
            s.point(radius * std::cos(lat) * std::cos(lon), radius * std::sin(lat),
                    radius * std::cos(lat) * std::sin(lon));
        }
    }
    auto at = [](int i, int j) { return i * kDomeSegments + (j % kDomeSegments); };
    for (int i = 0; i + 1 < kDomeRings; ++i)
        for (int j = 0; j < kDomeSegments; ++j) {
            if (i == 12 && j >= 20 && j < 26) continue; // the slit
            const bool merge = i % 5 == 2 && j % 8 == 3;
            if (i % 5 == 2 && j % 8 == 4) continue; // merged into the quad before
            if (merge) {
                s.face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i + 1, j + 2), at(i, j + 2), at(i, j + 1)});
            } else if ((i + j) % 7 == 0) {
                s.face({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                s.face({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            } else {
                s.face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    std::vector<int> cap; // runs the top ring against the quads below it
    for (int j = kDomeSegments - 1; j >= 0; --j) cap.push_back(at(kDomeRings - 1, j));
    s.face(cap);
    return s.ok;
}

// Open: a wavy terrain of kTerrainCells by kTerrainCells cells (side 8)
// with vertex maps: every fifth cell is two triangles, some pairs of cells
// are one six-corner polygon and a slit of cells is missing.
constexpr int kTerrainCells = 50;

bool buildTerrain(MeshStore &store)
{
    Sketch s(store);
    const int n = kTerrainCells;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = -4 + 8.0 * i / n, z = -4 + 8.0 * j / n;
            s.point(x, 0.3 * std::sin(x) * std::cos(1.3 * z) + 0.1 * std::sin(3 * x + z), z);
        }
    auto at = [](int i, int j) { return j * (kTerrainCells + 1) + i; };
    // Cell (i, j) and the one after it are one polygon.
    auto merged = [](int i, int j) { return i % 6 == 1 && j % 6 == 1 && i + 1 < kTerrainCells; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (i > 0 && merged(i - 1, j)) continue;    // merged into the cell before
            if (i == 20 && j >= 10 && j < 16) continue; // the slit
            if (merged(i, j)) {
                s.face({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 2, j + 1), at(i + 2, j), at(i + 1, j)});
            } else if ((i * 3 + j) % 5 == 0) {
                s.face({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                s.face({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
            } else {
                s.face({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
            }
        }
    return s.ok && addMaps(store);
}

} // namespace

const std::vector<CatalogueMesh> &meshCatalogue()
{
    static const std::vector<CatalogueMesh> catalogue = {
        {"empty", 0, "no points, no polygons", buildEmpty},
        {"loose_points", 0, "points that no polygon uses", buildLoosePoints},
        {"short_polygons", kTagOpen | kTagDegenerate | kTagMaps,
         "two-point and one-point polygons, alone and on a quad", buildShortPolygons},
        {"mixed_degenerates", kTagOpen | kTagDegenerate | kTagMaps,
         "a flat quad on a line, a two-point polygon, a repeated corner, a one-point polygon", buildMixedDegenerates},
        {"repeated_corner", kTagOpen | kTagDegenerate | kTagMaps,
         "a corner named twice in a row, a polygon passing through one point twice, a triangle on one point",
         buildRepeatedCorner},
        {"zero_area", kTagOpen | kTagDegenerate | kTagMaps, "flat triangles and quads, one a sliver on a quad's side",
         buildZeroArea},
        {"collinear_corners", kTagOpen | kTagDegenerate | kTagMaps, "a hexagon with straight corners beside two quads",
         buildCollinearCorners},
        {"nonplanar_quad", kTagOpen | kTagNonPlanar | kTagMaps, "quads round a lifted point, and a twisted quad",
         buildNonPlanarQuad},
        {"nonplanar_ngon", kTagOpen | kTagNonPlanar | kTagMaps, "a 12-corner polygon zigzagging up and down",
         buildNonPlanarNgon},
        {"self_intersecting", kTagOpen | kTagDegenerate | kTagMaps, "a bow-tie quad and a pentagram",
         buildSelfIntersecting},
        {"large_ngon", kTagOpen | kTagMaps, "one concave polygon of 1,000 corners", buildLargeNgon},
        {"three_polygon_edge", kTagOpen | kTagNonManifold | kTagMaps, "three quads on one edge", buildThreePolygonEdge},
        {"bowtie_point", kTagOpen | kTagNonManifold | kTagMaps, "two triangles meeting in one point", buildBowTiePoint},
        {"opposite_winding", kTagOpen | kTagFlipped | kTagMaps, "two quads across an edge facing opposite ways",
         buildOppositeWinding},
        {"duplicate_polygons", kTagDegenerate | kTagFlipped | kTagMaps,
         "a quad twice on the same points, a triangle with a reversed twin", buildDuplicatePolygons},
        {"coincident_points", kTagOpen | kTagDegenerate | kTagMaps, "an unwelded seam and two points at one place",
         buildCoincidentPoints},
        {"closed_cube", kTagClosed, "a closed cube", buildClosedCube},
        {"open_box", kTagOpen | kTagMaps, "a cube without its top", buildOpenBox},
        {"plain_grid", kTagOpen, "a 4 by 4 grid of quads", buildPlainGrid},
        {"huge_cube", kTagClosed | kTagMaps, "a cube reaching 1e15 from the origin", buildHugeCube},
        {"far_from_origin", kTagOpen | kTagMaps, "unit quads at 1e15 from the origin", buildFarFromOrigin},
        {"tiny_cube", kTagClosed | kTagDegenerate | kTagMaps, "a cube of side 2e-12", buildTinyCube},
        {"mixed_scales", kTagOpen | kTagDegenerate | kTagMaps, "a 2e15 cube round a grid of 1e-12 cells",
         buildMixedScales},
        {"layers", kTagOpen | kTagBackground | kTagMaps, "meshes in three foreground and two background layers",
         buildLayers},
        {"background_only", kTagClosed | kTagBackground | kTagMaps, "an empty foreground over a background sphere",
         buildBackgroundOnly},
    };
    return catalogue;
}

const std::vector<CatalogueMesh> &realMeshCatalogue()
{
    static const std::vector<CatalogueMesh> catalogue = {
        {"open_dome", kTagOpen | kTagNonPlanar,
         "a dome of about 2,600 quads, triangles and hexagons round an 80-corner cap, open at its rim and along a slit",
         buildOpenDome},
        {"terrain", kTagOpen | kTagNonPlanar | kTagMaps,
         "a wavy terrain of about 2,900 quads, triangles and hexagons with a slit", buildTerrain},
    };
    return catalogue;
}

const CatalogueMesh *findCatalogueMesh(const std::string &name)
{
    for (const CatalogueMesh &m : meshCatalogue())
        if (name == m.name) return &m;
    return nullptr;
}

std::string tagNames(unsigned tags)
{
    static const char *const names[] = {"closed",     "open",    "degenerate", "non-manifold",
                                        "non-planar", "flipped", "background", "maps"};
    std::string out;
    for (unsigned k = 0; k < sizeof names / sizeof names[0]; ++k)
        if (tags & (1u << k)) out += (out.empty() ? "" : "|") + std::string(names[k]);
    return out.empty() ? "none" : out;
}

void PrintTo(const CatalogueMesh &mesh, std::ostream *os) { *os << mesh.name; }

bool meshBounds(const MeshStore &store, int layerSet, double lo[3], double hi[3])
{
    bool any = false;
    for (VhPointID p : store.points(layerSet)) {
        double pos[3];
        store.pointPosition(p, pos);
        for (int k = 0; k < 3; ++k) {
            lo[k] = any ? std::min(lo[k], pos[k]) : pos[k];
            hi[k] = any ? std::max(hi[k], pos[k]) : pos[k];
        }
        any = true;
    }
    return any;
}

unsigned measureMeshTags(const MeshStore &store)
{
    unsigned tags = 0;

    // Points by index, with positions and layers.
    std::vector<VhPointID> points = store.points();
    std::map<VhPointID, uint32_t> index;
    std::vector<std::array<double, 3>> pos(points.size());
    for (uint32_t i = 0; i < points.size(); ++i) {
        index[points[i]] = i;
        store.pointPosition(points[i], pos[i].data());
        if (!store.isForeground(store.pointLayer(points[i]))) tags |= kTagBackground;
    }

    // Coincident points of one layer: sweep in x order.
    std::vector<uint32_t> order(points.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return pos[a][0] < pos[b][0]; });
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size() && pos[order[j]][0] - pos[order[i]][0] < kCatalogueZeroLength; ++j)
            if (store.pointLayer(points[order[i]]) == store.pointLayer(points[order[j]]) &&
                distance3(pos[order[i]].data(), pos[order[j]].data()) < kCatalogueZeroLength)
                tags |= kTagDegenerate;

    // Polygons: degenerate shapes, planarity, and the sides of faces.
    std::vector<VhPolygonID> polys = store.polygons();
    std::map<uint64_t, std::vector<Side>> sides;
    std::vector<std::vector<uint32_t>> facesAt(points.size());
    std::set<std::vector<uint32_t>> cornerSets;
    for (uint32_t f = 0; f < polys.size(); ++f) {
        std::vector<uint32_t> c;
        for (VhPointID id : store.polygonCorners(polys[f])) c.push_back(index.at(id));
        std::vector<uint32_t> distinct = c;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        if (distinct.size() < 3 || distinct.size() != c.size()) tags |= kTagDegenerate;
        if (!cornerSets.insert(distinct).second) tags |= kTagDegenerate;
        const size_t n = c.size();
        double longest = 0;
        for (size_t i = 0; i < n; ++i) {
            if (c[i] == c[(i + 1) % n]) continue;
            double len = distance3(pos[c[i]].data(), pos[c[(i + 1) % n]].data());
            longest = std::max(longest, len);
            if (len < kCatalogueZeroLength) tags |= kTagDegenerate;
        }
        if (distinct.size() < 3) continue;

        // A face from here on.
        for (uint32_t p : distinct) facesAt[p].push_back(f);
        for (size_t i = 0; i < n; ++i) {
            uint32_t a = c[i], b = c[(i + 1) % n];
            if (a == b) continue;
            std::vector<Side> &list = sides[(uint64_t)std::min(a, b) << 32 | std::max(a, b)];
            if (std::none_of(list.begin(), list.end(), [&](const Side &s) { return s.face == f; }))
                list.push_back(Side{f, a < b});
        }

        std::vector<const double *> loop;
        for (uint32_t p : c) loop.push_back(pos[p].data());
        double normal[3];
        areaVector(loop, normal);
        const double area2 = length3(normal);
        if (!(area2 >= kCatalogueFlatRatio * longest * longest)) {
            tags |= kTagDegenerate;
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            const double *a = pos[c[(i + n - 1) % n]].data(), *b = pos[c[i]].data(), *d = pos[c[(i + 1) % n]].data();
            double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {d[0] - b[0], d[1] - b[1], d[2] - b[2]};
            double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            if (length3(x) < kCatalogueFlatRatio * length3(u) * length3(v)) tags |= kTagDegenerate;
        }
        double centre[3] = {0, 0, 0};
        for (uint32_t p : c)
            for (int k = 0; k < 3; ++k) centre[k] += pos[p][k] / n;
        for (uint32_t p : c) {
            double off = 0;
            for (int k = 0; k < 3; ++k) off += (pos[p][k] - centre[k]) * normal[k] / area2;
            if (std::fabs(off) > kCataloguePlanarRatio * longest) tags |= kTagNonPlanar;
        }
        if (n < 4) continue;
        // Sides that meet other than at a shared corner, seen along the normal.
        int drop = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(normal[k]) > std::fabs(normal[drop])) drop = k;
        const int u = (drop + 1) % 3, v = (drop + 2) % 3;
        std::vector<std::array<double, 2>> flat(n);
        for (size_t i = 0; i < n; ++i) flat[i] = {pos[c[i]][u], pos[c[i]][v]};
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 2; j < n; ++j) {
                if (i == 0 && j == n - 1) continue;
                if (segmentsMeet(flat[i].data(), flat[(i + 1) % n].data(), flat[j].data(), flat[(j + 1) % n].data()))
                    tags |= kTagDegenerate;
            }
    }

    // Sides shared by faces.
    std::vector<std::vector<uint64_t>> sidesAt(points.size());
    bool closed = !sides.empty();
    for (const auto &entry : sides) {
        const std::vector<Side> &list = entry.second;
        if (list.size() == 1) tags |= kTagOpen;
        if (list.size() >= 3) tags |= kTagNonManifold;
        if (list.size() == 2 && list[0].forward == list[1].forward) tags |= kTagFlipped;
        closed = closed && list.size() == 2 && list[0].forward != list[1].forward;
        sidesAt[entry.first >> 32].push_back(entry.first);
        sidesAt[entry.first & 0xFFFFFFFFu].push_back(entry.first);
    }
    if (closed) tags |= kTagClosed;

    // Points whose faces fall into separate fans: join the faces on each side
    // at the point and count the groups.
    for (uint32_t p = 0; p < points.size(); ++p) {
        const std::vector<uint32_t> &fs = facesAt[p];
        if (fs.size() < 2) continue;
        std::vector<uint32_t> parent(fs.size());
        std::iota(parent.begin(), parent.end(), 0u);
        auto slot = [&](uint32_t face) { return (uint32_t)(std::find(fs.begin(), fs.end(), face) - fs.begin()); };
        for (uint64_t key : sidesAt[p]) {
            const std::vector<Side> &list = sides[key];
            for (size_t k = 1; k < list.size(); ++k)
                parent[findRoot(parent, slot(list[k].face))] = findRoot(parent, slot(list[0].face));
        }
        size_t groups = 0;
        for (uint32_t k = 0; k < fs.size(); ++k) groups += findRoot(parent, k) == k;
        if (groups > 1) tags |= kTagNonManifold;
    }

    for (uint32_t type : {VH_VMAP_TXUV, VH_VMAP_WGHT, VH_VMAP_MNVW, VH_VMAP_RGB, VH_VMAP_RGBA})
        if (store.vmapCount(type) > 0) tags |= kTagMaps;
    return tags;
}

} // namespace vhtest
