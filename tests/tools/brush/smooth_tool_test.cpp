// VRK Smooth driven through the stand-in host's panels and drawing: its
// panel, option handling, drags and what they draw.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/frame/activations.h"
#include "core/frame/options.h"
#include "host/core/host.h"
#include "settings_file.h"

namespace {

// The value tool.test() is expected to return after a press, a reset, an end or a release; the
// tests only compare it for equality.
constexpr int kHighBits = 0x1000000;
constexpr double kPixel = 0.01;
constexpr int kView = 1;

// Control ids of the panel, numbered up from ID_VERSION, so ID_RELAX is 0x8007 and 0x8008 is the
// first id the panel does not know.
enum : unsigned long { ID_VERSION = 0x8001, ID_RADIUS, ID_RESIZING, ID_FALLOFF, ID_STRENGTH, ID_FIX, ID_RELAX };

// Top view of the XZ plane: looking down -Y from y = 5, screen right +X,
// screen down +Z. delta is the displacement since the press.
VhToolEvent topEvent(double x, double z, const double press[2], int flags = 0, int dx = 0, int view = kView)
{
    // Zero-initialised, so every field not set below (the other axis components, x and z of
    // viewDir) stays 0.
    VhToolEvent e{};
    e.position[0] = x, e.position[1] = 5, e.position[2] = z;
    // The press is an (x, z) pair, so a press at (1, 1) and a cursor at (4, 5) give delta (3, 0,
    // 4), whose length 5 becomes the new radius in the radius drag test.
    e.delta[0] = x - press[0], e.delta[2] = z - press[1];
    e.viewDir[1] = -1;
    // Each screen axis spans one pixel of kPixel world units, which is also the smallest circle
    // radius the tool draws.
    e.axisH[0] = kPixel;
    e.axisV[2] = kPixel;
    e.axisThird[1] = kPixel;
    // Horizontal pixel movement, read by the strength drag: dx = -30 lowers Strength from 100 to
    // 70.
    e.dx = dx;
    e.viewIndex = view;
    e.flags = flags;
    return e;
}

// Option globals as they are before any settings file is read.
void restoreDefaultOptions()
{
    // These globals are shared by the tool and its panel, so each test starts from these values
    // whatever an earlier test set.
    exDistance = 1.5;
    exResizeType = 0;
    exFalloffMode = 1;
    exStrength_Smooth = 100;
    exBoolLockEdge_Smooth = 1;
    exBoolRelaxPoly_Smooth = 1;
}

class SmoothTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's own
        // writable buffer and the result is read back from pattern.
        std::string pattern = (std::filesystem::temp_directory_path() / "varnock-smooth-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        settingsDir = pattern;
        host.setSettingsDir(settingsDir);
        // Makes this host the one the tool's code talks to; the settings directory has to be set
        // before, since done() writes Varnock.cfg there.
        host.makeCurrent();
        // With exFirstInit at 0, activate() does not read a settings file; the strength test sets
        // it to 1 after writing one.
        exFirstInit = 0; // no settings file unless a test writes one
        restoreDefaultOptions();
    }

    void TearDown() override
    {
        // Finishing an active tool here runs done(), which writes the settings file before the
        // directory is removed.
        if (tool.active()) tool.done();
        std::error_code ec;
        std::filesystem::remove_all(settingsDir, ec);
    }

    std::string settingsPath() const { return settingsDir + "/Varnock.cfg"; }

    vhost::Panel &panel()
    {
        vhost::Panel *p = tool.panel();
        // A missing panel fails the test with an exception instead of a null dereference.
        if (!p) throw std::runtime_error("no panel");
        return *p;
    }

    std::string settingsDir;
    vhost::Host host;
    // The tool's activation entry point is registered under this server name and user name;
    // setPanelValues in the session tests refers to the same user name.
    vhost::Server server{0, VH_TOOL_CLASS, "KX7_VRK_Smooth", "VRK Smooth", VRKSmoothActivate, {}};
    vhost::Tool tool{host, server};
};

// ---- Panel and options --------------------------------------------------------------

TEST_F(SmoothTool, PanelInEnglishThenJapanese)
{
    struct Row {
        unsigned long id;
        const char *english, *japanese, *kind, *type;
    } rows[] = {
        {ID_VERSION, "Version", "バージョン", "sInfo", "string"},
        {ID_RADIUS, "Brush Radius", "ブラシ半径", "distance", "distance"},
        {ID_RESIZING, "Brush Resizing", "ブラシリサイズ", "iChoice", "integer"},
        {ID_FALLOFF, "Falloff Mode", "減衰モード", "iChoice", "integer"},
        {ID_STRENGTH, "Strength", "強さ", "iSliderText", "integer"},
        {ID_FIX, "Fix Open Edges", "開いたエッジを固定", "iBoolean", "integer"},
        {ID_RELAX, "Relax Polygons", "ポリゴンを滑らかに変形", "iBoolean", "integer"},
    };
    // The Japanese labels replace the English ones for the rest of the run.
    for (int language : {1033, 1041}) {
        // The tool is activated once per language without done() in between; the second activation
        // is expected to rebuild the panel with the new labels.
        SCOPED_TRACE(language);
        host.setLanguage(language);
        ASSERT_EQ(tool.activate(), 0);
        EXPECT_EQ(tool.help(), "VRK Smooth Tool.");
        vhost::Panel &p = panel();
        bool jp = language == 1041;
        EXPECT_EQ(p.title, "VRK Smooth");
        ASSERT_EQ(p.controls.size(), 7u);
        for (size_t i = 0; i < 7; i++) {
            const vhost::PanelControl &c = p.controls[i];
            SCOPED_TRACE(rows[i].english);
            EXPECT_EQ(c.id, rows[i].id);
            EXPECT_EQ(vhost::decodeShiftJis(c.shownLabel()), jp ? rows[i].japanese : rows[i].english);
            EXPECT_EQ(vhost::decodeShiftJis(c.dataLabel), jp ? rows[i].japanese : rows[i].english);
            EXPECT_EQ(c.kind, rows[i].kind);
            EXPECT_EQ(c.dataType, rows[i].type);
            // Dividers sit after Version, after Brush Resizing and after Relax Polygons, splitting
            // the panel into three groups.
            EXPECT_EQ(c.dividerAfter, c.id == ID_VERSION || c.id == ID_RESIZING || c.id == ID_RELAX);
        }
        auto decoded = [](const std::vector<std::string> &in) {
            std::vector<std::string> out;
            for (const std::string &s : in) out.push_back(vhost::decodeShiftJis(s));
            return out;
        };
        using Texts = std::vector<std::string>;
        EXPECT_EQ(decoded(p.control(ID_RESIZING)->choices),
                  jp ? Texts({"リセット", "保持"}) : Texts({"Reset", "Retain"}));
        EXPECT_EQ(decoded(p.control(ID_FALLOFF)->choices), jp ? Texts({"全体", "表面"}) : Texts({"Global", "Surface"}));
        EXPECT_TRUE(p.control(ID_RADIUS)->hasMin);
        EXPECT_EQ(p.control(ID_RADIUS)->minValue, 0);
        vhost::PanelControl *strength = p.control(ID_STRENGTH);
        EXPECT_TRUE(strength->hasMin && strength->hasMax);
        EXPECT_EQ(strength->minValue, 0);
        EXPECT_EQ(strength->maxValue, 150);
        // The single extra hint names ID_STRENGTH and 1 as its arguments; the test checks only its
        // token and arguments.
        ASSERT_EQ(p.otherHints.size(), 1u);
        EXPECT_EQ(p.otherHints[0].token, VH_XPH_HINT_6802);
        EXPECT_EQ(p.otherHints[0].args, (std::vector<uintptr_t>{ID_STRENGTH, 1}));

        // The panel's defaults match restoreDefaultOptions: radius 1.5, Reset resizing, falloff
        // choice 1 (Surface), Strength 100 and both booleans on.
        EXPECT_EQ(p.valueText(ID_VERSION), "1.08");
        EXPECT_EQ(p.valueDouble(ID_RADIUS), 1.5);
        EXPECT_EQ(p.valueInt(ID_RESIZING), 0);
        EXPECT_EQ(p.valueInt(ID_FALLOFF), 1);
        EXPECT_EQ(p.valueInt(ID_STRENGTH), 100);
        EXPECT_EQ(p.valueInt(ID_FIX), 1);
        EXPECT_EQ(p.valueInt(ID_RELAX), 1);
        // No value exists for the id one past ID_RELAX.
        EXPECT_EQ(p.getRaw(0x8008), nullptr);
    }
}

TEST_F(SmoothTool, SetClampsAndCopiesTheOptions)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    struct IntCase {
        unsigned long id;
        int value, stored;
        int *option;
    } ints[] = {
        {ID_STRENGTH, 200, 150, &exStrength_Smooth}, {ID_STRENGTH, -5, 0, &exStrength_Smooth},
        {ID_STRENGTH, 75, 75, &exStrength_Smooth},   {ID_RESIZING, 1, 1, &exResizeType},
        {ID_FALLOFF, 0, 0, &exFalloffMode},          {ID_FIX, 0, 0, &exBoolLockEdge_Smooth},
        {ID_RELAX, 0, 0, &exBoolRelaxPoly_Smooth},
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(p.setInt(c.id, c.value), 1);
        EXPECT_EQ(p.valueInt(c.id), c.stored);
        EXPECT_EQ(*c.option, c.stored);
    }
    struct RadiusCase {
        double value, stored;
    } radii[] = {{-1, 0}, {2.5, 2.5}, {NAN, 0}, {0, 0}};
    for (const RadiusCase &c : radii) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(p.setDouble(ID_RADIUS, c.value), 1);
        EXPECT_EQ(p.valueDouble(ID_RADIUS), c.stored);
        EXPECT_EQ(exDistance, c.stored);
    }
    // The version text is read-only; unknown ids store nothing.
    exDistance = 7;
    // The panel still holds radius 0 from the last radius case, so this copy sets exDistance from
    // 7 back to 0 even though the version text is unchanged.
    EXPECT_EQ(p.setString(ID_VERSION, "9.99"), 1);
    EXPECT_EQ(p.valueText(ID_VERSION), "1.08");
    EXPECT_EQ(exDistance, 0); // every known id copies the options
    // An unknown id returns 0, while every known id returns 1.
    EXPECT_EQ(p.setInt(0x8008, 1), 0);
}

TEST_F(SmoothTool, ResetRestoresDefaultsButKeepsBrushResizing)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    p.setInt(ID_RESIZING, 1);
    p.setDouble(ID_RADIUS, 4);
    p.setInt(ID_STRENGTH, 20);
    p.setInt(ID_FALLOFF, 0);
    p.setInt(ID_FIX, 0);
    p.setInt(ID_RELAX, 0);
    const double press[2] = {0, 0};
    VhToolEvent e = topEvent(0, 0, press);
    // Reset is sent during a stroke, after the press; it asks only for a redraw.
    tool.down(&e);
    tool.event(VH_EVCODE_RESET);
    EXPECT_EQ(tool.test(), kHighBits);
    EXPECT_EQ(tool.dirty(), VH_DIRTY_REDRAW);
    // Brush Resizing keeps the 1 set above while every other control returns to its default.
    EXPECT_EQ(p.valueInt(ID_RESIZING), 1);
    EXPECT_EQ(exResizeType, 1);
    EXPECT_EQ(p.valueDouble(ID_RADIUS), 1.5);
    EXPECT_EQ(p.valueInt(ID_STRENGTH), 100);
    EXPECT_EQ(p.valueInt(ID_FALLOFF), 1);
    EXPECT_EQ(p.valueInt(ID_FIX), 1);
    EXPECT_EQ(p.valueInt(ID_RELAX), 1);
    EXPECT_EQ(exDistance, 1.5);
    EXPECT_EQ(exStrength_Smooth, 100);
    // The stroke is over: a move asks for nothing.
    tool.draw(kView);
    // After the reset, a move of the same stroke leaves tool.test() at its idle value.
    tool.move(&e);
    EXPECT_EQ(tool.test(), kHighBits);
    tool.event(2); // other codes are ignored
    EXPECT_EQ(p.valueInt(ID_RESIZING), 1);
}

TEST_F(SmoothTool, EndWritesTheOptionsAndDoneTheSettingsFile)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    p.setDouble(ID_RADIUS, 2.25);
    p.setInt(ID_STRENGTH, 140);
    p.setInt(ID_RESIZING, 1);
    p.setInt(ID_RELAX, 0);
    // Another tool may have changed the store since; End puts this tool's back.
    exDistance = 9;
    exStrength_Smooth = 3;
    exResizeType = 0;
    exBoolRelaxPoly_Smooth = 1;
    // end() copies the panel's values into the globals, overwriting what another tool stored in
    // the meantime, and it asks for no redraw.
    tool.end(1);
    EXPECT_EQ(tool.test(), kHighBits);
    EXPECT_EQ(tool.dirty(), VH_DIRTY_NONE);
    EXPECT_EQ(exDistance, 2.25);
    EXPECT_EQ(exStrength_Smooth, 140);
    EXPECT_EQ(exResizeType, 1);
    EXPECT_EQ(exBoolRelaxPoly_Smooth, 0);

    // The settings file is written only by done(), not by end().
    EXPECT_FALSE(std::filesystem::exists(settingsPath()));
    tool.done();
    EXPECT_EQ(tool.dirty(), VH_DIRTY_NONE);
    auto records = vhtest::readSettingsFile(settingsPath());
    // The file holds 41 records, with the options of other tools alongside this tool's; the radius
    // record is type 1, a float, so 2.25 survives exactly.
    ASSERT_EQ(records.size(), 41u);
    EXPECT_EQ(records["BSiz"].type, 1);
    EXPECT_EQ(vhtest::settingsFloat(records["BSiz"].bits), 2.25f);
    EXPECT_EQ(records["StrS"].bits, 140u);
    EXPECT_EQ(records["RSTy"].bits, 1u);
    EXPECT_EQ(records["bRPS"].bits, 0u);
    // Fix Open Edges and Falloff Mode were never changed, so their records keep the defaults 1 and
    // 1.
    EXPECT_EQ(records["bLES"].bits, 1u);
    EXPECT_EQ(records["FOmd"].bits, 1u);
}

TEST_F(SmoothTool, StrengthFromTheSettingsFileIsBroughtIntoRange)
{
    for (int32_t stored : {500, -40, 150}) {
        SCOPED_TRACE(stored);
        // Each round overwrites the file with a single Strength record and sets exFirstInit so
        // that activate() reads it.
        std::ofstream(settingsPath(), std::ios::binary) << vhtest::settingsFileWith({{"StrS", stored}});
        exFirstInit = 1;
        ASSERT_EQ(tool.activate(), 0);
        // Out-of-range values are clamped on load, so 500 becomes 150 and -40 becomes 0, while 150
        // is kept.
        int expected = stored < 0 ? 0 : stored > 150 ? 150 : stored;
        EXPECT_EQ(panel().valueInt(ID_STRENGTH), expected);
        EXPECT_EQ(exStrength_Smooth, expected);
    }
}

// ---- Drags and drawing --------------------------------------------------------------

TEST_F(SmoothTool, RadiusDragDrawsTheCircleOnlyInThePressView)
{
    ASSERT_EQ(tool.activate(), 0);
    const double press[2] = {1, 1};
    // A press with the alternate flag alone starts a radius drag.
    VhToolEvent e = topEvent(1, 1, press, VH_EVF_ALTERNATE);
    EXPECT_EQ(tool.down(&e), 1);
    EXPECT_EQ(tool.test(), kHighBits);
    // The circle is drawn only in the view the press came from, so another view index draws
    // nothing.
    tool.draw(kView + 1);
    EXPECT_TRUE(host.drawCalls().empty());
    tool.draw(kView);
    // Reset starts at one pixel, and a circle never draws smaller than that.
    ASSERT_EQ(host.drawCalls().size(), 65u);
    for (const vhost::DrawCall &c : host.drawCalls()) EXPECT_NEAR(std::hypot(c.pos[0] - 1, c.pos[2] - 1), kPixel, 1e-6);
    host.clearDrawCalls();
    e = topEvent(4, 5, press);
    tool.move(&e);
    EXPECT_EQ(panel().valueDouble(ID_RADIUS), 5);
    EXPECT_EQ(exDistance, 5);
    tool.draw(kView);
    ASSERT_EQ(host.drawCalls().size(), 65u);
    // Point 1 of the loop is checked against the new radius 5 taken from the drag distance.
    EXPECT_NEAR(std::hypot(host.drawCalls()[1].pos[0] - 1, host.drawCalls()[1].pos[2] - 1), 5, 1e-5);
    tool.up(&e);
    EXPECT_EQ(tool.test(), kHighBits);
}

TEST_F(SmoothTool, StrengthDragChangesItsOwnStrength)
{
    ASSERT_EQ(tool.activate(), 0);
    const double press[2] = {0, 0};
    // The alternate flag together with the modifier flag starts a strength drag instead of a
    // radius drag.
    VhToolEvent e = topEvent(0, 0, press, VH_EVF_ALTERNATE | VH_EVF_MODIFIER);
    tool.down(&e);
    tool.draw(kView);
    host.clearDrawCalls();
    e = topEvent(0, 0, press, 0, -30);
    tool.move(&e);
    // Strength changes by dx, giving 100 - 30 = 70; the radius keeps 1.5.
    EXPECT_EQ(panel().valueInt(ID_STRENGTH), 70);
    EXPECT_EQ(exStrength_Smooth, 70);
    EXPECT_EQ(panel().valueDouble(ID_RADIUS), 1.5);
    tool.draw(kView);
    std::vector<std::string> texts;
    for (const vhost::DrawCall &c : host.drawCalls())
        if (c.kind == vhost::DrawCall::Text) texts.push_back(c.text);
    // The drag draws a single text call with the new strength, ending in a space.
    EXPECT_EQ(texts, std::vector<std::string>{"Strength: 70 "});
    tool.up(&e);
    EXPECT_EQ(tool.test(), kHighBits);
}

} // namespace
