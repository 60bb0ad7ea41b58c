// VRK Topology's kernels on their own: the pieces of one segment's
// cross-section (split where their depth lines cross, hidden ones removed,
// the rest turned into stroke points) and the screen grid that finds the
// background polygons near a segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "mesh_store.h"
#include "tools/knife_topology/topology/topology_cells.h"
#include "tools/knife_topology/topology/topology_records.h"
#include "tools/knife_topology/topology/topology_strokes.h"

namespace {

using namespace topology_tool;

// A piece of polygon `poly` from (x0, depth z0) to (x1, z1). Its chord runs
// from (x0, 0, z0) to (x1, 0, z1), so its 3-D points show where it lies.
// `along`: the chord is a side of the polygon.
struct PieceRow {
    uintptr_t poly;
    double x0, z0, x1, z1;
    bool along = false;
};

// A stroke point on polygon `poly` at (x, 0, z).
struct StrokePoint {
    uintptr_t poly;
    double x, z;
};

VhPolygonID polygonId(uintptr_t n) { return reinterpret_cast<VhPolygonID>(n); }

// A tool record holding pieces (and strokes), freed at the end.
struct Record {
    std::unique_ptr<TopologyToolState> st{new TopologyToolState()};

    explicit Record(const std::vector<PieceRow> &pieces)
    {
        for (const PieceRow &p : pieces) {
            CrossEdge *e = add1NewCrossEdge(st.get());
            e->polygon = polygonId(p.poly);
            e->x0 = p.x0;
            e->x1 = p.x1;
            e->z0 = p.z0;
            e->z1 = p.z1;
            e->slope = (p.z1 - p.z0) / (p.x1 - p.x0);
            e->zMin = std::min(p.z0, p.z1);
            e->zMax = std::max(p.z0, p.z1);
            e->p0 = 0;
            e->p1 = 1;
            const double a[3] = {p.x0, 0, p.z0}, b[3] = {p.x1, 0, p.z1};
            std::copy(a, a + 3, e->chordStart);
            std::copy(b, b + 3, e->chordEnd);
            e->alongSide = p.along;
        }
    }
    ~Record()
    {
        destroyAllCrossEdges(st.get());
        destroyAllStrokeData(st.get());
    }

    // The pieces left, by polygon and x0.
    std::vector<PieceRow> pieces() const
    {
        std::vector<PieceRow> out;
        for (const CrossEdge *e = st->firstEdge; e; e = e->next)
            out.push_back({reinterpret_cast<uintptr_t>(e->polygon), e->x0, e->z0, e->x1, e->z1, e->alongSide != 0});
        std::sort(out.begin(), out.end(), [](const PieceRow &a, const PieceRow &b) {
            return a.poly != b.poly ? a.poly < b.poly : a.x0 < b.x0;
        });
        return out;
    }

    // The strokes: per stroke its points.
    std::vector<std::vector<StrokePoint>> strokes() const
    {
        std::vector<std::vector<StrokePoint>> out;
        for (const SketchStroke *s = st->firstStroke; s; s = s->next) {
            out.emplace_back();
            for (const LineStroke *p = s->first; p; p = p->next)
                out.back().push_back({reinterpret_cast<uintptr_t>(p->polygon), p->pos[0], p->pos[2]});
        }
        return out;
    }
};

void expectPieces(const std::vector<PieceRow> &got, const std::vector<PieceRow> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].poly, want[i].poly) << i;
        EXPECT_NEAR(got[i].x0, want[i].x0, 1e-12) << i;
        EXPECT_NEAR(got[i].z0, want[i].z0, 1e-12) << i;
        EXPECT_NEAR(got[i].x1, want[i].x1, 1e-12) << i;
        EXPECT_NEAR(got[i].z1, want[i].z1, 1e-12) << i;
        EXPECT_EQ(got[i].along, want[i].along) << i;
    }
}

// Pieces whose depth lines cross inside both x ranges are cut there (parts
// not longer than 2e-6 go; parts of a piece along a side are along it too);
// pieces that run parallel, meet only at an end or lie at separate depths
// stay whole.
TEST(TopologyPieces, SplitWhereDepthLinesCross)
{
    struct Case {
        const char *name;
        std::vector<PieceRow> in, want;
    } const cases[] = {
        {"crossing",
         {{1, 0, 1, 1, 2}, {2, 0, 2, 1, 1}},
         {{1, 0, 1, 0.5, 1.5}, {1, 0.5, 1.5, 1, 2}, {2, 0, 2, 0.5, 1.5}, {2, 0.5, 1.5, 1, 1}}},
        {"crossing a piece along a side",
         {{1, 0, 1, 1, 2, true}, {2, 0, 2, 1, 1}},
         {{1, 0, 1, 0.5, 1.5, true}, {1, 0.5, 1.5, 1, 2, true}, {2, 0, 2, 0.5, 1.5}, {2, 0.5, 1.5, 1, 1}}},
        {"crossing in a shorter piece",
         {{1, 0, 1, 1, 2}, {2, 0.25, 2, 0.75, 1}},
         {{1, 0, 1, 0.5, 1.5}, {1, 0.5, 1.5, 1, 2}, {2, 0.25, 2, 0.5, 1.5}, {2, 0.5, 1.5, 0.75, 1}}},
        {"crossing 1e-6 from the start",
         {{1, 0, 0, 1, 1}, {2, 0, 2e-6, 1, 2e-6 - 1}},
         {{1, 1e-6, 1e-6, 1, 1}, {2, 1e-6, 1e-6, 1, 2e-6 - 1}}},
        {"parallel", {{1, 0, 1, 1, 2}, {2, 0, 1.5, 1, 2.5}}, {{1, 0, 1, 1, 2}, {2, 0, 1.5, 1, 2.5}}},
        {"meeting at an end", {{1, 0, 1, 1, 2}, {2, 1, 2, 2, 1}}, {{1, 0, 1, 1, 2}, {2, 1, 2, 2, 1}}},
        {"depths apart", {{1, 0, 1, 1, 1.1}, {2, 0, 3, 1, 2}}, {{1, 0, 1, 1, 1.1}, {2, 0, 3, 1, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record r(c.in);
        splitCrossingPieces(r.st.get());
        expectPieces(r.pieces(), c.want);
    }
}

// A piece behind another loses what the nearer one covers (what stays of a
// piece along a side is along it); pieces on one plane that touch or
// overlap by a rounding error both stay (the overlap goes); split pieces
// keep their visible halves.
TEST(TopologyPieces, HiddenPartsAreRemoved)
{
    struct Case {
        const char *name;
        std::vector<PieceRow> in, want;
    } const cases[] = {
        {"behind, same range", {{1, 0, 2, 1, 2}, {2, 0, 1, 1, 1}}, {{2, 0, 1, 1, 1}}},
        {"in front, same range", {{1, 0, 1, 1, 1}, {2, 0.2, 2, 0.8, 2}}, {{1, 0, 1, 1, 1}}},
        {"behind a narrower piece",
         {{1, 0, 2, 1, 2}, {2, 0.4, 1, 0.6, 1}},
         {{1, 0, 2, 0.4, 2}, {1, 0.6, 2, 1, 2}, {2, 0.4, 1, 0.6, 1}}},
        {"along a side, behind a narrower piece",
         {{1, 0, 2, 1, 2, true}, {2, 0.4, 1, 0.6, 1}},
         {{1, 0, 2, 0.4, 2, true}, {1, 0.6, 2, 1, 2, true}, {2, 0.4, 1, 0.6, 1}}},
        {"touching on one plane",
         {{1, 0, 0, 0.5, 0.5}, {2, 0.5, 0.5, 1, 1}},
         {{1, 0, 0, 0.5, 0.5}, {2, 0.5, 0.5, 1, 1}}},
        {"overlapping by a rounding error",
         {{1, 0, 0, 0.5 + 1e-12, 0.5 + 1e-12}, {2, 0.5, 0.5, 1, 1}},
         {{1, 0, 0, 0.5, 0.5}, {2, 0.5, 0.5, 1, 1}}},
        {"crossing", {{1, 0, 1, 1, 2}, {2, 0, 2, 1, 1}}, {{1, 0, 1, 0.5, 1.5}, {2, 0.5, 1.5, 1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record r(c.in);
        splitCrossingPieces(r.st.get());
        setPieceNormals(r.st.get());
        removeHiddenPieces(r.st.get());
        expectPieces(r.pieces(), c.want);
    }
}

// The visible pieces become stroke points in x order: the first continues
// the current stroke when it starts on the polygon of the stroke's last
// point or within 2e-6 of it (the last point moving halfway to it), else
// starts a stroke; a gap between pieces starts another.
TEST(TopologyPieces, VisiblePiecesBecomeStrokePoints)
{
    using Stroke = std::vector<StrokePoint>;
    struct Case {
        const char *name;
        Stroke current; // the current stroke's points, may be empty
        std::vector<PieceRow> pieces;
        std::vector<Stroke> want;
    } const cases[] = {
        {"touching pieces", {}, {{2, 0.5, 1, 1, 1}, {1, 0, 1, 0.5, 1}}, {{{1, 0, 1}, {2, 0.5, 1}, {2, 1, 1}}}},
        {"a gap", {}, {{1, 0, 1, 0.4, 1}, {2, 0.6, 1, 1, 1}}, {{{1, 0, 1}, {1, 0.4, 1}}, {{2, 0.6, 1}, {2, 1, 1}}}},
        {"a step in depth",
         {},
         {{1, 0, 1, 0.5, 1}, {2, 0.5, 2, 1, 2}},
         {{{1, 0, 1}, {1, 0.5, 1}}, {{2, 0.5, 2}, {2, 1, 2}}}},
        {"continuing on the same polygon",
         {{9, -1, 1}, {1, 0, 1}},
         {{1, 0, 1.1, 1, 1.1}},
         {{{9, -1, 1}, {1, 0, 1.05}, {1, 1, 1.1}}}},
        {"continuing at the same spot",
         {{9, -1, 1}, {9, 0, 1}},
         {{2, 0, 1 + 1e-6, 1, 1}},
         {{{9, -1, 1}, {2, 0, 1 + 5e-7}, {2, 1, 1}}}},
        {"starting elsewhere",
         {{9, -1, 5}, {9, 0, 5}},
         {{2, 0, 1, 1, 1}},
         {{{9, -1, 5}, {9, 0, 5}}, {{2, 0, 1}, {2, 1, 1}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record r(c.pieces);
        if (!c.current.empty()) {
            SketchStroke *s = add1NewStroke(r.st.get());
            for (const StrokePoint &p : c.current) {
                const double at[3] = {p.x, 0, p.z};
                add1NewLineStroke(s, polygonId(p.poly), at);
            }
            r.st->currentStroke = s;
        }
        layPiecesOnStrokes(r.st.get());
        const std::vector<Stroke> got = r.strokes();
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), c.want[i].size()) << "stroke " << i;
            for (size_t k = 0; k < got[i].size(); ++k) {
                EXPECT_EQ(got[i][k].poly, c.want[i][k].poly) << "stroke " << i << " point " << k;
                EXPECT_NEAR(got[i][k].x, c.want[i][k].x, 1e-12) << "stroke " << i << " point " << k;
                EXPECT_NEAR(got[i][k].z, c.want[i][k].z, 1e-12) << "stroke " << i << " point " << k;
            }
        }
    }
}

// The erase search: the stroke passing nearest the cursor on the screen
// within the radius, the earlier one of two at the same distance; lines seen
// end-on are passed over.
TEST(TopologyStrokes, SearchNearStrokeTakesTheNearestAndTheEarlierOnATie)
{
    struct Case {
        const char *name;
        std::vector<std::vector<std::vector<double>>> strokes; // points (x, y, z)
        double radius;
        int want; // index of the stroke found, -1 none
    } const cases[] = {
        {"the nearer", {{{-1, 2, 0}, {1, 2, 0}}, {{-1, -1, 0}, {1, -1, 0}}}, 8, 1},
        {"a tie", {{{-1, 1, 0}, {1, 1, 0}}, {{1, 1, 5}, {-1, 1, 5}}}, 8, 0},
        {"a tie, the other way round", {{{1, 1, 5}, {-1, 1, 5}}, {{-1, 1, 0}, {1, 1, 0}}}, 8, 0},
        {"beyond a line's end", {{{3, 0, 0}, {5, 0, 0}}}, 3.5, 0},
        {"just outside the radius", {{{-1, 2, 0}, {1, 2, 0}}}, 2, -1},
        {"seen end-on only", {{{0, 0.5, 0}, {0, 0.5, 3}}}, 8, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record r({});
        std::vector<SketchStroke *> made;
        for (const auto &points : c.strokes) {
            made.push_back(add1NewStroke(r.st.get()));
            for (const auto &p : points) add1NewLineStroke(made.back(), polygonId(1), p.data());
        }
        // Screen frame: x right, y up, looking down z; cursor at the origin.
        const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
        std::copy(X, X + 3, r.st->X);
        std::copy(Y, Y + 3, r.st->Y);
        std::copy(Z, Z + 3, r.st->Z);
        const SketchStroke *found = searchNearStroke(r.st.get(), c.radius);
        EXPECT_EQ(found, c.want < 0 ? nullptr : made[c.want]);
    }
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

// n strokes tangent to a circle on a flat background, each crossing its two
// neighbours and no other: one closed cell of n corners inside. It becomes a
// polygon facing like the background when n is 3 to 63, nothing when n is
// 64; whichever way the strokes run.
TEST(TopologyCells, OneCellOf3To63CornersBecomesAPolygon)
{
    struct Case {
        int n;
        bool alternate; // every other stroke runs the other way
        size_t polygons;
    } const cases[] = {{3, false, 1},  {4, true, 1},  {12, false, 1}, {12, true, 1},
                       {63, false, 1}, {63, true, 1}, {64, false, 0}, {64, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + (c.alternate ? " alternating" : ""));
        vhmesh::MeshStore store;
        store.defineLayer(2, false);
        vhmesh::FixtureOptions o;
        o.layer = 2;
        o.origin[0] = o.origin[2] = -10;
        const VhPolygonID plane = vhmesh::buildGrid(store, 1, 1, 20, o).polygons[0];

        Record r({});
        const double h = 1.5 * std::tan(M_PI / c.n);
        for (int i = 0; i < c.n; ++i) {
            const double a = 2 * M_PI * i / c.n;
            const double centre[3] = {std::cos(a), 0, std::sin(a)}, along[3] = {-std::sin(a), 0, std::cos(a)};
            double from[3], to[3];
            for (int k = 0; k < 3; ++k) {
                from[k] = centre[k] - h * along[k];
                to[k] = centre[k] + h * along[k];
            }
            if (c.alternate && (i & 1)) std::swap(from, to);
            SketchStroke *s = add1NewStroke(r.st.get());
            add1NewLineStroke(s, plane, from);
            add1NewLineStroke(s, plane, to);
        }
        VhMeshEditOp *op = store.beginBuild();
        ASSERT_NE(op, nullptr);
        rebuildCrossings(r.st.get(), op);
        makeMeshes(r.st.get(), op, nullptr);
        op->done(op->state, 0, 0);
        store.endBuild();
        EXPECT_TRUE(store.violations().empty());

        const std::vector<VhPolygonID> made = store.polygons(VH_LAYERS_FG);
        ASSERT_EQ(made.size(), c.polygons);
        EXPECT_EQ(store.pointCount(VH_LAYERS_FG), c.polygons * c.n);
        if (made.empty()) continue;
        EXPECT_EQ(store.polygonCorners(made[0]).size(), (size_t)c.n);
        double n[3];
        ASSERT_TRUE(store.polygonNormal(made[0], n));
        EXPECT_GT(n[1], 0.999);
    }
}

// ---------------------------------------------------------------------------
// Screen grid
// ---------------------------------------------------------------------------

struct P2 {
    double u, v;
};

double cross2(P2 o, P2 a, P2 b) { return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u); }

bool segmentsMeet(P2 a, P2 b, P2 c, P2 d)
{
    const double d1 = cross2(a, b, c), d2 = cross2(a, b, d), d3 = cross2(c, d, a), d4 = cross2(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    auto on = [](P2 p, P2 q, P2 r) {
        return cross2(p, q, r) == 0 && std::min(p.u, q.u) <= r.u && r.u <= std::max(p.u, q.u) &&
               std::min(p.v, q.v) <= r.v && r.v <= std::max(p.v, q.v);
    };
    return on(a, b, c) || on(a, b, d) || on(c, d, a) || on(c, d, b);
}

// A convex polygon (either winding) and a segment share a point.
bool convexMeetsSegment(const std::vector<P2> &poly, P2 a, P2 b)
{
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i)
        if (segmentsMeet(poly[i], poly[(i + 1) % n], a, b)) return true;
    bool pos = false, neg = false;
    for (size_t i = 0; i < n; ++i) {
        const double c = cross2(poly[i], poly[(i + 1) % n], a);
        pos = pos || c > 0;
        neg = neg || c < 0;
    }
    return !(pos && neg);
}

// The grid lists every polygon facing along Z whose outline, seen along Z,
// meets the segment (and lists each once, in ascending order), for segments
// of every length and direction, in views along and across the axes. The
// background mixes a sphere, a grid and one large quad that covers many
// cells.
TEST(TopologyGrid, ListsEveryFacingPolygonTheSegmentMeets)
{
    vhmesh::MeshStore store;
    store.defineLayer(2, false);
    vhmesh::FixtureOptions o;
    o.layer = 2;
    vhmesh::buildUvSphere(store, 20, 10, 1.0, o);
    o.origin[0] = -1.5;
    o.origin[1] = -1.2;
    o.origin[2] = -1.5;
    vhmesh::buildGrid(store, 12, 12, 0.25, o);
    const double corners[4][3] = {{-3, -2, -3}, {-3, -2, 3}, {3, -2, 3}, {3, -2, -3}};
    std::vector<VhPointID> big;
    for (const auto &c : corners) big.push_back(store.addPoint(2, c));
    store.addPolygon(2, VH_POLY_FACE, big);

    VhMeshEditOp *op = store.beginBuild();
    ASSERT_NE(op, nullptr);
    BackgroundCache cache{};
    ASSERT_TRUE(buildBackgroundCache(&cache, op));
    op->done(op->state, 0, 0);
    store.endBuild();
    ASSERT_EQ(cache.numPolygons, 20 * 10 + 144 + 1);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-3.5, 3.5), unit(-1, 1);
    std::vector<std::vector<double>> directions = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
    for (int k = 0; k < 6; ++k) directions.push_back({unit(rng), unit(rng), unit(rng)});
    int met = 0;
    for (std::vector<double> Z : directions) {
        const double len = std::sqrt(Z[0] * Z[0] + Z[1] * Z[1] + Z[2] * Z[2]);
        for (double &z : Z) z /= len;
        SCOPED_TRACE("Z = (" + std::to_string(Z[0]) + ", " + std::to_string(Z[1]) + ", " + std::to_string(Z[2]) + ")");
        ASSERT_TRUE(ensureScreenGrid(&cache, Z.data()));
        // A plane basis of the test's own.
        double e[3] = {1, 0, 0};
        if (std::fabs(Z[0]) > 0.9) e[0] = 0, e[1] = 1;
        double U[3] = {Z[1] * e[2] - Z[2] * e[1], Z[2] * e[0] - Z[0] * e[2], Z[0] * e[1] - Z[1] * e[0]};
        const double ul = std::sqrt(U[0] * U[0] + U[1] * U[1] + U[2] * U[2]);
        for (double &u : U) u /= ul;
        const double V[3] = {Z[1] * U[2] - Z[2] * U[1], Z[2] * U[0] - Z[0] * U[2], Z[0] * U[1] - Z[1] * U[0]};
        auto project = [&](const double *p) {
            return P2{p[0] * U[0] + p[1] * U[1] + p[2] * U[2], p[0] * V[0] + p[1] * V[1] + p[2] * V[2]};
        };

        for (int s = 0; s < 300; ++s) {
            double a[3] = {coord(rng), coord(rng), coord(rng)}, b[3];
            const double reach = s % 3 == 0 ? 0.05 : s % 3 == 1 ? 0.6 : 6;
            for (int k = 0; k < 3; ++k) b[k] = s % 50 == 0 ? a[k] : a[k] + reach * unit(rng);
            ASSERT_TRUE(gatherGridCandidates(&cache.grid, a, b));
            const std::vector<int> listed(cache.grid.candidates, cache.grid.candidates + cache.grid.numCandidates);
            ASSERT_TRUE(std::is_sorted(listed.begin(), listed.end()));
            ASSERT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end());
            const P2 pa = project(a), pb = project(b);
            for (int i = 0; i < cache.numPolygons; ++i) {
                const BgPolygon &poly = cache.polygons[i];
                const double facing = poly.normal[0] * Z[0] + poly.normal[1] * Z[1] + poly.normal[2] * Z[2];
                if (facing > -kFacingEps) continue;
                std::vector<P2> outline;
                for (int c = 0; c < poly.numCorners; ++c)
                    outline.push_back(project(cache.points[cache.corners[poly.firstCorner + c]]));
                if (!convexMeetsSegment(outline, pa, pb)) continue;
                ++met;
                EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), i))
                    << "polygon " << i << ", segment " << s;
            }
        }
    }
    EXPECT_GT(met, 1000);
    freeBackgroundCache(&cache);
}

} // namespace
