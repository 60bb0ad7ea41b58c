// Scripted sessions: a JSON file that sets up a session, plays its events
// and writes the result.
//
//   {
//     "meshes": ["part.obj", {"file": "guide.vmesh.json"},   // relative to the script
//                {"mesh": {"format": "varnock-mesh", ...}}],  // or inline
//     "background": [2],            // background layers (others foreground);
//     "foreground": [1],            //   or the foreground ones (others background)
//     "selection": "all",           // "none", or {"points": [0, 3], "polygons": [1]}
//     "symmetry": true,             // the host's symmetry mode (default off)
//     "view": {"type": "front", "centre": [0, 0, 0], "scale": 0.01,
//              "size": [640, 480], "index": 0},
//             // perspective: {"type": "perspective", "camera": [..],
//             //   "target": [..], "up": [0, 1, 0], "fov": 45, "size": [w, h]}
//     "language": "en",             // "en", "ja" or a language id
//     "build": 3300,
//     "object": "part",             // object name (default: first mesh file's name)
//     "tool": "VRK Merge",          // user name (or server name)
//     "panel": {"Operation": "Rotate", "Disable Backside": 1},  // in order
//     "events": [
//       {"press": [320, 240], "flags": ["modifier"]},  // or a number
//       {"drag": [[330, 240], [340, 250]]},   // each step followed by settling
//       {"burst": [[345, 250], [350, 250]]},  // back to back, then settling
//       {"release": [340, 250]},
//       {"event": 1},
//       {"drop": true}
//     ],
//     "result": "json"              // the result mesh's format: "obj" or "json"
//   }
//
// Meshes: a file is read by its name's ending, ".obj" as OBJ and ".json"
// as the host's JSON mesh (mesh_json.h), which also carries polygon types,
// tags, every vertex map, selection and background roles; an inline mesh is
// a JSON mesh. Each mesh's layers are numbered after those of the meshes
// before it. Selection indices count points and polygons in the order of
// the meshes over all layers, and add to the selection the meshes carry
// ("none" clears it first). The tool is dropped at the end when the events
// did not drop it. The run writes four files into the output folder, named
// after the script: the result mesh (STEM.obj, or STEM.vmesh.json when
// "result" is "json" or, without "result", when the first mesh is a JSON
// one), STEM-before.svg (the view with the mesh as loaded), STEM.svg (the
// view with the result mesh and the last draw) and STEM.txt (the
// transcript); without pictures (ScriptRun::pictures) only the mesh and the
// transcript. With timings, the transcript gives each mesh load's, each
// callback's and each build's wall time (Session::setTimings).
#pragma once

#include <string>
#include <vector>

namespace vhost {
class Module;
}

namespace vhsession {

struct ScriptRun {
    std::string modulePath; // empty: the module built with the host
    // A module the caller keeps loaded, used instead of loading one (see
    // SessionOptions::module). The tool and the panel are then checked as
    // the session sets them, not beforehand in a load of their own.
    const vhost::Module *module = nullptr;
    std::string settingsDir; // empty: a private temporary folder
    std::string outputDir;   // empty: the current folder
    bool timings = false;    // wall times in the transcript
    bool pictures = true;    // write STEM-before.svg and STEM.svg
};

// Runs a script file. The whole script is checked before anything runs:
// every key (an unknown one is refused with the nearest known key), event,
// view, mesh file (read into memory), selection, the tool and every panel
// label and value (against the tool's panel, activated in a module load of
// its own with a throwaway settings folder), then the settings folder (a
// folder where the settings file can be kept) and the output folder (made
// when missing; it must take new files). Only then does the session run,
// reading and writing the settings, and write its outputs. False with error
// set when a check or a step fails; nothing is written when a check fails
// (among them an output that would overwrite the script, a mesh it loads,
// the settings file or another output), and a failure once the session
// runs still writes the transcript up to it, ending in "failed: " and the
// message, and sets failureTranscript to its path. written lists the files
// written.
bool runScriptFile(const std::string &path, const ScriptRun &run, std::string *error,
                   std::vector<std::string> *written = nullptr, std::string *failureTranscript = nullptr);

// What a script leaves when run in memory.
struct ScriptOutput {
    std::string mesh;       // the result mesh, in the script's result format
    std::string transcript; // as STEM.txt holds it
};

// Runs a script given as text, its mesh files named relative to baseDir,
// and keeps the result mesh and the transcript in `out` instead of writing
// files (run.outputDir and run.pictures are not used; the settings folder
// is, as in runScriptFile). False with error set when a check or a step
// fails; when it fails once the session runs, out->transcript holds the
// transcript up to the failure, ending in "failed: " and the message.
bool runScriptText(const std::string &text, const std::string &baseDir, const ScriptRun &run, ScriptOutput *out,
                   std::string *error);

} // namespace vhsession
