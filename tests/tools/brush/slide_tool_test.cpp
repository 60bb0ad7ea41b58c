// VRK Slide driven through the stand-in host's panels and drawing: its
// panel, option handling, thumbnails, drags and what they draw.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frame/activations.h"
#include "core/frame/options.h"
#include "host/core/host.h"

namespace {

// tool.test() returns exactly this value in these tests once a stroke has ended or been reset and
// the tool asks for nothing more.
constexpr int kHighBits = 0x1000000;
// One screen pixel in world units along each view axis, so a drag from x = 1 to x = 3 spans (3 -
// 1) / 0.01 = 200 pixels, the dx passed in the strength drag.
constexpr double kPixel = 0.01;
// The view every event comes from; drawing for any other index, such as kView + 1, draws nothing.
constexpr int kView = 1;

// Ids count up from 0x8001, so ID_STIFFNESS is 0x800d and 0x800e is the first id past the last
// control. This order differs from the panel's order, where Curve and Presets come before the
// sliders.
enum : unsigned long {
    ID_VERSION = 0x8001,
    ID_RADIUS,
    ID_RESIZING,
    ID_MODE,
    ID_SLIDER1,
    ID_SLIDER2,
    ID_PRESETS,
    ID_CURVE,
    ID_SMOOTH,
    ID_WRINKLES,
    ID_WRINKLE_PIC,
    ID_WIDTH,
    ID_STIFFNESS,
};

// Top view of the XZ plane: looking down -Y, screen right +X, screen down +Z.
VhToolEvent topEvent(double x, double z, const double press[2], int flags = 0, int dx = 0, int view = kView)
{
    // Zero-initialised, so fields not set here stay 0. The delta is measured from the press point:
    // topEvent(3, 1, {1, 1}) gives a delta of (2, 0, 0).
    VhToolEvent e{};
    e.position[0] = x, e.position[1] = 5, e.position[2] = z;
    e.delta[0] = x - press[0], e.delta[2] = z - press[1];
    e.viewDir[1] = -1;
    e.axisH[0] = kPixel;
    e.axisV[2] = kPixel;
    e.axisThird[1] = kPixel;
    e.dx = dx;
    e.viewIndex = view;
    e.flags = flags;
    return e;
}

// The option globals as they are before any settings file is read.
void restoreDefaultOptions()
{
    // These are the values the panel shows by default: radius 1.5, Width 35
    // (exWrnkSliderVal_Slide) and Stiffness 40 (exSSliderVal_Slide).
    exDistance = 1.5;
    exResizeType = 0;
    exFalloffMode = 1;
    exStrength_Smooth = 100;
    exMethodType_Slide = 0;
    exBoolSmooth_Slide = 1;
    exSlider1_Slide = 0;
    exSlider2_Slide = 0;
    exMakeWrinkles_Slide = 0;
    exSSliderVal_Slide = 40;
    exWrnkSliderVal_Slide = 35;
}

class SlideTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so it writes through &pattern[0]. Each
        // test gets its own settings directory, which TearDown deletes.
        std::string pattern = (std::filesystem::temp_directory_path() / "varnock-slide-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        settingsDir = pattern;
        host.setSettingsDir(settingsDir);
        host.makeCurrent();
        exFirstInit = 0; // no settings file
        // The globals are reset on every run, so options changed by one test never leak into the
        // next.
        restoreDefaultOptions();
    }

    void TearDown() override
    {
        // A test that ends with the tool still active, including one stopped by a failed
        // assertion, is closed before its directory goes.
        if (tool.active()) tool.done();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(settingsDir, ec);
    }

    vhost::Panel &panel()
    {
        // The panel is fetched once and cached in made; the language test clears made so each
        // language fetches its own. A null panel throws instead of being dereferenced.
        if (!made) made = tool.panel();
        if (!made) throw std::runtime_error("no panel");
        return *made;
    }

    std::string settingsDir;
    vhost::Host host;
    // Registers the tool class under its internal name and title, with VRKSlideActivate as the
    // activation entry.
    vhost::Server server{0, VH_TOOL_CLASS, "KX7_VRK_Slide", "VRK Slide", VRKSlideActivate, {}};
    vhost::Tool tool{host, server};
    vhost::Panel *made = nullptr;
};

// ---- Panel and options ----------------------------------------------------------------

TEST_F(SlideTool, PanelInEnglishThenJapanese)
{
    // Rows follow the panel's control order, so rows[i] is checked against controls[i]. kind and
    // type are compared as strings with the control's kind and dataType.
    struct Row {
        unsigned long id;
        const char *english, *japanese, *kind, *type; // type null: no value
    } rows[] = {
        {ID_VERSION, "Version", "バージョン", "sInfo", "string"},
        {ID_RADIUS, "Brush Radius", "ブラシ半径", "distance", "distance"},
        {ID_RESIZING, "Brush Resizing", "ブラシリサイズ", "iChoice", "integer"},
        {ID_MODE, "Sliding Mode", "スライド方法", "iChoice", "integer"},
        {ID_CURVE, "Curve", "Curve", "dThumbnail", "integer"},
        {ID_PRESETS, "Presets", "プリセット", "vPopCmd", nullptr},
        {ID_SLIDER1, "", "", "iSlider", "integer"},
        {ID_SLIDER2, "", "", "iSlider", "integer"},
        {ID_SMOOTH, "Smooth Sliding", "滑らかにスライド", "iBoolean", "integer"},
        {ID_WRINKLE_PIC, "Wrinkle", "Wrinkle", "dThumbnail", "integer"},
        {ID_WRINKLES, "Make Wrinkles", "しわを作る", "iBoolean", "integer"},
        {ID_WIDTH, "Width", "幅", "iSliderText", "integer"},
        {ID_STIFFNESS, "Stiffness", "硬さ", "iSliderText", "integer"},
    };
    // Converts each Shift-JIS choice so it compares equal to the UTF-8 literals below.
    auto decoded = [](const std::vector<std::string> &in) {
        std::vector<std::string> out;
        for (const std::string &s : in) out.push_back(vhost::decodeShiftJis(s));
        return out;
    };
    using Texts = std::vector<std::string>;
    // The Japanese labels replace the English ones for the rest of the run.
    for (int language : {1033, 1041}) {
        SCOPED_TRACE(language);
        host.setLanguage(language);
        made = nullptr;
        ASSERT_EQ(tool.activate(), 0);
        EXPECT_EQ(tool.help(), "VRK Slide Tool.");
        vhost::Panel &p = panel();
        const bool jp = language == 1041;
        EXPECT_EQ(p.title, "VRK Slide");
        ASSERT_EQ(p.controls.size(), 13u);
        for (size_t i = 0; i < 13; i++) {
            const vhost::PanelControl &c = p.controls[i];
            SCOPED_TRACE(rows[i].english);
            EXPECT_EQ(c.id, rows[i].id);
            EXPECT_EQ(vhost::decodeShiftJis(c.shownLabel()), jp ? rows[i].japanese : rows[i].english);
            EXPECT_EQ(c.kind, rows[i].kind);
            EXPECT_EQ(c.hasData, rows[i].type != nullptr);
            if (rows[i].type) {
                EXPECT_EQ(c.dataType, rows[i].type);
            }
            // Only these six controls carry a divider after them; every other control must have
            // none.
            const bool divider = c.id == ID_VERSION || c.id == ID_RESIZING || c.id == ID_MODE || c.id == ID_SLIDER2 ||
                                 c.id == ID_SMOOTH || c.id == ID_STIFFNESS;
            EXPECT_EQ(c.dividerAfter, divider);
        }
        EXPECT_EQ(decoded(p.control(ID_RESIZING)->choices),
                  jp ? Texts({"リセット", "保持"}) : Texts({"Reset", "Retain"}));
        EXPECT_EQ(decoded(p.control(ID_MODE)->choices),
                  jp ? Texts({"投影", "表面"}) : Texts({"Projection", "Surface"}));
        EXPECT_EQ(decoded(p.control(ID_PRESETS)->choices),
                  jp ? Texts({"リニア", "イーズイン", "イーズアウト", "スムース"})
                     : Texts({"Linear", "Ease In", "Ease Out", "Smooth"}));
        // All four sliders range from 0 to 100, which is why a Width of 150 is stored as 100 in
        // the next test.
        for (unsigned long id : {ID_SLIDER1, ID_SLIDER2, ID_WIDTH, ID_STIFFNESS}) {
            EXPECT_TRUE(p.control(id)->hasMin && p.control(id)->hasMax) << id;
            EXPECT_EQ(p.control(id)->minValue, 0);
            EXPECT_EQ(p.control(id)->maxValue, 100);
        }
        // Both thumbnails are drawn when the panel shows; the sliders and
        // Width redraw theirs.
        EXPECT_EQ(p.control(ID_CURVE)->thumbnail.pixelsDrawn, 81 * 61);
        EXPECT_GT(p.control(ID_WRINKLE_PIC)->thumbnail.pixelsDrawn, 0);
        EXPECT_EQ(p.control(ID_SLIDER1)->links, std::vector<unsigned long>{ID_CURVE});
        EXPECT_EQ(p.control(ID_SLIDER2)->links, std::vector<unsigned long>{ID_CURVE});
        EXPECT_EQ(p.control(ID_WIDTH)->links, std::vector<unsigned long>{ID_WRINKLE_PIC});
        // Make Wrinkles enables Width and Stiffness.
        EXPECT_FALSE(p.enabled(ID_WIDTH));
        EXPECT_FALSE(p.enabled(ID_STIFFNESS));
        // setInt returns 1 when the value is accepted. Setting it back to 0 keeps the later value
        // checks at their defaults.
        EXPECT_EQ(p.setInt(ID_WRINKLES, 1), 1);
        EXPECT_TRUE(p.enabled(ID_WIDTH));
        EXPECT_TRUE(p.enabled(ID_STIFFNESS));
        EXPECT_EQ(p.setInt(ID_WRINKLES, 0), 1);

        // Version is a fixed text. Curve and Presets hold no value, so getRaw gives null for them.
        EXPECT_EQ(p.valueText(ID_VERSION), "1.08");
        EXPECT_EQ(p.valueDouble(ID_RADIUS), 1.5);
        EXPECT_EQ(p.valueInt(ID_MODE), 0);
        EXPECT_EQ(p.valueInt(ID_SMOOTH), 1);
        EXPECT_EQ(p.valueInt(ID_WIDTH), 35);
        EXPECT_EQ(p.valueInt(ID_STIFFNESS), 40);
        EXPECT_EQ(p.getRaw(ID_CURVE), nullptr);
        EXPECT_EQ(p.getRaw(ID_PRESETS), nullptr);
        tool.done();
    }
}

TEST_F(SlideTool, SetClampsAndCopiesEveryOption)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    // value is what is sent; stored is what the panel keeps and what the option global must hold
    // afterwards, for example 150 becomes 100 and -3 becomes 0.
    struct IntCase {
        unsigned long id;
        int value, stored;
        int *option;
    } ints[] = {
        {ID_WIDTH, 150, 100, &exWrnkSliderVal_Slide},
        {ID_WIDTH, -3, 0, &exWrnkSliderVal_Slide},
        {ID_STIFFNESS, 101, 100, &exSSliderVal_Slide},
        {ID_STIFFNESS, 35, 35, &exSSliderVal_Slide},
        {ID_RESIZING, 1, 1, &exResizeType},
        {ID_MODE, 1, 1, &exMethodType_Slide},
        {ID_SLIDER1, 70, 70, &exSlider1_Slide},
        {ID_SLIDER2, 20, 20, &exSlider2_Slide},
        {ID_SMOOTH, 0, 0, &exBoolSmooth_Slide},
        {ID_WRINKLES, 1, 1, &exMakeWrinkles_Slide},
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(p.setInt(c.id, c.value), 1);
        EXPECT_EQ(p.valueInt(c.id), c.stored);
        EXPECT_EQ(*c.option, c.stored);
    }
    // A negative radius is clamped to 0 in both the panel and exDistance.
    EXPECT_EQ(p.setDouble(ID_RADIUS, -1), 1);
    EXPECT_EQ(p.valueDouble(ID_RADIUS), 0);
    EXPECT_EQ(exDistance, 0);
    // Unknown ids store and copy nothing; the version text stays.
    exDistance = 7;
    EXPECT_EQ(p.setInt(ID_CURVE, 1), 0);
    EXPECT_EQ(p.setInt(0x800e, 1), 0);
    EXPECT_EQ(exDistance, 7);
    EXPECT_EQ(p.setString(ID_VERSION, "9.99"), 1);
    EXPECT_EQ(p.valueText(ID_VERSION), "1.08");
    EXPECT_EQ(exDistance, 0);
}

TEST_F(SlideTool, APresetRedrawsTheCurveButTheOptionsFollowOnlyAtTheNextSet)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    const vhost::Thumbnail &curve = p.control(ID_CURVE)->thumbnail;
    unsigned char rgb[3];
    // Smooth (0, 0): half-way out the curve's edge is at row 30.
    ASSERT_TRUE(curve.pixel(20, 40, rgb));
    EXPECT_EQ(rgb[0], 176);
    // Choice index 2 is Ease Out. It sets Slider1 to 0 and Slider2 to 100 in the panel only.
    ASSERT_TRUE(p.popupCommand(ID_PRESETS, 2)); // Ease Out: (1 - t)^2, the edge at row 45
    EXPECT_EQ(p.valueInt(ID_SLIDER1), 0);
    EXPECT_EQ(p.valueInt(ID_SLIDER2), 100);
    ASSERT_TRUE(curve.pixel(20, 40, rgb));
    EXPECT_EQ(rgb[0], 128);
    // exSlider2_Slide stays 0 until some other accepted set, here Smooth, copies all panel values
    // into the globals.
    EXPECT_EQ(exSlider2_Slide, 0);
    EXPECT_EQ(p.setInt(ID_SMOOTH, 0), 1);
    EXPECT_EQ(exSlider2_Slide, 100);
}

TEST_F(SlideTool, WrinkleThumbnailStaysInsideAnyArea)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    const vhost::Thumbnail &pic = p.control(ID_WRINKLE_PIC)->thumbnail;
    struct Area {
        int w, h;
    };
    // The sizes include 1 x 1, one-column and wide, flat areas. For each one, every pixel is drawn
    // exactly once and none land outside the area.
    for (const Area &a : {Area{81, 61}, Area{120, 10}, Area{40, 23}, Area{1, 30}, Area{1, 1}, Area{5, 2}}) {
        SCOPED_TRACE(testing::Message() << a.w << "x" << a.h);
        ASSERT_TRUE(p.drawThumbnail(ID_WRINKLE_PIC, a.w, a.h));
        EXPECT_EQ(pic.pixelsOutside, 0);
        EXPECT_EQ(pic.pixelsDrawn, (long)a.w * a.h);
    }
    // One column wide: the column of weight 0, on the rest line 5 rows
    // below the middle.
    ASSERT_TRUE(p.drawThumbnail(ID_WRINKLE_PIC, 1, 30));
    unsigned char one[3];
    ASSERT_TRUE(pic.pixel(0, 18, one));
    EXPECT_EQ(one[0], 48);
    ASSERT_TRUE(pic.pixel(0, 19, one));
    EXPECT_EQ(one[0], 32);
    ASSERT_TRUE(pic.pixel(0, 20, one));
    EXPECT_EQ(one[0], 100);
    // 81 x 61 with Make Wrinkles off: the first column (weight 0, on the
    // rest line at row 35) is dark above, the curve at row 35 only when its
    // neighbour lies no lower, light below.
    ASSERT_TRUE(p.drawThumbnail(ID_WRINKLE_PIC, 81, 61));
    unsigned char rgb[3];
    ASSERT_TRUE(pic.pixel(0, 34, rgb));
    EXPECT_EQ(rgb[0], 48);
    ASSERT_TRUE(pic.pixel(0, 35, rgb));
    EXPECT_EQ(rgb[0], 32);
    ASSERT_TRUE(pic.pixel(0, 60, rgb));
    EXPECT_EQ(rgb[0], 100);
    // Make Wrinkles redraws it in the brighter greys.
    EXPECT_EQ(p.setInt(ID_WRINKLES, 1), 1);
    ASSERT_TRUE(pic.pixel(0, 34, rgb));
    EXPECT_EQ(rgb[0], 128);
    ASSERT_TRUE(pic.pixel(0, 60, rgb));
    EXPECT_EQ(rgb[0], 176);
}

TEST_F(SlideTool, ResetRestoresDefaultsButKeepsBrushResizing)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    // Every option is moved off its default, and a stroke is started with down so that the reset
    // arrives in the middle of it.
    p.setInt(ID_RESIZING, 1);
    p.setDouble(ID_RADIUS, 4);
    p.setInt(ID_MODE, 1);
    p.setInt(ID_SLIDER1, 90);
    p.setInt(ID_SMOOTH, 0);
    p.setInt(ID_WRINKLES, 1);
    p.setInt(ID_WIDTH, 80);
    p.setInt(ID_STIFFNESS, 10);
    const double press[2] = {0, 0};
    VhToolEvent e = topEvent(0, 0, press);
    tool.down(&e);
    // The reset ends the stroke: test() gives kHighBits and dirty() asks for a redraw.
    tool.event(VH_EVCODE_RESET);
    EXPECT_EQ(tool.test(), kHighBits);
    EXPECT_EQ(tool.dirty(), VH_DIRTY_REDRAW);
    // Resizing keeps 1 in both the panel and exResizeType, while every other option returns to the
    // value set in restoreDefaultOptions.
    EXPECT_EQ(p.valueInt(ID_RESIZING), 1);
    EXPECT_EQ(exResizeType, 1);
    EXPECT_EQ(p.valueDouble(ID_RADIUS), 1.5);
    EXPECT_EQ(p.valueInt(ID_MODE), 0);
    EXPECT_EQ(p.valueInt(ID_SLIDER1), 0);
    EXPECT_EQ(p.valueInt(ID_SMOOTH), 1);
    EXPECT_EQ(p.valueInt(ID_WRINKLES), 0);
    EXPECT_EQ(p.valueInt(ID_WIDTH), 35);
    EXPECT_EQ(p.valueInt(ID_STIFFNESS), 40);
    EXPECT_EQ(exWrnkSliderVal_Slide, 35);
    EXPECT_EQ(exSSliderVal_Slide, 40);
    // The stroke is over: a move asks for nothing.
    tool.draw(kView);
    tool.move(&e);
    EXPECT_EQ(tool.test(), kHighBits);
}

// ---- Drags and drawing ----------------------------------------------------------------

TEST_F(SlideTool, StrengthDragStopsAt150)
{
    ASSERT_EQ(tool.activate(), 0);
    const double press[2] = {1, 1};
    // Alternate and modifier together select the strength drag, and down accepts it with 1.
    VhToolEvent e = topEvent(1, 1, press, VH_EVF_ALTERNATE | VH_EVF_MODIFIER);
    EXPECT_EQ(tool.down(&e), 1);
    tool.draw(kView);
    // The move carries dx 200. Starting from the default 100, strength stops at 150 rather than
    // going higher.
    e = topEvent(3, 1, press, VH_EVF_ALTERNATE | VH_EVF_MODIFIER, 200);
    tool.move(&e);
    EXPECT_EQ(exStrength_Smooth, 150);
    host.clearDrawCalls();
    tool.draw(kView);
    bool label = false;
    // The label carries a trailing space, and only an exact match counts.
    for (const vhost::DrawCall &c : host.drawCalls()) label = label || c.text == "Strength: 150 ";
    EXPECT_TRUE(label);
    // Releasing ends the drag, so test() returns kHighBits.
    tool.up(&e);
    EXPECT_EQ(tool.test(), kHighBits);
}

TEST_F(SlideTool, TheCircleShowsWhileResizingAndSmoothingButNotWhileSliding)
{
    ASSERT_EQ(tool.activate(), 0);
    const double press[2] = {1, 1};
    struct Case {
        const char *name;
        int flags;
        bool circle; // also: the release asks for a redraw
    };
    // No flag slides, alternate resizes and modifier uses the smoothing brush.
    for (const Case &c : {Case{"slide", 0, false}, Case{"resize", VH_EVF_ALTERNATE, true},
                          Case{"smoothing brush", VH_EVF_MODIFIER, true}}) {
        SCOPED_TRACE(c.name);
        VhToolEvent e = topEvent(1, 1, press, c.flags);
        tool.down(&e);
        host.clearDrawCalls();
        // Drawing for another view adds no draw calls, whichever drag is active.
        tool.draw(kView + 1);
        EXPECT_TRUE(host.drawCalls().empty());
        tool.draw(kView);
        // Resizing and smoothing draw the circle as 65 calls on kView; sliding draws nothing.
        EXPECT_EQ(host.drawCalls().size(), c.circle ? 65u : 0u);
        tool.up(&e);
        EXPECT_EQ(tool.dirty(), c.circle ? VH_DIRTY_REDRAW : VH_DIRTY_NONE);
        // The release is drawn once before the next case presses again.
        tool.draw(kView);
    }
}

} // namespace
