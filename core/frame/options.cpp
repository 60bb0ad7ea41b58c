#include "core/frame/options.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#if defined(VARNOCK_TARGET_WINDOWS)
#include <filesystem>
#include <system_error>
#endif
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/frame/platform.h"
#include "vh_services.h"

// Every option starts at its default from the option table.
constinit double exDistance = optionDefault(&exDistance);
constinit int exResizeType = optionDefault(&exResizeType);
constinit int exFalloffMode = optionDefault(&exFalloffMode);
constinit int exUseBGMesh = optionDefault(&exUseBGMesh);
constinit int exBoolNoDepth = optionDefault(&exBoolNoDepth);
constinit int exMethodType_Slide = optionDefault(&exMethodType_Slide);
constinit int exBoolSmooth_Slide = optionDefault(&exBoolSmooth_Slide);
constinit int exSlider1_Slide = optionDefault(&exSlider1_Slide);
constinit int exSlider2_Slide = optionDefault(&exSlider2_Slide);
constinit int exMakeWrinkles_Slide = optionDefault(&exMakeWrinkles_Slide);
constinit int exSSliderVal_Slide = optionDefault(&exSSliderVal_Slide);
constinit int exWrnkSliderVal_Slide = optionDefault(&exWrnkSliderVal_Slide);
constinit int exOperation_Grab = optionDefault(&exOperation_Grab);
constinit int exSlider1_Grab = optionDefault(&exSlider1_Grab);
constinit int exslider2_Grab = optionDefault(&exslider2_Grab);
constinit int exBoolMaintainSurf_Grab = optionDefault(&exBoolMaintainSurf_Grab);
constinit int exSSliderVal_Grab = optionDefault(&exSSliderVal_Grab);
constinit int exBoolFixNonDef_Grab = optionDefault(&exBoolFixNonDef_Grab);
constinit int exStrength_Smooth = optionDefault(&exStrength_Smooth);
constinit int exBoolLockEdge_Smooth = optionDefault(&exBoolLockEdge_Smooth);
constinit int exBoolRelaxPoly_Smooth = optionDefault(&exBoolRelaxPoly_Smooth);
constinit int exOperation_PushPull = optionDefault(&exOperation_PushPull);
constinit int exStrength_PushPull = optionDefault(&exStrength_PushPull);
constinit int exMode_Translate = optionDefault(&exMode_Translate);
constinit int exDisableBack_Translate = optionDefault(&exDisableBack_Translate);
constinit int exMode_AddPoints = optionDefault(&exMode_AddPoints);
constinit int exBoolSafety_Split = optionDefault(&exBoolSafety_Split);
constinit int exCuttingType_BandSaw = optionDefault(&exCuttingType_BandSaw);
constinit int exInterpolation_BandSaw = optionDefault(&exInterpolation_BandSaw);
constinit int exMode_Knife = optionDefault(&exMode_Knife);
constinit int exType_Knife = optionDefault(&exType_Knife);
constinit int exReduction_Knife = optionDefault(&exReduction_Knife);
constinit int exBoolTriangulation_Knife = optionDefault(&exBoolTriangulation_Knife);
constinit int exType_Topology = optionDefault(&exType_Topology);
constinit double exPercent_Strapcut = optionDefault(&exPercent_Strapcut);
constinit double exMaxLength_Strapcut = optionDefault(&exMaxLength_Strapcut);
constinit int exAutoMaxLen_Strapcut = optionDefault(&exAutoMaxLen_Strapcut);
constinit int exCuttingType_Strapcut = optionDefault(&exCuttingType_Strapcut);
constinit int exInterpolation_Strapcut = optionDefault(&exInterpolation_Strapcut);
constinit int exDirection_Strapcut = optionDefault(&exDirection_Strapcut);

constinit int exSurfIndex_Knife = optionDefault(&exSurfIndex_Knife);
constinit int exSurfIndex_Topology = optionDefault(&exSurfIndex_Topology);
int exFirstInit = 1;

namespace {

const char cfgFileName[] = "Varnock.cfg";
// Saving writes "Varnock.cfg.tmp" beside the settings file, then renames it over.
const char cfgTemporarySuffix[] = ".tmp";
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

uint32_t tagCode(const char *tag) { return readLE32((const unsigned char *)tag); }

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
    if (d >= overflowBound) return std::numeric_limits<float>::infinity();
    if (d <= -overflowBound) return -std::numeric_limits<float>::infinity();
    return (float)d;
}

// The settings file's full path: the host's settings folder, the separator and
// the file name. False when the host gives no "Directory Info" service or no
// (or an empty) settings folder; nothing may then be read or written.
bool buildCfgPath(VhGlobalFunc *global, std::string &path)
{
    if (!global) return false;
    void *service = global(VH_DIRECTORY_INFO, 0);
    if (!service) return false;
    VhDirectoryFunc *directory = reinterpret_cast<VhDirectoryFunc *>(service);
    const char *folder = directory(VH_DIR_SETTINGS);
    if (!folder || !folder[0]) return false;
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
    if (!readExactly(file, magic, sizeof magic) || std::memcmp(magic, cfgMagic, sizeof magic) != 0) return false;
    for (;;) {
        unsigned char header[4];
        if (!readExactly(file, header, sizeof header)) return false;
        if (header[0] != recordMark0 || header[1] != recordMark1) return false;
        int type = (int16_t)(uint16_t)(header[2] | (header[3] << 8));
        if (type == recordTypeEnd) break;
        unsigned char tag[4], value[4];
        if (!readExactly(file, tag, sizeof tag) || !readExactly(file, value, sizeof value)) return false;
        records.push_back(TaggedValue(readLE32(tag), readLE32(value)));
    }
    // A tag that occurs twice rejects the file. Sorting instead of a scan per
    // record keeps a long file from costing quadratic time.
    std::sort(records.begin(), records.end());
    for (size_t i = 1; i < records.size(); i++)
        if (records[i].first == records[i - 1].first) return false;
    return true;
}

void applyCfgRecords(const std::vector<TaggedValue> &records)
{
    for (const OptionRow &row : optionTable) {
        if (!row.tag) continue;
        uint32_t code = tagCode(row.tag);
        auto it = std::lower_bound(records.begin(), records.end(), TaggedValue(code, 0));
        if (it == records.end() || it->first != code) continue;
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

// Puts the file `from` in the place of `to` in one step, replacing any file
// there; true when done. POSIX rename replaces atomically. On Windows the C
// library's rename refuses an existing target, while the filesystem
// library's replaces it (MoveFileExW with MOVEFILE_REPLACE_EXISTING); that
// one converts the narrow path through the C locale, which for a folder
// named outside ASCII may not name the file fopen made, so the C rename
// still serves a target not yet present.
bool replaceFile(const std::string &from, const std::string &to)
{
#if defined(VARNOCK_TARGET_WINDOWS)
    try {
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(from), std::filesystem::path(to), ec);
        if (!ec) return true;
    } catch (...) {
        // A path the conversion refuses: the C rename below may still serve.
    }
#endif
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

int loadCfgFile(VhGlobalFunc *global)
{
    if (!exFirstInit) return 0;
    exFirstInit = 0;
    try {
        std::string path;
        if (!buildCfgPath(global, path)) return 0;
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (!file) return 0;
        std::vector<TaggedValue> records;
        bool ok = false;
        try {
            ok = readCfgRecords(file, records);
        } catch (...) {
            ok = false; // out of memory: the file is still closed below
        }
        std::fclose(file);
        if (!ok) return 0;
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
        if (!buildCfgPath(global, path)) return;
        // The records go to a temporary file beside the settings file, which
        // then replaces it in one step: a crash or a full disk part way leaves
        // the old file whole, never a truncated one that would cost every
        // saved option at the next load.
        const std::string temporary = path + cfgTemporarySuffix;
        std::FILE *file = std::fopen(temporary.c_str(), "wb");
        if (!file) return;
        bool ok = std::fwrite(cfgMagic, 1, sizeof cfgMagic, file) == sizeof cfgMagic;
        const size_t rows = sizeof optionTable / sizeof optionTable[0];
        for (size_t i = rows; ok && i-- > 0;) {
            const OptionRow &row = optionTable[i];
            if (!row.tag) continue;
            if (row.doubleValue)
                ok = writeCfgRecord(file, recordTypeFloat, row.tag, floatBits(toFloat(*row.doubleValue)));
            else
                ok = writeCfgRecord(file, recordTypeInt, row.tag, (uint32_t)*row.intValue);
        }
        if (ok) ok = writeCfgRecord(file, recordTypeFloat, versionTag, floatBits(versionValue));
        if (ok) {
            const unsigned char endMarker[4] = {recordMark0, recordMark1, 0xFF, 0xFF};
            ok = std::fwrite(endMarker, 1, sizeof endMarker, file) == sizeof endMarker;
        }
        // A full disk often shows only when the buffer is flushed or closed.
        if (std::fflush(file) != 0) ok = false;
        if (std::fclose(file) != 0) ok = false;
        if (!ok || !replaceFile(temporary, path)) std::remove(temporary.c_str());
    } catch (...) {}
}

void clampOptionGlobals(void)
{
    for (const OptionRow &row : optionTable) {
        if (row.doubleValue) {
            double &v = *row.doubleValue;
            if (!std::isfinite(v)) v = row.defaultValue;
            v = std::min(std::max(v, row.minimum), row.maximum);
            continue;
        }
        int &v = *row.intValue;
        switch (row.kind) {
        case optChoice:
            if (v < row.minimum || v > row.maximum) v = (int)row.defaultValue;
            break;
        case optSlider:
        case optIndex:
            if (v < row.minimum)
                v = (int)row.minimum;
            else if (v > row.maximum)
                v = (int)row.maximum;
            break;
        case optSwitch:
            if (v != 0) v = 1;
            break;
        case optReal: break;
        }
    }
}
