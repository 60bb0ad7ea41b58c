// The option store: one module global per tool option, shared by every
// tool, kept from one run of the host to the next in "Varnock.cfg".
#ifndef VARNOCK_CORE_OPTIONS_H
#define VARNOCK_CORE_OPTIONS_H

#include "vh_module.h"

extern double exDistance; // BSiz
extern int exResizeType; // RSTy
extern int exFalloffMode; // FOmd
extern int exUseBGMesh; // usBG
extern int exBoolNoDepth; // noDp
extern int exMethodType_Slide; // MTSd
extern int exBoolSmooth_Slide; // BSSd
extern int exSlider1_Slide; // S1Sd
extern int exSlider2_Slide; // S2Sd
extern int exMakeWrinkles_Slide; // WrSd
extern int exSSliderVal_Slide; // SSSd
extern int exWrnkSliderVal_Slide; // WsSd
extern int exOperation_Grab; // PprG
extern int exSlider1_Grab; // Sl1G
extern int exslider2_Grab; // Sl2G
extern int exBoolMaintainSurf_Grab; // bMSG
extern int exSSliderVal_Grab; // SSvG
extern int exBoolFixNonDef_Grab; // bFDG
extern int exStrength_Smooth; // StrS
extern int exBoolLockEdge_Smooth; // bLES
extern int exBoolRelaxPoly_Smooth; // bRPS
extern int exOperation_PushPull; // opPP
extern int exStrength_PushPull; // stPP
extern int exMode_Translate; // MdTr
extern int exDisableBack_Translate; // bBTr
extern int exMode_AddPoints; // MdAp
extern int exBoolSafety_Split; // SfSp
extern int exCuttingType_BandSaw; // TyBS
extern int exInterpolation_BandSaw; // IpBS
extern int exMode_Knife; // MdKf
extern int exType_Knife; // TyKf
extern int exReduction_Knife; // RtKf
extern int exBoolTriangulation_Knife; // bTKf
extern int exType_Topology; // TyTo
extern double exPercent_Strapcut; // peSc
extern double exMaxLength_Strapcut; // mlSc
extern int exAutoMaxLen_Strapcut; // auSc
extern int exCuttingType_Strapcut; // tySc
extern int exInterpolation_Strapcut; // ipSc
extern int exDirection_Strapcut; // drSc

// Not saved: each run starts at 0.
extern int exSurfIndex_Knife;
extern int exSurfIndex_Topology;
// 1 until the settings file has been read (or tried) in this module load.
extern int exFirstInit;

// Reads "Varnock.cfg" from the host's settings folder into the option globals,
// once per module load (exFirstInit is cleared first, whatever the outcome).
// Applies nothing unless the whole file up to its end marker is sound; values
// are taken as stored, unchecked. Reads nothing when the host gives no
// "Directory Info" service or no settings folder. Answers 1 when the file was
// read and applied, else 0. Safe for any file content.
int loadCfgFile(VhGlobalFunc *global);
// Writes every option global to "Varnock.cfg" (502 bytes, little-endian);
// silently writes nothing when the file cannot be opened or the host gives no
// "Directory Info" service or no settings folder.
void saveCfgFile(VhGlobalFunc *global);
// Brings every option global and both surface indexes into the range the
// tools' panels allow: a choice out of range takes its default, a slider
// saturates at its limits, a switch that is not 0 becomes 1, a surface index
// below 0 becomes 0, a non-finite radius, percentage or length takes its
// default and then saturates at 0 and its maximum. Values in range are left
// as they are. Called at every activation right after loadCfgFile.
void clampOptionGlobals(void);

#endif
