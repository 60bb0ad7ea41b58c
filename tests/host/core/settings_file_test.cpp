// The settings file as the loaded module uses it: read at the first
// activation of a module load and never again in that load, brought into the
// panels' ranges at activation, written back whole by every done.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "module_fixture.h"

namespace {

typedef std::vector<unsigned char> Bytes;

struct Record {
    const char *tag;
    int16_t type;
    uint32_t value;
};

uint32_t floatBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

Bytes cfgFile(const std::vector<Record> &records)
{
    Bytes b = {'V', 'R', 'K', 'C', 'F', 'G'};
    for (const Record &r : records) {
        b.insert(b.end(),
                 {0x1F, 0xA0, (unsigned char)((uint16_t)r.type & 0xFF), (unsigned char)((uint16_t)r.type >> 8)});
        b.insert(b.end(), r.tag, r.tag + 4);
        for (int i = 0; i < 4; ++i) b.push_back((unsigned char)(r.value >> (8 * i)));
    }
    b.insert(b.end(), {0x1F, 0xA0, 0xFF, 0xFF});
    return b;
}

// A saved file's records by tag, and the tags in file order; empty when the
// file is missing or not laid out as a saved file (magic, 41 records, end).
struct SavedFile {
    std::map<std::string, uint32_t> values;
    std::vector<std::string> order;
};

SavedFile readSaved(const std::string &path)
{
    SavedFile saved;
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() != 502 || memcmp(b.data(), "VRKCFG", 6) != 0) return saved;
    if (b[498] != 0x1F || b[499] != 0xA0 || b[500] != 0xFF || b[501] != 0xFF) return saved;
    for (size_t at = 6; at < 498; at += 12) {
        if (b[at] != 0x1F || b[at + 1] != 0xA0) return SavedFile();
        std::string tag(reinterpret_cast<const char *>(&b[at + 4]), 4);
        saved.values[tag] =
            (uint32_t)b[at + 8] | (uint32_t)b[at + 9] << 8 | (uint32_t)b[at + 10] << 16 | (uint32_t)b[at + 11] << 24;
        saved.order.push_back(tag);
    }
    return saved;
}

class SettingsFile : public ModuleFixture {
protected:
    std::string cfgPath() const { return settingsDir + "/Varnock.cfg"; }

    void writeCfg(const Bytes &bytes)
    {
        std::ofstream out(cfgPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    }

    // Activates a tool of the given module and drops it at once.
    void pickAndDrop(vhost::Module &m, const char *userName)
    {
        vhost::Tool tool(host, *m.find(userName));
        ASSERT_EQ(tool.activate(), 0);
        tool.done();
    }
};

TEST_F(SettingsFile, ReadAtFirstActivationClampedAndWrittenBackByDone)
{
    writeCfg(cfgFile({{"Zzzz", 0, 7},
                      {"StrS", 0, 500},
                      {"MdTr", 0, 9},
                      {"MdAp", 0, 5},
                      {"BSiz", 1, floatBits(0.1f)},
                      {"RtKf", 0, 64},
                      {"bBTr", 0, 5}}));
    pickAndDrop(*module, "VRK Merge");

    SavedFile saved = readSaved(cfgPath());
    ASSERT_EQ(saved.order.size(), 41u);
    EXPECT_EQ(saved.order.front(), "drSc");
    EXPECT_EQ(saved.order[39], "BSiz");
    EXPECT_EQ(saved.order.back(), "PVer");
    EXPECT_EQ(saved.values["PVer"], 0x3F8A3D71u);
    EXPECT_EQ(saved.values.count("Zzzz"), 0u);
    EXPECT_EQ(saved.values["BSiz"], 0x3DCCCCCDu); // 0.1 as a float, unchanged
    EXPECT_EQ(saved.values["RtKf"], 64u);         // in range: kept
    EXPECT_EQ(saved.values["StrS"], 150u);        // Strength saturates
    EXPECT_EQ(saved.values["MdTr"], 0u);          // a choice past its list takes its default
    EXPECT_EQ(saved.values["MdAp"], 1u);          // Add Points' Mode: its default, Split
    EXPECT_EQ(saved.values["bBTr"], 1u);          // a switch is 0 or 1
    EXPECT_EQ(saved.values["SSvG"], 60u);         // absent: default
}

TEST_F(SettingsFile, ReadOncePerModuleLoad)
{
    writeCfg(cfgFile({{"StrS", 0, 77}}));
    pickAndDrop(*module, "VRK Slide");
    EXPECT_EQ(readSaved(cfgPath()).values["StrS"], 77u);

    // Later activations in the same load keep the store as it is.
    writeCfg(cfgFile({{"StrS", 0, 12}}));
    pickAndDrop(*module, "VRK Knife");
    EXPECT_EQ(readSaved(cfgPath()).values["StrS"], 77u);

    // A fresh load reads the file again.
    writeCfg(cfgFile({{"StrS", 0, 12}}));
    std::string error;
    std::unique_ptr<vhost::Module> again = vhost::Module::load(vhost::Module::defaultPath(), &error);
    ASSERT_TRUE(again) << error;
    pickAndDrop(*again, "VRK Slide");
    EXPECT_EQ(readSaved(cfgPath()).values["StrS"], 12u);
}

TEST_F(SettingsFile, DamagedFileLeavesTheDefaults)
{
    writeCfg(cfgFile({{"StrS", 0, 5}, {"BSiz", 1, floatBits(2.0f)}, {"BSiz", 1, floatBits(3.0f)}}));
    pickAndDrop(*module, "Strapcut");
    SavedFile saved = readSaved(cfgPath());
    ASSERT_EQ(saved.order.size(), 41u);
    EXPECT_EQ(saved.values["StrS"], 100u);
    EXPECT_EQ(saved.values["BSiz"], floatBits(1.5f));
}

TEST_F(SettingsFile, NoDirectoryServiceReadsAndWritesNothing)
{
    host.withhold("Directory Info");
    pickAndDrop(*module, "VRK Merge");
    EXPECT_FALSE(std::filesystem::exists(cfgPath()));
    EXPECT_TRUE(std::filesystem::is_empty(settingsDir));

    // The one read of this load is used up: a later activation with the
    // service back reads nothing, but done writes the store.
    writeCfg(cfgFile({{"StrS", 0, 33}}));
    host.clearWithheld();
    pickAndDrop(*module, "VRK Merge");
    EXPECT_EQ(readSaved(cfgPath()).values["StrS"], 100u);
}

} // namespace
