/*
 * Builds the small quad meshes of the band tests straight into a mesh store, one builder per
 * fixture. Each builder makes its points through point() and its polygons through polygon(), which
 * append every new id to the Fixture, so both vectors hold ids in creation order and builders can
 * name corners by index into f.points. figureEightSlab builds its front, back and walls from the
 * plane figure that figureEight makes out of the shared lobe tables, and crossingIntoItsEnd reuses
 * those tables as they stand.
 */
#include "band_fixtures.h"

#include <array>
#include <cmath>
#include <set>
#include <utility>

namespace band_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Records the id as well as adding the point, so a point's index in f.points is the order in which
// it was made.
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

// The centre quad C and the lobe K0..K3 round the hole [1,2]^2 in the
// plane, counter-clockwise seen from +z.
constexpr int kLobePoints = 10;
// Indices 0..3 are C's corners; 4..9 come in outer/inner pairs (3,0)/(2,1), (3,3)/(2,2),
// (0,3)/(1,2), one pair per side shared by neighbouring lobe quads.
const double kLobeXY[kLobePoints][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {3, 0}, {2, 1}, {3, 3}, {2, 2}, {0, 3}, {1, 2}};
constexpr int kLobeQuads = 5;
// K0 meets C along 1-2 (C's right side) and K3 along 2-3 (its top side), each shared side run
// opposite ways by its two quads.
const int kLobeCorners[kLobeQuads][4] = {{0, 1, 2, 3}, {1, 4, 5, 2}, {5, 4, 6, 7}, {7, 6, 8, 9}, {9, 8, 3, 2}};

using Quad = std::array<int, 4>;

// The figure of eight in the plane: points and counter-clockwise quads.
void figureEight(std::vector<std::array<double, 2>> *xy, std::vector<Quad> *quads)
{
    for (const auto &p : kLobeXY) xy->push_back({p[0], p[1]});
    for (const auto &q : kLobeCorners) quads->push_back({q[0], q[1], q[2], q[3]});
    // The second lobe: the first turned half round about C's centre, which
    // takes C's corner i to corner i + 2.
    for (int i = 4; i < kLobePoints; ++i) xy->push_back({1 - kLobeXY[i][0], 1 - kLobeXY[i][1]});
    // Example: turned(1) = 3, turned(2) = 0, turned(4) = 10, turned(5) = 11, so K0 (1, 4, 5, 2)
    // becomes M0 (3, 10, 11, 0) on C's left side.
    const auto turned = [](int i) { return i < 4 ? (i + 2) % 4 : i + kLobePoints - 4; };
    // Starts at 1 because C maps onto itself and is already in quads.
    for (int k = 1; k < kLobeQuads; ++k) {
        const int *q = kLobeCorners[k];
        quads->push_back({turned(q[0]), turned(q[1]), turned(q[2]), turned(q[3])});
    }
}

} // namespace

Fixture figureEightSlab(vhmesh::MeshStore &store)
{
    std::vector<std::array<double, 2>> xy;
    std::vector<Quad> quads;
    figureEight(&xy, &quads);
    Fixture f;
    for (double z : {0.0, 1.0})
        for (const auto &p : xy) point(store, f, p[0], p[1], z);
    // n is 16, so p[n + i] is point i's copy at z = 1.
    const int n = (int)xy.size();
    const std::vector<VhPointID> &p = f.points;
    // The front lists each quad's corners backwards, so a side a -> b of the figure runs b -> a on
    // the front and a -> b on the back.
    for (const Quad &q : quads) polygon(store, f, {p[q[3]], p[q[2]], p[q[1]], p[q[0]]}, VH_POLY_FACE);
    for (const Quad &q : quads) polygon(store, f, {p[n + q[0]], p[n + q[1]], p[n + q[2]], p[n + q[3]]}, VH_POLY_FACE);
    // A side a -> b that no quad runs b -> a is on the border: its wall runs
    // it the other way on the back and the same way on the front.
    std::set<std::pair<int, int>> sides;
    // A shared side lands here in both directions, a border side in only one.
    for (const Quad &q : quads)
        for (int k = 0; k < 4; ++k) sides.insert({q[k], q[(k + 1) % 4]});
    for (const Quad &q : quads)
        for (int k = 0; k < 4; ++k) {
            const int a = q[k], b = q[(k + 1) % 4];
            // Example: K0's side 1 -> 4 has no 4 -> 1 in any quad, so its wall is (n+4, n+1, 1,
            // 4), running 1 -> 4 against the front's 4 -> 1 and n+4 -> n+1 against the back's n+1
            // -> n+4.
            if (!sides.count({b, a})) polygon(store, f, {p[n + b], p[n + a], p[a], p[b]}, VH_POLY_FACE);
        }
    return f;
}

Fixture crossingIntoItsEnd(vhmesh::MeshStore &store)
{
    Fixture f;
    // The first ten points match kLobeXY, so kLobeCorners indexes them unchanged; W's points
    // follow at 10..13.
    for (const auto &q : kLobeXY) point(store, f, q[0], q[1], 0);
    const double wXY[4][2] = {{-1, 1}, {-2, 0}, {-1, 1.5}, {-2, 3}};
    for (const auto &q : wXY) point(store, f, q[0], q[1], 0);
    // W0 runs 0 -> 3 against C's 3 -> 0, and W2 runs 3 -> 8 against K3's 8 -> 3.
    const int w[3][4] = {{0, 3, 10, 11}, {11, 10, 12, 13}, {13, 12, 3, 8}};
    const std::vector<VhPointID> &p = f.points;
    for (const auto &q : kLobeCorners) polygon(store, f, {p[q[0]], p[q[1]], p[q[2]], p[q[3]]}, VH_POLY_FACE);
    for (const auto &q : w) polygon(store, f, {p[q[0]], p[q[1]], p[q[2]], p[q[3]]}, VH_POLY_FACE);
    return f;
}

Fixture ringOfQuads(vhmesh::MeshStore &store, int n, uint32_t type)
{
    Fixture f;
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < n; ++k) {
            // For n = 8, k = 2 gives a = pi / 2 and the point (0, level, 1).
            const double a = 2 * kPi * k / n;
            point(store, f, std::cos(a), level, std::sin(a));
        }
    for (int k = 0; k < n; ++k) {
        // The wrap lets quad n - 1 close the ring onto points 0 and n.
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
    // Its side p[0] -> p[4] runs against quad 0's p[4] -> p[0]; the right triangle's p[7] -> p[3]
    // likewise runs against quad 2's p[3] -> p[7].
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
    // k % n makes at(n, r) the angle-0 point, so the last quad of each ring closes it.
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
    // In the corridor {5, 4, 7, 6}, 5 -> 4 runs against R's 4 -> 5 and 7 -> 6 against U's 6 -> 7.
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
    // Halfway between b_n-1 and b_0 on the bottom circle; n = 4 gives 7 pi / 4.
    const double a = 2 * kPi * (n - 0.5) / n;
    point(store, f, std::cos(a), 0, std::sin(a));
    const std::vector<VhPointID> &p = f.points;
    // Stops at quad n - 2, leaving the last span to the pentagon.
    for (int k = 0; k + 1 < n; ++k) polygon(store, f, {p[k], p[k + 1], p[n + k + 1], p[n + k]}, VH_POLY_FACE);
    // Its sides b_0 -> t_0 and t_n-1 -> b_n-1 run against quad 0's t_0 -> b_0 and quad n-2's b_n-1
    // -> t_n-1.
    polygon(store, f, {p[n - 1], p[2 * n], p[0], p[n], p[2 * n - 1]}, VH_POLY_FACE);
    return f;
}

} // namespace band_test
