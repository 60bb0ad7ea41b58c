// What the host sees of a brush stroke beyond the mesh: the scans each build
// runs (the mesh read at the stroke's first build, one empty polygon scan
// over the foreground at every later one) and whether the release asks for
// a redraw. Sessions in the Top view over a 4 x 4 grid of selected points,
// with a grid in a background layer that no scan may visit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tool_harness.h"

namespace {

using vhtest::ToolSession;

// Top view centred on the origin at 0.01 units per pixel; the foreground
// grid spans -2..2 in x and z, the press lies inside one of its quads.
constexpr double kScale = 0.01;
constexpr int kPressX = 323, kPressY = 237;
// A press far off the grid: a stroke there moves nothing.
constexpr int kOffX = 630, kOffY = 10;
// The scans of a later build: the empty one over the foreground's quads.
const std::string kEmptyScan = "polygons fg 16";

struct StrokeCase {
    const char *name;
    const char *tool;
    int flags;                // held at the press
    bool redrawsAfterRelease; // of a stroke that changed nothing
    const char *firstScans;   // the collection at the stroke's first build
};

const StrokeCase kStrokes[] = {
    {.name = "smooth", .tool = "VRK Smooth", .flags = 0, .redrawsAfterRelease = true, .firstScans = "polygons fg 16"},
    {.name = "slide",
     .tool = "VRK Slide",
     .flags = 0,
     .redrawsAfterRelease = false,
     .firstScans = "polygons fg 16, points fg 25, polygons fg 16"},
    {.name = "slide smoothing",
     .tool = "VRK Slide",
     .flags = VH_EVF_MODIFIER,
     .redrawsAfterRelease = true,
     .firstScans = "polygons fg 16"},
    {.name = "grab",
     .tool = "VRK Grab",
     .flags = 0,
     .redrawsAfterRelease = false,
     .firstScans = "polygons fg 16, polygons fg 16"},
    {.name = "grab smoothing",
     .tool = "VRK Grab",
     .flags = VH_EVF_MODIFIER,
     .redrawsAfterRelease = true,
     .firstScans = "polygons fg 16"},
    {.name = "push/pull",
     .tool = "VRK Push/Pull",
     .flags = 0,
     .redrawsAfterRelease = true,
     .firstScans = "polygons fg 16"},
    {.name = "push/pull smoothing",
     .tool = "VRK Push/Pull",
     .flags = VH_EVF_MODIFIER,
     .redrawsAfterRelease = true,
     .firstScans = "polygons fg 16"},
};

class BrushStrokeCalls : public ::testing::Test {
protected:
    void open(const StrokeCase &c)
    {
        h.reset();
        h.emplace();
        const double centre[3] = {0, 0, 0};
        ASSERT_TRUE(h->setView(vhsession::View::top(centre, kScale, 640, 480)));
        vhtest::buildHeightGrid(h->store(), 4, 4, nullptr, {-2, -2, 1, true});
        h->session().setBackground(2, true);
        ASSERT_NE(vhtest::buildHeightGrid(h->store(), 4, 4, nullptr, {-2, -2, 2, true}).polygons.back(), nullptr);
        ASSERT_EQ(h->activate(c.tool), VH_AFUNC_OK);
        ASSERT_TRUE(h->setPanelValues({{"Brush Radius", "1.5"}}));
        h->clearTranscript();
    }

    // Whether the host was asked to redraw after the last release.
    bool redrawAfterRelease()
    {
        const std::vector<vhsession::TranscriptEntry> &lines = h->session().transcript();
        bool released = false, redraw = false;
        for (const vhsession::TranscriptEntry &e : lines) {
            if (e.call == "up") released = true, redraw = false;
            if (released && e.call == "dirty" && e.text == "dirty -> 3") redraw = true;
        }
        return released && redraw;
    }

    std::optional<ToolSession> h;
};

TEST_F(BrushStrokeCalls, LaterBuildsRunOneEmptyPolygonScanOverTheForeground)
{
    for (const StrokeCase &c : kStrokes) {
        SCOPED_TRACE(c.name);
        open(c);
        h->stroke(
            {{kPressX, kPressY, c.flags}, {{kPressX + 10, kPressY}, {kPressX + 20, kPressY}, {kPressX + 30, kPressY}}});
        const std::vector<std::string> scans = vhtest::buildScans(h->session());
        ASSERT_GE(scans.size(), 3u) << h->transcriptText();
        EXPECT_EQ(scans[0], c.firstScans) << "the first build reads the mesh, scan by scan";
        for (size_t i = 1; i < scans.size(); ++i) EXPECT_EQ(scans[i], kEmptyScan) << "build " << i + 1;
        EXPECT_TRUE(h->finish());
    }
}

// A plain slide or grab draws nothing, so its release asks for no redraw;
// the other strokes show the brush and ask for one.
TEST_F(BrushStrokeCalls, ReleaseAsksForARedrawUnlessTheStrokeDrawsNothing)
{
    for (const StrokeCase &c : kStrokes) {
        SCOPED_TRACE(c.name);
        open(c);
        h->stroke({{kOffX, kOffY, c.flags}, {{kOffX - 10, kOffY}, {kOffX - 20, kOffY}}});
        EXPECT_EQ(h->count("accept"), 0);
        EXPECT_EQ(redrawAfterRelease(), c.redrawsAfterRelease) << h->transcriptText();
        EXPECT_TRUE(h->finish());
    }
}

} // namespace
