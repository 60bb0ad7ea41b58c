// The stand-in host's command line: the server list and a tool's panel in
// either language, printed as UTF-8.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tool_facts.h"

namespace {

struct Output {
    int status = -1;
    std::string text;
};

class HostCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnock-cli-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        settingsDir = pattern;
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(settingsDir, ec);
    }

    // Runs varnock-host with a private settings folder; stdout and exit code.
    Output run(const std::string &args)
    {
        Output out;
        std::string command =
            std::string("'") + VARNOCK_HOST_CLI + "' --settings '" + settingsDir + "' " + args + " 2>/dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe) return out;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
        int status = pclose(pipe);
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }

    std::string settingsDir;
};

TEST_F(HostCommandLine, ListsTheFifteenServers)
{
    Output out = run("list");
    EXPECT_EQ(out.status, 0);
    // One line per tool in server-table order: server name, user name, class.
    std::string expected;
    for (const vhtest::ToolFacts &t : vhtest::toolFacts())
        expected += std::string(t.serverName) + "\t" + t.userName + "\tMeshEditTool\n";
    EXPECT_EQ(vhtest::toolFacts().size(), 15u);
    EXPECT_EQ(out.text, expected);
}

TEST_F(HostCommandLine, PrintsAPanelInEitherLanguage)
{
    struct Case {
        const char *args;
        const char *expected;
    } cases[] = {
        {"panel 'VRK Merge'", "VRK Merge\nVersion (sInfo): 1.08\n----\n"},
        {"panel 'VRK Merge' --lang ja", "VRK Merge\nバージョン (sInfo): 1.08\n----\n"},
        {"panel KX7_VRK_Merge --lang en --build 3210", "VRK Merge\nVersion (sInfo): 1.08\n----\n"},
        {"panel 'VRK BandGlue'", "VRK BandGlue\nVersion (sInfo): 1.08\n----\n"},
        {"panel 'VRK BandGlue' --lang ja", "VRK BandGlue\nバージョン (sInfo): 1.08\n----\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        Output out = run(c.args);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.text, c.expected);
    }
    // Every tool's panel starts with its version row.
    Output strapcut = run("panel Strapcut --lang ja");
    EXPECT_EQ(strapcut.status, 0);
    EXPECT_NE(strapcut.text.find("\nバージョン (sInfo): 1.20\n"), std::string::npos) << strapcut.text;
}

TEST_F(HostCommandLine, RefusesUnknownToolsAndLanguages)
{
    EXPECT_EQ(run("panel 'VRK Nothing'").status, 1);
    EXPECT_EQ(run("panel 'VRK Merge' --lang fr").text, "");
    EXPECT_NE(run("panel 'VRK Merge' --lang fr").status, 0);
}

} // namespace
