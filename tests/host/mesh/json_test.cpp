// JSON mesh files: every feature of the store survives a write and a read
// bit for bit, a file reads and writes back to the same text, and each
// fault of a broken file is refused by name without touching the store.
#include "mesh_json.h"
#include "scene.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

namespace vhmesh {
namespace {

// Four-character codes built in the test for a bone and a metaball polygon type, a part tag and a
// morph map type, so the round trip also covers codes given as raw characters rather than by the
// named VH_ constants.
constexpr uint32_t kBone = VH_ID4('B', 'O', 'N', 'E');
constexpr uint32_t kMetaball = VH_ID4('M', 'B', 'A', 'L');
constexpr uint32_t kPartTag = VH_ID4('P', 'A', 'R', 'T');
constexpr uint32_t kMorph = VH_ID4('M', 'O', 'R', 'F');

// Serialises a whole store with writeMeshJson into one string; the tests compare these strings to
// prove that a read followed by a write gives back the same text, byte for byte.
std::string written(const MeshStore &s)
{
    std::ostringstream out;
    writeMeshJson(s, out);
    return out.str();
}

// Every layer role, polygon type, tag, map kind and dimension, with values
// that a decimal round trip gets wrong unless it is exact.
void buildEverything(MeshStore &s)
{
    // Layers 1 and 4 are foreground and layer 2 background, and layer 4 has an empty name, so both
    // roles and an empty name must be written and read back as they are.
    s.defineLayer(1, true, "body");
    s.defineLayer(2, false, "guide");
    s.defineLayer(4, true, ""); // listed, empty
    s.addSurface("Spare");      // the object has it, no polygon uses it
    // ASSERT inside a void helper returns from buildEverything only, so the calling test goes on
    // with a partial store and fails later on its comparisons.
    ASSERT_TRUE(s.defineVMap(VH_VMAP_TXUV, "UV", 2));
    ASSERT_TRUE(s.defineVMap(VH_VMAP_WGHT, "Edge Weight", 1));
    ASSERT_TRUE(s.defineVMap(VH_VMAP_RGB, "Colour", 3));
    ASSERT_TRUE(s.defineVMap(VH_VMAP_RGBA, "Colour A", 4));
    ASSERT_TRUE(s.defineVMap(VH_VMAP_MNVW, "base", 1));
    // The morph map is listed but never given a value, so a map that only exists in the list must
    // still survive the round trip.
    ASSERT_TRUE(s.defineVMap(kMorph, "Unused", 3));
    // Negative zero, the subnormals 1e-310 and 5e-324, DBL_MAX, 1e22 and thirds: each needs an
    // exact, shortest decimal form to come back with the same bits.
    const double coords[][3] = {{0.1, 1.0 / 3.0, -0.0},
                                {1e-310, 5e-324, DBL_MAX},
                                {-123456.789e-5, 2.0 / 3.0, 1e22},
                                {7, 8, 9},
                                {0.3, -0.2, 0.7},
                                {1, 1, 1}};
    std::vector<VhPointID> p;
    // The alternating flag is true for points 0, 2 and 4 only, so both flag states are written.
    for (int i = 0; i < 6; ++i) p.push_back(s.addPoint(1, coords[i], i % 2 == 0));
    const double far[3] = {0, 5, 0}, near[3] = {1, 5, 0};
    // Two points in background layer 2, only b0 flagged, for the two-corner polygon added at the
    // end.
    VhPointID b0 = s.addPoint(2, far, true), b1 = s.addPoint(2, near);
    // 1e-40f is below the normal float range and FLT_MAX is the largest float; 1/3 and -0.0f test
    // that floats, too, come back exactly.
    const float uv[2] = {0.1f, -0.0f}, tiny[2] = {1e-40f, FLT_MAX}, w = 1.0f / 3.0f;
    const float rgb[3] = {0.2f, 0.4f, 0.6f}, rgba[4] = {1, 0.5f, 0.25f, 0.125f}, base = 1e19f;
    // Each map is given to a different point, and p[5] gets none, so absent values must stay
    // absent after a read.
    ASSERT_TRUE(s.setPointValue(p[0], VH_VMAP_TXUV, "UV", 2, uv));
    ASSERT_TRUE(s.setPointValue(p[1], VH_VMAP_TXUV, "UV", 2, tiny));
    ASSERT_TRUE(s.setPointValue(p[2], VH_VMAP_RGB, "Colour", 3, rgb));
    ASSERT_TRUE(s.setPointValue(p[3], VH_VMAP_RGBA, "Colour A", 4, rgba));
    ASSERT_TRUE(s.setPointValue(p[4], VH_VMAP_MNVW, "base", 1, &base));
    // The same UV map also has a value in layer 2, so a map's values span layers.
    ASSERT_TRUE(s.setPointValue(b0, VH_VMAP_TXUV, "UV", 2, uv));

    // A null smgp or part means that tag is left unset on the polygon.
    struct Poly {
        uint32_t type;
        std::vector<int> corners;
        const char *surface;
        const char *smgp;
        const char *part;
    };
    const Poly polys[] = {
        {VH_POLY_FACE, {0, 1, 2, 3}, "Skin", "1", "lid"},
        {VH_POLY_PTCH, {1, 4, 2}, "Skin", nullptr, nullptr},
        {VH_POLY_SUBD, {2, 4, 5, 3}, "Bone", "2", nullptr},
        {VH_POLY_CURV, {0, 4, 5}, kDefaultSurface, nullptr, "curve"},
        {kBone, {0, 5}, kDefaultSurface, nullptr, nullptr},
        {kMetaball, {3}, kDefaultSurface, nullptr, nullptr},
        {VH_POLY_FACE, {0, 1, 0, 5}, "Skin", nullptr, nullptr}, // a point twice
    };
    std::vector<VhPolygonID> q;
    for (const Poly &d : polys) {
        std::vector<VhPointID> corners;
        for (int i : d.corners) corners.push_back(p[i]);
        // All of these go to layer 1; the last argument is true for polygons 0, 3 and 6 only.
        q.push_back(s.addPolygon(1, d.type, corners, d.surface, q.size() % 3 == 0));
        // A null id means addPolygon refused the polygon; this includes q[6], whose point 0
        // appears twice.
        ASSERT_NE(q.back(), nullptr);
        if (d.smgp) s.setPolygonTag(q.back(), VH_PTAG_SMGP, d.smgp);
        if (d.part) s.setPolygonTag(q.back(), kPartTag, d.part);
    }
    // Per-polygon values, map by map and corner by corner (the order a read makes).
    const float seam[2] = {1.5f, 0.1f};
    // The seam value on p1 differs from p1's own UV, so a reader must keep point and per-polygon
    // values apart.
    ASSERT_TRUE(s.setPolyPointValue(q[0], p[1], VH_VMAP_TXUV, "UV", 2, seam));
    ASSERT_TRUE(s.setPolyPointValue(q[0], p[3], VH_VMAP_TXUV, "UV", 2, tiny));
    ASSERT_TRUE(s.setPolyPointValue(q[0], p[0], VH_VMAP_WGHT, "Edge Weight", 1, &w));
    ASSERT_TRUE(s.setPolyPointValue(q[2], p[5], VH_VMAP_RGBA, "Colour A", 4, rgba));
    // q[6] holds p[0] at two corners, but the value is keyed by point, so that point carries one
    // value in this polygon.
    ASSERT_TRUE(s.setPolyPointValue(q[6], p[0], VH_VMAP_WGHT, "Edge Weight", 1, &w));
    // A two-corner face with its own surface in background layer 2, with a per-polygon value on
    // b1.
    VhPolygonID back = s.addPolygon(2, VH_POLY_FACE, {b0, b1}, "Guide", true);
    ASSERT_TRUE(s.setPolyPointValue(back, b1, VH_VMAP_TXUV, "UV", 2, seam));
}

TEST(MeshJson, EveryFeatureSurvivesAWriteAndARead)
{
    MeshStore a;
    buildEverything(a);
    ASSERT_EQ(checkMeshInvariants(a), std::vector<std::string>());
    // Written once; the same text is read below and then compared with a second write of the copy.
    const std::string text = written(a);

    MeshStore b;
    std::string error;
    // On failure the message shows both the reader's error and the whole text that was read.
    ASSERT_TRUE(readMeshJsonText(b, text, &error)) << error << "\n" << text;
    EXPECT_EQ(checkMeshInvariants(b), std::vector<std::string>());
    EXPECT_EQ(describeMesh(b), describeMesh(a)) << text;
    // The loops below also check layers and maps position by position, so their order must survive
    // too.
    ASSERT_EQ(b.layers().size(), a.layers().size());
    for (size_t i = 0; i < a.layers().size(); ++i) {
        EXPECT_EQ(b.layers()[i].number, a.layers()[i].number);
        EXPECT_EQ(b.layers()[i].foreground, a.layers()[i].foreground);
        EXPECT_EQ(b.layers()[i].name, a.layers()[i].name);
    }
    std::vector<VMapInfo> ma = a.vmaps(), mb = b.vmaps();
    ASSERT_EQ(mb.size(), ma.size());
    for (size_t i = 0; i < ma.size(); ++i) {
        EXPECT_EQ(mb[i].type, ma[i].type);
        EXPECT_EQ(mb[i].name, ma[i].name);
        EXPECT_EQ(mb[i].dim, ma[i].dim);
    }
    // Bits, not just values: the signs of zero and the subnormals.
    std::vector<VhPointID> pa = a.points(), pb = b.points();
    // Points are compared in the order the store lists them, so the read must keep the written
    // order.
    ASSERT_EQ(pb.size(), pa.size());
    for (size_t i = 0; i < pa.size(); ++i) {
        double x[3], y[3];
        a.pointPosition(pa[i], x);
        b.pointPosition(pb[i], y);
        // memcmp compares bits, which tells -0.0 from 0.0 where == would call them equal.
        EXPECT_EQ(std::memcmp(x, y, sizeof x), 0) << i;
    }
    float uv[2];
    ASSERT_TRUE(b.pointValue(pb[0], VH_VMAP_TXUV, "UV", uv));
    // -0.0f compares equal to 0.0f, so only its sign bit shows whether the negative zero survived.
    EXPECT_TRUE(std::signbit(uv[1]));
    ASSERT_TRUE(b.pointValue(pb[1], VH_VMAP_TXUV, "UV", uv));
    EXPECT_EQ(uv[0], 1e-40f);
    EXPECT_EQ(uv[1], FLT_MAX);
    // A second write of the copy must give the first text again, so writing does not depend on how
    // a store was built.
    EXPECT_EQ(written(b), text);
    // Floats read as their short texts.
    EXPECT_NE(text.find("\"TXUV:UV\":[0.1,-0.0]"), std::string::npos) << text;
}

// A file written by hand: defaults fill what it leaves out, a map used but
// not listed is made from its first value, and writing it again gives the
// full form, which reads and writes back to itself.
TEST(MeshJson, DefaultsAndUnlistedMapsOfAHandWrittenFile)
{
    // The first layer gives no number, role, polygon type, surface or selection, so defaults fill
    // them. Neither map is listed under "vmaps", so each is made from its first value: three
    // numbers make RGB Tint three-dimensional and [0.75] makes Edge Weight one. A null entry
    // leaves that corner without a value.
    const std::string hand = R"({"format": "varnock-mesh", "version": 1,
      "layers": [
        {"points": [{"position": [0, 0, 0], "values": {"RGB:Tint": [0.5, 0.25, 1]}},
                    {"position": [1, 0, 0]}, {"position": [0, 1, 0], "selected": true}],
         "polygons": [{"points": [0, 1, 2], "tags": {"SMGP": "3"},
                       "values": {"WGHT:Edge Weight": [null, [0.75], null]}}]},
        {"layer": 3, "role": "background", "points": [{"position": [0, 0, 5]}],
         "polygons": [{"points": [0], "type": "MBAL", "surface": "Ball"}]}]})";
    MeshStore s;
    std::string error;
    ASSERT_TRUE(readMeshJsonText(s, hand, &error)) << error;
    std::vector<VhPolygonID> q = s.polygons();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(s.polygonType(q[0]), VH_POLY_FACE);
    EXPECT_STREQ(s.polygonSurface(q[0]), kDefaultSurface);
    EXPECT_STREQ(s.polygonTag(q[0], VH_PTAG_SMGP), "3");
    EXPECT_FALSE(s.polygonSelected(q[0]));
    EXPECT_EQ(s.polygonType(q[1]), kMetaball);
    EXPECT_EQ(s.polygonLayer(q[1]), 3);
    // "role": "background" makes layer 3 a background layer.
    EXPECT_FALSE(s.isForeground(3));
    EXPECT_EQ(s.vmapDimension(VH_VMAP_RGB, "Tint"), 3);
    EXPECT_EQ(s.vmapDimension(VH_VMAP_WGHT, "Edge Weight"), 1);
    std::vector<VhPointID> p = s.points();
    EXPECT_TRUE(s.pointSelected(p[2]));
    float w;
    // The corner given null in the file has no per-polygon value; the next corner has 0.75.
    EXPECT_FALSE(s.polyPointValue(q[0], p[0], VH_VMAP_WGHT, "Edge Weight", &w));
    ASSERT_TRUE(s.polyPointValue(q[0], p[1], VH_VMAP_WGHT, "Edge Weight", &w));
    EXPECT_EQ(w, 0.75f);

    // The written form now spells out every default and lists both maps, so it is longer than the
    // hand-written text.
    const std::string full = written(s);
    MeshStore again;
    ASSERT_TRUE(readMeshJsonText(again, full, &error)) << error;
    // The full form must be stable: reading it and writing again gives the same text.
    EXPECT_EQ(written(again), full);
    EXPECT_EQ(describeMesh(again), describeMesh(s));
}

TEST(MeshJson, BrokenFilesAreRefusedByNameAndLeaveTheStoreUntouched)
{
    // A valid head ending in a comma, so each case appends its own remaining keys.
    const std::string head = R"({"format": "varnock-mesh", "version": 1, )";
    // Three points with indices 0 to 2, so index 3 in a polygon is out of range.
    const std::string tri = R"("points": [{"position": [0, 0, 0]}, {"position": [1, 0, 0]}, {"position": [0, 1, 0]}])";
    struct Broken {
        const char *name;
        std::string text;
        const char *message;
    };
    // Each message is a substring the reader's error must contain, naming the field, layer,
    // polygon or point at fault.
    const Broken broken[] = {
        {"not an object", "[1, 2]", "JSON object"},
        {"syntax", head + "\"layers\": [", "parse error"},
        {"format", R"({"format": "obj", "version": 1})", "\"format\""},
        {"version", R"({"format": "varnock-mesh", "version": 2})", "\"version\""},
        {"unknown key", head + R"("layers": [{"polygon": []}]})", "layer 1: unknown key \"polygon\""},
        {"position", head + R"("layers": [{"points": [{"position": [0, 0]}]}]})", "layer 1, point 0"},
        {"coordinate", head + R"("layers": [{"points": [{"position": [0, "x", 0]}]}]})", "a coordinate"},
        {"corner index", head + R"("layers": [{)" + tri + R"(, "polygons": [{"points": [0, 3]}]}]})",
         "layer 1, polygon 0: no point 3"},
        {"no corners", head + R"("layers": [{)" + tri + R"(, "polygons": [{"points": []}]}]})", "polygon 0"},
        {"value length", head + R"("vmaps": [{"type": "TXUV", "name": "UV", "dimension": 2}],
           "layers": [{"points": [{"position": [0, 0, 0], "values": {"TXUV:UV": [1, 2, 3]}}]}]})",
         "list of 2 numbers"},
        {"unlisted map of 5", head + R"("layers": [{"points": [{"position": [0, 0, 0],
           "values": {"RGBA:C": [1, 2, 3, 4, 5]}}]}]})",
         "1 to 4 numbers"},
        {"map key", head + R"("layers": [{"points": [{"position": [0, 0, 0], "values": {"UV": [1, 2]}}]}]})",
         "TYPE:name"},
        {"float range", head + R"("layers": [{"points": [{"position": [0, 0, 0], "values": {"WGHT:W": [1e39]}}]}]})",
         "float range"},
        {"surface tag", head + R"("layers": [{)" + tri + R"(, "polygons": [{"points": [0, 1, 2],
           "tags": {"SURF": "Skin"}}]}]})",
         "\"surface\""},
        {"type code", head + R"("layers": [{)" + tri + R"(, "polygons": [{"points": [0, 1, 2], "type": "FACES"}]}]})",
         "one to four characters"},
        {"role", head + R"("layers": [{"role": "middle"}]})", "\"role\""},
        {"layer twice", head + R"("layers": [{"layer": 2}, {"layer": 2}]})", "layer 2: listed twice"},
        {"map dimension", head + R"("vmaps": [{"type": "RGB", "name": "C", "dimension": 5}]})", "dimension"},
        {"map twice", head + R"("vmaps": [{"type": "RGB", "name": "C", "dimension": 3},
           {"type": "RGB", "name": "C", "dimension": 4}]})",
         "listed twice"},
        {"corner values count", head + R"("layers": [{)" + tri + R"(, "polygons": [{"points": [0, 1, 2],
           "values": {"TXUV:UV": [[0, 0], null]}}]}]})",
         "per corner"},
        {"repeated corner", head + R"("layers": [{)" + tri + R"(, "polygons": [{"points": [0, 1, 0],
           "values": {"TXUV:UV": [[0, 0], null, [1, 0]]}}]}]})",
         "corner twice"},
    };
    for (const Broken &b : broken) {
        SCOPED_TRACE(b.name);
        // The store already holds the small scene, so an untouched store means its existing
        // content is left as it was, not that it is empty.
        SmallScene sc;
        const std::string before = describeMesh(sc.store);
        std::string error;
        EXPECT_FALSE(readMeshJsonText(sc.store, b.text, &error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
        // A refused file must add nothing at all, not even the points or maps read before the
        // fault was met.
        EXPECT_EQ(describeMesh(sc.store), before);
    }
}

// A mesh read into a store that holds one already comes after it; a map it
// shares must agree in dimension.
TEST(MeshJson, ReadingAddsToAStoreAndMapsMustAgree)
{
    SmallScene sc;
    // Point count before the read; the read must add exactly one point on top.
    const size_t points = sc.store.pointCount();
    const std::string extra = R"({"format": "varnock-mesh", "version": 1,
      "layers": [{"layer": 3, "points": [{"position": [0, 0, 0], "values": {"TXUV:UV": [0.5, 0.5]}}]}]})";
    std::string error;
    ASSERT_TRUE(readMeshJsonText(sc.store, extra, &error)) << error;
    EXPECT_EQ(sc.store.pointCount(), points + 1);
    // The added point goes to layer 3 and is last in the store's order.
    EXPECT_EQ(sc.store.pointLayer(sc.store.points().back()), 3);
    // UV is two-dimensional in the store now, so three numbers clash and the whole read is
    // refused.
    const std::string clash = R"({"format": "varnock-mesh", "version": 1,
      "layers": [{"layer": 3, "points": [{"position": [0, 0, 0], "values": {"TXUV:UV": [0.5, 0.5, 1]}}]}]})";
    EXPECT_FALSE(readMeshJsonText(sc.store, clash, &error));
    EXPECT_NE(error.find("dimension"), std::string::npos) << error;
    // The refused read adds nothing: the count is still the one after the first read.
    EXPECT_EQ(sc.store.pointCount(), points + 1);
}

TEST(MeshJson, FormatsByTheFilesEnding)
{
    struct Case {
        const char *path;
        bool known;
        MeshFormat format;
    };
    // The ending decides the format without regard to case: a dot in a directory name, the .txt
    // after .obj and a bare "obj" with no dot all leave the format unknown.
    const Case cases[] = {{"a.obj", true, MeshFormat::Obj},         {"dir.x/A.OBJ", true, MeshFormat::Obj},
                          {"a.vmesh.json", true, MeshFormat::Json}, {"a.Json", true, MeshFormat::Json},
                          {"a.obj.txt", false, MeshFormat::Obj},    {"obj", false, MeshFormat::Obj}};
    for (const Case &c : cases) {
        // f starts as Obj, so the Json cases show that a known ending writes the format; for
        // unknown endings f is not checked.
        MeshFormat f = MeshFormat::Obj;
        EXPECT_EQ(meshFormatOfPath(c.path, &f), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(f, c.format) << c.path;
        }
    }
}

} // namespace
} // namespace vhmesh
