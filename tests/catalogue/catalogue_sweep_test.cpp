// Every tool on every catalogue mesh and on the real meshes: a press, a drag across the mesh and a
// release, in an orthographic view with nothing selected and in a perspective
// view with everything selected; Translate with every operation. No session may crash or hang, break the
// store's invariants or rules (checked after every build and every step),
// or leave a non-finite value in the mesh.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <tuple>

#include "tool_harness.h"

namespace {

using vhtest::CatalogueMesh;

// The tools under test, by user name; a tool joins the sweep by appearing here.
const char *const kTools[] = {
    "VRK Slide",      "VRK Grab",     "VRK Smooth", "VRK Push/Pull", "VRK Translate",
    "VRK Add Points", "VRK Split",    "VRK Merge",  "VRK Extend",    "VRK Unweld",
    "VRK BandSaw",    "VRK BandGlue", "VRK Knife",  "VRK Topology",  "Strapcut",
};

struct SweepView {
    const char *name;
    vhsession::ViewKind kind;
    bool selectAll;
};

const SweepView kViews[] = {
    {/*name*/ "top", /*kind*/ vhsession::ViewKind::Top, /*selectAll*/ false},
    {/*name*/ "perspective_selected", /*kind*/ vhsession::ViewKind::Perspective, /*selectAll*/ true},
};

void PrintTo(const SweepView &view, std::ostream *os) { *os << view.name; }

// A session still running after this long has hung (the sweep's sessions
// take milliseconds).
constexpr int kSessionTimeLimitSeconds = 60;
constexpr int kImageWidth = 320, kImageHeight = 240;

// Press just off the middle of the image, drag right past the mesh's edge,
// then back left across all of it, and release there.
vhtest::Stroke sweepStroke()
{
    const int cx = kImageWidth / 2, cy = kImageHeight / 2;
    vhtest::Stroke s;
    s.press = {cx + 3, cy + 2};
    for (int step = 1; step <= 4; ++step) s.path.push_back({cx + 3 + step * kImageWidth * 4 / 10 / 4, cy + 2 + step});
    for (int step = 1; step <= 8; ++step)
        s.path.push_back({cx + 3 + kImageWidth * 4 / 10 - step * kImageWidth * 8 / 10 / 8, cy + 6 - step * 3});
    return s;
}

using SweepCase = std::tuple<const char *, CatalogueMesh, SweepView>;

std::string caseName(const ::testing::TestParamInfo<SweepCase> &info)
{
    const vhtest::ToolFacts *facts = vhtest::findToolFacts(std::get<0>(info.param));
    return (facts ? vhtest::toolTestName(*facts) : std::string("Unknown")) + "_" + std::get<1>(info.param).name + "_" +
           std::get<2>(info.param).name;
}

class CatalogueSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(CatalogueSweep, PressDragReleaseKeepsTheMeshSound)
{
    const char *tool = std::get<0>(GetParam());
    const CatalogueMesh &mesh = std::get<1>(GetParam());
    const SweepView &view = std::get<2>(GetParam());
    vhtest::ToolSessionOptions options;
    options.sharedModule = true;
    options.label = std::string("\"") + tool + "\" on " + mesh.name + " in the " + view.name + " view";
    options.timeLimitSeconds = kSessionTimeLimitSeconds;
    vhtest::ToolSession h(options);

    ASSERT_TRUE(h.addCatalogueMesh(mesh)) << h.label();
    if (view.selectAll) h.session().selectAll();
    std::string error;
    ASSERT_TRUE(h.frame(view.kind, kImageWidth, kImageHeight, &error)) << h.label() << ": " << error;
    ASSERT_EQ(h.activate(tool), VH_AFUNC_OK) << h.label() << ": " << h.report();
    h.stroke(sweepStroke());
    EXPECT_TRUE(h.finish());
}

// Translate's other operations over the catalogue: each Operation with a
// plain press, and the presses that choose an operation of their own (the
// alternate button rotates or deletes, the modifier clones).
struct TranslateVariant {
    const char *name;
    const char *operation; // the Operation choice on the panel
    int pressFlags;        // VH_EVF_* held through the stroke
};

const TranslateVariant kTranslateVariants[] = {
    {/*name*/ "Rotate", /*operation*/ "Rotate", /*pressFlags*/ 0},
    {/*name*/ "Size", /*operation*/ "Size", /*pressFlags*/ 0},
    {/*name*/ "Stretch", /*operation*/ "Stretch", /*pressFlags*/ 0},
    {/*name*/ "StretchConstrained", /*operation*/ "Stretch", /*pressFlags*/ VH_EVF_CONSTRAIN},
    {/*name*/ "Clone", /*operation*/ "Clone", /*pressFlags*/ 0},
    {/*name*/ "Delete", /*operation*/ "Delete", /*pressFlags*/ 0},
    {/*name*/ "AlternateRotate", /*operation*/ "Move", /*pressFlags*/ VH_EVF_ALTERNATE},
    {/*name*/ "AlternateDelete", /*operation*/ "Clone", /*pressFlags*/ VH_EVF_ALTERNATE},
    {/*name*/ "ModifierClone", /*operation*/ "Move", /*pressFlags*/ VH_EVF_MODIFIER},
};

void PrintTo(const TranslateVariant &variant, std::ostream *os) { *os << variant.name; }

using TranslateCase = std::tuple<TranslateVariant, CatalogueMesh, SweepView>;

std::string translateCaseName(const ::testing::TestParamInfo<TranslateCase> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
           std::get<2>(info.param).name;
}

class TranslateSweep : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(TranslateSweep, EveryOperationKeepsTheMeshSound)
{
    const TranslateVariant &variant = std::get<0>(GetParam());
    const CatalogueMesh &mesh = std::get<1>(GetParam());
    const SweepView &view = std::get<2>(GetParam());
    vhtest::ToolSessionOptions options;
    options.sharedModule = true;
    options.label =
        std::string("\"VRK Translate\" ") + variant.name + " on " + mesh.name + " in the " + view.name + " view";
    options.timeLimitSeconds = kSessionTimeLimitSeconds;
    vhtest::ToolSession h(options);

    ASSERT_TRUE(h.addCatalogueMesh(mesh)) << h.label();
    if (view.selectAll) h.session().selectAll();
    std::string error;
    ASSERT_TRUE(h.frame(view.kind, kImageWidth, kImageHeight, &error)) << h.label() << ": " << error;
    ASSERT_EQ(h.activate("VRK Translate"), VH_AFUNC_OK) << h.label() << ": " << h.report();
    ASSERT_TRUE(h.setPanelValues({{"Operation", variant.operation}})) << h.label();
    vhtest::Stroke stroke = sweepStroke();
    stroke.press.flags = variant.pressFlags;
    h.stroke(stroke);
    // A second drag starts a new edit on what the first one left.
    h.stroke(sweepStroke());
    EXPECT_TRUE(h.finish());
}

INSTANTIATE_TEST_SUITE_P(Sweep, TranslateSweep,
                         ::testing::Combine(::testing::ValuesIn(kTranslateVariants),
                                            ::testing::ValuesIn(vhtest::meshCatalogue()), ::testing::ValuesIn(kViews)),
                         translateCaseName);

// Every tool the module offers is swept.
TEST(CatalogueSweepTable, ListsEveryToolOfTheModule)
{
    std::string error;
    const vhost::Module *module = vhtest::sharedModule(&error);
    ASSERT_TRUE(module) << error;
    std::set<std::string> swept(std::begin(kTools), std::end(kTools));
    EXPECT_EQ(swept.size(), std::size(kTools));
    for (const vhost::Server &server : module->servers())
        EXPECT_EQ(swept.count(server.userName), 1u) << server.userName;
    // ... and has its facts row.
    for (const char *tool : kTools) EXPECT_NE(vhtest::findToolFacts(tool), nullptr) << tool;
}

INSTANTIATE_TEST_SUITE_P(Sweep, CatalogueSweep,
                         ::testing::Combine(::testing::ValuesIn(kTools), ::testing::ValuesIn(vhtest::meshCatalogue()),
                                            ::testing::ValuesIn(kViews)),
                         caseName);

// The same on meshes of a few thousand polygons with triangles, n-gons and
// open borders.
INSTANTIATE_TEST_SUITE_P(RealMeshes, CatalogueSweep,
                         ::testing::Combine(::testing::ValuesIn(kTools),
                                            ::testing::ValuesIn(vhtest::realMeshCatalogue()),
                                            ::testing::ValuesIn(kViews)),
                         caseName);

} // namespace
