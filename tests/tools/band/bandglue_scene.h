// A checked session of VRK BandGlue over a small mesh, seen in a view
// framed on it; strokes run through the centres of given polygons. The
// store's invariants and rules are checked after every build.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "checked_session.h"
#include "fixtures.h"
#include "session.h"

namespace bandglue_test {

using vhmesh::MeshStore;
using vhsession::ViewKind;

constexpr int kImage = 400;
// Drag steps between two polygon centres.
constexpr int kStepsBetween = 4;

using P3 = std::array<double, 3>;

class GlueScene {
public:
    vhtest::MeshChecks checks; // outlives the session's use of the tool
    vhsession::Session session;

    MeshStore &store() { return session.store(); }

    VhPointID point(P3 p, int layer = 1) { return store().addPoint(layer, p.data()); }
    VhPolygonID polygon(const std::vector<VhPointID> &corners, uint32_t type = VH_POLY_FACE, int layer = 1)
    {
        return store().addPolygon(layer, type, corners);
    }

    // nx by ny unit quads in the XY plane: grid point (i, j) at (i, j, 0) is
    // at(i, j); quad (i, j) is quad(i, j) (null for the quads in `skip`,
    // which the caller makes its own way). The quads run clockwise in
    // (x, y).
    struct Grid {
        int nx, ny;
        std::vector<VhPointID> points;
        std::vector<VhPolygonID> quads;
        VhPointID at(int i, int j) const { return points[j * (nx + 1) + i]; }
        VhPolygonID quad(int i, int j) const { return quads[j * nx + i]; }
    };
    Grid grid(int nx, int ny, uint32_t type = VH_POLY_FACE, const std::set<std::pair<int, int>> &skip = {})
    {
        Grid g{nx, ny, {}, {}};
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) g.points.push_back(point({(double)i, (double)j, 0}));
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                g.quads.push_back(
                    skip.count({i, j})
                        ? nullptr
                        : polygon({g.at(i, j), g.at(i, j + 1), g.at(i + 1, j + 1), g.at(i + 1, j)}, type));
        return g;
    }

    void frame(ViewKind kind)
    {
        std::string error;
        ASSERT_TRUE(session.setView(vhtest::frameView(store(), kind, kImage, kImage), &error)) << error;
    }

    void activate()
    {
        std::string error;
        ASSERT_EQ(checks.activate(session, "VRK BandGlue", &error), VH_AFUNC_OK) << error;
    }

    P3 position(VhPointID p)
    {
        P3 v{NAN, NAN, NAN};
        store().pointPosition(p, v.data());
        return v;
    }
    P3 centre(VhPolygonID poly)
    {
        P3 c{0, 0, 0};
        const std::vector<VhPointID> corners = store().polygonCorners(poly);
        for (VhPointID p : corners) {
            const P3 v = position(p);
            for (int k = 0; k < 3; ++k) c[k] += v[k] / corners.size();
        }
        return c;
    }
    std::pair<int, int> pixel(const P3 &p)
    {
        int x = 0, y = 0;
        EXPECT_TRUE(session.pixelOf(p.data(), &x, &y));
        return {x, y};
    }

    // The pixel path of a stroke through the centres of the polygons:
    // kStepsBetween steps from each centre to the next.
    std::vector<std::pair<int, int>> pathThrough(const std::vector<VhPolygonID> &polys)
    {
        std::vector<std::pair<int, int>> path;
        for (size_t k = 1; k < polys.size(); ++k) {
            const auto a = pixel(centre(polys[k - 1])), b = pixel(centre(polys[k]));
            for (int s = 1; s <= kStepsBetween; ++s)
                path.push_back({a.first + (b.first - a.first) * s / kStepsBetween,
                                a.second + (b.second - a.second) * s / kStepsBetween});
        }
        return path;
    }

    // Press on the first polygon's centre, drag through the others' and
    // release on the last one's.
    void strokeThrough(const std::vector<VhPolygonID> &polys, int flags = 0)
    {
        const auto start = pixel(centre(polys.front()));
        session.stroke(start.first, start.second, pathThrough(polys), flags);
        checks.check(session, "stroke");
    }

    // Drops the tool and expects no broken rule or invariant.
    void finish()
    {
        session.drop();
        checks.check(session, "drop");
        EXPECT_TRUE(checks.problems().empty()) << checks.report() << session.transcriptText();
    }

    std::vector<VhPolygonID> polygons() { return store().polygons(VH_LAYERS_FG); }
    std::vector<VhPointID> points() { return store().points(VH_LAYERS_FG); }
    std::vector<VhPointID> corners(VhPolygonID poly) { return store().polygonCorners(poly); }
    bool alive(VhPointID p) { return store().isLivePoint(p); }
    bool alive(VhPolygonID poly) { return store().isLivePolygon(poly); }

    // The polygon whose corners are exactly these (as a set); null when none.
    VhPolygonID polygonWith(const std::vector<VhPointID> &want)
    {
        const std::set<VhPointID> wanted(want.begin(), want.end());
        for (VhPolygonID poly : store().polygons()) {
            const std::vector<VhPointID> c = corners(poly);
            if (c.size() == want.size() && std::set<VhPointID>(c.begin(), c.end()) == wanted) return poly;
        }
        return nullptr;
    }

    // Per-polygon value of a point in a map (NAN components when none).
    std::vector<float> polyValue(VhPolygonID poly, VhPointID p, uint32_t type, const char *map, int dim)
    {
        std::vector<float> v(4, NAN);
        if (!store().polyPointValue(poly, p, type, map, v.data())) return std::vector<float>(dim, NAN);
        v.resize(dim);
        return v;
    }
};

// The corners of `got`, rotated to begin at `want`'s first corner, equal
// `want`: the same cycle in the same direction.
inline bool sameCycle(const std::vector<VhPointID> &got, const std::vector<VhPointID> &want)
{
    if (got.size() != want.size()) return false;
    for (size_t s = 0; s < got.size(); ++s) {
        bool same = true;
        for (size_t k = 0; k < got.size() && same; ++k) same = got[(s + k) % got.size()] == want[k];
        if (same) return true;
    }
    return false;
}

inline int countCalls(const vhsession::Session &session, const std::string &call)
{
    const std::vector<std::string> calls = session.calls();
    return (int)std::count(calls.begin(), calls.end(), call);
}

const ViewKind kBothKinds[] = {ViewKind::Front, ViewKind::Perspective};

} // namespace bandglue_test
