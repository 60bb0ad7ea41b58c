// Sessions of the tools that drag points and edges of open meshes (VRK
// Extend, VRK Unweld) through the stand-in host, with the mesh checks after
// every build: small helpers shared by their tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "checked_session.h"
#include "fixtures.h"
#include "session.h"

namespace dragtest {

using vhmesh::MeshStore;

struct V3 {
    double x, y, z;
};

inline V3 at(const MeshStore &store, VhPointID p)
{
    double v[3] = {NAN, NAN, NAN};
    store.pointPosition(p, v);
    return {v[0], v[1], v[2]};
}

inline void expectAt(const MeshStore &store, VhPointID p, V3 want, double tolerance = 1e-9)
{
    const V3 got = at(store, p);
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// The value of a map at a point (absent: an empty vector).
inline std::vector<float> pointValue(const MeshStore &store, VhPointID p, uint32_t type, const char *name)
{
    float v[4];
    if (!store.pointValue(p, type, name, v)) return {};
    return std::vector<float>(v, v + store.vmapDimension(type, name));
}

inline std::vector<float> cornerValue(const MeshStore &store, VhPolygonID poly, VhPointID p, uint32_t type,
                                      const char *name)
{
    float v[4];
    if (!store.polyPointValue(poly, p, type, name, v)) return {};
    return std::vector<float>(v, v + store.vmapDimension(type, name));
}

// Live polygons of the foreground that are not in `before`.
inline std::vector<VhPolygonID> newPolygons(const MeshStore &store, const std::vector<VhPolygonID> &before)
{
    std::vector<VhPolygonID> out;
    for (VhPolygonID q : store.polygons(VH_LAYERS_FG))
        if (std::find(before.begin(), before.end(), q) == before.end()) out.push_back(q);
    return out;
}

inline std::vector<VhPointID> newPoints(const MeshStore &store, const std::vector<VhPointID> &before)
{
    std::vector<VhPointID> out;
    for (VhPointID p : store.points(VH_LAYERS_FG))
        if (std::find(before.begin(), before.end(), p) == before.end()) out.push_back(p);
    return out;
}

// A session of one tool over a mesh the test builds in the store, seen
// from above (Top view: x right, z up the screen, looking down -y) at
// 100 pixels per unit, or through a camera the test places.
struct DragSession {
    vhtest::MeshChecks checks; // outlives the session's use of the tool
    vhsession::Session session;

    MeshStore &store() { return session.store(); }

    // The Top view centred on (cx, cz).
    void topView(double cx, double cz, double scale = 0.01)
    {
        const double centre[3] = {cx, 0, cz};
        std::string error;
        EXPECT_TRUE(session.setView(vhsession::View::top(centre, scale, 400, 400), &error)) << error;
    }

    void perspectiveView(const double camera[3], const double target[3], const double up[3])
    {
        vhsession::View v = vhsession::View::perspective(camera, target, 40, 400, 400);
        for (int k = 0; k < 3; ++k) v.up[k] = up[k];
        std::string error;
        EXPECT_TRUE(session.setView(v, &error)) << error;
    }

    // Activates the tool and sets its two options.
    void activate(const char *tool, bool useBG = true, bool noDepth = false)
    {
        std::string error;
        ASSERT_EQ(checks.activate(session, tool, &error), VH_AFUNC_OK) << error;
        EXPECT_EQ(session.setPanelValue("Use BG Mesh", useBG ? "1" : "0"), 1);
        EXPECT_EQ(session.setPanelValue("No Depth", noDepth ? "1" : "0"), 1);
    }

    // Pixel of a model point.
    std::pair<int, int> pixel(V3 p)
    {
        const double v[3] = {p.x, p.y, p.z};
        int x = 0, y = 0;
        EXPECT_TRUE(session.pixelOf(v, &x, &y));
        return {x, y};
    }

    // The drag delta of the last event the tool was given.
    V3 lastDelta() const
    {
        const VhToolEvent &e = session.events().back();
        return {e.delta[0], e.delta[1], e.delta[2]};
    }

    bool accepted() const
    {
        const std::vector<std::string> calls = session.calls();
        return std::find(calls.begin(), calls.end(), "accept") != calls.end();
    }

    // Drops the tool and reports the mesh checks.
    void finish()
    {
        session.drop();
        checks.check(session, "drop");
        EXPECT_TRUE(checks.problems().empty()) << checks.report() << session.transcriptText();
        EXPECT_TRUE(session.buildErrors().empty());
    }
};

} // namespace dragtest
