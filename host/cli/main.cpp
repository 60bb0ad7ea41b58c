// varnock-host: the stand-in host's command line.
//   varnock-host list                       the module's servers
//   varnock-host panel NAME [--lang ja|en]  a tool's panel after activation
//   varnock-host run SESSION.json [--out DIR] [--timings] [--no-pictures]
//                                           a scripted session: writes
//                                           the result mesh (STEM.obj or
//                                           STEM.vmesh.json), STEM-before.svg,
//                                           STEM.svg and STEM.txt; --timings
//                                           puts wall times in STEM.txt,
//                                           --no-pictures writes no SVG
// --module FILE and --settings DIR go before or after the subcommand. `run`
// keeps the tools' options in DIR/Varnock.cfg (without --settings it starts
// from the defaults in a temporary folder removed afterwards); `panel`
// shows a panel as DIR's settings give it (the defaults while DIR does not
// exist) and writes no settings; `list` reads no settings. Every error
// exits with status 1. An interrupted run removes its temporary folders,
// and each run removes those that ended runs left behind.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "host/core/host.h"
#include "script.h"

namespace {

const int kLangEnglish = 1033;

struct CommonOptions {
    std::string modulePath = vhost::Module::defaultPath();
    std::string settingsDir;
};

std::unique_ptr<vhost::Module> loadModule(const CommonOptions &opts)
{
    std::string error;
    std::unique_ptr<vhost::Module> module = vhost::Module::load(opts.modulePath, &error);
    if (!module) fprintf(stderr, "varnock-host: %s\n", error.c_str());
    return module;
}

int listServers(const CommonOptions &opts)
{
    std::unique_ptr<vhost::Module> module = loadModule(opts);
    if (!module) return 1;
    for (const vhost::Server &s : module->servers())
        printf("%s\t%s\t%s\n", s.name.c_str(), vhost::decodeShiftJis(s.userName).c_str(), s.className.c_str());
    return 0;
}

std::string joined(const std::vector<std::string> &texts)
{
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += " | ";
        out += vhost::decodeShiftJis(texts[i]);
    }
    return out;
}

// A temporary folder holding a copy of a settings folder's settings file,
// removed when it goes out of scope: a query reads the settings through it
// and writes none. error is set when the settings file is there but cannot
// be read.
struct SettingsCopy {
    std::string path = vhost::makeTempFolder("varnock-panel-");
    std::string error;
    explicit SettingsCopy(const std::string &from)
    {
        if (path.empty() || from.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path file = fs::path(from) / vhost::kSettingsFileName;
        if (!fs::exists(file, ec)) return;
        // A named pipe or a device would block or never end.
        if (!fs::is_regular_file(file, ec))
            error = "cannot read the settings in " + from + ": " + file.string() + " is not a regular file";
        else if (!fs::copy_file(file, fs::path(path) / vhost::kSettingsFileName, ec))
            error = "cannot read " + file.string() + ": " + ec.message();
    }
    ~SettingsCopy()
    {
        if (!path.empty()) vhost::removeTempFolder(path);
    }
};

int printPanel(const CommonOptions &opts, const std::string &toolName, const std::string &lang, int build)
{
    std::unique_ptr<vhost::Module> module = loadModule(opts);
    if (!module) return 1;
    const vhost::Server *server = module->find(toolName);
    if (!server) {
        fprintf(stderr, "varnock-host: %s\n", module->noToolMessage(toolName).c_str());
        return 1;
    }
    // A folder not made yet holds no settings: the panel shows the defaults,
    // as a run would start from them.
    std::error_code ec;
    if (!opts.settingsDir.empty() && std::filesystem::exists(opts.settingsDir, ec) &&
        !std::filesystem::is_directory(opts.settingsDir, ec)) {
        fprintf(stderr, "varnock-host: cannot read the settings in %s: it is not a folder\n", opts.settingsDir.c_str());
        return 1;
    }
    SettingsCopy settings(opts.settingsDir);
    if (settings.path.empty()) {
        fprintf(stderr, "varnock-host: cannot make a temporary folder\n");
        return 1;
    }
    if (!settings.error.empty()) {
        fprintf(stderr, "varnock-host: %s\n", settings.error.c_str());
        return 1;
    }
    vhost::Host host;
    host.setBuildNumber(build);
    host.setLanguage(lang == "ja" ? VH_LANG_JAPANESE : kLangEnglish);
    host.setSettingsDir(settings.path);
    vhost::Tool tool(host, *server);
    int result = tool.activate();
    if (result != VH_AFUNC_OK) {
        fprintf(stderr, "varnock-host: activation of \"%s\" failed with %d\n", toolName.c_str(), result);
        return 1;
    }
    vhost::Panel *panel = tool.panel();
    if (!panel) {
        fprintf(stderr, "varnock-host: \"%s\" made no panel\n", toolName.c_str());
        tool.done();
        return 1;
    }
    printf("%s\n", vhost::decodeShiftJis(panel->title).c_str());
    for (const vhost::PanelControl &c : panel->controls) {
        std::string label = vhost::decodeShiftJis(c.shownLabel().empty() ? c.dataLabel : c.shownLabel());
        printf("%s (%s)", label.c_str(), c.kind.c_str());
        std::vector<std::string> choices = c.choices.empty() ? panel->popupChoices(c) : c.choices;
        if (!choices.empty()) printf(" [%s]", joined(choices).c_str());
        if (c.valueKind() != vhost::ValueKind::None)
            printf(": %s", vhost::decodeShiftJis(panel->valueText(c.id)).c_str());
        printf("\n");
        if (c.dividerAfter) printf("----\n");
    }
    tool.done();
    return 0;
}

int runSession(const CommonOptions &opts, const std::string &script, const std::string &outDir, bool timings,
               bool pictures)
{
    vhsession::ScriptRun run;
    run.timings = timings;
    run.pictures = pictures;
    run.modulePath = opts.modulePath;
    run.settingsDir = opts.settingsDir;
    run.outputDir = outDir;
    std::string error, transcript;
    std::vector<std::string> written;
    const bool ok = vhsession::runScriptFile(script, run, &error, &written, &transcript);
    if (!ok) {
        fprintf(stderr, "varnock-host: %s\n", error.c_str());
        for (const std::string &file : written)
            if (file != transcript) printf("wrote %s\n", file.c_str());
        if (!transcript.empty())
            fprintf(stderr, "varnock-host: the transcript up to the failure is in %s\n", transcript.c_str());
        return 1;
    }
    for (const std::string &file : written) printf("wrote %s\n", file.c_str());
    return 0;
}

// --module and --settings, on the main command and on each subcommand, so
// that they may come before or after it and each subcommand's help lists
// them.
void addCommonOptions(CLI::App &app, CommonOptions &opts)
{
    app.add_option("--module", opts.modulePath, "Module file to load")->default_str(opts.modulePath);
    app.add_option("--settings", opts.settingsDir,
                   "Settings folder answered to the module: run keeps the tools' options in its Varnock.cfg "
                   "(default: a temporary folder, every run from the defaults); panel reads it (the defaults "
                   "while it does not exist) and writes nothing; list reads none");
}

// --build: a whole number from 0 to 4095, each fault named for what it is.
std::string checkBuildNumber(const std::string &text)
{
    errno = 0;
    char *end = nullptr;
    const long n = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0) return "\"" + text + "\" is not a whole number";
    if (n < 0 || n > 0xFFF) return text + " is out of range (0 to 4095)";
    return std::string();
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Stand-in host for the Varnock module"};
    app.require_subcommand(1);
    // Options are written --name on every system: a path such as /tmp/x.json
    // stays an argument on Windows too.
    app.allow_windows_style_options(false);
    CommonOptions opts;
    addCommonOptions(app, opts);

    CLI::App *list = app.add_subcommand("list", "List the module's servers: server name, user name, class");
    addCommonOptions(*list, opts);

    CLI::App *panel = app.add_subcommand("panel", "Activate a tool and print its panel");
    std::string toolName;
    std::string lang = "en";
    int build = vhost::Host::kDefaultBuild;
    panel->add_option("tool", toolName, "User name of the tool (\"VRK Merge\")")->required();
    panel->add_option("--lang", lang, "Host language")->check(CLI::IsMember({"en", "ja"}))->capture_default_str();
    panel->add_option("--build", build, "Host build number (0 to 4095)")
        ->check(CLI::Validator(checkBuildNumber, "INT"))
        ->capture_default_str();
    addCommonOptions(*panel, opts);

    CLI::App *run = app.add_subcommand(
        "run", "Run a scripted session; writes the result mesh, pictures before and after, and a transcript");
    std::string script;
    std::string outDir;
    run->add_option("script", script, "Session script (JSON)")->required();
    run->add_option("--out", outDir, "Folder for the outputs, made when missing (default: the current folder)");
    bool timings = false, noPictures = false;
    run->add_flag("--timings", timings,
                  "Wall time of each mesh load, callback and build in the transcript (module and host apart)");
    run->add_flag("--no-pictures", noPictures, "Write no pictures (STEM-before.svg, STEM.svg)");
    addCommonOptions(*run, opts);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // A first word that is no subcommand or option is named as such.
        const std::vector<std::string> rest = app.remaining();
        if (dynamic_cast<const CLI::RequiredError *>(&e) && !rest.empty() && !list->parsed() && !panel->parsed() &&
            !run->parsed()) {
            if (rest[0].rfind("-", 0) == 0)
                fprintf(stderr, "varnock-host: unknown option \"%s\"\n", rest[0].c_str());
            else
                fprintf(stderr, "varnock-host: unknown subcommand \"%s\" (list, panel or run)\n", rest[0].c_str());
            return 1;
        }
        // --help answers 0; every command-line error exits with 1, as any
        // other error does.
        return app.exit(e) == 0 ? 0 : 1;
    }
    vhost::removeTempFoldersOnSignals();
    vhost::removeStaleTempFolders();
    try {
        if (list->parsed()) return listServers(opts);
        if (panel->parsed()) return printPanel(opts, toolName, lang, build);
        if (run->parsed()) return runSession(opts, script, outDir, timings, !noPictures);
    } catch (const std::exception &e) {
        // Whatever the system refuses ends the run with its reason, never
        // with an abort.
        fprintf(stderr, "varnock-host: %s\n", e.what());
    }
    return 1;
}
