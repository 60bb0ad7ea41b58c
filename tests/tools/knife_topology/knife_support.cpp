#include "knife_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace knife_test {

// Builds a view of the given kind and pixel size with vhtest::frameView on the store's contents,
// then starts on it like the overload below.
void KnifeSession::start(vhsession::ViewKind kind, int width, int height)
{
    start(vhtest::frameView(store(), kind, width, height));
}

void KnifeSession::start(const vhsession::View &view)
{
    // The view is set before activation so the tool starts on it; a failed activation puts the
    // returned error text into the test failure.
    EXPECT_TRUE(session.setView(view));
    std::string error;
    EXPECT_EQ(checks.activate(session, "VRK Knife", &error), VH_AFUNC_OK) << error;
    // The module stays loaded from one test to the next and keeps its
    // options: every session starts from the same ones.
    set("Mode", "Split");
    set("Type", "Curve");
    set("Reduction Threshold", "2");
    set("Surface", "0");
    set("Auto Triangulation", "0");
}

void KnifeSession::set(const std::string &label, const std::string &value)
{
    // setPanelValue returns 1 when the row takes the value; the failure message names the row and
    // the value.
    EXPECT_EQ(session.setPanelValue(label, value), 1) << label << " = " << value;
}

void KnifeSession::selectAll() { session.selectAll(); }

// Projects a world point to its pixel through the session's view; if pixelOf fails the expectation
// fails and (0, 0) comes back.
std::pair<int, int> KnifeSession::pixel(double x, double y, double z)
{
    const double p[3] = {x, y, z};
    int px = 0, py = 0;
    EXPECT_TRUE(session.pixelOf(p, &px, &py));
    return {px, py};
}

// A one-point path is a click: press and release at the same pixel with no drag. The release
// repeats the last drag pixel, and the checks run once, tagged "stroke", after the release.
void KnifeSession::stroke(const Path &path, int flags)
{
    // ASSERT_FALSE returns from this function on an empty path, so nothing is pressed.
    ASSERT_FALSE(path.empty());
    session.press(path.front().first, path.front().second, flags);
    for (size_t i = 1; i < path.size(); ++i) session.drag(path[i].first, path[i].second);
    session.release(path.back().first, path.back().second);
    checks.check(session, "stroke");
}

// An empty report means the checks found nothing; the tests compare against "".
std::string KnifeSession::problems() { return checks.report(); }

// Finds the last transcript entry for the call, then the first "test" entry at or after it, and
// reads the hex number after "0x" in its text: "0x1000004" gives 0x1000004. If the call never
// appears, at stays at size() and the result is -1; it is also -1 when no test follows.
int lastTestAnswerAfter(const KnifeSession &k, const std::string &call)
{
    const auto &t = k.session.transcript();
    size_t at = t.size();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].call == call) at = i;
    for (size_t i = at; i < t.size(); ++i)
        if (t[i].call == "test") return (int)std::stoul(t[i].text.substr(t[i].text.find("0x")), nullptr, 16);
    return -1;
}

// One PolyShape per foreground polygon, its corners copied as positions in the polygon's own
// order.
std::vector<PolyShape> shapes(const vhmesh::MeshStore &store)
{
    std::vector<PolyShape> out;
    for (VhPolygonID poly : store.polygons(VH_LAYERS_FG)) {
        PolyShape s{poly, {}};
        for (VhPointID p : store.polygonCorners(poly)) {
            double v[3];
            store.pointPosition(p, v);
            s.corners.push_back({v[0], v[1], v[2]});
        }
        out.push_back(s);
    }
    return out;
}

// Sides are keyed as (smaller id, larger id), so direction is ignored; a side held by exactly one
// polygon counts as border. Polygons of fewer than three corners add no sides.
int borderSides(const vhmesh::MeshStore &store)
{
    std::map<std::pair<VhPointID, VhPointID>, int> sides;
    for (VhPolygonID poly : store.polygons(VH_LAYERS_FG)) {
        const std::vector<VhPointID> c = store.polygonCorners(poly);
        if (c.size() < 3) continue;
        for (size_t i = 0; i < c.size(); ++i) {
            VhPointID a = c[i], b = c[(i + 1) % c.size()];
            ++sides[{std::min(a, b), std::max(a, b)}];
        }
    }
    int border = 0;
    for (const auto &s : sides)
        if (s.second == 1) ++border;
    return border;
}

// Counts foreground points that no foreground polygon uses as a corner.
int strayPoints(const vhmesh::MeshStore &store)
{
    std::set<VhPointID> used;
    for (VhPolygonID poly : store.polygons(VH_LAYERS_FG))
        for (VhPointID p : store.polygonCorners(poly)) used.insert(p);
    int stray = 0;
    for (VhPointID p : store.points(VH_LAYERS_FG))
        if (!used.count(p)) ++stray;
    return stray;
}

// Groups polygons into shells by union-find, joining two polygons whenever they share a point, so
// shells touching at a single point count as one.
std::vector<Shell> shells(const vhmesh::MeshStore &store)
{
    const std::vector<VhPolygonID> polys = store.polygons(VH_LAYERS_FG);
    // root keeps the first polygon seen at each point; every later polygon with that point is
    // joined to it.
    std::map<VhPointID, size_t> root;
    std::vector<size_t> parent(polys.size());
    for (size_t i = 0; i < polys.size(); ++i) parent[i] = i;
    auto find = [&](size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (size_t i = 0; i < polys.size(); ++i)
        for (VhPointID p : store.polygonCorners(polys[i])) {
            auto it = root.find(p);
            if (it == root.end())
                root[p] = i;
            else
                parent[find(i)] = find(it->second);
        }
    std::map<size_t, std::vector<size_t>> groups;
    for (size_t i = 0; i < polys.size(); ++i) groups[find(i)].push_back(i);
    std::vector<Shell> out;
    for (const auto &g : groups) {
        std::map<std::pair<VhPointID, VhPointID>, int> directed;
        double volume = 0;
        // The volume comes from fanning each polygon from corner 0 into triangles (c0, ck, ck+1)
        // and summing p0 · (a × b) / 6; outward winding gives a positive total, e.g. 8 for a cube
        // of side 2.
        for (size_t i : g.second) {
            const std::vector<VhPointID> c = store.polygonCorners(polys[i]);
            double p0[3];
            store.pointPosition(c[0], p0);
            for (size_t k = 0; k < c.size(); ++k) {
                ++directed[{c[k], c[(k + 1) % c.size()]}];
                // Only k = 1 .. n - 2 start a fan triangle; the side count above still takes every
                // k.
                if (k == 0 || k + 1 == c.size()) continue;
                double a[3], b[3];
                store.pointPosition(c[k], a);
                store.pointPosition(c[k + 1], b);
                volume += (p0[0] * (a[1] * b[2] - a[2] * b[1]) - p0[1] * (a[0] * b[2] - a[2] * b[0]) +
                           p0[2] * (a[0] * b[1] - a[1] * b[0])) /
                          6.0;
            }
        }
        bool ok = true;
        for (const auto &d : directed)
            if (d.second != 1 || !directed.count({d.first.second, d.first.first})) ok = false;
        out.push_back({g.second.size(), ok, volume});
    }
    return out;
}

namespace {

std::vector<double> positionOf(const vhmesh::MeshStore &s, VhPointID p)
{
    double v[3];
    s.pointPosition(p, v);
    return {v[0], v[1], v[2]};
}

// Three-argument std::hypot (C++17) gives the Euclidean distance.
double distance(const std::vector<double> &a, const std::vector<double> &b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

using SideCounts = std::map<std::pair<VhPointID, VhPointID>, int>;

// How many polygons hold each side (a polygon running it twice counts twice).
SideCounts sideCounts(const vhmesh::MeshStore &s)
{
    SideCounts sides;
    for (VhPolygonID poly : s.polygons(VH_LAYERS_FG)) {
        const std::vector<VhPointID> c = s.polygonCorners(poly);
        for (size_t i = 0; i < c.size(); ++i) {
            const VhPointID a = c[i], b = c[(i + 1) % c.size()];
            ++sides[{std::min(a, b), std::max(a, b)}];
        }
    }
    return sides;
}

// Sides on one polygon only and their total length.
double borderLength(const vhmesh::MeshStore &s, int *count)
{
    double length = 0;
    *count = 0;
    // Keys are undirected, so a side one polygon runs both ways counts 2 and is not border.
    for (const auto &side : sideCounts(s))
        if (side.second == 1) {
            ++*count;
            length += distance(positionOf(s, side.first.first), positionOf(s, side.first.second));
        }
    return length;
}

// True when corner i of a polygon (positions pos) starts or ends a side
// that the polygon also runs the other way, place for place: a side of a
// slit or of a bridge.
bool onSideRunBack(const std::vector<std::vector<double>> &pos, size_t i)
{
    const size_t n = pos.size();
    for (int dir = 0; dir < 2; ++dir) {
        // dir 0 looks at the side from i to i + 1, dir 1 at the side from i - 1 to i; the match
        // below is the same side run in the opposite direction.
        const size_t j = dir == 0 ? (i + 1) % n : (i + n - 1) % n;
        // Sides shorter than kNearCorners never count, so a zero-length side cannot make a corner
        // look like part of a slit.
        if (distance(pos[i], pos[j]) < kNearCorners) continue;
        for (size_t k = 0; k < n; ++k) {
            const size_t l = dir == 0 ? (k + 1) % n : (k + n - 1) % n;
            // Matching is by exact position, not point id, because a bridge's two runs can use
            // different points at the same place.
            if (pos[k] == pos[j] && pos[l] == pos[i]) return true;
        }
    }
    return false;
}

// Distance from p to the segment from a to b.
double segmentDistance(const std::vector<double> &p, const std::vector<double> &a, const std::vector<double> &b)
{
    double ab[3], ap[3], ll = 0, t = 0;
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ap[k] = p[k] - a[k];
        ll += ab[k] * ab[k];
        t += ab[k] * ap[k];
    }
    // t is the projection of p onto the segment, clamped to [0, 1]; a zero-length segment gives
    // the distance to a. For p = (1, 1, 0), a = (0, 0, 0), b = (2, 0, 0): t = 0.5 and the distance
    // is 1.
    t = ll > 0 ? std::min(1.0, std::max(0.0, t / ll)) : 0.0;
    return std::hypot(ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]);
}

} // namespace

// Newell's method: the summed terms form a normal whose half-length is the area of a planar
// polygon, whatever its winding. The unit square in z = 0 gives n = (0, 0, 2) and area 1.
double polygonArea(const vhmesh::MeshStore &s, VhPolygonID poly)
{
    const std::vector<VhPointID> c = s.polygonCorners(poly);
    double n[3] = {0, 0, 0};
    for (size_t i = 0; i < c.size(); ++i) {
        const auto a = positionOf(s, c[i]), b = positionOf(s, c[(i + 1) % c.size()]);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Snapshot for soundnessProblems: point ids and positions, total area, border length, closed flag,
// total shell volume, stray count, and both ends (six doubles) of every side two polygons share.
MeshBefore meshBefore(const vhmesh::MeshStore &s)
{
    MeshBefore b;
    for (VhPointID p : s.points(VH_LAYERS_FG)) {
        b.ids.insert(p);
        b.positions.push_back(positionOf(s, p));
    }
    for (VhPolygonID poly : s.polygons(VH_LAYERS_FG)) b.area += polygonArea(s, poly);
    int border = 0;
    b.borderLength = borderLength(s, &border);
    // Closed needs no border sides and at least one polygon.
    b.closed = border == 0 && !s.polygons(VH_LAYERS_FG).empty();
    for (const Shell &sh : shells(s)) b.volume += sh.volume;
    b.stray = strayPoints(s);
    for (const auto &side : sideCounts(s))
        if (side.second == 2) {
            std::vector<double> ends = positionOf(s, side.first.first);
            const std::vector<double> b1 = positionOf(s, side.first.second);
            ends.insert(ends.end(), b1.begin(), b1.end());
            b.innerSides.push_back(ends);
        }
    return b;
}

// Returns every finding as text ending in "; ", or an empty string when none is found.
std::string soundnessProblems(const vhmesh::MeshStore &s, const MeshBefore &before, int mode)
{
    std::ostringstream out;
    auto at = [&](const std::vector<double> &v) {
        std::ostringstream t;
        t << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
        return t.str();
    };
    for (VhPointID p : s.points(VH_LAYERS_FG)) {
        if (before.ids.count(p)) continue;
        const auto v = positionOf(s, p);
        for (const auto &o : before.positions) {
            const double d = distance(v, o);
            // A new point close to an old one is reported; only in Solid is one lying exactly on
            // an old point allowed.
            if (d < kNearCorners && (d > 0 || mode != knife_tool::MODE_SOLID))
                out << "new point " << at(v) << " " << d << " from an old one; ";
        }
    }
    std::map<std::pair<VhPointID, VhPointID>, int> directed, undirected;
    double area = 0;
    for (VhPolygonID poly : s.polygons(VH_LAYERS_FG)) {
        const double a = polygonArea(s, poly);
        area += a;
        const std::vector<VhPointID> c = s.polygonCorners(poly);
        std::vector<std::vector<double>> pos;
        for (VhPointID p : c) pos.push_back(positionOf(s, p));
        // Areas below kSliverArea are reported as slivers.
        if (a < kSliverArea) out << "polygon at " << at(pos[0]) << " of area " << a << "; ";
        for (size_t i = 0; i < c.size(); ++i)
            for (size_t j = i + 1; j < c.size(); ++j) {
                const double d = distance(pos[i], pos[j]);
                if (d >= kNearCorners) continue;
                // Coincident corners pass only when both lie on sides the polygon runs back, as at
                // the two ends of a cap's bridge round a hole.
                if (d == 0 && onSideRunBack(pos, i) && onSideRunBack(pos, j)) continue;
                out << (c[i] == c[j] ? "a corner twice" : "two corners " + std::to_string(d) + " apart") << " at "
                    << at(pos[i]) << " in one polygon; ";
            }
        // A corner a hair beside a side of its polygon, off the side's ends.
        for (size_t i = 0; i < c.size(); ++i)
            for (size_t j = 0; j < c.size(); ++j) {
                const std::vector<double> &a = pos[j], &b = pos[(j + 1) % c.size()];
                if (pos[i] == a || pos[i] == b || distance(pos[i], a) < kNearCorners ||
                    distance(pos[i], b) < kNearCorners)
                    continue;
                const double d = segmentDistance(pos[i], a, b);
                if (d < kNearCorners) out << "a corner " << d << " beside a side at " << at(pos[i]) << "; ";
            }
        for (size_t i = 0; i < c.size(); ++i) {
            const VhPointID a0 = c[i], a1 = c[(i + 1) % c.size()];
            ++directed[{a0, a1}];
            ++undirected[{std::min(a0, a1), std::max(a0, a1)}];
        }
    }
    // A point inside a side, off its ends: a crack between the polygon of
    // the side and those of the point.
    for (const auto &u : undirected) {
        const auto a = positionOf(s, u.first.first), b = positionOf(s, u.first.second);
        for (VhPointID p : s.points(VH_LAYERS_FG)) {
            const auto v = positionOf(s, p);
            // Every point is tested against every side, so a T-junction anywhere in the foreground
            // is reported.
            if (v != a && v != b && segmentDistance(v, a, b) < kOnSide)
                out << "a point inside a side at " << at(v) << "; ";
        }
    }
    for (const auto &d : directed)
        if (d.second > 1) out << "a side run " << d.second << " times the same way; ";
    // A side on one polygon lying along a side that two polygons shared.
    for (const auto &u : undirected) {
        if (u.second != 1) continue;
        const auto a = positionOf(s, u.first.first), b = positionOf(s, u.first.second);
        for (const auto &inner : before.innerSides) {
            const std::vector<double> c(inner.begin(), inner.begin() + 3), d(inner.begin() + 3, inner.end());
            if (segmentDistance(a, c, d) < kOnSide && segmentDistance(b, c, d) < kOnSide)
                out << "an opened seam at " << at(a) << "; ";
        }
    }
    for (const auto &u : undirected)
        if (u.second > 2) out << "a side of " << u.second << " polygons; ";
    if (strayPoints(s) > before.stray) out << strayPoints(s) - before.stray << " points no polygon uses; ";
    // For a closed input the result must have no border, every shell closed and wound one way, and
    // a total volume within kKeptShare of the old one.
    if (before.closed) {
        int border = 0;
        borderLength(s, &border);
        if (border) out << border << " border sides on a closed mesh; ";
        double volume = 0;
        for (const Shell &sh : shells(s)) {
            volume += sh.volume;
            if (!sh.closedAndWound) out << "a shell of " << sh.polygons << " polygons open or not wound one way; ";
        }
        if (std::fabs(volume - before.volume) > kKeptShare * std::fabs(before.volume))
            out << "volume " << volume << " for " << before.volume << "; ";
    }
    // Total area is kept within kKeptShare in Split and Skin; Solid is exempt from this check.
    if (mode != knife_tool::MODE_SOLID && std::fabs(area - before.area) > kKeptShare * before.area)
        out << "area " << area << " for " << before.area << "; ";
    // Border length is compared only in Split mode.
    if (mode == knife_tool::MODE_SPLIT) {
        int border = 0;
        const double length = borderLength(s, &border);
        if (std::fabs(length - before.borderLength) > kKeptShare * before.borderLength)
            out << "border length " << length << " for " << before.borderLength << "; ";
    }
    return out.str();
}

} // namespace knife_test

namespace knife_test {

using namespace knife_tool;

KernelCut::KernelCut(int mode)
{
    st.mode = mode;
    // Reduction starts at 0; the marker is set up before any cut runs.
    st.reduction = 0;
    initDeleteMarker(&st.marker);
}

KernelCut::~KernelCut()
{
    // A build still open from cut() is ended before the stroke and mesh data are freed.
    if (op) close();
    destroyStrokePntData(&st);
    destroyMeshData(&st);
    releaseArrayCache(&st);
}

void KernelCut::frame(const double U[3], const double V[3], const double W[3])
{
    for (int k = 0; k < 3; ++k) {
        st.U[k] = U[k];
        st.V[k] = V[k];
        st.W[k] = W[k];
    }
    // The pixel size is fixed at 0.01 units, the scale of the tests' views.
    st.pixelSize = 0.01;
}

void KernelCut::stroke(const std::vector<std::vector<double>> &points, bool closed)
{
    // Each call replaces the earlier samples; the stroke origin is the first point.
    destroyStrokePntData(&st);
    for (int k = 0; k < 3; ++k) st.strokeOrigin[k] = points.front()[k];
    for (const auto &p : points) appendStrokePoint(&st, p.data());
    // A closed stroke gets CLOSURE_BACK, an open one CLOSURE_AT_START.
    st.closure = closed ? CLOSURE_BACK : CLOSURE_AT_START;
}

int KernelCut::cut()
{
    // passed gets one entry per foreground group in list order, for makePieces; it is cleared
    // first so a second cut starts fresh.
    passed.clear();
    op = store.beginBuild();
    st.edit = op;
    // Returns -1 when prepareStroke refuses the stroke, 0 when collectForeground finds nothing,
    // otherwise the number of groups the cut passes through. The build stays open on every return.
    if (!prepareStroke(&st)) return -1;
    st.sheetDrift = 0;
    // The second argument is true in Split and Skin, false in Solid.
    setStrokeReach(&st, st.mode != MODE_SOLID);
    if (!collectForeground(&st, op)) return 0;
    makeCutterSheet(&st);
    makePolygonGroups(&st.fg);
    makePolygonGroups(&st.cutter);
    resetNewMeshData(&st);
    refreshMeshData(&st.fg, nullptr);
    // Each cutter group gets its triangle matrices before any foreground group is tested against
    // the sheet.
    for (PolygonGroup *cg = st.cutter.groups; cg; cg = cg->next) makeTrisMat3D(cg);
    const bool solid = st.mode == MODE_SOLID;
    // Solid groups are classified before their cutting edges are looked for.
    if (solid) classifySolidGroups(&st.fg);
    int ok = 0;
    for (PolygonGroup *g = st.fg.groups; g; g = g->next) {
        // The new-mesh layer follows the group being tested, so pieces go to their own group's
        // layer.
        st.newMesh.layer = groupLayer(g);
        const bool through = findGroupCuttingEdges(&st, g, solid);
        passed.push_back(through);
        if (through) ++ok;
    }
    return ok;
}

void KernelCut::makePieces()
{
    int i = 0;
    // Walks the groups in the order cut() filled passed; call only after a cut that returned a
    // count, so the two line up.
    for (PolygonGroup *g = st.fg.groups; g; g = g->next, ++i) {
        if (!passed[i]) continue;
        if (st.mode == MODE_SOLID) {
            makeSolidPoints(&st, g);
            cutFGMeshAsSolid(&st, g);
        } else {
            makeSplitSkinPoints(&st, g, st.mode == MODE_SKIN);
            cutFGMeshAsSkin(&st, g);
        }
    }
}

void KernelCut::write()
{
    // Writes the pieces into the open build, then ends it.
    writeCutBack(&st, op);
    close();
}

void KernelCut::close()
{
    destroyMeshData(&st);
    // Finishing the edit, ending the store build and clearing op must stay together; with op null
    // the destructor does not close again.
    op->done(op->state, 0, 0);
    store.endBuild();
    op = nullptr;
}

std::vector<PolygonGroup *> KernelCut::groups()
{
    std::vector<PolygonGroup *> out;
    // Groups in list order, the same order as passed.
    for (PolygonGroup *g = st.fg.groups; g; g = g->next) out.push_back(g);
    return out;
}

std::vector<CuttingEdge *> KernelCut::edges(PolygonGroup *g)
{
    std::vector<CuttingEdge *> out;
    // The group's cutting edges in list order, for inspection.
    for (CuttingEdge *c = g->cut.first; c; c = c->next) out.push_back(c);
    return out;
}

} // namespace knife_test
