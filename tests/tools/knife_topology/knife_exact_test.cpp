// VRK Knife's cuts that meet the mesh exactly: strokes along existing edges
// from vertex to vertex, strokes ending exactly on an edge or on a solid's
// silhouette, Solid planes through rings and columns of vertices, through a
// face's plane or only touching an edge, and closed meshes whose faces
// point inward. Every result is checked for soundness as a whole.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "knife_support.h"

namespace {

using namespace knife_tool;
using knife_test::KernelCut;
using Pts = std::vector<std::vector<double>>;

// ---------------------------------------------------------------------------
// Fixtures
// ---------------------------------------------------------------------------

// Open: two unit quads in the XZ plane, one above the other (z from 0 to 2),
// sharing the side from (0, 0, 1) to (1, 0, 1).
void openStackedQuads(vhmesh::MeshStore &s)
{
    vhmesh::FixtureOptions o;
    o.select = true;
    vhmesh::buildGrid(s, 1, 2, 1.0, o);
}

// Open: two unit quads side by side (x from 0 to 2), sharing the side from
// (1, 0, 0) to (1, 0, 1).
void openQuadPair(vhmesh::MeshStore &s)
{
    vhmesh::FixtureOptions o;
    o.select = true;
    vhmesh::buildGrid(s, 2, 1, 1.0, o);
}

// Open: 2 x 2 unit quads in the XZ plane (x and z from 0 to 2).
void openQuadGrid(vhmesh::MeshStore &s)
{
    vhmesh::FixtureOptions o;
    o.select = true;
    vhmesh::buildGrid(s, 2, 2, 1.0, o);
}

// Open: 2 x 2 unit cells in the XZ plane facing +Y, each split into two
// triangles along its diagonal from (i, j) to (i + 1, j + 1).
void openTriangleGrid(vhmesh::MeshStore &s)
{
    std::vector<VhPointID> p;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) {
            const double pos[3] = {(double)i, 0, (double)j};
            p.push_back(s.addPoint(1, pos, true));
        }
    auto at = [&](int i, int j) { return p[(size_t)j * 3 + i]; };
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            s.addPolygon(1, VH_POLY_FACE, {at(i, j), at(i, j + 1), at(i + 1, j + 1)}, "Default", true);
            s.addPolygon(1, VH_POLY_FACE, {at(i, j), at(i + 1, j + 1), at(i + 1, j)}, "Default", true);
        }
}

// Closed: the box from (-1, -1, -1) to (1, 1, 1) with n[0] x n[1] x n[2]
// cells, each face a grid of quads; faces outward, or inward when flipped.
void buildCellBox(vhmesh::MeshStore &s, const int n[3], bool inward)
{
    // Lattice points on the surface, by their integer coordinates.
    std::vector<VhPointID> id((size_t)(n[0] + 1) * (n[1] + 1) * (n[2] + 1));
    auto at = [&](int i, int j, int k) -> VhPointID & { return id[((size_t)k * (n[1] + 1) + j) * (n[0] + 1) + i]; };
    for (int k = 0; k <= n[2]; ++k)
        for (int j = 0; j <= n[1]; ++j)
            for (int i = 0; i <= n[0]; ++i) {
                if (i > 0 && i < n[0] && j > 0 && j < n[1] && k > 0 && k < n[2]) continue;
                const double pos[3] = {-1 + 2.0 * i / n[0], -1 + 2.0 * j / n[1], -1 + 2.0 * k / n[2]};
                at(i, j, k) = s.addPoint(1, pos, true);
            }
    // Each face: axis a fixed at its low or high end; b, c the other two
    // axes, taken so that (b, c, a) is right-handed.
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        for (int end = 0; end < 2; ++end)
            for (int u = 0; u < n[b]; ++u)
                for (int v = 0; v < n[c]; ++v) {
                    std::vector<VhPointID> quad;
                    const int corners[4][2] = {{u, v}, {u + 1, v}, {u + 1, v + 1}, {u, v + 1}};
                    for (const auto &q : corners) {
                        int ijk[3];
                        ijk[a] = end ? n[a] : 0;
                        ijk[b] = q[0];
                        ijk[c] = q[1];
                        quad.push_back(at(ijk[0], ijk[1], ijk[2]));
                    }
                    // (b, c) counter-clockwise seen from +a faces +a.
                    if ((end == 0) != inward) std::swap(quad[1], quad[3]);
                    s.addPolygon(1, VH_POLY_FACE, quad, "Default", true);
                }
    }
}

void closedCube(vhmesh::MeshStore &s)
{
    const int n[3] = {1, 1, 1};
    buildCellBox(s, n, false);
}

// Two cubes on each other: a ring of four vertices at y = 0.
void closedTwoStoreyBox(vhmesh::MeshStore &s)
{
    const int n[3] = {1, 2, 1};
    buildCellBox(s, n, false);
}

// A cube of 2 x 2 x 2 cells: columns and rows of vertices at x = 0 and y = 0.
void closedCellCube(vhmesh::MeshStore &s)
{
    const int n[3] = {2, 2, 2};
    buildCellBox(s, n, false);
}

// Polygons given by their corners' positions; corners at one position
// share a point.
void addFaces(vhmesh::MeshStore &s, const std::vector<Pts> &faces)
{
    std::map<std::vector<double>, VhPointID> points;
    for (const Pts &face : faces) {
        std::vector<VhPointID> corners;
        for (const auto &q : face) {
            auto it = points.find(q);
            if (it == points.end()) it = points.emplace(q, s.addPoint(1, q.data(), true)).first;
            corners.push_back(it->second);
        }
        s.addPolygon(1, VH_POLY_FACE, corners, "Default", true);
    }
}

// The four sides of a box from (-1, -1, -1) to (1, 1, 1) on the left and the
// right (x = -1 and 1), each a storey below y = 0 and one above.
const std::vector<Pts> kRingBoxSides = {{{-1, -1, -1}, {-1, -1, 1}, {-1, 0, 1}, {-1, 0, -1}},
                                        {{-1, 0, -1}, {-1, 0, 1}, {-1, 1, 1}, {-1, 1, -1}},
                                        {{1, -1, -1}, {1, 0, -1}, {1, 0, 1}, {1, -1, 1}},
                                        {{1, 0, -1}, {1, 1, -1}, {1, 1, 1}, {1, 0, 1}}};

// Closed: that box with a ring of vertices at y = 0, (0, 0, -1) and (0, 0, 1)
// between the corners. In front (z = -1) a pentagon above lies on the ring
// with its bottom side, over two quads; at the back two quads stand on the
// ring above a pentagon (flatBelow) or above two quads.
void buildRingBox(vhmesh::MeshStore &s, bool flatBelow)
{
    std::vector<Pts> faces = kRingBoxSides;
    // Front, facing -z.
    faces.push_back({{-1, 0, -1}, {-1, 1, -1}, {1, 1, -1}, {1, 0, -1}, {0, 0, -1}});
    faces.push_back({{-1, -1, -1}, {-1, 0, -1}, {0, 0, -1}, {0, -1, -1}});
    faces.push_back({{0, -1, -1}, {0, 0, -1}, {1, 0, -1}, {1, -1, -1}});
    // Back, facing +z.
    faces.push_back({{-1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {-1, 1, 1}});
    faces.push_back({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    if (flatBelow) {
        faces.push_back({{-1, -1, 1}, {1, -1, 1}, {1, 0, 1}, {0, 0, 1}, {-1, 0, 1}});
    } else {
        faces.push_back({{-1, -1, 1}, {0, -1, 1}, {0, 0, 1}, {-1, 0, 1}});
        faces.push_back({{0, -1, 1}, {1, -1, 1}, {1, 0, 1}, {0, 0, 1}});
    }
    // Top and bottom, with the points in the middle of their sides.
    faces.push_back({{-1, 1, -1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {1, 1, -1}});
    if (flatBelow)
        faces.push_back({{-1, -1, -1}, {0, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}});
    else
        faces.push_back({{-1, -1, -1}, {0, -1, -1}, {1, -1, -1}, {1, -1, 1}, {0, -1, 1}, {-1, -1, 1}});
    addFaces(s, faces);
}

void closedRingBoxFlatAbove(vhmesh::MeshStore &s) { buildRingBox(s, false); }
void closedRingBoxFlatAboveAndBelow(vhmesh::MeshStore &s) { buildRingBox(s, true); }

// Closed: an L standing on its long arm (x from -1 to 0, y from -1 to 1)
// with its short arm to the right at the top (x from 0 to 1, y from 0 to
// 1): the short arm's bottom face lies in y = 0.
void closedL(vhmesh::MeshStore &s)
{
    const Pts outline = {{-1, 1, 0}, {-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}; // seen from +z
    auto at = [&](size_t i, double z) { return std::vector<double>{outline[i % 6][0], outline[i % 6][1], z}; };
    std::vector<Pts> faces(2);
    for (size_t i = 0; i < 6; ++i) {
        faces[0].push_back(at(6 - i, -1)); // front, facing -z
        faces[1].push_back(at(i, 1));
        faces.push_back({at(i, -1), at(i + 1, -1), at(i + 1, 1), at(i, 1)});
    }
    addFaces(s, faces);
}

void closedInwardCube(vhmesh::MeshStore &s)
{
    const int n[3] = {1, 1, 1};
    buildCellBox(s, n, true);
}

void closedInwardTwoStoreyBox(vhmesh::MeshStore &s)
{
    const int n[3] = {1, 2, 1};
    buildCellBox(s, n, true);
}

// A UV sphere of radius 1, 12 segments by 8 rings: its equator's points lie
// 6e-17 above y = 0, its meridians' at x = 0 within rounding.
void closedSphere(vhmesh::MeshStore &s)
{
    vhmesh::FixtureOptions o;
    o.select = true;
    vhmesh::buildUvSphere(s, 12, 8, 1.0, o);
}

// Closed: a torus round the Y axis (8 segments round the axis, 6 round the
// tube, radii 2 and 0.6), its faces pointing into the tube.
void closedInwardTorus(vhmesh::MeshStore &s)
{
    const int segments = 8, sides = 6;
    const double R = 2.0, r = 0.6, pi = 3.14159265358979323846;
    std::vector<VhPointID> p;
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const double a = 2 * pi * (i + 0.5) / segments, b = 2 * pi * j / sides;
            const double pos[3] = {(R + r * std::cos(b)) * std::cos(a), r * std::sin(b),
                                   (R + r * std::cos(b)) * std::sin(a)};
            p.push_back(s.addPoint(1, pos, true));
        }
    auto at = [&](int i, int j) { return p[(size_t)(i % segments) * sides + j % sides]; };
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j)
            s.addPolygon(1, VH_POLY_FACE, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, "Default", true);
}

// ---------------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------------

struct Frame {
    double U[3], V[3], W[3];
};

// Top: x right, z up the screen, looking down -y. Front: x right, y up,
// looking along +z.
const Frame kTop = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
const Frame kFront = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A view from above at a slant, as a perspective view's axis may be: no
// axis of the frame lies along a model axis, so every coordinate the cut
// computes carries rounding.
Frame slantFrame()
{
    Frame f{};
    double w[3] = {0.3, -1.0, 0.4};
    const double lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (int k = 0; k < 3; ++k) f.W[k] = w[k] / lw;
    // U: across W in the XZ plane; V = W x U.
    double u[3] = {f.W[2], 0, -f.W[0]};
    const double lu = std::sqrt(u[0] * u[0] + u[2] * u[2]);
    for (int k = 0; k < 3; ++k) f.U[k] = u[k] / lu;
    f.V[0] = f.W[1] * f.U[2] - f.W[2] * f.U[1];
    f.V[1] = f.W[2] * f.U[0] - f.W[0] * f.U[2];
    f.V[2] = f.W[0] * f.U[1] - f.W[1] * f.U[0];
    return f;
}
const Frame kSlant = slantFrame();

// Front, turned about the Y axis: level strokes stay exactly level, the
// sheet's other coordinates carry rounding.
Frame turnedFrame()
{
    const double a = 0.7;
    return Frame{{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}};
}
const Frame kTurned = turnedFrame();

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

struct ExactCut {
    const char *name;
    int mode;
    void (*build)(vhmesh::MeshStore &); // open... / closed... fixture
    const Frame *view;
    Pts stroke;      // model coordinates
    bool unchanged;  // the mesh stays exactly as it was
    size_t pieces;   // else: its pieces after the cut (polygons joined by points)
    size_t polygons; // and its polygons
};

const ExactCut kExactCuts[] = {
    // Along an existing edge, vertex to vertex: the sheet crosses no polygon.
    {/*name*/ "along the shared side, vertex to vertex", /*mode*/ MODE_SPLIT, /*build*/ openStackedQuads,
     /*view*/ &kTop, /*stroke*/ {{0, 0, 1}, {1, 0, 1}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 2},
    {/*name*/ "along the shared side, vertex to vertex", /*mode*/ MODE_SKIN, /*build*/ openStackedQuads,
     /*view*/ &kTop, /*stroke*/ {{0, 0, 1}, {1, 0, 1}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 2},
    {/*name*/ "along the shared side, past both ends", /*mode*/ MODE_SPLIT, /*build*/ openStackedQuads,
     /*view*/ &kTop, /*stroke*/ {{-0.5, 0, 1}, {1.5, 0, 1}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 2},
    {/*name*/ "along triangle diagonals, vertex to vertex", /*mode*/ MODE_SPLIT, /*build*/ openTriangleGrid,
     /*view*/ &kTop, /*stroke*/ {{0, 0, 0}, {2, 0, 2}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 8},
    {/*name*/ "along triangle diagonals, vertex to vertex", /*mode*/ MODE_SKIN, /*build*/ openTriangleGrid,
     /*view*/ &kTop, /*stroke*/ {{0, 0, 0}, {2, 0, 2}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 8},
    {/*name*/ "along the shared side at a slant, vertex to vertex", /*mode*/ MODE_SPLIT,
     /*build*/ openStackedQuads, /*view*/ &kSlant, /*stroke*/ {{0, 0, 1}, {1, 0, 1}}, /*unchanged*/ true,
     /*pieces*/ 1, /*polygons*/ 2},
    {/*name*/ "along the shared side at a slant, vertex to vertex", /*mode*/ MODE_SKIN,
     /*build*/ openStackedQuads, /*view*/ &kSlant, /*stroke*/ {{0, 0, 1}, {1, 0, 1}}, /*unchanged*/ true,
     /*pieces*/ 1, /*polygons*/ 2},
    {/*name*/ "round a box along its ring of vertices, silhouette to silhouette", /*mode*/ MODE_SPLIT,
     /*build*/ closedTwoStoreyBox, /*view*/ &kFront, /*stroke*/ {{-1, 0, 0}, {1, 0, 0}}, /*unchanged*/ true,
     /*pieces*/ 1, /*polygons*/ 10},
    {/*name*/ "round a box along its ring of vertices, silhouette to silhouette", /*mode*/ MODE_SKIN,
     /*build*/ closedTwoStoreyBox, /*view*/ &kFront, /*stroke*/ {{-1, 0, 0}, {1, 0, 0}}, /*unchanged*/ true,
     /*pieces*/ 1, /*polygons*/ 10},
    // Ending exactly on the side between two quads: the left quad is cut in
    // two, the right one gets the cut's end on its side.
    {/*name*/ "ending on the shared side", /*mode*/ MODE_SPLIT, /*build*/ openQuadPair, /*view*/ &kTop,
     /*stroke*/ {{-0.5, 0, 0.5}, {1, 0, 0.5}}, /*unchanged*/ false, /*pieces*/ 1, /*polygons*/ 3},
    {/*name*/ "ending on the shared side", /*mode*/ MODE_SKIN, /*build*/ openQuadPair, /*view*/ &kTop,
     /*stroke*/ {{-0.5, 0, 0.5}, {1, 0, 0.5}}, /*unchanged*/ false, /*pieces*/ 1, /*polygons*/ 3},
    {/*name*/ "ending on the shared side from the right", /*mode*/ MODE_SPLIT, /*build*/ openQuadPair,
     /*view*/ &kTop, /*stroke*/ {{2.5, 0, 0.5}, {1, 0, 0.5}}, /*unchanged*/ false, /*pieces*/ 1, /*polygons*/ 3},
    {/*name*/ "ending on the shared side from the right", /*mode*/ MODE_SKIN, /*build*/ openQuadPair,
     /*view*/ &kTop, /*stroke*/ {{2.5, 0, 0.5}, {1, 0, 0.5}}, /*unchanged*/ false, /*pieces*/ 1, /*polygons*/ 3},
    {/*name*/ "starting on the shared side", /*mode*/ MODE_SPLIT, /*build*/ openQuadPair, /*view*/ &kTop,
     /*stroke*/ {{1, 0, 0.5}, {2.5, 0, 0.5}}, /*unchanged*/ false, /*pieces*/ 1, /*polygons*/ 3},
    {/*name*/ "starting on the shared side", /*mode*/ MODE_SKIN, /*build*/ openQuadPair, /*view*/ &kTop,
     /*stroke*/ {{1, 0, 0.5}, {2.5, 0, 0.5}}, /*unchanged*/ false, /*pieces*/ 1, /*polygons*/ 3},
    {/*name*/ "round three quads, ending on the side of one it cuts", /*mode*/ MODE_SPLIT,
     /*build*/ openQuadGrid, /*view*/ &kTop,
     /*stroke*/ {{0.5, 0, -0.5}, {0.5, 0, 1.5}, {1.5, 0, 1.5}, {1.5, 0, 0.5}, {1, 0, 0.5}}, /*unchanged*/ false,
     /*pieces*/ 1, /*polygons*/ 8},
    {/*name*/ "round three quads, ending on the side of one it cuts", /*mode*/ MODE_SKIN, /*build*/ openQuadGrid,
     /*view*/ &kTop, /*stroke*/ {{0.5, 0, -0.5}, {0.5, 0, 1.5}, {1.5, 0, 1.5}, {1.5, 0, 0.5}, {1, 0, 0.5}},
     /*unchanged*/ false, /*pieces*/ 1, /*polygons*/ 8},
    {/*name*/ "round two quads, ending on a side beside where it crossed it",
     /*mode*/ MODE_SPLIT,
     /*build*/ openQuadPair,
     /*view*/ &kTop,
     /*stroke*/
     {{1.5, 0, 1.5}, {1.5, 0, 0.9}, {0.5, 0, 0.1}, {0.5, 0, -0.5}, {1.5, 0, -0.5}, {1.5, 0, 0.4}, {1, 0, 0.4}},
     /*unchanged*/ false,
     /*pieces*/ 1,
     /*polygons*/ 5},
    {/*name*/ "round two quads, ending on a side beside where it crossed it",
     /*mode*/ MODE_SKIN,
     /*build*/ openQuadPair,
     /*view*/ &kTop,
     /*stroke*/
     {{1.5, 0, 1.5}, {1.5, 0, 0.9}, {0.5, 0, 0.1}, {0.5, 0, -0.5}, {1.5, 0, -0.5}, {1.5, 0, 0.4}, {1, 0, 0.4}},
     /*unchanged*/ false,
     /*pieces*/ 2,
     /*polygons*/ 5},
    {/*name*/ "ending on the shared side at a slant", /*mode*/ MODE_SPLIT, /*build*/ openQuadPair,
     /*view*/ &kSlant, /*stroke*/ {{-0.5, 0, 0.5}, {1, 0, 0.5}}, /*unchanged*/ false, /*pieces*/ 1,
     /*polygons*/ 3},
    // Solid.
    {/*name*/ "ending exactly on the silhouette", /*mode*/ MODE_SOLID, /*build*/ closedCube, /*view*/ &kFront,
     /*stroke*/ {{-1, 0.2, 0}, {1, 0.2, 0}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 12},
    {/*name*/ "past the silhouette", /*mode*/ MODE_SOLID, /*build*/ closedCube, /*view*/ &kFront,
     /*stroke*/ {{-1.5, 0.2, 0}, {1.5, 0.2, 0}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 12},
    // Planes through points of the mesh: the halves part at those points,
    // each with its own copy of them; faces the plane runs along stay whole.
    {/*name*/ "through the ring of vertices", /*mode*/ MODE_SOLID, /*build*/ closedTwoStoreyBox,
     /*view*/ &kFront, /*stroke*/ {{-1.5, 0, 0}, {1.5, 0, 0}}, /*unchanged*/ false, /*pieces*/ 2,
     /*polygons*/ 12},
    {/*name*/ "through the ring of vertices, turned", /*mode*/ MODE_SOLID, /*build*/ closedTwoStoreyBox,
     /*view*/ &kTurned,
     /*stroke*/ {{-1.5 * kTurned.U[0], 0, -1.5 * kTurned.U[2]}, {1.5 * kTurned.U[0], 0, 1.5 * kTurned.U[2]}},
     /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 12},
    // The sheet nudged one way passes over a vertex in the middle of a
    // pentagon's side without meeting an edge there: that cut would leave
    // the vertex out and the halves open, so the sheet is nudged on.
    {/*name*/ "through a ring with a vertex in the middle of a side", /*mode*/ MODE_SOLID,
     /*build*/ closedRingBoxFlatAbove, /*view*/ &kFront, /*stroke*/ {{-1.5, 0, 0}, {1.5, 0, 0}}, /*unchanged*/ false,
     /*pieces*/ 2, /*polygons*/ 15},
    // Such vertices above and below the ring: every nudge leaves one out,
    // and the box stays uncut.
    {/*name*/ "through a ring with vertices in the middle of sides above and below", /*mode*/ MODE_SOLID,
     /*build*/ closedRingBoxFlatAboveAndBelow, /*view*/ &kFront, /*stroke*/ {{-1.5, 0, 0}, {1.5, 0, 0}},
     /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 12},
    // Nudged up, the sheet cuts the short arm off along its bottom face and
    // the cap folds onto that face; nudged on, it cuts the long arm only.
    {/*name*/ "through an L's long arm along its short arm's face", /*mode*/ MODE_SOLID, /*build*/ closedL,
     /*view*/ &kFront, /*stroke*/ {{-1.5, 0, 0}, {1.5, 0, 0}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 13},
    {/*name*/ "through two opposite edges", /*mode*/ MODE_SOLID, /*build*/ closedCube, /*view*/ &kFront,
     /*stroke*/ {{-1.5, -1.5, 0}, {1.5, 1.5, 0}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 10},
    {/*name*/ "through one edge and across the bottom", /*mode*/ MODE_SOLID, /*build*/ closedCube, /*view*/ &kFront,
     /*stroke*/ {{1, 1, 0}, {-0.25, -1.5, 0}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 11},
    {/*name*/ "through a column of vertices", /*mode*/ MODE_SOLID, /*build*/ closedCellCube, /*view*/ &kFront,
     /*stroke*/ {{0, -1.5, 0}, {0, 1.5, 0}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 26},
    {/*name*/ "through a row of vertices", /*mode*/ MODE_SOLID, /*build*/ closedCellCube, /*view*/ &kFront,
     /*stroke*/ {{-1.5, 0, 0}, {1.5, 0, 0}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 26},
    {/*name*/ "through the diagonal's vertices and edges", /*mode*/ MODE_SOLID, /*build*/ closedCellCube,
     /*view*/ &kFront, /*stroke*/ {{-1.5, -1.5, 0}, {1.5, 1.5, 0}}, /*unchanged*/ false, /*pieces*/ 2,
     /*polygons*/ 30},
    {/*name*/ "through a sphere's equator", /*mode*/ MODE_SOLID, /*build*/ closedSphere, /*view*/ &kFront,
     /*stroke*/ {{-1.5, 0, 0}, {1.5, 0, 0}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 98},
    // A plane lying in a face, or only touching the mesh, cuts nothing.
    {/*name*/ "along the bottom face's plane", /*mode*/ MODE_SOLID, /*build*/ closedCube, /*view*/ &kFront,
     /*stroke*/ {{-1.5, -1, 0}, {1.5, -1, 0}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 6},
    {/*name*/ "touching one edge only", /*mode*/ MODE_SOLID, /*build*/ closedCube, /*view*/ &kFront,
     /*stroke*/ {{0, 2, 0}, {2, 0, 0}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 6},
    {/*name*/ "touching one edge only, drawn the other way", /*mode*/ MODE_SOLID, /*build*/ closedCube,
     /*view*/ &kFront, /*stroke*/ {{2, 0, 0}, {0, 2, 0}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 6},
    {/*name*/ "touching another edge only", /*mode*/ MODE_SOLID, /*build*/ closedCube, /*view*/ &kFront,
     /*stroke*/ {{-2, 0, 0}, {0, 2, 0}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 6},
    {/*name*/ "touching a bottom edge only", /*mode*/ MODE_SOLID, /*build*/ closedCube, /*view*/ &kFront,
     /*stroke*/ {{0, -2, 0}, {-2, 0, 0}}, /*unchanged*/ true, /*pieces*/ 1, /*polygons*/ 6},
    // Closed meshes whose faces point inward stay closed.
    {/*name*/ "across a cube facing inward", /*mode*/ MODE_SOLID, /*build*/ closedInwardCube, /*view*/ &kFront,
     /*stroke*/ {{-1.5, 0.2, 0}, {1.5, 0.3, 0}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 12},
    {/*name*/ "across a torus facing inward", /*mode*/ MODE_SOLID, /*build*/ closedInwardTorus, /*view*/ &kTop,
     /*stroke*/ {{0.1, 0, -3}, {0.2, 0, 3}}, /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 64},
    {/*name*/ "ending exactly on the silhouette of a cube facing inward", /*mode*/ MODE_SOLID,
     /*build*/ closedInwardCube, /*view*/ &kFront, /*stroke*/ {{-1, 0.2, 0}, {1, 0.2, 0}}, /*unchanged*/ false,
     /*pieces*/ 2, /*polygons*/ 12},
    {/*name*/ "through the ring of vertices of a box facing inward", /*mode*/ MODE_SOLID,
     /*build*/ closedInwardTwoStoreyBox, /*view*/ &kFront, /*stroke*/ {{-1.5, 0, 0}, {1.5, 0, 0}},
     /*unchanged*/ false, /*pieces*/ 2, /*polygons*/ 12},
    {/*name*/ "along the bottom face's plane of a cube facing inward", /*mode*/ MODE_SOLID,
     /*build*/ closedInwardCube, /*view*/ &kFront, /*stroke*/ {{-1.5, -1, 0}, {1.5, -1, 0}}, /*unchanged*/ true,
     /*pieces*/ 1, /*polygons*/ 6},
};

std::string rowName(const ExactCut &c)
{
    const char *mode = c.mode == MODE_SPLIT ? "Split" : c.mode == MODE_SKIN ? "Skin" : "Solid";
    return std::string(mode) + " " + c.name;
}

// What is wrong with a row's result: its soundness problems, and where it
// differs from the row's outcome.
std::string rowProblems(const ExactCut &c, const KernelCut &k, const knife_test::MeshBefore &before,
                        const std::string &described, bool triangulated)
{
    std::string problems = knife_test::soundnessProblems(k.store, before, c.mode);
    if (c.unchanged) {
        if (vhmesh::describeMesh(k.store) != described) problems += "the mesh changed; ";
        return problems;
    }
    const size_t pieces = knife_test::shells(k.store).size(), polygons = k.store.polygonCount();
    if (pieces != c.pieces) problems += std::to_string(pieces) + " pieces; ";
    if (!triangulated && polygons != c.polygons) problems += std::to_string(polygons) + " polygons; ";
    return problems;
}

// Cuts a row's fixture as the row says (with Auto Triangulation when
// triangulate is set); answers what is wrong with the result.
std::string cutRow(const ExactCut &c, bool triangulate)
{
    KernelCut k(c.mode);
    k.st.triangulation = triangulate ? 1 : 0;
    c.build(k.store);
    const knife_test::MeshBefore before = knife_test::meshBefore(k.store);
    const std::string described = vhmesh::describeMesh(k.store);
    k.frame(c.view->U, c.view->V, c.view->W);
    k.stroke(c.stroke);
    if (k.cut() > 0) {
        k.makePieces();
        k.write();
    } else {
        k.close();
    }
    EXPECT_EQ(vhmesh::checkMeshInvariants(k.store), std::vector<std::string>()) << rowName(c);
    return rowProblems(c, k, before, described, triangulate);
}

// Cuts that meet the mesh's points, sides or faces exactly leave a sound
// mesh: the cut uses the points and sides it meets, ends where the stroke
// ends, splits a solid at the points its plane passes through, and leaves
// alone what it only touches.
TEST(KnifeExactCuts, LeaveASoundMesh)
{
    for (const ExactCut &c : kExactCuts) {
        EXPECT_EQ(cutRow(c, false), "") << rowName(c);
    }
}

// The same Solid cuts with Auto Triangulation: the faces a cut rebuilds and
// the caps become triangles, and the halves are as sound.
TEST(KnifeExactCuts, LeaveASoundMeshWithAutoTriangulation)
{
    for (const ExactCut &c : kExactCuts) {
        if (c.mode != MODE_SOLID) continue;
        EXPECT_EQ(cutRow(c, true), "") << rowName(c);
    }
}

// A Line through the ring of the box that every nudge cuts leaving a
// vertex out cuts nothing and writes nothing: the next cut's mouse-up asks
// for an update (1), not for a clone of a written edit.
TEST(KnifeExactCuts, AGroupLeftUncutWritesNothing)
{
    knife_test::KnifeSession k;
    closedRingBoxFlatAboveAndBelow(k.store());
    k.selectAll();
    // 0.01 units per pixel about the origin: row 240 is y = 0.
    const double origin[3] = {0, 0, 0};
    k.start(vhsession::View::front(origin, 0.01, 640, 480));
    k.set("Mode", "Solid");
    k.set("Type", "Line");
    const std::string before = vhmesh::describeMesh(k.store());
    k.stroke({{100, 240}, {540, 240}});
    EXPECT_EQ(k.problems(), "");
    EXPECT_EQ(vhmesh::describeMesh(k.store()), before);
    k.stroke({{100, 190}, {540, 185}});
    EXPECT_EQ(k.problems(), "");
    EXPECT_EQ(knife_test::lastTestAnswerAfter(k, "up"), 0x1000001);
    EXPECT_EQ(knife_test::shells(k.store()).size(), 2u);
}

// Polygons given by hand, as a cut might leave them, in the XZ plane.
struct HandMesh {
    const char *name;
    Pts points;
    std::vector<std::vector<int>> polygons;
    const char *fault;                    // a part of the checker's text, or "" for a sound mesh
    std::vector<std::vector<int>> before; // the polygons before (none when empty)
};

const HandMesh kHandMeshes[] = {
    {/*name*/ "a slit from a side", /*points*/ {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}, {1, 0, 0}, {1, 0, 1}},
     /*polygons*/ {{0, 1, 2, 3, 4, 5, 4}}, /*fault*/ "", /*before*/ {}},
    {/*name*/ "a slit whose sides have their own points",
     /*points*/ {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}, {1, 0, 0}, {1, 0, 0.5}, {1, 0, 1}, {1, 0, 0.5}, {1, 0, 0}},
     /*polygons*/ {{0, 1, 2, 3, 4, 5, 6, 7, 8}}, /*fault*/ "", /*before*/ {}},
    {/*name*/ "a hole bridged to a corner",
     /*points*/ {{0, 0, 0}, {0, 0, 3}, {3, 0, 3}, {3, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 2}, {1, 0, 2}},
     /*polygons*/ {{0, 1, 2, 3, 0, 4, 5, 6, 7, 4}, {4, 7, 6, 5}}, /*fault*/ "", /*before*/ {}},
    {/*name*/ "a slit 4e-6 long", /*points*/ {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}, {1, 0, 0}, {1, 0, 4e-6}},
     /*polygons*/ {{0, 1, 2, 3, 4, 5, 4}}, /*fault*/ "two corners", /*before*/ {}},
    {/*name*/ "a slit's tip 4e-6 beside a side",
     /*points*/ {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}, {1, 0, 0}, {1, 0, 2 - 4e-6}},
     /*polygons*/ {{0, 1, 2, 3, 4, 5, 4}}, /*fault*/ "beside a side", /*before*/ {}},
    {/*name*/ "a polygon running its side back and forth",
     /*points*/ {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 2}, {1, 0, 2}},
     /*polygons*/ {{0, 2, 3, 1}, {3, 5, 4, 2, 3, 2}}, /*fault*/ "a side of 4 polygons", /*before*/ {}},
    {/*name*/ "a cap made twice", /*points*/ {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
     /*polygons*/ {{0, 1, 2, 3}, {3, 0, 1, 2}, {0, 3, 2, 1}}, /*fault*/ "a side of 3 polygons", /*before*/ {}},
    {/*name*/ "a point inside the side of a neighbour",
     /*points*/ {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 1}, {2, 0, 0}, {1, 0, 0.5}},
     /*polygons*/ {{0, 1, 2, 6, 3}, {3, 2, 4, 5}}, /*fault*/ "a point inside a side", /*before*/ {}},
    {/*name*/ "a seam opened",
     /*points*/ {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 1}, {2, 0, 0}, {1, 0, 0.5}, {1, 0, 0.5}},
     /*polygons*/ {{0, 1, 2, 6, 3}, {3, 7, 2, 4, 5}}, /*fault*/ "an opened seam",
     /*before*/ {{0, 1, 2, 3}, {3, 2, 4, 5}}},
    {/*name*/ "a sliver", /*points*/ {{0, 0, 0}, {1, 0, 0}, {2, 0, 1e-12}}, /*polygons*/ {{0, 1, 2}},
     /*fault*/ "of area", /*before*/ {}},
};

// The checker tells the Knife's slits and bridges (sound) from a side run
// more than twice, corners a hair apart or beside a side, and slivers.
TEST(KnifeSoundness, TellsSlitsAndBridgesFromFaults)
{
    auto build = [](vhmesh::MeshStore &store, const Pts &points, const std::vector<std::vector<int>> &polygons) {
        std::vector<VhPointID> ids;
        for (const auto &p : points) ids.push_back(store.addPoint(1, p.data(), true));
        for (const auto &poly : polygons) {
            std::vector<VhPointID> corners;
            for (int i : poly) corners.push_back(ids[(size_t)i]);
            store.addPolygon(1, VH_POLY_FACE, corners, "Default", true);
        }
    };
    for (const HandMesh &h : kHandMeshes) {
        vhmesh::MeshStore store, earlier;
        build(store, h.points, h.polygons);
        build(earlier, h.points, h.before);
        const knife_test::MeshBefore before =
            h.before.empty() ? knife_test::MeshBefore() : knife_test::meshBefore(earlier);
        const std::string problems = knife_test::soundnessProblems(store, before, MODE_SOLID);
        if (*h.fault)
            EXPECT_NE(problems.find(h.fault), std::string::npos) << h.name << ": " << problems;
        else
            EXPECT_EQ(problems, "") << h.name;
    }
}

// New polygons given by hand, as a group's cut might leave them (points
// the cut made, in the XZ plane but for the cube), for the last check
// before the write-back.
struct CheckCase {
    const char *name;
    Pts points;
    std::vector<std::vector<int>> polygons;
    int firstCap; // polygons from this one on are caps (-1: none)
    bool nudged;  // the sheet was nudged before the cut
    bool closed;  // the group is closed
    bool sound;   // the check lets the cut be written
};

const Pts kUnitCube = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                       {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
const std::vector<std::vector<int>> kCubeFaces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                  {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
const Pts kSquareSlit = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}, {1, 0, 0}, {1, 0, 1}};

const CheckCase kCheckCases[] = {
    {/*name*/ "a slit from a side", /*points*/ kSquareSlit, /*polygons*/ {{0, 1, 2, 3, 4, 5, 4}}, /*firstCap*/ -1,
     /*nudged*/ true, /*closed*/ false, /*sound*/ true},
    {/*name*/ "a hole bridged to a corner",
     /*points*/ {{0, 0, 0}, {0, 0, 3}, {3, 0, 3}, {3, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 2}, {1, 0, 2}},
     /*polygons*/ {{0, 1, 2, 3, 0, 4, 5, 6, 7, 4}, {4, 7, 6, 5}}, /*firstCap*/ -1, /*nudged*/ true, /*closed*/ false,
     /*sound*/ true},
    {/*name*/ "a corner twice, no slit", /*points*/ {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}, {1, 0, 1}},
     /*polygons*/ {{0, 1, 4, 2, 3, 4}}, /*firstCap*/ -1, /*nudged*/ false, /*closed*/ false, /*sound*/ false},
    {/*name*/ "two corners 4e-6 apart once nudged", /*points*/ {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {4e-6, 0, 0}},
     /*polygons*/ {{0, 1, 2, 3}}, /*firstCap*/ -1, /*nudged*/ true, /*closed*/ false, /*sound*/ false},
    {/*name*/ "two corners 4e-6 apart, not nudged", /*points*/ {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {4e-6, 0, 0}},
     /*polygons*/ {{0, 1, 2, 3}}, /*firstCap*/ -1, /*nudged*/ false, /*closed*/ false, /*sound*/ true},
    {/*name*/ "a side of three polygons", /*points*/ {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
     /*polygons*/ {{0, 1, 2, 3}, {3, 0, 1, 2}, {0, 3, 2, 1}}, /*firstCap*/ -1, /*nudged*/ false, /*closed*/ false,
     /*sound*/ false},
    {/*name*/ "a sliver", /*points*/ {{0, 0, 0}, {1, 0, 0}, {2, 0, 1e-12}}, /*polygons*/ {{0, 1, 2}},
     /*firstCap*/ -1, /*nudged*/ false, /*closed*/ false, /*sound*/ false},
    {/*name*/ "a closed cube", /*points*/ kUnitCube, /*polygons*/ kCubeFaces, /*firstCap*/ 5, /*nudged*/ false,
     /*closed*/ true, /*sound*/ true},
    {/*name*/ "a cube without its last face", /*points*/ kUnitCube,
     /*polygons*/ {kCubeFaces.begin(), kCubeFaces.end() - 1}, /*firstCap*/ -1, /*nudged*/ false, /*closed*/ true,
     /*sound*/ false},
    {/*name*/ "a closed cube without a cap", /*points*/ kUnitCube, /*polygons*/ kCubeFaces, /*firstCap*/ -1,
     /*nudged*/ false, /*closed*/ true, /*sound*/ false},
    {/*name*/ "a cap folded onto a face", /*points*/ {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
     /*polygons*/ {{0, 1, 2, 3}, {3, 2, 1, 0}}, /*firstCap*/ 1, /*nudged*/ false, /*closed*/ true, /*sound*/ false},
};

// The last check of a group's cut lets slits and bridges through and stops
// a corner at one place twice, a side of three polygons, a polygon without
// area, a closed group left open, a Solid cut without a cap and a cap
// folded onto a face.
TEST(KnifeLastCheck, StopsWhatWouldBeUnsound)
{
    for (const CheckCase &c : kCheckCases) {
        KernelCut k(MODE_SOLID);
        k.st.sheetDrift = c.nudged ? stDeltaEps[1][0] : 0.0;
        std::vector<KnifePoint *> points;
        for (const auto &p : c.points) points.push_back(alloc1NewPointData(&k.st.newMesh, p.data()));
        for (size_t i = 0; i < c.polygons.size(); ++i) {
            const std::vector<int> &corners = c.polygons[i];
            NewPolygonData *np = alloc1NewPolygonData(&k.st.newMesh);
            np->isCap = c.firstCap >= 0 && (int)i >= c.firstCap;
            np->count = (int)corners.size();
            np->points = allocRecords<KnifePoint *>(corners.size());
            np->newIds = allocRecords<VhPointID>(corners.size());
            np->positions = allocRecords<double[3]>(corners.size());
            np->codes = allocRecords<int>(corners.size());
            for (size_t n = 0; n < corners.size(); ++n) {
                np->points[n] = points[(size_t)corners[n]];
                for (int a = 0; a < 3; ++a) np->positions[n][a] = np->points[n]->pos[a];
                np->codes[n] = -1;
            }
        }
        EXPECT_EQ(groupCutIsSound(&k.st, GroupCutStart{0, 0}, c.closed, true), c.sound) << c.name;
    }
}

} // namespace
