// VRK Knife: what one collection or one cut leaves behind must not reach
// the next. Collections in a row inside one build (the points' user data
// still holds what the earlier one wrote), and cuts in a row through the
// stand-in host's sessions.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "knife_support.h"

namespace {

using namespace knife_tool;
using knife_test::KernelCut;
using knife_test::KnifeSession;

// Top view of the XZ plane: x right, z up the screen, looking down -y.
const double kU[3] = {1, 0, 0}, kV[3] = {0, 0, 1}, kW[3] = {0, -1, 0};

// ---------------------------------------------------------------------------
// Collections in a row
// ---------------------------------------------------------------------------

// Three pieces, every point and polygon selected: a row of three unit
// quads from (0, 0, 0) to (3, 0, 1), a lone quad at x 4 to 5 and a lone
// triangle at x 6 to 7. 15 points, 5 polygons.
void buildPieces(vhmesh::MeshStore &s)
{
    vhmesh::FixtureOptions o;
    o.select = true;
    vhmesh::buildGrid(s, 3, 1, 1.0, o);
    o.origin[0] = 4;
    vhmesh::buildGrid(s, 1, 1, 1.0, o);
    std::vector<VhPointID> t;
    for (const double x : {6.0, 7.0, 6.5}) {
        const double pos[3] = {x, 0, x == 6.5 ? 1.0 : 0.0};
        t.push_back(s.addPoint(1, pos, true));
    }
    s.addPolygon(1, VH_POLY_FACE, {t[0], t[2], t[1]}, "Default", true);
}

// What a collection read wrongly, against the host's mesh: the foreground
// records (each polygon record's corners must be the host polygon's points,
// one record per point) and, after a collection of the reached part, the
// outline (one point index per host point, the same at every corner of
// that point). Empty when all is right.
std::string collectionProblems(const KernelCut &k, size_t points, size_t polygons)
{
    std::string out;
    const vhmesh::MeshStore &s = k.store;
    const KnifeMeshData &fg = k.st.fg;
    std::map<VhPointID, const KnifePoint *> recordOf;
    for (int i = 0; i < fg.numPolys; ++i) {
        const KnifePolygon &poly = fg.polys[i];
        const std::vector<VhPointID> corners = s.polygonCorners(poly.id);
        if (corners.size() != (size_t)poly.numCorners) {
            out += "a polygon record has the wrong corner count; ";
            continue;
        }
        for (int c = 0; c < poly.numCorners; ++c) {
            const KnifePoint *p = poly.points[c];
            if (p->id != corners[(size_t)c]) out += "a corner record stands for another point; ";
            const auto seen = recordOf.emplace(corners[(size_t)c], p);
            if (!seen.second && seen.first->second != p) out += "a point has two records; ";
        }
    }
    if ((size_t)fg.numPoints != recordOf.size()) out += "records of points no polygon record uses; ";
    if (!k.st.outline.active) {
        if ((size_t)fg.numPolys != polygons) out += "polygons missing from the records; ";
        return out;
    }
    const ForegroundOutline &o = k.st.outline;
    if ((size_t)o.numPoints != points) out += "the outline has " + std::to_string(o.numPoints) + " points; ";
    if ((size_t)o.numPolys != polygons) out += "the outline has " + std::to_string(o.numPolys) + " polygons; ";
    if ((size_t)o.numPoints != points || (size_t)o.numPolys != polygons) return out;
    // The outline's polygons are the host's in scan order.
    std::map<VhPointID, int> indexOf;
    std::set<int> indices;
    int f = 0;
    for (VhPolygonID poly : s.polygons(VH_LAYERS_FG)) {
        const std::vector<VhPointID> corners = s.polygonCorners(poly);
        for (size_t c = 0; c < corners.size(); ++c) {
            const int index = o.corners[o.polyStart[f] + (long long)c];
            const auto seen = indexOf.emplace(corners[c], index);
            if (seen.second && !indices.insert(index).second) out += "two points share an outline index; ";
            if (!seen.second && seen.first->second != index) out += "a point has two outline indices; ";
        }
        ++f;
    }
    return out;
}

// A point's user data belongs to a collection only when it carries that
// collection's stamp: a second collection inside the same build (as when a
// cut on the reached part starts again on the whole foreground) reads the
// points afresh, whatever the first one wrote into their user data (an
// index of the outline or a record's address), and makes the same records
// as a collection on its own.
TEST(KnifeCollection, ASecondCollectionInOneBuildIgnoresTheFirstOnesUserData)
{
    struct Case {
        const char *name;
        bool firstReached, secondReached; // each collection reads only the reached part
    } const cases[] = {
        {/*name*/ "the whole foreground after the reached part", /*firstReached*/ true, /*secondReached*/ false},
        {/*name*/ "the reached part again", /*firstReached*/ true, /*secondReached*/ true},
        {/*name*/ "the reached part after the whole foreground", /*firstReached*/ false, /*secondReached*/ true},
        {/*name*/ "the whole foreground again", /*firstReached*/ false, /*secondReached*/ false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KernelCut k(MODE_SPLIT);
        buildPieces(k.store);
        k.frame(kU, kV, kW);
        // Across the row of quads only.
        k.stroke({{-0.5, 0, 0.5}, {3.5, 0, 0.5}});
        k.op = k.store.beginBuild();
        k.st.edit = k.op;
        ASSERT_TRUE(prepareStroke(&k.st));
        ASSERT_TRUE(collectCutForeground(&k.st, k.op, c.firstReached));
        EXPECT_EQ(collectionProblems(k, 15, 5), "") << "first collection";
        destroyMeshData(&k.st);
        ASSERT_TRUE(collectCutForeground(&k.st, k.op, c.secondReached));
        EXPECT_EQ(k.st.outline.active != 0, c.secondReached);
        // The reached part is the row of quads, the whole foreground all five.
        EXPECT_EQ(k.st.fg.numPolys, c.secondReached ? 3 : 5);
        EXPECT_EQ(collectionProblems(k, 15, 5), "") << "second collection";
        k.close();
    }
}

// A Split or Skin cut in one build, its foreground read as the reached part
// (reachedOnly) or whole, by the tool's own stages; the write-back comes
// when a group got through or, on the reached part, when a piece went
// unread.
void cutInOneBuild(KernelCut &k, bool reachedOnly)
{
    k.op = k.store.beginBuild();
    k.st.edit = k.op;
    if (prepareStroke(&k.st) && collectCutForeground(&k.st, k.op, reachedOnly)) {
        k.st.sheetDrift = 0;
        prepareCutSheet(&k.st);
        bool write = k.st.outline.active && k.st.outline.otherPieces > 0;
        for (PolygonGroup *g = k.st.fg.groups; g; g = g->next) {
            k.st.newMesh.layer = groupLayer(g);
            if (!findGroupCuttingEdges(&k.st, g, false)) continue;
            makeSplitSkinPoints(&k.st, g, k.st.mode == MODE_SKIN);
            cutFGMeshAsSkin(&k.st, g);
            write = true;
        }
        if (write) writeCutBack(&k.st, k.op);
    }
    k.close();
}

// The foreground of cutMeshes: a 4 x 4 grid of unit quads from (0, 0, 0)
// with UVs, their seam and Edge Weights; a lone quad at x 5 to 6 and a
// triangle at x 7 to 8 beside its row 1; a 2 x 1 grid on foreground layer
// 3 above the grid's top row, from (0, 0, 4.5). Every point and polygon
// selected; the polygons listed in an order of their own: the triangle's
// points made first, its polygon last.
void buildCutScene(vhmesh::MeshStore &s)
{
    std::vector<VhPointID> t;
    for (const double x : {7.0, 8.0, 7.5}) {
        const double pos[3] = {x, 0, x == 7.5 ? 2.0 : 1.0};
        t.push_back(s.addPoint(1, pos, true));
    }
    vhmesh::FixtureOptions o;
    o.select = o.uv = o.uvSeam = o.edgeWeight = true;
    vhmesh::buildGrid(s, 4, 4, 1.0, o);
    o.uv = o.uvSeam = o.edgeWeight = false;
    o.origin[0] = 5;
    o.origin[2] = 1;
    vhmesh::buildGrid(s, 1, 1, 1.0, o);
    s.defineLayer(3, true);
    o.layer = 3;
    o.origin[0] = 0;
    o.origin[2] = 4.5;
    vhmesh::buildGrid(s, 2, 1, 1.0, o);
    s.addPolygon(1, VH_POLY_FACE, {t[0], t[2], t[1]}, "Default", true);
}

// A cut that reads only the polygons its sheet can reach writes the mesh,
// ids and order included, exactly as the same cut reading the whole
// foreground: its records, edges and groups follow the whole collection's
// order (groups taken in another order would write the same pieces in
// another order). Split and Skin; a Line across the grid's row 1 and the
// triangle, past the lone quad; one through grid vertices (nudged); one
// from the grid to the layer 3 grid; a closed Curve inside one quad.
TEST(KnifeCollection, ACutOnTheReachedPartWritesWhatACutOnTheWholeForegroundWrites)
{
    struct Case {
        const char *name;
        int mode;
        std::vector<std::vector<double>> stroke; // model coordinates in the top view
        bool closed;
    } const cases[] = {
        {/*name*/ "across row 1 and the triangle", /*mode*/ MODE_SPLIT,
         /*stroke*/ {{-0.5, 0, 1.4}, {8.5, 0, 1.6}}, /*closed*/ false},
        {/*name*/ "across row 1 and the triangle", /*mode*/ MODE_SKIN,
         /*stroke*/ {{-0.5, 0, 1.4}, {8.5, 0, 1.6}}, /*closed*/ false},
        {/*name*/ "through grid vertices", /*mode*/ MODE_SPLIT,
         /*stroke*/ {{-0.5, 0, 0.25}, {4.5, 0, 2.75}}, /*closed*/ false},
        {/*name*/ "up into the layer 3 grid", /*mode*/ MODE_SKIN,
         /*stroke*/ {{1.3, 0, 2.5}, {1.7, 0, 5.2}}, /*closed*/ false},
        {/*name*/ "closed inside one quad", /*mode*/ MODE_SPLIT,
         /*stroke*/ {{2.2, 0, 2.2}, {2.8, 0, 2.3}, {2.8, 0, 2.7}, {2.4, 0, 2.8}}, /*closed*/ true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.mode == MODE_SKIN ? " (Skin)" : " (Split)"));
        std::string written[2];
        for (const bool reachedOnly : {false, true}) {
            KernelCut k(c.mode);
            buildCutScene(k.store);
            k.frame(kU, kV, kW);
            k.stroke(c.stroke, c.closed);
            const std::string before = vhmesh::describeMesh(k.store);
            cutInOneBuild(k, reachedOnly);
            EXPECT_EQ(vhmesh::checkMeshInvariants(k.store), std::vector<std::string>());
            written[reachedOnly] = vhmesh::describeMesh(k.store);
            EXPECT_NE(written[reachedOnly], before) << (reachedOnly ? "reached part" : "whole");
        }
        EXPECT_EQ(written[true], written[false]);
    }
}

// ---------------------------------------------------------------------------
// Cuts in a row
// ---------------------------------------------------------------------------

// A 2 x 2 grid of unit quads from (0, 0, -1) to (2, 0, 1), every point and
// polygon selected, whose middle column stands at x = 1 + dx.
void buildShiftedColumn(vhmesh::MeshStore &s, double dx)
{
    const double xs[3] = {0, 1 + dx, 2};
    std::vector<VhPointID> p;
    for (int j = 0; j <= 2; ++j)
        for (const double x : xs) {
            const double pos[3] = {x, 0, j - 1.0};
            p.push_back(s.addPoint(1, pos, true));
        }
    auto at = [&p](int i, int j) { return p[(size_t)j * 3 + i]; };
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            s.addPolygon(1, VH_POLY_FACE, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}, "Default", true);
}

// The nudges of one cut move only that cut's sheet. A Line from inside the
// upper right quad that ends exactly on the grid's right corner (2, 0)
// meets that corner with its tip, so its sheet is nudged (as the tool's
// stages show on their own first). A Line along x = 1 that follows, 3e-6
// beside the middle column, meets nothing exactly and is not nudged: as
// when it comes alone, its new points lie on x = 1 itself, none taken for
// the column's corners beside it, and both left quads lose a sliver.
TEST(KnifeSequence, ACutAfterANudgedOneIsNotTakenForNudged)
{
    constexpr double kShift = 3e-6;
    {
        SCOPED_TRACE("the cut ending on the corner is nudged");
        KernelCut k(MODE_SPLIT);
        buildShiftedColumn(k.store, kShift);
        k.frame(kU, kV, kW);
        k.stroke({{1.5, 0, 0.5}, {2, 0, 0}});
        ASSERT_EQ(k.cut(), 1);
        EXPECT_GT(k.groups()[0]->attempts, 1);
        EXPECT_GT(k.st.sheetDrift, 0.0);
    }
    // Top view centred on (1, 0, 0) at 100 pixels per unit.
    const double centre[3] = {1, 0, 0};
    for (const bool afterNudge : {false, true}) {
        SCOPED_TRACE(afterNudge ? "after a cut ending on the corner" : "alone");
        KnifeSession k;
        buildShiftedColumn(k.store(), kShift);
        k.start(vhsession::View::top(centre, 0.01, 640, 480));
        k.set("Type", "Line");
        if (afterNudge) {
            k.stroke({{370, 190}, {420, 240}});
            EXPECT_EQ(k.store().pointCount(VH_LAYERS_FG), 10u);
            EXPECT_EQ(k.store().polygonCount(VH_LAYERS_FG), 4u);
            // The rebuilt quad is a new polygon: select it too.
            k.selectAll();
        }
        std::set<VhPointID> before;
        for (VhPointID p : k.store().points(VH_LAYERS_FG)) before.insert(p);
        const size_t polygonsBefore = k.store().polygonCount(VH_LAYERS_FG);
        k.stroke({{320, 390}, {320, 90}});
        EXPECT_EQ(k.problems(), "");
        EXPECT_EQ(k.store().pointCount(VH_LAYERS_FG), before.size() + 3);
        EXPECT_EQ(k.store().polygonCount(VH_LAYERS_FG), polygonsBefore + 2);
        for (VhPointID p : k.store().points(VH_LAYERS_FG)) {
            if (before.count(p)) continue;
            double v[3];
            k.store().pointPosition(p, v);
            EXPECT_EQ(v[0], 1.0);
        }
    }
}

} // namespace
