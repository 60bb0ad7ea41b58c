// Test support for the option store: the store is read from the settings file
// once per module load, so tests that load it put it back into its
// just-loaded state first.
#ifndef VARNOCK_TESTS_OPTION_STORE_RESET_H
#define VARNOCK_TESTS_OPTION_STORE_RESET_H

#include "core/frame/options.h"

// Every option global at its default, the surface indexes at 0 and the
// settings file not yet read, as right after the module is loaded.
inline void resetOptionStore()
{
    exDistance = 1.5;
    exResizeType = 0;
    exFalloffMode = 1;
    exUseBGMesh = 1;
    exBoolNoDepth = 0;
    exMethodType_Slide = 0;
    exBoolSmooth_Slide = 1;
    exSlider1_Slide = 0;
    exSlider2_Slide = 0;
    exMakeWrinkles_Slide = 0;
    exSSliderVal_Slide = 40;
    exWrnkSliderVal_Slide = 35;
    exOperation_Grab = 0;
    exSlider1_Grab = 0;
    exslider2_Grab = 0;
    exBoolMaintainSurf_Grab = 0;
    exSSliderVal_Grab = 60;
    exBoolFixNonDef_Grab = 0;
    exStrength_Smooth = 100;
    exBoolLockEdge_Smooth = 1;
    exBoolRelaxPoly_Smooth = 1;
    exOperation_PushPull = 1;
    exStrength_PushPull = 20;
    exMode_Translate = 0;
    exDisableBack_Translate = 0;
    exMode_AddPoints = 1;
    exBoolSafety_Split = 0;
    exCuttingType_BandSaw = 0;
    exInterpolation_BandSaw = 0;
    exMode_Knife = 2;
    exType_Knife = 1;
    exReduction_Knife = 2;
    exBoolTriangulation_Knife = 0;
    exType_Topology = 0;
    exPercent_Strapcut = 0.5;
    exMaxLength_Strapcut = 1.0;
    exAutoMaxLen_Strapcut = 1;
    exCuttingType_Strapcut = 0;
    exInterpolation_Strapcut = 0;
    exDirection_Strapcut = 0;
    exSurfIndex_Knife = 0;
    exSurfIndex_Topology = 0;
    exFirstInit = 1;
}

#endif
