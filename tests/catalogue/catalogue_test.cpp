// The mesh catalogue: the store takes every mesh whole, and each mesh has
// exactly the properties its tags claim, before and after rotating,
// mirroring and reversing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "catalogue.h"
#include "fixtures.h"

namespace {

using vhmesh::MeshStore;
using vhtest::CatalogueMesh;

// The mesh names become test names, which is why a later test checks that each name is made of
// letters, digits and underscores.
std::string paramName(const ::testing::TestParamInfo<CatalogueMesh> &info) { return info.param.name; }

// A copy of the store's layers, points and polygons, each position mapped by
// `place` and, with `reverse`, each polygon's corners in reverse order from
// its first corner. Vertex maps are not copied.
template <typename Place>
void copyMesh(const MeshStore &from, MeshStore &to, Place place, bool reverse)
{
    // Layers are defined first so that points and polygons can be added to them.
    for (const vhmesh::Layer &l : from.layers()) to.defineLayer(l.number, l.foreground, l.name);
    // Maps each point id in from to its new id in to, so corners can be renamed.
    std::map<VhPointID, VhPointID> ids;
    for (VhPointID p : from.points()) {
        double pos[3], out[3];
        from.pointPosition(p, pos);
        place(pos, out);
        ids[p] = to.addPoint(from.pointLayer(p), out);
        // An ASSERT failing here returns from copyMesh only, leaving to partly built, but the test
        // is still marked as failed.
        ASSERT_TRUE(ids[p]);
    }
    for (VhPolygonID q : from.polygons()) {
        std::vector<VhPointID> corners;
        for (VhPointID p : from.polygonCorners(q)) corners.push_back(ids[p]);
        // The first corner stays put and the rest are reversed, so (a, b, c, d) becomes (a, d, c,
        // b). The ring is the same but the winding is opposite.
        if (reverse) std::reverse(corners.begin() + 1, corners.end());
        ASSERT_TRUE(to.addPolygon(from.polygonLayer(q), from.polygonType(q), corners));
    }
}

class CatalogueMeshes : public ::testing::TestWithParam<CatalogueMesh> {};

// Building must succeed with no rule violations and no broken invariants. The tags measured on the
// store must then equal the mesh's declared tags exactly, with none missing and none extra.
TEST_P(CatalogueMeshes, StoreTakesItWholeWithTheTaggedProperties)
{
    const CatalogueMesh &m = GetParam();
    MeshStore store;
    ASSERT_TRUE(m.build(store)) << "the store refused part of " << m.name;
    EXPECT_TRUE(store.violations().empty()) << store.violations().front().detail;
    std::vector<std::string> problems = vhmesh::checkMeshInvariants(store);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(vhtest::tagNames(vhtest::measureMeshTags(store)), vhtest::tagNames(m.tags));

    // The store's own edges agree: a closed mesh has every edge on two
    // polygons; an open one has an edge on one polygon.
    std::vector<VhEdgeID> edges = store.edges();
    // Counts the edges that lie on exactly count polygons.
    auto onPolygons = [&](size_t count) {
        return std::count_if(edges.begin(), edges.end(),
                             [&](VhEdgeID e) { return store.edgePolygons(e).size() == count; });
    };
    if (m.tags & vhtest::kTagClosed) {
        EXPECT_FALSE(edges.empty());
        EXPECT_EQ((size_t)onPolygons(2), edges.size());
    }
    if (m.tags & vhtest::kTagOpen) {
        EXPECT_GT(onPolygons(1), 0);
    }
}

TEST_P(CatalogueMeshes, TagsHoldUnderRotationMirroringAndReversal)
{
    const CatalogueMesh &m = GetParam();
    MeshStore store;
    ASSERT_TRUE(m.build(store));
    // Vertex maps are not copied, so the maps tag is removed from what the copies are expected to
    // show.
    const unsigned shape = m.tags & ~vhtest::kTagMaps;

    // Rotation by 0.7 rad about (1, 2, 3) / |(1, 2, 3)|.
    const double axis[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
    const double c = std::cos(0.7), s = std::sin(0.7);
    // Rotates p about the unit axis by 0.7 rad: out = p·cos + (axis × p)·sin + axis·(axis·p)·(1 −
    // cos).
    auto rotate = [&](const double p[3], double out[3]) {
        double d = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
        double x[3] = {axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2],
                       axis[0] * p[1] - axis[1] * p[0]};
        for (int k = 0; k < 3; ++k) out[k] = p[k] * c + x[k] * s + axis[k] * d * (1 - c);
    };
    // Negating x also reverses the winding of every polygon. Since all of them turn together, the
    // flipped tag is expected to stay as it was.
    auto mirror = [](const double p[3], double out[3]) { out[0] = -p[0], out[1] = p[1], out[2] = p[2]; };
    auto same = [](const double p[3], double out[3]) { out[0] = p[0], out[1] = p[1], out[2] = p[2]; };

    MeshStore rotated, mirrored, reversed;
    copyMesh(store, rotated, rotate, false);
    copyMesh(store, mirrored, mirror, false);
    // Reversing every polygon alike must not change the flipped tag either.
    copyMesh(store, reversed, same, true);
    // Rotated at 1e15 from the origin, positions round to 1/8 and bend the
    // unit quads there: only that mesh keeps its tags without the rotation.
    if (std::string(m.name) != "far_from_origin") {
        EXPECT_EQ(vhtest::tagNames(vhtest::measureMeshTags(rotated)), vhtest::tagNames(shape)) << "rotated";
    }
    EXPECT_EQ(vhtest::tagNames(vhtest::measureMeshTags(mirrored)), vhtest::tagNames(shape)) << "mirrored";
    EXPECT_EQ(vhtest::tagNames(vhtest::measureMeshTags(reversed)), vhtest::tagNames(shape)) << "reversed";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueMeshes, ::testing::ValuesIn(vhtest::meshCatalogue()), paramName);
INSTANTIATE_TEST_SUITE_P(RealMeshes, CatalogueMeshes, ::testing::ValuesIn(vhtest::realMeshCatalogue()), paramName);

// Only the main catalogue is checked here. Each name must look up to the very same entry, and
// together the tags must cover all eight names.
TEST(Catalogue, NamesAreUniqueIdentifiersAndEveryTagOccurs)
{
    std::set<std::string> names;
    unsigned seen = 0;
    for (const CatalogueMesh &m : vhtest::meshCatalogue()) {
        EXPECT_TRUE(names.insert(m.name).second) << m.name;
        for (const char *p = m.name; *p; ++p) EXPECT_TRUE(std::isalnum((unsigned char)*p) || *p == '_') << m.name;
        EXPECT_EQ(vhtest::findCatalogueMesh(m.name), &m);
        seen |= m.tags;
    }
    EXPECT_EQ(vhtest::tagNames(seen), "closed|open|degenerate|non-manifold|non-planar|flipped|background|maps");
    EXPECT_EQ(vhtest::findCatalogueMesh("no such mesh"), nullptr);
}

// The measurement on its own: each property from a small mesh that has it
// and nothing else, so a measurement that never answers a tag fails here.
TEST(Catalogue, MeasurementFindsEachPropertyAlone)
{
    // Each small mesh carries the tags it should measure to, and no others.
    struct Case {
        const char *what;
        std::vector<std::array<double, 3>> points;
        std::vector<std::vector<int>> polygons;
        unsigned tags;
    };
    const std::vector<Case> cases = {
        {"tetrahedron",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}},
         vhtest::kTagClosed},
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, vhtest::kTagOpen},
        {"collinear triangle",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {{0, 1, 2}},
         vhtest::kTagOpen | vhtest::kTagDegenerate},
        {"lone two-point polygon", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, vhtest::kTagDegenerate},
        {"two close points", {{0, 0, 0}, {1e-12, 0, 0}}, {}, vhtest::kTagDegenerate},
        {"two points 1e-10 apart", {{0, 0, 0}, {1e-10, 0, 0}}, {}, 0},
        {"crossed quad",
         {{0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 2, 0}},
         {{0, 1, 2, 3}},
         vhtest::kTagOpen | vhtest::kTagDegenerate},
        {"fin",
         {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 1}, {-1, 0, -1}},
         {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}},
         vhtest::kTagOpen | vhtest::kTagNonManifold},
        {"point fans",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}},
         {{0, 1, 2}, {0, 3, 4}},
         vhtest::kTagOpen | vhtest::kTagNonManifold},
        {"strip",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
         {{0, 1, 2, 3}, {2, 1, 4, 5}},
         vhtest::kTagOpen},
        {"flipped strip",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
         {{0, 1, 2, 3}, {1, 2, 5, 4}},
         vhtest::kTagOpen | vhtest::kTagFlipped},
        {"bent quad",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1}, {0, 1, 0}},
         {{0, 1, 2, 3}},
         vhtest::kTagOpen | vhtest::kTagNonPlanar},
    };
    for (const Case &c : cases) {
        MeshStore store;
        std::vector<VhPointID> ids;
        for (const auto &p : c.points) ids.push_back(store.addPoint(1, p.data()));
        for (const auto &poly : c.polygons) {
            std::vector<VhPointID> corners;
            for (int k : poly) corners.push_back(ids[k]);
            ASSERT_TRUE(store.addPolygon(1, VH_POLY_FACE, corners)) << c.what;
        }
        EXPECT_EQ(vhtest::tagNames(vhtest::measureMeshTags(store)), vhtest::tagNames(c.tags)) << c.what;
    }

    // Layer 2 is defined with false as its second argument, and a weight value is set on its only
    // point. With no polygons, the only tags expected are background and maps.
    MeshStore layered;
    layered.defineLayer(2, false);
    const double at[3] = {0, 0, 0};
    layered.addPoint(2, at);
    const float w = 0.5f;
    layered.setPointValue(layered.points().front(), VH_VMAP_WGHT, "Weight", 1, &w);
    EXPECT_EQ(vhtest::tagNames(vhtest::measureMeshTags(layered)), "background|maps");
}

} // namespace
