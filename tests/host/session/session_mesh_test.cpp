// What a session's mesh can hold and how tools see it: meshes of both file
// formats one after another, vertex maps, tags, surfaces, types and
// selection set by index, the symmetry mode, and the result written back.
#include "fixtures.h"
#include "session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vhsession::Session;

namespace {

// Four-character ids built with VH_ID4: the first is set below as a polygon tag type, the second
// as a polygon type on polygon 0.
constexpr uint32_t kPartTag = VH_ID4('P', 'A', 'R', 'T');
constexpr uint32_t kBone = VH_ID4('B', 'O', 'N', 'E');

// Each test gets its own temporary folder, made in SetUp and removed with all it holds in
// TearDown.
class SessionMesh : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so it writes into the string's own
        // buffer; a null return means no folder was made, and the ASSERT stops the test.
        std::string pattern = (fs::temp_directory_path() / "varnock-session-mesh-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal through ec instead of throwing during
        // teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// A background guide with colour maps and a subpatch, as a JSON mesh file.
const char *kGuide = R"({"format": "varnock-mesh", "version": 1,
  "surfaces": ["Guide"],
  "vmaps": [{"type": "RGB", "name": "Colour", "dimension": 3}, {"type": "RGBA", "name": "Paint", "dimension": 4}],
  "layers": [{"layer": 1, "name": "guide", "role": "background",
    "points": [{"position": [0, 0, 2], "values": {"RGB:Colour": [1, 0, 0]}}, {"position": [1, 0, 2]},
               {"position": [1, 1, 2]}, {"position": [0, 1, 2], "selected": true}],
    "polygons": [{"points": [0, 1, 2, 3], "type": "SUBD", "surface": "Guide", "tags": {"SMGP": "5"}}]}]})";

TEST_F(SessionMesh, MeshesOfBothFormatsFollowEachOtherAndToolsSeeTheirMaps)
{
    // Three texture coordinates make one UV map; usemtl gives the surface Skin; f, l and p give a
    // face, a line and a one-point polygon.
    std::ofstream(dir / "part.obj") << "o part\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                       "usemtl Skin\nf 1/1 2/2 3/3\nl 1 2\np 3\n";
    std::ofstream(dir / "guide.vmesh.json") << kGuide;
    vhsession::SessionOptions options;
    options.objectName = "part";
    Session s(options);
    std::string error;
    ASSERT_TRUE(s.loadMesh((dir / "part.obj").string(), &error)) << error;
    // The JSON guide loads after the OBJ, so its layer follows: the OBJ's is layer 1 and the
    // guide's is layer 2, which its role makes background.
    ASSERT_TRUE(s.loadMesh((dir / "guide.vmesh.json").string(), &error)) << error;
    vhmesh::MeshStore &store = s.store();
    EXPECT_EQ(store.polygonCount(VH_LAYERS_FG), 3u); // the face, the line and the point
    EXPECT_EQ(store.polygonCount(VH_LAYERS_BG), 1u);
    // Polygon indices run across both meshes: the OBJ's three polygons take 0 to 2, so the guide's
    // subpatch is index 3.
    VhPolygonID guide = s.polygonAt(3);
    EXPECT_EQ(store.polygonLayer(guide), 2);
    EXPECT_FALSE(store.isForeground(2));
    EXPECT_EQ(store.polygonType(guide), VH_POLY_SUBD);
    EXPECT_STREQ(store.polygonTag(guide, VH_PTAG_SMGP), "5");
    // The OBJ's three points take indices 0 to 2 and the guide's four take 3 to 6, so index 6 is
    // the guide's fourth point, the one marked selected.
    EXPECT_TRUE(store.pointSelected(s.pointAt(6)));

    // The scene services answer what the tools count and list.
    s.host().makeCurrent();
    auto *objects = static_cast<VhObjectFuncs *>(s.host().lookup(VH_OBJECTFUNCS_NEW));
    auto *surfaces = static_cast<VhSurfaceFuncs *>(s.host().lookup(VH_SURFACEFUNCS_NEW));
    auto *query = static_cast<VhStateQuery *>(s.host().lookup(VH_STATEQUERY_NEW));
    // A null from any of the three lookups stops the test before the casts are used.
    ASSERT_TRUE(objects && surfaces && query);
    // The OBJ's texture coordinates give the single UV map; the guide gives the one RGB and the
    // one RGBA map.
    EXPECT_EQ(objects->numVMaps(VH_VMAP_TXUV), 1);
    EXPECT_EQ(objects->numVMaps(VH_VMAP_RGB), 1);
    EXPECT_STREQ(objects->vmapName(VH_VMAP_RGBA, 0), "Paint");
    std::vector<std::string> names;
    // byObject hands back a list ended by a zero id; names come in load order, Skin from the OBJ
    // and then Guide from the JSON file.
    for (VhSurfaceID *list = surfaces->byObject("part"); list && *list; ++list) names.push_back(surfaces->name(*list));
    EXPECT_EQ(names, (std::vector<std::string>{"Skin", "Guide"}));

    // Symmetry is what the state query's mode 1 answers.
    EXPECT_EQ(query->mode(1), 0);
    // Setting symmetry on makes mode 1 nonzero; turning it off brings it back to 0.
    s.setSymmetry(true);
    EXPECT_NE(query->mode(1), 0);
    EXPECT_TRUE(s.symmetry());
    s.setSymmetry(false);
    EXPECT_EQ(query->mode(1), 0);

    // Unknown endings are refused either way.
    EXPECT_FALSE(s.loadMesh((dir / "part.ply").string(), &error));
    // The error text names the endings that are accepted.
    EXPECT_NE(error.find(".obj or .json"), std::string::npos) << error;
    // Writing refuses an unknown ending too.
    EXPECT_FALSE(s.writeMesh((dir / "out.ply").string(), &error));
}

// Meshes loaded one after another keep their empty layers, the last ones
// too: each mesh's layers follow every layer of the meshes before it, as
// the layers of one file follow each other.
TEST_F(SessionMesh, EmptyLastLayersKeepTheirNumbersAcrossMeshes)
{
    const std::string quad = "o quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
    const std::string inlineWithEmptyLast = R"({"format": "varnock-mesh", "version": 1,
      "layers": [{"name": "dot", "points": [{"position": [0, 0, 5]}], "polygons": [{"points": [0]}]},
                 {"name": "empty"}]})";
    // Each case loads its meshes in order into a new session, then checks every layer's name and
    // where the last quad landed.
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> meshes; // file name, text
        std::vector<std::string> layerNames;                     // of layers 1, 2, ... after loading
        int quadLayer;                                           // the layer of the last mesh's quad
    } cases[] = {
        {"a file of one empty layer first", {{"sketch.obj", "o Sketch\n"}, {"quad.obj", quad}}, {"Sketch", "quad"}, 2},
        {"a file ending in two empty layers",
         {{"dot.obj", "v 0 0 5\np 1\no a\no b\n"}, {"quad.obj", quad}},
         {"", "a", "b", "quad"},
         4},
        {"a JSON mesh ending in an empty layer",
         {{"dot.vmesh.json", inlineWithEmptyLast}, {"quad.obj", quad}},
         {"dot", "empty", "quad"},
         3},
        {"an empty layer between meshes of two formats",
         {{"quad.obj", quad + "o spare\n"}, {"dot.vmesh.json", inlineWithEmptyLast}, {"quad2.obj", quad}},
         {"quad", "spare", "dot", "empty", "quad"},
         5},
    };
    // SCOPED_TRACE tags each failure with the case's name, since all cases share one folder and
    // one loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        std::string error;
        for (const auto &mesh : c.meshes) {
            std::ofstream(dir / mesh.first) << mesh.second;
            // In the second case, the point and p line fill an unnamed layer 1, o a and o b open
            // empty layers 2 and 3, so the quad goes to layer 4.
            ASSERT_TRUE(s.loadMesh((dir / mesh.first).string(), &error)) << error;
        }
        std::vector<std::string> names;
        for (const vhmesh::Layer &layer : s.store().layers()) names.push_back(layer.name);
        EXPECT_EQ(names, c.layerNames);
        const std::vector<VhPolygonID> polygons = s.store().polygons();
        ASSERT_FALSE(polygons.empty());
        // The last polygon in the store is the quad of the last mesh loaded.
        EXPECT_EQ(s.store().polygonLayer(polygons.back()), c.quadLayer);
    }
}

// Attributes set by index land where the index says, refusals change
// nothing, and the JSON result keeps all of it.
TEST_F(SessionMesh, AttributesSetByIndexSurviveTheWrittenResult)
{
    Session s;
    vhmesh::MeshStore grid;
    // A 2 by 1 grid has two polygons and six points, so point index 6, polygon index 2 and corner
    // index 4 of a quad all lie past the end.
    vhmesh::buildGrid(grid, 2, 1, 1.0);
    std::string error;
    ASSERT_TRUE(s.loadMeshStore(grid, &error)) << error;
    // The weight map type doubles as a per-corner map under the name Edge Weight.
    const uint32_t edgeWeight = VH_VMAP_WGHT;
    ASSERT_TRUE(s.defineVMap(VH_VMAP_TXUV, "UVW", 3));
    ASSERT_TRUE(s.defineVMap(VH_VMAP_MNVW, "base", 1));

    struct Step {
        const char *name;
        bool expected;
        std::function<bool(Session &)> run;
    };
    // Steps run in order on one session, and later ones meet what earlier ones set: the UVW
    // dimension 3 makes the two-value step fail.
    const Step steps[] = {
        {"point value", true,
         [](Session &t) {
             return t.setPointValue(4, VH_VMAP_TXUV, "UVW", {0.5f, 0.25f, 1});
         }},
        {"point value, new map", true,
         [](Session &t) {
             // Paint was never defined; setting a value defines the map as it goes.
             return t.setPointValue(0, VH_VMAP_RGBA, "Paint", {1, 0, 0, 1});
         }},
        {"corner value", true, [&](Session &t) { return t.setCornerValue(1, 2, edgeWeight, "Edge Weight", {0.75f}); }},
        {"SMGP", true, [](Session &t) { return t.setPolygonTag(0, VH_PTAG_SMGP, "3"); }},
        {"part", true, [](Session &t) { return t.setPolygonTag(1, kPartTag, "lid"); }},
        {"surface", true, [](Session &t) { return t.setPolygonSurface(1, "Skin"); }},
        {"type", true, [](Session &t) { return t.setPolygonType(0, kBone); }},
        {"selection", true, [](Session &t) { return t.selectPolygon(1) && t.selectPoint(2); }},
        {"map of another dimension", false,
         [](Session &t) {
             return t.setPointValue(1, VH_VMAP_TXUV, "UVW", {1, 2});
         }},
        {"map redefined", false, [](Session &t) { return t.defineVMap(VH_VMAP_MNVW, "base", 2); }},
        {"dimension 5", false,
         [](Session &t) {
             return t.setPointValue(1, VH_VMAP_RGB, "Five", {1, 2, 3, 4, 5});
         }},
        {"point past the end", false, [](Session &t) { return t.setPointValue(6, VH_VMAP_MNVW, "base", {1}); }},
        {"corner past the end", false,
         [](Session &t) { return t.setCornerValue(0, 4, edgeWeight, "Edge Weight", {1}); }},
        {"polygon past the end", false, [](Session &t) { return t.setPolygonType(2, VH_POLY_FACE); }},
        {"empty surface", false, [](Session &t) { return t.setPolygonSurface(0, ""); }},
    };
    // A refused step must leave the whole mesh description unchanged, not merely return false.
    for (const Step &step : steps) {
        std::string before = vhmesh::describeMesh(s.store());
        EXPECT_EQ(step.run(s), step.expected) << step.name;
        if (!step.expected) {
            EXPECT_EQ(vhmesh::describeMesh(s.store()), before) << step.name;
        }
    }
    vhmesh::MeshStore &st = s.store();
    float v[4];
    // The corner value is read back through the polygon's corner list, at the corner index 2 that
    // was set.
    ASSERT_TRUE(st.polyPointValue(s.polygonAt(1), st.polygonCorners(s.polygonAt(1))[2], edgeWeight, "Edge Weight", v));
    EXPECT_EQ(v[0], 0.75f);
    EXPECT_EQ(st.polygonType(s.polygonAt(0)), kBone);
    EXPECT_STREQ(st.polygonTag(s.polygonAt(1), kPartTag), "lid");
    // The refused dimension-5 step created no RGB map.
    EXPECT_EQ(st.vmapCount(VH_VMAP_RGB), 0);
    // An empty tag text removes the tag.
    EXPECT_TRUE(s.setPolygonTag(0, VH_PTAG_SMGP, ""));
    EXPECT_EQ(st.polygonTag(s.polygonAt(0), VH_PTAG_SMGP), nullptr);

    const std::string path = (dir / "result.vmesh.json").string();
    ASSERT_TRUE(s.writeMesh(path, &error)) << error;
    Session again;
    ASSERT_TRUE(again.loadMesh(path, &error)) << error;
    EXPECT_EQ(vhmesh::describeMesh(again.store()), vhmesh::describeMesh(st));
    // base was defined but never given a value; the written file still keeps it with dimension 1.
    EXPECT_EQ(again.store().vmapDimension(VH_VMAP_MNVW, "base"), 1); // kept without values

    // selectNone clears both the polygon and the point selected in the selection step.
    s.selectNone();
    EXPECT_FALSE(st.polygonSelected(s.polygonAt(1)));
    EXPECT_FALSE(st.pointSelected(s.pointAt(2)));
}

} // namespace
