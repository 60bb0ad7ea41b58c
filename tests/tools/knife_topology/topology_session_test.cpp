#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "checked_session.h"
#include "fixtures.h"
#include "session.h"

namespace {

using vhmesh::MeshStore;
using vhsession::View;

TEST(TopologySession, Smoke)
{
    vhtest::MeshChecks checks;
    vhsession::Session session;
    MeshStore &store = session.store();
    store.defineLayer(2, false);
    vhmesh::FixtureOptions o;
    o.layer = 2;
    vhmesh::buildGrid(store, 10, 10, 0.2, o);
    const double centre[3] = {1, 0, 1};
    ASSERT_TRUE(session.setView(View::top(centre, 0.01, 400, 400)));
    std::string error;
    ASSERT_EQ(checks.activate(session, "VRK Topology", &error), VH_AFUNC_OK) << error;
    auto line = [&](int x0, int y0, int x1, int y1) {
        std::vector<std::pair<int, int>> path;
        for (int k = 1; k <= 10; ++k) path.push_back({x0 + (x1 - x0) * k / 10, y0 + (y1 - y0) * k / 10});
        session.stroke(x0, y0, path);
    };
    line(130, 230, 270, 230);
    line(130, 170, 270, 170);
    line(170, 130, 170, 270);
    line(230, 130, 230, 270);
    session.drop();
    checks.check(session, "drop");
    EXPECT_TRUE(checks.problems().empty()) << checks.report();
    std::vector<VhPolygonID> made = store.polygons(VH_LAYERS_FG);
    ASSERT_EQ(made.size(), 1u) << session.transcriptText();
    for (VhPointID p : store.polygonCorners(made[0])) {
        double v[3];
        store.pointPosition(p, v);
        printf("%g %g %g\n", v[0], v[1], v[2]);
    }
    double n[3];
    store.polygonNormal(made[0], n);
    printf("normal %g %g %g\n", n[0], n[1], n[2]);
}

} // namespace
