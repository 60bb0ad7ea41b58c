/*
 * Turns two slider values into a FalloffCurve of two flags and two exponents, which
 * calcSmoothCurve evaluates. It also copies preset slider pairs into a tool's panel and paints a
 * grey-pixel thumbnail of the curve. The thumbnail rebuilds the curve from the sliders on every
 * draw, so it follows slider changes.
 */
#include "core/brush/falloff.h"

#include <cmath>
#include <initializer_list>

#include "core/frame/frame.h"
#include "core/frame/texts.h"
#include "core/geom/geometry.h"

// The order matches falloffPresetList_En and the index that runFalloffPresetCommand takes.
const FalloffPreset falloffPresets[kFalloffPresetCount] = {
    {.slider1 = 50, .slider2 = 50}, // Linear: 1 - t
    {.slider1 = 100, .slider2 = 0}, // Ease In: 1 - t^2
    {.slider1 = 0, .slider2 = 100}, // Ease Out: (1 - t)^2
    {.slider1 = 0, .slider2 = 0},   // Smooth: 1 - 3t^2 + 2t^3
};

const char *falloffPresetList_En[] = {"Linear", "Ease In", "Ease Out", "Smooth", nullptr};
const char *falloffPresetList_Jp[] = {
    VRK_JP("リニア", "\x83\x8A\x83\x6A\x83\x41"),
    VRK_JP("イーズイン", "\x83\x43\x81\x5B\x83\x59\x83\x43\x83\x93"),
    VRK_JP("イーズアウト", "\x83\x43\x81\x5B\x83\x59\x83\x41\x83\x45\x83\x67"),
    VRK_JP("スムース", "\x83\x58\x83\x80\x81\x5B\x83\x58"),
    nullptr,
};

namespace {

int clampSlider(int s) { return s < kCurveSliderMin ? kCurveSliderMin : (s > kCurveSliderMax ? kCurveSliderMax : s); }

// The exponent is 1.0 at the middle and grows linearly with the slider's distance from it on
// either side.
double exponentOf(int s) { return 1.0 + std::abs(clampSlider(s) - kCurveSliderMiddle) * kCurveExponentPerStep; }

} // namespace

void setFalloffCurveBySliders(FalloffCurve *curve, int s1, int s2)
{
    // The two flags work in opposite directions: slider 1 sets its flag above the middle, slider 2
    // below it.
    curve->flags[0] = s1 > kCurveSliderMiddle;
    curve->exponents[0] = exponentOf(s1);
    curve->flags[1] = s2 < kCurveSliderMiddle;
    curve->exponents[1] = exponentOf(s2);
}

double evalFalloffCurve(const FalloffCurve &curve, double t)
{
    return calcSmoothCurve(curve.flags, curve.exponents, t);
}

void runFalloffPresetCommand(const FalloffControls &controls, VhXPanelID panel, int index)
{
    // An index out of range leaves the sliders as they are but still refreshes the panel.
    if (index >= 0 && index < kFalloffPresetCount) {
        *controls.slider1 = falloffPresets[index].slider1;
        *controls.slider2 = falloffPresets[index].slider2;
    }
    if (xpanf && xpanf->viewRefresh) xpanf->viewRefresh(panel);
}

void drawFalloffThumbnail(const FalloffControls &controls, VhXPanelDrAreaID area, int w, int h)
{
    setFalloffCurveBySliders(controls.curve, *controls.slider1, *controls.slider2);
    if (!xpanf || !xpanf->drawf || !xpanf->drawf->drawRGBPixel) return;
    void (*pixel)(VhXPanelDrAreaID, int, int, int, int, int) = xpanf->drawf->drawRGBPixel;
    // Clipped to the area the host gives.
    auto put = [&](int grey, int x, int y) {
        if (x < w && y < h) pixel(area, grey, grey, grey, x, y);
    };
    const int bottom = kFalloffThumbHeight - 1;
    for (int k = 1; k <= kFalloffThumbCentre; k++) {
        double t = k * kFalloffThumbStep;
        // Columns mirror around the centre at t = k * kFalloffThumbStep. Rows 0 to top are dark,
        // so a value of 1 darkens only row 0 and a value of 0 darkens the whole column.
        int top = (int)((1.0 - evalFalloffCurve(*controls.curve, t)) * bottom);
        for (int x : {kFalloffThumbCentre - k, kFalloffThumbCentre + k})
            for (int y = 0; y <= bottom; y++) put(y <= top ? kFalloffThumbDark : kFalloffThumbLight, x, y);
    }
    // The centre column is not evaluated; it is drawn as for a value of 1.
    for (int y = 0; y <= bottom; y++) put(y == 0 ? kFalloffThumbDark : kFalloffThumbLight, kFalloffThumbCentre, y);
}
