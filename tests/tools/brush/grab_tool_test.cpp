// VRK Grab's panel and options through the stand-in host: the panel in both
// languages with its enable map, the Stiffness mapping, what a panel set
// stores, and the event reset.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/frame/activations.h"
#include "core/frame/options.h"
#include "host/core/host.h"
#include "tools/brush/grab/grab.h"

namespace {

enum : unsigned long {
    ID_VERSION = 0x8001,
    ID_RADIUS,
    ID_RESIZING,
    ID_OPERATION,
    ID_FALLOFF,
    ID_SLIDER1,
    ID_SLIDER2,
    ID_PRESETS,
    ID_CURVE,
    ID_MAINTAIN,
    ID_STIFFNESS,
    ID_FIX,
};

// The option globals as they are before any settings file is read.
void restoreDefaultOptions()
{
    exDistance = 1.5;
    exResizeType = 0;
    exFalloffMode = 1;
    exOperation_Grab = 0;
    exSlider1_Grab = 0;
    exslider2_Grab = 0;
    exBoolMaintainSurf_Grab = 0;
    exSSliderVal_Grab = 60;
    exBoolFixNonDef_Grab = 0;
}

class GrabTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable
        // buffer; the name it writes there becomes the settings directory handed to the host.
        std::string pattern = (std::filesystem::temp_directory_path() / "varnock-grab-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        settingsDir = pattern;
        host.setSettingsDir(settingsDir);
        host.makeCurrent();
        exFirstInit = 0; // no settings file
        // Resetting the option globals here keeps values set by an earlier test from leaking into
        // this one, since every test reads and writes the same globals.
        restoreDefaultOptions();
    }

    void TearDown() override
    {
        // The language test calls done itself after each pass, so teardown only ends a tool that
        // is still active.
        if (tool.active()) tool.done();
        std::error_code ec;
        // The error_code overload keeps teardown from throwing if the temporary directory cannot
        // be removed.
        std::filesystem::remove_all(settingsDir, ec);
    }

    // Caches the first panel the tool returns; a test that reactivates the tool sets made back to
    // null so the next call fetches the new panel. It throws rather than dereference a null
    // pointer.
    vhost::Panel &panel()
    {
        if (!made) made = tool.panel();
        if (!made) throw std::runtime_error("no panel");
        return *made;
    }

    std::string settingsDir;
    vhost::Host host;
    vhost::Server server{0, VH_TOOL_CLASS, "KX7_VRK_Grab", "VRK Grab", VRKGrabActivate, {}};
    // Declared after host and server because it is built from both, so they are constructed before
    // it and destroyed after it.
    vhost::Tool tool{host, server};
    vhost::Panel *made = nullptr;
};

TEST_F(GrabTool, PanelInEnglishThenJapanese)
{
    struct Row {
        unsigned long id;
        const char *english, *japanese, *kind, *type; // type null: no value
    } rows[] = {
        {ID_VERSION, "Version", "バージョン", "sInfo", "string"},
        {ID_RADIUS, "Brush Radius", "ブラシ半径", "distance", "distance"},
        {ID_RESIZING, "Brush Resizing", "ブラシリサイズ", "iChoice", "integer"},
        {ID_OPERATION, "Operation", "操作", "iChoice", "integer"},
        {ID_FALLOFF, "Falloff Mode", "減衰モード", "iChoice", "integer"},
        {ID_CURVE, "Curve", "Curve", "dThumbnail", "integer"},
        {ID_PRESETS, "Presets", "プリセット", "vPopCmd", nullptr},
        {ID_SLIDER1, "", "", "iSlider", "integer"},
        {ID_SLIDER2, "", "", "iSlider", "integer"},
        {ID_MAINTAIN, "Maintain Surf Detail", "表面形状を保持", "iBoolean", "integer"},
        {ID_STIFFNESS, "Stiffness", "硬さ", "iSliderText", "integer"},
        {ID_FIX, "Fix pnts out of range", "ﾌﾞﾗｼ範囲外の頂点を固定", "iBoolean", "integer"},
    };
    // Panel texts are compared after decoding from Shift JIS, so the UTF-8 literals in rows can be
    // used for both languages.
    auto decoded = [](const std::vector<std::string> &in) {
        std::vector<std::string> out;
        for (const std::string &s : in) out.push_back(vhost::decodeShiftJis(s));
        return out;
    };
    using Texts = std::vector<std::string>;
    for (int language : {1033, 1041}) {
        SCOPED_TRACE(language);
        host.setLanguage(language);
        // Forgets the panel of the previous pass so panel() fetches the one built in the language
        // just set.
        made = nullptr;
        ASSERT_EQ(tool.activate(), 0);
        EXPECT_EQ(tool.help(), "VRK Grab Tool");
        vhost::Panel &p = panel();
        const bool jp = language == 1041;
        EXPECT_EQ(p.title, "VRK Grab");
        // Display order is not id order: Curve and Presets come before the two sliders, although
        // their ids come after.
        ASSERT_EQ(p.controls.size(), 12u);
        for (size_t i = 0; i < 12; i++) {
            const vhost::PanelControl &c = p.controls[i];
            SCOPED_TRACE(rows[i].english);
            EXPECT_EQ(c.id, rows[i].id);
            EXPECT_EQ(vhost::decodeShiftJis(c.shownLabel()), jp ? rows[i].japanese : rows[i].english);
            EXPECT_EQ(c.kind, rows[i].kind);
            // Only Presets carries no value, which is what a null type in rows stands for.
            EXPECT_EQ(c.hasData, rows[i].type != nullptr);
            if (rows[i].type) {
                EXPECT_EQ(c.dataType, rows[i].type);
            }
            // Dividers follow Version, Resizing, Operation, the second slider and Fix, splitting
            // the panel into groups.
            const bool divider = c.id == ID_VERSION || c.id == ID_RESIZING || c.id == ID_OPERATION ||
                                 c.id == ID_SLIDER2 || c.id == ID_FIX;
            EXPECT_EQ(c.dividerAfter, divider);
        }
        EXPECT_EQ(decoded(p.control(ID_OPERATION)->choices),
                  jp ? Texts({"移動", "ツイスト"}) : Texts({"Move", "Twist"}));
        EXPECT_EQ(decoded(p.control(ID_FALLOFF)->choices), jp ? Texts({"全体", "表面"}) : Texts({"Global", "Surface"}));
        EXPECT_EQ(decoded(p.control(ID_PRESETS)->choices),
                  jp ? Texts({"リニア", "イーズイン", "イーズアウト", "スムース"})
                     : Texts({"Linear", "Ease In", "Ease Out", "Smooth"}));
        for (unsigned long id : {ID_SLIDER1, ID_SLIDER2, ID_STIFFNESS}) {
            EXPECT_TRUE(p.control(id)->hasMin && p.control(id)->hasMax) << id;
            EXPECT_EQ(p.control(id)->minValue, 0);
            EXPECT_EQ(p.control(id)->maxValue, 100);
        }
        // Expects the Curve thumbnail to have drawn 81 x 61 pixels.
        EXPECT_EQ(p.control(ID_CURVE)->thumbnail.pixelsDrawn, 81 * 61);
        // Both sliders list the Curve as their only linked control.
        EXPECT_EQ(p.control(ID_SLIDER1)->links, std::vector<unsigned long>{ID_CURVE});
        EXPECT_EQ(p.control(ID_SLIDER2)->links, std::vector<unsigned long>{ID_CURVE});
        // Maintain Surf Detail enables Stiffness and Fix pnts out of range.
        EXPECT_FALSE(p.enabled(ID_STIFFNESS));
        EXPECT_FALSE(p.enabled(ID_FIX));
        EXPECT_EQ(p.setInt(ID_MAINTAIN, 1), 1);
        EXPECT_TRUE(p.enabled(ID_STIFFNESS));
        EXPECT_TRUE(p.enabled(ID_FIX));
        // Turning Maintain back off leaves the option at 0 for the next language's activation,
        // which otherwise would start with Stiffness and Fix enabled.
        EXPECT_EQ(p.setInt(ID_MAINTAIN, 0), 1);

        EXPECT_EQ(p.valueText(ID_VERSION), "1.08");
        EXPECT_EQ(p.valueDouble(ID_RADIUS), 1.5);
        EXPECT_EQ(p.valueInt(ID_FALLOFF), 1);
        EXPECT_EQ(p.valueInt(ID_STIFFNESS), 60);
        // Curve and Presets give no raw value, unlike the other controls read above.
        EXPECT_EQ(p.getRaw(ID_CURVE), nullptr);
        EXPECT_EQ(p.getRaw(ID_PRESETS), nullptr);
        // Ends the tool so the next pass can activate it again under the new language.
        tool.done();
    }
}

// The Stiffness slider to the relaxation's gain and iteration count: the
// bands' edges and middles, and the truncation of the count.
TEST(GrabStiffness, SliderGivesGainAndCount)
{
    // The slider is passed as a fraction (slider times 0.01); -5 and 150 check the ends are
    // clamped to 0 and 100. In the 40 to 60 band, for example, the gain rises from 0.32 to 0.64:
    // 59 gives 0.32 + 19 x 0.016 = 0.624, while its count of 58 rather than 59 shows the
    // truncation.
    struct Case {
        int slider;
        double gain;
        int count;
    } cases[] = {
        {-5, 0.3, 8},   {0, 0.3, 8},    {10, 0.3, 14},   {20, 0.3, 20},   {30, 0.31, 30},
        {40, 0.32, 40}, {50, 0.48, 50}, {59, 0.624, 58}, {60, 0.64, 60},  {70, 0.72, 94},
        {80, 0.8, 128}, {90, 0.9, 192}, {99, 0.99, 249}, {100, 1.0, 256}, {150, 1.0, 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slider);
        double gain = -1;
        int count = -1;
        // Starting gain and count at -1 makes a case fail if the function leaves either unwritten.
        grab_tool::getStiffnessParmBySliderValue(&gain, &count, c.slider * 0.01);
        EXPECT_NEAR(gain, c.gain, 1e-12);
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(GrabTool, SetClampsAndCopiesEveryOption)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    struct IntCase {
        unsigned long id;
        int value, stored;
        int *option;
    } ints[] = {
        {ID_STIFFNESS, 150, 100, &exSSliderVal_Grab},  {ID_STIFFNESS, -5, 0, &exSSliderVal_Grab},
        {ID_STIFFNESS, 35, 35, &exSSliderVal_Grab},    {ID_RESIZING, 1, 1, &exResizeType},
        {ID_OPERATION, 1, 1, &exOperation_Grab},       {ID_FALLOFF, 0, 0, &exFalloffMode},
        {ID_SLIDER1, 70, 70, &exSlider1_Grab},         {ID_SLIDER2, 20, 20, &exslider2_Grab},
        {ID_MAINTAIN, 1, 1, &exBoolMaintainSurf_Grab}, {ID_FIX, 1, 1, &exBoolFixNonDef_Grab},
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.id);
        // A set returns 1 and stores the clamped value in both the panel and the matching option
        // global, so Stiffness 150 is stored as 100 and -5 as 0.
        EXPECT_EQ(p.setInt(c.id, c.value), 1);
        EXPECT_EQ(p.valueInt(c.id), c.stored);
        EXPECT_EQ(*c.option, c.stored);
    }
    // A negative radius clamps to 0, and that is copied into exDistance as well.
    EXPECT_EQ(p.setDouble(ID_RADIUS, -1), 1);
    EXPECT_EQ(p.valueDouble(ID_RADIUS), 0);
    EXPECT_EQ(exDistance, 0);
    // Unknown ids store and copy nothing; the version text stays.
    exDistance = 7;
    EXPECT_EQ(p.setInt(ID_CURVE, 1), 0);
    // 0x800d is one past ID_FIX, the highest id the panel uses.
    EXPECT_EQ(p.setInt(0x800d, 1), 0);
    EXPECT_EQ(exDistance, 7);
    // Setting the version text is accepted but does not change it; it does copy every option,
    // which brings exDistance back to the panel's radius of 0.
    EXPECT_EQ(p.setString(ID_VERSION, "9.99"), 1);
    EXPECT_EQ(p.valueText(ID_VERSION), "1.08");
    EXPECT_EQ(exDistance, 0);
}

TEST_F(GrabTool, APresetChangesTheSlidersAndTheOptionsFollowAtTheNextSet)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    // A preset only moves the panel's sliders; choice 1 is Ease In, which sets them to 100 and 0,
    // while exSlider1_Grab stays 0 until some later set copies the options.
    ASSERT_TRUE(p.popupCommand(ID_PRESETS, 1)); // Ease In
    EXPECT_EQ(p.valueInt(ID_SLIDER1), 100);
    EXPECT_EQ(p.valueInt(ID_SLIDER2), 0);
    EXPECT_EQ(exSlider1_Grab, 0);
    // Any accepted set copies every panel value, so setting Fix is what carries Slider1's 100 into
    // its global.
    EXPECT_EQ(p.setInt(ID_FIX, 0), 1);
    EXPECT_EQ(exSlider1_Grab, 100);
}

TEST_F(GrabTool, ResetRestoresDefaultsButKeepsBrushResizing)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    p.setInt(ID_RESIZING, 1);
    p.setDouble(ID_RADIUS, 4);
    p.setInt(ID_OPERATION, 1);
    p.setInt(ID_FALLOFF, 0);
    p.setInt(ID_SLIDER1, 90);
    p.setInt(ID_SLIDER2, 10);
    p.setInt(ID_MAINTAIN, 1);
    p.setInt(ID_STIFFNESS, 10);
    p.setInt(ID_FIX, 1);
    // The values set above all differ from the defaults, so the reset has to change each of them
    // except Brush Resizing.
    tool.event(VH_EVCODE_RESET);
    EXPECT_EQ(tool.test(), 0x1000000);
    EXPECT_EQ(tool.dirty(), VH_DIRTY_REDRAW);
    // Brush Resizing and its global keep the 1 set before the reset; every other control returns
    // to the values of restoreDefaultOptions.
    EXPECT_EQ(p.valueInt(ID_RESIZING), 1);
    EXPECT_EQ(exResizeType, 1);
    EXPECT_EQ(p.valueDouble(ID_RADIUS), 1.5);
    EXPECT_EQ(p.valueInt(ID_OPERATION), 0);
    EXPECT_EQ(p.valueInt(ID_FALLOFF), 1);
    EXPECT_EQ(p.valueInt(ID_SLIDER1), 0);
    EXPECT_EQ(p.valueInt(ID_SLIDER2), 0);
    EXPECT_EQ(p.valueInt(ID_MAINTAIN), 0);
    EXPECT_EQ(p.valueInt(ID_STIFFNESS), 60);
    EXPECT_EQ(p.valueInt(ID_FIX), 0);
    EXPECT_EQ(exSSliderVal_Grab, 60);
    EXPECT_EQ(exDistance, 1.5);
}

} // namespace
