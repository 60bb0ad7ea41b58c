// A checked session of one touch tool over a small mesh built in the XY
// plane (z = 0), seen in the Front view or in a perspective view from in
// front (-Z); polygons whose corners run clockwise in (x, y) face both. The
// store's invariants and rules are checked after every build.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "checked_session.h"
#include "fixtures.h"
#include "session.h"

namespace touch_test {

using vhmesh::MeshStore;

constexpr int kImage = 400;
// Front view: model units per pixel.
constexpr double kScale = 0.01;

struct XY {
    double x, y;
    bool operator==(const XY &o) const { return x == o.x && y == o.y; }
};

inline const char *kindName(vhsession::ViewKind kind) { return vhsession::viewKindName(kind); }

class TouchScene {
public:
    vhtest::MeshChecks checks; // outlives the session's use of the tool
    vhsession::Session session;

    MeshStore &store() { return session.store(); }

    VhPointID point(XY p)
    {
        const double pos[3] = {p.x, p.y, 0};
        return store().addPoint(1, pos);
    }
    std::vector<VhPointID> points(const std::vector<XY> &ps)
    {
        std::vector<VhPointID> out;
        for (XY p : ps) out.push_back(point(p));
        return out;
    }
    VhPolygonID polygon(const std::vector<VhPointID> &corners, uint32_t type = VH_POLY_FACE)
    {
        return store().addPolygon(1, type, corners);
    }

    // The view centred on (cx, cy); the perspective camera looks from 4.5
    // units in front, a little off the axis.
    void view(vhsession::ViewKind kind, XY centre, double scale = kScale)
    {
        const double c[3] = {centre.x, centre.y, 0};
        vhsession::View v;
        if (kind == vhsession::ViewKind::Perspective) {
            const double camera[3] = {centre.x + 0.4, centre.y + 0.3, -4.5};
            v = vhsession::View::perspective(camera, c, 45, kImage, kImage);
        } else {
            v = vhsession::View::front(c, scale, kImage, kImage);
        }
        std::string error;
        ASSERT_TRUE(session.setView(v, &error)) << error;
    }

    void activate(const std::string &tool)
    {
        std::string error;
        ASSERT_EQ(checks.activate(session, tool, &error), VH_AFUNC_OK) << error;
    }

    bool pixel(XY p, int *px, int *py)
    {
        const double pos[3] = {p.x, p.y, 0};
        return session.pixelOf(pos, px, py);
    }

    // Press at the pixel of `from`, drag in four steps to the pixel of `to`,
    // release there.
    void drag(XY from, XY to, int flags = 0)
    {
        int x0, y0, x1, y1;
        ASSERT_TRUE(pixel(from, &x0, &y0));
        ASSERT_TRUE(pixel(to, &x1, &y1));
        std::vector<std::pair<int, int>> path;
        for (int k = 1; k <= 4; ++k) path.push_back({x0 + (x1 - x0) * k / 4, y0 + (y1 - y0) * k / 4});
        session.stroke(x0, y0, path, flags);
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
    std::vector<VhPointID> corners(VhPolygonID poly) { return store().polygonCorners(poly); }

    // The polygon whose corners are exactly these (as a set); null when none.
    VhPolygonID polygonWith(const std::set<VhPointID> &want)
    {
        for (VhPolygonID poly : polygons()) {
            const std::vector<VhPointID> c = corners(poly);
            if (std::set<VhPointID>(c.begin(), c.end()) == want && c.size() == want.size()) return poly;
        }
        return nullptr;
    }

    // Points that are not in `before`.
    std::vector<VhPointID> newPoints(const std::vector<VhPointID> &before)
    {
        std::set<VhPointID> old(before.begin(), before.end());
        std::vector<VhPointID> out;
        for (VhPointID p : store().points(VH_LAYERS_FG))
            if (!old.count(p)) out.push_back(p);
        return out;
    }

    XY at(VhPointID p)
    {
        double v[3] = {NAN, NAN, NAN};
        store().pointPosition(p, v);
        return {v[0], v[1]};
    }

    // z of the polygon's normal (the facing: negative towards the viewer).
    double facing(VhPolygonID poly)
    {
        double n[3] = {0, 0, 0};
        store().polygonNormal(poly, n);
        return n[2];
    }

    // Per-polygon value of a point in a map, or NAN.
    float polyValue(VhPolygonID poly, VhPointID p, uint32_t type, const char *map, int component = 0)
    {
        float v[4] = {NAN, NAN, NAN, NAN};
        if (!store().polyPointValue(poly, p, type, map, v)) return NAN;
        return v[component];
    }
    float edgeWeight(VhPolygonID poly, VhPointID p) { return polyValue(poly, p, VH_VMAP_WGHT, "Edge Weight"); }
    // The UV a point shows in a polygon: per-polygon, else its point value.
    std::vector<float> uv(VhPolygonID poly, VhPointID p)
    {
        float v[2] = {NAN, NAN};
        if (!store().polyPointValue(poly, p, VH_VMAP_TXUV, "UV", v)) store().pointValue(p, VH_VMAP_TXUV, "UV", v);
        return {v[0], v[1]};
    }
    void setEdgeWeight(VhPolygonID poly, VhPointID p, float w)
    {
        ASSERT_TRUE(store().setPolyPointValue(poly, p, VH_VMAP_WGHT, "Edge Weight", 1, &w));
    }
    void setUV(VhPolygonID poly, VhPointID p, float u, float v)
    {
        const float uv[2] = {u, v};
        ASSERT_TRUE(store().setPolyPointValue(poly, p, VH_VMAP_TXUV, "UV", 2, uv));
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

const vhsession::ViewKind kBothKinds[] = {vhsession::ViewKind::Front, vhsession::ViewKind::Perspective};

} // namespace touch_test
