// The module's descriptor and server table as the host reads them.
#include <gtest/gtest.h>
#include <string.h>

#include "module_fixture.h"
#include "tool_facts.h"

namespace {

// Per-tool names and the optional extra tag, in the order the module's table must follow.
const std::vector<vhtest::ToolFacts> &kServers = vhtest::toolFacts();

using ServerTable = ModuleFixture;

TEST_F(ServerTable, DescriptorWordsAndStartup)
{
    const VhModuleDescriptor *d = module->descriptor();
    EXPECT_EQ(d->synchWord, 0x04121994u);
    EXPECT_EQ(d->descriptorVersion, 3u);
    EXPECT_EQ(d->machine, 0x400u);
    ASSERT_NE(d->shutdown, nullptr);
    // The module's token is checked as the pointer value 4.
    EXPECT_EQ(module->token(), (void *)(uintptr_t)4);
}

TEST_F(ServerTable, FifteenToolsInOrderThenAllNullRecord)
{
    // The fixed count of 15 keeps this facts list and the module's table the same length.
    ASSERT_EQ(kServers.size(), 15u);
    const VhServerRecord *rec = module->descriptor()->servers;
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(kServers[i].serverName);
        ASSERT_NE(rec[i].className, nullptr);
        EXPECT_STREQ(rec[i].className, "MeshEditTool");
        EXPECT_STREQ(rec[i].name, kServers[i].serverName);
        EXPECT_NE(rec[i].activate, nullptr);
        const VhServerTag *tags = rec[i].tagInfo;
        ASSERT_NE(tags, nullptr);
        EXPECT_STREQ(tags[0].string, kServers[i].userName);
        EXPECT_EQ(tags[0].tag, 0x10000u);
        // Index of the terminating tag: 1, or 2 when the tool has an extra tag with tag 0x50000.
        int end = 1;
        if (kServers[i].extraTag) {
            EXPECT_STREQ(tags[1].string, kServers[i].extraTag);
            EXPECT_EQ(tags[1].tag, 0x50000u);
            end = 2;
        }
        // The tag list ends with an empty string and tag 0, not with a null pointer.
        ASSERT_NE(tags[end].string, nullptr);
        EXPECT_STREQ(tags[end].string, "");
        EXPECT_EQ(tags[end].tag, 0u);
    }
    // Record 15 is the terminator, with every field null.
    const VhServerRecord &last = rec[15];
    EXPECT_EQ(last.className, nullptr);
    EXPECT_EQ(last.name, nullptr);
    EXPECT_EQ(last.activate, nullptr);
    EXPECT_EQ(last.tagInfo, nullptr);

    // The host's walk stops at the all-null record.
    ASSERT_EQ(module->servers().size(), 15u);
    for (int i = 0; i < 15; ++i) {
        const vhost::Server &s = module->servers()[i];
        EXPECT_EQ(s.name, kServers[i].serverName);
        EXPECT_EQ(s.userName, kServers[i].userName);
        // The host's tag count leaves out the terminator.
        EXPECT_EQ(s.tags.size(), kServers[i].extraTag ? 2u : 1u);
        // find returns the address of the entry inside servers(), not a copy of it.
        EXPECT_EQ(module->find(kServers[i].userName), &s);
    }
}

} // namespace
