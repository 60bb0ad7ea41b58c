// Scripted sessions: a JSON file that sets up a session, plays its events
// and writes the result.
//
//   {
//     "meshes": ["part.obj", {"file": "guide.obj"}],  // relative to the script
//     "background": [2],            // background layers (others foreground);
//     "foreground": [1],            //   or the foreground ones (others background)
//     "selection": "all",           // or {"points": [0, 3], "polygons": [1]}
//     "view": {"type": "front", "centre": [0, 0, 0], "scale": 0.01,
//              "size": [640, 480], "index": 0},
//             // perspective: {"type": "perspective", "camera": [..],
//             //   "target": [..], "up": [0, 1, 0], "fov": 45, "size": [w, h]}
//     "language": "en",             // "en", "ja" or a language id
//     "build": 3300,
//     "object": "part",             // object name (default: first mesh's stem)
//     "tool": "VRK Merge",          // user name (or server name)
//     "panel": {"Operation": "Rotate", "Disable Backside": 1},  // in order
//     "events": [
//       {"press": [320, 240], "flags": ["modifier"]},  // or a number
//       {"drag": [[330, 240], [340, 250]]},
//       {"release": [340, 250]},
//       {"event": 1},
//       {"drop": true}
//     ]
//   }
//
// Layers: each mesh file's layers are numbered after those of the files
// before it. Selection indices count points and polygons in file order over
// all layers. The tool is dropped at the end when the events did not drop
// it. The run writes four files into the output folder, named after the
// script: STEM.obj (the result mesh), STEM-before.svg (the view with the
// mesh as loaded), STEM.svg (the view with the result mesh and the last
// draw) and STEM.txt (the transcript).
#pragma once

#include <string>

namespace vhsession {

struct ScriptRun {
    std::string modulePath;  // empty: the module built with the host
    std::string settingsDir; // empty: a private temporary folder
    std::string outputDir;   // empty: the current folder
};

// Runs a script file. False with error set when the script is malformed or
// a step fails (unreadable mesh, unknown tool, failed activation, unknown
// panel label or value, outputs not written).
bool runScriptFile(const std::string &path, const ScriptRun &run, std::string *error);

} // namespace vhsession
