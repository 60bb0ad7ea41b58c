// VRK Knife in every mode over every catalogue mesh: a straight Line across
// the mesh and a closed Curve round its middle, everything selected, in
// the top and the perspective view. No cut may break the store's
// invariants or rules (checked after every build) or leave a point that no
// polygon uses.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <tuple>

#include "catalogue.h"
#include "knife_support.h"
#include "watchdog.h"

namespace {

using vhtest::CatalogueMesh;

const char *const kModes[] = {"Split", "Skin", "Solid"};
const vhsession::ViewKind kKinds[] = {vhsession::ViewKind::Top, vhsession::ViewKind::Perspective};
constexpr int kWidth = 320, kHeight = 240;
constexpr int kTimeLimitSeconds = 60;

vhtest::Watchdog &watchdog()
{
    static vhtest::Watchdog dog;
    return dog;
}

using Case = std::tuple<CatalogueMesh, const char *, vhsession::ViewKind>;

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param) + "_" +
           vhsession::viewKindName(std::get<2>(info.param));
}

class KnifeCatalogue : public ::testing::TestWithParam<Case> {};

TEST_P(KnifeCatalogue, CutsKeepTheMeshSound)
{
    const CatalogueMesh &mesh = std::get<0>(GetParam());
    const char *mode = std::get<1>(GetParam());
    const vhsession::ViewKind kind = std::get<2>(GetParam());
    const std::string label = std::string(mesh.name) + " " + mode + " " + vhsession::viewKindName(kind);
    vhtest::WatchdogScope guard(watchdog(), label, kTimeLimitSeconds);

    knife_test::KnifeSession k;
    ASSERT_TRUE(mesh.build(k.store())) << label;
    k.selectAll();
    const int strayBefore = knife_test::strayPoints(k.store());
    k.start(vhtest::frameView(k.store(), kind, kWidth, kHeight));
    k.set("Mode", mode);
    k.set("Type", "Line");
    const int cx = kWidth / 2, cy = kHeight / 2;
    k.stroke({{cx - 150, cy + 7}, {cx + 150, cy - 5}});
    k.set("Type", "Curve");
    k.set("Reduction Threshold", "0");
    knife_test::Path ring;
    for (int i = 0; i <= 16; ++i) {
        const double a = 2 * 3.14159265358979 * i / 16 + 0.1;
        ring.push_back({cx + 3 + (int)std::lround(60 * std::cos(a)), cy - 2 - (int)std::lround(45 * std::sin(a))});
    }
    k.stroke(ring);
    k.session.drop();
    k.checks.check(k.session, "drop");
    EXPECT_EQ(k.problems(), "") << label;
    EXPECT_LE(knife_test::strayPoints(k.store()), strayBefore) << label;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, KnifeCatalogue,
                         ::testing::Combine(::testing::ValuesIn(vhtest::meshCatalogue()), ::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kKinds)),
                         caseName);

} // namespace
