// Results never change unseen: every session of the corpus (result_corpus.h)
// is played in this process and its result mesh (a JSON mesh, which keeps
// every bit) and transcript are compared, by their 64-bit FNV-1a digests,
// with the digests kept in result_digests.txt. A change meant to change
// results rewrites that file in the same commit and says why:
//
//   VARNOCK_UPDATE_DIGESTS=1 ctest --test-dir build -R ResultDigests
//
// With VARNOCK_DIGEST_SESSIONS=DIR every session also leaves its script
// (NAME.json), result mesh (NAME.vmesh.json) and transcript (NAME.txt) in
// DIR, to compare the runs before and after a change.
//
// Each tool's sessions run in table order on one load of the module (one
// for each host language and build), as in a host that keeps it loaded: a
// session starts from the options and the kept memory the one before it
// left. Each load starts without a settings file, from the defaults.
#include "result_corpus.h"

#include "host/core/host.h"
#include "script.h"
#include "watchdog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A session still running after this long has hung (each takes well under
// a second, under the sanitizers too).
constexpr int kSessionTimeLimitSeconds = 120;
// Changed sessions listed in a failure, at most.
constexpr size_t kReportedChanges = 40;

const char *const kDigestFile = VARNOCK_SOURCE_DIR "/tests/results/result_digests.txt";
const char *const kRegenerate = "VARNOCK_UPDATE_DIGESTS=1 ctest --test-dir build -R ResultDigests";

// What one session left.
struct Result {
    long points = -1, polygons = -1; // in the result mesh
    uint64_t mesh = 0, transcript = 0;
};

// A crash names the session it happened in: a handler of the fatal
// signals writes the name, puts the handler it found back (the default, or
// the sanitizer's) and returns, so that the fault happens again there.
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSessionNameBytes = 256;
char crashText[kSessionNameBytes + 64]; // "... crashed in session NAME\n"
size_t crashTextLength = 0;
struct sigaction foundActions[sizeof kFatalSignals / sizeof kFatalSignals[0]];

void reportCrash(int signal)
{
    if (crashTextLength && write(2, crashText, crashTextLength) < 0) crashTextLength = 0;
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; i++)
        if (kFatalSignals[i] == signal) sigaction(signal, &foundActions[i], nullptr);
}

// Reports a crash naming the session while it lives.
class CrashNamesSession {
public:
    CrashNamesSession()
    {
        struct sigaction action = {};
        action.sa_handler = reportCrash;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; i++)
            sigaction(kFatalSignals[i], &action, &foundActions[i]);
    }
    ~CrashNamesSession()
    {
        crashTextLength = 0;
        for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; i++)
            sigaction(kFatalSignals[i], &foundActions[i], nullptr);
    }
    CrashNamesSession(const CrashNamesSession &) = delete;
    CrashNamesSession &operator=(const CrashNamesSession &) = delete;
    void running(const std::string &name)
    {
        crashTextLength = 0;
        const int n = snprintf(crashText, sizeof crashText, "\nResultDigests: crashed in session %.*s\n",
                               (int)kSessionNameBytes, name.c_str());
        crashTextLength = n > 0 ? std::min((size_t)n, sizeof crashText - 1) : 0;
    }
};

std::string hex(uint64_t v)
{
    char buf[20];
    snprintf(buf, sizeof buf, "%016llx", (unsigned long long)v);
    return buf;
}

std::string resultLine(const std::string &name, const Result &r)
{
    return name + " " + std::to_string(r.points) + " " + std::to_string(r.polygons) + " " + hex(r.mesh) + " " +
           hex(r.transcript);
}

// The kept digests by session name; false when the file cannot be read.
bool readDigests(std::map<std::string, Result> *kept)
{
    std::ifstream in(kDigestFile);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, mesh, transcript;
        Result r;
        if (!(fields >> name >> r.points >> r.polygons >> mesh >> transcript)) continue;
        r.mesh = std::stoull(mesh, nullptr, 16);
        r.transcript = std::stoull(transcript, nullptr, 16);
        (*kept)[name] = r;
    }
    return true;
}

bool writeDigests(const std::vector<std::string> &lines)
{
    std::ofstream out(kDigestFile, std::ios::binary);
    out << "# Result digests of the sessions of tests/results/result_corpus.cpp, checked by the\n"
           "# ResultDigests test. Each line: session, points and polygons of the result mesh, the\n"
           "# 64-bit FNV-1a digest of the result mesh as a JSON mesh, and that of the transcript.\n"
           "# Rewritten by: "
        << kRegenerate << "\n";
    for (const std::string &line : lines) out << line << "\n";
    out.close();
    return !out.fail();
}

// Points and polygons over every layer of a JSON mesh.
void countMesh(const std::string &text, Result *r)
{
    const nlohmann::json mesh = nlohmann::json::parse(text, nullptr, false);
    if (mesh.is_discarded() || !mesh.contains("layers")) return;
    r->points = r->polygons = 0;
    for (const auto &l : mesh["layers"]) {
        if (l.contains("points")) r->points += (long)l["points"].size();
        if (l.contains("polygons")) r->polygons += (long)l["polygons"].size();
    }
}

// Writes a session's script, result mesh and transcript under `folder`,
// named after the session (for a look at what changed).
void keepSession(const char *folder, const vhtest::CorpusSession &s, const vhsession::ScriptOutput &out)
{
    const fs::path base = fs::path(folder) / s.name;
    std::error_code ec;
    fs::create_directories(base.parent_path(), ec);
    std::ofstream(base.string() + ".json", std::ios::binary) << s.script;
    std::ofstream(base.string() + ".vmesh.json", std::ios::binary) << out.mesh;
    std::ofstream(base.string() + ".txt", std::ios::binary) << out.transcript;
}

// What changed between the kept result and the new one, in words.
std::string change(const Result &was, const Result &now)
{
    if (was.mesh == now.mesh) return "transcript changed, mesh the same";
    std::string text = "mesh changed";
    if (was.points != now.points || was.polygons != now.polygons)
        text += " (points " + std::to_string(was.points) + " -> " + std::to_string(now.points) + ", polygons " +
                std::to_string(was.polygons) + " -> " + std::to_string(now.polygons) + ")";
    if (was.transcript != now.transcript) text += ", transcript changed";
    return text;
}

TEST(ResultDigests, EverySessionGivesItsKeptResult)
{
    const auto start = std::chrono::steady_clock::now();
    // The generated meshes and the settings file live in a work folder:
    // the folder of kept sessions when there is one (so that each kept
    // script runs again with varnock-host run), else a temporary one.
    const char *keep = getenv("VARNOCK_DIGEST_SESSIONS");
    if (keep && !*keep) keep = nullptr;
    const std::string work = keep ? std::string(keep) : vhost::makeTempFolder("varnock-digests-");
    ASSERT_FALSE(work.empty());
    std::error_code ec;
    fs::create_directories(fs::path(work) / "meshes", ec);
    const fs::path settings = fs::path(work) / "settings";
    const std::vector<vhtest::CorpusSession> corpus =
        vhtest::resultCorpus(VARNOCK_EXAMPLES, (fs::path(work) / "meshes").string());
    const char *update = getenv("VARNOCK_UPDATE_DIGESTS");
    const bool rewrite = update && *update && std::string(update) != "0";

    static vhtest::Watchdog dog;
    CrashNamesSession crash;
    std::unique_ptr<vhost::Module> module;
    std::string moduleLoad;
    std::vector<std::string> lines, failures;
    std::map<std::string, Result> results;
    for (const vhtest::CorpusSession &s : corpus) {
        if (!module || moduleLoad != s.load) {
            // A fresh load for each tool and host, and no settings file for
            // it to read: one tool's sessions never start from what
            // another's left.
            module.reset();
            fs::remove_all(settings, ec);
            fs::create_directories(settings, ec);
            std::string error;
            module = vhost::Module::load(vhost::Module::defaultPath(), &error);
            ASSERT_TRUE(module) << error;
            moduleLoad = s.load;
        }
        vhsession::ScriptRun run;
        run.module = module.get();
        run.settingsDir = settings.string();
        vhsession::ScriptOutput out;
        std::string error;
        vhtest::WatchdogScope watch(dog, "result digest session " + s.name, kSessionTimeLimitSeconds);
        crash.running(s.name);
        if (!vhsession::runScriptText(s.script, VARNOCK_EXAMPLES, run, &out, &error))
            failures.push_back(s.name + ": the session failed: " + error);
        if (keep) keepSession(keep, s, out);
        Result r;
        countMesh(out.mesh, &r);
        r.mesh = vhtest::fnv1a64(out.mesh);
        r.transcript = vhtest::fnv1a64(out.transcript);
        if (results.count(s.name)) failures.push_back(s.name + ": two sessions of the corpus have this name");
        results[s.name] = r;
        lines.push_back(resultLine(s.name, r));
    }
    module.reset();
    if (!keep) fs::remove_all(work, ec);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%zu sessions in %.2f s\n", corpus.size(), seconds);
    for (const std::string &f : failures) ADD_FAILURE() << f;

    if (rewrite) {
        ASSERT_TRUE(writeDigests(lines)) << "cannot write " << kDigestFile;
        printf("wrote the digests of %zu sessions to %s\n", lines.size(), kDigestFile);
        return;
    }
    std::map<std::string, Result> kept;
    ASSERT_TRUE(readDigests(&kept)) << "cannot read " << kDigestFile << "; write it with: " << kRegenerate;
    std::vector<std::string> changes;
    for (const vhtest::CorpusSession &s : corpus) {
        const Result &now = results[s.name];
        auto found = kept.find(s.name);
        if (found == kept.end())
            changes.push_back(s.name + ": new session, no digest kept");
        else if (found->second.mesh != now.mesh || found->second.transcript != now.transcript)
            changes.push_back(s.name + ": " + change(found->second, now));
    }
    for (const auto &k : kept)
        if (!results.count(k.first)) changes.push_back(k.first + ": digest kept, but no such session in the corpus");
    if (changes.empty()) return;
    std::string text;
    for (size_t i = 0; i < changes.size() && i < kReportedChanges; i++) text += "  " + changes[i] + "\n";
    if (changes.size() > kReportedChanges)
        text += "  ... and " + std::to_string(changes.size() - kReportedChanges) + " more\n";
    ADD_FAILURE() << changes.size() << " of " << corpus.size()
                  << " sessions do not give the results kept in tests/results/result_digests.txt:\n"
                  << text << "When the change is meant, rewrite the digests and commit them with it, saying why:\n  "
                  << kRegenerate;
}

} // namespace
