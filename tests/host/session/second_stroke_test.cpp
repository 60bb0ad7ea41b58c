// A tool keeps its collection arrays from one stroke to the next; a later
// stroke on that kept memory must give what the same stroke gives in a tool
// that starts afresh. Each example session of a tool that collects the mesh
// at a press is played twice in one activation, and compared, byte for byte
// in the host's JSON mesh, with its second playing on a fresh activation
// over the mesh the first playing left. (BandSaw's and Strapcut's examples
// are left out: a second press keeps the first cut waiting, so their second
// playing is not the same stroke as on a fresh activation.)
#include "script.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Json readJson(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Json::parse(in);
}

void writeJson(const fs::path &path, const Json &json)
{
    std::ofstream out(path, std::ios::binary);
    out << json.dump(2);
}

class SecondStroke : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "varnock-second-stroke-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs a script in the work folder; the text of its JSON result mesh.
    std::string play(const std::string &stem, const Json &script)
    {
        const fs::path path = dir / (stem + ".json");
        writeJson(path, script);
        vhsession::ScriptRun run;
        run.settingsDir = (dir / ("settings-" + stem)).string();
        run.outputDir = (dir / "out").string();
        run.pictures = false;
        std::string error;
        EXPECT_TRUE(vhsession::runScriptFile(path.string(), run, &error)) << error;
        return readFile(dir / "out" / (stem + ".vmesh.json"));
    }

    fs::path dir;
};

TEST_P(SecondStroke, OnKeptMemoryMatchesAFreshTool)
{
    const fs::path examples = VARNOCK_EXAMPLES;
    Json script = readJson(examples / (std::string(GetParam()) + ".json"));
    // The meshes by their full path; the events without any drop.
    for (Json &mesh : script["meshes"]) {
        if (mesh.is_string())
            mesh = (examples / mesh.get<std::string>()).string();
        else if (mesh.contains("file"))
            mesh["file"] = (examples / mesh["file"].get<std::string>()).string();
    }
    if (!script.contains("object")) {
        const Json &first = script["meshes"][0];
        fs::path name = first.is_string() ? first.get<std::string>() : first["file"].get<std::string>();
        while (name.has_extension()) name = name.stem();
        script["object"] = name.string();
    }
    Json events = Json::array();
    for (const Json &e : script["events"])
        if (!e.contains("drop")) events.push_back(e);
    script["result"] = "json";

    Json once = script;
    once["events"] = events;
    play("once", once);

    Json twice = script;
    twice["events"] = events;
    for (const Json &e : events) twice["events"].push_back(e);
    const std::string kept = play("twice", twice);

    // A fresh activation over the mesh the first playing left, which
    // carries the selection and the layers' roles itself.
    Json fresh = once;
    fresh["meshes"] = Json::array({(dir / "out" / "once.vmesh.json").string()});
    fresh.erase("selection");
    fresh.erase("background");
    fresh.erase("foreground");
    const std::string afresh = play("fresh", fresh);

    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept, afresh);
}

INSTANTIATE_TEST_SUITE_P(Examples, SecondStroke,
                         ::testing::Values("slide-session", "slide-surface-session", "grab-session", "pushpull-session",
                                           "smooth-session", "translate-session", "merge-session", "extend-session",
                                           "unweld-session", "bandglue-session", "knife-session"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

} // namespace
