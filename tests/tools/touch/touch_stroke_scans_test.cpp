// The scans a touch tool's builds run, as the host sees them: the first
// build of a stroke reads the mesh, every later one runs one empty polygon
// scan over the foreground before it writes. Sessions in the Front view over
// a 3 by 2 grid of unit quads, with a quad in a background layer that no
// empty scan may visit.
#include "touch_scene.h"

namespace {

using touch_test::TouchScene;
using touch_test::XY;
using vhsession::ViewKind;

// The scans of a later build: the empty one over the foreground's quads.
const std::string kEmptyScan = "polygons fg 6";

struct DragCase {
    const char *tool;
    XY from, to; // the press and the release; four drag steps between
    int flags;
    size_t polygons, points; // in the foreground after the stroke
};

const DragCase kDrags[] = {
    // From a corner to the opposite corner of the first quad: two triangles.
    {.tool = "VRK Split", .from = {0, 0}, .to = {1, 1}, .flags = 0, .polygons = 7, .points = 12},
    // Across the two bottom-left quads; the release merges them.
    {.tool = "VRK Merge", .from = {0.5, 0.5}, .to = {1.5, 0.5}, .flags = 0, .polygons = 5, .points = 12},
    // The open bottom edge of the first quad, extruded downwards.
    {.tool = "VRK Extend", .from = {0.5, 0}, .to = {0.5, -0.5}, .flags = VH_EVF_ALTERNATE, .polygons = 7, .points = 14},
    // The first quad's inner corner, detached from its neighbours.
    {.tool = "VRK Unweld",
     .from = {0.9, 0.9},
     .to = {0.7, 0.7},
     .flags = VH_EVF_ALTERNATE,
     .polygons = 6,
     .points = 13},
};

TEST(TouchStrokeScans, LaterBuildsRunOneEmptyPolygonScanOverTheForeground)
{
    for (const DragCase &c : kDrags) {
        SCOPED_TRACE(c.tool);
        TouchScene s;
        std::vector<VhPointID> p;
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 3; ++i) p.push_back(s.point({(double)i, (double)j}));
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i) {
                const int a = j * 4 + i;
                s.polygon({p[a], p[a + 4], p[a + 5], p[a + 1]});
            }
        s.session.setBackground(2, true);
        std::vector<VhPointID> b;
        for (XY q : {XY{0, 3}, XY{0, 4}, XY{1, 4}, XY{1, 3}}) {
            const double pos[3] = {q.x, q.y, 1};
            b.push_back(s.store().addPoint(2, pos));
        }
        ASSERT_NE(s.store().addPolygon(2, VH_POLY_FACE, b), nullptr);
        s.view(ViewKind::Front, {1.5, 1});
        s.activate(c.tool);
        s.session.clearTranscript();
        s.drag(c.from, c.to, c.flags);

        const std::vector<std::string> scans = vhtest::buildScans(s.session);
        ASSERT_GE(scans.size(), 3u) << s.session.transcriptText();
        EXPECT_NE(scans[0], "") << "the first build reads the mesh";
        for (size_t i = 1; i < scans.size(); ++i) EXPECT_EQ(scans[i], kEmptyScan) << "build " << i + 1;
        EXPECT_EQ(s.store().polygons(VH_LAYERS_FG).size(), c.polygons);
        EXPECT_EQ(s.store().points(VH_LAYERS_FG).size(), c.points);
        s.finish();
    }
}

} // namespace
