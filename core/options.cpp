/*
 * Defines the tool option globals and their starting values, mixing double and int settings.
 * loadCfgFile ignores its argument: it clears exFirstInit and returns 0, leaving every other
 * global at the value set here. saveCfgFile and clampOptionGlobals change nothing.
 */
#include "core/options.h"

double exDistance = 1.5;
int exResizeType = 0;
int exFalloffMode = 1;
int exUseBGMesh = 1;
int exBoolNoDepth = 0;
int exMethodType_Slide = 0;
int exBoolSmooth_Slide = 1;
int exSlider1_Slide = 0;
int exSlider2_Slide = 0;
int exMakeWrinkles_Slide = 0;
int exSSliderVal_Slide = 40;
int exWrnkSliderVal_Slide = 35;
int exOperation_Grab = 0;
int exSlider1_Grab = 0;
int exslider2_Grab = 0;
int exBoolMaintainSurf_Grab = 0;
int exSSliderVal_Grab = 60;
int exBoolFixNonDef_Grab = 0;
int exStrength_Smooth = 100;
int exBoolLockEdge_Smooth = 1;
int exBoolRelaxPoly_Smooth = 1;
int exOperation_PushPull = 1;
int exStrength_PushPull = 20;
int exMode_Translate = 0;
int exDisableBack_Translate = 0;
int exMode_AddPoints = 1;
int exBoolSafety_Split = 0;
int exCuttingType_BandSaw = 0;
int exInterpolation_BandSaw = 0;
int exMode_Knife = 2;
int exType_Knife = 1;
int exReduction_Knife = 2;
int exBoolTriangulation_Knife = 0;
int exType_Topology = 0;
double exPercent_Strapcut = 0.5;
double exMaxLength_Strapcut = 1.0;
int exAutoMaxLen_Strapcut = 1;
int exCuttingType_Strapcut = 0;
int exInterpolation_Strapcut = 0;
int exDirection_Strapcut = 0;

int exSurfIndex_Knife = 0;
int exSurfIndex_Topology = 0;
// Starts at 1 and stays so until loadCfgFile runs, which sets it to 0.
int exFirstInit = 1;

// The argument is never read, so any pointer, null included, gives the same result of 0.
int loadCfgFile(VhGlobalFunc *global)
{
    (void)global;
    exFirstInit = 0;
    return 0;
}

void saveCfgFile(VhGlobalFunc *global)
{
    (void)global;
}

void clampOptionGlobals(void)
{
}
