// The falloff curve's parameters and presets, the "Presets" popup command and
// the "Curve" thumbnail, on a panel of the stand-in host.
#include <gtest/gtest.h>

#include <cmath>

#include "core/brush/falloff.h"
#include "core/frame/frame.h"
#include "host/core/host.h"

namespace {

// In these cases an exponent is 1 + |s − 50|/50, so 51 and 49 both give 1.02. flags[0] is 1 when
// slider 1 is above 50; flags[1] is 1 when slider 2 is below 50.
TEST(FalloffCurve, SlidersGiveFlagsAndExponents)
{
    struct Case {
        int s1, s2;
        int flag0, flag1;
        double e0, e1;
    };
    const Case cases[] = {
        {.s1 = 50, .s2 = 50, .flag0 = 0, .flag1 = 0, .e0 = 1.0, .e1 = 1.0},
        {.s1 = 51, .s2 = 49, .flag0 = 1, .flag1 = 1, .e0 = 1.02, .e1 = 1.02},
        {.s1 = 0, .s2 = 0, .flag0 = 0, .flag1 = 1, .e0 = 2.0, .e1 = 2.0},
        {.s1 = 100, .s2 = 100, .flag0 = 1, .flag1 = 0, .e0 = 2.0, .e1 = 2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s1 << "/" << c.s2);
        FalloffCurve curve{};
        setFalloffCurveBySliders(&curve, c.s1, c.s2);
        EXPECT_EQ(curve.flags[0], c.flag0);
        EXPECT_EQ(curve.flags[1], c.flag1);
        EXPECT_DOUBLE_EQ(curve.exponents[0], c.e0);
        EXPECT_DOUBLE_EQ(curve.exponents[1], c.e1);
    }
}

// forms[i] must be in the same order as falloffPresets. Each preset's sliders are fed through
// setFalloffCurveBySliders, and the evaluated curve is compared at six values of t to within
// 1e-12.
TEST(FalloffCurve, PresetsFollowTheirClosedForms)
{
    double (*const forms[kFalloffPresetCount])(double) = {
        [](double t) { return 1 - t; },
        [](double t) { return 1 - t * t; },
        [](double t) { return (1 - t) * (1 - t); },
        [](double t) { return 1 - 3 * t * t + 2 * t * t * t; },
    };
    for (int i = 0; i < kFalloffPresetCount; i++) {
        FalloffCurve curve{};
        setFalloffCurveBySliders(&curve, falloffPresets[i].slider1, falloffPresets[i].slider2);
        for (double t : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0})
            EXPECT_NEAR(evalFalloffCurve(curve, t), forms[i](t), 1e-12) << falloffPresetList_En[i] << " t=" << t;
    }
}

// One tool's curve controls on a panel of the host.
int stSlider1, stSlider2;
// These are globals because the panel callbacks are plain functions with no context pointer. SetUp
// resets the sliders to 50, but stCurve carries over from one test to the next.
FalloffCurve stCurve;
const FalloffControls stControls = {.slider1 = &stSlider1, .slider2 = &stSlider2, .curve = &stCurve};

// Forwards the popup's chosen index unchanged to the preset command, with this tool's controls.
void presetCmd(VhXPanelID panel, unsigned long, int index) { runFalloffPresetCommand(stControls, panel, index); }

void drawThum(VhXPanelID, unsigned long, VhXPanelDrAreaID area, int w, int h)
{
    drawFalloffThumbnail(stControls, area, w, h);
}

// Maps the two slider ids declared in ctl to their ints. Any other id gets null, which setSlider
// turns into a return of 0, with nothing stored.
void *getSlider(void *, unsigned long id) { return id == 0x8005 ? &stSlider1 : id == 0x8006 ? &stSlider2 : nullptr; }

int setSlider(void *, unsigned long id, void *value)
{
    int *slider = static_cast<int *>(getSlider(nullptr, id));
    if (!slider) return 0;
    *slider = *static_cast<int *>(value);
    return 1;
}

// SetUp must create the panel before hint and describe, because both take its id. The hints link
// the two sliders, the thumbnail and the popup to presetCmd and drawThum. Entries of def and hints
// past their initializers are zero and end each list.
class CurvePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.makeCurrent();
        xpanf = static_cast<VhXPanelFuncs *>(vhost::Host::globalFunc(VH_XPANEL_SERVICE, 0));
        stSlider1 = stSlider2 = 50;
        id = xpanf->create(VH_XPANEL_TYPE_VIEW, ctl);
        panel = host.panelById(id);
        xpanf->hint(id, 0, hints);
        xpanf->describe(id, def, getSlider, setSlider);
    }
    // Only the function table is dropped; the host member is destroyed with the fixture.
    void TearDown() override { xpanf = nullptr; }

    vhost::Host host;
    VhXPanelID id = nullptr;
    vhost::Panel *panel = nullptr;
    VhXPanelControl ctl[5] = {{0x8008, "Curve", "dThumbnail"},
                              {0x8007, "Presets", "vPopCmd"},
                              {0x8005, "", "iSlider"},
                              {0x8006, "", "iSlider"},
                              {0, nullptr, nullptr}};
    VhXPanelDataDesc def[4] = {{0x8005, "", "integer"}, {0x8006, "", "integer"}, {0, nullptr, nullptr}};
    VhXPanelHint hints[40] = {
        VRK_FALLOFF_HINTS(0x8005, 0x8006, 0x8008, 0x8007, falloffPresetList_En, presetCmd, drawThum),
        0,
    };
};

// Fails if the pixel was never drawn or is not grey, and returns its level.
unsigned char greyAt(const vhost::Thumbnail &t, int x, int y)
{
    unsigned char rgb[3] = {0, 0, 0};
    EXPECT_TRUE(t.pixel(x, y, rgb)) << x << "," << y;
    EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]);
    return rgb[0];
}

// Areas up to 81 × 61 are filled exactly. Larger areas are filled only to 81 × 61, and no pixel
// lands outside the area.
TEST_F(CurvePanel, ThumbnailPlotsTheCurveInsideTheAreaOnly)
{
    ASSERT_NE(panel, nullptr);
    const vhost::Thumbnail &thumb = panel->control(0x8008)->thumbnail;
    struct Area {
        int w, h;
        long drawn;
    };
    const Area areas[] = {
        {.w = 81, .h = 61, .drawn = 81 * 61},
        {.w = 30, .h = 20, .drawn = 30 * 20},
        {.w = 1, .h = 1, .drawn = 1},
        {.w = 200, .h = 100, .drawn = 81 * 61},
    };
    for (const Area &a : areas) {
        SCOPED_TRACE(testing::Message() << a.w << "x" << a.h);
        ASSERT_TRUE(panel->drawThumbnail(0x8008, a.w, a.h));
        EXPECT_EQ(thumb.pixelsDrawn, a.drawn);
        EXPECT_EQ(thumb.pixelsOutside, 0);
    }

    // Linear at 81 x 61: the centre column is light below its top pixel, the
    // outermost columns (weight 0) dark all the way down, and half-way out
    // the curve's edge lies at row 30 on both sides.
    ASSERT_TRUE(panel->drawThumbnail(0x8008, 81, 61));
    EXPECT_EQ(greyAt(thumb, 40, 0), kFalloffThumbDark);
    EXPECT_EQ(greyAt(thumb, 40, 1), kFalloffThumbLight);
    for (int x : {0, 80}) {
        EXPECT_EQ(greyAt(thumb, x, 0), kFalloffThumbDark);
        EXPECT_EQ(greyAt(thumb, x, 60), kFalloffThumbDark);
    }
    // At x = 20 or 60, t = 0.5 and the linear weight is 0.5, so the edge sits at row 60·0.5 = 30.
    for (int x : {20, 60}) {
        EXPECT_EQ(greyAt(thumb, x, 30), kFalloffThumbDark);
        EXPECT_EQ(greyAt(thumb, x, 31), kFalloffThumbLight);
    }
}

// Index 2 sets the sliders to 0/100, giving exponents of 2. At t = 0.5 the weight is 0.25, which
// puts the edge at row 60·0.75 = 45. draws becomes 2: the first draw plus the redraw after the
// preset.
TEST_F(CurvePanel, PresetSetsTheSlidersAndRedrawsWhileOtherIndexesOnlyRefresh)
{
    ASSERT_NE(panel, nullptr);
    const vhost::Thumbnail &thumb = panel->control(0x8008)->thumbnail;
    ASSERT_TRUE(panel->drawThumbnail(0x8008, 81, 61));
    EXPECT_EQ(greyAt(thumb, 20, 40), kFalloffThumbLight); // Linear: the edge at row 30

    // Ease Out (0/100) is (1 - t)^2: at t = 0.5 the edge drops to row 45.
    ASSERT_TRUE(panel->popupCommand(0x8007, 2));
    EXPECT_EQ(stSlider1, 0);
    EXPECT_EQ(stSlider2, 100);
    EXPECT_EQ(panel->refreshCount, 1);
    EXPECT_EQ(thumb.draws, 2);
    EXPECT_EQ(greyAt(thumb, 20, 40), kFalloffThumbDark);
    EXPECT_EQ(greyAt(thumb, 20, 45), kFalloffThumbDark);
    EXPECT_EQ(greyAt(thumb, 20, 46), kFalloffThumbLight);

    // These indexes leave both sliders unchanged, but each one still refreshes the panel once.
    for (int index : {4, -1, 1000}) {
        SCOPED_TRACE(index);
        int refreshes = panel->refreshCount;
        ASSERT_TRUE(panel->popupCommand(0x8007, index));
        EXPECT_EQ(stSlider1, 0);
        EXPECT_EQ(stSlider2, 100);
        EXPECT_EQ(panel->refreshCount, refreshes + 1);
    }

    // A slider changed through the panel redraws the thumbnail it links to.
    int draws = thumb.draws;
    // setInt goes through setSlider. Slider 1 at 100 then gives flags[0] = 1, as in the slider
    // cases above.
    EXPECT_EQ(panel->setInt(0x8005, 100), 1);
    EXPECT_EQ(thumb.draws, draws + 1);
    EXPECT_EQ(stCurve.flags[0], 1);
}

} // namespace
