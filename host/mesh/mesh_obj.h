// Mesh files: Wavefront OBJ in and out.
//
// Reading: every `f` becomes a FACE polygon of any corner count, every
// segment of an `l` polyline a two-point FACE polygon and every index of a
// `p` line a one-point FACE polygon, in the order of the file; `usemtl`
// names the surface ("Default" before the first); `s` gives the SMGP tag
// (none for `s off` and `s 0`); `o` starts a layer (numbered 1, 2, ... in
// order of first appearance, all foreground); `vt` values become the TXUV map
// kObjUvMapName: a point's first UV is its point value and a corner whose UV
// differs from it gets a per-polygon value. A vertex used in two layers
// becomes one point per layer. Normals are dropped, but a corner's normal
// index must name a `vn` line, as its other indices must name theirs; an
// element line lists at least one point. A file with no statement the
// reader reads and bytes no text holds is no OBJ file.
//
// Facing: the host's polygon normal is the right-handed cross product of the
// corner order and a face is seen from the front when that normal points
// against the view direction. An OBJ face written counter-clockwise as seen
// from its front has that same normal, so corners keep their order by
// default: the host's views show the model mirrored, where the same face
// runs clockwise. reverseCorners reverses each face on reading and writing
// (its front then becomes its back).
#pragma once

#include "mesh_store.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vhmesh {

constexpr const char *kObjUvMapName = "UV";

struct ObjOptions {
    bool reverseCorners = false;
};

// Reads OBJ text into a store that has no open edit. On failure the store
// is left unchanged and error says why.
bool readObjText(MeshStore &store, const std::string &text, std::string *error,
                 const ObjOptions &options = ObjOptions());
bool readObjFile(MeshStore &store, const std::string &path, std::string *error,
                 const ObjOptions &options = ObjOptions());

// The name each layer (in the order of store.layers()) is written under:
// its own, "Layer N" when it has none. Line breaks and NULs in a name become
// blanks and blanks at its end go, as the reader would read them; a name an
// earlier layer is written under gets " (2)", " (3)", ... (the first no
// layer has), since the reader takes a name met again for the layer that
// had it first.
std::vector<std::string> objLayerNames(const MeshStore &store);

// Writes every live point and polygon, layer by layer (each layer, an empty
// one too, starts with its `o` line naming it as objLayerNames does, so the
// layers keep their numbers when read back): one-point polygons as `p`,
// two-point polygons as `l`, the others as `f`. UVs come from the
// map kObjUvMapName, else the first TXUV map. Polygon types, tags other
// than the surface and SMGP, other vertex maps, selection and background
// roles are not written (see mesh_json.h for a format that keeps them).
void writeObj(const MeshStore &store, std::ostream &out, const ObjOptions &options = ObjOptions());
bool writeObjFile(const MeshStore &store, const std::string &path, const ObjOptions &options = ObjOptions());

} // namespace vhmesh
