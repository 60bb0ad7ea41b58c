// Every entry of the mesh-edit operation on the small scene, one table row
// each. Every row runs in a build of its own, which must end without a
// violation and with the store's invariants intact.
#include "edit_extras.h"
#include "scene.h"

#include <cstring>
#include <functional>
#include <set>
#include <tuple>

namespace vhmesh {
namespace {

// Bundles the running scene with the op table of its build; st() reads op->state at each call, and
// p() and q() forward to the scene's points and polygons.
struct Ctx {
    SmallScene &sc;
    VhMeshEditOp *op;
    VhEditState st() const { return op->state; }
    VhPointID p(int i) const { return sc.p(i); }
    VhPolygonID q(int i) const { return sc.q(i); }
};

// One operation's check, named for the parameterised test; run gets a Ctx whose build has already
// begun.
struct OpCase {
    const char *name;
    std::function<void(Ctx &)> run;
};

// Copies n ids from a list the host hands out into an owned vector, so they can be compared as a
// whole with EXPECT_EQ.
template <class Id>
std::vector<Id> collectIds(const Id *list, int n)
{
    return std::vector<Id>(list, list + n);
}

// Copies each point's info; it returns nonzero only for a third point on layer 99, and the
// foreground scan below expects six points, all on layer 1, and a result of 0, so every point gets
// through.
int collectPoint(void *d, const VhPointInfo *info)
{
    auto *v = static_cast<std::vector<VhPointInfo> *>(d);
    v->push_back(*info);
    return v->size() == 3 && info->layer == 99 ? 1 : 0;
}

// Counts calls through the int it is given and returns 7 on the third; the scan must stop there
// and hand the 7 back as its own result.
int stopAtThird(void *d, const VhPointInfo *) { return ++*static_cast<int *>(d) == 3 ? 7 : 0; }

// Records each polygon's id and a copy of its corner list, and checks that every foreground
// polygon is a selected face with surface Skin.
int collectPoly(void *d, const VhPolygonInfo *info)
{
    auto *v = static_cast<std::vector<std::pair<VhPolygonID, std::vector<VhPointID>>> *>(d);
    v->emplace_back(info->id, std::vector<VhPointID>(info->points, info->points + info->numPoints));
    EXPECT_STREQ(info->surface, "Skin");
    EXPECT_EQ(info->type, VH_POLY_FACE);
    EXPECT_EQ(info->flags & VH_FLAG_SELECTED, VH_FLAG_SELECTED);
    return 0;
}

// Copies every edge's info and never stops the scan.
int collectEdge(void *d, const VhEdgeInfo *info)
{
    static_cast<std::vector<VhEdgeInfo> *>(d)->push_back(*info);
    return 0;
}

// The fast scans hand over ids only; these collectors keep them in the order they come.
int collectFastPoint(void *d, VhPointID id)
{
    static_cast<std::vector<VhPointID> *>(d)->push_back(id);
    return 0;
}

int collectFastPoly(void *d, VhPolygonID id)
{
    static_cast<std::vector<VhPolygonID> *>(d)->push_back(id);
    return 0;
}

// The scans of the running build as (kind, layer set, selected only, visited).
using Scan = std::tuple<ScanKind, int, bool, uint64_t>;
// Reads the records the store keeps for each scan of the running build; visited counts the
// elements handed to the callback, so a scan stopped by its callback records fewer than there are.
std::vector<Scan> scansOf(const Ctx &c)
{
    std::vector<Scan> out;
    for (const ScanRecord &r : c.sc.store.lastBuild().scans)
        out.emplace_back(r.kind, r.layerSet, r.selectedOnly, r.visited);
    return out;
}

// EXPECT_DOUBLE_EQ accepts a difference of a few units in the last place.
void expectPos(const double *got, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(got[0], x);
    EXPECT_DOUBLE_EQ(got[1], y);
    EXPECT_DOUBLE_EQ(got[2], z);
}

const OpCase kCases[] = {
    {"done",
     [](Ctx &c) {
         // Selection mode 8 is recorded and done is counted; with doneCount now 1, the runner does
         // not call done again.
         c.op->done(c.st(), 0, 8);
         EXPECT_EQ(c.sc.store.lastBuild().doneSelectionMode, 8);
         EXPECT_EQ(c.sc.store.lastBuild().doneCount, 1);
     }},
    {"point_count",
     [](Ctx &c) {
         // Six foreground points plus four background points make ten when both sets are asked
         // for; none of the background points is selected.
         EXPECT_EQ(c.op->pointCount(c.st(), VH_LAYERS_FG, 0), 6);
         EXPECT_EQ(c.op->pointCount(c.st(), VH_LAYERS_BG, 0), 4);
         EXPECT_EQ(c.op->pointCount(c.st(), VH_LAYERS_FG | VH_LAYERS_BG, 0), 10);
         EXPECT_EQ(c.op->pointCount(c.st(), VH_LAYERS_BG, 1), 0); // none selected there
     }},
    {"polygon_count",
     [](Ctx &c) {
         EXPECT_EQ(c.op->polyCount(c.st(), VH_LAYERS_FG, 0), 2);
         EXPECT_EQ(c.op->polyCount(c.st(), VH_LAYERS_BG, 0), 1);
     }},
    {"point_scan",
     [](Ctx &c) {
         std::vector<VhPointInfo> seen;
         // A scan whose callback always returns 0 visits every point and returns 0.
         EXPECT_EQ(c.op->pointScan(c.st(), collectPoint, &seen, VH_LAYERS_FG), 0);
         ASSERT_EQ(seen.size(), 6u);
         for (int i = 0; i < 6; ++i) {
             EXPECT_EQ(seen[i].id, c.p(i));
             EXPECT_EQ(seen[i].layer, 1);
             EXPECT_EQ(seen[i].flags & VH_FLAG_SELECTED, VH_FLAG_SELECTED);
             EXPECT_NE(seen[i].userData, nullptr);
         }
         expectPos(seen[4].position, 1, 0, 1);
         int n = 0;
         // Both layer sets are asked for, but the callback stops the scan at its third point and
         // the 7 comes back as the result.
         EXPECT_EQ(c.op->pointScan(c.st(), stopAtThird, &n, VH_LAYERS_FG | VH_LAYERS_BG), 7);
         EXPECT_EQ(n, 3);
         // The build notes each scan and the points it handed over.
         EXPECT_EQ(scansOf(c), (std::vector<Scan>{{ScanKind::Points, VH_LAYERS_FG, false, 6},
                                                  {ScanKind::Points, VH_LAYERS_FG | VH_LAYERS_BG, false, 3}}));
     }},
    {"polygon_scan",
     [](Ctx &c) {
         std::vector<std::pair<VhPolygonID, std::vector<VhPointID>>> seen;
         // Only the two foreground polygons are visited.
         EXPECT_EQ(c.op->polyScan(c.st(), collectPoly, &seen, VH_LAYERS_FG), 0);
         ASSERT_EQ(seen.size(), 2u);
         EXPECT_EQ(seen[1].first, c.q(1));
         // Corners come in stored order, p1, p4, p5, p2, not sorted.
         EXPECT_EQ(seen[1].second, (std::vector<VhPointID>{c.p(1), c.p(4), c.p(5), c.p(2)}));
         EXPECT_EQ(scansOf(c), (std::vector<Scan>{{ScanKind::Polygons, VH_LAYERS_FG, false, 2}}));
     }},
    {"edge_scan",
     [](Ctx &c) {
         std::vector<VhEdgeInfo> fg, bg;
         c.op->edgeScan(c.st(), collectEdge, &fg, VH_LAYERS_FG);
         c.op->edgeScan(c.st(), collectEdge, &bg, VH_LAYERS_BG);
         // Foreground q0 and q1 have four sides each but share the side p1 to p4, so 4 + 4 - 1 = 7
         // edges; the background quad has 4.
         EXPECT_EQ(fg.size(), 7u);
         EXPECT_EQ(bg.size(), 4u);
         // Sets of sets ignore the direction an edge was stored in.
         std::set<std::set<VhPointID>> pairs;
         for (const VhEdgeInfo &e : fg) pairs.insert({e.p1, e.p2});
         EXPECT_EQ(pairs.count({c.p(1), c.p(4)}), 1u);
         // p0 and p4 are not adjacent corners of q0, so there is no edge between them.
         EXPECT_EQ(pairs.count({c.p(0), c.p(4)}), 0u);
         EXPECT_EQ(scansOf(c), (std::vector<Scan>{{ScanKind::Edges, VH_LAYERS_FG, false, 7},
                                                  {ScanKind::Edges, VH_LAYERS_BG, false, 4}}));
     }},
    {"fast_point_scan",
     [](Ctx &c) {
         std::vector<VhPointID> bg, sel;
         // With the last argument 0, every background point comes, in the scene's stored order.
         c.op->fastPointScan(c.st(), collectFastPoint, &bg, VH_LAYERS_BG, 0);
         EXPECT_EQ(bg, c.sc.bg.points);
         // With the last argument 1 only selected points come; across both sets these are exactly
         // the six foreground points, since no background point is selected.
         c.op->fastPointScan(c.st(), collectFastPoint, &sel, VH_LAYERS_FG | VH_LAYERS_BG, 1);
         EXPECT_EQ(sel, c.sc.fg.points);
         EXPECT_EQ(scansOf(c), (std::vector<Scan>{{ScanKind::FastPoints, VH_LAYERS_BG, false, 4},
                                                  {ScanKind::FastPoints, VH_LAYERS_FG | VH_LAYERS_BG, true, 6}}));
     }},
    {"fast_polygon_scan",
     [](Ctx &c) {
         std::vector<VhPolygonID> bg;
         c.op->fastPolyScan(c.st(), collectFastPoly, &bg, VH_LAYERS_BG, 0);
         EXPECT_EQ(bg, c.sc.bg.polygons);
         EXPECT_EQ(scansOf(c), (std::vector<Scan>{{ScanKind::FastPolygons, VH_LAYERS_BG, false, 1}}));
     }},
    {"point_information",
     [](Ctx &c) {
         // Info for a foreground point.
         VhPointInfo *info = c.op->pointInfo(c.st(), c.p(4));
         ASSERT_NE(info, nullptr);
         EXPECT_EQ(info->id, c.p(4));
         EXPECT_EQ(info->layer, 1);
         EXPECT_EQ(info->flags & VH_FLAG_SELECTED, VH_FLAG_SELECTED);
         expectPos(info->position, 1, 0, 1);
         // The user-data block must start on an 8-byte boundary.
         ASSERT_EQ((uintptr_t)info->userData % 8, 0u);
         // Filling the whole block must leave the build free of violations, as checked by the
         // runner's endBuild.
         std::memset(info->userData, 0x11, VH_POINT_USERDATA_BYTES);
         // Info for background points is given too, with their own layer.
         EXPECT_EQ(c.op->pointInfo(c.st(), c.sc.bg.points[0])->layer, 2);
     }},
    {"polygon_information",
     [](Ctx &c) {
         VhPolygonInfo *info = c.op->polyInfo(c.st(), c.q(1));
         ASSERT_NE(info, nullptr);
         EXPECT_EQ(info->id, c.q(1));
         EXPECT_EQ(collectIds(info->points, info->numPoints), (std::vector<VhPointID>{c.p(1), c.p(4), c.p(5), c.p(2)}));
         EXPECT_STREQ(info->surface, "Skin");
         EXPECT_EQ(info->type, VH_POLY_FACE);
         EXPECT_EQ(info->flags & VH_FLAG_SELECTED, VH_FLAG_SELECTED);
         // Filling the polygon's whole user-data block, as the point row does for points.
         std::memset(info->userData, 0x22, VH_POLY_USERDATA_BYTES);
     }},
    {"edge_information",
     [](Ctx &c) {
         // The edge is found through the extras table, since the test's op table is used only for
         // its info here.
         VhEdgeID e = editExtras().edgeFind(c.st(), c.p(1), c.p(4));
         VhEdgeInfo *info = editExtras().edgeInfo(c.st(), e);
         ASSERT_NE(info, nullptr);
         EXPECT_EQ(info->id, e);
         // Compared as sets, because an edge may store its points in either direction.
         EXPECT_EQ((std::set<VhPointID>{info->p1, info->p2}), (std::set<VhPointID>{c.p(1), c.p(4)}));
     }},
    {"polygon_normal",
     [](Ctx &c) {
         double n[3];
         // q0 has a unit normal along +Y, and the call returns 1.
         EXPECT_EQ(c.op->polyNormal(c.st(), c.q(0), n), 1);
         expectPos(n, 0, 1, 0);
         // Corners on one line: no normal, zeros.
         VhPointID line[3] = {c.p(0), c.p(1), c.p(2)};
         // No template and no surface; the new polygon's corners lie on one line.
         VhPolygonID flat = c.op->addPoly(c.st(), VH_POLY_FACE, nullptr, nullptr, 3, line);
         // Without area the call returns 0 and still writes zeros into n.
         EXPECT_EQ(c.op->polyNormal(c.st(), flat, n), 0);
         expectPos(n, 0, 0, 0);
     }},
    {"point_position",
     [](Ctx &c) {
         double pos[3];
         // Returns 1 and writes p5's position, (2, 0, 1).
         EXPECT_EQ(c.op->pointPos(c.st(), c.p(5), pos), 1);
         expectPos(pos, 2, 0, 1);
     }},
    {"add_point",
     [](Ctx &c) {
         double at[3] = {4, 5, 6};
         // A new point goes to the current layer, 1, unflagged, and adds one to the foreground
         // count.
         VhPointID id = c.op->addPoint(c.st(), at);
         ASSERT_NE(id, nullptr);
         for (VhPointID old : c.sc.fg.points) EXPECT_NE(id, old);
         VhPointInfo *info = c.op->pointInfo(c.st(), id);
         EXPECT_EQ(info->layer, 1);
         EXPECT_EQ(info->flags, 0);
         expectPos(info->position, 4, 5, 6);
         EXPECT_EQ(c.op->pointCount(c.st(), VH_LAYERS_FG, 0), 7);
     }},
    {"add_interpolated_point",
     [](Ctx &c) {
         // A weight map that only p0 has: the blend has no value there.
         float w = 0.5f;
         c.op->pointVSet(c.st(), c.p(0), VH_VMAP_WGHT, "Partial", 1, &w);
         double at[3] = {1.5, 0, 0};
         VhPointID src[2] = {c.p(0), c.p(2)};
         double wt[2] = {0.25, 0.75};
         // Weights 0.25 for p0 and 0.75 for p2 blend each UV component; the Partial map, which p0
         // alone has, is left off the new point rather than blended with a zero.
         VhPointID id = c.op->addIPoint(c.st(), at, 2, src, wt);
         ASSERT_NE(id, nullptr);
         float uv[2];
         // pointVGet reads the current map, so a map must be selected before each read.
         ASSERT_NE(c.op->selectVMap(c.st(), nullptr, VH_VMAP_TXUV, "UV"), nullptr);
         ASSERT_EQ(c.op->pointVGet(c.st(), id, uv), 1);
         EXPECT_FLOAT_EQ(uv[0], 0.75f); // 0.25 * 0 + 0.75 * 1
         EXPECT_FLOAT_EQ(uv[1], 0.0f);
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_WGHT, "Partial");
         EXPECT_EQ(c.op->pointVGet(c.st(), id, &w), 0);
         // No weights: an even blend; one source: a copy.
         VhPointID two[2] = {c.p(3), c.p(5)};
         // With no weights the two sources count equally: p3's UV (0, 1) and p5's (1, 1) give
         // (0.5, 1).
         VhPointID mid = c.op->addIPoint(c.st(), at, 2, two, nullptr);
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_TXUV, "UV");
         c.op->pointVGet(c.st(), mid, uv);
         EXPECT_FLOAT_EQ(uv[0], 0.5f);
         EXPECT_FLOAT_EQ(uv[1], 1.0f);
         // A single source with no weights copies p5's UV.
         VhPointID copy = c.op->addIPoint(c.st(), at, 1, &two[1], nullptr);
         c.op->pointVGet(c.st(), copy, uv);
         EXPECT_FLOAT_EQ(uv[0], 1.0f);
     }},
    {"add_polygon",
     [](Ctx &c) {
         VhPointID tri[3] = {c.p(0), c.p(1), c.p(4)};
         // No template, so the polygon gets the surface given and no smoothing-group tag.
         VhPolygonID id = c.op->addPoly(c.st(), VH_POLY_PTCH, nullptr, "New", 3, tri);
         ASSERT_NE(id, nullptr);
         VhPolygonInfo *info = c.op->polyInfo(c.st(), id);
         EXPECT_EQ(info->type, VH_POLY_PTCH);
         EXPECT_STREQ(info->surface, "New");
         EXPECT_EQ(c.op->polyGetTag(c.st(), id, VH_PTAG_SMGP), nullptr);
         EXPECT_NE(editExtras().edgeFind(c.st(), c.p(0), c.p(4)), nullptr);
         const VhPolygonID *list;
         // The new triangle uses the side p0 to p1, already a side of q0, so that edge now lists
         // two polygons.
         EXPECT_EQ(c.op->edgePolys(c.st(), editExtras().edgeFind(c.st(), c.p(0), c.p(1)), &list), 2);
         // With a template and no surface: the template's surface and tags.
         VhPolygonID t = c.op->addPoly(c.st(), VH_POLY_FACE, c.q(1), nullptr, 3, tri);
         EXPECT_STREQ(c.op->polyInfo(c.st(), t)->surface, "Skin");
         EXPECT_STREQ(c.op->polyGetTag(c.st(), t, VH_PTAG_SMGP), "1");
         // A corner may repeat.
         VhPointID rep[3] = {c.p(0), c.p(1), c.p(1)};
         EXPECT_NE(c.op->addPoly(c.st(), VH_POLY_FACE, nullptr, nullptr, 3, rep), nullptr);
     }},
    {"remove_point",
     [](Ctx &c) {
         double at[3] = {9, 9, 9};
         VhPointID id = c.op->addPoint(c.st(), at);
         // A point no polygon uses can be removed at once, bringing the foreground count back to
         // 6.
         EXPECT_EQ(c.op->remPoint(c.st(), id), 1);
         EXPECT_EQ(c.op->pointCount(c.st(), VH_LAYERS_FG, 0), 6);
         // Free the points only q0 uses, then remove them.
         EXPECT_EQ(c.op->remPoly(c.st(), c.q(0)), 1);
         EXPECT_EQ(c.op->remPoint(c.st(), c.p(0)), 1);
         EXPECT_EQ(c.op->remPoint(c.st(), c.p(3)), 1);
         EXPECT_EQ(c.op->pointCount(c.st(), VH_LAYERS_FG, 0), 4);
     }},
    {"remove_polygon",
     [](Ctx &c) {
         VhEdgeID shared = editExtras().edgeFind(c.st(), c.p(1), c.p(4));
         // Removing q0 drops the edges it alone used, such as p0 to p3, while the edge it shared
         // with q1 stays under the same id.
         EXPECT_EQ(c.op->remPoly(c.st(), c.q(0)), 1);
         EXPECT_EQ(c.op->polyCount(c.st(), VH_LAYERS_FG, 0), 1);
         EXPECT_EQ(editExtras().edgeFind(c.st(), c.p(0), c.p(3)), nullptr);
         EXPECT_EQ(editExtras().edgeFind(c.st(), c.p(1), c.p(4)), shared); // still an edge of q1
         const VhPolygonID *list;
         ASSERT_EQ(c.op->edgePolys(c.st(), shared, &list), 1);
         EXPECT_EQ(list[0], c.q(1));
     }},
    {"move_point",
     [](Ctx &c) {
         double to[3] = {1, 2, 1};
         // Returns 1; both pointPos and a fresh pointInfo then give the new position.
         EXPECT_EQ(c.op->pointMove(c.st(), c.p(4), to), 1);
         double got[3];
         c.op->pointPos(c.st(), c.p(4), got);
         expectPos(got, 1, 2, 1);
         EXPECT_EQ(c.op->pointInfo(c.st(), c.p(4))->position[1], 2.0);
     }},
    {"set_polygon_points",
     [](Ctx &c) {
         VhEdgeID shared = editExtras().edgeFind(c.st(), c.p(1), c.p(4));
         VhPointID tri[3] = {c.p(0), c.p(3), c.p(4)};
         // q0 becomes the triangle p0, p3, p4: its side p0 to p1 goes and p0 to p4 is new.
         EXPECT_EQ(c.op->polyPoints(c.st(), c.q(0), 3, tri), 1);
         const VhPointID *list;
         // The list has the new count and the corner order given.
         ASSERT_EQ(c.op->polyPointList(c.st(), c.q(0), &list), 3);
         EXPECT_EQ(list[2], c.p(4));
         EXPECT_EQ(editExtras().edgeFind(c.st(), c.p(0), c.p(1)), nullptr);
         EXPECT_NE(editExtras().edgeFind(c.st(), c.p(0), c.p(4)), nullptr);
         // The edge kept by q1 keeps its id and loses q0.
         EXPECT_EQ(editExtras().edgeFind(c.st(), c.p(1), c.p(4)), shared);
         const VhPolygonID *polys;
         EXPECT_EQ(c.op->edgePolys(c.st(), shared, &polys), 1);
         // The dropped corner's per-polygon values went with it.
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_WGHT, "Edge Weight");
         float v;
         // p1 is no longer a corner of q0, so q0 has no value for it; p0 is still a corner and
         // keeps its value.
         EXPECT_EQ(c.op->pointVPGet(c.st(), c.p(1), c.q(0), &v), 0);
         EXPECT_EQ(c.op->pointVPGet(c.st(), c.p(0), c.q(0), &v), 1);
     }},
    {"set_polygon_tag",
     [](Ctx &c) {
         // Setting the smoothing-group tag returns 1 and replaces its value.
         EXPECT_EQ(c.op->polySetTag(c.st(), c.q(0), VH_PTAG_SMGP, "7"), 1);
         EXPECT_STREQ(c.op->polyGetTag(c.st(), c.q(0), VH_PTAG_SMGP), "7");
         // Setting the SURF tag changes the surface that polyInfo reports.
         EXPECT_EQ(c.op->polySetTag(c.st(), c.q(0), VH_PTAG_SURF, "Other"), 1);
         EXPECT_STREQ(c.op->polyInfo(c.st(), c.q(0))->surface, "Other");
         // A null value removes the tag, after which it reads as null.
         EXPECT_EQ(c.op->polySetTag(c.st(), c.q(0), VH_PTAG_SMGP, nullptr), 1);
         EXPECT_EQ(c.op->polyGetTag(c.st(), c.q(0), VH_PTAG_SMGP), nullptr);
     }},
    {"get_polygon_tag",
     [](Ctx &c) {
         EXPECT_STREQ(c.op->polyGetTag(c.st(), c.q(1), VH_PTAG_SMGP), "1");
         // The SURF tag reads back the polygon's surface name.
         EXPECT_STREQ(c.op->polyGetTag(c.st(), c.q(1), VH_PTAG_SURF), "Skin");
         // No PART tag is set on q1 and no smoothing group on the background polygon, so both read
         // as null.
         EXPECT_EQ(c.op->polyGetTag(c.st(), c.q(1), VH_ID4('P', 'A', 'R', 'T')), nullptr);
         EXPECT_EQ(c.op->polyGetTag(c.st(), c.sc.bg.polygons[0], VH_PTAG_SMGP), nullptr);
     }},
    {"select_vertex_map",
     [](Ctx &c) {
         // Selecting by type and name returns a handle and makes that map current.
         VhVMapHandle h = c.op->selectVMap(c.st(), nullptr, VH_VMAP_TXUV, "UV");
         ASSERT_NE(h, nullptr);
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_WGHT, "Edge Weight");
         // A handle with no name selects the same map again, so UV is current once more for the
         // read below.
         EXPECT_EQ(c.op->selectVMap(c.st(), h, VH_VMAP_TXUV, nullptr), h); // by handle
         float uv[2];
         EXPECT_EQ(c.op->pointVGet(c.st(), c.p(2), uv), 1);
         EXPECT_FLOAT_EQ(uv[0], 1.0f);
         // A miss returns null and leaves no map current, so the next read fails.
         EXPECT_EQ(c.op->selectVMap(c.st(), nullptr, VH_VMAP_TXUV, "Absent"), nullptr);
         EXPECT_EQ(c.op->pointVGet(c.st(), c.p(2), uv), 0); // nothing current
     }},
    {"get_point_vertex_map_value",
     [](Ctx &c) {
         float uv[2];
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_TXUV, "UV");
         // p3's UV is (0, 1).
         ASSERT_EQ(c.op->pointVGet(c.st(), c.p(3), uv), 1);
         EXPECT_FLOAT_EQ(uv[0], 0.0f);
         EXPECT_FLOAT_EQ(uv[1], 1.0f);
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_WGHT, "Edge Weight"); // per-polygon only
         EXPECT_EQ(c.op->pointVGet(c.st(), c.p(3), uv), 0);
     }},
    {"get_per_polygon_vertex_map_value",
     [](Ctx &c) {
         float uv[2];
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_TXUV, "UV");
         // q1 holds a seam value for p4, (1.5, 1), that differs from the point's own UV.
         ASSERT_EQ(c.op->pointVPGet(c.st(), c.p(4), c.q(1), uv), 1);
         EXPECT_FLOAT_EQ(uv[0], 1.5f);
         EXPECT_FLOAT_EQ(uv[1], 1.0f);
         EXPECT_EQ(c.op->pointVPGet(c.st(), c.p(4), c.q(0), uv), 0); // no fallback to the point value
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_WGHT, "Edge Weight");
         const VhPointID *cs;
         // The corners are copied out before the loop, which makes host calls between reads.
         int n = c.op->polyPointList(c.st(), c.q(0), &cs);
         std::vector<VhPointID> corners(cs, cs + n);
         for (int k = 0; k < n; ++k) {
             float w;
             ASSERT_EQ(c.op->pointVPGet(c.st(), corners[k], c.q(0), &w), 1);
             // q0's weights go up by an eighth per corner: 0.125 at the first corner, 0.5 at the
             // fourth.
             EXPECT_FLOAT_EQ(w, (k + 1) / 8.0f);
         }
     }},
    {"set_per_polygon_vertex_map_value",
     [](Ctx &c) {
         float v[2] = {9, 8};
         // Writing returns 1 and the value reads back at once.
         EXPECT_EQ(c.op->pointVPSet(c.st(), c.p(0), c.q(0), VH_VMAP_TXUV, "UV", 2, v), 1);
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_TXUV, "UV");
         float got[2];
         ASSERT_EQ(c.op->pointVPGet(c.st(), c.p(0), c.q(0), got), 1);
         EXPECT_FLOAT_EQ(got[1], 8.0f);
         // Null values clear the per-polygon value; the read then returns 0.
         EXPECT_EQ(c.op->pointVPSet(c.st(), c.p(0), c.q(0), VH_VMAP_TXUV, "UV", 2, nullptr), 1);
         EXPECT_EQ(c.op->pointVPGet(c.st(), c.p(0), c.q(0), got), 0);
         // A new map is made at its first write; a clear makes none.
         EXPECT_EQ(c.op->pointVPSet(c.st(), c.p(0), c.q(0), VH_VMAP_RGB, "Gone", 3, nullptr), 1);
         EXPECT_EQ(c.op->vMapExists(c.st(), "Gone", VH_VMAP_RGB), 0);
         float rgb[3] = {0.1f, 0.2f, 0.3f};
         EXPECT_EQ(c.op->pointVPSet(c.st(), c.p(0), c.q(0), VH_VMAP_RGB, "Tint", 3, rgb), 1);
         EXPECT_EQ(c.op->vMapExists(c.st(), "Tint", VH_VMAP_RGB), 1);
     }},
    {"set_point_vertex_map_value",
     [](Ctx &c) {
         float w = 0.5f;
         // A new name makes a second weight map beside Edge Weight, so the count of WGHT maps is
         // 2.
         EXPECT_EQ(c.op->pointVSet(c.st(), c.p(2), VH_VMAP_WGHT, "Weight", 1, &w), 1);
         EXPECT_EQ(c.sc.store.vmapCount(VH_VMAP_WGHT), 2);
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_WGHT, "Weight");
         float got = 0;
         ASSERT_EQ(c.op->pointVGet(c.st(), c.p(2), &got), 1);
         EXPECT_FLOAT_EQ(got, 0.5f);
         // Null values clear the point's value and return 1; the read then returns 0.
         EXPECT_EQ(c.op->pointVSet(c.st(), c.p(2), VH_VMAP_WGHT, "Weight", 1, nullptr), 1);
         EXPECT_EQ(c.op->pointVGet(c.st(), c.p(2), &got), 0);
         float rgba[4] = {1, 0, 0, 0.5f};
         // Writes to new RGBA and MNVW maps, of four and one components, succeed too.
         EXPECT_EQ(c.op->pointVSet(c.st(), c.p(2), VH_VMAP_RGBA, "Paint", 4, rgba), 1);
         float mnvw = 1e19f;
         EXPECT_EQ(c.op->pointVSet(c.st(), c.p(2), VH_VMAP_MNVW, "base", 1, &mnvw), 1);
     }},
    {"set_current_vertex_map_value",
     [](Ctx &c) {
         // A lookup with a matching dimension also makes UV the current map for the writes below.
         ASSERT_NE(c.op->vMapLookup(c.st(), "UV", VH_VMAP_TXUV, 2), nullptr);
         float v[2] = {3, 4}, got[2];
         // With no polygon the current map gets a point value, which pointVGet then reads.
         EXPECT_EQ(c.op->pointVSetCurrent(c.st(), c.p(5), nullptr, v), 1);
         EXPECT_EQ(c.op->pointVGet(c.st(), c.p(5), got), 1);
         EXPECT_FLOAT_EQ(got[0], 3.0f);
         // With q1 given, the write goes to q1's per-polygon value for p5; null values then clear
         // it.
         EXPECT_EQ(c.op->pointVSetCurrent(c.st(), c.p(5), c.q(1), v), 1);
         EXPECT_EQ(c.op->pointVPGet(c.st(), c.p(5), c.q(1), got), 1);
         EXPECT_EQ(c.op->pointVSetCurrent(c.st(), c.p(5), c.q(1), nullptr), 1);
         EXPECT_EQ(c.op->pointVPGet(c.st(), c.p(5), c.q(1), got), 0);
     }},
    {"values_of_another_dimension",
     [](Ctx &c) {
         // A write fills the map's components from those given, the rest 0;
         // a read answers the map's dimension whatever the caller expects.
         // (Only the first of `one` is given: the host must not read the second.)
         float rgb[3] = {0.25f, 0.5f, 0.75f}, one[2] = {0.125f, 7.0f};
         EXPECT_EQ(c.op->pointVSet(c.st(), c.p(2), VH_VMAP_TXUV, "UV", 3, rgb), 1);
         EXPECT_EQ(c.op->pointVPSet(c.st(), c.p(4), c.q(1), VH_VMAP_TXUV, "UV", 1, one), 1);
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_TXUV, "UV");
         float got[4] = {9, 9, 9, 9};
         ASSERT_EQ(c.op->pointVGet(c.st(), c.p(2), got), 1);
         // UV stays two-dimensional: the third given component is dropped, and the read writes two
         // floats, leaving 9 in the rest.
         EXPECT_EQ(std::vector<float>(got, got + 4), (std::vector<float>{0.25f, 0.5f, 9, 9}));
         ASSERT_EQ(c.op->pointVPGet(c.st(), c.p(4), c.q(1), got), 1);
         // One component given: the second is filled with 0, not read from one[1].
         EXPECT_EQ(std::vector<float>(got, got + 4), (std::vector<float>{0.125f, 0, 9, 9}));
         EXPECT_EQ(c.sc.store.vmapDimension(VH_VMAP_TXUV, "UV"), 2);
     }},
    {"per_polygon_value_of_a_point_that_is_no_corner",
     [](Ctx &c) {
         // Not there to read, and nothing to clear: both are no mistake.
         c.op->selectVMap(c.st(), nullptr, VH_VMAP_TXUV, "UV");
         float uv[2];
         // p2 is not a corner of q0.
         EXPECT_EQ(c.op->pointVPGet(c.st(), c.p(2), c.q(0), uv), 0);
         EXPECT_EQ(c.op->pointVPSet(c.st(), c.p(2), c.q(0), VH_VMAP_TXUV, "UV", 2, nullptr), 1);
     }},
    {"vertex_map_lookup",
     [](Ctx &c) {
         EXPECT_NE(c.op->vMapLookup(c.st(), "UV", VH_VMAP_TXUV, 2), nullptr);
         // A lookup asking for another dimension misses and returns null.
         EXPECT_EQ(c.op->vMapLookup(c.st(), "UV", VH_VMAP_TXUV, 3), nullptr);
         float uv[2];
         EXPECT_EQ(c.op->pointVGet(c.st(), c.p(1), uv), 0); // nothing current after a miss
         // A name found under another type misses too.
         EXPECT_EQ(c.op->vMapLookup(c.st(), "UV", VH_VMAP_WGHT, 2), nullptr);
     }},
    {"vertex_map_presence",
     [](Ctx &c) {
         // Presence asks for name and type together, so Edge Weight is not found as a UV map.
         EXPECT_EQ(c.op->vMapExists(c.st(), "UV", VH_VMAP_TXUV), 1);
         EXPECT_EQ(c.op->vMapExists(c.st(), "Edge Weight", VH_VMAP_WGHT), 1);
         EXPECT_EQ(c.op->vMapExists(c.st(), "Edge Weight", VH_VMAP_TXUV), 0);
     }},
    {"edge_polygons",
     [](Ctx &c) {
         const VhPolygonID *list;
         // The shared edge lists q0, then q1.
         ASSERT_EQ(c.op->edgePolys(c.st(), editExtras().edgeFind(c.st(), c.p(1), c.p(4)), &list), 2);
         EXPECT_EQ(list[0], c.q(0));
         EXPECT_EQ(list[1], c.q(1));
         // The side p0 to p3 belongs to q0 alone.
         ASSERT_EQ(c.op->edgePolys(c.st(), editExtras().edgeFind(c.st(), c.p(0), c.p(3)), &list), 1);
         EXPECT_EQ(list[0], c.q(0));
     }},
    {"point_edges",
     [](Ctx &c) {
         const VhEdgeID *list;
         // p4 has three edges, to p3, p1 and p5; each edge found must have p4 at one end.
         int n = c.op->pointEdges(c.st(), c.p(4), &list);
         ASSERT_EQ(n, 3);
         std::vector<VhEdgeID> edges(list, list + n);
         for (VhEdgeID e : edges) {
             VhPointID a = c.op->edgePoint1(c.st(), e), b = c.op->edgePoint2(c.st(), e);
             EXPECT_TRUE(a == c.p(4) || b == c.p(4));
         }
     }},
    {"polygon_points",
     [](Ctx &c) {
         const VhPointID *list;
         // The host's list matches the store's corner list entry for entry.
         ASSERT_EQ(c.op->polyPointList(c.st(), c.q(1), &list), 4);
         EXPECT_EQ(collectIds(list, 4), c.sc.store.polygonCorners(c.q(1)));
     }},
    {"edge_points",
     [](Ctx &c) {
         // The edge keeps the direction of the side that made it: p4 to p1 in q0.
         VhEdgeID e = editExtras().edgeFind(c.st(), c.p(1), c.p(4));
         EXPECT_EQ(c.op->edgePoint1(c.st(), e), c.p(4));
         EXPECT_EQ(c.op->edgePoint2(c.st(), e), c.p(1));
     }},
    {"find_edge",
     [](Ctx &c) {
         // Finding is symmetric in its two points; p0 and p5 share no polygon side, so there is no
         // edge.
         EXPECT_EQ(editExtras().edgeFind(c.st(), c.p(4), c.p(1)), editExtras().edgeFind(c.st(), c.p(1), c.p(4)));
         EXPECT_EQ(editExtras().edgeFind(c.st(), c.p(0), c.p(5)), nullptr);
     }},
    {"layers_of_elements",
     [](Ctx &c) {
         // Points, polygons and edges report their layers, 1 for foreground and 2 for background.
         EXPECT_EQ(c.op->pointLayer(c.st(), c.p(0)), 1);
         EXPECT_EQ(c.op->pointLayer(c.st(), c.sc.bg.points[0]), 2);
         EXPECT_EQ(c.op->polyLayer(c.st(), c.q(0)), 1);
         EXPECT_EQ(c.op->polyLayer(c.st(), c.sc.bg.polygons[0]), 2);
         EXPECT_EQ(c.op->edgeLayer(c.st(), editExtras().edgeFind(c.st(), c.p(0), c.p(1))), 1);
         VhPointID b0 = c.sc.bg.points[0], b1 = c.sc.bg.points[1];
         EXPECT_EQ(c.op->edgeLayer(c.st(), editExtras().edgeFind(c.st(), b0, b1)), 2);
     }},
    {"set_layer",
     [](Ctx &c) {
         // The build starts on layer 1; layer 3 is defined first, then made current.
         EXPECT_EQ(editExtras().currentLayer(c.st()), 1);
         c.sc.store.defineLayer(3, true, "third");
         EXPECT_EQ(c.op->setLayer(c.st(), 3), 1);
         EXPECT_EQ(editExtras().currentLayer(c.st()), 3);
         double at[3] = {0, 0, 0};
         // New points and polygons go to the current layer, now 3.
         VhPointID id = c.op->addPoint(c.st(), at);
         EXPECT_EQ(c.op->pointLayer(c.st(), id), 3);
         VhPointID one[1] = {id};
         EXPECT_EQ(c.op->polyLayer(c.st(), c.op->addPoly(c.st(), VH_POLY_FACE, nullptr, nullptr, 1, one)), 3);
     }},
    {"polygon_user_data",
     [](Ctx &c) {
         // polyUserData returns the same block as polyInfo.
         void *ud = c.op->polyUserData(c.st(), c.q(0));
         ASSERT_NE(ud, nullptr);
         EXPECT_EQ(ud, c.op->polyInfo(c.st(), c.q(0))->userData);
         std::memset(ud, 0x5C, VH_POLY_USERDATA_BYTES);
         // Reading byte 95 back assumes the block is at least 96 bytes long.
         EXPECT_EQ(static_cast<unsigned char *>(c.op->polyUserData(c.st(), c.q(0)))[95], 0x5C);
         // Background polygons get user data too.
         EXPECT_NE(c.op->polyUserData(c.st(), c.sc.bg.polygons[0]), nullptr);
     }},
    {"point_user_data",
     [](Ctx &c) {
         // Blocks start each build with the fill pattern, in both layer sets.
         auto *ud = static_cast<unsigned char *>(c.op->pointInfo(c.st(), c.sc.bg.points[3])->userData);
         ASSERT_NE(ud, nullptr);
         for (int k = 0; k < VH_POINT_USERDATA_BYTES; ++k) EXPECT_EQ(ud[k], kUserDataFill);
         std::memset(ud, 0, VH_POINT_USERDATA_BYTES);
         // Asking again gives the same block, so the zeros written stay where the host looks.
         EXPECT_EQ(ud, c.op->pointInfo(c.st(), c.sc.bg.points[3])->userData);
     }},
};

// Runs each row of kCases as its own test, named by the row.
class MeshOpTest : public ::testing::TestWithParam<OpCase> {};

TEST_P(MeshOpTest, RunsCleanInABuild)
{
    // Each row gets a fresh scene and a build of its own, so no row sees another's changes.
    SmallScene sc;
    VhMeshEditOp *op = sc.store.beginBuild();
    ASSERT_NE(op, nullptr);
    Ctx c{sc, op};
    GetParam().run(c);
    // Every build ends with one done call; the row that tests done has made it already.
    if (sc.store.lastBuild().doneCount == 0) op->done(op->state, 0, 0);
    // endBuild fails if the build noted a violation, and the list of violations is printed.
    EXPECT_TRUE(sc.store.endBuild()) << violationList(sc.store);
    EXPECT_EQ(checkMeshInvariants(sc.store), std::vector<std::string>());
    // Invariants must hold both after endBuild and after the build is accepted.
    sc.store.accept();
    EXPECT_EQ(checkMeshInvariants(sc.store), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, MeshOpTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OpCase> &i) { return std::string(i.param.name); });

} // namespace
} // namespace vhmesh

namespace vhmesh {
namespace {

TEST(MeshOps, UserDataStaysPutWhileTheMeshGrows)
{
    SmallScene sc;
    VhMeshEditOp *op = sc.store.beginBuild();
    // The point's and the polygon's user-data pointers are taken before the mesh grows.
    void *ud = op->pointInfo(op->state, sc.p(0))->userData;
    void *pd = op->polyUserData(op->state, sc.q(0));
    std::memset(ud, 0x33, VH_POINT_USERDATA_BYTES);
    double at[3] = {0, 0, 0};
    // Twenty thousand new points force the store to grow many times over.
    for (int i = 0; i < 20000; ++i) op->addPoint(op->state, at);
    // Both blocks are still at the same address after the growth.
    EXPECT_EQ(op->pointInfo(op->state, sc.p(0))->userData, ud);
    EXPECT_EQ(op->polyUserData(op->state, sc.q(0)), pd);
    // The contents stay too; reading byte 31 assumes a point block of at least 32 bytes.
    EXPECT_EQ(static_cast<unsigned char *>(ud)[31], 0x33);
    // The build is closed with done before endBuild, as in the runner.
    op->done(op->state, 0, 0);
    EXPECT_TRUE(sc.store.endBuild());
}

} // namespace
} // namespace vhmesh
