// OBJ files: a round trip keeps geometry, surfaces, smoothing groups, layers
// and the split of UVs into point and per-polygon values; the reader takes
// any corner count and refuses bad indices without touching the store.
#include "mesh_obj.h"
#include "scene.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace vhmesh {
namespace {

// The UV a corner shows: its per-polygon value, else its point value.
bool cornerUv(const MeshStore &s, VhPolygonID q, VhPointID p, float *uv)
{
    return s.polyPointValue(q, p, VH_VMAP_TXUV, kObjUvMapName, uv) || s.pointValue(p, VH_VMAP_TXUV, kObjUvMapName, uv);
}

TEST(Obj, RoundTripKeepsSeamSurfacesAndGroups)
{
    MeshStore a;
    FixtureOptions o;
    o.uv = o.uvSeam = true;
    o.surface = "Bark";
    o.smoothingGroup = "2";
    FixtureMesh band = buildCylinderBand(a, 6, 2, 1.0, 2.0, o);
    // Half the band gets a second surface and no smoothing group.
    for (size_t i = 0; i < band.polygons.size(); i += 2) {
        a.setPolygonTag(band.polygons[i], VH_PTAG_SURF, "Moss");
        a.setPolygonTag(band.polygons[i], VH_PTAG_SMGP, nullptr);
    }
    std::ostringstream text;
    writeObj(a, text);

    MeshStore b;
    std::string error;
    ASSERT_TRUE(readObjText(b, text.str(), &error)) << error;
    EXPECT_EQ(checkMeshInvariants(b), std::vector<std::string>());
    std::vector<VhPointID> pa = a.points(), pb = b.points();
    std::vector<VhPolygonID> qa = a.polygons(), qb = b.polygons();
    ASSERT_EQ(pa.size(), pb.size());
    ASSERT_EQ(qa.size(), qb.size());
    for (size_t i = 0; i < pa.size(); ++i) {
        double x[3], y[3];
        a.pointPosition(pa[i], x);
        b.pointPosition(pb[i], y);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(x[k], y[k]); // positions survive bit for bit
    }
    int perPolygon = 0;
    for (size_t i = 0; i < qa.size(); ++i) {
        std::vector<VhPointID> ca = a.polygonCorners(qa[i]), cb = b.polygonCorners(qb[i]);
        ASSERT_EQ(ca.size(), cb.size());
        EXPECT_STREQ(a.polygonSurface(qa[i]), b.polygonSurface(qb[i]));
        const char *ga = a.polygonTag(qa[i], VH_PTAG_SMGP), *gb = b.polygonTag(qb[i], VH_PTAG_SMGP);
        EXPECT_EQ(std::string(ga ? ga : "-"), std::string(gb ? gb : "-"));
        for (size_t k = 0; k < ca.size(); ++k) {
            // Same corner order and the same UV at every corner.
            size_t ia = std::find(pa.begin(), pa.end(), ca[k]) - pa.begin();
            EXPECT_EQ(pb[ia], cb[k]);
            float ua[2], ub[2];
            ASSERT_TRUE(cornerUv(a, qa[i], ca[k], ua));
            ASSERT_TRUE(cornerUv(b, qb[i], cb[k], ub));
            EXPECT_EQ(ua[0], ub[0]);
            EXPECT_EQ(ua[1], ub[1]);
            perPolygon += b.polyPointValue(qb[i], cb[k], VH_VMAP_TXUV, kObjUvMapName, ub);
        }
    }
    EXPECT_EQ(perPolygon, 4); // only the seam column's two corners per ring of quads
    EXPECT_EQ(b.surfaceCount(), 2);

    std::ostringstream again;
    writeObj(b, again);
    EXPECT_EQ(again.str(), text.str());
}

TEST(Obj, ReadsLayersLongFacesAndRelativeIndices)
{
    std::ostringstream t;
    t << "o first\n";
    for (int i = 0; i < 300; ++i) t << "v " << std::cos(i * 0.0209) << " 0 " << std::sin(i * 0.0209) << "\n";
    t << "usemtl Rim\ns 4\nf";
    for (int i = 1; i <= 300; ++i) t << " " << i;
    t << "\no second\nv 0 1 0\nv 1 1 0\ns off\nf 1 -2 -1\n"; // vertex 1 in both layers
    MeshStore s;
    std::string error;
    ASSERT_TRUE(readObjText(s, t.str(), &error)) << error;
    ASSERT_EQ(s.layers().size(), 2u);
    EXPECT_EQ(s.layers()[0].name, "first");
    EXPECT_EQ(s.layers()[1].name, "second");
    std::vector<VhPolygonID> q = s.polygons();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(s.polygonCorners(q[0]).size(), 300u);
    EXPECT_STREQ(s.polygonTag(q[0], VH_PTAG_SMGP), "4");
    EXPECT_EQ(s.polygonTag(q[1], VH_PTAG_SMGP), nullptr);
    EXPECT_STREQ(s.polygonSurface(q[1]), "Rim"); // the material stays in force
    EXPECT_EQ(s.polygonLayer(q[1]), 2);
    EXPECT_EQ(s.pointCount(), 303u); // vertex 1 copied into the second layer
    EXPECT_EQ(checkMeshInvariants(s), std::vector<std::string>());
}

// Line and point elements become two-point and one-point polygons, in file
// order among the faces, and are written back as `l` and `p`.
TEST(Obj, LinesAndPointsAreReadAsTwoAndOnePointPolygons)
{
    const std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.5 0.25\n"
                             "s 3\nl 1 2 3\nf 1 2 3 4\n  p 4 2\ns off\nl 4/1 1\n";
    MeshStore s;
    std::string error;
    ASSERT_TRUE(readObjText(s, text, &error)) << error;
    EXPECT_EQ(checkMeshInvariants(s), std::vector<std::string>());
    std::vector<VhPointID> p = s.points();
    std::vector<VhPolygonID> q = s.polygons();
    ASSERT_EQ(p.size(), 4u);
    const std::vector<std::vector<VhPointID>> corners = {{p[0], p[1]}, {p[1], p[2]}, {p[0], p[1], p[2], p[3]},
                                                         {p[3]},       {p[1]},       {p[3], p[0]}};
    ASSERT_EQ(q.size(), corners.size());
    for (size_t i = 0; i < q.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.polygonCorners(q[i]), corners[i]);
        EXPECT_EQ(s.polygonType(q[i]), VH_POLY_FACE);
        const char *group = s.polygonTag(q[i], VH_PTAG_SMGP);
        EXPECT_EQ(std::string(group ? group : "-"), i < 5 ? "3" : "-");
    }
    float uv[2];
    ASSERT_TRUE(s.pointValue(p[3], VH_VMAP_TXUV, kObjUvMapName, uv));
    EXPECT_EQ(uv[1], 0.25f);
    // Two line polygons share the edge 1-2 with the quad.
    EXPECT_EQ(s.edgePolygons(s.findEdge(p[0], p[1])).size(), 2u);

    std::ostringstream out;
    writeObj(s, out);
    const std::string written = out.str();
    const std::string elements = "\nl 1 2\nl 2 3\nvt 0.5 0.25\nf 1 2 3 4/1\np 4/1\np 2\ns off\nl 4/1 1\n";
    EXPECT_NE(written.find(elements), std::string::npos) << written;
    MeshStore again;
    ASSERT_TRUE(readObjText(again, written, &error)) << error;
    EXPECT_EQ(describeMesh(again), describeMesh(s));
}

// A point cloud has no sides: reading one sets no room aside for edges,
// which on a large scan would be a few times the file's size for nothing.
TEST(Obj, PointElementsReserveNoEdges)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "v 0 0 0\n";
    text += "p";
    for (int i = 1; i <= 1000; ++i) text += " " + std::to_string(i);
    text += "\n";
    MeshStore s;
    std::string error;
    ASSERT_TRUE(readObjText(s, text, &error)) << error;
    EXPECT_EQ(s.polygonCount(-1), 1000u);
    EXPECT_EQ(s.edgeCount(), 0u);
    EXPECT_EQ(s.edges_.capacity(), 0u);
}

// A file read as written, with Windows line ends, with other blanks between
// fields, and with a statement the reader skips: the same mesh every time,
// or the same error.
TEST(Obj, LineEndsBlanksAndSkippedStatementsChangeNothing)
{
    const std::string texts[] = {
        // Layers (vertices 1 and 2 used in both, 5 and 7 in none),
        // materials, smoothing groups, every corner form, relative indices,
        // lines and points.
        "o first\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 9 9 9\nvt 0.5 0.25\nvt 1 0\nvn 0 0 1\n# note\n"
        "usemtl Rim\ns 2\nf 1/1 2/2/1 3//1 4\n  l 1 3\ng part\ns off\np -2 -3\n"
        "o second\nv 2 2 2\nv 3 3 3\nusemtl Rim 2\nf 1 6 -2/-2\nmtllib none.mtl\nusemtl Rim\nf 6/1 1/2 2/1\n",
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 -4\n", // an index before the first vertex
        "v 0 0 0\nv 1 0 0\nvt 0 0\nf 1/1 2/2\n",   // a texture index past the last
    };
    auto read = [](const std::string &text) {
        MeshStore s;
        std::string error;
        bool ok = readObjText(s, text, &error);
        if (ok) EXPECT_EQ(checkMeshInvariants(s), std::vector<std::string>());
        return ok ? describeMesh(s) : "error: " + error;
    };
    auto replaceAll = [](std::string t, const std::string &from, const std::string &to) {
        for (size_t at = 0; (at = t.find(from, at)) != std::string::npos; at += to.size())
            t.replace(at, from.size(), to);
        return t;
    };
    // More blanks between the fields of the number and element lines, and
    // at the end of every line.
    auto widen = [&](const std::string &t) {
        std::istringstream in(t);
        std::string out, line;
        while (std::getline(in, line)) {
            const char first = line[line.find_first_not_of(' ')];
            out +=
                (first == 'v' || first == 'f' || first == 'l' || first == 'p' ? replaceAll(line, " ", " \t ") : line) +
                " \n";
        }
        return out;
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        const std::string want = read(text);
        EXPECT_EQ(read(replaceAll(text, "\n", "\r\n")), want);
        // Old Mac line ends (carriage returns alone) split lines too.
        EXPECT_EQ(read(replaceAll(text, "\n", "\r")), want);
        EXPECT_EQ(read(widen(text)), want);
        EXPECT_EQ(read(text + "vp 0.5 0.5\n"), want);
        EXPECT_EQ(read(text + "curv 0 1 1 2\n"), want);
    }
    const std::string faces = "o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nusemtl M\nf 1/1 2/1 3/1\no b\nf -1 -3 -2\n";
    EXPECT_EQ(read(replaceAll(faces, "\n", "\r")), read(faces));

    // A vertex no element uses stays in the layer that defined it.
    MeshStore layered;
    ASSERT_TRUE(readObjText(layered, texts[0], nullptr));
    std::vector<VhPointID> p = layered.points();
    ASSERT_EQ(p.size(), 9u); // 7 vertices and the copies of 1 and 2 in the second layer
    const int wantLayer[9] = {1, 1, 1, 1, 1, 2, 2, 2, 2};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(layered.pointLayer(p[i]), wantLayer[i]) << i;
    EXPECT_EQ(read(texts[1]), "error: line 4: vertex index \"-4\" out of range");
    EXPECT_EQ(read(texts[2]), "error: line 4: texture index \"2\" out of range");
}

// Every malformed or out-of-range number and index is an error naming the
// line and the text, the same through both readings (a `vp` line after the
// file sends it through the library reader).
TEST(Obj, MalformedNumbersAndIndicesNameTheirLine)
{
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case {
        const char *name;
        std::string text;
        const char *error;
    } cases[] = {
        {"an index past every integer", tri + "f 1 2 99999999999999999999\n",
         "line 4: vertex index \"99999999999999999999\" out of range"},
        {"an index past 32 bits", tri + "f 1 2 4294967300\n", "line 4: vertex index \"4294967300\" out of range"},
        {"an index with letters", tri + "f 1 2 4abc\n",
         "line 4: corner \"4abc\" is not v, v/vt, v/vt/vn or v//vn in whole numbers"},
        {"a fractional index", tri + "f 1 2 4.5\n",
         "line 4: corner \"4.5\" is not v, v/vt, v/vt/vn or v//vn in whole numbers"},
        {"a word for an index", tri + "l 1 x\n",
         "line 4: corner \"x\" is not v, v/vt, v/vt/vn or v//vn in whole numbers"},
        {"a texture index with letters", tri + "vt 0 0\nf 1/1 2/1x 3\n",
         "line 5: corner \"2/1x\" is not v, v/vt, v/vt/vn or v//vn in whole numbers"},
        {"a corner with an empty part", tri + "f 1/ 2 3\n",
         "line 4: corner \"1/\" is not v, v/vt, v/vt/vn or v//vn in whole numbers"},
        {"an index of 0", tri + "p 0\n", "line 4: vertex index \"0\" out of range"},
        {"a coordinate out of range", "v 0 0 1e999\n", "line 1: coordinate \"1e999\" is out of range"},
        {"words for coordinates", "# a\nv a b c\n", "line 2: coordinate \"a\" is not a number"},
        {"a coordinate with letters", "v 1 2 3x\n", "line 1: coordinate \"3x\" is not a number"},
        {"two signs", "v 1 2 +-3\n", "line 1: coordinate \"+-3\" is not a number"},
        {"nan", "v 0 nan 0\n", "line 1: coordinate \"nan\" is not a finite number"},
        {"infinity", "v 0 0 -inf\n", "line 1: coordinate \"-inf\" is not a finite number"},
        {"a point without z", "v 0 0\n", "line 1: a point needs three coordinates: \"v 0 0\""},
        {"a texture coordinate out of the float range", "vt 1e39 0\n", "line 1: coordinate \"1e39\" is out of range"},
        {"a texture coordinate without numbers", "vt \n", "line 1: a texture coordinate needs a number: \"vt \""},
        {"a smoothing group with letters", tri + "s 1a\nf 1 2 3\n",
         "line 4: smoothing group \"1a\" is neither off nor a whole number"},
        {"a smoothing group past 32 bits", tri + "s 99999999999\nf 1 2 3\n",
         "line 4: smoothing group \"99999999999\" is neither off nor a whole number"},
        {"a line of one point", tri + "l 1\n", "line 4: a line element needs two points"},
        {"lines counted over carriage returns", "v 0 0 0\r\nv 1 0 0\rv 0 1 0\nf 1 2 3 -5\n",
         "line 4: vertex index \"-5\" out of range"},
        {"a normal index with no normals", tri + "f 1//7 2//7 3//7\n", "line 4: normal index \"7\" out of range"},
        {"a normal index past the normals", tri + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/2 3/1/1\n",
         "line 6: normal index \"2\" out of range"},
        {"a relative normal index before the first", tri + "vn 0 0 1\nf 1//-1 2//-2 3//-1\n",
         "line 5: normal index \"-2\" out of range"},
        {"a bare face line", tri + "f\nf 1 2 3\n", "line 4: a face lists no points"},
        {"a face line of blanks", tri + "  f \t\n", "line 4: a face lists no points"},
        {"a bare point line", tri + "p\n", "line 4: a point element lists no points"},
        {"a bare line element", tri + "l \n", "line 4: a line element needs two points"},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20),
         "not an OBJ file: no OBJ statement, and byte 7 (0x1A) is not text"},
        {"a program", std::string("\x7f\x45LF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20),
         "not an OBJ file: no OBJ statement, and byte 1 (0x7F) is not text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &text : {c.text, c.text + "vp 0.5 0.5\n"}) {
            MeshStore s;
            std::string error;
            EXPECT_FALSE(readObjText(s, text, &error));
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(s.pointCount(), 0u);
        }
    }
    // Numbers in every form a writer uses read exactly; relative indices
    // keep working.
    MeshStore s;
    std::string error;
    ASSERT_TRUE(readObjText(s, "v +1.5 -2e-3 3E+2\nv 0.1 1 0\nv 0 1 .5\nvt 0.25\nf -3/1 -2 -1\ns off\np 1\n", &error))
        << error;
    double p[3];
    s.pointPosition(s.points()[0], p);
    EXPECT_EQ(p[0], 1.5);
    EXPECT_EQ(p[1], -2e-3);
    EXPECT_EQ(p[2], 300.0);
    EXPECT_EQ(s.polygonCount(), 2u);
}

// Bytes that are not text refuse a file only when it has no statement the
// readers read: text without one is an empty mesh, and a statement among
// stray bytes is read. A file's refusal names the file.
TEST(Obj, OnlyAFileWithNoStatementAndBytesNoTextHoldsIsNoObj)
{
    struct Case {
        const char *name;
        std::string text;
        size_t polygons; // read
    } cases[] = {
        {"text without a statement", "hello\tworld\r\n\f\vend\n", 0},
        {"comments only", "# nothing here\n#\n", 0},
        {"an empty file", "", 0},
        {"stray bytes before a statement", std::string("\x01\x02\0\nv 0 0 0\np 1\n", 16), 1},
        {"stray bytes after a naming statement", "o part\n\x1b[0m\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &text : {c.text, c.text + "vp 0.5 0.5\n"}) {
            MeshStore s;
            std::string error;
            ASSERT_TRUE(readObjText(s, text, &error)) << error;
            EXPECT_EQ(s.polygonCount(), c.polygons);
        }
    }

    char pattern[] = "/tmp/varnock-obj-binary-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/picture.obj";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string("\x89PNG\r\n\x1a\n", 8);
    }
    MeshStore s;
    std::string error;
    EXPECT_FALSE(readObjFile(s, path, &error));
    EXPECT_EQ(error, path + ": not an OBJ file: no OBJ statement, and byte 7 (0x1A) is not text");
    unlink(path.c_str());
    rmdir(pattern);
}

// A UTF-8 byte-order mark before the first line is skipped: the file reads
// as without it. A folder named like a mesh file is refused.
TEST(Obj, ByteOrderMarkIsSkippedAndAFolderIsNoFile)
{
    const std::string bom = "\xEF\xBB\xBF";
    for (const std::string &text : {std::string("o body\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
                                    std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")}) {
        SCOPED_TRACE(text);
        MeshStore plain, marked;
        std::string error;
        ASSERT_TRUE(readObjText(plain, text, &error)) << error;
        ASSERT_TRUE(readObjText(marked, bom + text, &error)) << error;
        EXPECT_EQ(describeMesh(marked), describeMesh(plain));
        ASSERT_EQ(marked.layers().size(), plain.layers().size());
        EXPECT_EQ(marked.layers()[0].name, plain.layers()[0].name);
    }

    char pattern[] = "/tmp/varnock-obj-folder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/x.obj";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    MeshStore s;
    std::string error;
    EXPECT_FALSE(readObjFile(s, folder, &error));
    EXPECT_EQ(error, "cannot read " + folder + ": it is a folder");
    EXPECT_FALSE(readObjFile(s, std::string(pattern) + "/none.obj", &error));
    EXPECT_EQ(error, "cannot read " + std::string(pattern) + "/none.obj: No such file or directory");
    rmdir(folder.c_str());
    rmdir(pattern);
}

// An empty layer is written with its `o` line, so the layers after it keep
// their numbers when the file is read back.
TEST(Obj, EmptyLayersKeepTheLayersAfterThemInPlace)
{
    struct Case {
        const char *name;
        const char *emptyName; // of layer 1
    } cases[] = {{"named", "guide"}, {"unnamed", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshStore s;
        s.defineLayer(1, true, c.emptyName);
        s.defineLayer(2, true, "body");
        const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, d[3] = {0, 1, 0};
        s.addPolygon(2, VH_POLY_FACE, {s.addPoint(2, a), s.addPoint(2, b), s.addPoint(2, d)}, kDefaultSurface);
        std::ostringstream written;
        writeObj(s, written);
        MeshStore again;
        std::string error;
        ASSERT_TRUE(readObjText(again, written.str(), &error)) << error;
        EXPECT_EQ(describeObjContent(again), describeObjContent(s)) << written.str();
        ASSERT_EQ(again.polygonCount(), 1u);
        EXPECT_EQ(again.polygonLayer(again.polygons()[0]), 2) << written.str();
    }
}

// A written file reads back to the same mesh whatever its layers are
// named: a name another layer is written under first gets a number, a name
// the reader would read otherwise (a line break in it, blanks at its end)
// is written as it reads. Unique names are written as they are.
TEST(Obj, WrittenLayersReadBackApartWhateverTheirNames)
{
    struct Case {
        const char *name;
        std::vector<std::string> layers;  // names of layers 1, 2, ...; each holds one point
        std::vector<std::string> written; // the o lines' names
    } cases[] = {
        {"an unnamed layer and one named like it", {"", "Layer 1"}, {"Layer 1", "Layer 1 (2)"}},
        {"two layers of one name", {"Cubes", "Cubes"}, {"Cubes", "Cubes (2)"}},
        {"a numbered name taken already", {"A", "A", "A (2)"}, {"A", "A (3)", "A (2)"}},
        {"a line break in a name", {"a\nv 9 9 9", "b"}, {"a v 9 9 9", "b"}},
        {"blanks at the end of a name", {"c \t", "c"}, {"c", "c (2)"}},
        {"unique names", {"x", "", "Layer 1"}, {"x", "Layer 2", "Layer 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshStore s;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            const int layer = (int)i + 1;
            s.defineLayer(layer, true, c.layers[i]);
            const double at[3] = {(double)i, 0, 0};
            s.addPolygon(layer, VH_POLY_FACE, {s.addPoint(layer, at)}, kDefaultSurface);
        }
        EXPECT_EQ(objLayerNames(s), c.written);
        std::ostringstream written;
        writeObj(s, written);
        MeshStore again;
        std::string error;
        ASSERT_TRUE(readObjText(again, written.str(), &error)) << error;
        ASSERT_EQ(again.layers().size(), c.layers.size()) << written.str();
        EXPECT_EQ(describeObjContent(again), describeObjContent(s)) << written.str();
        for (size_t i = 0; i < c.layers.size(); ++i) EXPECT_EQ(again.layers()[i].name, c.written[i]);
    }

    // The file the fuzzer found: two layers, the second named as the
    // writer names the first. Written and read again, still two; a file
    // written before, with the name twice, still reads (as one layer).
    const std::string found = "v 1 1 0\np 1\no Layer 1\np 1\n";
    MeshStore first;
    ASSERT_TRUE(readObjText(first, found, nullptr));
    ASSERT_EQ(first.layers().size(), 2u);
    std::ostringstream written;
    writeObj(first, written);
    MeshStore again;
    ASSERT_TRUE(readObjText(again, written.str(), nullptr)) << written.str();
    EXPECT_EQ(describeObjContent(again), describeObjContent(first)) << written.str();
    EXPECT_EQ(again.polygonLayer(again.polygons()[1]), 2);
    const std::string before = "# mesh of the stand-in host\no Layer 1\nv 1 1 0\nusemtl Default\ns off\np 1\n"
                               "o Layer 1\nv 1 1 0\nusemtl Default\ns off\np 2\n";
    MeshStore old;
    std::string error;
    EXPECT_TRUE(readObjText(old, before, &error)) << error;
    EXPECT_EQ(old.polygonCount(), 2u);
}

TEST(Obj, BadFilesLeaveTheStoreUntouched)
{
    const char *bad[] = {
        "v 0 0 0\nv 1 0 0\nf 1 2 3\n", "v 0 0 0\nf 1/4 1 1\n", "v 0 nan 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
        "v 0 0 0\nf 0 1 1\n",          "v 0 0 0\nl 1\n",       "v 0 0 0\np 2\n",
        "v 0 0 0\nv 1 0 0\nl 1 2/1\n"};
    for (const char *text : bad) {
        MeshStore s;
        std::string error;
        EXPECT_FALSE(readObjText(s, text, &error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(s.pointCount(), 0u);
        EXPECT_EQ(s.polygonCount(), 0u);
    }
}

TEST(Obj, ReversingOptionFlipsFacesBothWays)
{
    const std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n";
    MeshStore keep, flip;
    ObjOptions rev;
    rev.reverseCorners = true;
    ASSERT_TRUE(readObjText(keep, text, nullptr));
    ASSERT_TRUE(readObjText(flip, text, nullptr, rev));
    double n1[3], n2[3];
    keep.polygonNormal(keep.polygons()[0], n1);
    flip.polygonNormal(flip.polygons()[0], n2);
    EXPECT_EQ(n1[2], 1.0); // counter-clockwise seen from +Z: the host's normal is +Z
    EXPECT_EQ(n2[2], -1.0);
    std::ostringstream a, b;
    writeObj(keep, a);
    writeObj(flip, b, rev);
    EXPECT_EQ(a.str(), b.str());
}

} // namespace
} // namespace vhmesh
