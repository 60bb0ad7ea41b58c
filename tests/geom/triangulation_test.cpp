// Polygon triangulation: the ear-clipping workspace with its diagonal flips
// and quad pairing, the Knife's right-angle-first ear clipping, and the quad
// diagonal choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/geom/triangulation_cc.h"
#include "core/geom/triangulation_tcd.h"
#include "facet_checks.h"
#include "polygon_corpus.h"

namespace {

using corpus::Outline;
using facets::Facet;
using facets::Points;

// A polygon as the callers hand it over: 3-D corners, element handles that
// are distinct non-null pointers, and position pointers.
struct Loaded {
    Points pts;
    std::vector<void *> handles;
    std::vector<const double *> ptrs;
    explicit Loaded(Points p) : pts(std::move(p))
    {
        for (size_t i = 0; i < pts.size(); ++i) {
            handles.push_back(reinterpret_cast<void *>(0x1000 + 16 * i));
            ptrs.push_back(pts[i].data());
        }
    }
    int n() const { return (int)pts.size(); }
    const double (*raw() const)[3] { return reinterpret_cast<const double(*)[3]>(pts.data()); }
};

Points flat(const Outline &o) { return corpus::transformed(o, 0, false, false); }

void setXYFrame(double u[3], double v[3], double normal[3])
{
    u[0] = 1, u[1] = 0, u[2] = 0;
    v[0] = 0, v[1] = 1, v[2] = 0;
    normal[0] = 0, normal[1] = 0, normal[2] = 1;
}

struct Tcd {
    TCDTriangulationData w{};
    Tcd() { setXYFrame(w.axisU, w.axisV, w.normal); }
    ~Tcd() { destroyTCDTriangulationData(&w); }
    int load(const Loaded &p) { return createTCDTriangulationData(&w, p.handles.data(), p.raw(), p.n()); }
};

struct Cc {
    CCTriangulationData w{};
    Cc() { setXYFrame(w.axisU, w.axisV, w.normal); }
    ~Cc() { destroyCCTriangulationData(&w); }
    int load(const Loaded &p) { return createCCTriangulationData(&w, p.handles.data(), p.ptrs.data(), p.n()); }
};

// Self-overlapping: the outline winds in and its last side runs back over
// its fourth; after a few ears no corner of the rest is an ear.
Outline overlappingSpiral()
{
    return {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 2}, {2, 2}, {2, 1.5}, {0, 1.5}};
}

std::set<std::vector<int>> asSortedSets(const std::vector<Facet> &fs)
{
    std::set<std::vector<int>> out;
    for (Facet f : fs) {
        std::sort(f.begin(), f.end());
        out.insert(f);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Properties over the corpus, under every start offset (a sample of offsets
// for the large polygons), both orientations and a mirror.
// ---------------------------------------------------------------------------

struct Variant {
    int offset;
    bool reverse, mirror;
    std::string label() const
    {
        return "offset " + std::to_string(offset) + (reverse ? " reversed" : "") + (mirror ? " mirrored" : "");
    }
};

std::vector<Variant> variantsOf(int n)
{
    std::vector<int> offsets;
    if (n <= 64)
        for (int i = 0; i < n; ++i) offsets.push_back(i);
    else
        offsets = {0, 1, 2, n / 3, n / 2, n - 2, n - 1};
    std::vector<Variant> out;
    for (int o : offsets)
        for (bool r : {false, true})
            for (bool m : {false, true}) out.push_back({o, r, m});
    return out;
}

TEST(TcdTriangulationProperties, CorpusIsCoveredAfterEveryStep)
{
    Tcd t; // one workspace for every load, as the mesh builders use it
    for (const corpus::Shape &shape : corpus::allShapes()) {
        int n = (int)shape.pts.size();
        for (const Variant &v : variantsOf(n)) {
            Loaded p(corpus::transformed(shape.pts, v.offset, v.reverse, v.mirror));
            std::string what = shape.name + " " + v.label();
            SCOPED_TRACE(what);
            ASSERT_EQ(t.load(p), 1);
            int done = tcTriangulation(&t.w);
            if (shape.full) {
                ASSERT_EQ(done, 1);
            }
            std::vector<Facet> fs = facets::readTcd(t.w, p.pts, p.handles.data());
            EXPECT_EQ((int)fs.size() == n - 2, done == 1);
            facets::expectCover(p.pts, fs, done, "ear clipping");

            spinTDCTTrigons(&t.w);
            std::vector<Facet> flipped = facets::readTcd(t.w, p.pts, p.handles.data());
            EXPECT_EQ(flipped.size(), fs.size());
            facets::expectCover(p.pts, flipped, done, "flips");
            // Flipping runs until no diagonal wants to flip.
            spinTDCTTrigons(&t.w);
            EXPECT_EQ(facets::readTcd(t.w, p.pts, p.handles.data()), flipped);

            unTripleTDCTTrigons(&t.w);
            fs = facets::readTcd(t.w, p.pts, p.handles.data());
            int quads = 0;
            for (const Facet &f : fs) quads += f.size() == 4;
            EXPECT_EQ(fs.size() + quads, flipped.size());
            // A quad merged across the outline would lose an outline edge.
            facets::expectCover(p.pts, fs, done, "pairing");
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(CcTriangulationProperties, CorpusIsCovered)
{
    Cc t;
    for (const corpus::Shape &shape : corpus::allShapes()) {
        int n = (int)shape.pts.size();
        for (const Variant &v : variantsOf(n)) {
            Loaded p(corpus::transformed(shape.pts, v.offset, v.reverse, v.mirror));
            SCOPED_TRACE(shape.name + " " + v.label());
            ASSERT_EQ(t.load(p), 1);
            ccTriangulation(&t.w);
            std::vector<Facet> fs = facets::readCc(t.w, p.pts, p.handles.data());
            bool done = (int)fs.size() == n - 2;
            if (shape.full) {
                EXPECT_TRUE(done);
            }
            EXPECT_EQ(t.w.ringCount, done ? 3 : t.w.ringCount);
            facets::expectCover(p.pts, fs, done, "clipping");
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Where no ear is left the result is partial: both triangulators keep the
// triangles cut so far, which must still be sound pieces of the polygon.
TEST(TriangulationProperties, StuckRingKeepsSoundPartialResult)
{
    Tcd t;
    Cc c;
    int n = (int)overlappingSpiral().size();
    for (const Variant &v : variantsOf(n)) {
        Loaded p(corpus::transformed(overlappingSpiral(), v.offset, v.reverse, v.mirror));
        SCOPED_TRACE(v.label());
        ASSERT_EQ(t.load(p), 1);
        EXPECT_EQ(tcTriangulation(&t.w), 0);
        facets::expectCover(p.pts, facets::readTcd(t.w, p.pts, p.handles.data()), false, "ear clipping");
        spinTDCTTrigons(&t.w);
        unTripleTDCTTrigons(&t.w);
        facets::expectCover(p.pts, facets::readTcd(t.w, p.pts, p.handles.data()), false, "flips and pairing");

        ASSERT_EQ(c.load(p), 1);
        ccTriangulation(&c.w);
        std::vector<Facet> fs = facets::readCc(c.w, p.pts, p.handles.data());
        EXPECT_LT((int)fs.size(), n - 2) << "no last triangle on a stuck ring";
        EXPECT_GT(c.w.ringCount, 3);
        facets::expectCover(p.pts, fs, false, "clipping");
    }
}

// Two squares meeting at one point: with the shared point coincident, an
// ear beside it can reach into the gap between the squares; the last three
// corners then wind against the ring and close nothing.
TEST(TriangulationProperties, EarOutsideAtATouchingPointIsNoSuccess)
{
    Loaded p(flat(corpus::selfTouching()));
    Tcd t;
    ASSERT_EQ(t.load(p), 1);
    EXPECT_EQ(tcTriangulation(&t.w), 0);
    EXPECT_EQ(t.w.trigonCount, 5);
    EXPECT_EQ(t.w.ringCount, 3);
    Cc c;
    ASSERT_EQ(c.load(p), 1);
    ccTriangulation(&c.w);
    facets::expectCover(p.pts, facets::readCc(c.w, p.pts, p.handles.data()), false, "clipping");
    EXPECT_EQ(c.w.ringCount, 3);
}

// Two corners repeated in place can never be ears, so clipping stops on
// the flat ring they span - but only after cutting all of the area, in
// either orientation: a zero-length side must not turn the ring over.
TEST(TriangulationProperties, RepeatedCornersStopOnlyOnAFlatRest)
{
    Outline square = corpus::withRepeats({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {0, 2});
    for (bool reverse : {false, true}) {
        for (bool mirror : {false, true}) {
            Loaded p(corpus::transformed(square, 0, reverse, mirror));
            Tcd t;
            ASSERT_EQ(t.load(p), 1);
            EXPECT_EQ(tcTriangulation(&t.w), 0);
            std::vector<Facet> fs = facets::readTcd(t.w, p.pts, p.handles.data());
            EXPECT_EQ(fs.size(), 2u);
            double area = 0;
            for (const Facet &f : fs) area += std::fabs(facets::signedArea(p.pts, f));
            EXPECT_DOUBLE_EQ(area, 4.0);

            Cc c;
            ASSERT_EQ(c.load(p), 1);
            ccTriangulation(&c.w);
            fs = facets::readCc(c.w, p.pts, p.handles.data());
            facets::expectCover(p.pts, fs, false, "clipping");
            EXPECT_EQ(fs.size(), 2u);
        }
    }
}

// ---------------------------------------------------------------------------
// Ear-clipping workspace.
// ---------------------------------------------------------------------------

TEST(TcdTriangulation, DegenerateInputEndsWithoutTriangles)
{
    struct Case {
        const char *name;
        Outline pts;
        int loaded, result, trigons;
    } cases[] = {
        {"no corners", {}, 0, 0, 0},
        {"two corners", {{0, 0}, {1, 0}}, 0, 0, 0},
        {"flat triangle", {{0, 0}, {1, 0}, {2, 0}}, 1, 1, 1}, // three corners always make the last triangle
        {"all on a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1.5, 0}}, 1, 0, 0},
        {"one point repeated", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, 1, 0, 0},
        {"spike there and back", {{0, 0}, {1, 0}, {2, 0}, {1, 0}}, 1, 0, 0},
        // Every corner has a zero-length side, so none turns enough to be an ear.
        {"every corner doubled", corpus::withRepeats(corpus::regular(5), {0, 1, 2, 3, 4}), 1, 0, 0},
    };
    Tcd t;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded p(flat(c.pts));
        EXPECT_EQ(t.load(p), c.loaded);
        EXPECT_EQ(tcTriangulation(&t.w), c.result);
        EXPECT_EQ(tcTriangulation(&t.w), c.result) << "a second call repeats the answer";
        EXPECT_EQ(t.w.trigonCount, c.trigons);
        spinTDCTTrigons(&t.w);
        unTripleTDCTTrigons(&t.w);
        EXPECT_EQ((int)facets::readTcd(t.w, p.pts, p.handles.data()).size(), c.trigons);
    }
    EXPECT_EQ(createTCDTriangulationData(&t.w, nullptr, nullptr, 5), 0);
    EXPECT_EQ(tcTriangulation(&t.w), 0);
    EXPECT_EQ(tcTriangulation(nullptr), 0);
}

TEST(TcdTriangulation, NonFiniteCornerIsRefused)
{
    Tcd t;
    Loaded p(flat({{0, 0}, {1, 0}, {NAN, 1}, {0, 1}}));
    EXPECT_EQ(t.load(p), 0);
    EXPECT_EQ(tcTriangulation(&t.w), 0);
    Loaded q(flat({{0, 0}, {1, 0}, {1, INFINITY}, {0, 1}}));
    EXPECT_EQ(t.load(q), 0);
    EXPECT_EQ(t.w.trigonCount, 0);
}

TEST(TcdTriangulation, ArraysGrowGeometricallyAndNeverShrink)
{
    Tcd t;
    Loaded ten(flat(corpus::regular(10)));
    ASSERT_EQ(t.load(ten), 1);
    EXPECT_EQ(t.w.capacity, 10);
    TCDVertex *arrays = t.w.vertices;
    Loaded five(flat(corpus::regular(5)));
    ASSERT_EQ(t.load(five), 1);
    EXPECT_EQ(t.w.vertices, arrays) << "a smaller polygon keeps the arrays";
    EXPECT_EQ(t.w.capacity, 10);
    EXPECT_EQ(tcTriangulation(&t.w), 1);
    Loaded eleven(flat(corpus::regular(11)));
    ASSERT_EQ(t.load(eleven), 1);
    EXPECT_EQ(t.w.capacity, 20);
    Loaded big(flat(corpus::regular(100)));
    ASSERT_EQ(t.load(big), 1);
    EXPECT_EQ(t.w.capacity, 100);
    EXPECT_EQ(tcTriangulation(&t.w), 1);
    destroyTCDTriangulationData(&t.w);
    EXPECT_EQ(t.w.capacity, 0);
    EXPECT_EQ(t.w.vertices, nullptr);
    EXPECT_EQ(t.w.trigonCount, 0);
    EXPECT_EQ(t.w.axisU[0], 1.0) << "the frame stays";
}

TEST(TcdTriangulation, ProjectsWithTheCallersFrame)
{
    // A square standing in the xz plane, seen along y with an offset origin.
    Tcd t;
    t.w.axisU[0] = 0, t.w.axisU[1] = 0, t.w.axisU[2] = 1;
    t.w.axisV[0] = 1, t.w.axisV[1] = 0, t.w.axisV[2] = 0;
    t.w.origin[0] = 5, t.w.origin[1] = 7, t.w.origin[2] = -1;
    Loaded p({{5, 7, -1}, {6, 3, -1}, {6, 9, 0}, {5, 0, 0}});
    ASSERT_EQ(t.load(p), 1);
    double expected[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}}; // clockwise already: u kept
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(t.w.vertices[i].uv[0], expected[i][0]);
        EXPECT_DOUBLE_EQ(t.w.vertices[i].uv[1], expected[i][1]);
    }
    ASSERT_EQ(tcTriangulation(&t.w), 1);
}

TEST(TcdTriangulation, MirroredPolygonGivesTheSameFacets)
{
    for (const Outline &o : {corpus::lShape(), corpus::comb(3), corpus::star(6, 1, 0.5), corpus::keyhole()}) {
        Tcd a, b;
        Loaded ccw(corpus::transformed(o, 0, false, false)), cw(corpus::transformed(o, 0, false, true));
        ASSERT_EQ(a.load(ccw), 1);
        ASSERT_EQ(b.load(cw), 1);
        for (Tcd *t : {&a, &b}) {
            ASSERT_EQ(tcTriangulation(&t->w), 1);
            spinTDCTTrigons(&t->w);
            unTripleTDCTTrigons(&t->w);
        }
        EXPECT_EQ(facets::readTcd(a.w, ccw.pts, ccw.handles.data()), facets::readTcd(b.w, cw.pts, cw.handles.data()));
    }
}

// The diagonal of a two-triangle outline after ear clipping and after flips,
// as the 2-D ends of the edge the two facets share.
TEST(TcdTriangulation, FlipsFollowTheAngleRule)
{
    using Ends = std::set<std::pair<double, double>>;
    struct Case {
        const char *name;
        Outline pts;
        Ends clipped, flipped;
    } cases[] = {
        // Ear clipping cuts the long diagonal; all angles are acute, and the
        // short one has the larger smallest angle.
        {"rhombus cut long", {{0, -1}, {3, 0}, {0, 1}, {-3, 0}}, {{3, 0}, {-3, 0}}, {{0, -1}, {0, 1}}},
        {"rhombus cut short", {{-3, 0}, {0, -1}, {3, 0}, {0, 1}}, {{0, -1}, {0, 1}}, {{0, -1}, {0, 1}}},
        // An obtuse angle next to a diagonal: the diagonal whose largest
        // neighbouring angle is larger is the one kept.
        {"trapezoid kept", {{0, 0}, {4, 0}, {3.5, 1}, {1, 1}}, {{4, 0}, {1, 1}}, {{4, 0}, {1, 1}}},
        {"trapezoid flipped", {{4, 0}, {3.5, 1}, {1, 1}, {0, 0}}, {{3.5, 1}, {0, 0}}, {{4, 0}, {1, 1}}},
        // A flat quad never flips into a folded pair.
        {"dart", {{0, 0}, {4, 0}, {1, 1}, {0, 4}}, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
    };
    auto diagonal = [](const Loaded &p, const std::vector<Facet> &fs) {
        Ends ends;
        for (int i : fs[0])
            if (std::count(fs[1].begin(), fs[1].end(), i)) ends.insert({p.pts[i][0], p.pts[i][1]});
        return ends;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tcd t;
        Loaded p(flat(c.pts));
        ASSERT_EQ(t.load(p), 1);
        ASSERT_EQ(tcTriangulation(&t.w), 1);
        EXPECT_EQ(diagonal(p, facets::readTcd(t.w, p.pts, p.handles.data())), c.clipped);
        spinTDCTTrigons(&t.w);
        std::vector<Facet> fs = facets::readTcd(t.w, p.pts, p.handles.data());
        EXPECT_EQ(diagonal(p, fs), c.flipped);
        facets::expectCover(p.pts, fs, true, "flipped");
        for (const TCDEdge *e = t.w.edgeHead; e; e = e->next) EXPECT_EQ(e->queued, 0);
    }
}

// Self-overlapping outlines with corners repeated or within 1e-11 of each
// other make quads that the angle rule alone would flip into a folded
// pair. Every triangle must keep the ring's clockwise winding in the plane.
TEST(TcdTriangulation, FlipsNeverFoldTheTriangles)
{
    const double d = 4e-12;
    const Outline cases[] = {
        {{1 - d, 6 - d}, {5 + d, 6 - d}, {2, d}, {5, 6}, {2 + d, 2 - d}, {4 + d, 5 + d}},
        {{6, 4}, {2, 1 - d}, {6 + d, -d}, {6, 4}, {6, 0}, {4 + d, 2}, {4, 6}},
    };
    for (const Outline &o : cases) {
        for (bool mirror : {false, true}) {
            Tcd t;
            Loaded p(corpus::transformed(o, 0, false, mirror));
            ASSERT_EQ(t.load(p), 1);
            tcTriangulation(&t.w);
            spinTDCTTrigons(&t.w);
            EXPECT_GT(t.w.trigonCount, 0);
            for (const TCDTrigon *tr = t.w.trigonHead; tr; tr = tr->next) {
                const double *a = tr->corner[0]->uv, *b = tr->corner[1]->uv, *c = tr->corner[2]->uv;
                EXPECT_LE((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), kEarConvexity);
            }
        }
    }
}

TEST(TcdTriangulation, PairingMakesQuadsNearRightAngles)
{
    struct Case {
        const char *name;
        Outline pts;
        std::set<std::vector<int>> facets; // sorted corner indices
    } cases[] = {
        // The square under the roof becomes one quad.
        {"house", {{0, 0}, {2, 0}, {2, 2}, {1, 3}, {0, 2}}, {{0, 1, 2, 4}, {2, 3, 4}}},
        // Two unit squares side by side; the middle edge would make a quad
        // with a straight corner and never merges.
        {"two squares", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}, {{0, 1, 4, 5}, {1, 2, 3, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tcd t;
        Loaded p(flat(c.pts));
        ASSERT_EQ(t.load(p), 1);
        ASSERT_EQ(tcTriangulation(&t.w), 1);
        spinTDCTTrigons(&t.w);
        unTripleTDCTTrigons(&t.w);
        std::vector<Facet> fs = facets::readTcd(t.w, p.pts, p.handles.data());
        EXPECT_EQ(asSortedSets(fs), c.facets);
        facets::expectCover(p.pts, fs, true, "paired");
        unTripleTDCTTrigons(&t.w);
        spinTDCTTrigons(&t.w);
        EXPECT_EQ(facets::readTcd(t.w, p.pts, p.handles.data()), fs) << "repeated calls change nothing";
    }
}

// Regular polygons, where many flips and pairing scores tie: the whole
// pipeline's facets in the order they are read. The flip queue examines the
// sides of a flipped diagonal next, and pairing takes a score equal to its
// neighbours' (a strictly lower rule leaves the 16-gon with 11 facets).
TEST(TcdTriangulation, RegularPolygonsGiveFixedFacets)
{
    struct Case {
        int n;
        std::vector<Facet> flipped, paired;
    } cases[] = {
        {.n = 12,
         .flipped = {{1, 2, 0},
                     {3, 4, 2},
                     {5, 6, 4},
                     {7, 11, 6},
                     {8, 9, 7},
                     {10, 11, 9},
                     {2, 4, 0},
                     {4, 6, 11},
                     {9, 11, 7},
                     {11, 0, 4}},
         .paired = {{3, 4, 2}, {5, 6, 4}, {7, 9, 11, 6}, {8, 9, 7}, {10, 11, 9}, {2, 4, 0, 1}, {11, 0, 4, 6}}},
        {.n = 16,
         .flipped = {{1, 2, 0},
                     {3, 0, 2},
                     {4, 5, 3},
                     {6, 7, 5},
                     {9, 11, 8},
                     {10, 11, 9},
                     {12, 13, 11},
                     {14, 15, 13},
                     {15, 0, 3},
                     {7, 8, 5},
                     {3, 5, 11},
                     {15, 3, 13},
                     {8, 11, 5},
                     {11, 13, 3}},
         .paired = {{1, 2, 0},
                    {4, 5, 3},
                    {6, 7, 5},
                    {9, 10, 11, 8},
                    {12, 13, 11},
                    {15, 0, 2, 3},
                    {15, 3, 13, 14},
                    {8, 11, 5, 7},
                    {11, 13, 3, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Tcd t;
        Loaded p(flat(corpus::regular(c.n)));
        ASSERT_EQ(t.load(p), 1);
        ASSERT_EQ(tcTriangulation(&t.w), 1);
        spinTDCTTrigons(&t.w);
        EXPECT_EQ(facets::readTcd(t.w, p.pts, p.handles.data()), c.flipped);
        unTripleTDCTTrigons(&t.w);
        EXPECT_EQ(facets::readTcd(t.w, p.pts, p.handles.data()), c.paired);
    }
}

// The pairing passes, spelled out: every pass walks the remaining
// candidates in edge order and merges one whose score is no larger than
// the scores of the other edges of its two triangles.
std::set<int> referencePairing(const TCDTriangulationData &w, int *passes)
{
    const double halfPi = 1.57079632679489661923;
    auto angle = [](const TCDTrigon *t, int k) {
        const double *c = t->corner[k]->uv, *a = t->corner[(k + 1) % 3]->uv, *b = t->corner[(k + 2) % 3]->uv;
        double u[2] = {a[0] - c[0], a[1] - c[1]}, v[2] = {b[0] - c[0], b[1] - c[1]};
        double lu = std::hypot(u[0], u[1]), lv = std::hypot(v[0], v[1]);
        double d = (lu < 1e-11 || lv < 1e-11) ? 0.0 : (u[0] * v[0] + u[1] * v[1]) / (lu * lv);
        return std::acos(std::max(-1.0, std::min(1.0, d)));
    };
    std::vector<double> score(w.edgeCount, kPairNoScore);
    std::vector<int> candidates;
    for (const TCDEdge *e = w.edgeHead; e; e = e->next) {
        int id = (int)(e - w.edges);
        if (!e->trigon[1]) continue;
        const int *c1 = e->cornerPos[0], *c2 = e->cornerPos[1];
        double s =
            std::max({std::fabs(angle(e->trigon[0], c1[0]) + angle(e->trigon[1], c2[0]) - halfPi),
                      std::fabs(angle(e->trigon[0], c1[1]) + angle(e->trigon[1], c2[1]) - halfPi),
                      std::fabs(angle(e->trigon[0], c1[2]) - halfPi), std::fabs(angle(e->trigon[1], c2[2]) - halfPi)});
        if (s > kPairMaxScore) continue;
        score[id] = s;
        candidates.push_back(id);
    }
    std::set<int> merged;
    *passes = 0;
    while (!candidates.empty()) {
        ++*passes;
        std::vector<int> kept;
        for (int id : candidates) {
            if (score[id] >= kPairNoScore) continue;
            const TCDEdge *e = &w.edges[id];
            bool ok = true;
            for (const TCDTrigon *t : e->trigon)
                for (const TCDEdge *s : t->edge)
                    if (s && s != e && score[id] > score[s - w.edges]) ok = false;
            if (!ok) {
                kept.push_back(id);
                continue;
            }
            merged.insert(id);
            for (const TCDTrigon *t : e->trigon)
                for (const TCDEdge *s : t->edge)
                    if (s) score[s - w.edges] = kPairNoScore;
        }
        candidates = kept;
    }
    return merged;
}

TEST(TcdTriangulation, PairingMergesWhatThePassesMerge)
{
    // A strip of squares with slowly growing skew makes long chains where
    // each pass merges only a few pairs.
    Outline strip;
    int m = 300;
    for (int i = 0; i <= m; ++i) strip.push_back({i + 0.001 * i * i / m, 0});
    for (int i = m; i >= 0; --i) strip.push_back({(double)i, 1 + 0.0005 * i});
    int mostPasses = 0;
    for (const Outline &o : {strip, corpus::wavy(1000), corpus::spiral(40, 4), corpus::comb(40)}) {
        Tcd a;
        Loaded p(flat(o));
        ASSERT_EQ(a.load(p), 1);
        ASSERT_EQ(tcTriangulation(&a.w), 1);
        spinTDCTTrigons(&a.w);
        int passes = 0;
        std::set<int> expected = referencePairing(a.w, &passes);
        mostPasses = std::max(mostPasses, passes);
        unTripleTDCTTrigons(&a.w);
        std::set<int> got;
        for (const TCDEdge *e = a.w.edgeHead; e; e = e->next)
            if (e->merge) got.insert((int)(e - a.w.edges));
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(got.empty());
    }
    EXPECT_GE(mostPasses, 10) << "the strip should need many passes";
}

// The cell lookup must give the answer of testing every live point: points
// on a coarse lattice sit exactly on cell borders, on the triangles' sides
// and corners, and on the grown bounding boxes; flat and one-point layouts
// give a grid of one row or one cell.
TEST(TriangulationGrid, AnswersAsTestingEveryLivePoint)
{
    const double nudge = 0.5e-11; // inside the margin, past it below
    struct Layout {
        const char *name;
        int cols, rows;
        double dx, dy;
    } layouts[] = {{"lattice", 9, 7, 0.25, 0.5}, {"one row", 40, 1, 0.125, 0}, {"one point", 12, 1, 0, 0}};
    unsigned seed = 1;
    auto next = [&seed](int m) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 8) % (unsigned)m);
    };
    int blocked = 0, free = 0;
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        TriangulationGrid g{};
        int n = l.cols * l.rows;
        ASSERT_EQ(reserveTriangulationGrid(&g, n), 1);
        for (int i = 0; i < n; ++i) {
            double jitter = (i % 5 == 1) ? nudge : (i % 5 == 2) ? -3 * nudge : 0.0;
            g.uv[i][0] = (i % l.cols) * l.dx + jitter;
            g.uv[i][1] = (i / l.cols) * l.dy - jitter;
        }
        ASSERT_EQ(buildTriangulationGrid(&g, n), 1);
        for (int i = 0; i < n; i += 3) g.alive[i] = (unsigned char)(i % 2);
        for (int trial = 0; trial < 3000; ++trial) {
            int ia = next(n), ib = next(n), ic = next(n);
            const double *a = g.uv[ia], *b = g.uv[ib], *c = g.uv[ic];
            int expected = 0;
            for (int i = 0; i < n && !expected; ++i)
                if (g.alive[i] && i != ia && i != ib && i != ic) expected = isEarBlockedByPoint(g.uv[i], a, b, c);
            ASSERT_EQ(isEarBlockedInGrid(&g, a, b, c, ia, ib, ic), expected) << ia << " " << ib << " " << ic;
            (expected ? blocked : free)++;
        }
        destroyTriangulationGrid(&g);
    }
    EXPECT_GT(blocked, 500);
    EXPECT_GT(free, 500);
}

TEST(BoolSpinTrigon, PrefersTheDiagonalBetweenAlikeTriangles)
{
    struct Case {
        const char *name;
        double a[3], b[3], c[3], d[3];
        int expected;
    } cases[] = {
        {"flat square: a tie keeps a-c", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0},
        {"dart with d inside: only b-d splits it", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}, 1},
        {"dart with a inside: only a-c splits it", {1, 1, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 0}, 0},
        {"one point", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(boolSpinTrigon(c.a, c.b, c.c, c.d), c.expected) << c.name;
}

TEST(TcdTriangulation, KnifeLoadingUsesTheGivenPlaneCoordinates)
{
    Outline o = corpus::lShape();
    int n = (int)o.size();
    std::vector<std::array<double, 2>> uv(n);
    Points pts(n);
    std::vector<const double *> ptrs(n);
    std::vector<void *> records(n);
    std::vector<int> indices(n);
    for (int i = 0; i < n; ++i) {
        uv[i] = {o[i].x, o[i].y};
        pts[i] = {100.0 + i, 0, 0}; // not what is triangulated
        ptrs[i] = pts[i].data();
        records[i] = &pts[i];
        indices[i] = 10 + i;
    }
    Tcd t;
    ASSERT_EQ(createTCDTriangulationData_forKnife(&t.w, records.data(), reinterpret_cast<const double(*)[2]>(uv.data()),
                                                  ptrs.data(), indices.data(), n),
              1);
    ASSERT_EQ(tcTriangulation(&t.w), 1);
    EXPECT_EQ(t.w.trigonCount, n - 2);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(t.w.vertices[i].index, 10 + i);
        EXPECT_EQ(t.w.vertices[i].pos, ptrs[i]);
        EXPECT_EQ(t.w.vertices[i].element, records[i]);
        EXPECT_EQ(std::fabs(t.w.vertices[i].uv[0]), o[i].x);
        EXPECT_EQ(t.w.vertices[i].uv[1], o[i].y);
    }
}

// ---------------------------------------------------------------------------
// The Knife's ear clipping.
// ---------------------------------------------------------------------------

TEST(CcTriangulation, ClipsRightAnglesFirstAndObtuseCornersWhenNoneIsLeft)
{
    struct Case {
        const char *name;
        Outline pts;
        std::vector<Facet> trigons; // newest first
    } cases[] = {
        // All corners are 108 degrees: the strict round cuts nothing and the
        // relaxed round that follows fans from the last corner.
        {"regular pentagon", corpus::regular(5), {{2, 3, 4}, {1, 2, 4}, {0, 1, 4}}},
        // Right-angled corners are cut in strict rounds; corner 3 (135
        // degrees once 1 and 2 are cut) is passed over.
        {"L-shape", corpus::lShape(), {{0, 3, 5}, {4, 5, 3}, {2, 3, 0}, {1, 2, 0}}},
    };
    for (const Case &c : cases) {
        for (bool mirror : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (mirror ? " mirrored" : ""));
            Cc t;
            Loaded p(corpus::transformed(c.pts, 0, false, mirror));
            ASSERT_EQ(t.load(p), 1);
            ccTriangulation(&t.w);
            EXPECT_EQ(facets::readCc(t.w, p.pts, p.handles.data()), c.trigons);
            ccTriangulation(&t.w);
            EXPECT_EQ(t.w.trigonCount, (int)c.trigons.size()) << "a second call adds nothing";
        }
    }
}

// Obtuse corners leave a relaxed round that cuts ears (the last one at 9)
// and a ring 0, 1, 2, 8 behind; the round after it is strict again, so the
// acute corner 2 is cut before the obtuse corner 0 that comes first in
// the walk.
TEST(CcTriangulation, StrictAgainAfterARelaxedRoundCuts)
{
    Cc t;
    Loaded p(flat(
        {{1, 0}, {0.5, 0.5}, {0, 1}, {-0.5, 1.5}, {-1.5, 1}, {-6.5, 0}, {-4, -3}, {-2, -6.5}, {2, -5.5}, {3, -2}}));
    ASSERT_EQ(t.load(p), 1);
    ccTriangulation(&t.w);
    std::vector<Facet> newestFirst = {{0, 1, 8}, {2, 8, 1}, {9, 0, 8}, {7, 8, 2},
                                      {6, 7, 2}, {4, 6, 2}, {3, 4, 2}, {5, 6, 4}};
    EXPECT_EQ(facets::readCc(t.w, p.pts, p.handles.data()), newestFirst);
}

TEST(CcTriangulation, DegenerateInputEndsWithoutTriangles)
{
    struct Case {
        const char *name;
        Outline pts;
        int loaded, trigons;
    } cases[] = {
        {"two corners", {{0, 0}, {1, 0}}, 0, 0},
        {"flat triangle", {{0, 0}, {1, 0}, {2, 0}}, 1, 1},
        {"all on a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1.5, 0}}, 1, 0},
        {"one point repeated", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 1, 0},
        {"every corner doubled", corpus::withRepeats(corpus::regular(5), {0, 1, 2, 3, 4}), 1, 0},
        {"not finite", {{0, 0}, {1, 0}, {1, NAN}, {0, 1}}, 0, 0},
    };
    Cc t;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded p(flat(c.pts));
        EXPECT_EQ(t.load(p), c.loaded);
        ccTriangulation(&t.w);
        EXPECT_EQ(t.w.trigonCount, c.trigons);
    }
    Loaded big(flat(corpus::regular(40)));
    ASSERT_EQ(t.load(big), 1);
    EXPECT_EQ(t.w.capacity, 40);
    Loaded small(flat(corpus::regular(6)));
    CCVertex *arrays = t.w.vertices;
    ASSERT_EQ(t.load(small), 1);
    EXPECT_EQ(t.w.vertices, arrays);
    ccTriangulation(&t.w);
    EXPECT_EQ(t.w.trigonCount, 4);
    destroyCCTriangulationData(&t.w);
    EXPECT_EQ(t.w.capacity, 0);
    EXPECT_EQ(t.w.trigonHead, nullptr);
}

} // namespace
