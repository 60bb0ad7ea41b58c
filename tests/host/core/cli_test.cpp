// The stand-in host's command line: the server list and a tool's panel in
// either language, printed as UTF-8; its faults; its temporary folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char **environ;

#include "host/core/host.h"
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

// What a program run directly (no shell) left: its wait status, stdout and
// stderr.
struct Spawned {
    int status = -1;
    std::string out, err;
};

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs varnock-host with these arguments, the environment variables of
// `env` ("NAME=value") replacing the test's own, SIGINT and SIGTERM at their
// default actions; stdout and stderr go through files in `folder`.
Spawned spawnHost(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &folder)
{
    std::vector<std::string> argvText = {VARNOCK_HOST_CLI};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argvText) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envText = env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string &mine : env) replaced |= entry.rfind(mine.substr(0, mine.find('=') + 1), 0) == 0;
        if (!replaced) envText.push_back(entry);
    }
    std::vector<char *> envp;
    for (std::string &e : envText) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const std::string outPath = folder + "/spawn-stdout.txt", errPath = folder + "/spawn-stderr.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    Spawned result;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &files, &attr, argv.data(), envp.data()) == 0) waitpid(pid, &result.status, 0);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    result.out = readText(outPath);
    result.err = readText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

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
        {"list --help", {"--module", "--settings"}},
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

// Every command-line fault exits with status 1 and names itself; --settings
// goes after any subcommand, and a panel of a settings folder not made yet
// shows the defaults without making it.
TEST_F(HostCommandLine, FaultsExitWithOneAndNameThemselves)
{
    namespace fs = std::filesystem;
    const std::string piped = settingsDir + "/piped", notYet = settingsDir + "/not-yet";
    fs::create_directory(piped);
    ASSERT_EQ(mkfifo((piped + "/Varnock.cfg").c_str(), 0600), 0);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> printed; // in stdout
        std::vector<std::string> said;    // in stderr
    } cases[] = {
        {"an unknown subcommand", {"lsit"}, 1, {}, {"unknown subcommand \"lsit\" (list, panel or run)"}},
        {"no subcommand", {}, 1, {}, {"A subcommand is required"}},
        {"an unknown option before any subcommand", {"--bogus"}, 1, {}, {"unknown option \"--bogus\"\n"}},
        {"an unknown option", {"run", "x.json", "--outt", "o"}, 1, {}, {"--outt"}},
        {"a build number that is no number",
         {"panel", "VRK Smooth", "--build", "abc"},
         1,
         {},
         {"--build: \"abc\" is not a whole number"}},
        {"a build number past the range",
         {"panel", "VRK Smooth", "--build", "4096"},
         1,
         {},
         {"--build: 4096 is out of range (0 to 4095)"}},
        {"an unknown tool",
         {"panel", "VRK Smoothe"},
         1,
         {},
         {"no tool named \"VRK Smoothe\"; the tools are VRK Slide | VRK Grab | VRK Smooth | ", " | Strapcut\n"}},
        {"list, --settings after it", {"list", "--settings", settingsDir}, 0, {"KX7_VRK_Slide\tVRK Slide\t"}, {}},
        {"panel, a settings folder not made yet",
         {"panel", "VRK Smooth", "--settings", notYet},
         0,
         {"\nStrength (iSliderText): 100\n"},
         {}},
        {"panel, a settings file that is a named pipe",
         {"panel", "VRK Smooth", "--settings", piped},
         1,
         {},
         {"cannot read the settings in " + piped + ": " + piped + "/Varnock.cfg is not a regular file"}},
        {"help", {"panel", "--help"}, 0, {"--build"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Spawned result = spawnHost(c.args, {}, settingsDir);
        ASSERT_TRUE(WIFEXITED(result.status));
        EXPECT_EQ(WEXITSTATUS(result.status), c.status) << result.err;
        for (const std::string &p : c.printed) EXPECT_NE(result.out.find(p), std::string::npos) << p << result.out;
        for (const std::string &s : c.said) EXPECT_NE(result.err.find(s), std::string::npos) << s << result.err;
        if (c.said.empty()) {
            EXPECT_EQ(result.err, "");
        }
        EXPECT_FALSE(fs::exists(notYet));
        EXPECT_EQ(fs::status(piped + "/Varnock.cfg").type(), fs::file_type::fifo);
    }
}

std::string fixtureModule(const std::string &variant)
{
    return std::string(FIXTURE_DIR) + "/host_fixture_" + variant + ".so";
}

// A run stopped by SIGINT or SIGTERM (here raised by the module as it
// starts) removes its temporary folders, the session's settings folder and
// the module's copy, before the signal ends it.
TEST_F(HostCommandLine, AnInterruptedRunRemovesItsTemporaryFolders)
{
    namespace fs = std::filesystem;
    const std::string script = settingsDir + "/s.json";
    std::ofstream(script) << R"({"tool": "VRK Smooth"})";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int signal;
    } cases[] = {
        {"list, SIGTERM", {"--module", fixtureModule("signal"), "list"}, SIGTERM},
        {"list, SIGINT", {"list", "--module", fixtureModule("signal")}, SIGINT},
        {"run, SIGTERM", {"run", script, "--module", fixtureModule("signal"), "--out", settingsDir + "/out"}, SIGTERM},
        {"run, SIGINT", {"run", script, "--module", fixtureModule("signal"), "--out", settingsDir + "/out"}, SIGINT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmp = settingsDir + "/tmp";
        fs::remove_all(tmp);
        fs::create_directory(tmp);
        const Spawned result =
            spawnHost(c.args, {"TMPDIR=" + tmp, "VARNOCK_FIXTURE_SIGNAL=" + std::to_string(c.signal)}, settingsDir);
        ASSERT_TRUE(WIFSIGNALED(result.status)) << result.status << result.err;
        EXPECT_EQ(WTERMSIG(result.status), c.signal);
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>());
        EXPECT_FALSE(fs::exists(settingsDir + "/out"));
    }
}

// A temporary folder of the host's is named after its process and held
// (locked) for as long as the process keeps it, so that no other run takes
// it for the folder of an ended one.
TEST(TempFolders, AreNamedAfterTheirProcessAndHeldWhileTheyLive)
{
    namespace fs = std::filesystem;
    const std::string folder = vhost::makeTempFolder("varnock-test-");
    ASSERT_FALSE(folder.empty());
    const std::string name = fs::path(folder).filename().string();
    const std::string lead = "varnock-test-" + std::to_string(getpid()) + "-";
    EXPECT_EQ(name.rfind(lead, 0), 0u) << name;
    EXPECT_EQ(name.size(), lead.size() + 16) << name;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    vhost::removeTempFolder(folder);
    EXPECT_FALSE(fs::exists(folder));
    close(fd);
}

// SIGINT and SIGTERM remove every temporary folder with what the host puts
// in it (the settings file, its temporary, a module copy) and then end the
// process by the signal. Played in a child process, which the signal ends.
TEST(TempFolders, ASignalRemovesThemWithWhatTheyHold)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "varnock-signal-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    const std::string tmp = pattern;
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("TMPDIR", tmp.c_str(), 1);
            signal(sig, SIG_DFL);
            vhost::removeTempFoldersOnSignals();
            const std::string settings = vhost::makeTempFolder("varnock-session-");
            const std::string module = vhost::makeTempFolder("varnock-module-");
            std::ofstream(settings + "/Varnock.cfg") << "settings";
            std::ofstream(settings + "/Varnock.cfg.tmp") << "settings being written";
            vhost::noteTempFile(module + "/varnock.so");
            std::ofstream(module + "/varnock.so") << "module";
            raise(sig);
            _exit(0); // not reached when the signal ends the process
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        std::vector<std::string> left;
        for (const auto &e : fs::recursive_directory_iterator(tmp)) left.push_back(e.path().string());
        EXPECT_EQ(left, std::vector<std::string>());
    }
    fs::remove_all(tmp);
}

// Each run removes the temporary folders that ended runs left behind: only
// real folders of the host's naming ("varnock-KIND-PID-16 hex digits")
// whose process has ended and that no process holds, and never what a link
// names.
TEST_F(HostCommandLine, ARunRemovesTheFoldersOfRunsThatEnded)
{
    namespace fs = std::filesystem;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), alive = std::to_string(getpid());
    const std::string tmp = settingsDir + "/tmp", outside = settingsDir + "/outside";
    fs::create_directory(tmp);
    fs::create_directory(outside);
    std::ofstream(outside + "/keep.txt") << "kept";
    enum Kind { Folder, FolderWithFiles, FolderWithLinkOut, LinkOut, File };
    struct Case {
        const char *name;
        std::string entry;
        Kind kind;
        bool held; // locked by a process, as a running host holds its folders
        bool removed;
    } cases[] = {
        {"a settings folder of an ended run", "varnock-session-" + dead + "-0123456789abcdef", Folder, false, true},
        {"a module copy of an ended run", "varnock-module-" + dead + "-00000000000000ff", FolderWithFiles, false, true},
        {"a folder of an ended run holding a link out", "varnock-check-" + dead + "-a0a0a0a0a0a0a0a0",
         FolderWithLinkOut, false, true},
        {"a folder of a running process", "varnock-session-" + alive + "-0123456789abcdef", Folder, false, false},
        {"a folder a process holds", "varnock-panel-" + dead + "-0123456789abcdef", Folder, true, false},
        {"a link of the host's naming", "varnock-session-" + dead + "-fedcba9876543210", LinkOut, false, false},
        {"a file of the host's naming", "varnock-session-" + dead + "-1111111111111111", File, false, false},
        {"another program's folder", "other-session-" + dead + "-0123456789abcdef", Folder, false, false},
        {"no kind", "varnock--" + dead + "-0123456789abcdef", Folder, false, false},
        {"a kind that is not lower-case letters", "varnock-Session-" + dead + "-0123456789abcdef", Folder, false,
         false},
        {"no process id", "varnock-session-0123456789abcdef", Folder, false, false},
        {"a random part too short", "varnock-session-" + dead + "-0123456789abcde", Folder, false, false},
        {"a random part not hexadecimal", "varnock-session-" + dead + "-0123456789abcdeg", Folder, false, false},
        {"a test's folder", "varnock-session-mesh-Ab12Cd", Folder, false, false},
    };
    std::vector<int> locks;
    for (const Case &c : cases) {
        const std::string path = tmp + "/" + c.entry;
        if (c.kind == LinkOut) {
            fs::create_directory_symlink(outside, path);
        } else if (c.kind == File) {
            std::ofstream(path) << "file";
        } else {
            fs::create_directory(path);
            if (c.kind == FolderWithFiles) std::ofstream(path + "/varnock.so") << "module";
            if (c.kind == FolderWithLinkOut) fs::create_symlink(outside + "/keep.txt", path + "/Varnock.cfg");
        }
        if (c.held) {
            const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
            locks.push_back(fd);
        }
    }
    const Spawned result = spawnHost({"list"}, {"TMPDIR=" + tmp}, settingsDir);
    for (int fd : locks) close(fd);
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!fs::exists(fs::symlink_status(tmp + "/" + c.entry)), c.removed);
    }
    EXPECT_EQ(readText(outside + "/keep.txt"), "kept");
}

} // namespace
