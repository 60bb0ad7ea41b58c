// Settings file fuzzing: arbitrary bytes as "Varnock.cfg", read at the
// activation of one of the fifteen tools, then written back by its done.
//
// Input: byte 0 picks the session, the remaining bytes are the file.
//   bits 0-3  tool, in server-table order (taken modulo 15)
//   bit 4     host build 3211 (newer service names) instead of 3210
//   bit 5     host language Japanese (1041) instead of English
//   bit 6     an end callback runs between activation and done
//
// Every input must activate (result 0), leave every option global inside the
// range its panel allows, and have done write a complete 502-byte file that
// loads back with every value still in range.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/frame/activations.h"
#include "core/frame/options.h"
#include "tests/frame/option_store_reset.h"
#include "vh_host.h"

namespace {

// The tool is chosen by the low four bits of the session byte taken modulo the size of this table
// of fifteen, so a nibble of 15 wraps to 0 and runs VRKSlideActivate again.
VhActivateFunc *const activations[] = {
    VRKSlideActivate,     VRKGrabActivate,     VRKSmoothActivate, VRKPushPullActivate, VRKTranslateActivate,
    VRKAddPointsActivate, VRKSplitActivate,    VRKMergeActivate,  VRKExtendActivate,   VRKUnweldActivate,
    VRKBandSawActivate,   VRKBandGlueActivate, VRKKnifeActivate,  VRKTopologyActivate, StrapcutActivate,
};
// Derived from the array, so adding or removing an activation changes the modulo used on the tool
// bits.
const int toolCount = sizeof activations / sizeof activations[0];

// Bits 0-3 pick the tool, so the session flags start at bit 4.
const unsigned sessionNewerBuild = 0x10;
const unsigned sessionJapanese = 0x20;
const unsigned sessionEnd = 0x40;

// Done must write exactly this many bytes: six bytes of "VRKCFG" at the start and a four-byte end
// marker in the last four.
const size_t savedFileSize = 502;

// ---- Fake host: every service a tool may ask for --------------------------

std::string settingsFolder;
// Set once in LLVMFuzzerInitialize; every input overwrites this file before activation, and done
// rewrites it.
std::string cfgPath;
// Set again for every input from bit 4; fakeGlobal hands it to the tool shifted left by four bits
// (3210 becomes 51360).
int hostBuild = 3210;
// Set again for every input; bit 5 replaces this default with VH_LANG_JAPANESE.
int hostLanguage = 1033;

// Only its address is used, as a non-null panel ID; the panel services below report success (1)
// and do nothing, so a tool can build its panel without a display.
int panelToken;
VhXPanelID panelCreate(int, VhXPanelControl *) { return &panelToken; }
int panelDescribe(VhXPanelID, VhXPanelDataDesc *, VhXPanelGetFunc *, VhXPanelSetFunc *) { return 1; }
int panelHint(VhXPanelID, unsigned long, VhXPanelHint *) { return 1; }
int panelSetControlData(VhXPanelID, unsigned long, void *) { return 1; }
void panelViewRefresh(VhXPanelID) {}
VhXPanelFuncs xpanel = {
    .create = panelCreate,
    .describe = panelDescribe,
    .hint = panelHint,
    .setControlData = panelSetControlData,
    .viewRefresh = panelViewRefresh,
    .drawf = nullptr,
};

// The state query reports mode 0 and no current object, and the object and surface services below
// report no vertex maps and no surfaces.
int stateMode(int) { return 0; }
const char *stateObject(void) { return nullptr; }
VhStateQuery stateQuery = {.mode = stateMode, .object = stateObject};

int objectNumVMaps(uint32_t) { return 0; }
const char *objectVMapName(uint32_t, int) { return nullptr; }
VhObjectFuncs objects = {.numVMaps = objectNumVMaps, .vmapName = objectVMapName};

VhSurfaceID *surfacesByObject(const char *) { return nullptr; }
const char *surfaceName(VhSurfaceID) { return nullptr; }
VhSurfaceFuncs surfaces = {.byObject = surfacesByObject, .name = surfaceName};

// Only the settings kind resolves, to the temporary folder, so the tool reads and writes
// Varnock.cfg there; any other kind gets null.
const char *directory(const char *kind)
{
    return strcmp(kind, VH_DIR_SETTINGS) == 0 ? settingsFolder.c_str() : nullptr;
}

// Unknown service names get null. The old and new names of the state, object and surface services
// return the same tables, so builds 3210 and 3211 both find them.
void *fakeGlobal(const char *name, int)
{
    // Here the build number is carried in the pointer's bits; it is not an address.
    if (strcmp(name, VH_PRODUCT_INFO) == 0) return (void *)(uintptr_t)((unsigned)hostBuild << 4);
    if (strcmp(name, VH_LOCALE_INFO) == 0) return (void *)(uintptr_t)hostLanguage;
    if (strcmp(name, VH_DIRECTORY_INFO) == 0) return reinterpret_cast<void *>(&directory);
    if (strcmp(name, VH_XPANEL_SERVICE) == 0) return &xpanel;
    if (strcmp(name, VH_STATEQUERY_OLD) == 0 || strcmp(name, VH_STATEQUERY_NEW) == 0) return &stateQuery;
    if (strcmp(name, VH_OBJECTFUNCS_OLD) == 0 || strcmp(name, VH_OBJECTFUNCS_NEW) == 0) return &objects;
    if (strcmp(name, VH_SURFACEFUNCS_OLD) == 0 || strcmp(name, VH_SURFACEFUNCS_NEW) == 0) return &surfaces;
    return nullptr;
}

// ---- The ranges the tools' panels allow ------------------------------------

struct IntRange {
    const char *name;
    // Points at the option global itself, so each check reads its current value.
    const int *value;
    int minimum, maximum;
};

// INT_MAX as the upper bound: the surface indexes only have to be non-negative.
const int noLimit = 0x7FFFFFFF;

// Both bounds are inclusive; checkRanges stops at the first entry out of range and reports its
// name and value.
const IntRange intRanges[] = {
    {"exResizeType", &exResizeType, 0, 1},
    {"exFalloffMode", &exFalloffMode, 0, 1},
    {"exUseBGMesh", &exUseBGMesh, 0, 1},
    {"exBoolNoDepth", &exBoolNoDepth, 0, 1},
    {"exMethodType_Slide", &exMethodType_Slide, 0, 1},
    {"exBoolSmooth_Slide", &exBoolSmooth_Slide, 0, 1},
    {"exSlider1_Slide", &exSlider1_Slide, 0, 100},
    {"exSlider2_Slide", &exSlider2_Slide, 0, 100},
    {"exMakeWrinkles_Slide", &exMakeWrinkles_Slide, 0, 1},
    {"exSSliderVal_Slide", &exSSliderVal_Slide, 0, 100},
    {"exWrnkSliderVal_Slide", &exWrnkSliderVal_Slide, 0, 100},
    {"exOperation_Grab", &exOperation_Grab, 0, 1},
    {"exSlider1_Grab", &exSlider1_Grab, 0, 100},
    {"exslider2_Grab", &exslider2_Grab, 0, 100},
    {"exBoolMaintainSurf_Grab", &exBoolMaintainSurf_Grab, 0, 1},
    {"exSSliderVal_Grab", &exSSliderVal_Grab, 0, 100},
    {"exBoolFixNonDef_Grab", &exBoolFixNonDef_Grab, 0, 1},
    {"exStrength_Smooth", &exStrength_Smooth, 0, 150},
    {"exBoolLockEdge_Smooth", &exBoolLockEdge_Smooth, 0, 1},
    {"exBoolRelaxPoly_Smooth", &exBoolRelaxPoly_Smooth, 0, 1},
    {"exOperation_PushPull", &exOperation_PushPull, 0, 1},
    {"exStrength_PushPull", &exStrength_PushPull, 0, 100},
    {"exMode_Translate", &exMode_Translate, 0, 5},
    {"exDisableBack_Translate", &exDisableBack_Translate, 0, 1},
    {"exMode_AddPoints", &exMode_AddPoints, 0, 1},
    {"exBoolSafety_Split", &exBoolSafety_Split, 0, 1},
    {"exCuttingType_BandSaw", &exCuttingType_BandSaw, 0, 1},
    {"exInterpolation_BandSaw", &exInterpolation_BandSaw, 0, 1},
    {"exMode_Knife", &exMode_Knife, 0, 2},
    {"exType_Knife", &exType_Knife, 0, 1},
    {"exReduction_Knife", &exReduction_Knife, 0, 100},
    {"exBoolTriangulation_Knife", &exBoolTriangulation_Knife, 0, 1},
    {"exType_Topology", &exType_Topology, 0, 2},
    {"exAutoMaxLen_Strapcut", &exAutoMaxLen_Strapcut, 0, 1},
    {"exCuttingType_Strapcut", &exCuttingType_Strapcut, 0, 1},
    {"exInterpolation_Strapcut", &exInterpolation_Strapcut, 0, 1},
    {"exDirection_Strapcut", &exDirection_Strapcut, 0, 1},
    {"exSurfIndex_Knife", &exSurfIndex_Knife, 0, noLimit},
    {"exSurfIndex_Topology", &exSurfIndex_Topology, 0, noLimit},
};

struct RealRange {
    const char *name;
    const double *value;
    double minimum, maximum; // maximum infinite: any finite value
};

// exDistance may be any finite non-negative value and exPercent_Strapcut must lie in 0..1; a NaN
// or infinity fails every entry.
const RealRange realRanges[] = {
    {"exDistance", &exDistance, 0, INFINITY},
    {"exPercent_Strapcut", &exPercent_Strapcut, 0, 1},
    {"exMaxLength_Strapcut", &exMaxLength_Strapcut, 0, 10000000},
};

// The file goes first because rmdir removes only an empty directory. This runs at exit and from
// fail, because abort skips the atexit handlers.
void removeSettingsFolder()
{
    unlink(cfgPath.c_str());
    rmdir(settingsFolder.c_str());
}

[[noreturn]] void fail(const char *what, const char *detail, double value)
{
    // %.17g prints enough digits to show the exact double that failed.
    fprintf(stderr, "fuzz_settings: %s: %s (%.17g)\n", what, detail, value);
    removeSettingsFolder();
    abort();
}

// The isfinite test comes first: a NaN compares false against both bounds and would otherwise
// pass.
void checkRanges(const char *when)
{
    for (const IntRange &r : intRanges)
        if (*r.value < r.minimum || *r.value > r.maximum) fail(when, r.name, *r.value);
    for (const RealRange &r : realRanges)
        if (!std::isfinite(*r.value) || *r.value < r.minimum || *r.value > r.maximum) fail(when, r.name, *r.value);
}

bool writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return false;
    // An empty input skips fwrite and leaves an empty file. The result of fclose also counts,
    // because a buffered write can fail there.
    bool ok = size == 0 || fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}

std::vector<unsigned char> readFile(const std::string &path)
{
    std::vector<unsigned char> bytes;
    FILE *file = fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty vector, which then fails the size check (0
    // against 502).
    if (!file) return bytes;
    unsigned char buffer[1024];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every input writes the file twice and reads it twice: a memory-backed
    // folder keeps that from dominating the run, unless TMPDIR names another.
    const char *tmp = getenv("TMPDIR");
    // TMPDIR wins when it is set and non-empty; otherwise /dev/shm is used when it is writable,
    // else /tmp.
    std::string base = tmp && tmp[0] ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/varnock_fuzz_settings_XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable NUL-ended copy rather than
    // pattern.c_str().
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        perror("fuzz_settings: mkdtemp");
        abort();
    }
    settingsFolder = buffer.data();
    cfgPath = settingsFolder + "/Varnock.cfg";
    atexit(removeSettingsFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input gives session 0: tool 0 on build 3210 in English with no end callback,
    // reading an empty file.
    unsigned session = size > 0 ? data[0] : 0;
    const uint8_t *file = size > 0 ? data + 1 : data;
    size_t fileSize = size > 0 ? size - 1 : 0;

    // The file must be in place before the options are reset and the tool activates, because
    // activation is where it is read.
    if (!writeFile(cfgPath, file, fileSize)) fail("setup", "cannot write the settings file", 0);
    // Puts the option globals back to their defaults, so nothing from the previous input carries
    // over.
    resetOptionStore();
    hostBuild = (session & sessionNewerBuild) ? 3211 : 3210;
    hostLanguage = (session & sessionJapanese) ? VH_LANG_JAPANESE : 1033;

    // Both records are zeroed, so a callback the activation does not set stays null and is caught
    // by the checks below.
    VhToolFuncs funcs;
    memset(&funcs, 0, sizeof funcs);
    VhMeshEditToolRecord record;
    memset(&record, 0, sizeof record);
    record.tool = &funcs;

    int tool = (int)(session & 0x0F) % toolCount;
    int result = activations[tool](VH_TOOL_INTERFACE_VERSION, fakeGlobal, &record, nullptr);
    if (result != VH_AFUNC_OK) fail("activation", "result", result);
    // After activation, a non-zero exFirstInit is taken to mean the settings file was never read.
    if (exFirstInit != 0) fail("activation", "settings file not consulted", exFirstInit);
    checkRanges("after activation");

    // The end callback is tried only when bit 6 is set; it must exist then and must leave every
    // option in range.
    if (session & sessionEnd) {
        if (!record.end) fail("activation", "no end callback", 0);
        record.end(record.instance, 0);
        checkRanges("after end");
    }

    if (!funcs.done) fail("activation", "no done callback", 0);
    // Done writes the current options back to cfgPath, which is then checked byte by byte.
    funcs.done(record.instance);

    std::vector<unsigned char> saved = readFile(cfgPath);
    if (saved.size() != savedFileSize) fail("save", "file size", (double)saved.size());
    // The size check comes first, so both the six magic bytes and the last four bytes exist to
    // compare.
    if (memcmp(saved.data(), "VRKCFG", 6) != 0) fail("save", "magic", 0);
    const unsigned char endMarker[4] = {0x1F, 0xA0, 0xFF, 0xFF};
    if (memcmp(saved.data() + savedFileSize - 4, endMarker, 4) != 0) fail("save", "end marker", 0);

    // The saved file is sound: it loads back.
    exFirstInit = 1;
    // With exFirstInit set back to 1, the saved file is read again through the same fake host; any
    // result other than 1 fails.
    if (loadCfgFile(fakeGlobal) != 1) fail("save", "saved file does not load", 0);
    // Values must still be in range after the round trip, not only after the first load.
    checkRanges("after reloading the saved file");
    return 0;
}
