// Shared fixtures of the Knife's tests: a checked session with the tool
// active over a mesh of the host's store, strokes in pixels, and the
// mesh's shape after a cut.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checked_session.h"
#include "fixtures.h"
#include "session.h"

namespace knife_test {

using Path = std::vector<std::pair<int, int>>;

// A session with "VRK Knife" active; the mesh is built by the caller into
// store() before view() and activate() are called.
class KnifeSession {
public:
    KnifeSession() = default;
    vhmesh::MeshStore &store() { return session.store(); }
    // Frames the store's points in a view of this kind and activates the tool.
    void start(vhsession::ViewKind kind = vhsession::ViewKind::Top, int width = 640, int height = 480);
    // Starts with an explicit view.
    void start(const vhsession::View &view);
    void set(const std::string &label, const std::string &value);
    void selectAll();
    // Pixel of a model point.
    std::pair<int, int> pixel(double x, double y, double z);
    // A stroke: press at the first pixel, drag through the rest, release
    // at the last; flags on the press.
    void stroke(const Path &path, int flags = 0);
    // The checks' problems so far, as one text (empty when none).
    std::string problems();

    vhtest::MeshChecks checks; // outlives the session's use of the tool
    vhsession::Session session;
};

// The answer of the first test call after the last call named `call` in
// the session's transcript (-1 when none).
int lastTestAnswerAfter(const KnifeSession &k, const std::string &call);

// Live polygons of the foreground with their corner positions.
struct PolyShape {
    VhPolygonID id;
    std::vector<std::vector<double>> corners;
};
std::vector<PolyShape> shapes(const vhmesh::MeshStore &store);

// Number of face sides that lie on exactly one face (0 for a closed mesh).
int borderSides(const vhmesh::MeshStore &store);
// Points no polygon uses.
int strayPoints(const vhmesh::MeshStore &store);

// The foreground's pieces (polygons joined through shared points), each
// with whether it is closed and consistently wound (every side of its
// faces lies on exactly two of them, which run it opposite ways) and its
// signed volume (positive when it faces outward).
struct Shell {
    size_t polygons;
    bool closedAndWound;
    double volume;
};
std::vector<Shell> shells(const vhmesh::MeshStore &store);

// Area of a polygon (half the length of its Newell vector).
double polygonArea(const vhmesh::MeshStore &store, VhPolygonID poly);

// The foreground as it was before a cut, for soundnessProblems.
struct MeshBefore {
    std::set<VhPointID> ids;
    std::vector<std::vector<double>> positions;
    double area = 0;
    double borderLength = 0;                     // sides on one polygon only
    bool closed = false;                         // no such side
    double volume = 0;                           // the shells' signed volumes added
    int stray = 0;                               // points no polygon uses
    std::vector<std::vector<double>> innerSides; // sides on two polygons: both ends' positions, 6 values
};
MeshBefore meshBefore(const vhmesh::MeshStore &store);

// What a cut of the given mode must not leave, as one text (empty when the
// mesh is sound):
// - a side in more than two polygons (a polygon running it twice counts
//   twice), or run twice the same way; a point inside a side (a crack);
//   a side on one polygon along a side that was on two (an opened seam);
// - a corner twice in one polygon, or two corners of one polygon within
//   kNearCorners, other than along a slit: where the two stand at one
//   place and the polygon runs a side from each there and back (the sides
//   of a slit, the Knife's cut ending inside the polygon, and of the bridge
//   that joins a hole to its outline); a corner within kNearCorners of a
//   side of its polygon that it does not end;
// - a new point within kNearCorners of an old one (Solid: other than a
//   copy at the very place, as each half takes its own);
// - a polygon of no area (below kSliverArea), or a point that no polygon
//   uses any more;
// - a closed mesh left open or with a shell not consistently wound, its
//   volume changed;
// - without caps (Split, Skin) the area changed; Split also the border's
//   length (its pieces stay welded).
std::string soundnessProblems(const vhmesh::MeshStore &store, const MeshBefore &before, int mode);

constexpr double kNearCorners = 1e-5; // corners closer than this are one place
constexpr double kSliverArea = 1e-9;  // a polygon with less area (unit-sized fixtures) has none
constexpr double kOnSide = 1e-9;      // a point this close to a side lies on it
constexpr double kKeptShare = 1e-9;   // area, volume and border length are kept to this share

} // namespace knife_test

#include "tools/knife_topology/knife/knife_records.h"

namespace knife_test {

// The Knife's stages run by hand inside one build of a mesh store: a
// stroke given in model coordinates with its view frame, collection, the
// cutter sheet, groups and grids, and the cutting edges of every group.
class KernelCut {
public:
    explicit KernelCut(int mode = knife_tool::MODE_SPLIT);
    ~KernelCut();
    vhmesh::MeshStore store;
    knife_tool::KnifeToolState st{};
    VhMeshEditOp *op = nullptr;

    // The view frame: U right, V up, W into the screen (unit vectors).
    void frame(const double U[3], const double V[3], const double W[3]);
    // Stroke samples in model coordinates; closed sets the closure state.
    void stroke(const std::vector<std::vector<double>> &points, bool closed = false);
    // Opens a build and runs the stages up to the cutting edges; answers
    // the number of groups that got through their attempts (-1 when the
    // stroke was refused).
    int cut();
    // Makes the new points and polygons of the groups that got through.
    void makePieces();
    // Writes the cut back and closes the build.
    void write();
    // Closes the build without writing.
    void close();
    std::vector<knife_tool::PolygonGroup *> groups();
    std::vector<knife_tool::CuttingEdge *> edges(knife_tool::PolygonGroup *g);
    std::vector<bool> passed; // per group in list order, from cut()
};

} // namespace knife_test
