// The corpus of the result digests. Random choices come from a stream of
// our own (splitmix64 seeded by a text), and generated positions use the
// module's portable sine and cosine, so the corpus is the same whatever the
// compiler or its standard library. Compilers evaluate a call's arguments in
// different orders: no call takes two draws among its arguments.
#include "result_corpus.h"

#include "core/geom/portable_math.h"
#include "view.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace vhtest {

uint64_t fnv1a64(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const double kPi = 3.14159265358979323846;
// The image of every generated session's view, in pixels.
constexpr int kWidth = 400, kHeight = 300;

// ------------------------------------------------------------------ random choices

// splitmix64 over a seed text: one stream per family of sessions, so that
// adding a family leaves the sessions of the others as they were.
class Draw {
public:
    explicit Draw(const std::string &seed) : state_(fnv1a64(seed)) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return (double)(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Uniform in lo .. hi, both included.
    int between(int lo, int hi) { return lo + (int)(next() % (uint64_t)(hi - lo + 1)); }
    bool chance(double p) { return unit() < p; }
    template <class T>
    const T &pick(const std::vector<T> &list)
    {
        return list[next() % list.size()];
    }

private:
    uint64_t state_;
};

int pixel(double v) { return (int)std::floor(v + 0.5); }

// ------------------------------------------------------------------ meshes

struct MapDef {
    const char *type, *name;
    int dimension;
};

Json position(double x, double y, double z) { return Json::array({x, y, z}); }
Json pointAt(double x, double y, double z) { return Json{{"position", position(x, y, z)}}; }
Json pointWithUv(double x, double y, double z, double u, double v)
{
    Json p = pointAt(x, y, z);
    p["values"] = Json{{"TXUV:UV", Json::array({u, v})}};
    return p;
}
Json polygon(std::initializer_list<int> corners) { return Json{{"points", std::vector<int>(corners)}}; }
Json polygonOf(const std::vector<int> &corners) { return Json{{"points", corners}}; }

Json jsonMesh(const Json &layers, std::initializer_list<MapDef> maps = {})
{
    Json vmaps = Json::array();
    for (const MapDef &m : maps) vmaps.push_back(Json{{"type", m.type}, {"name", m.name}, {"dimension", m.dimension}});
    return Json{{"format", "varnock-mesh"},
                {"version", 1},
                {"surfaces", Json::array({"Default"})},
                {"vmaps", vmaps},
                {"layers", layers}};
}

Json layer(int number, const char *name, const Json &points, const Json &polygons)
{
    return Json{{"layer", number}, {"name", name}, {"points", points}, {"polygons", polygons}};
}

// An open n x n grid in the XZ plane with gentle heights, a UV map and a
// few edge weights; with triangles, every other cell is split in two.
Json gridMesh(int n, bool triangles, Draw &draw)
{
    Json pts = Json::array(), pols = Json::array();
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            const double y = 0.15 * portableSin(0.9 * i) * portableCos(0.7 * j) + draw.uniform(-0.02, 0.02);
            pts.push_back(pointWithUv(i * 0.25, y, j * 0.25, (double)i / n, (double)j / n));
        }
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int a = j * (n + 1) + i;
            const int q[4] = {a, a + n + 1, a + n + 2, a + 1};
            if (triangles && (i + j) % 2 == 0) {
                pols.push_back(polygon({q[0], q[1], q[2]}));
                pols.push_back(polygon({q[0], q[2], q[3]}));
                continue;
            }
            Json p = polygon({q[0], q[1], q[2], q[3]});
            if ((i + 2 * j) % 7 == 0)
                p["values"] = Json{
                    {"WGHT:Edge Weight", Json::array({Json::array({0.5}), Json::array({0.25}), nullptr, nullptr})}};
            pols.push_back(p);
        }
    return jsonMesh(Json::array({layer(1, "grid", pts, pols)}), {{"TXUV", "UV", 2}, {"WGHT", "Edge Weight", 1}});
}

// A closed ball of quads: a cube of k x k quads a side pushed onto the unit
// sphere.
Json ballMesh(int k)
{
    std::map<std::array<long long, 3>, int> index;
    Json pts = Json::array(), pols = Json::array();
    auto point = [&](const double v[3]) {
        const std::array<long long, 3> key = {std::llround(v[0] * 1e9), std::llround(v[1] * 1e9),
                                              std::llround(v[2] * 1e9)};
        auto found = index.find(key);
        if (found != index.end()) return found->second;
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const int at = (int)pts.size();
        index[key] = at;
        pts.push_back(pointAt(v[0] / l, v[1] / l, v[2] / l));
        return at;
    };
    for (int axis = 0; axis < 3; axis++)
        for (int sign = -1; sign <= 1; sign += 2)
            for (int j = 0; j < k; j++)
                for (int i = 0; i < k; i++) {
                    std::vector<int> quad;
                    const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    for (const auto &s : steps) {
                        double v[3] = {0, 0, 0};
                        v[axis] = sign;
                        v[(axis + 1) % 3] = -1 + 2.0 * (i + s[0]) / k;
                        v[(axis + 2) % 3] = -1 + 2.0 * (j + s[1]) / k;
                        quad.push_back(point(v));
                    }
                    if (sign < 0) std::reverse(quad.begin(), quad.end());
                    pols.push_back(polygonOf(quad));
                }
    return jsonMesh(Json::array({layer(1, "ball", pts, pols)}));
}

// An open tube of quads round the Y axis, radius 1, rows 0.5 high, with a
// UV map.
Json tubeMesh(int around, int rows)
{
    Json pts = Json::array(), pols = Json::array();
    for (int j = 0; j <= rows; j++)
        for (int i = 0; i < around; i++) {
            const double t = 2 * kPi * i / around;
            pts.push_back(pointWithUv(portableCos(t), 0.5 * j, portableSin(t), (double)i / around, (double)j / rows));
        }
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < around; i++) {
            const int a = j * around + i, b = j * around + (i + 1) % around;
            pols.push_back(polygon({a, b, b + around, a + around}));
        }
    return jsonMesh(Json::array({layer(1, "tube", pts, pols)}), {{"TXUV", "UV", 2}});
}

// A disc in the XZ plane: a fan of triangles round a centre point, two
// rings of quads round it and a pentagon on the rim, with a UV map.
Json fanMesh(int around)
{
    Json pts = Json::array({pointWithUv(0, 0, 0, 0.5, 0.5)});
    for (double r : {0.5, 1.0, 1.5})
        for (int i = 0; i < around; i++) {
            const double t = 2 * kPi * i / around;
            const double x = r * portableCos(t), z = r * portableSin(t);
            pts.push_back(pointWithUv(x, 0.05 * r * portableSin(3 * t), z, 0.5 + x / 3, 0.5 + z / 3));
        }
    auto ring = [&](int k, int i) { return 1 + k * around + i % around; };
    Json pols = Json::array();
    for (int i = 0; i < around; i++) pols.push_back(polygon({0, ring(0, i), ring(0, i + 1)}));
    for (int k = 0; k < 2; k++)
        for (int i = 0; i < around; i++)
            pols.push_back(polygon({ring(k, i + 1), ring(k, i), ring(k + 1, i), ring(k + 1, i + 1)}));
    const int extra = (int)pts.size();
    for (const auto &xz : {std::array<double, 2>{1.9, 0.1}, {2.0, 0.45}, {1.6, 0.7}})
        pts.push_back(pointWithUv(xz[0], 0, xz[1], 0.5 + xz[0] / 3, 0.5 + xz[1] / 3));
    pols.push_back(polygon({ring(2, 1), ring(2, 0), extra, extra + 1, extra + 2}));
    return jsonMesh(Json::array({layer(1, "fan", pts, pols)}), {{"TXUV", "UV", 2}});
}

// An open fan of triangles round a hub point (one wedge left open, so the
// hub is a border point of many edges), ringed by pentagons, with a UV map
// and a few edge weights.
Json hubMesh(int spokes)
{
    Json pts = Json::array({pointWithUv(0, 0, 0, 0.5, 0.5)}), pols = Json::array();
    auto add = [&](double r, double t) {
        const double x = r * portableCos(t), z = r * portableSin(t);
        pts.push_back(pointWithUv(x, 0, z, 0.5 + 0.2 * x, 0.5 + 0.2 * z));
        return (int)pts.size() - 1;
    };
    const double step = 2 * kPi / spokes;
    std::vector<int> rim, outer, mid;
    for (int k = 0; k < spokes; k++) rim.push_back(add(1.0, k * step));
    for (int k = 0; k < spokes; k++) outer.push_back(add(2.0, k * step));
    for (int k = 0; k < spokes; k++) mid.push_back(add(2.2, (k + 0.5) * step));
    for (int k = 0; k + 1 < spokes; k++) {
        pols.push_back(polygon({0, rim[k + 1], rim[k]}));
        Json p = polygon({rim[k], rim[k + 1], outer[k + 1], mid[k], outer[k]});
        if (k % 3 == 0)
            p["values"] = Json{{"WGHT:Edge Weight",
                                Json::array({Json::array({0.5}), nullptr, Json::array({0.25}), nullptr, nullptr})}};
        pols.push_back(p);
    }
    return jsonMesh(Json::array({layer(1, "hub", pts, pols)}), {{"TXUV", "UV", 2}, {"WGHT", "Edge Weight", 1}});
}

// An open n x n grid (n >= 8) of every kind of polygon side: hexagons of two
// cells, quads folded over a raised point, a quad with its corners crossed,
// zero-area triangles on the flat lower border, a flap of two triangles
// standing on an inner edge, and a triangle running a border edge the same
// way as its quad.
Json oddMesh(int n)
{
    Json pts = Json::array(), pols = Json::array();
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            pts.push_back(
                pointAt(i * 0.25, j == 0 ? 0.0 : 0.1 * portableSin(0.8 * i) * portableCos(0.6 * j), j * 0.25));
    auto at = [&](int i, int j) { return j * (n + 1) + i; };
    pts[at(n / 2, n / 2)]["position"][1] = 0.6; // folds the quads round it
    std::vector<bool> used((size_t)(n * n), false);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            if (used[(size_t)(j * n + i)]) continue;
            const int a = at(i, j);
            if ((i + 2 * j) % 7 == 3 && i + 1 < n && j > 0) {
                pols.push_back(polygon({a, a + n + 1, a + n + 2, a + n + 3, a + 2, a + 1}));
                used[(size_t)(j * n + i + 1)] = true;
            } else if (i == 1 && j == n - 2) {
                pols.push_back(polygon({a, a + n + 2, a + n + 1, a + 1}));
            } else {
                pols.push_back(polygon({a, a + n + 1, a + n + 2, a + 1}));
            }
        }
    auto point = [&](double x, double y, double z) {
        pts.push_back(pointAt(x, y, z));
        return (int)pts.size() - 1;
    };
    pols.push_back(polygon({at(1, 0), at(3, 0), at(2, 0)}));
    pols.push_back(polygon({at(5, 0), at(7, 0), at(6, 0)}));
    const int e1 = at(3, 3), e2 = at(3, 4);
    pols.push_back(polygon({e1, e2, point(0.6, 0.5, 0.85)}));
    pols.push_back(polygon({e2, e1, point(0.9, 0.5, 0.85)}));
    pols.push_back(polygon({at(0, 1), at(0, 2), point(-0.25, 0.0, 0.4)}));
    return jsonMesh(Json::array({layer(1, "odd", pts, pols)}));
}

// Many separate pieces over two foreground layers: grids of quads and of
// triangles, an open tube standing up, a closed ball, three quads on one
// edge, two quads whose shared side runs the same way in both, a quad given
// twice, a ten-sided polygon, polygons that repeat a corner, and a second
// layer's grid.
Json piecesMesh(Draw &draw)
{
    Json layers = Json::array();
    for (int number = 1; number <= 2; number++) {
        Json pts = Json::array(), pols = Json::array();
        auto point = [&](double x, double y, double z) {
            pts.push_back(pointAt(x, y, z));
            return (int)pts.size() - 1;
        };
        auto grid = [&](double x0, double z0, int n, double step, bool triangles) {
            const int base = (int)pts.size();
            for (int j = 0; j <= n; j++)
                for (int i = 0; i <= n; i++) point(x0 + i * step, draw.uniform(-0.03, 0.03), z0 + j * step);
            for (int j = 0; j < n; j++)
                for (int i = 0; i < n; i++) {
                    const int a = base + j * (n + 1) + i;
                    if (triangles && (i + j) % 2) {
                        pols.push_back(polygon({a, a + n + 1, a + n + 2}));
                        pols.push_back(polygon({a, a + n + 2, a + 1}));
                    } else {
                        pols.push_back(polygon({a, a + n + 1, a + n + 2, a + 1}));
                    }
                }
        };
        if (number == 2) {
            grid(0.3, 0.3, 6, 0.35, false);
            layers.push_back(layer(2, "second", pts, pols));
            break;
        }
        grid(0, 0, 5, 0.3, false);
        grid(2.0, 0, 4, 0.3, true);
        const int around = 8, rows = 2;
        int base = (int)pts.size();
        for (int j = 0; j <= rows; j++)
            for (int i = 0; i < around; i++) {
                const double t = 2 * kPi * i / around;
                point(0.8 + 0.45 * portableCos(t), 0.4 * j, 2.6 + 0.45 * portableSin(t));
            }
        for (int j = 0; j < rows; j++)
            for (int i = 0; i < around; i++) {
                const int a = base + j * around + i, b = base + j * around + (i + 1) % around;
                pols.push_back(polygon({a, b, b + around, a + around}));
            }
        const Json ball = ballMesh(3)["layers"][0];
        base = (int)pts.size();
        for (const Json &q : ball["points"]) {
            const Json &p = q["position"];
            point(2.6 + 0.4 * p[0].get<double>(), 0.4 * p[1].get<double>(), 2.6 + 0.4 * p[2].get<double>());
        }
        for (const Json &q : ball["polygons"]) {
            std::vector<int> corners;
            for (const Json &c : q["points"]) corners.push_back(base + c.get<int>());
            pols.push_back(polygonOf(corners));
        }
        const int a = point(3.6, 0, 0.2), b = point(3.6, 0, 1.0);
        for (const auto &d : {std::array<double, 2>{0.5, 0}, {-0.5, 0}, {0, 0.5}}) {
            const int c = point(3.6 + d[0], d[1], 1.0), e = point(3.6 + d[0], d[1], 0.2);
            pols.push_back(d[0] >= 0 ? polygon({a, b, c, e}) : polygon({b, a, e, c}));
        }
        const int q[4] = {point(3.6, 0, 1.4), point(3.6, 0, 1.8), point(4.0, 0, 1.8), point(4.0, 0, 1.4)};
        const int r[2] = {point(4.4, 0, 1.4), point(4.4, 0, 1.8)};
        pols.push_back(polygon({q[0], q[1], q[2], q[3]}));
        pols.push_back(polygon({q[3], q[2], r[1], r[0]}));
        pols.push_back(polygon({q[3], q[2], r[1], r[0]}));
        const int s[2] = {point(3.2, 0, 1.4), point(3.2, 0, 1.8)};
        pols.push_back(polygon({s[0], s[1], q[1], q[0]}));
        pols.push_back(polygon({q[0], q[1], s[1], s[0]}));
        std::vector<int> ring;
        for (int k = 0; k < 10; k++)
            ring.push_back(
                point(3.9 + 0.45 * portableCos(2 * kPi * k / 10), 0, 2.7 + 0.45 * portableSin(2 * kPi * k / 10)));
        pols.push_back(polygonOf(ring));
        const int t[6] = {point(0.2, 0, 3.6), point(0.6, 0, 3.6), point(0.6, 0, 4.0),
                          point(0.2, 0, 4.0), point(0.9, 0, 3.8), point(0.9, 0, 4.2)};
        pols.push_back(polygon({t[0], t[1], t[2], t[2], t[3]}));
        pols.push_back(polygon({t[1], t[4], t[5], t[2]}));
        const int u[5] = {point(1.4, 0, 3.6), point(1.8, 0, 3.6), point(1.8, 0, 4.0), point(2.2, 0, 3.6),
                          point(2.2, 0, 4.2)};
        pols.push_back(polygon({u[0], u[1], u[2], u[1], u[3], u[4], u[2]}));
        layers.push_back(layer(1, "pieces", pts, pols));
    }
    return jsonMesh(layers);
}

// A 20 x 20 grid of quads (more facets and points than one upper box of a
// pick index takes in) in the XZ plane, cells 0.2 apart, gently waved but
// for its last row of points, raised by 1 where i >= 12: those points come
// last in the mesh, and so do the quads round them, and a brush ball round
// a point high on the steep rim reaches none of the points before them.
Json denseGridMesh()
{
    const int n = 20;
    Json pts = Json::array(), pols = Json::array();
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            pts.push_back(pointAt(i * 0.2, j == n && i >= 12 ? 1.0 : 0.04 * portableSin(1.3 * i) * portableCos(0.9 * j),
                                  j * 0.2));
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int a = j * (n + 1) + i;
            pols.push_back(polygon({a, a + n + 1, a + n + 2, a + 1}));
        }
    return jsonMesh(Json::array({layer(1, "dense", pts, pols)}));
}

// An open n x n grid of cells 0.25 apart in the XZ plane, each cell two
// triangles, with gentle heights: a mesh of one kind of polygon, whose
// corners lie exactly where the mean corner count puts them.
Json trianglesMesh(int n)
{
    Json pts = Json::array(), pols = Json::array();
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) pts.push_back(pointAt(i * 0.25, 0.1 * portableSin(0.7 * i + 0.4 * j), j * 0.25));
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int a = j * (n + 1) + i;
            pols.push_back(polygon({a, a + n + 1, a + n + 2}));
            pols.push_back(polygon({a, a + n + 2, a + 1}));
        }
    return jsonMesh(Json::array({layer(1, "triangles", pts, pols)}));
}

// Ten closed fans of 40 triangles each in two rows over the XZ plane, their
// hubs (points of 40 edges) raised and their rims waved.
Json fansMesh()
{
    const int spokes = 40;
    Json pts = Json::array(), pols = Json::array();
    for (int f = 0; f < 10; f++) {
        const double cx = 2.2 * (f % 5), cz = 2.2 * (f / 5);
        const int hub = (int)pts.size();
        pts.push_back(pointAt(cx, 0.25 + 0.05 * f, cz));
        for (int k = 0; k < spokes; k++) {
            const double t = 2 * kPi * k / spokes;
            pts.push_back(pointAt(cx + portableCos(t), 0.08 * portableSin(5 * t + f), cz + portableSin(t)));
        }
        for (int k = 0; k < spokes; k++) pols.push_back(polygon({hub, hub + 1 + (k + 1) % spokes, hub + 1 + k}));
    }
    return jsonMesh(Json::array({layer(1, "fans", pts, pols)}));
}

// A 2 x 2 grid of unit quads in the XY plane facing the Front view, its
// middle column at x = 1.000003: a cut along x = 1 passes a hair beside it,
// and a cut along the row y = 0 runs on its middle row's edges.
Json nudgeGridMesh()
{
    Json pts = Json::array(), pols = Json::array();
    const double xs[3] = {0.0, 1.000003, 2.0};
    for (int j = 0; j <= 2; j++)
        for (int i = 0; i <= 2; i++) pts.push_back(pointAt(xs[i], j - 1.0, 0));
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 2; i++) {
            const int a = j * 3 + i;
            pols.push_back(polygon({a, a + 1, a + 4, a + 3}));
        }
    return jsonMesh(Json::array({layer(1, "nudge", pts, pols)}));
}

// The mesh as background layer 2 behind a foreground layer holding one far
// triangle.
Json backgroundMesh(const Json &mesh)
{
    Json fg = layer(1, "sketch", Json::array({pointAt(-50, -50, -50), pointAt(-49, -50, -50), pointAt(-50, -49, -50)}),
                    Json::array({polygon({0, 2, 1})}));
    Json bg = mesh["layers"][0];
    bg["layer"] = 2;
    bg["role"] = "background";
    Json out = mesh;
    out["layers"] = Json::array({fg, bg});
    return out;
}

// backgroundMesh, then a foreground layer 3 and a background layer 4 of one
// far triangle each: the background's points are no longer one unbroken run
// of the host's points.
Json splitBackgroundMesh(const Json &mesh)
{
    auto far = [](int number, const char *name, double y, bool background) {
        Json l = layer(number, name, Json::array({pointAt(-50, y, -50), pointAt(-49, y, -50), pointAt(-50, y, -49)}),
                       Json::array({polygon({0, 2, 1})}));
        if (background) l["role"] = "background";
        return l;
    };
    Json out = backgroundMesh(mesh);
    out["layers"].push_back(far(3, "front", -60, false));
    out["layers"].push_back(far(4, "far", -70, true));
    return out;
}

// The mesh as background layer 4, after a background layer 2 and a
// foreground layer 3 of one far triangle each (and the far foreground
// triangle of layer 1): its points come after the break in the run of the
// background's points.
Json backgroundAfterBreakMesh(const Json &mesh)
{
    auto far = [](int number, const char *name, double y, bool background) {
        Json l = layer(number, name, Json::array({pointAt(-50, y, -50), pointAt(-49, y, -50), pointAt(-50, y, -49)}),
                       Json::array({polygon({0, 2, 1})}));
        if (background) l["role"] = "background";
        return l;
    };
    Json bg = mesh["layers"][0];
    bg["layer"] = 4;
    bg["role"] = "background";
    Json out = mesh;
    out["layers"] =
        Json::array({far(1, "sketch", -50, false), far(2, "far", -70, true), far(3, "front", -60, false), bg});
    return out;
}

// ------------------------------------------------------------------ views

Json topView(double cx, double cy, double cz, double scale)
{
    return Json{{"type", "top"}, {"centre", position(cx, cy, cz)}, {"scale", scale}, {"size", {kWidth, kHeight}}};
}

Json frontView(double cx, double cy, double cz, double scale)
{
    return Json{{"type", "front"}, {"centre", position(cx, cy, cz)}, {"scale", scale}, {"size", {kWidth, kHeight}}};
}

Json perspectiveView(const std::array<double, 3> &camera, const std::array<double, 3> &target)
{
    return Json{{"type", "perspective"},
                {"camera", position(camera[0], camera[1], camera[2])},
                {"target", position(target[0], target[1], target[2])},
                {"up", position(0, 1, 0)},
                {"fov", 45},
                {"size", {kWidth, kHeight}}};
}

// The pixel of a model point in an orthographic view given as JSON.
std::array<int, 2> pixelOf(const Json &view, const std::array<double, 3> &p)
{
    const double c[3] = {view["centre"][0].get<double>(), view["centre"][1].get<double>(),
                         view["centre"][2].get<double>()};
    const double scale = view["scale"].get<double>();
    const int w = view["size"][0].get<int>(), h = view["size"][1].get<int>();
    const vhsession::View v = view["type"] == "top"    ? vhsession::View::top(c, scale, w, h)
                              : view["type"] == "side" ? vhsession::View::side(c, scale, w, h)
                                                       : vhsession::View::front(c, scale, w, h);
    double px = 0, py = 0;
    vhsession::modelToPixel(v, p.data(), &px, &py);
    return {pixel(px), pixel(py)};
}

// ------------------------------------------------------------------ events

using Flags = std::vector<std::string>;
const std::vector<Flags> kFlagChoices = {
    {}, {}, {}, {"alternate"}, {"modifier"}, {"constrain"}, {"alternate", "modifier"}};

Json px(int x, int y) { return Json::array({x, y}); }

void addPress(Json &events, int x, int y, const Flags &flags = {})
{
    Json e = {{"press", px(x, y)}};
    if (!flags.empty()) e["flags"] = flags;
    events.push_back(e);
}

// A press, a drag through the path and a release at its end.
void addStroke(Json &events, const std::vector<std::array<int, 2>> &path, const Flags &flags = {})
{
    addPress(events, path[0][0], path[0][1], flags);
    Json drag = Json::array();
    for (size_t k = 1; k < path.size(); k++) drag.push_back(px(path[k][0], path[k][1]));
    if (!drag.empty()) events.push_back(Json{{"drag", drag}});
    events.push_back(Json{{"release", px(path.back()[0], path.back()[1])}});
}

// A straight stroke of `steps` steps of `step` pixels from (x, y) in a random
// direction, each step shaken by up to a pixel.
void addRandomStroke(Json &events, Draw &draw, double x, double y, int steps, double step, const Flags &flags)
{
    const double a = draw.uniform(0, 2 * kPi);
    const double dx = portableCos(a) * step, dy = portableSin(a) * step;
    std::vector<std::array<int, 2>> path = {{(int)x, (int)y}};
    for (int k = 1; k <= steps; k++) {
        const int across = pixel(x + dx * k + draw.uniform(-1, 1));
        path.push_back({across, pixel(y + dy * k + draw.uniform(-1, 1))});
    }
    addStroke(events, path, flags);
}

// A stroke from outside the mesh on one side of the view to the other,
// wandering a little; across or (half the time) down.
void addAcrossStroke(Json &events, Draw &draw)
{
    const double y0 = draw.uniform(0.2, 0.8) * kHeight, y1 = draw.uniform(0.2, 0.8) * kHeight;
    const int steps = draw.between(6, 14);
    std::vector<std::array<int, 2>> path;
    for (int k = 0; k <= steps; k++)
        path.push_back(
            {(int)(kWidth * (0.03 + 0.94 * k / steps)), (int)(y0 + (y1 - y0) * k / steps + draw.uniform(-4, 4))});
    if (draw.chance(0.5))
        for (auto &p : path) p = {p[1] * kWidth / kHeight, p[0] * kHeight / kWidth};
    addStroke(events, path);
}

// Two or three strokes across and two or three down the middle of the view,
// crossing in cells (Topology).
void addGridStrokes(Json &events, Draw &draw)
{
    for (int vertical = 0; vertical < 2; vertical++)
        for (int n = draw.between(2, 3); n > 0; n--) {
            const double c = draw.uniform(0.3, 0.7);
            const int steps = draw.between(6, 12);
            std::vector<std::array<int, 2>> path;
            for (int k = 0; k <= steps; k++) {
                const double t = 0.15 + 0.7 * k / steps;
                if (vertical)
                    path.push_back({(int)(c * kWidth + draw.uniform(-3, 3)), (int)(t * kHeight)});
                else
                    path.push_back({(int)(t * kWidth), (int)(c * kHeight + draw.uniform(-3, 3))});
            }
            addStroke(events, path);
        }
}

// The events moved by (dx, dy), each pixel shaken by up to `jitter`.
Json shifted(const Json &events, int dx, int dy, Draw &draw, int jitter)
{
    auto move = [&](const Json &p) {
        const int x = p[0].get<int>() + dx + draw.between(-jitter, jitter);
        const int y = p[1].get<int>() + dy + draw.between(-jitter, jitter);
        return px(x, y);
    };
    Json out = Json::array();
    for (Json e : events) {
        for (const char *key : {"press", "release"})
            if (e.contains(key)) e[key] = move(e[key]);
        for (const char *key : {"drag", "burst"})
            if (e.contains(key)) {
                Json path = Json::array();
                for (const Json &p : e[key]) path.push_back(move(p));
                e[key] = path;
            }
        out.push_back(e);
    }
    return out;
}

// ------------------------------------------------------------------ panels

enum class ControlKind { Choice, Boolean, Slider, Number };

struct Control {
    const char *label;
    ControlKind kind;
    std::vector<const char *> choices; // a Choice's texts
    double value;                      // a Slider's or Number's default
};

// Sets about half the controls to a random value: a choice, 0 or 1, a
// slider moved by up to 25 from its default, a number scaled by 0.6 to 1.4.
void randomPanel(Json &panel, const std::vector<Control> &controls, Draw &draw)
{
    for (const Control &c : controls) {
        if (draw.chance(0.5)) continue;
        switch (c.kind) {
        case ControlKind::Choice: panel[c.label] = draw.pick(c.choices); break;
        case ControlKind::Boolean: panel[c.label] = draw.between(0, 1); break;
        case ControlKind::Slider: panel[c.label] = std::clamp((int)c.value + draw.between(-25, 25), 0, 100); break;
        case ControlKind::Number: panel[c.label] = std::round(c.value * draw.uniform(0.6, 1.4) * 1e4) / 1e4; break;
        }
    }
}

// ------------------------------------------------------------------ the tools

enum Family : unsigned {
    kSymmetry = 1u << 0,    // strokes with the host's symmetry mode on, over meshes straddling x = 0
    kOddMesh = 1u << 1,     // random sessions over the mesh of every kind of polygon side
    kHubMesh = 1u << 2,     // random sessions over the open hub of 17 spokes
    kFanMesh = 1u << 3,     // random sessions over the disc with a fan of 12 triangles
    kPiecesBands = 1u << 4, // band cuts over the pieces mesh
    kKnifeReach = 1u << 5,  // short Knife strokes over the pieces mesh
    kBackground = 1u << 6,  // the tool draws over the background: every generated mesh is one
};

struct ToolPlan {
    const char *tool;              // user name
    const char *slug;              // short name, first in the session names
    std::vector<Control> controls; // what the random panels vary
    unsigned families;             // Family bits
};

const Control kBrushRadius = {"Brush Radius", ControlKind::Number, {}, 0.6};
const Control kFalloff = {"Falloff Mode", ControlKind::Choice, {"Global", "Surface"}, 0};
const Control kNoDepth = {"No Depth", ControlKind::Boolean, {}, 0};
const Control kUseBackground = {"Use BG Mesh", ControlKind::Boolean, {}, 0};
const Control kBandType = {"Type", ControlKind::Choice, {"Percent", "Uniform"}, 0};
const Control kInterpolation = {"Interpolation", ControlKind::Choice, {"Linear", "Smooth"}, 0};

const std::vector<ToolPlan> &toolPlans()
{
    static const std::vector<ToolPlan> plans = {
        {/*tool*/ "VRK Slide",
         /*slug*/ "slide",
         /*controls*/
         {kBrushRadius,
          {"Sliding Mode", ControlKind::Choice, {"Projection", "Surface"}, 0},
          {"Smooth Sliding", ControlKind::Boolean, {}, 0},
          {"Make Wrinkles", ControlKind::Boolean, {}, 0},
          {"Width", ControlKind::Slider, {}, 35},
          {"Stiffness", ControlKind::Slider, {}, 40}},
         /*families*/ kSymmetry | kOddMesh},
        {/*tool*/ "VRK Grab",
         /*slug*/ "grab",
         /*controls*/
         {kBrushRadius,
          {"Operation", ControlKind::Choice, {"Move", "Twist"}, 0},
          kFalloff,
          {"Maintain Surf Detail", ControlKind::Boolean, {}, 0},
          {"Stiffness", ControlKind::Slider, {}, 60},
          {"Fix pnts out of range", ControlKind::Boolean, {}, 0}},
         /*families*/ kSymmetry | kOddMesh},
        {/*tool*/ "VRK Smooth",
         /*slug*/ "smooth",
         /*controls*/
         {kBrushRadius,
          kFalloff,
          {"Strength", ControlKind::Slider, {}, 100},
          {"Fix Open Edges", ControlKind::Boolean, {}, 0},
          {"Relax Polygons", ControlKind::Boolean, {}, 0}},
         /*families*/ kSymmetry},
        {/*tool*/ "VRK Push/Pull",
         /*slug*/ "pushpull",
         /*controls*/
         {kBrushRadius,
          {"Operation", ControlKind::Choice, {"Push", "Pull"}, 0},
          kFalloff,
          {"Strength", ControlKind::Slider, {}, 20}},
         /*families*/ kSymmetry},
        {/*tool*/ "VRK Translate",
         /*slug*/ "translate",
         /*controls*/
         {{"Operation", ControlKind::Choice, {"Move", "Rotate", "Size", "Stretch", "Clone", "Delete"}, 0},
          {"Disable Backside", ControlKind::Boolean, {}, 0}},
         /*families*/ 0},
        {/*tool*/ "VRK Add Points", /*slug*/ "addpoints",
         /*controls*/ {{"Mode", ControlKind::Choice, {"Add", "Split"}, 0}, kNoDepth},
         /*families*/ 0},
        {/*tool*/ "VRK Split", /*slug*/ "split",
         /*controls*/ {{"Safety", ControlKind::Boolean, {}, 0}, kNoDepth},
         /*families*/ 0},
        {/*tool*/ "VRK Merge", /*slug*/ "merge", /*controls*/ {}, /*families*/ 0},
        {/*tool*/ "VRK Extend", /*slug*/ "extend", /*controls*/ {kUseBackground, kNoDepth}, /*families*/ kHubMesh},
        {/*tool*/ "VRK Unweld", /*slug*/ "unweld", /*controls*/ {kUseBackground, kNoDepth}, /*families*/ kHubMesh},
        {/*tool*/ "VRK BandSaw", /*slug*/ "bandsaw", /*controls*/ {kBandType, kInterpolation},
         /*families*/ kSymmetry | kOddMesh | kFanMesh | kPiecesBands},
        {/*tool*/ "VRK BandGlue", /*slug*/ "bandglue", /*controls*/ {}, /*families*/ kSymmetry | kOddMesh},
        {/*tool*/ "VRK Knife",
         /*slug*/ "knife",
         /*controls*/
         {{"Mode", ControlKind::Choice, {"Split", "Skin", "Solid"}, 0},
          {"Type", ControlKind::Choice, {"Line", "Curve"}, 0},
          {"Reduction Threshold", ControlKind::Slider, {}, 2},
          {"Auto Triangulation", ControlKind::Boolean, {}, 0}},
         /*families*/ kKnifeReach},
        {/*tool*/ "VRK Topology", /*slug*/ "topology",
         /*controls*/ {{"Type", ControlKind::Choice, {"Faces", "SubPatches", "CC Patches"}, 0}},
         /*families*/ kBackground},
        {/*tool*/ "Strapcut",
         /*slug*/ "strapcut",
         /*controls*/
         {{"Percentage", ControlKind::Number, {}, 0.5},
          {"Max Length", ControlKind::Number, {}, 1},
          {"Auto Setting", ControlKind::Boolean, {}, 0},
          kBandType,
          kInterpolation,
          {"Direction", ControlKind::Choice, {"Left", "Right"}, 0}},
         /*families*/ kOddMesh | kFanMesh | kPiecesBands},
    };
    return plans;
}

// ------------------------------------------------------------------ the sessions

struct NamedMesh {
    std::string name;
    Json mesh;
    std::vector<Json> views; // views that show it whole
};

struct Meshes {
    NamedMesh grid, trigrid, ball, tube, fan, hub, odd, pieces, dense, fans, triangles;
};

const Meshes &generatedMeshes()
{
    static const Meshes meshes = [] {
        Draw draw("meshes");
        Meshes m;
        m.grid = {"grid",
                  gridMesh(12, false, draw),
                  {topView(1.5, 0, 1.5, 0.012), perspectiveView({1.5, 3.5, -1.5}, {1.5, 0, 1.5})}};
        m.trigrid = {"trigrid", gridMesh(10, true, draw), {topView(1.25, 0, 1.25, 0.01)}};
        m.ball = {"ball",
                  ballMesh(5),
                  {frontView(0, 0, 0, 0.008), topView(0, 0, 0, 0.008), perspectiveView({1.5, 2, -3}, {0, 0, 0})}};
        m.tube = {"tube", tubeMesh(12, 4), {frontView(0, 1, 0, 0.01), perspectiveView({0, 3, -4}, {0, 1, 0})}};
        m.fan = {"fan", fanMesh(12), {topView(0, 0, 0, 0.012), perspectiveView({0, 3, -3}, {0, 0, 0})}};
        m.hub = {"hub", hubMesh(17), {topView(0, 0, 0, 0.016), perspectiveView({0.5, 3.5, -2.5}, {0, 0, 0})}};
        m.odd = {
            "odd", oddMesh(10), {topView(1.25, 0, 1.25, 0.01), perspectiveView({1.25, 3.5, -1.5}, {1.25, 0, 1.25})}};
        Draw piecesDraw("pieces");
        m.pieces = {"pieces",
                    piecesMesh(piecesDraw),
                    {topView(2.2, 0, 2.1, 0.0135), frontView(2.2, 0.3, 0, 0.0135),
                     perspectiveView({2.2, 4.5, -2.0}, {2.2, 0, 2.1})}};
        m.dense = {"dense", denseGridMesh(), {topView(2, 0, 2, 0.016), perspectiveView({2, 4, -2.5}, {2, 0, 2})}};
        m.fans = {"fans", fansMesh(), {topView(4.4, 0, 1.1, 0.028), perspectiveView({4.4, 6, -4}, {4.4, 0, 1.1})}};
        m.triangles = {"triangles", trianglesMesh(10), {topView(1.25, 0, 1.25, 0.01)}};
        return m;
    }();
    return meshes;
}

// The corpus's meshes by name: a script names its mesh by a file of
// writeMeshFiles, so that a session reads its mesh once and the corpus
// writes each mesh once.
std::map<std::string, Json> &meshRegistry()
{
    static std::map<std::string, Json> registry;
    return registry;
}

// The script's entry for the mesh named `name`, made by `make` when first
// named: {"file": "@NAME"} until resultCorpus puts the file's path in.
template <class Make>
Json meshEntry(const std::string &name, Make make)
{
    std::map<std::string, Json> &registry = meshRegistry();
    if (!registry.count(name)) registry[name] = make();
    return Json{{"file", "@" + name}};
}

Json generated(const NamedMesh &m)
{
    return meshEntry(m.name, [&] { return m.mesh; });
}

Json asBackground(const NamedMesh &m)
{
    return meshEntry(m.name + "-bg", [&] { return backgroundMesh(m.mesh); });
}

Json asSplitBackground(const NamedMesh &m)
{
    return meshEntry(m.name + "-split-bg", [&] { return splitBackgroundMesh(m.mesh); });
}

struct Built {
    std::string name; // the session's name after the tool's
    Json script;
};

Json baseScript(const ToolPlan &plan, const Json &mesh, const Json &view)
{
    return Json{{"meshes", Json::array({mesh})},
                {"view", view},
                {"language", "en"},
                {"build", 3300},
                {"tool", plan.tool},
                {"result", "json"}};
}

// Events of one to three random strokes in the middle of the view, with
// random flags, now and then an event code between them or after them.
Json randomStrokes(Draw &draw, double lo, double hi, double maxStep, const std::vector<Flags> &flagChoices)
{
    Json events = Json::array();
    for (int n = draw.between(1, 3); n > 0; n--) {
        if (!events.empty() && draw.chance(0.15)) events.push_back(Json{{"event", draw.between(0, 1)}});
        const double x = draw.uniform(lo, hi) * kWidth, y = draw.uniform(lo, hi) * kHeight;
        const int steps = draw.between(1, 8);
        const double step = draw.uniform(3, maxStep);
        addRandomStroke(events, draw, x, y, steps, step, draw.pick(flagChoices));
    }
    if (draw.chance(0.1)) events.push_back(Json{{"event", draw.between(0, 1)}});
    return events;
}

// The tool's example sessions, each as it is and in `count` variants: moved
// and shaken, often with the strokes played again in the same activation
// (on the tool's kept memory), and random panel values on top of the
// example's.
void exampleSessions(const ToolPlan &plan, const std::string &examplesDir, int count, std::vector<Built> &out)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(examplesDir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 13 && name.compare(name.size() - 13, 13, "-session.json") == 0) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    Draw draw(std::string("examples:") + plan.tool);
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        Json script = Json::parse(in);
        if (script["tool"] != plan.tool) continue;
        script["result"] = "json";
        const std::string stem = file.stem().string();
        out.push_back({stem, script});
        Json events = Json::array();
        for (const Json &e : script["events"])
            if (!e.contains("drop")) events.push_back(e);
        for (int v = 0; v < count; v++) {
            Json t = script;
            const int dx = draw.between(-12, 12), dy = draw.between(-12, 12);
            Json played = shifted(events, dx, dy, draw, 2);
            if (draw.chance(0.6))
                for (const Json &e : shifted(events, -dx, draw.between(-12, 12), draw, 2)) played.push_back(e);
            t["events"] = played;
            Json panel = script.contains("panel") ? script["panel"] : Json::object();
            randomPanel(panel, plan.controls, draw);
            if (!panel.empty()) t["panel"] = panel;
            out.push_back({stem + "-v" + std::to_string(v), t});
        }
    }
}

// Random sessions over the given meshes (as backgrounds for a tool that
// draws over one, split by other layers with splitBackground): a random
// view and selection, a random panel and random strokes; the Knife strokes
// across the view, Topology in a grid. Japanese sessions run in a host of
// an earlier build whose language is Japanese.
void randomSessions(const ToolPlan &plan, Draw &draw, int count, const std::vector<const NamedMesh *> &meshes,
                    const char *tag, std::vector<Built> &out, bool splitBackground = false, bool japanese = false)
{
    for (int k = 0; k < count; k++) {
        const NamedMesh &m = *draw.pick(meshes);
        const bool bg = plan.families & kBackground;
        const Json mesh = !bg ? generated(m) : splitBackground ? asSplitBackground(m) : asBackground(m);
        Json s = baseScript(plan, mesh, draw.pick(m.views));
        if (bg) s["background"] = splitBackground ? Json::array({2, 4}) : Json::array({2});
        const double r = draw.unit();
        if (std::string(plan.tool) == "Strapcut") {
            const int first = draw.between(0, 39);
            s["selection"] = Json{{"polygons", Json::array({first, first + 1})}};
        } else if (r < 0.75) {
            s["selection"] = "all";
        } else if (r < 0.9) {
            std::vector<int> points, polygons;
            for (int i = 0; i < 40; i++)
                if (draw.chance(0.3)) points.push_back(i);
            for (int i = 0; i < 30; i++)
                if (draw.chance(0.27)) polygons.push_back(i);
            s["selection"] = Json{{"points", points}, {"polygons", polygons}};
        }
        if (japanese) {
            // The panel's labels are Japanese: the tool keeps its options.
            s["language"] = "ja";
            s["build"] = 3100;
        } else {
            Json panel = Json::object();
            randomPanel(panel, plan.controls, draw);
            if (!panel.empty()) s["panel"] = panel;
        }
        Json events = Json::array();
        if (std::string(plan.tool) == "VRK Topology") {
            addGridStrokes(events, draw);
        } else if (std::string(plan.tool) == "VRK Knife") {
            for (int n = draw.between(1, 2); n > 0; n--) {
                addAcrossStroke(events, draw);
                if (draw.chance(0.3)) { // the alternate button removes the piece under the cursor
                    const int x = (int)(draw.uniform(0.2, 0.8) * kWidth), y = (int)(draw.uniform(0.2, 0.8) * kHeight);
                    addPress(events, x, y, {"alternate"});
                    events.push_back(Json{{"release", px(x, y)}});
                }
            }
        } else {
            events = randomStrokes(draw, 0.2, 0.8, 15, kFlagChoices);
        }
        events.push_back(Json{{"drop", true}});
        s["events"] = events;
        out.push_back({m.name + "-" + tag + std::to_string(k), s});
    }
}

// Strokes with the host's symmetry mode on over the meshes that straddle
// x = 0, some along the mirror plane, with and without the modifier.
void symmetrySessions(const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out)
{
    const Meshes &all = generatedMeshes();
    for (int k = 0; k < count; k++) {
        const NamedMesh &m = draw.chance(0.5) ? all.ball : all.tube;
        Json s = baseScript(plan, generated(m), draw.pick(m.views));
        s["symmetry"] = true;
        s["selection"] = "all";
        Json panel = Json::object();
        randomPanel(panel, plan.controls, draw);
        if (!panel.empty()) s["panel"] = panel;
        Json events = Json::array();
        for (int n = draw.between(1, 3); n > 0; n--) {
            const double x = (draw.chance(0.5) ? 0.5 : draw.uniform(0.3, 0.7)) * kWidth;
            const double y = draw.uniform(0.3, 0.7) * kHeight;
            const int steps = draw.between(2, 8);
            const double step = draw.uniform(3, 15);
            addRandomStroke(events, draw, x, y, steps, step, draw.pick(std::vector<Flags>{{}, {}, {"modifier"}}));
        }
        events.push_back(Json{{"drop", true}});
        s["events"] = events;
        out.push_back({m.name + "-s" + std::to_string(k), s});
    }
}

// A stroke a few polygons long somewhere in the view: two points, or a few
// for a Curve.
void addShortStroke(Json &events, Draw &draw, bool curve)
{
    const double x = draw.uniform(0.1, 0.9) * kWidth, y = draw.uniform(0.1, 0.9) * kHeight;
    const double a = draw.uniform(0, 2 * kPi), length = draw.uniform(8, 90);
    const int steps = curve ? draw.between(2, 5) : 1;
    std::vector<std::array<int, 2>> path;
    for (int k = 0; k <= steps; k++) {
        const double turn = a + 0.3 * k * (k % 2);
        path.push_back(
            {pixel(x + portableCos(turn) * length * k / steps), pixel(y + portableSin(turn) * length * k / steps)});
    }
    addStroke(events, path);
}

// Short Knife strokes over the pieces mesh, which reach a few polygons of
// many: Split and Skin (now and then Solid), Line and Curve, sometimes the
// same stroke twice, sometimes a piece removed with the alternate button
// between them.
void knifeReachSessions(const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out)
{
    const NamedMesh &m = generatedMeshes().pieces;
    for (int k = 0; k < count; k++) {
        Json s = baseScript(plan, generated(m), draw.pick(m.views));
        const double r = draw.unit();
        if (r < 0.7) {
            s["selection"] = "all";
        } else if (r < 0.85) {
            std::vector<int> polygons;
            for (int i = 0; i < 120; i++)
                if (draw.chance(0.5)) polygons.push_back(i);
            s["selection"] = Json{{"polygons", polygons}};
        }
        const bool curve = draw.chance(0.4);
        const std::string mode = draw.pick(std::vector<std::string>{"Split", "Split", "Skin", "Skin", "Solid"});
        const int triangulation = draw.chance(1.0 / 3) ? 1 : 0;
        const int threshold = draw.pick(std::vector<int>{0, 2, 30});
        s["panel"] = Json{{"Mode", mode},
                          {"Type", curve ? "Curve" : "Line"},
                          {"Auto Triangulation", triangulation},
                          {"Reduction Threshold", threshold}};
        Json events = Json::array();
        for (int n = draw.between(1, 3); n > 0; n--) {
            Json one = Json::array();
            addShortStroke(one, draw, curve);
            for (const Json &e : one) events.push_back(e);
            if (draw.chance(0.4))
                for (const Json &e : one) events.push_back(e);
            if (draw.chance(0.25)) {
                const int x = (int)(draw.uniform(0.2, 0.8) * kWidth), y = (int)(draw.uniform(0.2, 0.8) * kHeight);
                addPress(events, x, y, {"alternate"});
                events.push_back(Json{{"release", px(x, y)}});
            }
        }
        events.push_back(Json{{"drop", true}});
        s["events"] = events;
        out.push_back({"pieces-k" + std::to_string(k), s});
    }
}

// Band cuts over the pieces mesh: BandSaw presses with short drags, one or
// two strokes (a second often back over the first's cut); Strapcut with two
// polygons next to each other in the mesh's list selected and a drag.
void bandPiecesSessions(const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out)
{
    const NamedMesh &m = generatedMeshes().pieces;
    for (int k = 0; k < count; k++) {
        Json s = baseScript(plan, generated(m), draw.pick(m.views));
        Json events = Json::array();
        if (std::string(plan.tool) == "Strapcut") {
            const int i = draw.between(0, 149);
            s["selection"] = Json{{"polygons", Json::array({i, i + 1})}};
            s["panel"] = Json{{"Type", draw.pick(kBandType.choices)}};
            const int x = (int)(draw.uniform(0.2, 0.8) * kWidth), y = (int)(draw.uniform(0.2, 0.8) * kHeight);
            const int to = x + draw.between(-40, 40);
            addStroke(events, {{x, y}, {to, y}}, draw.chance(0.3) ? Flags{"alternate"} : Flags{});
        } else {
            if (draw.chance(0.5)) s["selection"] = "all";
            for (int n = draw.between(1, 2); n > 0; n--) {
                const int x = (int)(draw.uniform(0.1, 0.9) * kWidth), y = (int)(draw.uniform(0.1, 0.9) * kHeight);
                const std::array<int, 2> p = {x, y}, q = {x + draw.between(-6, 6), y + draw.between(-6, 6)};
                addStroke(events, {p, q});
                if (draw.chance(0.5)) addStroke(events, {q, p});
            }
        }
        events.push_back(Json{{"drop", true}});
        s["events"] = events;
        out.push_back({"pieces-b" + std::to_string(k), s});
    }
}

// Random sessions of a tool over a mesh of its own, selected whole or
// (a quarter of the time) in part; Strapcut with two neighbours selected.
void meshSessions(const ToolPlan &plan, Draw &draw, int count, const NamedMesh &m, const char *tag,
                  std::vector<Built> &out)
{
    for (int k = 0; k < count; k++) {
        const bool bg = plan.families & kBackground;
        Json s = baseScript(plan, bg ? asBackground(m) : generated(m), draw.pick(m.views));
        if (bg) s["background"] = Json::array({2});
        if (std::string(plan.tool) == "Strapcut") {
            const int first = draw.between(0, 35);
            s["selection"] = Json{{"polygons", Json::array({first, first + 1})}};
        } else if (draw.chance(0.25)) {
            std::vector<int> points;
            const int count = std::min(100, (int)m.mesh["layers"][0]["points"].size());
            for (int i = 0; i < count; i++)
                if (draw.chance(0.4)) points.push_back(i);
            s["selection"] = Json{{"points", points}};
        } else {
            s["selection"] = "all";
        }
        Json panel = Json::object();
        randomPanel(panel, plan.controls, draw);
        if (!panel.empty()) s["panel"] = panel;
        Json events = Json::array();
        if (std::string(plan.tool) == "VRK Topology") {
            addGridStrokes(events, draw);
        } else if (std::string(plan.tool) == "VRK Knife") {
            addAcrossStroke(events, draw);
            addAcrossStroke(events, draw);
        } else {
            events = randomStrokes(draw, 0.25, 0.75, 25, kFlagChoices);
        }
        events.push_back(Json{{"drop", true}});
        s["events"] = events;
        out.push_back({m.name + "-" + tag + std::to_string(k), s});
    }
}

// ------------------------------------------------------------------ pinned scenarios

// A stroke through the pixels of model points in an orthographic view.
void addModelStroke(Json &events, const Json &view, const std::vector<std::array<double, 3>> &points,
                    const Flags &flags = {})
{
    std::vector<std::array<int, 2>> path;
    for (const auto &p : points) path.push_back(pixelOf(view, p));
    addStroke(events, path, flags);
}

// `steps` + 1 points evenly from a to b.
std::vector<std::array<double, 3>> line(const std::array<double, 3> &a, const std::array<double, 3> &b, int steps)
{
    std::vector<std::array<double, 3>> out;
    for (int k = 0; k <= steps; k++) {
        const double t = (double)k / steps;
        out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t});
    }
    return out;
}

Json readExample(const std::string &examplesDir, const char *file)
{
    std::ifstream in(fs::path(examplesDir) / file, std::ios::binary);
    Json script = Json::parse(in);
    script["result"] = "json";
    return script;
}

Json toolScript(const char *tool, const Json &mesh, const Json &view, const Json &panel)
{
    Json s = Json{{"meshes", Json::array({mesh})},
                  {"view", view},
                  {"language", "en"},
                  {"build", 3300},
                  {"tool", tool},
                  {"result", "json"},
                  {"selection", "all"}};
    if (!panel.empty()) s["panel"] = panel;
    return s;
}

Json withEvents(Json script, Json events)
{
    events.push_back(Json{{"drop", true}});
    script["events"] = events;
    return script;
}

// The smoothing engine over the 20 x 20 grid: strokes along the steep rim
// of its raised last row, whose points and quads are the last of the pick
// index; by the tool itself (Smooth) or as its modifier stroke. With a
// brush radius below the rim's height, the brush ball round a point high
// on the rim reaches only the raised points.
Json denseRaisedRow(const char *tool, const Json &panel, const Flags &flags)
{
    const NamedMesh &m = generatedMeshes().dense;
    const Json view = m.views[0];
    Json events = Json::array();
    addModelStroke(events, view, line({2.3, 0, 3.97}, {4.1, 0, 3.97}, 9), flags);
    addModelStroke(events, view, line({4.05, 0, 3.95}, {2.5, 0, 3.9}, 6), flags);
    addModelStroke(events, view, line({0.5, 0, 2.5}, {3.5, 0, 3.2}, 6), flags);
    return withEvents(toolScript(tool, generated(m), view, panel), events);
}

// Strokes over both rows of the fans' hubs, points of 40 edges each.
Json fanHubs(const char *tool, const Json &panel, const Flags &flags)
{
    const NamedMesh &m = generatedMeshes().fans;
    const Json view = m.views[0];
    Json events = Json::array();
    addModelStroke(events, view, line({-0.6, 0, 0.1}, {9.4, 0, -0.1}, 10), flags);
    addModelStroke(events, view, line({9.4, 0, 2.3}, {-0.6, 0, 2.1}, 10), flags);
    return withEvents(toolScript(tool, generated(m), view, panel), events);
}

// A 2 x 2 grid whose middle column is a hair off x = 1, cut with a Line
// along x = 1 after or before a Line that meets the grid exactly: along its
// middle row (which runs along its sides and leaves it as it is) or from
// inside its upper right quad to its right corner (where the sheet's tip
// meets the corner, so the sheet is nudged).
enum class NudgeFirst { Row, Corner, Column };

Json nudgedCuts(const char *mode, NudgeFirst first)
{
    const Json view = frontView(1, 0, 0, 0.01);
    Json events = Json::array();
    const std::vector<std::array<double, 3>> row = {{-0.4, 0, 0}, {2.4, 0, 0}}, corner = {{1.5, 0.5, 0}, {2, 0, 0}},
                                             column = {{1, 1.4, 0}, {1, -1.4, 0}};
    switch (first) {
    case NudgeFirst::Row: addModelStroke(events, view, row); break;
    case NudgeFirst::Corner: addModelStroke(events, view, corner); break;
    case NudgeFirst::Column: break;
    }
    addModelStroke(events, view, column);
    if (first == NudgeFirst::Column) addModelStroke(events, view, row);
    return withEvents(
        toolScript("VRK Knife", meshEntry("nudge", nudgeGridMesh), view,
                   Json{{"Mode", mode}, {"Type", "Line"}, {"Reduction Threshold", 2}, {"Auto Triangulation", 0}}),
        events);
}

// The pieces mesh from above: the alternate button removes a piece, then
// Line cuts follow (the second collection meets points the first one
// marked).
Json removeThenCut(const std::array<double, 3> &removed, const std::vector<std::array<double, 3>> &cut,
                   const char *mode)
{
    const NamedMesh &m = generatedMeshes().pieces;
    const Json view = m.views[0];
    Json events = Json::array();
    const std::array<int, 2> p = pixelOf(view, removed);
    addPress(events, p[0], p[1], {"alternate"});
    events.push_back(Json{{"release", px(p[0], p[1])}});
    addModelStroke(events, view, cut);
    return withEvents(
        toolScript("VRK Knife", generated(m), view,
                   Json{{"Mode", mode}, {"Type", "Line"}, {"Reduction Threshold", 2}, {"Auto Triangulation", 0}}),
        events);
}

// Topology over a background whose points are not one run of the host's:
// three strokes each way over the corner of the grid that holds its last
// point, in the Top view.
Json splitBackgroundCorner(const std::string &type)
{
    const NamedMesh &m = generatedMeshes().grid;
    const Json view = topView(2.6, 0, 2.6, 0.006);
    Json events = Json::array();
    for (double z : {2.62, 2.8, 2.98}) addModelStroke(events, view, line({2.35, 0, z}, {3.15, 0, z}, 8));
    for (double x : {2.62, 2.8, 2.98}) addModelStroke(events, view, line({x, 0, 3.15}, {x, 0, 2.35}, 8));
    Json s = toolScript("VRK Topology", asSplitBackground(m), view, Json{{"Type", type}});
    s.erase("selection");
    s["background"] = Json::array({2, 4});
    return withEvents(s, events);
}

// A drag in a straight line of pixels.
struct PixelLine {
    std::array<int, 2> from, to;
    int steps;
};

// A click that cuts a band (a press dragged up by 4 pixels), then long
// strokes of the smoothing brush (the modifier) over the cut: each step
// picks again where the steps before moved and relaxed the points.
Json cutThenSmooth(const std::array<int, 2> &click, const std::vector<PixelLine> &strokes)
{
    Json events = Json::array();
    addStroke(events, {click, {click[0], click[1] - 4}});
    for (const PixelLine &l : strokes) {
        std::vector<std::array<int, 2>> path;
        for (int k = 0; k <= l.steps; k++)
            path.push_back(
                {l.from[0] + (l.to[0] - l.from[0]) * k / l.steps, l.from[1] + (l.to[1] - l.from[1]) * k / l.steps});
        addStroke(events, path, {"modifier"});
    }
    return events;
}

// Topology over the grid as background layer 4, after the break in the
// run of the background's points: three strokes each way over its middle.
Json backgroundAfterBreak()
{
    const NamedMesh &m = generatedMeshes().grid;
    const Json view = m.views[0];
    Json events = Json::array();
    for (double z : {1.2, 1.5, 1.8}) addModelStroke(events, view, line({0.6, 0, z}, {2.4, 0, z}, 9));
    for (double x : {1.2, 1.5, 1.8}) addModelStroke(events, view, line({x, 0, 2.4}, {x, 0, 0.6}, 9));
    Json s = toolScript("VRK Topology",
                        meshEntry(m.name + "-after-break-bg", [&] { return backgroundAfterBreakMesh(m.mesh); }), view,
                        Json{{"Type", "Faces"}});
    s.erase("selection");
    s["background"] = Json::array({2, 4});
    return withEvents(s, events);
}

// A scenario pinned by name: a session built on purpose rather than drawn.
struct Scenario {
    const char *tool; // user name
    const char *name;
    Json (*make)(const std::string &examplesDir);
};

const Json kSmoothOpenEdges = {{"Brush Radius", 0.45},
                               {"Falloff Mode", "Global"},
                               {"Strength", 100},
                               {"Fix Open Edges", 0},
                               {"Relax Polygons", 0}};
const Json kSmoothRelax = {{"Brush Radius", 0.8},
                           {"Falloff Mode", "Surface"},
                           {"Strength", 100},
                           {"Fix Open Edges", 1},
                           {"Relax Polygons", 1}};
const Json kSmoothHubs = {
    {"Brush Radius", 1.5}, {"Falloff Mode", "Global"}, {"Strength", 100}, {"Fix Open Edges", 0}, {"Relax Polygons", 1}};

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> list = {
        {/*tool*/ "VRK Slide", /*name*/ "example-border-row",
         /*make*/
         [](const std::string &dir) {
             // Pressed on the sheet's border row, with the view moved so
             // that the row lies under the press.
             Json s = readExample(dir, "slide-session.json");
             s["view"]["centre"] = position(0, 0, 2);
             Json events = Json::array();
             addStroke(events, {{163, 180}, {183, 180}, {203, 180}});
             return withEvents(s, events);
         }},
        {/*tool*/ "VRK Slide", /*name*/ "triangles-one-step",
         /*make*/
         [](const std::string &) {
             const NamedMesh &m = generatedMeshes().triangles;
             Json events = Json::array();
             addModelStroke(events, m.views[0], line({1.1, 0, 1.2}, {1.5, 0, 1.35}, 1));
             return withEvents(toolScript("VRK Slide", generated(m), m.views[0],
                                          Json{{"Brush Radius", 0.7},
                                               {"Sliding Mode", "Projection"},
                                               {"Smooth Sliding", 1},
                                               {"Make Wrinkles", 0}}),
                               events);
         }},
        {/*tool*/ "VRK Slide", /*name*/ "triangles-one-step-surface",
         /*make*/
         [](const std::string &) {
             const NamedMesh &m = generatedMeshes().triangles;
             Json events = Json::array();
             addModelStroke(events, m.views[0], line({1.4, 0, 0.9}, {1.1, 0, 1.3}, 1));
             return withEvents(toolScript("VRK Slide", generated(m), m.views[0],
                                          Json{{"Brush Radius", 0.9},
                                               {"Sliding Mode", "Surface"},
                                               {"Smooth Sliding", 0},
                                               {"Make Wrinkles", 1}}),
                               events);
         }},
        {/*tool*/ "VRK Slide", /*name*/ "dense-raised-row-modifier",
         /*make*/
         [](const std::string &) {
             return denseRaisedRow("VRK Slide", Json{{"Brush Radius", 0.45}}, {"modifier"});
         }},
        {/*tool*/ "VRK Grab", /*name*/ "example-surf-detail-two-strokes",
         /*make*/
         [](const std::string &dir) {
             // Two one-step strokes in one activation, each on fresh move
             // states.
             Json s = readExample(dir, "grab-session.json");
             s["panel"]["Maintain Surf Detail"] = 1;
             Json events = Json::array();
             addStroke(events, {{242, 182}, {242, 152}});
             addStroke(events, {{242, 152}, {242, 122}});
             return withEvents(s, events);
         }},
        {/*tool*/ "VRK Grab", /*name*/ "dense-raised-row-modifier",
         /*make*/
         [](const std::string &) {
             return denseRaisedRow("VRK Grab", Json{{"Brush Radius", 0.45}, {"Falloff Mode", "Global"}}, {"modifier"});
         }},
        {/*tool*/ "VRK Smooth", /*name*/ "dense-raised-row",
         /*make*/ [](const std::string &) { return denseRaisedRow("VRK Smooth", kSmoothOpenEdges, {}); }},
        {/*tool*/ "VRK Smooth", /*name*/ "dense-raised-row-relax",
         /*make*/ [](const std::string &) { return denseRaisedRow("VRK Smooth", kSmoothRelax, {}); }},
        {/*tool*/ "VRK Smooth", /*name*/ "ball-long-strokes",
         /*make*/
         [](const std::string &) {
             // Each step picks where the steps before moved and relaxed the
             // points.
             const NamedMesh &m = generatedMeshes().ball;
             Json events = cutThenSmooth({236, 133}, {{{158, 217}, {261, 159}, 18}, {{142, 151}, {289, 206}, 21}});
             for (Json &e : events)
                 if (e.contains("flags")) e.erase("flags");
             return withEvents(toolScript("VRK Smooth", generated(m), m.views[1],
                                          Json{{"Brush Radius", 0.6},
                                               {"Falloff Mode", "Surface"},
                                               {"Strength", 100},
                                               {"Fix Open Edges", 1},
                                               {"Relax Polygons", 1}}),
                               events);
         }},
        {/*tool*/ "VRK Smooth", /*name*/ "fan-hubs-relax",
         /*make*/ [](const std::string &) { return fanHubs("VRK Smooth", kSmoothHubs, {}); }},
        {/*tool*/ "VRK Smooth", /*name*/ "fan-hubs-surface",
         /*make*/
         [](const std::string &) {
             Json panel = kSmoothHubs;
             panel["Falloff Mode"] = "Surface";
             panel["Fix Open Edges"] = 1;
             return fanHubs("VRK Smooth", panel, {});
         }},
        {/*tool*/ "VRK Push/Pull", /*name*/ "dense-raised-row-modifier",
         /*make*/
         [](const std::string &) {
             return denseRaisedRow("VRK Push/Pull", Json{{"Brush Radius", 0.45}, {"Falloff Mode", "Global"}},
                                   {"modifier"});
         }},
        {/*tool*/ "VRK Push/Pull", /*name*/ "fan-hubs",
         /*make*/
         [](const std::string &) {
             return fanHubs(
                 "VRK Push/Pull",
                 Json{{"Brush Radius", 1.2}, {"Operation", "Pull"}, {"Falloff Mode", "Surface"}, {"Strength", 30}}, {});
         }},
        {/*tool*/ "VRK Extend", /*name*/ "example-alternate-right",
         /*make*/
         [](const std::string &dir) {
             // The alternate button grabs the upper strip's right side.
             Json s = readExample(dir, "extend-session.json");
             Json events = Json::array();
             addStroke(events, {{352, 100}, {370, 100}, {390, 100}}, {"alternate"});
             return withEvents(s, events);
         }},
        {/*tool*/ "VRK BandSaw", /*name*/ "ball-cut-then-smooth",
         /*make*/
         [](const std::string &) {
             const NamedMesh &m = generatedMeshes().ball;
             return withEvents(toolScript("VRK BandSaw", generated(m), m.views[1],
                                          Json{{"Type", "Percent"}, {"Interpolation", "Smooth"}}),
                               cutThenSmooth({236, 133}, {{{158, 217}, {261, 159}, 18}, {{142, 151}, {289, 206}, 21}}));
         }},
        {/*tool*/ "VRK BandSaw", /*name*/ "ball-cut-then-smooth-mirrored",
         /*make*/
         [](const std::string &) {
             Json s =
                 withEvents(toolScript("VRK BandSaw", generated(generatedMeshes().ball),
                                       perspectiveView({0, 0.5, -3.2}, {0, 0, 0}), Json::object()),
                            cutThenSmooth({172, 118}, {{{278, 110}, {174, 71}, 24}, {{255, 203}, {270, 133}, 25}}));
             s["symmetry"] = true;
             return s;
         }},
        {/*tool*/ "VRK Knife", /*name*/ "nudged-row-then-column",
         /*make*/ [](const std::string &) { return nudgedCuts("Split", NudgeFirst::Row); }},
        {/*tool*/ "VRK Knife", /*name*/ "nudged-row-then-column-skin",
         /*make*/ [](const std::string &) { return nudgedCuts("Skin", NudgeFirst::Row); }},
        {/*tool*/ "VRK Knife", /*name*/ "nudged-column-then-row",
         /*make*/ [](const std::string &) { return nudgedCuts("Split", NudgeFirst::Column); }},
        {/*tool*/ "VRK Knife", /*name*/ "nudged-corner-then-column",
         /*make*/ [](const std::string &) { return nudgedCuts("Split", NudgeFirst::Corner); }},
        {/*tool*/ "VRK Knife", /*name*/ "nudged-corner-then-column-skin",
         /*make*/ [](const std::string &) { return nudgedCuts("Skin", NudgeFirst::Corner); }},
        {/*tool*/ "VRK Knife", /*name*/ "pieces-remove-then-line",
         /*make*/
         [](const std::string &) {
             return removeThenCut({3.9, 0, 2.7}, {{-0.3, 0, 0.75}, {1.8, 0, 0.8}}, "Split");
         }},
        {/*tool*/ "VRK Knife", /*name*/ "pieces-remove-ball-then-line",
         /*make*/
         [](const std::string &) {
             return removeThenCut({2.6, 0.4, 2.6}, {{1.9, 0, 0.5}, {3.4, 0, 1.0}}, "Skin");
         }},
        {/*tool*/ "VRK Knife", /*name*/ "pieces-remove-grid-then-line",
         /*make*/
         [](const std::string &) {
             return removeThenCut({0.75, 0, 0.75}, {{2.4, 0, -0.3}, {2.5, 0, 4.4}}, "Split");
         }},
        {/*tool*/ "VRK Topology", /*name*/ "split-background-corner",
         /*make*/ [](const std::string &) { return splitBackgroundCorner("Faces"); }},
        {/*tool*/ "VRK Topology", /*name*/ "split-background-corner-subpatches",
         /*make*/ [](const std::string &) { return splitBackgroundCorner("SubPatches"); }},
        {/*tool*/ "VRK Topology", /*name*/ "background-after-break",
         /*make*/ [](const std::string &) { return backgroundAfterBreak(); }},
    };
    return list;
}
// A family of generated sessions: the tools that get it, its random stream
// (named after the tool and the family, so that adding a family leaves the
// others' sessions as they were), how many sessions it draws and how.
struct FamilyRow {
    unsigned family; // the Family bit a tool's plan must hold; 0: every tool
    const char *seed;
    int count;
    void (*make)(const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out);
};

// In the order each tool's sessions run, after its examples and scenarios;
// the Japanese sessions last, on a load of their own (another host build
// and language).
const FamilyRow kFamilies[] = {
    {/*family*/ 0, /*seed*/ "random", /*count*/ 8,
     /*make*/
     [](const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out) {
         const Meshes &m = generatedMeshes();
         randomSessions(plan, draw, count, {&m.grid, &m.trigrid, &m.ball, &m.tube}, "r", out);
     }},
    {/*family*/ 0, /*seed*/ "dense", /*count*/ 2,
     /*make*/
     [](const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out) {
         meshSessions(plan, draw, count, generatedMeshes().dense, "d", out);
     }},
    {/*family*/ 0, /*seed*/ "fans", /*count*/ 1,
     /*make*/
     [](const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out) {
         meshSessions(plan, draw, count, generatedMeshes().fans, "h", out);
     }},
    {/*family*/ kSymmetry, /*seed*/ "symmetry", /*count*/ 3, /*make*/ symmetrySessions},
    {/*family*/ kOddMesh, /*seed*/ "odd", /*count*/ 4,
     /*make*/
     [](const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out) {
         meshSessions(plan, draw, count, generatedMeshes().odd, "r", out);
     }},
    {/*family*/ kHubMesh, /*seed*/ "hub", /*count*/ 2,
     /*make*/
     [](const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out) {
         meshSessions(plan, draw, count, generatedMeshes().hub, "h", out);
     }},
    {/*family*/ kFanMesh, /*seed*/ "fan", /*count*/ 3,
     /*make*/
     [](const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out) {
         meshSessions(plan, draw, count, generatedMeshes().fan, "r", out);
     }},
    {/*family*/ kPiecesBands, /*seed*/ "pieces", /*count*/ 3, /*make*/ bandPiecesSessions},
    {/*family*/ kKnifeReach, /*seed*/ "reach", /*count*/ 6, /*make*/ knifeReachSessions},
    {/*family*/ kBackground, /*seed*/ "split", /*count*/ 4,
     /*make*/
     [](const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out) {
         const Meshes &m = generatedMeshes();
         randomSessions(plan, draw, count, {&m.grid, &m.ball}, "split", out, true);
     }},
    {/*family*/ 0, /*seed*/ "ja", /*count*/ 2,
     /*make*/
     [](const ToolPlan &plan, Draw &draw, int count, std::vector<Built> &out) {
         const Meshes &m = generatedMeshes();
         randomSessions(plan, draw, count, {&m.grid, &m.ball}, "ja", out, false, true);
     }},
};

} // namespace

std::vector<CorpusSession> resultCorpus(const std::string &examplesDir, const std::string &meshDir)
{
    std::vector<CorpusSession> corpus;
    for (const ToolPlan &plan : toolPlans()) {
        std::vector<Built> built;
        const std::string tool = plan.tool;
        exampleSessions(plan, examplesDir, 2, built);
        for (const Scenario &sc : scenarios())
            if (tool == sc.tool) built.push_back({sc.name, sc.make(examplesDir)});
        for (const FamilyRow &f : kFamilies) {
            if (f.family && !(plan.families & f.family)) continue;
            Draw draw(tool + ":" + f.seed);
            f.make(plan, draw, f.count, built);
        }
        for (Built &b : built) {
            Json &s = b.script;
            // Every mesh by its full path: a generated one in meshDir, an
            // example's in examplesDir.
            for (Json &mesh : s["meshes"]) {
                Json &file = mesh.is_object() ? mesh["file"] : mesh;
                const std::string name = file.get<std::string>();
                file = name[0] == '@' ? (fs::path(meshDir) / (name.substr(1) + ".vmesh.json")).string()
                                      : (fs::path(examplesDir) / name).string();
            }
            const std::string load = tool + " " + s.value("language", "en") + " " + std::to_string(s.value("build", 0));
            corpus.push_back({std::string(plan.slug) + "/" + b.name, tool, s.dump(), load});
        }
    }
    for (const auto &mesh : meshRegistry()) {
        std::ofstream out(fs::path(meshDir) / (mesh.first + ".vmesh.json"), std::ios::binary);
        out << mesh.second.dump();
    }
    return corpus;
}

} // namespace vhtest
