// The falloff curve that Slide and Grab let the user shape: two curve
// sliders, the parameters of the curve derived from them, four presets
// chosen from a popup command, and the "Curve" thumbnail that plots the
// curve on the panel.
//
// Each tool keeps its two sliders and its FalloffCurve in its own record and
// binds them once in a FalloffControls row; its own presetCmdFunc and
// drawThumFunc callbacks (the ones named in its panel hints) hand that row to
// runFalloffPresetCommand and drawFalloffThumbnail.
#ifndef VARNOCK_CORE_BRUSH_FALLOFF_H
#define VARNOCK_CORE_BRUSH_FALLOFF_H

#include "core/frame/options.h"
#include "vh_panel.h"

// Range of a curve slider (the limits of the four curve-slider options) and
// the value at which its term is the plain power (1 - t)^1.
constexpr int kCurveSliderMin = optionMinimum(&exSlider1_Slide);
constexpr int kCurveSliderMax = optionMaximum(&exSlider1_Slide);
static_assert(optionMinimum(&exSlider2_Slide) == kCurveSliderMin &&
                  optionMaximum(&exSlider2_Slide) == kCurveSliderMax &&
                  optionMinimum(&exSlider1_Grab) == kCurveSliderMin &&
                  optionMaximum(&exSlider1_Grab) == kCurveSliderMax &&
                  optionMinimum(&exslider2_Grab) == kCurveSliderMin &&
                  optionMaximum(&exslider2_Grab) == kCurveSliderMax,
              "every curve slider has the same range");
constexpr int kCurveSliderMiddle = 50;
// Exponent added per slider step away from the middle: 1 at 50, 2 at 0 and 100.
constexpr double kCurveExponentPerStep = 0.02;

// Thumbnail picture: columns 0..80 (column 40 is the brush centre, the curve
// mirrored about it), rows 0..60 from the top; one column every 0.025 of t.
constexpr int kFalloffThumbWidth = 81;
constexpr int kFalloffThumbHeight = 61;
constexpr int kFalloffThumbCentre = 40;
constexpr double kFalloffThumbStep = 0.025;
// Greys of the thumbnail: above the curve (and the centre column's top
// pixel), and under it.
constexpr int kFalloffThumbDark = 128;
constexpr int kFalloffThumbLight = 176;

// Parameters of the falloff curve (calcSmoothCurve): flags[0] makes the
// first term 1 - t^e0 instead of (1 - t)^e0, flags[1] likewise the second.
struct FalloffCurve {
    int flags[2];
    double exponents[2];
};

// One curve preset: the two slider values it sets.
struct FalloffPreset {
    int slider1;
    int slider2;
};

// Linear, Ease In, Ease Out and Smooth, by popup index.
constexpr int kFalloffPresetCount = 4;
extern const FalloffPreset falloffPresets[kFalloffPresetCount];
// Popup items of the "Presets" control (null-ended).
extern const char *falloffPresetList_En[];
extern const char *falloffPresetList_Jp[];

// Where a tool keeps its sliders and its curve.
struct FalloffControls {
    int *slider1;
    int *slider2;
    FalloffCurve *curve;
};

// Curve parameters of the sliders s1 and s2:
//   flags[0] = s1 > 50, exponents[0] = 1 + |s1 - 50| * 0.02;
//   flags[1] = s2 < 50, exponents[1] = 1 + |s2 - 50| * 0.02.
// Sliders outside 0..100 are taken at the nearer limit, so the exponents
// stay within [1, 2].
void setFalloffCurveBySliders(FalloffCurve *curve, int s1, int s2);
// The curve at t (clamped to [0, 1]): 1 at t = 0, 0 at t = 1.
double evalFalloffCurve(const FalloffCurve &curve, double t);

// Popup command of the "Presets" control: an index 0..3 writes the preset's
// two sliders into the tool's record (not into the option globals); every
// index then asks the host to refresh the panel's view, which redraws the
// sliders and the thumbnail.
void runFalloffPresetCommand(const FalloffControls &controls, VhXPanelID panel, int index);
// Draw callback of the "Curve" thumbnail: recomputes the curve from the
// sliders, then draws the 81 x 61 picture pixel by pixel through the host's
// RGB pixel drawing. Only the pixels inside the w x h area the host gives are
// drawn: a smaller area shows the picture's top left part, a larger one
// leaves the rest untouched.
void drawFalloffThumbnail(const FalloffControls &controls, VhXPanelDrAreaID area, int w, int h);

// Hint words of the curve controls, for a tool's hint list: the two
// unlabelled sliders (0..100, each linked to the thumbnail), the "Curve"
// thumbnail with its configuration and draw callback, and the "Presets"
// popup command with its items and command.
#define VRK_FALLOFF_HINTS(idSlider1, idSlider2, idCurve, idPresets, presetList, presetCmd, drawThum)                   \
    VH_XPH_MIN, (idSlider1), kCurveSliderMin, VH_XPH_MAX, (idSlider1), kCurveSliderMax, VH_XPH_MIN, (idSlider2),       \
        kCurveSliderMin, VH_XPH_MAX, (idSlider2), kCurveSliderMax, VH_XPH_LINK, (idSlider1), (idCurve), 0,             \
        VH_XPH_LINK, (idSlider2), (idCurve), 0, VH_XPH_HINT_17403, (idCurve), 0, 0x20001, VH_XPH_DRAWFUNC, (idCurve),  \
        reinterpret_cast<VhXPanelHint>(drawThum), VH_XPH_HINT_21280, (idCurve), 0, VH_XPH_STRLIST, (idPresets),        \
        reinterpret_cast<VhXPanelHint>(presetList), VH_XPH_POPCMD, (idPresets),                                        \
        reinterpret_cast<VhXPanelHint>(presetCmd)

#endif
