#include "band_fixtures.h"

#include <cmath>

namespace band_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

VhPointID point(vhmesh::MeshStore &store, Fixture &f, double x, double y, double z)
{
    const double pos[3] = {x, y, z};
    const VhPointID p = store.addPoint(1, pos);
    f.points.push_back(p);
    return p;
}

void polygon(vhmesh::MeshStore &store, Fixture &f, const std::vector<VhPointID> &corners, uint32_t type)
{
    f.polygons.push_back(store.addPolygon(1, type, corners));
}

} // namespace

Fixture ringOfQuads(vhmesh::MeshStore &store, int n, uint32_t type)
{
    Fixture f;
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < n; ++k) {
            const double a = 2 * kPi * k / n;
            point(store, f, std::cos(a), level, std::sin(a));
        }
    for (int k = 0; k < n; ++k) {
        const int k1 = (k + 1) % n;
        polygon(store, f, {f.points[k], f.points[k1], f.points[n + k1], f.points[n + k]}, type);
    }
    return f;
}

Fixture stripBetweenTriangles(vhmesh::MeshStore &store, const double heights[4], uint32_t type)
{
    Fixture f;
    for (int k = 0; k < 4; ++k) point(store, f, k, 0, 0);
    for (int k = 0; k < 4; ++k) point(store, f, k, heights[k], 0);
    point(store, f, -1, 0.5, 0);
    point(store, f, 4, 0.5, 0);
    const std::vector<VhPointID> &p = f.points;
    for (int k = 0; k < 3; ++k) polygon(store, f, {p[k], p[k + 1], p[4 + k + 1], p[4 + k]}, type);
    polygon(store, f, {p[8], p[0], p[4]}, type);
    polygon(store, f, {p[9], p[7], p[3]}, type);
    return f;
}

Fixture stripOnBorders(vhmesh::MeshStore &store)
{
    Fixture f;
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < 4; ++k) point(store, f, k, level, 0);
    const std::vector<VhPointID> &p = f.points;
    for (int k = 0; k < 3; ++k) polygon(store, f, {p[k], p[k + 1], p[4 + k + 1], p[4 + k]}, VH_POLY_FACE);
    return f;
}

Fixture annulus(vhmesh::MeshStore &store, int n)
{
    Fixture f;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < n; ++k) {
            const double a = 2 * kPi * k / n, radius = 1 + 0.5 * r;
            point(store, f, radius * std::cos(a), radius * std::sin(a), 0);
        }
    auto at = [&](int k, int r) { return f.points[(size_t)r * n + (k % n)]; };
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < n; ++k)
            polygon(store, f, {at(k, r), at(k, r + 1), at(k + 1, r + 1), at(k + 1, r)}, VH_POLY_FACE);
    return f;
}

Fixture pretzel(vhmesh::MeshStore &store)
{
    Fixture f;
    const double xy[12][2] = {{0, 0}, {1, 0}, {1, 1},  {0, 1},  {2, 0},  {2, 1},
                              {1, 2}, {0, 2}, {-1, 0}, {-1, 1}, {0, -1}, {1, -1}};
    for (const auto &q : xy) point(store, f, q[0], q[1], 0);
    const int quads[7][4] = {{0, 1, 2, 3},   {1, 4, 5, 2}, {3, 2, 6, 7},  {8, 0, 3, 9},
                             {10, 11, 1, 0}, {5, 4, 7, 6}, {11, 10, 8, 9}};
    for (const auto &q : quads)
        polygon(store, f, {f.points[q[0]], f.points[q[1]], f.points[q[2]], f.points[q[3]]}, VH_POLY_FACE);
    return f;
}

Fixture ringWithPentagon(vhmesh::MeshStore &store, int n)
{
    Fixture f;
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < n; ++k) {
            const double a = 2 * kPi * k / n;
            point(store, f, std::cos(a), level, std::sin(a));
        }
    const double a = 2 * kPi * (n - 0.5) / n;
    point(store, f, std::cos(a), 0, std::sin(a));
    const std::vector<VhPointID> &p = f.points;
    for (int k = 0; k + 1 < n; ++k) polygon(store, f, {p[k], p[k + 1], p[n + k + 1], p[n + k]}, VH_POLY_FACE);
    polygon(store, f, {p[n - 1], p[2 * n], p[0], p[n], p[2 * n - 1]}, VH_POLY_FACE);
    return f;
}

} // namespace band_test
