// The stand-in host's command line: the server list and a tool's panel in
// either language, printed as UTF-8.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
        return capture(std::string("'") + VARNOCK_HOST_CLI + "' --settings '" + settingsDir + "' " + args +
                       " 2>/dev/null");
    }

    // Runs varnock-host with these arguments alone, its home and
    // configuration folders in `home`; stdout and exit code.
    Output runBare(const std::string &args, const std::string &home)
    {
        return capture("HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/config' '" + VARNOCK_HOST_CLI + "' " + args +
                       " 2>/dev/null");
    }

    // Runs a shell command; its stdout and exit code.
    Output capture(const std::string &command)
    {
        Output out;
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

// Every file under a folder, with its contents.
std::map<std::string, std::string> filesUnder(const std::string &root)
{
    std::map<std::string, std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[std::filesystem::relative(e.path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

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

// Each subcommand's help lists every option it takes, --module and
// --settings included.
TEST_F(HostCommandLine, EachSubcommandsHelpListsEveryOption)
{
    struct Case {
        const char *args;
        std::vector<const char *> options;
    } cases[] = {
        {"run --help", {"--module", "--settings", "--out", "--timings", "--no-pictures"}},
        {"panel --help", {"--module", "--settings", "--lang", "--build"}},
        {"list --help", {"--module"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        Output out = capture(std::string("'") + VARNOCK_HOST_CLI + "' " + c.args);
        EXPECT_EQ(out.status, 0);
        for (const char *option : c.options) EXPECT_NE(out.text.find(option), std::string::npos) << option << out.text;
    }
}

// `run` keeps the settings in the --settings folder, given before or after
// it, and else in a temporary folder, never in the user's configuration;
// `panel` shows a panel as the settings give it and writes none. A run
// prints where its outputs went.
TEST_F(HostCommandLine, SettingsAreKeptWhereTheRunSaysAndNeverByAQuery)
{
    namespace fs = std::filesystem;
    const std::string home = settingsDir + "/home", keep = settingsDir + "/keep", out = settingsDir + "/out";
    const std::string script = settingsDir + "/strength.json";
    std::ofstream(script) << R"({"tool": "VRK Smooth", "panel": {"Strength": 77}})";
    // A settings file with Strength 33, as saved by an earlier run.
    const std::string saved("VRKCFG\x1f\xa0\x00\x00StrS\x21\x00\x00\x00\x1f\xa0\xff\xff", 22);
    struct Case {
        const char *name;
        std::string args;
        std::string printed;                      // in stdout
        std::map<std::string, size_t> sizesAfter; // every file under the test folder but the script
    } cases[] = {
        {"run, --settings first",
         "--settings '" + keep + "' run '" + script + "' --out '" + out + "'",
         "wrote " + out + "/strength.obj\nwrote " + out + "/strength-before.svg\nwrote " + out +
             "/strength.svg\nwrote " + out + "/strength.txt\n",
         {{"keep/Varnock.cfg", 502}}},
        {"run, --settings after",
         "run '" + script + "' --settings '" + keep + "' --out '" + out + "' --no-pictures",
         "wrote " + out + "/strength.obj\nwrote " + out + "/strength.txt\n",
         {{"keep/Varnock.cfg", 502}}},
        {"run without --settings",
         "run '" + script + "' --out '" + out + "' --no-pictures",
         "wrote " + out + "/strength.obj\n",
         {{"keep/Varnock.cfg", saved.size()}}},
        {"panel with --settings",
         "panel 'VRK Smooth' --settings '" + keep + "'",
         "\nStrength (iSliderText): 33\n",
         {{"keep/Varnock.cfg", saved.size()}}},
        {"panel without --settings",
         "panel 'VRK Smooth'",
         "\nStrength (iSliderText): 100\n",
         {{"keep/Varnock.cfg", saved.size()}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::remove_all(keep);
        fs::remove_all(out);
        fs::create_directories(home);
        fs::create_directories(keep);
        std::ofstream(keep + "/Varnock.cfg", std::ios::binary) << saved;
        Output result = runBare(c.args, home);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.text.find(c.printed), std::string::npos) << result.text;
        std::map<std::string, size_t> sizes;
        for (const auto &f : filesUnder(settingsDir))
            if (f.first.rfind("out/", 0) != 0 && f.first != "strength.json") sizes[f.first] = f.second.size();
        EXPECT_EQ(sizes, c.sizesAfter);
    }
}

} // namespace
