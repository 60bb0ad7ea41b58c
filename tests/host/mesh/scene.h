// The small scene most mesh tests start from: a 2 x 1 quad grid in the
// foreground layer (UV with a seam, Edge Weight, surface "Skin", smoothing
// group "1", all selected) and one quad in the background layer 2.
//
//   p3 -- p4 -- p5        q0 = (p0, p3, p4, p1), q1 = (p1, p4, p5, p2)
//   |  q0 |  q1 |         UV point values (i / 2, j); in q1, p1 and p4 carry
//   p0 -- p1 -- p2        per-polygon UVs (1.5, j).
#pragma once

#include "fixtures.h"
#include "mesh_store.h"

#include <gtest/gtest.h>

namespace vhmesh {

struct SmallScene {
    MeshStore store;
    FixtureMesh fg, bg;

    SmallScene()
    {
        store.defineLayer(2, false, "back");
        FixtureOptions o;
        o.uv = o.uvSeam = o.edgeWeight = o.select = true;
        o.surface = "Skin";
        o.smoothingGroup = "1";
        fg = buildGrid(store, 2, 1, 1.0, o);
        FixtureOptions b;
        b.layer = 2;
        b.origin[1] = 5.0;
        bg = buildGrid(store, 1, 1, 1.0, b);
    }
    VhPointID p(int i) const { return fg.points[i]; }
    VhPolygonID q(int i) const { return fg.polygons[i]; }
};

inline std::string violationList(const MeshStore &s)
{
    std::string out;
    for (const Violation &v : s.violations())
        out += std::string(violationName(v.kind)) + " in " + v.operation + ": " + v.detail + "\n";
    return out;
}

} // namespace vhmesh
