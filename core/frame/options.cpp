#include "core/frame/options.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/frame/platform.h"
#include "vh_services.h"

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
int exFirstInit = 1;

namespace {

// How an option's value is brought into its panel's range.
enum OptionKind {
    optChoice, // int; a value outside minimum..maximum becomes the default
    optSlider, // int; saturates at minimum and maximum
    optSwitch, // int; any non-zero value becomes 1 (it already acts as "on")
    optIndex,  // int; a negative value becomes minimum (0), no upper limit here
    optReal,   // double; non-finite becomes the default, then saturates
};

const double noUpperLimit = std::numeric_limits<double>::infinity();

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
const OptionRow optionTable[] = {
    {"BSiz", "Brush Radius", optReal, nullptr, &exDistance, 0, noUpperLimit, 1.5},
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
    {nullptr, "Surface (Knife)", optIndex, &exSurfIndex_Knife, nullptr, 0, noUpperLimit, 0},
    {nullptr, "Surface (Topology)", optIndex, &exSurfIndex_Topology, nullptr, 0, noUpperLimit, 0},
};

const char cfgFileName[] = "Varnock.cfg";
const unsigned char cfgMagic[6] = {'V', 'R', 'K', 'C', 'F', 'G'};
const unsigned char recordMark0 = 0x1F;
const unsigned char recordMark1 = 0xA0;
const int recordTypeInt = 0;
const int recordTypeFloat = 1;
const int recordTypeEnd = -1;
// The program version written as the last record; no option reads it back.
const char versionTag[] = "PVer";
const float versionValue = 1.08f;

uint32_t readLE32(const unsigned char *b)
{
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

void writeLE32(unsigned char *b, uint32_t v)
{
    b[0] = (unsigned char)(v & 0xFF);
    b[1] = (unsigned char)((v >> 8) & 0xFF);
    b[2] = (unsigned char)((v >> 16) & 0xFF);
    b[3] = (unsigned char)((v >> 24) & 0xFF);
}

uint32_t tagCode(const char *tag)
{
    return readLE32((const unsigned char *)tag);
}

uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float bitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The nearest float to d, rounding to nearest-even; beyond the float range the
// result is the infinity of d's sign, as IEEE conversion gives, without
// relying on an out-of-range conversion.
float toFloat(double d)
{
    const double overflowBound = 0x1.ffffffp127; // FLT_MAX plus half an ulp
    if (d >= overflowBound)
        return std::numeric_limits<float>::infinity();
    if (d <= -overflowBound)
        return -std::numeric_limits<float>::infinity();
    return (float)d;
}

// The settings file's full path: the host's settings folder, the separator and
// the file name. False when the host gives no "Directory Info" service or no
// (or an empty) settings folder; nothing may then be read or written.
bool buildCfgPath(VhGlobalFunc *global, std::string &path)
{
    if (!global)
        return false;
    void *service = global(VH_DIRECTORY_INFO, 0);
    if (!service)
        return false;
    VhDirectoryFunc *directory = reinterpret_cast<VhDirectoryFunc *>(service);
    const char *folder = directory(VH_DIR_SETTINGS);
    if (!folder || !folder[0])
        return false;
    path.assign(folder);
    path.push_back(VARNOCK_PATH_SEPARATOR);
    path.append(cfgFileName);
    return true;
}

bool readExactly(std::FILE *file, unsigned char *buffer, size_t count)
{
    return std::fread(buffer, 1, count, file) == count;
}

// One record as read: its tag (4 bytes as a little-endian code) and value bits.
typedef std::pair<uint32_t, uint32_t> TaggedValue;

// Reads the records of an open settings file up to its end marker. False on a
// wrong magic, a bad record header, a short read or a repeated tag.
bool readCfgRecords(std::FILE *file, std::vector<TaggedValue> &records)
{
    unsigned char magic[sizeof cfgMagic];
    if (!readExactly(file, magic, sizeof magic) || std::memcmp(magic, cfgMagic, sizeof magic) != 0)
        return false;
    for (;;) {
        unsigned char header[4];
        if (!readExactly(file, header, sizeof header))
            return false;
        if (header[0] != recordMark0 || header[1] != recordMark1)
            return false;
        int type = (int16_t)(uint16_t)(header[2] | (header[3] << 8));
        if (type == recordTypeEnd)
            break;
        unsigned char tag[4], value[4];
        if (!readExactly(file, tag, sizeof tag) || !readExactly(file, value, sizeof value))
            return false;
        records.push_back(TaggedValue(readLE32(tag), readLE32(value)));
    }
    // A tag that occurs twice rejects the file. Sorting instead of a scan per
    // record keeps a long file from costing quadratic time.
    std::sort(records.begin(), records.end());
    for (size_t i = 1; i < records.size(); i++)
        if (records[i].first == records[i - 1].first)
            return false;
    return true;
}

void applyCfgRecords(const std::vector<TaggedValue> &records)
{
    for (const OptionRow &row : optionTable) {
        if (!row.tag)
            continue;
        uint32_t code = tagCode(row.tag);
        auto it = std::lower_bound(records.begin(), records.end(), TaggedValue(code, 0));
        if (it == records.end() || it->first != code)
            continue;
        if (row.doubleValue) {
            *row.doubleValue = (double)bitsToFloat(it->second);
        } else {
            int32_t value;
            std::memcpy(&value, &it->second, sizeof value);
            *row.intValue = value;
        }
    }
}

bool writeCfgRecord(std::FILE *file, int type, const char *tag, uint32_t value)
{
    unsigned char record[12];
    record[0] = recordMark0;
    record[1] = recordMark1;
    record[2] = (unsigned char)(type & 0xFF);
    record[3] = (unsigned char)((type >> 8) & 0xFF);
    std::memcpy(record + 4, tag, 4);
    writeLE32(record + 8, value);
    return std::fwrite(record, 1, sizeof record, file) == sizeof record;
}

} // namespace

int loadCfgFile(VhGlobalFunc *global)
{
    if (!exFirstInit)
        return 0;
    exFirstInit = 0;
    try {
        std::string path;
        if (!buildCfgPath(global, path))
            return 0;
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (!file)
            return 0;
        std::vector<TaggedValue> records;
        bool ok = false;
        try {
            ok = readCfgRecords(file, records);
        } catch (...) {
            ok = false; // out of memory: the file is still closed below
        }
        std::fclose(file);
        if (!ok)
            return 0;
        applyCfgRecords(records);
        return 1;
    } catch (...) {
        return 0;
    }
}

void saveCfgFile(VhGlobalFunc *global)
{
    try {
        std::string path;
        if (!buildCfgPath(global, path))
            return;
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return;
        bool ok = std::fwrite(cfgMagic, 1, sizeof cfgMagic, file) == sizeof cfgMagic;
        const size_t rows = sizeof optionTable / sizeof optionTable[0];
        for (size_t i = rows; ok && i-- > 0;) {
            const OptionRow &row = optionTable[i];
            if (!row.tag)
                continue;
            if (row.doubleValue)
                ok = writeCfgRecord(file, recordTypeFloat, row.tag, floatBits(toFloat(*row.doubleValue)));
            else
                ok = writeCfgRecord(file, recordTypeInt, row.tag, (uint32_t)*row.intValue);
        }
        if (ok)
            ok = writeCfgRecord(file, recordTypeFloat, versionTag, floatBits(versionValue));
        if (ok) {
            const unsigned char endMarker[4] = {recordMark0, recordMark1, 0xFF, 0xFF};
            std::fwrite(endMarker, 1, sizeof endMarker, file);
        }
        std::fclose(file);
    } catch (...) {
    }
}

void clampOptionGlobals(void)
{
    for (const OptionRow &row : optionTable) {
        if (row.doubleValue) {
            double &v = *row.doubleValue;
            if (!std::isfinite(v))
                v = row.defaultValue;
            v = std::min(std::max(v, row.minimum), row.maximum);
            continue;
        }
        int &v = *row.intValue;
        switch (row.kind) {
        case optChoice:
            if (v < row.minimum || v > row.maximum)
                v = (int)row.defaultValue;
            break;
        case optSlider:
        case optIndex:
            if (v < row.minimum)
                v = (int)row.minimum;
            else if (v > row.maximum)
                v = (int)row.maximum;
            break;
        case optSwitch:
            if (v != 0)
                v = 1;
            break;
        case optReal:
            break;
        }
    }
}
