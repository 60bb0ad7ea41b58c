// Shared fixtures of the Knife's tests: a checked session with the tool
// active over a mesh of the host's store, strokes in pixels, and the
// mesh's shape after a cut.
#pragma once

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
