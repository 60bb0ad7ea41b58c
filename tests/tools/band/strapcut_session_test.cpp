// Strapcut through the stand-in host's sessions: the band found from the
// selection and cut at once, at Percentage or at a distance from either end
// of the rungs; Auto Setting; colour maps; no band; the drags, the panel,
// the events and a settings file out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "band_fixtures.h"
#include "settings_file.h"
#include "tool_harness.h"

namespace {

using vhtest::ToolSession;

constexpr unsigned long kIdPercent = 0x8002;
constexpr unsigned long kIdMaxLength = 0x8003;
constexpr unsigned long kIdAutoSetting = 0x8004;
constexpr unsigned long kIdType = 0x8005;
constexpr unsigned long kIdInterpolation = 0x8006;
constexpr unsigned long kIdDirection = 0x8007;
constexpr int kHighBits = 0x1000000;

const char *const kNoBandHelp = "Please select 2 adjacent quads sharing a single edge and start the tool.";

// Heights of the points a session added, by x rounded to the nearest
// integer rung (strips) or in creation order (rings).
std::vector<double> newHeights(ToolSession &h, const band_test::Fixture &f)
{
    std::vector<double> out;
    const std::vector<VhPointID> all = h.store().points(VH_LAYERS_FG);
    for (size_t i = f.points.size(); i < all.size(); ++i) out.push_back(h.position(all[i])[1]);
    return out;
}

// A ring of 8 quads round the Y axis (rungs from y = 0 to y = 1) with quads
// 0 and 1 selected, framed in the Front view. The band is found from quad 0
// across the edge it shares with quad 1; its rungs start at the top.
struct Ring {
    ToolSession h;
    band_test::Fixture f;
    explicit Ring(const vhtest::ToolSessionOptions &options = vhtest::ToolSessionOptions(), bool select = true)
        : h(options)
    {
        f = band_test::ringOfQuads(h.store(), 8);
        if (select) {
            h.session().selectPolygon(0);
            h.session().selectPolygon(1);
        }
        EXPECT_TRUE(h.frame(vhsession::ViewKind::Front));
    }
};

// Every cut position rule on the ring: all 8 rungs cut at the same height,
// 16 quads replace the 8, and the build closes with selection mode 2.
TEST(StrapcutSession, SelectedRingIsCutAtOnceByEveryRule)
{
    struct Case {
        const char *name;
        int type, direction;
        double percent, maxLength;
        double height; // of every new point
    } const cases[] = {
        {.name = "Percent 0.5", .type = 0, .direction = 0, .percent = 0.5, .maxLength = 1, .height = 0.5},
        {.name = "Percent 0.25 Left", .type = 0, .direction = 0, .percent = 0.25, .maxLength = 1, .height = 0.75},
        {.name = "Percent 0.75 Right", .type = 0, .direction = 1, .percent = 0.75, .maxLength = 1, .height = 0.75},
        {.name = "Uniform from the start", .type = 1, .direction = 0, .percent = 0.5, .maxLength = 0.6, .height = 0.7},
        {.name = "Uniform from the end", .type = 1, .direction = 1, .percent = 0.5, .maxLength = 0.6, .height = 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<vhtest::SettingsRecord> records = {
            {.tag = "tySc", .value = c.type},
            {.tag = "drSc", .value = c.direction},
            {.tag = "auSc", .value = 0},
            {.tag = "peSc", .value = vhtest::settingsFloatBits((float)c.percent), .type = vhtest::kSettingsFloat},
            {.tag = "mlSc", .value = vhtest::settingsFloatBits((float)c.maxLength), .type = vhtest::kSettingsFloat},
        };
        vhtest::ToolSessionOptions options;
        options.settingsFile = vhtest::settingsFileWith(records);
        Ring r(options);
        ASSERT_EQ(r.h.activate("Strapcut"), VH_AFUNC_OK);
        EXPECT_EQ(r.h.store().polygons(VH_LAYERS_FG).size(), 16u);
        EXPECT_EQ(r.h.store().lastBuild().doneSelectionMode, 2);
        const std::vector<double> heights = newHeights(r.h, r.f);
        ASSERT_EQ(heights.size(), 8u);
        for (double y : heights) EXPECT_NEAR(y, c.height, 1e-6);
        for (VhPolygonID old : r.f.polygons) EXPECT_FALSE(r.h.store().isLivePolygon(old));
        EXPECT_TRUE(r.h.finish());
    }
}

// Uniform with Auto Setting and Percentage 1 on rungs of lengths 1, 2, 2, 1
// between two triangles: Max Length becomes the shortest rung, every point
// lies that far from the top but keeps its end margin on the short rungs,
// and both triangles gain a corner.
TEST(StrapcutSession, AutoSettingTakesTheShortestRung)
{
    vhtest::ToolSessionOptions options;
    options.settingsFile = vhtest::settingsFileWith({
        {.tag = "tySc", .value = 1},
        {.tag = "peSc", .value = vhtest::settingsFloatBits(1.0f), .type = vhtest::kSettingsFloat},
        {.tag = "mlSc", .value = vhtest::settingsFloatBits(5.0f), .type = vhtest::kSettingsFloat},
    });
    ToolSession h(options);
    const double heights[4] = {1, 2, 2, 1};
    const band_test::Fixture f = band_test::stripBetweenTriangles(h.store(), heights);
    h.session().selectPolygon(0);
    h.session().selectPolygon(1);
    ASSERT_TRUE(h.frame(vhsession::ViewKind::Front));
    ASSERT_EQ(h.activate("Strapcut"), VH_AFUNC_OK);
    EXPECT_DOUBLE_EQ(h.panel()->valueDouble(kIdMaxLength), 1.0);
    const std::vector<VhPointID> all = h.store().points(VH_LAYERS_FG);
    ASSERT_EQ(all.size(), f.points.size() + 4);
    for (size_t i = f.points.size(); i < all.size(); ++i) {
        const vhtest::Point3 p = h.position(all[i]);
        const double rung = heights[std::lround(p[0])];
        EXPECT_NEAR(p[1], rung == 1 ? 4e-6 : 1.0, 1e-9) << "rung at x = " << p[0];
    }
    EXPECT_EQ(h.store().polygons(VH_LAYERS_FG).size(), 8u);
    for (VhPolygonID poly : h.store().polygons(VH_LAYERS_FG)) EXPECT_EQ(h.store().polygonCorners(poly).size(), 4u);
    EXPECT_TRUE(h.finish());
}

// A single selected quad in the middle of a 3 by 3 grid whose right
// neighbour is split into two triangles (no border edge, no selected
// neighbour) starts the band across the edge it shares with a triangle: the
// band runs from that triangle, the start tip, to the left border.
TEST(StrapcutSession, SingleQuadStartsAtItsTriangle)
{
    ToolSession h;
    vhmesh::MeshStore &store = h.store();
    VhPointID p[4][4]; // p[i][j] at (i, j, 0)
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const double pos[3] = {(double)i, (double)j, 0};
            p[i][j] = store.addPoint(1, pos);
        }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && j == 1) continue;
            store.addPolygon(1, VH_POLY_FACE, {p[i][j], p[i + 1][j], p[i + 1][j + 1], p[i][j + 1]});
        }
    store.addPolygon(1, VH_POLY_FACE, {p[2][1], p[3][1], p[3][2]});
    const VhPolygonID tip = store.addPolygon(1, VH_POLY_FACE, {p[2][1], p[3][2], p[2][2]});
    h.session().selectPolygon(4); // the centre quad
    ASSERT_TRUE(h.frame(vhsession::ViewKind::Front));
    ASSERT_EQ(h.activate("Strapcut"), VH_AFUNC_OK);
    const std::vector<VhPointID> all = store.points(VH_LAYERS_FG);
    ASSERT_EQ(all.size(), 16u + 3);
    for (size_t i = 16; i < all.size(); ++i) {
        const vhtest::Point3 at = h.position(all[i]);
        EXPECT_NEAR(at[1], 1.5, 1e-9);
        EXPECT_LE(at[0], 2.0);
    }
    EXPECT_FALSE(store.isLivePolygon(tip)) << "the triangle is replaced";
    EXPECT_EQ(store.polygons(VH_LAYERS_FG).size(), 12u);
    EXPECT_TRUE(h.finish());
}

// Two selected quads on the figure of eight of a closed slab, whose band
// comes back across its centre: the band is cut once per quad and ends in
// the two quads that lead back into the centre, the slab stays closed, and
// UVs that follow the positions stay point values, the new points' too.
TEST(StrapcutSession, SelfCrossingBandKeepsAClosedMeshClosed)
{
    ToolSession h;
    const band_test::Fixture f = band_test::figureEightSlab(h.store());
    ASSERT_TRUE(h.session().defineVMap(VH_VMAP_TXUV, "UV", 2));
    for (size_t i = 0; i < f.points.size(); ++i) {
        const vhtest::Point3 at = h.positionAt(i);
        ASSERT_TRUE(h.session().setPointValue(i, VH_VMAP_TXUV, "UV", {(float)at[0], (float)at[1]}));
    }
    h.session().selectPolygon(0); // the centre
    h.session().selectPolygon(1); // the first lobe's quad on its right side
    ASSERT_TRUE(h.frame(vhsession::ViewKind::Front));
    ASSERT_EQ(h.activate("Strapcut"), VH_AFUNC_OK);
    ASSERT_EQ(h.panel()->setDouble(kIdPercent, 0.3), 1);
    h.session().settle();

    const vhmesh::MeshStore &store = h.store();
    const std::vector<VhPointID> all = store.points(VH_LAYERS_FG);
    EXPECT_EQ(all.size(), f.points.size() + 8);
    const unsigned edgeTags = vhtest::kTagClosed | vhtest::kTagOpen | vhtest::kTagNonManifold | vhtest::kTagFlipped;
    EXPECT_EQ(vhtest::measureMeshTags(store) & edgeTags, vhtest::kTagClosed);
    for (VhPointID p : all) {
        float uv[2] = {NAN, NAN};
        ASSERT_TRUE(store.pointValue(p, VH_VMAP_TXUV, "UV", uv));
        const vhtest::Point3 at = h.position(p);
        EXPECT_NEAR(uv[0], at[0], 1e-5);
        EXPECT_NEAR(uv[1], at[1], 1e-5);
    }
    for (VhPolygonID poly : store.polygons(VH_LAYERS_FG))
        for (VhPointID corner : store.polygonCorners(poly)) {
            float uv[2];
            EXPECT_FALSE(store.polyPointValue(poly, corner, VH_VMAP_TXUV, "UV", uv));
        }
    EXPECT_TRUE(h.finish());
}

// With nothing selected, or one quad whose neighbours are all quads, there
// is no band: the help line asks for a selection, the mesh is unchanged,
// and every later build looks again and writes nothing.
TEST(StrapcutSession, NoBandWritesNothingAndSaysSo)
{
    for (bool selectInner : {false, true}) {
        SCOPED_TRACE(selectInner ? "one quad inside a grid" : "nothing selected");
        ToolSession h;
        const vhmesh::FixtureMesh grid = vhtest::buildHeightGrid(h.store(), 3, 3, nullptr);
        if (selectInner) h.session().selectPolygon(4);
        ASSERT_TRUE(h.frame(vhsession::ViewKind::Top));
        ASSERT_EQ(h.activate("Strapcut"), VH_AFUNC_OK);
        EXPECT_EQ(h.session().help(10, 10), kNoBandHelp);
        h.stroke({.press = {320, 240}, .path = {{340, 240}}});
        EXPECT_EQ(h.store().points(VH_LAYERS_FG).size(), grid.points.size());
        EXPECT_EQ(h.store().polygons(VH_LAYERS_FG).size(), grid.polygons.size());
        for (VhPolygonID p : grid.polygons) EXPECT_TRUE(h.store().isLivePolygon(p));
        EXPECT_EQ(h.session().help(10, 10), kNoBandHelp);
        EXPECT_TRUE(h.finish());
    }
}

// Colour maps: a per-polygon colour at one rung end passes to the half that
// keeps the corner, and the rung's new point gets the blend per polygon in
// both halves of that quad only; colours without per-polygon values write
// nothing per polygon.
TEST(StrapcutSession, ColourMapsFollowTheirPerPolygonValues)
{
    struct Case {
        uint32_t type;
        const char *name;
        int dimension;
    } const cases[] = {
        {.type = VH_VMAP_RGB, .name = "Paint", .dimension = 3},
        {.type = VH_VMAP_RGBA, .name = "Tint", .dimension = 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ring r;
        vhsession::Session &s = r.h.session();
        ASSERT_TRUE(s.defineVMap(c.type, c.name, c.dimension));
        for (size_t p = 0; p < r.f.points.size(); ++p)
            ASSERT_TRUE(s.setPointValue(p, c.type, c.name, std::vector<float>(c.dimension, 0.0f)));
        // Quad 3 = (b3, b4, t4, t3): red at b4, the end of its rung b4 - t4.
        std::vector<float> red(c.dimension, 0.0f);
        red[0] = 1.0f;
        ASSERT_TRUE(s.setCornerValue(3, 1, c.type, c.name, red));
        ASSERT_EQ(r.h.activate("Strapcut"), VH_AFUNC_OK);

        const VhPointID b4 = r.f.points[4];
        std::map<VhPointID, int> perPolygon; // point: polygons holding a value for it
        for (VhPolygonID poly : r.h.store().polygons(VH_LAYERS_FG))
            for (VhPointID corner : r.h.store().polygonCorners(poly)) {
                float v[4] = {0, 0, 0, 0};
                if (!r.h.store().polyPointValue(poly, corner, c.type, c.name, v)) continue;
                ++perPolygon[corner];
                const vhtest::Point3 at = r.h.position(corner);
                const float want = corner == b4 ? 1.0f : 0.5f;
                EXPECT_FLOAT_EQ(v[0], want) << "at y = " << at[1];
                for (int k = 1; k < c.dimension; ++k) EXPECT_EQ(v[k], 0.0f);
                if (corner != b4) {
                    EXPECT_NEAR(at[1], 0.5, 1e-9) << "only the new point on the red rung";
                }
            }
        ASSERT_EQ(perPolygon.size(), 2u);
        EXPECT_EQ(perPolygon[b4], 1) << "b4 in the end-side half of quad 3";
        for (const auto &[point, n] : perPolygon)
            if (point != b4) {
                EXPECT_EQ(n, 2) << "the new point in both halves";
            }
        EXPECT_TRUE(r.h.finish());
    }
}

// A left drag moves Percentage by 0.01 a pixel and stops at 1; a right drag
// moves Max Length by a hundredth of its value at the press a pixel, or by
// 0.001 from 0; each step cuts again.
TEST(StrapcutSession, DragsChangePercentageAndMaxLength)
{
    Ring r;
    ToolSession &h = r.h;
    ASSERT_EQ(h.activate("Strapcut"), VH_AFUNC_OK);
    vhost::Panel *panel = h.panel();
    ASSERT_NE(panel, nullptr);
    const int builds = h.session().buildCount();
    h.press(300, 240);
    h.drag(310, 240);
    EXPECT_NEAR(panel->valueDouble(kIdPercent), 0.6, 1e-12);
    for (double y : newHeights(h, r.f)) EXPECT_NEAR(y, 0.4, 1e-9);
    h.drag(400, 250);
    h.release(400, 250);
    EXPECT_DOUBLE_EQ(panel->valueDouble(kIdPercent), 1.0);
    EXPECT_GE(h.session().buildCount(), builds + 3);

    ASSERT_EQ(panel->setDouble(kIdMaxLength, 2.0), 1);
    h.stroke({.press = {300, 240, VH_EVF_ALTERNATE}, .path = {{310, 240}}});
    EXPECT_NEAR(panel->valueDouble(kIdMaxLength), 2.2, 1e-12);
    ASSERT_EQ(panel->setDouble(kIdMaxLength, 0.0), 1);
    h.stroke({.press = {300, 240, VH_EVF_ALTERNATE}, .path = {{310, 240}}});
    EXPECT_NEAR(panel->valueDouble(kIdMaxLength), 0.01, 1e-12);
    h.stroke({.press = {300, 240, VH_EVF_ALTERNATE}, .path = {{100, 240}}});
    EXPECT_EQ(panel->valueDouble(kIdMaxLength), 0.0) << "never below 0";
    EXPECT_TRUE(h.finish());
}

// Set clamps Percentage and Max Length to their ranges (a value that is not
// a number takes the default), brings a choice outside its list to its
// default, and every change asks for a cut at once; Max Length and Auto
// Setting are enabled only while Type is Uniform.
TEST(StrapcutSession, PanelSetClampsAndCutsAgain)
{
    Ring r;
    ToolSession &h = r.h;
    ASSERT_EQ(h.activate("Strapcut"), VH_AFUNC_OK);
    vhost::Panel *panel = h.panel();
    ASSERT_NE(panel, nullptr);
    struct RealCase {
        unsigned long id;
        double value, want;
    } const reals[] = {
        {kIdPercent, 0.3, 0.3},   {kIdPercent, 2.0, 1.0},    {kIdPercent, -1.0, 0.0},       {kIdPercent, NAN, 0.5},
        {kIdMaxLength, 3.0, 3.0}, {kIdMaxLength, -2.0, 0.0}, {kIdMaxLength, 2e7, 10000000}, {kIdMaxLength, NAN, 1.0},
    };
    for (const RealCase &c : reals) {
        EXPECT_EQ(panel->setDouble(c.id, c.value), 1);
        EXPECT_EQ(panel->valueDouble(c.id), c.want) << c.id << " set to " << c.value;
        EXPECT_EQ(h.tool()->test(), kHighBits | VH_TACT_UPDATE) << "a set asks for a cut";
        h.session().settle();
    }
    struct ChoiceCase {
        unsigned long id;
        int value, want;
    } const choices[] = {
        {kIdType, 1, 1},      {kIdType, 7, 0},      {kIdInterpolation, 1, 1}, {kIdInterpolation, -1, 0},
        {kIdDirection, 1, 1}, {kIdDirection, 2, 0}, {kIdAutoSetting, 0, 0},
    };
    for (const ChoiceCase &c : choices) {
        EXPECT_EQ(panel->setInt(c.id, c.value), 1);
        EXPECT_EQ(panel->valueInt(c.id), c.want) << c.id << " set to " << c.value;
        h.session().settle();
    }
    int any = 0;
    EXPECT_EQ(panel->setRaw(0x8008, &any), 0);
    ASSERT_EQ(panel->setInt(kIdType, 0), 1);
    EXPECT_FALSE(panel->enabled(kIdMaxLength));
    EXPECT_FALSE(panel->enabled(kIdAutoSetting));
    ASSERT_EQ(panel->setInt(kIdType, 1), 1);
    EXPECT_TRUE(panel->enabled(kIdMaxLength));
    EXPECT_TRUE(panel->enabled(kIdAutoSetting));
    EXPECT_TRUE(h.finish());
}

// Event 0 rejects the cut; event 1 restores the defaults and cuts the band
// again, found afresh from the selection.
TEST(StrapcutSession, EventsRejectAndReset)
{
    Ring r;
    ToolSession &h = r.h;
    ASSERT_EQ(h.activate("Strapcut"), VH_AFUNC_OK);
    ASSERT_EQ(h.panel()->setDouble(kIdPercent, 0.2), 1);
    h.sendEvent(VH_EVCODE_DROP);
    EXPECT_EQ(h.count("reject"), 1);
    EXPECT_EQ(h.store().points(VH_LAYERS_FG).size(), r.f.points.size());
    for (VhPolygonID p : r.f.polygons) EXPECT_TRUE(h.store().isLivePolygon(p));

    h.sendEvent(VH_EVCODE_RESET);
    EXPECT_EQ(h.panel()->valueDouble(kIdPercent), 0.5);
    const std::vector<double> heights = newHeights(h, r.f);
    ASSERT_EQ(heights.size(), 8u);
    for (double y : heights) EXPECT_NEAR(y, 0.5, 1e-9);
    EXPECT_EQ(h.tool()->test() & ~kHighBits, 0);
    EXPECT_TRUE(h.finish());
}

// A settings file with a Type of 7 and a Percentage that is not a number
// activates with their defaults and cuts at the middle; the panel shows
// every row in both languages.
TEST(StrapcutSession, SettingsOutOfRangeAndThePanel)
{
    for (int language : {1033, 1041}) {
        vhtest::ToolSessionOptions options;
        options.language = language;
        options.settingsFile = vhtest::settingsFileWith({
            {.tag = "tySc", .value = 7},
            {.tag = "peSc", .value = vhtest::settingsFloatBits(NAN), .type = vhtest::kSettingsFloat},
            {.tag = "mlSc", .value = vhtest::settingsFloatBits(INFINITY), .type = vhtest::kSettingsFloat},
        });
        Ring r(options);
        ASSERT_EQ(r.h.activate("Strapcut"), VH_AFUNC_OK);
        vhost::Panel *panel = r.h.panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->valueInt(kIdType), 0);
        EXPECT_EQ(panel->valueDouble(kIdPercent), 0.5);
        EXPECT_EQ(panel->valueDouble(kIdMaxLength), 1.0);
        for (double y : newHeights(r.h, r.f)) EXPECT_NEAR(y, 0.5, 1e-9);

        const bool jp = language == 1041;
        struct Row {
            unsigned long id;
            const char *english, *japanese;
        } const rows[] = {
            {kIdPercent, "Percentage", "割合"},           {kIdMaxLength, "Max Length", "最大幅長"},
            {kIdAutoSetting, "Auto Setting", "自動設定"}, {kIdType, "Type", "分割幅"},
            {kIdInterpolation, "Interpolation", "補間"},  {kIdDirection, "Direction", "方向"},
        };
        for (const Row &row : rows)
            EXPECT_EQ(vhost::decodeShiftJis(panel->control(row.id)->label), jp ? row.japanese : row.english);
        std::vector<std::string> directions;
        for (const std::string &c : panel->control(kIdDirection)->choices)
            directions.push_back(vhost::decodeShiftJis(c));
        EXPECT_EQ(directions, (jp ? std::vector<std::string>{"左", "右"} : std::vector<std::string>{"Left", "Right"}));
        EXPECT_EQ(panel->control(kIdPercent)->maxValue, 1);
        EXPECT_EQ(panel->control(kIdMaxLength)->maxValue, 10000000);
        EXPECT_TRUE(panel->control(0x8001)->dividerAfter);
        EXPECT_TRUE(panel->control(kIdAutoSetting)->dividerAfter);
        EXPECT_EQ(panel->valueText(0x8001), "1.20");
        const std::string help = vhost::decodeShiftJis(r.h.session().help(10, 10));
        EXPECT_EQ(
            help,
            jp ? "クリック＆ドラッグで割合を調節できます。また、右クリック＆ドラッグで最大幅長を調節することもできます。"
               : "Click and drag to adjust Percentage. Right click and drag for Max Length adjustment.");
        EXPECT_TRUE(r.h.finish());
    }
}

} // namespace
