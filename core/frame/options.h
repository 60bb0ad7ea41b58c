// The option store: one module global per tool option, shared by every
// tool, kept from one run of the host to the next in "Varnock.cfg".
#ifndef VARNOCK_CORE_OPTIONS_H
#define VARNOCK_CORE_OPTIONS_H

#include <limits>

#include "vh_module.h"

extern double exDistance;             // BSiz
extern int exResizeType;              // RSTy
extern int exFalloffMode;             // FOmd
extern int exUseBGMesh;               // usBG
extern int exBoolNoDepth;             // noDp
extern int exMethodType_Slide;        // MTSd
extern int exBoolSmooth_Slide;        // BSSd
extern int exSlider1_Slide;           // S1Sd
extern int exSlider2_Slide;           // S2Sd
extern int exMakeWrinkles_Slide;      // WrSd
extern int exSSliderVal_Slide;        // SSSd
extern int exWrnkSliderVal_Slide;     // WsSd
extern int exOperation_Grab;          // PprG
extern int exSlider1_Grab;            // Sl1G
extern int exslider2_Grab;            // Sl2G
extern int exBoolMaintainSurf_Grab;   // bMSG
extern int exSSliderVal_Grab;         // SSvG
extern int exBoolFixNonDef_Grab;      // bFDG
extern int exStrength_Smooth;         // StrS
extern int exBoolLockEdge_Smooth;     // bLES
extern int exBoolRelaxPoly_Smooth;    // bRPS
extern int exOperation_PushPull;      // opPP
extern int exStrength_PushPull;       // stPP
extern int exMode_Translate;          // MdTr
extern int exDisableBack_Translate;   // bBTr
extern int exMode_AddPoints;          // MdAp
extern int exBoolSafety_Split;        // SfSp
extern int exCuttingType_BandSaw;     // TyBS
extern int exInterpolation_BandSaw;   // IpBS
extern int exMode_Knife;              // MdKf
extern int exType_Knife;              // TyKf
extern int exReduction_Knife;         // RtKf
extern int exBoolTriangulation_Knife; // bTKf
extern int exType_Topology;           // TyTo
extern double exPercent_Strapcut;     // peSc
extern double exMaxLength_Strapcut;   // mlSc
extern int exAutoMaxLen_Strapcut;     // auSc
extern int exCuttingType_Strapcut;    // tySc
extern int exInterpolation_Strapcut;  // ipSc
extern int exDirection_Strapcut;      // drSc

// Not saved: each run starts at 0.
extern int exSurfIndex_Knife;
extern int exSurfIndex_Topology;
// 1 until the settings file has been read (or tried) in this module load.
extern int exFirstInit;

// ---------------------------------------------------------------------------
// The option table: one row per option global, the one place that holds its
// settings-file tag, default and limits. The globals' initial values, the
// tools' event resets, the clamp at activation and the limits the tools'
// panels and drags use all read it.
// ---------------------------------------------------------------------------

// How an option's value is brought into its panel's range.
enum OptionKind {
    optChoice, // int; a value outside minimum..maximum becomes the default
    optSlider, // int; saturates at minimum and maximum
    optSwitch, // int; any non-zero value becomes 1 (it already acts as "on")
    optIndex,  // int; a negative value becomes minimum (0), no upper limit here
    optReal,   // double; non-finite becomes the default, then saturates
};

// Upper limit of an option that has none (the radius, the surface indexes).
inline constexpr double kOptionNoUpperLimit = std::numeric_limits<double>::infinity();

struct OptionRow {
    const char *tag; // settings-file tag (4 characters), null when not saved
    const char *name;
    OptionKind kind;
    int *intValue;       // exactly one of intValue and doubleValue is set
    double *doubleValue; // saved as a 32-bit float
    double minimum;
    double maximum;
    double defaultValue;
};

// Every option of the store, in the order the settings file's records are
// built (the file holds them in reverse). The ranges are those the tools'
// panels allow; the choice maxima are the choice lists' last indexes.
// Columns: tag, name, kind, int global, double global, minimum, maximum, default.
inline constexpr OptionRow optionTable[] = {
    {"BSiz", "Brush Radius", optReal, nullptr, &exDistance, 0, kOptionNoUpperLimit, 1.5},
    {"RSTy", "Brush Resizing", optChoice, &exResizeType, nullptr, 0, 1, 0},
    {"FOmd", "Falloff Mode", optChoice, &exFalloffMode, nullptr, 0, 1, 1},
    {"usBG", "Use BG Mesh", optSwitch, &exUseBGMesh, nullptr, 0, 1, 1},
    {"noDp", "No Depth", optSwitch, &exBoolNoDepth, nullptr, 0, 1, 0},
    {"MTSd", "Sliding Mode (Slide)", optChoice, &exMethodType_Slide, nullptr, 0, 1, 0},
    {"BSSd", "Smooth Sliding (Slide)", optSwitch, &exBoolSmooth_Slide, nullptr, 0, 1, 1},
    {"S1Sd", "first curve slider (Slide)", optSlider, &exSlider1_Slide, nullptr, 0, 100, 0},
    {"S2Sd", "second curve slider (Slide)", optSlider, &exSlider2_Slide, nullptr, 0, 100, 0},
    {"WrSd", "Make Wrinkles (Slide)", optSwitch, &exMakeWrinkles_Slide, nullptr, 0, 1, 0},
    {"SSSd", "Stiffness (Slide)", optSlider, &exSSliderVal_Slide, nullptr, 0, 100, 40},
    {"WsSd", "Width (Slide)", optSlider, &exWrnkSliderVal_Slide, nullptr, 0, 100, 35},
    {"PprG", "Operation (Grab)", optChoice, &exOperation_Grab, nullptr, 0, 1, 0},
    {"Sl1G", "first curve slider (Grab)", optSlider, &exSlider1_Grab, nullptr, 0, 100, 0},
    {"Sl2G", "second curve slider (Grab)", optSlider, &exslider2_Grab, nullptr, 0, 100, 0},
    {"bMSG", "Maintain Surf Detail (Grab)", optSwitch, &exBoolMaintainSurf_Grab, nullptr, 0, 1, 0},
    {"SSvG", "Stiffness (Grab)", optSlider, &exSSliderVal_Grab, nullptr, 0, 100, 60},
    {"bFDG", "Fix pnts out of range (Grab)", optSwitch, &exBoolFixNonDef_Grab, nullptr, 0, 1, 0},
    {"StrS", "Strength (Smooth)", optSlider, &exStrength_Smooth, nullptr, 0, 150, 100},
    {"bLES", "Fix Open Edges (Smooth)", optSwitch, &exBoolLockEdge_Smooth, nullptr, 0, 1, 1},
    {"bRPS", "Relax Polygons (Smooth)", optSwitch, &exBoolRelaxPoly_Smooth, nullptr, 0, 1, 1},
    {"opPP", "Operation (Push/Pull)", optChoice, &exOperation_PushPull, nullptr, 0, 1, 1},
    {"stPP", "Strength (Push/Pull)", optSlider, &exStrength_PushPull, nullptr, 0, 100, 20},
    {"MdTr", "Operation (Translate)", optChoice, &exMode_Translate, nullptr, 0, 5, 0},
    {"bBTr", "Disable Backside (Translate)", optSwitch, &exDisableBack_Translate, nullptr, 0, 1, 0},
    {"MdAp", "Mode (Add Points)", optChoice, &exMode_AddPoints, nullptr, 0, 1, 1},
    {"SfSp", "Safety (Split)", optSwitch, &exBoolSafety_Split, nullptr, 0, 1, 0},
    {"TyBS", "Type (BandSaw)", optChoice, &exCuttingType_BandSaw, nullptr, 0, 1, 0},
    {"IpBS", "Interpolation (BandSaw)", optChoice, &exInterpolation_BandSaw, nullptr, 0, 1, 0},
    {"MdKf", "Mode (Knife)", optChoice, &exMode_Knife, nullptr, 0, 2, 2},
    {"TyKf", "Type (Knife)", optChoice, &exType_Knife, nullptr, 0, 1, 1},
    {"RtKf", "Reduction Threshold (Knife)", optSlider, &exReduction_Knife, nullptr, 0, 100, 2},
    {"bTKf", "Auto Triangulation (Knife)", optSwitch, &exBoolTriangulation_Knife, nullptr, 0, 1, 0},
    {"TyTo", "Type (Topology)", optChoice, &exType_Topology, nullptr, 0, 2, 0},
    {"peSc", "Percentage (Strapcut)", optReal, nullptr, &exPercent_Strapcut, 0, 1, 0.5},
    {"mlSc", "Max Length (Strapcut)", optReal, nullptr, &exMaxLength_Strapcut, 0, 10000000, 1.0},
    {"auSc", "Auto Setting (Strapcut)", optSwitch, &exAutoMaxLen_Strapcut, nullptr, 0, 1, 1},
    {"tySc", "Type (Strapcut)", optChoice, &exCuttingType_Strapcut, nullptr, 0, 1, 0},
    {"ipSc", "Interpolation (Strapcut)", optChoice, &exInterpolation_Strapcut, nullptr, 0, 1, 0},
    {"drSc", "Direction (Strapcut)", optChoice, &exDirection_Strapcut, nullptr, 0, 1, 0},
    {nullptr, "Surface (Knife)", optIndex, &exSurfIndex_Knife, nullptr, 0, kOptionNoUpperLimit, 0},
    {nullptr, "Surface (Topology)", optIndex, &exSurfIndex_Topology, nullptr, 0, kOptionNoUpperLimit, 0},
};

// The row of an option global; naming anything else does not compile.
consteval const OptionRow &optionRow(const int *global)
{
    for (const OptionRow &row : optionTable)
        if (row.intValue == global) return row;
    throw "not an option global";
}
consteval const OptionRow &optionRow(const double *global)
{
    for (const OptionRow &row : optionTable)
        if (row.doubleValue == global) return row;
    throw "not an option global";
}

// An option's default, minimum and maximum, read from its row at compile
// time: exStrength_Smooth = optionDefault(&exStrength_Smooth).
consteval int optionDefault(const int *global) { return (int)optionRow(global).defaultValue; }
consteval double optionDefault(const double *global) { return optionRow(global).defaultValue; }
consteval int optionMinimum(const int *global) { return (int)optionRow(global).minimum; }
consteval double optionMinimum(const double *global) { return optionRow(global).minimum; }
consteval int optionMaximum(const int *global) { return (int)optionRow(global).maximum; }
consteval double optionMaximum(const double *global) { return optionRow(global).maximum; }

// Reads "Varnock.cfg" from the host's settings folder into the option globals,
// once per module load (exFirstInit is cleared first, whatever the outcome).
// Applies nothing unless the whole file up to its end marker is sound; values
// are taken as stored, unchecked. Reads nothing when the host gives no
// "Directory Info" service or no settings folder. Answers 1 when the file was
// read and applied, else 0. Safe for any file content.
int loadCfgFile(VhGlobalFunc *global);
// Writes every option global to "Varnock.cfg" (502 bytes, little-endian):
// first to "Varnock.cfg.tmp" beside it, flushed and closed, then renamed over
// it, so the file is always the old one or the new one, whole. A write that
// fails part way leaves the old file and removes the temporary one. Silently
// writes nothing when the file cannot be made or the host gives no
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
