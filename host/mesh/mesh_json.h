// The stand-in host's own mesh files: JSON that keeps everything the store
// holds and an OBJ file can't (polygon types, every tag, every vertex map of
// any type and dimension with point and per-polygon values, selection,
// background layers), read and written exactly.
//
//   {
//     "format": "varnock-mesh", "version": 1,
//     "surfaces": ["Default", "Skin"],                // the object's, in order
//     "vmaps": [{"type": "TXUV", "name": "UV", "dimension": 2},
//               {"type": "WGHT", "name": "Edge Weight", "dimension": 1}],
//     "layers": [
//       {"layer": 1, "name": "body", "role": "foreground",   // or "background"
//        "points": [
//          {"position": [0.0, 0.0, 0.0], "selected": true,
//           "values": {"TXUV:UV": [0.0, 0.0]}},
//          {"position": [1.0, 0.0, 0.0]}, ...],
//        "polygons": [
//          {"points": [0, 1, 2], "type": "PTCH", "surface": "Skin",
//           "selected": true, "tags": {"SMGP": "1", "PART": "lid"},
//           "values": {"WGHT:Edge Weight": [[0.5], null, null]}}, ...]}
//     ]
//   }
//
// Points of a polygon are indices into its layer's "points" (from 0). A map
// is named in "values" as its type code (trailing blanks dropped: "RGB") and
// its name, joined by a colon. A point's "values" hold its point values; a
// polygon's hold its per-polygon values, one entry per corner, null where
// the corner has none (a point that is a corner twice has one value, given
// at both). Type codes and tag types are four characters, written without
// trailing blanks. Defaults when absent: layer = position in "layers" + 1,
// name "", role "foreground", selected false, type "FACE", surface
// "Default", no tags and no values. A map used in "values" but missing from
// "vmaps" is made with the dimension of its first value.
//
// Exactness: positions are doubles and vertex-map values floats; the writer
// prints each as the shortest text that reads back to the same bits, so a
// file read and written again is the same file, and a store written and read
// again holds the same mesh, each layer's points and polygons in the order
// the store lists them. Texts are UTF-8 (other bytes are written as U+FFFD).
#pragma once

#include "mesh_store.h"

#include <iosfwd>
#include <string>

namespace vhmesh {

constexpr const char *kMeshJsonFormat = "varnock-mesh";
constexpr int kMeshJsonVersion = 1;

// Reads a JSON mesh into a store that has no open edit. Layers keep their
// numbers; the elements are added after any the store holds. On failure the
// store is left unchanged and error says why (with the layer, point or
// polygon at fault).
bool readMeshJsonText(MeshStore &store, const std::string &text, std::string *error);

// Writes every layer, live point and polygon, surface and vertex map.
void writeMeshJson(const MeshStore &store, std::ostream &out);

// Mesh files by their name: ".obj" (any case) an OBJ file, ".json" a JSON
// mesh.
enum class MeshFormat { Obj, Json };
// False when the name has neither ending.
bool meshFormatOfPath(const std::string &path, MeshFormat *format);
// File name endings written for each format.
const char *meshFormatExtension(MeshFormat format); // ".obj" or ".vmesh.json"

bool readMeshFile(MeshStore &store, const std::string &path, MeshFormat format, std::string *error);
bool writeMeshFile(const MeshStore &store, const std::string &path, MeshFormat format, std::string *error);

} // namespace vhmesh
