// The mesh catalogue: a named set of awkward meshes that every tool's
// session tests loop over, each tagged by the properties it has, and the
// measurement that finds those properties in a store.
//
// Every builder adds to a store that has no open edit. What it builds is
// what a modeller can hold: the store must take all of it, so a builder
// answers false only when the store refused an element.
#pragma once

#include "mesh_store.h"

#include <ostream>
#include <string>
#include <vector>

namespace vhtest {

// Mesh properties. The edge properties look at faces only: polygons with at
// least three distinct corners; one- and two-point polygons have no sides.
enum MeshTag : unsigned {
    kTagClosed = 1u << 0,      // faces exist; every face side lies on exactly two faces, which run it opposite ways
    kTagOpen = 1u << 1,        // some face side lies on exactly one face
    kTagDegenerate = 1u << 2,  // see measureMeshTags
    kTagNonManifold = 1u << 3, // a side on three or more faces, or a point whose faces form separate fans
    kTagNonPlanar = 1u << 4,   // a face with corners off its plane
    kTagFlipped = 1u << 5,     // two faces run a shared side the same way
    kTagBackground = 1u << 6,  // some points lie in background layers
    kTagMaps = 1u << 7         // carries vertex maps (point and per-polygon values)
};

// Lengths below this count as zero in the module's kernel; sides and point
// distances shorter than it make a mesh degenerate.
constexpr double kCatalogueZeroLength = 1e-11;
// A face is flat (zero area) when twice its area is below this fraction of
// its longest side squared; three corners are collinear when the cross
// product of their sides is below this fraction of the sides' lengths.
constexpr double kCatalogueFlatRatio = 1e-12;
// A face is non-planar when a corner lies farther than this fraction of the
// longest side from the plane through its centroid.
constexpr double kCataloguePlanarRatio = 1e-9;

// Map names the catalogue writes (besides the fixtures' own).
constexpr const char *kCatalogueUvMap = "UV";
constexpr const char *kCatalogueWeightMap = "Weight";
constexpr const char *kCatalogueEdgeWeightMap = "Edge Weight";
constexpr const char *kCatalogueColourMap = "Colour";

struct CatalogueMesh {
    const char *name;    // letters, digits and underscores: usable in test names
    unsigned tags;       // MeshTag bits the mesh has, exactly
    const char *summary; // what is awkward about it
    bool (*build)(vhmesh::MeshStore &store);
};

// Every catalogue mesh, in a fixed order.
const std::vector<CatalogueMesh> &meshCatalogue();
// Meshes like a modeller's: a few thousand polygons each, quads mixed with
// triangles and n-gons, with open borders. Too large for every tool test;
// the catalogue sweep runs every tool on them.
const std::vector<CatalogueMesh> &realMeshCatalogue();
// Catalogue mesh by name; null when none has it.
const CatalogueMesh *findCatalogueMesh(const std::string &name);

// The tag bits the store's mesh has, measured over all layers:
//   degenerate: a polygon with fewer than three distinct corners or a
//   repeated corner, a side shorter than kCatalogueZeroLength, a flat face,
//   three collinear consecutive corners, a face whose sides cross or touch
//   away from their shared corners, two polygons on the same corner set, or
//   two points of one layer closer than kCatalogueZeroLength.
// The rest as the MeshTag comments say.
unsigned measureMeshTags(const vhmesh::MeshStore &store);

// Tag bits as text: names joined by '|' ("closed|maps"), "none" for 0.
std::string tagNames(unsigned tags);

// Test output shows a catalogue mesh by its name.
void PrintTo(const CatalogueMesh &mesh, std::ostream *os);

// Bounding box of the points in a layer set; false when there are none.
bool meshBounds(const vhmesh::MeshStore &store, int layerSet, double lo[3], double hi[3]);

} // namespace vhtest
