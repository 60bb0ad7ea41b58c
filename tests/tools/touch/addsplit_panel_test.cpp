// The panels of VRK Add Points and VRK Split by host language, their sets
// and the event reset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "session.h"

namespace {

// One expected panel control: its id, its English and Japanese labels, its control kind and data
// type, whether a divider follows it, and its choices in each language. An empty choice list means
// the control must have no choices.
struct Row {
    unsigned long id;
    const char *english, *japanese, *kind, *type;
    bool divider;
    std::vector<const char *> en, ja; // choices
};

// Rows are listed in the order the panel's controls must appear, and each is matched to a control
// by index.
struct PanelCase {
    const char *tool;
    std::vector<Row> rows;
    const char *help;
};

// The same id names different rows in the two tools: 0x8003 is Mode in Add Points but No Depth in
// Split, so each id has to be read per tool.
const PanelCase kPanels[] = {
    {"VRK Add Points",
     {{0x8001, "Version", "バージョン", "sInfo", "string", true, {}, {}},
      {0x8003, "Mode", "操作", "iChoice", "integer", true, {"Add", "Split"}, {"追加", "分割"}},
      {0x8002, "No Depth", "深度無効", "iBoolean", "integer", false, {}, {}}},
     "VRK Add Points Tool."},
    {"VRK Split",
     {{0x8001, "Version", "バージョン", "sInfo", "string", true, {}, {}},
      {0x8002, "Safety", "ｾｰﾌﾃｨｰﾓｰﾄﾞ有効", "iBoolean", "integer", true, {}, {}},
      {0x8003, "No Depth", "深度無効", "iBoolean", "integer", false, {}, {}}},
     "VRK Split Tool."},
};

TEST(AddSplitPanels, RowsByHostLanguage)
{
    for (const PanelCase &pc : kPanels)
        for (int language : {1033, 1041}) {
            SCOPED_TRACE(std::string(pc.tool) + " " + std::to_string(language));
            vhsession::SessionOptions options;
            options.language = language;
            vhsession::Session session(options); // a fresh module load: labels are replaced once per load
            ASSERT_EQ(session.activate(pc.tool), 0);
            vhost::Panel *p = session.panel();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(vhost::decodeShiftJis(p->title), pc.tool + 0);
            EXPECT_EQ(session.help(0, 0), pc.help);
            ASSERT_EQ(p->controls.size(), pc.rows.size());
            for (size_t i = 0; i < pc.rows.size(); ++i) {
                const Row &r = pc.rows[i];
                const vhost::PanelControl &c = p->controls[i];
                const char *label = language == 1041 ? r.japanese : r.english;
                EXPECT_EQ(c.id, r.id);
                // Both the shown label and the data label must decode from Shift JIS to the same
                // label for the language.
                EXPECT_EQ(vhost::decodeShiftJis(c.shownLabel()), label);
                EXPECT_EQ(vhost::decodeShiftJis(c.dataLabel), label);
                EXPECT_EQ(c.kind, r.kind);
                EXPECT_EQ(c.dataType, r.type);
                EXPECT_EQ(c.dividerAfter, r.divider) << r.english;
                const std::vector<const char *> &choices = language == 1041 ? r.ja : r.en;
                ASSERT_EQ(c.choices.size(), choices.size());
                for (size_t k = 0; k < choices.size(); ++k) EXPECT_EQ(vhost::decodeShiftJis(c.choices[k]), choices[k]);
            }
            // The Version row reads 1.08 in both languages.
            EXPECT_EQ(p->valueText(0x8001), "1.08");
        }
}

// Add Points passes the host its hint 0x3d00cb02 on Mode with the value 0.
TEST(AddSplitPanels, AddPointsModeHint)
{
    vhsession::Session session;
    ASSERT_EQ(session.activate("VRK Add Points"), 0);
    bool found = false;
    // Every hint carrying the token must have exactly these arguments, and at least one such hint
    // must exist.
    for (const vhost::RawHint &h : session.panel()->otherHints)
        if (h.token == 0x3d00cb02u) {
            found = true;
            EXPECT_EQ(h.args, (std::vector<uintptr_t>{0x8003, 0}));
        }
    EXPECT_TRUE(found);
}

// Sets store their value (a Mode out of range takes Split, a switch is 0 or
// 1), unknown ids answer 0, and the event reset brings back the defaults.
TEST(AddSplitPanels, SetsAndReset)
{
    // For example, in the first case Mode set to 7 reads back 1 (Split) and No Depth set to 5
    // reads 1; after the reset, Mode reads 1 and No Depth 0.
    struct Case {
        const char *tool;
        unsigned long a, b; // two option rows
        int setA, wantA, setB, wantB;
        int resetA, resetB;
    } const cases[] = {
        {"VRK Add Points", 0x8003, 0x8002, 7, 1, 5, 1, 1, 0},
        {"VRK Add Points", 0x8003, 0x8002, 0, 0, 0, 0, 1, 0},
        {"VRK Split", 0x8002, 0x8003, 3, 1, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        vhsession::Session session;
        ASSERT_EQ(session.activate(c.tool), 0);
        vhost::Panel *p = session.panel();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->setInt(c.a, c.setA), 1);
        EXPECT_EQ(p->setInt(c.b, c.setB), 1);
        EXPECT_EQ(p->valueText(c.a), std::to_string(c.wantA));
        EXPECT_EQ(p->valueText(c.b), std::to_string(c.wantB));
        // 0x8004 is no row of either tool, so the set answers 0.
        EXPECT_EQ(p->setInt(0x8004, 1), 0);
        // The Version row accepts a set and answers 1, yet its text stays 1.08.
        EXPECT_EQ(p->setString(0x8001, "9.99"), 1);
        EXPECT_EQ(p->valueText(0x8001), "1.08");
        // The reset is read back through the same panel pointer, so the panel must stay in place
        // across the event.
        session.sendEvent(VH_EVCODE_RESET);
        EXPECT_EQ(p->valueText(c.a), std::to_string(c.resetA));
        EXPECT_EQ(p->valueText(c.b), std::to_string(c.resetB));
    }
}

} // namespace
