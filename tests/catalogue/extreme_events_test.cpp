// Every tool (each row of the facts table) handed tool events no checked
// view makes: positions that are not numbers, infinite or at the largest
// doubles, and view axes that are not numbers. A tool treats such a
// position as out of reach: with nothing selected nothing is picked or cut
// and the mesh stays as it was; with everything selected what the
// selection alone decides may happen, but no value that is not finite
// reaches the mesh. No step converts a non-finite or far-out number to an
// integer (the sanitizer build checks that). The host refuses views that
// would make such events; these events go to the tools through the
// session's event filter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include "tool_harness.h"

namespace {

using vhtest::CatalogueMesh;

// The catalogue meshes the events go over: open, closed, and layers with a
// background.
const char *const kMeshes[] = {"plain_grid", "closed_cube", "layers"};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();

void setAll(double v[3], double x, double y, double z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// Each axis component that is not zero made as long as the largest double,
// keeping its sign.
void stretchAxis(double v[3])
{
    for (int k = 0; k < 3; ++k)
        if (v[k] != 0) v[k] = std::copysign(kLargest, v[k]);
}

// How every event is changed; each change gives the same event when made
// twice (a handle drag's event passes the filter twice).
struct ExtremeEvent {
    const char *name;
    std::function<void(VhToolEvent *)> change;
    bool positionKept = false; // the position stays in reach: a press may pick there
};

const ExtremeEvent kExtremeEvents[] = {
    // What a view of scale 1e308 makes: no position, pixel axes of the
    // largest doubles.
    {"ScaleOfTheLargestDouble",
     [](VhToolEvent *e) {
         setAll(e->position, kNaN, kNaN, kNaN);
         setAll(e->delta, kNaN, kNaN, kNaN);
         stretchAxis(e->axisH);
         stretchAxis(e->axisV);
         stretchAxis(e->axisThird);
     }},
    {"InfinitePositions",
     [](VhToolEvent *e) {
         setAll(e->position, kInf, -kInf, kInf);
         setAll(e->delta, kInf, kNaN, -kInf);
     }},
    {"PositionsAtTheLargestDoubles",
     [](VhToolEvent *e) {
         setAll(e->position, kLargest, -kLargest, kLargest);
         setAll(e->delta, -kLargest, kLargest, kLargest);
     }},
    // Positions in reach, but no drag from the press.
    {"DeltasNotNumbers", [](VhToolEvent *e) { setAll(e->delta, kNaN, kNaN, kNaN); }, /*positionKept*/ true},
    // Positions in reach, but a pixel as wide as the largest double.
    {"PixelsOfTheLargestDouble",
     [](VhToolEvent *e) {
         stretchAxis(e->axisH);
         stretchAxis(e->axisV);
         stretchAxis(e->axisThird);
     }},
    {"AxesNotNumbers",
     [](VhToolEvent *e) {
         setAll(e->viewDir, kNaN, kNaN, kNaN);
         setAll(e->axisH, kNaN, kNaN, kNaN);
         setAll(e->axisV, kNaN, kNaN, kNaN);
         setAll(e->axisThird, kNaN, kNaN, kNaN);
     }},
};

void PrintTo(const ExtremeEvent &e, std::ostream *os) { *os << e.name; }

constexpr int kImageWidth = 320, kImageHeight = 240;

// Press in the middle of the image, drag across it, release.
vhtest::Stroke crossingStroke()
{
    const int cx = kImageWidth / 2, cy = kImageHeight / 2;
    vhtest::Stroke s;
    s.press = {cx + 3, cy + 2};
    for (int step = 1; step <= 6; ++step) s.path.push_back({cx + 3 - step * 20, cy + 2 - step * 9});
    return s;
}

// Which events are changed, and what the stroke may do.
struct StrokeCase {
    const char *name;
    bool selectAll;   // everything selected before the stroke
    bool pressToo;    // the press is changed too, not only the drags and the release
    bool meshAsItWas; // nothing may change
};

const StrokeCase kStrokeCases[] = {
    // Nothing is picked: the mesh stays as it was.
    {/*name*/ "EveryEvent", /*selectAll*/ false, /*pressToo*/ true, /*meshAsItWas*/ true},
    // What the selection alone decides may happen.
    {/*name*/ "EveryEventAllSelected", /*selectAll*/ true, /*pressToo*/ true, /*meshAsItWas*/ false},
    // What the press picks may change, but no drag out of reach moves it.
    {/*name*/ "DragsOnly", /*selectAll*/ false, /*pressToo*/ false, /*meshAsItWas*/ false},
};

void PrintTo(const StrokeCase &c, std::ostream *os) { *os << c.name; }

using ExtremeCase = std::tuple<vhtest::ToolFacts, const char *, ExtremeEvent, vhsession::ViewKind, StrokeCase>;

std::string caseName(const ::testing::TestParamInfo<ExtremeCase> &info)
{
    return vhtest::toolTestName(std::get<0>(info.param)) + "_" + std::get<1>(info.param) + "_" +
           std::get<2>(info.param).name + "_" + vhsession::viewKindName(std::get<3>(info.param)) + "_" +
           std::get<4>(info.param).name;
}

class ExtremeEvents : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeEvents, PickNothingAndLeaveTheMeshSound)
{
    const char *tool = std::get<0>(GetParam()).userName;
    const char *meshName = std::get<1>(GetParam());
    const ExtremeEvent &extreme = std::get<2>(GetParam());
    const vhsession::ViewKind kind = std::get<3>(GetParam());
    const StrokeCase &stroke = std::get<4>(GetParam());
    vhtest::ToolSessionOptions options;
    options.sharedModule = true;
    options.label = std::string("\"") + tool + "\" on " + meshName + ", " + extreme.name + ", " +
                    vhsession::viewKindName(kind) + " view, " + stroke.name;
    vhtest::ToolSession h(options);

    ASSERT_TRUE(h.addCatalogueMesh(meshName)) << h.label();
    if (stroke.selectAll) h.session().selectAll();
    std::string error;
    ASSERT_TRUE(h.frame(kind, kImageWidth, kImageHeight, &error)) << h.label() << ": " << error;
    const std::string before = vhmesh::describeMesh(h.store());
    ASSERT_EQ(h.activate(tool), VH_AFUNC_OK) << h.label() << ": " << h.report();
    int events = 0; // the first is the press
    h.session().setEventFilter([&](VhToolEvent *e) {
        if (events++ > 0 || stroke.pressToo) extreme.change(e);
    });
    h.stroke(crossingStroke());
    h.session().setEventFilter(nullptr);
    EXPECT_TRUE(h.finish()); // no broken invariant, no value that is not finite
    if (stroke.meshAsItWas && !extreme.positionKept) EXPECT_EQ(vhmesh::describeMesh(h.store()), before) << h.label();
}

INSTANTIATE_TEST_SUITE_P(Tools, ExtremeEvents,
                         ::testing::Combine(::testing::ValuesIn(vhtest::toolFacts()), ::testing::ValuesIn(kMeshes),
                                            ::testing::ValuesIn(kExtremeEvents),
                                            ::testing::Values(vhsession::ViewKind::Top,
                                                              vhsession::ViewKind::Perspective),
                                            ::testing::ValuesIn(kStrokeCases)),
                         caseName);

} // namespace
