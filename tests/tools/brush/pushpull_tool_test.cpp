// VRK Push/Pull's panel, options and drags through the stand-in host: the
// panel in both languages, what a panel set stores, the event reset, the
// radius drag that also picks the Operation with its label, and the
// Strength bar of both Grab and Push/Pull.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/frame/activations.h"
#include "core/frame/options.h"
#include "host/core/host.h"

namespace {

enum : unsigned long {
    ID_VERSION = 0x8001,
    ID_RADIUS,
    ID_RESIZING,
    ID_OPERATION,
    ID_FALLOFF,
    ID_STRENGTH,
};

constexpr double kPixel = 0.01;
constexpr int kView = 1;

// Top view of the XZ plane: looking down -Y, screen right +X, screen down +Z.
VhToolEvent topEvent(double x, double z, const double press[2], int flags = 0, int dx = 0)
{
    VhToolEvent e{};
    e.position[0] = x, e.position[1] = 0, e.position[2] = z;
    e.delta[0] = x - press[0], e.delta[2] = z - press[1];
    e.viewDir[1] = -1;
    e.axisH[0] = kPixel;
    e.axisV[2] = kPixel;
    e.axisThird[1] = kPixel;
    e.dx = dx;
    e.viewIndex = kView;
    e.flags = flags;
    return e;
}

// The option globals as they are before any settings file is read.
void restoreDefaultOptions()
{
    exDistance = 1.5;
    exResizeType = 0;
    exFalloffMode = 1;
    exStrength_Smooth = 100;
    exOperation_PushPull = 1;
    exStrength_PushPull = 20;
    exOperation_Grab = 0;
    exSSliderVal_Grab = 60;
}

class BrushToolPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnock-pushpull-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        settingsDir = pattern;
        host.setSettingsDir(settingsDir);
        host.makeCurrent();
        exFirstInit = 0; // no settings file
        restoreDefaultOptions();
    }

    void TearDown() override
    {
        if (tool.active()) tool.done();
        if (grab.active()) grab.done();
        std::error_code ec;
        std::filesystem::remove_all(settingsDir, ec);
    }

    vhost::Panel &panel()
    {
        if (!made) made = tool.panel();
        if (!made) throw std::runtime_error("no panel");
        return *made;
    }

    // The texts drawn by the latest draw in the view of the presses.
    std::vector<std::string> textsDrawn(vhost::Tool &t)
    {
        host.clearDrawCalls();
        t.draw(kView);
        std::vector<std::string> out;
        for (const vhost::DrawCall &c : host.drawCalls())
            if (!c.text.empty()) out.push_back(c.text);
        return out;
    }

    std::string settingsDir;
    vhost::Host host;
    vhost::Server server{0, VH_TOOL_CLASS, "KX7_VRK_PushPull", "VRK Push/Pull", VRKPushPullActivate, {}};
    vhost::Tool tool{host, server};
    vhost::Server grabServer{0, VH_TOOL_CLASS, "KX7_VRK_Grab", "VRK Grab", VRKGrabActivate, {}};
    vhost::Tool grab{host, grabServer};
    vhost::Panel *made = nullptr;
};

using PushPullTool = BrushToolPanel;

TEST_F(PushPullTool, PanelInEnglishThenJapanese)
{
    struct Row {
        unsigned long id;
        const char *english, *japanese, *kind;
    } rows[] = {
        {ID_VERSION, "Version", "バージョン", "sInfo"},
        {ID_RADIUS, "Brush Radius", "ブラシ半径", "distance"},
        {ID_RESIZING, "Brush Resizing", "ブラシリサイズ", "iChoice"},
        {ID_OPERATION, "Operation", "操作", "iChoice"},
        {ID_FALLOFF, "Falloff Mode", "減衰モード", "iChoice"},
        {ID_STRENGTH, "Strength", "強さ", "iSliderText"},
    };
    auto decoded = [](const std::vector<std::string> &in) {
        std::vector<std::string> out;
        for (const std::string &s : in) out.push_back(vhost::decodeShiftJis(s));
        return out;
    };
    using Texts = std::vector<std::string>;
    for (int language : {1033, 1041}) {
        SCOPED_TRACE(language);
        host.setLanguage(language);
        made = nullptr;
        ASSERT_EQ(tool.activate(), 0);
        EXPECT_EQ(tool.help(), "VRK Push/Pull Tool.");
        vhost::Panel &p = panel();
        const bool jp = language == 1041;
        EXPECT_EQ(p.title, "VRK Push Pull");
        ASSERT_EQ(p.controls.size(), 6u);
        for (size_t i = 0; i < 6; i++) {
            const vhost::PanelControl &c = p.controls[i];
            SCOPED_TRACE(rows[i].english);
            EXPECT_EQ(c.id, rows[i].id);
            EXPECT_EQ(vhost::decodeShiftJis(c.shownLabel()), jp ? rows[i].japanese : rows[i].english);
            EXPECT_EQ(c.kind, rows[i].kind);
            const bool divider =
                c.id == ID_VERSION || c.id == ID_RESIZING || c.id == ID_OPERATION || c.id == ID_STRENGTH;
            EXPECT_EQ(c.dividerAfter, divider);
        }
        EXPECT_EQ(decoded(p.control(ID_OPERATION)->choices),
                  jp ? Texts({"凹ませる", "膨らませる"}) : Texts({"Push", "Pull"}));
        EXPECT_EQ(decoded(p.control(ID_RESIZING)->choices),
                  jp ? Texts({"リセット", "保持"}) : Texts({"Reset", "Retain"}));
        EXPECT_TRUE(p.control(ID_STRENGTH)->hasMin && p.control(ID_STRENGTH)->hasMax);
        EXPECT_EQ(p.control(ID_STRENGTH)->minValue, 0);
        EXPECT_EQ(p.control(ID_STRENGTH)->maxValue, 100);
        EXPECT_EQ(p.valueText(ID_VERSION), "1.08");
        EXPECT_EQ(p.valueInt(ID_OPERATION), 1);
        EXPECT_EQ(p.valueInt(ID_STRENGTH), 20);
        tool.done();
    }
}

TEST_F(PushPullTool, SetClampsAndCopiesEveryOption)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    struct IntCase {
        unsigned long id;
        int value, stored;
        int *option;
    } ints[] = {
        {ID_STRENGTH, 150, 100, &exStrength_PushPull}, {ID_STRENGTH, -5, 0, &exStrength_PushPull},
        {ID_STRENGTH, 35, 35, &exStrength_PushPull},   {ID_RESIZING, 1, 1, &exResizeType},
        {ID_OPERATION, 0, 0, &exOperation_PushPull},   {ID_FALLOFF, 0, 0, &exFalloffMode},
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(p.setInt(c.id, c.value), 1);
        EXPECT_EQ(p.valueInt(c.id), c.stored);
        EXPECT_EQ(*c.option, c.stored);
    }
    EXPECT_EQ(p.setDouble(ID_RADIUS, -2), 1);
    EXPECT_EQ(p.valueDouble(ID_RADIUS), 0);
    EXPECT_EQ(exDistance, 0);
    EXPECT_EQ(p.setInt(0x8007, 1), 0);
}

TEST_F(PushPullTool, ResetRestoresDefaultsButKeepsBrushResizing)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    p.setInt(ID_RESIZING, 1);
    p.setDouble(ID_RADIUS, 4);
    p.setInt(ID_OPERATION, 0);
    p.setInt(ID_FALLOFF, 0);
    p.setInt(ID_STRENGTH, 70);
    tool.event(VH_EVCODE_RESET);
    EXPECT_EQ(tool.test(), 0x1000000);
    EXPECT_EQ(tool.dirty(), VH_DIRTY_REDRAW);
    EXPECT_EQ(p.valueInt(ID_RESIZING), 1);
    EXPECT_EQ(p.valueDouble(ID_RADIUS), 1.5);
    EXPECT_EQ(p.valueInt(ID_OPERATION), 1);
    EXPECT_EQ(p.valueInt(ID_FALLOFF), 1);
    EXPECT_EQ(p.valueInt(ID_STRENGTH), 20);
    EXPECT_EQ(exOperation_PushPull, 1);
    EXPECT_EQ(exStrength_PushPull, 20);
}

// The Reset radius drag takes the signed root of the drag: towards the
// negative screen axes it pushes, towards the positive ones it pulls; the
// panel and the option follow at once, and the label at the brush point
// follows at each redraw.
TEST_F(PushPullTool, ResetRadiusDragPicksTheOperationAndLabelsIt)
{
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel &p = panel();
    const double press[2] = {1, 1};
    VhToolEvent e = topEvent(1, 1, press, VH_EVF_ALTERNATE);
    ASSERT_EQ(tool.down(&e), 1);
    EXPECT_EQ(textsDrawn(tool), std::vector<std::string>{"[ Pull ]"});
    struct Step {
        double x, z;
        double radius;
        int operation;
        const char *label;
    } steps[] = {
        {-1, 1, 2, 0, "[ Push ]"}, // left: h = -2
        {4, 1, 3, 1, "[ Pull ]"},  // right: h = 3
        {1, 5, 4, 0, "[ Push ]"},  // screen down: the negated vertical axis gives -4
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.label);
        e = topEvent(s.x, s.z, press, VH_EVF_ALTERNATE);
        tool.move(&e);
        EXPECT_NEAR(p.valueDouble(ID_RADIUS), s.radius, 1e-12);
        EXPECT_EQ(p.valueInt(ID_OPERATION), s.operation);
        EXPECT_EQ(exOperation_PushPull, s.operation);
        EXPECT_EQ(textsDrawn(tool), std::vector<std::string>{s.label});
    }
    tool.up(&e);
    // Outside the radius drag no label is drawn.
    EXPECT_TRUE(textsDrawn(tool).empty());
}

// The Strength drag (alternate button with the modifier) of both tools
// drives the smoothing Strength through the shared brush controls and
// shows it on the percentage bar.
TEST_F(BrushToolPanel, StrengthBarOfGrabAndPushPull)
{
    struct Case {
        const char *name;
        bool pushPull;
        int dx;
        int strength;
    } cases[] = {
        {"Grab", false, 30, 130},
        {"Grab", false, -400, 0},
        {"Push/Pull", true, -25, 75},
        {"Push/Pull", true, 90, 150},
    };
    const double press[2] = {1, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.dx);
        exStrength_Smooth = 100;
        vhost::Tool &t = c.pushPull ? tool : grab;
        ASSERT_EQ(t.activate(), 0);
        VhToolEvent e = topEvent(1, 1, press, VH_EVF_ALTERNATE | VH_EVF_MODIFIER);
        ASSERT_EQ(t.down(&e), 1);
        t.draw(kView);
        e = topEvent(1, 1, press, VH_EVF_ALTERNATE | VH_EVF_MODIFIER, c.dx);
        t.move(&e);
        EXPECT_EQ(exStrength_Smooth, c.strength);
        EXPECT_EQ(textsDrawn(t), std::vector<std::string>{"Strength: " + std::to_string(c.strength) + " "});
        t.up(&e);
        EXPECT_EQ(t.test(), 0x1000000); // nothing to accept
        t.done();
    }
}

} // namespace
