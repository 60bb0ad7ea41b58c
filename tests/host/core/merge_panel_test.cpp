// Merge's panel through the host, by host language.
#include <gtest/gtest.h>

#include "module_fixture.h"

namespace {

using MergePanel = ModuleFixture;

TEST_F(MergePanel, LabelsFollowTheHostLanguage)
{
    struct Case {
        int language;
        // Language 1031 expects the same label as 1033, while 1041 expects a Japanese label.
        const char *label;
    } cases[] = {{1033, "Version"}, {1041, "バージョン"}, {1031, "Version"}};
    for (const Case &c : cases) {
        // Tags any failure in this iteration with its language code.
        SCOPED_TRACE(c.language);
        // The labels, once replaced, stay for the module's run: a fresh load each.
        std::string error;
        std::unique_ptr<vhost::Module> m = vhost::Module::load(vhost::Module::defaultPath(), &error);
        ASSERT_TRUE(m) << error;
        // The language is set before the tool activates, so the panel is built under it.
        host.setLanguage(c.language);
        // Dereferencing the result assumes the module contains a server named "VRK Merge".
        vhost::Tool tool(host, *m->find("VRK Merge"));
        ASSERT_EQ(tool.activate(), 0);
        EXPECT_EQ(tool.help(), "VRK Merge Tool");
        vhost::Panel *p = tool.panel();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type, VH_XPANEL_TYPE_VIEW);
        // The panel holds its text as Shift JIS bytes, which are decoded here to compare with
        // UTF-8 literals.
        EXPECT_EQ(vhost::decodeShiftJis(p->title), "VRK Merge");
        ASSERT_EQ(p->controls.size(), 1u);
        const vhost::PanelControl &c8001 = p->controls[0];
        EXPECT_EQ(c8001.id, 0x8001u);
        EXPECT_EQ(c8001.kind, "sInfo");
        EXPECT_EQ(vhost::decodeShiftJis(c8001.shownLabel()), c.label);
        // The data label follows the host language in the same way as the shown label.
        EXPECT_EQ(vhost::decodeShiftJis(c8001.dataLabel), c.label);
        EXPECT_EQ(c8001.dataType, "string");
        EXPECT_TRUE(c8001.dividerAfter);
        // The value text is the same for every language.
        EXPECT_EQ(p->valueText(0x8001), "1.08");
        tool.done();
    }
}

TEST_F(MergePanel, SetStoresNothing)
{
    vhost::Tool tool(host, server("VRK Merge"));
    ASSERT_EQ(tool.activate(), 0);
    vhost::Panel *p = tool.panel();
    ASSERT_NE(p, nullptr);
    // 0x8002 is not a control on this panel, so it has no raw value.
    EXPECT_EQ(p->getRaw(0x8002), nullptr);
    EXPECT_EQ(p->setString(0x8002, "9.99"), 0);
    EXPECT_EQ(p->setInt(0, 1), 0);
    // The call returns 1 for the real control but leaves its value unchanged, as the next line
    // checks.
    EXPECT_EQ(p->setString(0x8001, "9.99"), 1);
    EXPECT_EQ(p->valueText(0x8001), "1.08");
}

} // namespace
