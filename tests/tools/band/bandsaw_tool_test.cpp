// VRK BandSaw's frame in a freshly loaded module per test: the panel in
// both languages, panel values out of range, and a settings file whose
// options lie outside their ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "band_fixtures.h"
#include "host/core/host.h"
#include "session.h"

namespace {

constexpr unsigned long kIdType = 0x8002;
constexpr unsigned long kIdInterpolation = 0x8003;

// A settings file of the given records: (tag, type, 4 value bytes).
struct Record {
    const char *tag;
    int16_t type; // 0 integer, 1 float
    uint32_t bits;
};

std::string settingsWith(std::initializer_list<Record> records)
{
    std::string out = "VRKCFG";
    for (const Record &r : records) {
        out += "\x1F\xA0";
        out += (char)(r.type & 0xFF);
        out += (char)((r.type >> 8) & 0xFF);
        out += r.tag;
        for (int b = 0; b < 4; ++b) out += (char)(r.bits >> (8 * b) & 0xFF);
    }
    return out + std::string("\x1F\xA0\xFF\xFF", 4);
}

uint32_t floatBits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// A session over a fresh module load whose settings folder holds `file`.
class Fresh {
public:
    explicit Fresh(const std::string &file = std::string(), int language = 1033)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnock-bandsaw-XXXXXX").string();
        if (!mkdtemp(&pattern[0])) ADD_FAILURE() << "no temporary folder";
        dir_ = pattern;
        if (!file.empty()) std::ofstream(std::filesystem::path(dir_) / "Varnock.cfg", std::ios::binary) << file;
        vhsession::SessionOptions o;
        o.settingsDir = dir_;
        o.language = language;
        session = std::make_unique<vhsession::Session>(o);
        std::string error;
        EXPECT_EQ(session->activate("VRK BandSaw", &error), 0) << error;
    }
    ~Fresh()
    {
        session.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::unique_ptr<vhsession::Session> session;

private:
    std::string dir_;
};

TEST(BandSawTool, PanelInBothLanguages)
{
    for (int language : {1033, 1041}) {
        Fresh f(std::string(), language);
        vhost::Panel *panel = f.session->panel();
        ASSERT_NE(panel, nullptr);
        const bool jp = language == 1041;
        EXPECT_EQ(panel->title, "Vedoz UrorAve");
        EXPECT_EQ(vhost::decodeShiftJis(panel->control(kIdType)->label), jp ? "分割幅" : "Type");
        EXPECT_EQ(vhost::decodeShiftJis(panel->control(kIdInterpolation)->label), jp ? "補間" : "Interpolation");
        std::vector<std::string> types, interpolations;
        for (const std::string &c : panel->control(kIdType)->choices) types.push_back(vhost::decodeShiftJis(c));
        for (const std::string &c : panel->control(kIdInterpolation)->choices)
            interpolations.push_back(vhost::decodeShiftJis(c));
        using Texts = std::vector<std::string>;
        EXPECT_EQ(types, (jp ? Texts{"割合", "均一"} : Texts{"Percent", "Uniform"}));
        EXPECT_EQ(interpolations, (jp ? Texts{"線形", "スムーズ"} : Texts{"Linear", "Smooth"}));
        EXPECT_TRUE(panel->control(0x8001)->dividerAfter);
        EXPECT_EQ(panel->valueText(0x8001), "1.08");
        EXPECT_EQ(f.session->tool()->help(), "VRK BandSaw Tool.");
    }
}

// Set stores a value in its list, brings one outside it to the first entry,
// answers 0 for an unknown id, and asks for no build.
TEST(BandSawTool, SetKeepsChoicesInTheirLists)
{
    Fresh f;
    vhost::Panel *panel = f.session->panel();
    ASSERT_NE(panel, nullptr);
    struct Case {
        unsigned long id;
        int value, want;
    } const cases[] = {
        {kIdType, 1, 1}, {kIdType, 7, 0}, {kIdType, -1, 0}, {kIdInterpolation, 1, 1}, {kIdInterpolation, 2, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(panel->setInt(c.id, c.value), 1);
        EXPECT_EQ(panel->valueInt(c.id), c.want) << c.id << " set to " << c.value;
        EXPECT_EQ(f.session->tool()->test(), 0x1000000);
    }
    int any = 1;
    EXPECT_EQ(panel->setRaw(0x8004, &any), 0);
    EXPECT_EQ(panel->setRaw(0x8001, &any), 1);
}

// Options loaded outside their ranges: Type and Interpolation take their
// first entries, a brush radius that is not a number its default (1.5),
// which the smoothing brush's circle shows.
TEST(BandSawTool, SettingsOutOfRangeActivateWithDefaults)
{
    Fresh f(settingsWith({{"TyBS", 0, 7}, {"IpBS", 0, (uint32_t)-2}, {"BSiz", 1, floatBits(NAN)}}));
    vhost::Panel *panel = f.session->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->valueInt(kIdType), 0);
    EXPECT_EQ(panel->valueInt(kIdInterpolation), 0);
    vhsession::Session &s = *f.session;
    band_test::annulus(s.store(), 8);
    s.press(320, 240, VH_EVF_MODIFIER);
    const std::vector<vhost::DrawCall> &circle = s.lastDraw();
    ASSERT_EQ(circle.size(), 65u);
    const float *a = circle[1].pos, *b = circle[33].pos;
    EXPECT_NEAR(std::hypot(std::hypot(a[0] - b[0], a[1] - b[1]), a[2] - b[2]) / 2, 1.5, 1e-6);
    s.release(320, 240);
}

} // namespace
