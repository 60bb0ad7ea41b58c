// VRK Merge's kernels on their own: cutting slits off an outline ring, and
// the pick through the box tree, which must answer exactly what a test of
// every polygon answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "mesh_store.h"
#include "tools/touch/merge/merge_mesh.h"

namespace {

using namespace merge_tool;
using vhmesh::FixtureMesh;
using vhmesh::MeshStore;

// ---------------------------------------------------------------------------
// Slit removal
// ---------------------------------------------------------------------------

// A ring over points named by letters, first node first.
struct LetterRing {
    MergePoint points[26] = {};
    MergeRing ring = {};

    explicit LetterRing(const std::string &letters)
    {
        ring.capacity = (int)letters.size();
        ring.nodes = static_cast<MergeCorner *>(calloc(letters.size(), sizeof(MergeCorner)));
        for (size_t i = 0; i < letters.size(); ++i) {
            MergeCorner &c = ring.nodes[i];
            c.point = &points[letters[i] - 'a'];
            c.prev = (int)((i + letters.size() - 1) % letters.size());
            c.next = (int)((i + 1) % letters.size());
        }
        ring.count = ring.size = (int)letters.size();
        ring.first = 0;
    }
    ~LetterRing() { freeMergeRing(&ring); }

    // The ring's points from its first node.
    std::string text() const
    {
        std::string out;
        int x = ring.first;
        for (int i = 0; i < ring.size; ++i, x = ring.nodes[x].next) out += (char)('a' + (ring.nodes[x].point - points));
        return out;
    }
};

TEST(MergeSlits, CutsEachSpikeInScanOrderAndStopsAfterAFullRound)
{
    struct Case {
        const char *name;
        const char *ring;
        SlitResult result;
        const char *after; // from the node where the scan stopped
    } const cases[] = {
        {"no spike", "abcd", kSlitsRemoved, "abcd"},
        {"one spike", "abcbd", kSlitsRemoved, "dab"},
        {"a slit two sides deep", "abcdcbe", kSlitsRemoved, "eab"},
        {"two slits", "abxbcdyd", kSlitsRemoved, "abcd"},
        {"branching slits", "abcbdbe", kSlitsRemoved, "eab"},
        {"spike at the first node", "tsxys", kSlitsRemoved, "xys"},
        {"slits meeting at one point with no outline round them", "cbcacdce", kSlitsSwallow, nullptr},
        {"a slit that is the whole ring", "abcba", kSlitsSwallow, nullptr},
        {"too small", "ab", kSlitsSwallow, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LetterRing r(c.ring);
        EXPECT_EQ(removeSlits(&r.ring), c.result);
        if (c.after) {
            EXPECT_EQ(r.text(), c.after);
        }
        // Whatever happened, the ring is still a closed ring of live links.
        int x = r.ring.first;
        for (int i = 0; i < r.ring.size; ++i, x = r.ring.nodes[x].next)
            EXPECT_EQ(r.ring.nodes[r.ring.nodes[x].next].prev, x);
        EXPECT_EQ(x, r.ring.first);
    }
}

// The same rings turned round and reversed lose the same slits: what is left
// is the ring without its slits, whatever node the scan starts at.
TEST(MergeSlits, ResultDoesNotDependOnWhereTheScanStarts)
{
    const char *const rings[] = {"abcbd", "abcdcbe", "abxbcdyd", "abcbdbe", "pqrqsptuvwvx"};
    for (const char *text : rings) {
        std::string base;
        {
            LetterRing r(text);
            ASSERT_EQ(removeSlits(&r.ring), kSlitsRemoved) << text;
            base = r.text();
        }
        auto sameCycle = [](const std::string &a, const std::string &b) {
            return a.size() == b.size() && (a + a).find(b) != std::string::npos;
        };
        for (const bool reversed : {false, true}) {
            std::string s = text;
            if (reversed) s = std::string(s.rbegin(), s.rend());
            for (size_t turn = 0; turn < s.size(); ++turn) {
                LetterRing r(s.substr(turn) + s.substr(0, turn));
                ASSERT_EQ(removeSlits(&r.ring), kSlitsRemoved) << s << " turned " << turn;
                std::string got = r.text();
                if (reversed) got = std::string(got.rbegin(), got.rend());
                EXPECT_TRUE(sameCycle(got, base)) << text << " turned " << turn << (reversed ? " reversed" : "") << ": "
                                                  << got << " against " << base;
            }
        }
    }
}

// The scan told step by step, on plain arrays: a counter that starts at the
// ring's size and drops at each node that is no spike; at a spike, widening
// while the nodes outside it hold one point, then deleting from the left end
// up to the right end and going on after the right end with the counter
// reset. Answers the ring from where the scan stopped, or "" when a spike
// would take the whole ring.
std::string slitsByCounter(const std::string &letters)
{
    const int n = (int)letters.size();
    std::vector<int> prev(n), next(n);
    for (int i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    int size = n, counter = n, cur = 0;
    while (counter > 0) {
        if (letters[prev[cur]] != letters[next[cur]]) {
            --counter;
            cur = next[cur];
            continue;
        }
        int left = prev[cur], right = next[cur], width = 3;
        while (width + 1 < size && letters[prev[left]] == letters[next[right]]) {
            left = prev[left];
            right = next[right];
            width += 2;
        }
        if (width + 1 >= size) return "";
        const int outL = prev[left];
        next[outL] = right;
        prev[right] = outL;
        size -= width - 1;
        counter = size;
        cur = next[right];
    }
    std::string out;
    for (int i = 0, x = cur; i < size; ++i, x = next[x]) out += letters[x];
    return out;
}

// Rings of few letters, no letter twice in a row, so that slits of every
// shape turn up: the cuts, their order and the node where the scan stops
// are those of the counting scan.
TEST(MergeSlits, AgreesWithTheCountingScanOnRandomRings)
{
    std::mt19937 rng(11);
    int cut = 0, swallowed = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const int n = 3 + trial % 14;
        const int alphabet = 3 + trial % 4;
        std::string text;
        for (int i = 0; i < n; ++i) {
            char c;
            do c = (char)('a' + rng() % alphabet);
            while ((i > 0 && c == text.back()) || (i == n - 1 && c == text[0]));
            text += c;
        }
        const std::string expected = slitsByCounter(text);
        LetterRing r(text);
        const SlitResult result = removeSlits(&r.ring);
        ASSERT_EQ(result, expected.empty() ? kSlitsSwallow : kSlitsRemoved) << text;
        if (result == kSlitsRemoved) {
            ASSERT_EQ(r.text(), expected) << text;
            cut += expected.size() < text.size();
        } else {
            ++swallowed;
        }
    }
    EXPECT_GT(cut, 1000);
    EXPECT_GT(swallowed, 1000);
}

// ---------------------------------------------------------------------------
// Merging whole meshes, picked in any order
// ---------------------------------------------------------------------------

// Picks every collected polygon of the store in a random order and merges.
// Answers the polygons and points left; the host must have refused nothing.
void mergeEverything(MeshStore &store, unsigned seed, uint32_t *polygons, uint32_t *points)
{
    VhMeshEditOp *op = store.beginBuild();
    static MergeToolState st;
    st = MergeToolState{};
    st.edit = op;
    ASSERT_TRUE(collectMesh(&st));
    std::vector<MergePolygon *> order;
    for (int index = st.numPolygons - 1; index >= 0; --index) order.push_back(&st.polygonArray[index]);
    std::mt19937 rng(seed);
    std::shuffle(order.begin(), order.end(), rng);
    for (MergePolygon *q : order) {
        q->picked = q->pending = 1;
        pushPicked(&st, q);
    }
    mergePickedGroups(&st);
    freeMergeData(&st);
    op->done(op->state, 0, 0);
    store.endBuild();
    *polygons = store.polygonCount();
    *points = store.pointCount();
    EXPECT_TRUE(store.violations().empty())
        << vhmesh::violationName(store.violations()[0].kind) << ": " << store.violations()[0].detail;
    EXPECT_TRUE(vhmesh::checkMeshInvariants(store).empty());
    store.reject();
}

// A 4 x 4 grid with a cube hanging from its middle point: the cube shares
// that one point and no side with the grid.
void buildGridWithCubeOnAPoint(MeshStore &store)
{
    const FixtureMesh grid = vhmesh::buildGrid(store, 4, 4, 1.0);
    std::vector<VhPointID> corner;
    for (int k = 0; k < 8; ++k) {
        const double p[3] = {2.0 + (k & 1), -0.5 * ((k >> 1) & 1), 2.0 + ((k >> 2) & 1)};
        corner.push_back(k == 0 ? grid.points[12] : store.addPoint(1, p));
    }
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto &f : faces)
        store.addPolygon(1, VH_POLY_FACE, {corner[f[0]], corner[f[1]], corner[f[2]], corner[f[3]]});
}

// Whatever order the polygons are picked in, an open grid becomes one
// polygon round its border without its inner points, and a closed surface
// or a band whose outline would run through points inside it (they would
// be removed under the new polygon) changes nothing.
TEST(MergeGroups, WholeMeshesInAnyPickOrder)
{
    struct Case {
        const char *name;
        std::function<void(MeshStore &)> build;
        uint32_t polygons, points; // after the merge
    } const cases[] = {
        {"open 4 x 4 grid", [](MeshStore &s) { vhmesh::buildGrid(s, 4, 4, 1.0); }, 1, 16},
        {"cube", [](MeshStore &s) { vhmesh::buildCube(s, 2.0); }, 6, 8},
        {"sphere", [](MeshStore &s) { vhmesh::buildUvSphere(s, 6, 4, 1.0); }, 24, 20},
        {"octahedron", [](MeshStore &s) { vhmesh::buildUvSphere(s, 4, 2, 1.0); }, 8, 6},
        {"band three quads tall", [](MeshStore &s) { vhmesh::buildCylinderBand(s, 6, 3, 1.0, 1.0); }, 18, 24},
        // The grid merges; the cube, which cannot, keeps the point it shares.
        {"grid with a cube on a point", buildGridWithCubeOnAPoint, 1 + 6, 16 + 1 + 7},
    };
    for (const Case &c : cases)
        for (unsigned seed = 0; seed < 20; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " order " + std::to_string(seed));
            MeshStore store;
            c.build(store);
            uint32_t polygons = 0, points = 0;
            mergeEverything(store, seed, &polygons, &points);
            EXPECT_EQ(polygons, c.polygons);
            EXPECT_EQ(points, c.points);
        }
}

VhPolygonID refusePolygon(VhEditState, uint32_t, VhPolygonID, const char *, int, const VhPointID *) { return nullptr; }

// When the host refuses the new polygon, the group stays as it was: none of
// its polygons or points is removed, and the stroke has merged nothing.
TEST(MergeGroups, RefusedPolygonLeavesItsGroupInPlace)
{
    MeshStore store;
    vhmesh::buildGrid(store, 3, 3, 1.0);
    VhMeshEditOp *op = store.beginBuild();
    VhMeshEditOp refusing = *op;
    refusing.addPoly = refusePolygon;
    static MergeToolState st;
    st = MergeToolState{};
    st.edit = &refusing;
    ASSERT_TRUE(collectMesh(&st));
    for (int index = st.numPolygons - 1; index >= 0; --index) {
        MergePolygon *q = &st.polygonArray[index];
        q->picked = q->pending = 1;
        pushPicked(&st, q);
    }
    mergePickedGroups(&st);
    EXPECT_EQ(st.mergedOnce, 0);
    freeMergeData(&st);
    op->done(op->state, 0, 0);
    store.endBuild();
    EXPECT_EQ(store.polygonCount(), 9u);
    EXPECT_EQ(store.pointCount(), 16u);
    EXPECT_TRUE(store.violations().empty());
}

// ---------------------------------------------------------------------------
// Pick through the box tree
// ---------------------------------------------------------------------------

void unit(double v[3])
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) v[k] /= n;
}

// A soup of polygons of 3 to 6 corners at random places, sizes and
// orientations, some overlapping and some coplanar, on a grid whose shared
// sides and corners put many cursors exactly on an outline; all scaled.
void buildSoup(MeshStore &store, std::mt19937 &rng, double scale)
{
    std::uniform_real_distribution<double> u(-1, 1);
    vhmesh::FixtureOptions o;
    o.origin[0] = o.origin[2] = -4 * scale;
    vhmesh::buildGrid(store, 8, 8, scale, o);
    for (int n = 0; n < 120; ++n) {
        double c[3] = {u(rng) * 4 * scale, u(rng) * scale, u(rng) * 4 * scale};
        double a[3] = {u(rng), u(rng), u(rng)}, b[3] = {u(rng), u(rng), u(rng)};
        unit(a);
        unit(b);
        const int corners = 3 + n % 4;
        const double r = scale * (n % 10 == 0 ? 3.0 : 0.5 * (1 + u(rng)));
        std::vector<VhPointID> ids;
        for (int i = 0; i < corners; ++i) {
            const double t = 2 * M_PI * i / corners;
            const double p[3] = {c[0] + r * (std::cos(t) * a[0] + std::sin(t) * b[0]),
                                 c[1] + r * (std::cos(t) * a[1] + std::sin(t) * b[1]),
                                 c[2] + r * (std::cos(t) * a[2] + std::sin(t) * b[2])};
            ids.push_back(store.addPoint(1, p));
        }
        store.addPolygon(1, VH_POLY_FACE, ids);
    }
}

// Places the cursor on (or near, along the view line) a point of a random
// polygon, a corner, or a side's middle, looking along a random direction.
void aimAtRandom(MergeToolState &st, std::mt19937 &rng, double scale)
{
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> pickPolygon(0, st.numPolygons - 1);
    const MergePolygon &q = st.polygonArray[pickPolygon(rng)];
    const int i = (int)(std::abs(u(rng)) * q.numCorners) % q.numCorners;
    const double *a = polygonCorner(&st, &q, i)->pos, *b = polygonCorner(&st, &q, (i + 1) % q.numCorners)->pos,
                 *c = polygonCorner(&st, &q, 0)->pos;
    double target[3];
    const int kind = (int)(std::abs(u(rng)) * 3);
    for (int k = 0; k < 3; ++k)
        target[k] = kind == 0 ? a[k] : kind == 1 ? 0.5 * a[k] + 0.5 * b[k] : (a[k] + b[k] + c[k]) / 3;
    VhToolEvent ev{};
    double dir[3] = {u(rng), u(rng), u(rng)};
    const int axis = (int)(std::abs(u(rng)) * 4);
    if (axis < 3) { // an axis view, as the orthographic views look
        dir[0] = dir[1] = dir[2] = 0;
        dir[axis] = 1;
    }
    unit(dir);
    const double back = u(rng) * 10 * scale;
    for (int k = 0; k < 3; ++k) {
        ev.viewDir[k] = dir[k];
        ev.position[k] = target[k] - back * dir[k];
        ev.axisH[k] = u(rng) * 0.01 * scale;
    }
    for (int k = 0; k < 3; ++k) st.cursor[k] = ev.position[k];
    makeViewFrameGeneral(&ev, st.X, st.Y, st.Z);
}

TEST(MergePick, TreeAnswersWhatATestOfEveryPolygonAnswers)
{
    for (const double scale : {1e-6, 1.0, 1e6}) {
        SCOPED_TRACE(scale);
        std::mt19937 rng(7);
        MeshStore store;
        buildSoup(store, rng, scale);
        VhMeshEditOp *op = store.beginBuild();
        static MergeToolState st;
        st = MergeToolState{};
        st.edit = op;
        ASSERT_TRUE(collectMesh(&st));
        ASSERT_TRUE(st.pickTreeReady);
        int hits = 0;
        long tested = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            aimAtRandom(st, rng, scale);
            MergePolygon *byTree = getClickedNearPol(&st);
            tested += st.numCandidates;
            MergePolygon *byScan = getClickedNearPolByScan(&st);
            ASSERT_EQ(byTree, byScan) << "trial " << trial;
            hits += byScan != nullptr;
        }
        EXPECT_GT(hits, 1500);                         // the cursors mostly lie on polygons
        EXPECT_LT(tested, 3000L * st.numPolygons / 3); // and the tree tests few of them
        destroyMeshData(&st);
        op->done(op->state, 0, 0);
        store.endBuild();
        EXPECT_TRUE(store.violations().empty());
    }
}

// Cursors exactly on the corners and sides of lone quads, looking along
// slightly tilted views: the crossing test decides these by a rounding
// hair, and the tree must pass every quad it could hit.
TEST(MergePick, CursorsOnCornersAndSidesAgreeWithATestOfEveryPolygon)
{
    for (const double scale : {1e-3, 1.0, 1e3}) {
        SCOPED_TRACE(scale);
        MeshStore store;
        for (int n = 0; n < 3; ++n) {
            std::vector<VhPointID> ids;
            for (const auto &c : {std::array<double, 2>{0, 0}, {0, 1}, {1, 1}, {1, 0}}) {
                const double p[3] = {(c[0] + 2.5 * n) * scale + 0.1, 0, c[1] * scale + 0.3};
                ids.push_back(store.addPoint(1, p));
            }
            store.addPolygon(1, VH_POLY_FACE, ids);
        }
        VhMeshEditOp *op = store.beginBuild();
        static MergeToolState st;
        st = MergeToolState{};
        st.edit = op;
        ASSERT_TRUE(collectMesh(&st));
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> u(-1, 1);
        int hits = 0;
        const int trials = 20000;
        for (int t = 0; t < trials; ++t) {
            const MergePolygon &q = st.polygonArray[t % 3];
            const double *a = polygonCorner(&st, &q, t / 3 % 4)->pos, *b = polygonCorner(&st, &q, (t / 3 + 1) % 4)->pos;
            const double w = t / 12 % 2 ? 0.5 : 0.0; // a corner or the middle of a side
            VhToolEvent ev{};
            double dir[3] = {u(rng) * 0.3, -1, u(rng) * 0.3};
            unit(dir);
            const double back = u(rng) * 5 * scale;
            for (int k = 0; k < 3; ++k) {
                ev.viewDir[k] = dir[k];
                ev.position[k] = a[k] + (b[k] - a[k]) * w - back * dir[k];
                ev.axisH[k] = u(rng) * 0.01;
                st.cursor[k] = ev.position[k];
            }
            makeViewFrameGeneral(&ev, st.X, st.Y, st.Z);
            MergePolygon *byTree = getClickedNearPol(&st);
            MergePolygon *byScan = getClickedNearPolByScan(&st);
            ASSERT_EQ(byTree, byScan) << "trial " << t;
            hits += byScan != nullptr;
        }
        EXPECT_GT(hits, trials / 4);
        destroyMeshData(&st);
        op->done(op->state, 0, 0);
        store.endBuild();
    }
}

} // namespace
