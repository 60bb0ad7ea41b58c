// Option store: the settings file's layout, loading of damaged files, the
// once-per-load rule, the settings path and the range clamp.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/frame/options.h"
#include "option_store_reset.h"
#include "vh_services.h"

namespace {

// Byte buffer used both to build expected settings files and to hold files read back from disk.
typedef std::vector<unsigned char> Bytes;

// The fake host: "Directory Info" answers with a function giving the current
// settings folder, unless the service is switched off.
bool hasDirectoryInfo = true;
// Folder the fake host reports for settings. The fixture points it into its temporary folder, and
// tests set it to null or empty to model a host with no usable folder.
const char *settingsFolder = nullptr;

// Answers only the settings-folder kind and gives null for any other, so the store can reach the
// file only through VH_DIR_SETTINGS.
const char *fakeDirectory(const char *kind)
{
    return std::strcmp(kind, VH_DIR_SETTINGS) == 0 ? settingsFolder : nullptr;
}

// Stands in for the host's global lookup handed to saveCfgFile and loadCfgFile; the int argument
// is ignored.
void *fakeGlobal(const char *name, int)
{
    // The directory function comes back as a data pointer, the way the host returns a service, so
    // the code under test must cast it back to a function to call it. Switching hasDirectoryInfo
    // off makes every lookup return null.
    if (hasDirectoryInfo && std::strcmp(name, VH_DIRECTORY_INFO) == 0) return reinterpret_cast<void *>(&fakeDirectory);
    return nullptr;
}

// Every option global and both surface indexes, for whole-store comparisons.
std::vector<double> storeSnapshot()
{
    // Ints are widened to double so one vector compares every global at once. exFirstInit is left
    // out so the load tests can check it on its own. The order matters because failures report
    // "global i" as an index into this list.
    return {exDistance,
            (double)exResizeType,
            (double)exFalloffMode,
            (double)exUseBGMesh,
            (double)exBoolNoDepth,
            (double)exMethodType_Slide,
            (double)exBoolSmooth_Slide,
            (double)exSlider1_Slide,
            (double)exSlider2_Slide,
            (double)exMakeWrinkles_Slide,
            (double)exSSliderVal_Slide,
            (double)exWrnkSliderVal_Slide,
            (double)exOperation_Grab,
            (double)exSlider1_Grab,
            (double)exslider2_Grab,
            (double)exBoolMaintainSurf_Grab,
            (double)exSSliderVal_Grab,
            (double)exBoolFixNonDef_Grab,
            (double)exStrength_Smooth,
            (double)exBoolLockEdge_Smooth,
            (double)exBoolRelaxPoly_Smooth,
            (double)exOperation_PushPull,
            (double)exStrength_PushPull,
            (double)exMode_Translate,
            (double)exDisableBack_Translate,
            (double)exMode_AddPoints,
            (double)exBoolSafety_Split,
            (double)exCuttingType_BandSaw,
            (double)exInterpolation_BandSaw,
            (double)exMode_Knife,
            (double)exType_Knife,
            (double)exReduction_Knife,
            (double)exBoolTriangulation_Knife,
            (double)exType_Topology,
            exPercent_Strapcut,
            exMaxLength_Strapcut,
            (double)exAutoMaxLen_Strapcut,
            (double)exCuttingType_Strapcut,
            (double)exInterpolation_Strapcut,
            (double)exDirection_Strapcut,
            (double)exSurfIndex_Knife,
            (double)exSurfIndex_Topology};
}

// The store as it is after `change` is applied to the defaults.
std::vector<double> defaultsWith(const std::function<void()> &change)
{
    // Starting from resetOptionStore means each expectation lists only what differs from the
    // defaults; a null change gives the plain defaults.
    resetOptionStore();
    if (change) change();
    return storeSnapshot();
}

// One settings-file record as the tests build it: a four-character tag, a 16-bit type field, and a
// raw 32-bit value holding either an int or a float's bit pattern.
struct Record {
    const char *tag;
    int16_t type;
    uint32_t value;
};

void put32(Bytes &b, uint32_t v)
{
    // Writes the least significant byte first, so 0xFFFFFFF9 becomes F9 FF FF FF.
    for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
}

// Every file opens with six magic bytes, so the first record starts at offset 6.
Bytes magicBytes() { return Bytes{'V', 'R', 'K', 'C', 'F', 'G'}; }

// Each record takes 12 bytes: header bytes 0x1F 0xA0, the type in little-endian order, the tag,
// then the value. The damaged-file offsets 6 + 12 * n rely on this size.
void putRecord(Bytes &b, const Record &r)
{
    b.push_back(0x1F);
    b.push_back(0xA0);
    b.push_back((unsigned char)((uint16_t)r.type & 0xFF));
    b.push_back((unsigned char)((uint16_t)r.type >> 8));
    b.insert(b.end(), r.tag, r.tag + 4);
    put32(b, r.value);
}

// The end marker is a record header whose type is 0xFFFF with no tag or value after it, so it adds
// only 4 bytes.
void putEndMarker(Bytes &b)
{
    const unsigned char marker[4] = {0x1F, 0xA0, 0xFF, 0xFF};
    b.insert(b.end(), marker, marker + 4);
}

// With the 41 default records this gives 6 + 41 * 12 + 4 = 502 bytes, the size the save tests
// check. With no records it is just the magic and the end marker, 10 bytes.
Bytes cfgFile(const std::vector<Record> &records)
{
    Bytes b = magicBytes();
    for (const Record &r : records) putRecord(b, r);
    putEndMarker(b);
    return b;
}

uint32_t bitsOf(float f)
{
    // memcpy copies the float's bit pattern without breaking aliasing rules; the result goes
    // straight into Record::value.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A saved file's records in file order, with every option at its default.
std::vector<Record> defaultRecordsInFileOrder()
{
    // Type 1 marks records whose values are float bit patterns: BSiz holds exDistance, and mlSc
    // and peSc hold the two Strapcut reals. Type 0 marks integer records. The last record, PVer,
    // has a fixed value and no global in the snapshot.
    return {
        {"drSc", 0, 0},          {"ipSc", 0, 0},   {"tySc", 0, 0},  {"auSc", 0, 1},  {"mlSc", 1, 0x3F800000},
        {"peSc", 1, 0x3F000000}, {"TyTo", 0, 0},   {"bTKf", 0, 0},  {"RtKf", 0, 2},  {"TyKf", 0, 1},
        {"MdKf", 0, 2},          {"IpBS", 0, 0},   {"TyBS", 0, 0},  {"SfSp", 0, 0},  {"MdAp", 0, 1},
        {"bBTr", 0, 0},          {"MdTr", 0, 0},   {"stPP", 0, 20}, {"opPP", 0, 1},  {"bRPS", 0, 1},
        {"bLES", 0, 1},          {"StrS", 0, 100}, {"bFDG", 0, 0},  {"SSvG", 0, 60}, {"bMSG", 0, 0},
        {"Sl2G", 0, 0},          {"Sl1G", 0, 0},   {"PprG", 0, 0},  {"WsSd", 0, 35}, {"SSSd", 0, 40},
        {"WrSd", 0, 0},          {"S2Sd", 0, 0},   {"S1Sd", 0, 0},  {"BSSd", 0, 1},  {"MTSd", 0, 0},
        {"noDp", 0, 0},          {"usBG", 0, 1},   {"FOmd", 0, 1},  {"RSTy", 0, 0},  {"BSiz", 1, 0x3FC00000},
        {"PVer", 1, 0x3F8A3D71},
    };
}

// Changes every record with the tag and silently does nothing if none matches, so a mistyped tag
// leaves the expected file at its defaults.
void setRecord(std::vector<Record> &records, const char *tag, uint32_t value)
{
    for (Record &r : records)
        if (std::memcmp(r.tag, tag, 4) == 0) r.value = value;
}

// Each test gets its own settings folder under /tmp and a store put back to its just-loaded state,
// so the once-per-load rule starts fresh.
class OptionStore : public ::testing::Test {
protected:
    std::string folder;
    std::string cfgPath;

    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
        // array rather than a literal.
        char pattern[] = "/tmp/varnock_options_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        cfgPath = folder + "/Varnock.cfg";
        // settingsFolder points into the member string's buffer, so folder must not be reassigned
        // while a test runs.
        settingsFolder = folder.c_str();
        hasDirectoryInfo = true;
        resetOptionStore();
    }

    void TearDown() override
    {
        // Restoring the fake host and the store here keeps a test that changed them from leaking
        // into the next one.
        settingsFolder = nullptr;
        hasDirectoryInfo = true;
        resetOptionStore();
        std::string cmd = "rm -rf '" + folder + "'";
        (void)std::system(cmd.c_str());
    }

    void writeFile(const Bytes &bytes)
    {
        // trunc matters: a shorter file written over a longer one must not keep the old tail, or
        // the load cases would see stray bytes after the end marker.
        std::ofstream out(cfgPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    }

    Bytes readFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool exists(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
};

TEST_F(OptionStore, SaveWritesEveryRecordInFileOrderLittleEndian)
{
    // The expected file is the defaults with four changes. 0.1 is saved as the float pattern
    // 0x3DCCCCCD, -7 as its 32-bit two's complement 0xFFFFFFF9, the Knife mode as 1, and the
    // oversized length as the infinity pattern 0x7F800000.
    exDistance = 0.1;
    exStrength_Smooth = -7;
    exMode_Knife = 1;
    exMaxLength_Strapcut = 1e300; // beyond the float range: saved as infinity
    std::vector<Record> records = defaultRecordsInFileOrder();
    setRecord(records, "BSiz", 0x3DCCCCCD);
    setRecord(records, "StrS", 0xFFFFFFF9);
    setRecord(records, "MdKf", 1);
    setRecord(records, "mlSc", 0x7F800000);
    Bytes expected = cfgFile(records);
    ASSERT_EQ(expected.size(), 502u);

    // Prefilling 1000 bytes checks that the save leaves exactly 502 bytes, not the new records
    // followed by the rest of the old file.
    writeFile(Bytes(1000, 0x55)); // an older, longer file is replaced whole
    saveCfgFile(&fakeGlobal);

    EXPECT_EQ(readFile(cfgPath), expected);
}

TEST_F(OptionStore, SavedOptionsLoadBackWithFloatPrecision)
{
    exDistance = 0.1;
    exPercent_Strapcut = 0.25;
    // Values outside their panel ranges, such as 500 and -3, are saved and loaded as they are;
    // nothing here calls clampOptionGlobals.
    exStrength_Smooth = 500;
    exSSliderVal_Grab = -3;
    exMode_Translate = 5;
    exDirection_Strapcut = 1;
    saveCfgFile(&fakeGlobal);
    const std::vector<double> saved = storeSnapshot();

    // resetOptionStore sets exFirstInit back to 1, as a fresh module load would, so the following
    // load may read the file.
    resetOptionStore();
    ASSERT_EQ(loadCfgFile(&fakeGlobal), 1);

    // exDistance passed through a float, so 0.1 comes back as 0.10000000149011612. It is then set
    // back so every other global can be compared in one vector check.
    EXPECT_EQ(exDistance, 0.10000000149011612);
    exDistance = 0.1;
    EXPECT_EQ(storeSnapshot(), saved);
}

// One load case: the file's bytes, the value loadCfgFile must return, and the change from the
// defaults it must produce. A null change means every global stays at its default.
struct DamagedCase {
    const char *name;
    Bytes bytes;
    int expectedResult;
    std::function<void()> expectedChange; // applied to the defaults
};

// Takes the buffer by value so each truncated case gets its own shortened copy of the good file.
Bytes truncatedTo(Bytes b, size_t size)
{
    b.resize(size);
    return b;
}

TEST_F(OptionStore, DamagedFilesChangeNothingAndOddButValidFilesLoad)
{
    std::vector<Record> full = defaultRecordsInFileOrder();
    setRecord(full, "BSiz", bitsOf(2.0f));
    setRecord(full, "StrS", 77);
    const Bytes good = cfgFile(full);
    auto goodChange = [] {
        exDistance = 2.0;
        exStrength_Smooth = 77;
    };

    Bytes wrongMagic = good;
    // Changes the last of the six magic bytes.
    wrongMagic[5] = 'H';
    Bytes badFirstMark = good;
    // Offset 6 + 12 * 3 = 42 is the first header byte of the fourth record, so the three records
    // before it are well formed. The case still expects none of them to be applied.
    badFirstMark[6 + 12 * 3] = 0x1E;
    Bytes badSecondMark = good;
    badSecondMark[6 + 12 * 3 + 1] = 0xA1;
    Bytes badEndMark = good;
    // The end marker is the last 4 bytes, so size - 3 is its 0xA0 byte.
    badEndMark[good.size() - 3] = 0xA1;

    // One record is placed after the end marker, followed by a stray byte. The case expects StrS
    // 12 not to be applied and the extra byte not to cause a failure.
    Bytes afterEnd = cfgFile({{"BSiz", 1, bitsOf(3.0f)}});
    putRecord(afterEnd, {"StrS", 0, 12});
    afterEnd.push_back(0x00);

    // Every case with result 0 expects all globals at their defaults, including options from
    // records that came before the fault.
    std::vector<DamagedCase> cases = {
        {"intact", good, 1, goodChange},
        {"empty file", Bytes(), 0, nullptr},
        {"wrong magic", wrongMagic, 0, nullptr},
        {"bad first header byte", badFirstMark, 0, nullptr},
        {"bad second header byte", badSecondMark, 0, nullptr},
        {"bad end marker header", badEndMark, 0, nullptr},
        {"only magic and end marker", cfgFile({}), 1, nullptr},
        {"repeated option tag", cfgFile({{"StrS", 0, 5}, {"BSiz", 1, bitsOf(2.0f)}, {"BSiz", 1, bitsOf(3.0f)}}), 0,
         nullptr},
        {"repeated unknown tag", cfgFile({{"StrS", 0, 5}, {"Zzzz", 0, 1}, {"Zzzz", 0, 2}}), 0, nullptr},
        {"extra unknown tag", cfgFile({{"Zzzz", 0, 9}, {"StrS", 0, 5}}), 1, [] { exStrength_Smooth = 5; }},
        {"data after the end marker is not read", afterEnd, 1, [] { exDistance = 3.0; }},
        {"type field not consulted",
         cfgFile({{"BSiz", 0, bitsOf(0.25f)}, {"StrS", 1, 42}, {"peSc", -2, bitsOf(0.75f)}}), 1,
         [] {
             // Each value is read by its tag's own option kind. An integer-typed BSiz still loads
             // as a float, and a float-typed StrS loads as the integer 42.
             exDistance = 0.25;
             exStrength_Smooth = 42;
             exPercent_Strapcut = 0.75;
         }},
        {"values out of range load unchecked",
         cfgFile({{"StrS", 0, 500}, {"MdTr", 0, 0xFFFFFFFF}, {"mlSc", 1, 0x7FC00000}}), 1,
         [] {
             // 500 loads as is, and the all-ones value 0xFFFFFFFF loads as the int -1. 0x7FC00000,
             // a quiet NaN pattern, gives a NaN length.
             exStrength_Smooth = 500;
             exMode_Translate = -1;
             exMaxLength_Strapcut = std::numeric_limits<double>::quiet_NaN();
         }},
    };
    // Cut inside the magic, inside a header, a tag, a value, and in the end marker.
    for (size_t size : {3, 6, 8, 12, 16, 17, 498, 501})
        cases.push_back({"truncated", truncatedTo(good, size), 0, nullptr});

    // The truncation sizes cut as follows: 3 is inside the magic, 6 ends just after it, 8 is
    // inside the first header, 12 is inside its tag, 16 and 17 are inside its value, 498 has no
    // end marker at all, and 501 lacks the marker's last byte.
    for (const DamagedCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
        // The reset is required: a load sets exFirstInit to 0, and without it the next loadCfgFile
        // would not read the file at all.
        resetOptionStore();
        writeFile(c.bytes);
        int result = loadCfgFile(&fakeGlobal);
        std::vector<double> actual = storeSnapshot();
        EXPECT_EQ(result, c.expectedResult);
        // Every load clears exFirstInit, whether it succeeds or fails; the next test shows what
        // that means for later calls.
        EXPECT_EQ(exFirstInit, 0);
        std::vector<double> expected = defaultsWith(c.expectedChange);
        // NaN never compares equal; compare its place by class.
        for (size_t i = 0; i < expected.size(); i++) {
            if (std::isnan(expected[i]))
                EXPECT_TRUE(std::isnan(actual[i])) << "global " << i;
            else
                EXPECT_EQ(actual[i], expected[i]) << "global " << i;
        }
    }
}

TEST_F(OptionStore, FileIsReadOncePerModuleLoadEvenAfterAFailedRead)
{
    // Three bytes fail to load. The next call is refused without reading, even though a valid file
    // is now in place, so exStrength_Smooth stays at 100.
    writeFile(Bytes{'V', 'R', 'K'});
    EXPECT_EQ(loadCfgFile(&fakeGlobal), 0);
    writeFile(cfgFile({{"StrS", 0, 77}}));
    EXPECT_EQ(loadCfgFile(&fakeGlobal), 0);
    EXPECT_EQ(exStrength_Smooth, 100);

    // A first activation without a settings folder also uses up the one read.
    resetOptionStore();
    // With no Directory Info service the first call finds no path, yet it still clears
    // exFirstInit. So the call after the service is restored also returns 0.
    hasDirectoryInfo = false;
    EXPECT_EQ(loadCfgFile(&fakeGlobal), 0);
    hasDirectoryInfo = true;
    EXPECT_EQ(loadCfgFile(&fakeGlobal), 0);
    EXPECT_EQ(exStrength_Smooth, 100);

    // Only a fresh reset, standing for a new module load, lets the valid file written above be
    // read.
    resetOptionStore();
    EXPECT_EQ(loadCfgFile(&fakeGlobal), 1);
    EXPECT_EQ(exStrength_Smooth, 77);
}

TEST_F(OptionStore, MissingDirectoryInfoOrFolderReadsAndWritesNothing)
{
    // Run from the empty settings folder: a path built from a missing folder
    // would land here as "(null)/Varnock.cfg" or in the filesystem root.
    char previous[4096];
    // The old working directory is kept so it can be restored at the end, because TearDown deletes
    // the folder this test moves into.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);

    struct Setting {
        const char *name;
        bool service;
        const char *folder;
    };
    // Three ways a host can fail to give a settings folder. In the first, "." is never reached,
    // because the service lookup itself returns null.
    const Setting settings[] = {
        {"no Directory Info service", false, "."},
        {"no settings folder", true, nullptr},
        {"empty settings folder", true, ""},
    };
    // The root's state is recorded first, so a file already there from elsewhere does not fail the
    // check; only a change to the root is treated as an error.
    const bool rootHadFile = exists("/Varnock.cfg");
    for (const Setting &s : settings) {
        SCOPED_TRACE(s.name);
        hasDirectoryInfo = s.service;
        settingsFolder = s.folder;
        resetOptionStore();
        // The nonzero value must survive: load returns 0 and leaves 3, so nothing was read back.
        exStrength_Smooth = 3;
        saveCfgFile(&fakeGlobal);
        EXPECT_EQ(loadCfgFile(&fakeGlobal), 0);
        EXPECT_EQ(exFirstInit, 0);
        EXPECT_EQ(exStrength_Smooth, 3);
        EXPECT_FALSE(exists("(null)"));
        EXPECT_FALSE(exists("Varnock.cfg"));
        EXPECT_EQ(exists("/Varnock.cfg"), rootHadFile);
    }
    // With a null host lookup function, save is expected to return without writing, and load to
    // report 0.
    saveCfgFile(nullptr);
    EXPECT_EQ(loadCfgFile(nullptr), 0);

    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(OptionStore, UnwritableFolderSavesNothingSilently)
{
    // A plain file at this name makes any path below it impossible to create. The second target
    // lacks two levels of folders.
    const std::string plainFile = folder + "/not_a_folder";
    writeFile(Bytes{1});
    // Moves the one-byte file written at cfgPath to the new name, so cfgPath no longer exists.
    ASSERT_EQ(std::rename(cfgPath.c_str(), plainFile.c_str()), 0);
    const std::string missing = folder + "/missing/deeper";
    for (const std::string &target : {plainFile, missing}) {
        SCOPED_TRACE(target);
        settingsFolder = target.c_str();
        exStrength_Smooth = 33;
        saveCfgFile(&fakeGlobal);
        // Save is not expected to create missing folders or signal an error, and the option value
        // in memory is left untouched.
        EXPECT_FALSE(exists(target + "/Varnock.cfg"));
        EXPECT_EQ(exStrength_Smooth, 33);
    }
}

// What a path holds, for before-and-after comparisons: "<none>", "<folder>",
// "<link>" (never followed) or the file's bytes.
std::string pathState(const std::string &path)
{
    struct stat st;
    // lstat is used rather than stat, so a symbolic link is reported as "<link>" rather than as
    // the file it points to.
    if (lstat(path.c_str(), &st) != 0) return "<none>";
    if (S_ISDIR(st.st_mode)) return "<folder>";
    if (S_ISLNK(st.st_mode)) return "<link>";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Saving writes a temporary file beside the settings file and renames it
// over the old one: the old file is replaced whole (a second name for it
// keeps the old bytes) or, when the write fails part way, left as it was.
TEST_F(OptionStore, SaveReplacesTheFileWholeOrLeavesIt)
{
    // The temporary's name is the settings path plus ".tmp"; the cases below occupy that exact
    // name.
    const std::string temporary = cfgPath + ".tmp";
    const std::string secondName = folder + "/second-name";
    const Bytes oldBytes = cfgFile({{"StrS", 0, 77}});
    const std::string oldFile(oldBytes.begin(), oldBytes.end());
    std::vector<Record> records = defaultRecordsInFileOrder();
    setRecord(records, "StrS", 33);
    // newFile is the full default file with StrS 33, matching the exStrength_Smooth value set
    // before each save.
    const Bytes newBytes = cfgFile(records);
    const std::string newFile(newBytes.begin(), newBytes.end());

    struct Case {
        const char *name;
        std::function<void()> arrange; // after the old file and its second name exist
        std::string settingsAfter;
        std::string temporaryAfter;
    };
    // In every case the temporary path must hold nothing afterwards, except when a folder holds
    // that name. Writes into /dev/full fail as a full disk would, so in that case the link must be
    // gone and the old file kept.
    const Case cases[] = {
        {"plain", nullptr, newFile, "<none>"},
        {"a stale temporary from an earlier crash", [&] { std::ofstream(temporary, std::ios::binary) << "stale"; },
         newFile, "<none>"},
        {"the disk fills while writing", [&] { ASSERT_EQ(symlink("/dev/full", temporary.c_str()), 0); }, oldFile,
         "<none>"},
        {"the temporary's name is taken by a folder", [&] { ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0); }, oldFile,
         "<folder>"},
        {"the settings file is a folder",
         [&] {
             // The settings name is freed and made into a folder. The temporary cannot be renamed
             // over a folder, so the folder must remain and the temporary must be removed.
             ASSERT_EQ(unlink(cfgPath.c_str()), 0);
             ASSERT_EQ(mkdir(cfgPath.c_str(), 0700), 0);
         },
         "<folder>", "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string clear = "rm -rf '" + cfgPath + "' '" + temporary + "' '" + secondName + "'";
        // Clears leftovers from the previous case; rm -rf returns 0 even when the names do not
        // exist.
        ASSERT_EQ(std::system(clear.c_str()), 0);
        writeFile(oldBytes);
        // A hard link shares the file's data. If the save wrote into the old file in place,
        // secondName would show the new bytes; replacing the file by rename leaves it with the old
        // ones.
        ASSERT_EQ(link(cfgPath.c_str(), secondName.c_str()), 0);
        if (c.arrange) c.arrange();
        resetOptionStore();
        exStrength_Smooth = 33;
        saveCfgFile(&fakeGlobal);
        EXPECT_EQ(pathState(cfgPath), c.settingsAfter);
        EXPECT_EQ(pathState(temporary), c.temporaryAfter);
        EXPECT_EQ(pathState(secondName), oldFile); // never written in place
    }
}

TEST_F(OptionStore, LongSettingsFolderRoundTrips)
{
    std::string deep = folder;
    // Six nested folders of 120 letters each under the temporary folder give a settings path of 27
    // + 6 * 121 + 12 = 765 characters.
    for (int i = 0; i < 6; i++) {
        deep += "/" + std::string(120, (char)('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    settingsFolder = deep.c_str();
    exReduction_Knife = 64;
    saveCfgFile(&fakeGlobal);
    // A size of 502 bytes confirms a complete file was written at the full long path.
    EXPECT_EQ(readFile(deep + "/Varnock.cfg").size(), 502u);

    resetOptionStore();
    EXPECT_EQ(loadCfgFile(&fakeGlobal), 1);
    EXPECT_EQ(exReduction_Knife, 64);
}

TEST_F(OptionStore, LoadedStrengthIsKeptUntilClamped)
{
    // Loading keeps 500 as stored; only the separate clampOptionGlobals call brings it into the
    // 0..150 range.
    writeFile(cfgFile({{"StrS", 0, 500}}));
    ASSERT_EQ(loadCfgFile(&fakeGlobal), 1);
    EXPECT_EQ(exStrength_Smooth, 500);
    clampOptionGlobals();
    EXPECT_EQ(exStrength_Smooth, 150);
}

struct ClampCase {
    const char *name;
    std::function<void()> set;
    // The change from the defaults expected after clamping; null means the clamp must give back
    // the plain defaults.
    std::function<void()> expected; // applied to the defaults
};

TEST_F(OptionStore, ClampBringsEveryOptionIntoItsPanelRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<ClampCase> cases = {
        {"defaults stay", nullptr, nullptr},
        {"choices at their last entries stay",
         [] {
             // Choice values at the ends of their ranges stay as they are: Translate's range ends
             // at 5, Topology's at 2, and the others shown here at 1 or 0.
             exMode_Translate = 5;
             exMode_Knife = 0;
             exType_Topology = 2;
             exResizeType = 1;
             exDirection_Strapcut = 1;
         },
         [] {
             exMode_Translate = 5;
             exMode_Knife = 0;
             exType_Topology = 2;
             exResizeType = 1;
             exDirection_Strapcut = 1;
         }},
        {"every choice one past its last entry takes its default",
         [] {
             // A choice one above its range takes its default, not the nearest end. For example,
             // exMode_Translate 6 becomes 0, not 5.
             exResizeType = 2;
             exFalloffMode = 2;
             exMethodType_Slide = 2;
             exOperation_Grab = 2;
             exOperation_PushPull = 2;
             exMode_Translate = 6;
             exMode_AddPoints = 2;
             exCuttingType_BandSaw = 2;
             exInterpolation_BandSaw = 2;
             exMode_Knife = 3;
             exType_Knife = 2;
             exType_Topology = 3;
             exCuttingType_Strapcut = 2;
             exInterpolation_Strapcut = 2;
             exDirection_Strapcut = 2;
         },
         nullptr},
        {"negative choices take their defaults",
         [] {
             // Negative choices, INT_MIN included, also reset to their defaults;
             // exOperation_PushPull goes back to 1.
             exMode_Knife = -1;
             exOperation_PushPull = INT_MIN;
             exMode_AddPoints = -1;
         },
         nullptr},
        {"every slider one past its maximum saturates",
         [] {
             // Sliders saturate at the nearest end instead, so 101 becomes 100. exStrength_Smooth,
             // whose top is 150, goes from 151 to 150.
             exSlider1_Slide = 101;
             exSlider2_Slide = 101;
             exSSliderVal_Slide = 101;
             exWrnkSliderVal_Slide = 101;
             exSlider1_Grab = 101;
             exslider2_Grab = 101;
             exSSliderVal_Grab = 101;
             exStrength_Smooth = 151;
             exStrength_PushPull = 101;
             exReduction_Knife = 101;
         },
         [] {
             exSlider1_Slide = 100;
             exSlider2_Slide = 100;
             exSSliderVal_Slide = 100;
             exWrnkSliderVal_Slide = 100;
             exSlider1_Grab = 100;
             exslider2_Grab = 100;
             exSSliderVal_Grab = 100;
             exStrength_Smooth = 150;
             exStrength_PushPull = 100;
             exReduction_Knife = 100;
         }},
        {"far out sliders saturate",
         [] {
             // Far values clamp the same way: INT_MAX becomes 150, negatives and INT_MIN become 0,
             // and 1000 becomes 100.
             exStrength_Smooth = INT_MAX;
             exSSliderVal_Slide = -1;
             exSlider1_Grab = -50;
             exSlider2_Slide = INT_MIN;
             exReduction_Knife = 1000;
         },
         [] {
             exStrength_Smooth = 150;
             exSSliderVal_Slide = 0;
             exSlider1_Grab = 0;
             exSlider2_Slide = 0;
             exReduction_Knife = 100;
         }},
        {"every switch that is not 0 becomes 1",
         [] {
             // Any nonzero switch becomes 1. The expected list leaves out switches whose default
             // is already 1, such as exUseBGMesh.
             exUseBGMesh = 2;
             exBoolNoDepth = 7;
             exBoolSmooth_Slide = -1;
             exMakeWrinkles_Slide = 3;
             exBoolMaintainSurf_Grab = 3;
             exBoolFixNonDef_Grab = 3;
             exBoolLockEdge_Smooth = 3;
             exBoolRelaxPoly_Smooth = INT_MAX;
             exDisableBack_Translate = 3;
             exBoolSafety_Split = 3;
             exBoolTriangulation_Knife = INT_MIN;
             exAutoMaxLen_Strapcut = 3;
         },
         [] {
             exBoolNoDepth = 1;
             exMakeWrinkles_Slide = 1;
             exBoolMaintainSurf_Grab = 1;
             exBoolFixNonDef_Grab = 1;
             exDisableBack_Translate = 1;
             exBoolSafety_Split = 1;
             exBoolTriangulation_Knife = 1;
         }},
        {"switches at 0 stay 0",
         [] {
             exUseBGMesh = 0;
             exBoolLockEdge_Smooth = 0;
             exAutoMaxLen_Strapcut = 0;
         },
         [] {
             exUseBGMesh = 0;
             exBoolLockEdge_Smooth = 0;
             exAutoMaxLen_Strapcut = 0;
         }},
        {"non-finite reals take their defaults",
         [nan, inf] {
             // NaN and both infinities give back each real's default, so exDistance becomes 1.5
             // and exMaxLength_Strapcut 1.0, not 0 or a maximum.
             exDistance = nan;
             exPercent_Strapcut = -inf;
             exMaxLength_Strapcut = inf;
         },
         nullptr},
        {"negative radius and lengths become 0",
         [] {
             // Negative reals, even one as small as -1e-300, go to 0.
             exDistance = -2.0;
             exPercent_Strapcut = -0.5;
             exMaxLength_Strapcut = -1e-300;
         },
         [] {
             exDistance = 0.0;
             exPercent_Strapcut = 0.0;
             exMaxLength_Strapcut = 0.0;
         }},
        {"reals saturate at their maxima",
         [] {
             // exDistance keeps 1e30, so it has no upper bound here. The percent stops at 1.0 and
             // the length at 10000000.
             exDistance = 1e30;
             exPercent_Strapcut = 1.5;
             exMaxLength_Strapcut = 2e7;
         },
         [] {
             exDistance = 1e30;
             exPercent_Strapcut = 1.0;
             exMaxLength_Strapcut = 10000000.0;
         }},
        {"surface indexes are never negative",
         [] {
             // A negative index becomes 0, while a positive one, here 12, is kept as it is.
             exSurfIndex_Knife = -3;
             exSurfIndex_Topology = 12;
         },
         [] { exSurfIndex_Topology = 12; }},
    };
    for (const ClampCase &c : cases) {
        SCOPED_TRACE(c.name);
        resetOptionStore();
        if (c.set) c.set();
        clampOptionGlobals();
        std::vector<double> actual = storeSnapshot();
        // The whole store is compared, so a clamp that changes any option the case does not name
        // also fails.
        EXPECT_EQ(actual, defaultsWith(c.expected));
    }
}

} // namespace
