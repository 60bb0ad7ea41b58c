// `varnock-host run` under bad input: every script, mesh, settings and
// output problem is found before anything runs, named with its reason, and
// leaves every file as it was; a session that fails part way still leaves
// its transcript; pictures stay valid whatever the coordinates.
#include "session.h"
#include "svg.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A missing file gives an empty string, because the failed stream
// yields nothing.
std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every path under a folder with its contents ("<folder>" for a folder,
// "<pipe>" for a named pipe, the link's target for a symbolic link).
std::map<std::string, std::string> treeOf(const fs::path &root)
{
    // Keys are relative to root, so snapshots taken before and after a run compare entry by entry.
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).string();
        // Links are tested first because is_fifo and is_directory follow them. Pipes are never
        // read, because opening one with no writer would block.
        if (e.is_symlink())
            tree[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_fifo())
            tree[name] = "<pipe>";
        else
            tree[name] = e.is_directory() ? "<folder>" : readFile(e.path());
    }
    // A sorted map, so comparing two snapshots also reveals any added or missing path.
    return tree;
}

// A settings file holding no records: read without complaint, and replaced
// by a whole saved file (502 bytes) whenever a tool is dropped.
const std::string kEmptySettings = std::string("VRKCFG") + "\x1f\xa0\xff\xff";

// One quad, as a file.
const char *const kQuadObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

// A script that runs: a stroke of VRK Smooth over the quad.
const std::string kStroke = R"("meshes": ["quad.obj"], "selection": "all", "tool": "VRK Smooth",
  "events": [{"press": [320, 240]}, {"drag": [[330, 240]]}, {"release": [330, 240]}])";

// Each test gets its own temporary folder containing settings/Varnock.cfg and quad.obj.
class BadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why pattern is a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "varnock-bad-input-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        fs::create_directory(dir / "settings");
        // The settings folder holds the 10-byte record-free file, so any change that a run makes
        // to it can be seen.
        std::ofstream(dir / "settings" / "Varnock.cfg", std::ios::binary) << kEmptySettings;
        std::ofstream(dir / "quad.obj") << kQuadObj;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing inside TearDown.
        fs::remove_all(dir, ec);
    }

    // Runs the command line with these arguments; its exit status, with
    // what it printed in out and err. A run that hangs (reading a named
    // pipe, say) is stopped after a minute and answers 124.
    int run(const std::string &args)
    {
        // Runs through the shell under timeout, with every path in single quotes, and sends both
        // streams to files inside dir.
        std::string cmd = std::string("timeout 60 '") + VARNOCK_HOST_CLI + "' " + args + " > '" +
                          (dir / "stdout.txt").string() + "' 2> '" + (dir / "stderr.txt").string() + "'";
        // std::system returns a wait status, decoded below.
        int status = std::system(cmd.c_str());
        out = readFile(dir / "stdout.txt");
        err = readFile(dir / "stderr.txt");
        // The capture files are removed after each run, so treeOf never sees them when a case
        // compares the folder before and after.
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        // A run ended by a signal gives -1. A run stopped by timeout gives 124, timeout's own exit
        // status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string quoted(const fs::path &p) const { return "'" + p.string() + "'"; }

    // The temporary folder made in SetUp; every path below is built from it.
    fs::path dir;
    std::string out, err;
};

struct BadCase {
    const char *name;
    std::string script;                                      // written to s.json, unless empty
    std::function<std::string(const fs::path &)> args;       // the command line for the folder
    std::vector<std::string> keywords;                       // in the message
    std::function<void(const fs::path &)> arrange = nullptr; // files made before the run
};

// The usual command line: the fixture's settings, outputs in out/.
std::string usual(const fs::path &dir, const std::string &script = "s.json")
{
    // Running s.json produces out/s.obj, out/s.svg, out/s-before.svg and out/s.txt, as the cases
    // below name them.
    return "--settings '" + (dir / "settings").string() + "' run '" + (dir / script).string() + "' --out '" +
           (dir / "out").string() + "'";
}

// Each case exits with 1, names the fault, and changes no file: not the
// settings file, not the script's folder, and it writes no output.
TEST_F(BadInput, IsRefusedBeforeAnythingRunsAndChangesNoFile)
{
    // Keeps the usual command line but names another script in the folder.
    const auto args = [](const std::string &script) {
        return [script](const fs::path &d) { return usual(d, script); };
    };
    // Keeps s.json and out/ but points --settings at another path in the folder.
    const auto withSettings = [](const std::string &settings) {
        return [settings](const fs::path &d) {
            return "--settings '" + (d / settings).string() + "' run '" + (d / "s.json").string() + "' --out '" +
                   (d / "out").string() + "'";
        };
    };
    // Keeps the settings and s.json but points --out at another path in the folder.
    const auto withOut = [](const std::string &outDir) {
        return [outDir](const fs::path &d) {
            return "--settings '" + (d / "settings").string() + "' run '" + (d / "s.json").string() + "' --out '" +
                   (d / outDir).string() + "'";
        };
    };
    // The stroke has three events. substr(0, size - 2) drops the closing "]}", so a case can
    // append events 4 and 5 inside the events array and then close it again.
    const std::string stroke = "{" + kStroke + "}";
    const BadCase cases[] = {
        {"the script is a folder",
         "",
         args("folder"),
         {"cannot read ", "folder: it is a folder"},
         [](const fs::path &d) { fs::create_directory(d / "folder"); }},
        {"the script is missing", "", args("missing.json"), {"cannot read ", "missing.json: No such file"}},
        {"a mesh is a folder",
         R"({"meshes": ["x.obj"], "tool": "VRK Smooth"})",
         args("s.json"),
         {"x.obj: it is a folder"},
         [](const fs::path &d) { fs::create_directory(d / "x.obj"); }},
        {"a mesh is missing",
         R"({"meshes": ["none.obj"], "tool": "VRK Smooth"})",
         args("s.json"),
         {"none.obj: No such file"}},
        {"a mesh index past every integer",
         R"({"meshes": ["big.obj"], "tool": "VRK Smooth"})",
         args("s.json"),
         {"big.obj: line 4: vertex index \"99999999999999999999\" out of range"},
         [](const fs::path &d) {
             std::ofstream(d / "big.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n";
         }},
        {"a PNG named like a mesh",
         R"({"meshes": ["picture.obj"], "tool": "VRK Smooth"})",
         args("s.json"),
         {"picture.obj: not an OBJ file: no OBJ statement, and byte 7 (0x1A) is not text"},
         [](const fs::path &d) {
             // The length argument keeps the embedded zero bytes, which a plain char pointer would
             // cut off at the first one.
             std::ofstream(d / "picture.obj", std::ios::binary)
                 << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20);
         }},
        {"a normal index with no normals",
         R"({"meshes": ["n.obj"], "tool": "VRK Smooth"})",
         args("s.json"),
         {"n.obj: line 4: normal index \"7\" out of range"},
         [](const fs::path &d) { std::ofstream(d / "n.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//7 2//7 3//7\n"; }},
        {"a bare face line",
         R"({"meshes": ["bare.obj"], "tool": "VRK Smooth"})",
         args("s.json"),
         {"bare.obj: line 2: a face lists no points"},
         [](const fs::path &d) { std::ofstream(d / "bare.obj") << "v 0 0 0\nf\nf 1\n"; }},
        {"a key misspelt",
         R"({"tool": "VRK Smooth", "evnts": []})",
         args("s.json"),
         {"unknown key \"evnts\" (did you mean \"events\"?)"}},
        {"another key misspelt",
         R"({"tool": "VRK Smooth", "selecton": "all"})",
         args("s.json"),
         {"unknown key \"selecton\" (did you mean \"selection\"?)"}},
        {"the view misspelt",
         R"({"tool": "VRK Smooth", "veiw": {}})",
         args("s.json"),
         {"unknown key \"veiw\" (did you mean \"view\"?)"}},
        {"a view key unknown",
         R"({"tool": "VRK Smooth", "view": {"zoom": 2}})",
         args("s.json"),
         {"view: unknown key \"zoom\""}},
        {"a view key of the other kind of view",
         R"({"tool": "VRK Smooth", "view": {"type": "top", "fov": 30}})",
         args("s.json"),
         {"view: \"fov\" belongs to a perspective view"}},
        {"a selection key misspelt",
         R"({"tool": "VRK Smooth", "selection": {"point": [0]}})",
         args("s.json"),
         {"selection: unknown key \"point\" (did you mean \"points\"?)"}},
        {"an event with two actions",
         R"({"tool": "VRK Smooth", "events": [{"press": [1, 1], "release": [1, 1]}]})",
         args("s.json"),
         {"event 1: two actions in one event (press, release)"}},
        {"a bad fourth event after a stroke",
         stroke.substr(0, stroke.size() - 2) + R"(, {"press": [1]}]})",
         args("s.json"),
         {"event 4: press must be two integers [x, y]"}},
        {"an event key misspelt",
         R"({"tool": "VRK Smooth", "events": [{"pres": [1, 1]}]})",
         args("s.json"),
         {"event 1: unknown event key \"pres\" (did you mean \"press\"?)"}},
        {"flags on a drop",
         R"({"tool": "VRK Smooth", "events": [{"drop": true, "flags": ["modifier"]}]})",
         args("s.json"),
         {"event 1: flags belong to a press, drag, burst or release"}},
        {"a drop that is not true",
         R"({"tool": "VRK Smooth", "events": [{"drop": false}]})",
         args("s.json"),
         {"event 1: drop must be true"}},
        {"an event after the drop",
         stroke.substr(0, stroke.size() - 2) + R"(, {"drop": true}, {"event": 1}]})",
         args("s.json"),
         {"event 5: comes after the tool was dropped"}},
        {"an unknown panel label",
         R"({"tool": "VRK Smooth", "panel": {"Radius": 1}})",
         args("s.json"),
         {"panel: cannot set \"Radius\" to \"1\"", "the labels are ", "Brush Radius", "Strength"}},
        {"a choice that does not exist",
         R"({"tool": "VRK Smooth", "panel": {"Falloff Mode": "Surfce"}})",
         args("s.json"),
         {"cannot set \"Falloff Mode\" to \"Surfce\"", "the choices are Global | Surface"}},
        {"a choice number past the list",
         R"({"tool": "VRK Smooth", "panel": {"Falloff Mode": 2}})",
         args("s.json"),
         {"the choices are Global | Surface (or their numbers 0 to 1)"}},
        {"an event past the int range after a press",
         stroke.substr(0, stroke.size() - 2) + R"(, {"press": [-2, 0]}, {"drag": [[2147483647, 0]]}]})",
         args("s.json"),
         {"event 5: drag: step 1 [2147483647,0] lies out of reach: event pixels run from -1000000 to 1000000"}},
        {"a release just past a view's reach",
         R"({"tool": "VRK Smooth", "events": [{"press": [0, 0]}, {"release": [0, -1000001]}]})",
         args("s.json"),
         {"event 2: release [0,-1000001] lies out of reach"}},
        {"a view scale of the largest doubles",
         R"({"tool": "VRK Smooth", "view": {"scale": 1e308}})",
         args("s.json"),
         {"the view's scale is too large: positions 1000000 pixels out are not finite"}},
        {"a view scale whose drags overflow",
         R"({"tool": "VRK Smooth", "view": {"scale": 1.2e302}})",
         args("s.json"),
         {"the view's scale is too large: positions 1000000 pixels out are not finite"}},
        {"a view scale whose inverse overflows",
         R"({"tool": "VRK Smooth", "view": {"scale": 1e-320}})",
         args("s.json"),
         {"the view's scale is too small: its inverse is not finite"}},
        {"a view centre too far out for its scale",
         R"({"tool": "VRK Smooth", "view": {"centre": [1.7e308, 0, 0], "scale": 1e301}})",
         args("s.json"),
         {"the view's centre lies too far out for its scale"}},
        {"a camera at the largest doubles",
         R"({"tool": "VRK Smooth", "view": {"type": "perspective", "camera": [1e308, 0, -1e308]}})",
         args("s.json"),
         {"the camera lies too far from its target: their distance is not finite"}},
        {"an up direction of the largest doubles",
         R"({"tool": "VRK Smooth", "view": {"type": "perspective", "up": [1e308, 1e308, 0]}})",
         args("s.json"),
         {"the up direction is too long: its length is not finite"}},
        {"a field of view too narrow for any pixel",
         R"({"tool": "VRK Smooth", "view": {"type": "perspective", "fov": 1e-320}})",
         args("s.json"),
         {"the field of view is too narrow for the camera's distance"}},
        {"a panel number that is infinite",
         R"({"tool": "VRK Smooth", "panel": {"Brush Radius": "inf"}})",
         args("s.json"),
         {"cannot set \"Brush Radius\" to \"inf\": the value must be a finite number"}},
        {"a panel number that is not a number",
         R"({"tool": "VRK Smooth", "panel": {"Strength": 1, "Brush Radius": "nan"}})",
         args("s.json"),
         {"cannot set \"Brush Radius\" to \"nan\": the value must be a finite number"}},
        {"a panel number past the settings' floats",
         R"({"tool": "VRK Smooth", "panel": {"Brush Radius": 1e308}})",
         args("s.json"),
         {"cannot set \"Brush Radius\" to \"1e+308\": the value is too large"}},
        {"an English label in a Japanese session",
         R"({"tool": "VRK Smooth", "language": "ja", "panel": {"Brush Radius": 1}})",
         args("s.json"),
         {"cannot set \"Brush Radius\"", "ブラシ半径"}},
        {"an unknown tool",
         R"({"tool": "VRK Smoothe"})",
         args("s.json"),
         {"no tool named \"VRK Smoothe\"; the tools are VRK Slide | VRK Grab | VRK Smooth | ", " | Strapcut\n"}},
        {"a fraction for a whole number, echoed as written",
         R"({"tool": "VRK Smooth", "panel": {"Strength": 0.6}})",
         args("s.json"),
         {"cannot set \"Strength\" to \"0.6\": the value must be a whole number"}},
        {"the settings folder is a file",
         stroke,
         withSettings("plain-file"),
         {"cannot keep the settings in ", "plain-file: it is a file, not a folder"},
         [](const fs::path &d) { std::ofstream(d / "plain-file") << "notes"; }},
        {"the settings file is a folder",
         stroke,
         withSettings("odd"),
         {"odd/Varnock.cfg is a folder"},
         [](const fs::path &d) { fs::create_directories(d / "odd" / "Varnock.cfg"); }},
        {"the output folder is a file",
         stroke,
         withOut("out-file"),
         {"cannot write to ", "out-file: Not a directory"},
         [](const fs::path &d) { std::ofstream(d / "out-file") << "notes"; }},
        {"an output is a folder",
         stroke,
         withOut("out"),
         {"cannot write ", "out/s.obj: it is a folder"},
         [](const fs::path &d) { fs::create_directories(d / "out" / "s.obj"); }},
        // No input is read but from a regular file: a named pipe would hang
        // the run, a device never end it.
        {"the script is a named pipe",
         "",
         args("pipe.json"),
         {"cannot read ", "pipe.json: it is not a regular file"},
         [](const fs::path &d) { mkfifo((d / "pipe.json").c_str(), 0600); }},
        {"a mesh is a named pipe",
         R"({"meshes": ["pipe.obj"], "tool": "VRK Smooth"})",
         args("s.json"),
         {"cannot read ", "pipe.obj: it is not a regular file"},
         [](const fs::path &d) { mkfifo((d / "pipe.obj").c_str(), 0600); }},
        {"a mesh links to a device",
         R"({"meshes": ["null.obj"], "tool": "VRK Smooth"})",
         args("s.json"),
         {"cannot read ", "null.obj: it is not a regular file"},
         [](const fs::path &d) { fs::create_symlink("/dev/null", d / "null.obj"); }},
        {"the settings file is a named pipe",
         stroke,
         withSettings("piped"),
         {"cannot keep the settings in ", "piped/Varnock.cfg is not a regular file"},
         [](const fs::path &d) {
             // A named pipe where the settings file should be; a read would wait for a writer.
             fs::create_directory(d / "piped");
             mkfifo((d / "piped" / "Varnock.cfg").c_str(), 0600);
         }},
        // No output may overwrite an input or another output, however the
        // paths are spelt.
        {"the result mesh is the mesh loaded, through ./",
         R"({"meshes": ["s.obj"], "tool": "VRK Smooth"})",
         withOut("."),
         {"the result mesh ", "/./s.obj would overwrite the mesh ", "s.obj: choose another output folder with --out"},
         [](const fs::path &d) { std::ofstream(d / "s.obj") << kQuadObj; }},
        {"the transcript is the script",
         "",
         [](const fs::path &d) {
             // The output folder is the script's own folder. Since a script's outputs share its
             // stem, the transcript play.txt would replace the script.
             return "--settings '" + (d / "settings").string() + "' run '" + (d / "play.txt").string() + "' --out '" +
                    d.string() + "'";
         },
         {"the transcript ", "play.txt would overwrite the script ",
          "play.txt: choose another output folder with --out"},
         [](const fs::path &d) { std::ofstream(d / "play.txt") << R"({"tool": "VRK Smooth"})"; }},
        {"the result mesh is a hard link to the mesh loaded",
         R"({"meshes": ["quad.obj"], "tool": "VRK Smooth"})",
         withOut("out"),
         {"the result mesh ", "out/s.obj would overwrite the mesh ", "quad.obj: choose another output folder"},
         [](const fs::path &d) {
             // A hard link is the same file under another path, so comparing paths alone would not
             // find the clash.
             fs::create_directory(d / "out");
             fs::create_hard_link(d / "quad.obj", d / "out" / "s.obj");
         }},
        {"a picture links to the settings file",
         stroke,
         withOut("out"),
         {"the picture ", "out/s.svg would overwrite the settings file ", "settings/Varnock.cfg: choose another"},
         [](const fs::path &d) {
             // Through the link, writing the picture would write the settings file.
             fs::create_directory(d / "out");
             fs::create_symlink(d / "settings" / "Varnock.cfg", d / "out" / "s.svg");
         }},
        {"the transcript links to the settings file the run would write",
         stroke,
         withOut("out"),
         {"the transcript ", "out/s.txt would overwrite the settings file ", "settings/Varnock.cfg: choose another"},
         [](const fs::path &d) {
             fs::remove(d / "settings" / "Varnock.cfg");
             fs::create_directory(d / "out");
             fs::create_symlink(d / "settings" / "Varnock.cfg", d / "out" / "s.txt");
         }},
        {"two pictures are one file",
         stroke,
         withOut("out"),
         {"the picture ", "out/s-before.svg and the picture ", "out/s.svg are one file: choose another"},
         [](const fs::path &d) {
             // Two output names are one file, so the second write would replace the first.
             fs::create_directory(d / "out");
             std::ofstream(d / "out" / "s.svg") << "kept";
             fs::create_hard_link(d / "out" / "s.svg", d / "out" / "s-before.svg");
         }},
        {"the transcript links to the result mesh not written yet",
         stroke,
         withOut("out"),
         {"the result mesh ", "out/s.obj and the transcript ", "out/s.txt are one file: choose another"},
         [](const fs::path &d) {
             // A relative link to a result that does not exist yet must still be seen as the same
             // file.
             fs::create_directory(d / "out");
             fs::create_symlink("s.obj", d / "out" / "s.txt");
         }},
    };
    // Every case starts from the same folder, so one case's files cannot cause another case's
    // fault.
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Everything except the settings folder and quad.obj is removed. For a link, remove_all
        // removes the link and not its target.
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            if (e.path().filename() != "settings" && e.path().filename() != "quad.obj") fs::remove_all(e.path());
        // The settings file is rewritten because a case's arrange may have removed or changed it.
        std::ofstream(dir / "settings" / "Varnock.cfg", std::ios::binary) << kEmptySettings;
        // Cases with an empty script name their own script, such as a folder, a pipe or play.txt.
        if (!c.script.empty()) std::ofstream(dir / "s.json") << c.script;
        if (c.arrange) c.arrange(dir);
        // The snapshot is taken after arranging, so only the run itself can make a difference.
        const std::map<std::string, std::string> before = treeOf(dir);
        // Exit status 1 is the refusal; stderr is shown on a mismatch.
        EXPECT_EQ(run(c.args(dir)), 1) << err;
        // Each keyword is a substring that must appear somewhere in stderr.
        for (const std::string &k : c.keywords) EXPECT_NE(err.find(k), std::string::npos) << k << "\n" << err;
        EXPECT_EQ(out, "");
        // Nothing was created, removed or changed anywhere in the folder, the settings file
        // included.
        EXPECT_EQ(treeOf(dir), before);
    }
}

// The same stroke runs when nothing is wrong, and changes the settings file:
// the cases above fail for their fault alone.
TEST_F(BadInput, TheStrokeOfTheCasesRuns)
{
    // The same stroke that the refused cases reuse, here with nothing wrong.
    std::ofstream(dir / "s.json") << "{" << kStroke << "}";
    EXPECT_EQ(run(usual(dir)), 0) << err;
    // After the run the settings file holds the 502-byte whole file that the comment on
    // kEmptySettings describes, not the 10 bytes written in SetUp.
    EXPECT_EQ(readFile(dir / "settings" / "Varnock.cfg").size(), 502u);
    EXPECT_TRUE(fs::exists(dir / "out" / "s.obj"));
}

// A session that fails once it runs (here the disk is full for the result
// mesh) still leaves its transcript, up to the failure and ending in it; a
// transcript that cannot be written is said to be so, and no other output
// is taken for it.
TEST_F(BadInput, ASessionFailingPartWayLeavesItsTranscript)
{
    const fs::path outDir = dir / "out";
    const std::string full = ": No space left on device";
    // The two messages that /dev/full causes for the mesh and for the transcript.
    const std::string meshFull = "cannot write " + (outDir / "s.obj").string() + full;
    const std::string transcriptFull = "cannot write " + (outDir / "s.txt").string() + full;
    const std::string upTo = "the transcript up to the failure is in ";
    struct Case {
        const char *name;
        std::vector<const char *> full; // outputs linked to /dev/full
        std::string said;               // in stderr
        bool transcriptLeft;            // "up to the failure" names the transcript
        std::string printed;            // stdout
        std::vector<const char *> made; // outputs written
    } cases[] = {
        {"the result mesh", {"s.obj"}, meshFull, true, "", {"s.txt"}},
        {"the transcript",
         {"s.txt"},
         "varnock-host: " + (dir / "s.json").string() + ": " + transcriptFull + "\n",
         false,
         "wrote " + (outDir / "s.obj").string() + "\nwrote " + (outDir / "s-before.svg").string() + "\nwrote " +
             (outDir / "s.svg").string() + "\n",
         {"s.obj", "s-before.svg", "s.svg"}},
        {"the result mesh and the transcript",
         {"s.obj", "s.txt"},
         meshFull + "; the transcript could not be written either: " + transcriptFull + "\n",
         false,
         "",
         {}},
    };
    // One script for all three cases; only the outputs linked to /dev/full differ.
    std::ofstream(dir / "s.json") << "{" << kStroke << "}";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh out/ per case, so links and files from one case do not carry into the next.
        fs::remove_all(outDir);
        fs::create_directory(outDir);
        // On Linux, writing /dev/full fails with "No space left on device", which makes the write
        // of that output fail.
        for (const char *file : c.full) fs::create_symlink("/dev/full", outDir / file);
        EXPECT_EQ(run(usual(dir)), 1);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        // The note naming where the partial transcript lies appears only in the case where the
        // transcript itself could be written.
        EXPECT_EQ(err.find(upTo) != std::string::npos, c.transcriptLeft) << err;
        if (c.transcriptLeft) {
            EXPECT_NE(err.find(upTo + (outDir / "s.txt").string() + "\n"), std::string::npos) << err;
            const std::string transcript = readFile(outDir / "s.txt");
            // rfind with position 0 is a prefix test: the transcript must begin with the
            // activation.
            EXPECT_EQ(transcript.rfind("activate \"VRK Smooth\" -> 0\n", 0), 0u) << transcript;
            // The session ran to done with no violations, and the failure is recorded at the end
            // of the transcript.
            EXPECT_NE(transcript.find("\ndone\nviolations: 0\nfailed: cannot write "), std::string::npos) << transcript;
        }
        EXPECT_EQ(out, c.printed);
        // All four outputs are checked, including those the case expects not to exist.
        for (const char *file : {"s.obj", "s-before.svg", "s.svg", "s.txt"}) {
            const bool made = std::find(c.made.begin(), c.made.end(), std::string(file)) != c.made.end();
            // symlink_status does not follow links, so an output still linked to /dev/full counts
            // as not made.
            EXPECT_EQ(fs::is_regular_file(fs::symlink_status(outDir / file)), made) << file;
        }
    }
}

// A session given a settings folder that cannot keep the settings says why
// in its transcript, before the first activation reads them; a settings
// file that is a named pipe is never handed to the module, whose read would
// wait for a writer for ever.
TEST_F(BadInput, ASessionNotesSettingsItCannotKeep)
{
    // A plain file given where the settings folder is expected.
    std::ofstream(dir / "plain-file") << "notes";
    fs::create_directory(dir / "piped");
    // A named pipe where the settings file would be.
    ASSERT_EQ(mkfifo((dir / "piped" / "Varnock.cfg").c_str(), 0600), 0);
    struct Case {
        const char *name;
        fs::path settings;
        std::string why;
    } cases[] = {
        {"a file for the folder", dir / "plain-file", "it is a file, not a folder"},
        {"a named pipe for the settings file", dir / "piped",
         (dir / "piped" / "Varnock.cfg").string() + " is not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhsession::SessionOptions options;
        options.settingsDir = c.settings.string();
        // The session runs inside the test process, not through the command line.
        vhsession::Session session(options);
        // SIGALRM's default action ends the process, so a blocking settings read fails the run
        // instead of stalling it.
        alarm(60); // a read that blocks ends the test instead of hanging it
        // Activation still succeeds although the settings cannot be kept.
        ASSERT_EQ(session.activate("VRK Smooth"), 0);
        session.drop();
        // Cancels the pending alarm once the activation and drop have returned.
        alarm(0);
        ASSERT_GE(session.transcript().size(), 2u);
        // Entry 0 is the settings note, so it comes before the activation recorded in entry 1.
        EXPECT_EQ(session.transcript()[0].text, "settings: cannot keep them in " + options.settingsDir + ": " + c.why);
        EXPECT_EQ(session.transcript()[1].call, "activate");
    }
    // The plain file was neither read into settings nor overwritten.
    EXPECT_EQ(readFile(dir / "plain-file"), "notes");
    // The pipe is still a pipe; no file was put in its place.
    EXPECT_EQ(fs::status(dir / "piped" / "Varnock.cfg").type(), fs::file_type::fifo);
}

// A point far out (up to the largest doubles) leaves out what cannot be
// drawn, in every kind of view: no number in the picture is out of bounds,
// and the rest of the mesh is still drawn.
TEST(Pictures, StayValidWhateverTheCoordinates)
{
    struct Case {
        const char *name;
        double far[3];
    } cases[] = {
        {"largest x", {1e308, 0, 0}},
        {"largest negative y", {0, -1.7e308, 0}},
        {"far but finite in pixels", {1e300, 1e300, 0}},
        {"far behind the perspective camera", {0, 0, -1e308}},
    };
    // A front view and a perspective view, both looking at the origin; the perspective camera sits
    // 5 units along negative z.
    double origin[3] = {0, 0, 0}, camera[3] = {0, 0, -5};
    const vhsession::View views[] = {vhsession::View::front(origin, 0.01, 200, 100),
                                     vhsession::View::perspective(camera, origin, 45, 200, 100)};
    // Matches each integer or plain decimal in the picture, so every coordinate written can be
    // range-checked.
    const std::regex number("-?[0-9]+(\\.[0-9]+)?");
    for (const Case &c : cases)
        for (const vhsession::View &view : views) {
            SCOPED_TRACE(std::string(c.name) + (view.isPerspective() ? ", perspective" : ", front"));
            vhmesh::MeshStore store;
            const double a[3] = {0, 0, 0}, b[3] = {0.5, 0, 0};
            // Two near points half a unit apart and the case's far point, all in layer 1.
            std::vector<VhPointID> corners = {store.addPoint(1, a), store.addPoint(1, b), store.addPoint(1, c.far)};
            store.addPolygon(1, VH_POLY_FACE, corners, "Default");
            // A host draw call that moves and then draws a line out to the far point, converted to
            // float.
            vhost::DrawCall line;
            line.kind = vhost::DrawCall::MoveTo;
            std::vector<vhost::DrawCall> draws = {line};
            line.kind = vhost::DrawCall::LineTo;
            for (int k = 0; k < 3; ++k) line.pos[k] = (float)c.far[k];
            draws.push_back(line);
            const std::string svg = vhsession::renderSvg(store, view, draws);
            // Neither infinity nor NaN may appear in the picture as text.
            EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
            EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
            for (std::sregex_iterator it(svg.begin(), svg.end(), number), end; it != end; ++it)
                EXPECT_LE(std::fabs(std::stod(it->str())), 1e7) << it->str();
            // A path is still drawn for the part of the mesh that can be drawn.
            EXPECT_NE(svg.find("<path d=\"M"), std::string::npos) << svg; // the near side
        }
}

} // namespace
