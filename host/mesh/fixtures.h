// Mesh fixtures for tests and benchmarks: small builder functions, each
// tagged by the property it gives (open, closed, degenerate), and the mesh
// store's invariant checker.
//
// Every builder adds to a store that has no open edit and answers the new
// points and polygons in creation order. Closed meshes have outward normals
// (the host's right-handed corner order); the grid faces +Y.
#pragma once

#include "mesh_store.h"

#include <string>
#include <vector>

namespace vhmesh {

// Vertex-map names the builders use.
constexpr const char *kFixtureUvMap = "UV";                  // TXUV, 2
constexpr const char *kFixtureWeightMap = "Weight";          // WGHT, 1, point values
constexpr const char *kFixtureEdgeWeightMap = "Edge Weight"; // WGHT, 1, per-polygon
constexpr const char *kFixtureColourMap = "Colour";          // RGB, 3
constexpr const char *kFixtureColourAlphaMap = "Colour A";   // RGBA, 4

struct FixtureOptions {
    int layer = 1;
    uint32_t type = VH_POLY_FACE;
    std::string surface = kDefaultSurface;
    std::string smoothingGroup; // SMGP tag text on every polygon; none when empty
    bool uv = false;            // UV point values from the shape's parameters
    bool uvSeam = false;        // with uv: a seam carried by per-polygon UVs (see each builder)
    bool weight = false;        // Weight point values: height (or row) fraction in [0, 1]
    bool edgeWeight = false;    // Edge Weight per-polygon values: corner k of every polygon has (k + 1) / 8
    bool colour = false;        // Colour and Colour A point values from the position in the bounding box
    bool select = false;        // every new point and polygon selected
    double origin[3] = {0, 0, 0};
};

struct FixtureMesh {
    std::vector<VhPointID> points;
    std::vector<VhPolygonID> polygons;
};

// Open: nx by nz quads of side `cell` in the XZ plane (y = origin y), facing
// +Y; point (i, j) is points[j * (nx + 1) + i] at x = i * cell, z = j * cell.
// UV (i / nx, j / nz); the seam is column i = nx / 2, where the polygons to
// its right carry per-polygon UVs shifted by +1 in u.
FixtureMesh buildGrid(MeshStore &store, int nx, int nz, double cell, const FixtureOptions &options = FixtureOptions());

// Closed: a cube of edge `size` centred on the origin; 8 points, 6 quads.
// UV is the planar (x, y) projection; with the seam every face carries a
// per-polygon unit square.
FixtureMesh buildCube(MeshStore &store, double size, const FixtureOptions &options = FixtureOptions());

// Open, closed around: `segments` by `rings` quads round the Y axis from
// y = 0 to y = height; point (s, r) is points[r * segments + s]. UV
// (s / segments, r / rings); the seam is the closing column, whose polygons
// carry u = 1 at the corners of column 0.
FixtureMesh buildCylinderBand(MeshStore &store, int segments, int rings, double radius, double height,
                              const FixtureOptions &options = FixtureOptions());

// Closed: a UV sphere with two pole points, triangles round the poles and
// quads between (segments >= 3, rings >= 2). points[0] is the north pole
// (+Y), then rings - 1 rings of `segments` points, then the south pole. UV
// and seam as the cylinder band.
FixtureMesh buildUvSphere(MeshStore &store, int segments, int rings, double radius,
                          const FixtureOptions &options = FixtureOptions());

// Degenerate: a quad with zero area (all corners on one line), a two-point
// polygon, a triangle with a repeated corner and a lone one-point polygon,
// in that order.
FixtureMesh buildDegenerates(MeshStore &store, const FixtureOptions &options = FixtureOptions());

// Problems with the store's invariants; empty when all hold: every live
// polygon's corners are live points of its layer; edges are exactly the
// unordered pairs of live polygon sides, each listing every polygon with
// that side once, and every point lists exactly its edges; corner counts,
// positions and map values are consistent and finite; per-polygon values
// belong to corners; every live id resolves to its element; removed slots
// exist only while an edit is open.
std::vector<std::string> checkMeshInvariants(const MeshStore &store);

// Canonical text of everything an edit can change (elements with their ids,
// corner and adjacency lists in order, tags, surfaces, map values), for
// comparing a mesh before and after a discarded build.
std::string describeMesh(const MeshStore &store);

// Canonical text of what an OBJ file keeps of a mesh (see mesh_obj.h),
// layer by layer in the store's order: the layer's number, its points in
// order with their positions, its polygons in order with their surface,
// smoothing group and corners, each as its place in the layer's point list
// and the UV it shows (map "UV": its per-polygon value, else its point's).
// Each layer is described by the name the writer gives it (objLayerNames:
// "Layer N" when unnamed); layers without points or polygons are left out.
// Equal texts mean a mesh written as OBJ read back as the same mesh. (How
// the UVs split into point and per-polygon values may differ where one
// polygon has a point twice with two UVs, which the store cannot hold
// apart.)
std::string describeObjContent(const MeshStore &store);

} // namespace vhmesh
