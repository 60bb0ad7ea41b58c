// Scripted sessions end to end through `varnock-host run`, and the scene
// services answered from the session's mesh store.
#include "mesh_json.h"
#include "script.h"
#include "session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Scripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "varnock-script-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs the command line on a script; its exit status.
    int run(const fs::path &script, const std::string &errFile = "err.txt")
    {
        std::string cmd = std::string("'") + VARNOCK_HOST_CLI + "' --settings '" + (dir / "settings").string() +
                          "' run '" + script.string() + "' --out '" + (dir / "out").string() + "' 2> '" +
                          (dir / errFile).string() + "'";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
};

TEST_F(Scripts, ExampleMergeSessionWritesMeshPictureAndTranscript)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "merge-session.json"), 0) << readFile(dir / "err.txt");
    std::string obj = readFile(dir / "out" / "merge-session.obj");
    std::string svg = readFile(dir / "out" / "merge-session.svg");
    std::string txt = readFile(dir / "out" / "merge-session.txt");
    // The 2 by 2 block dragged across becomes one polygon of 8 corners and
    // the point inside it goes: 12 - 4 + 1 faces, 20 - 1 points.
    EXPECT_EQ(countOf(obj, "\nf "), 9u) << obj;
    EXPECT_EQ(countOf(obj, "\nv "), 19u) << obj;
    std::istringstream faces(obj);
    std::map<int, int> byCorners;
    for (std::string line; std::getline(faces, line);)
        if (line.rfind("f ", 0) == 0) ++byCorners[(int)countOf(line, " ")];
    EXPECT_EQ(byCorners, (std::map<int, int>{{4, 8}, {8, 1}})) << obj;
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_EQ(countOf(svg, "<path"), countOf(obj, "\nf "));
    EXPECT_EQ(txt.rfind("activate \"VRK Merge\" -> 0\n", 0), 0u) << txt;
    EXPECT_NE(txt.find("\ndown (190,280) flags 0x0 pos (-0.5 -1 0)"), std::string::npos) << txt;
    EXPECT_NE(txt.find("\nup (190,180)"), std::string::npos);
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// The points of an OBJ text, in order.
std::vector<std::array<double, 3>> objPoints(const std::string &text)
{
    std::vector<std::array<double, 3>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        std::array<double, 3> p;
        if (words >> tag && tag == "v" && words >> p[0] >> p[1] >> p[2]) out.push_back(p);
    }
    return out;
}

// Translate's example moves the left cube right and then the right cube up,
// each by the drag exactly and at its own depth, in two edits.
TEST_F(Scripts, ExampleTranslateSessionMovesEachClickedCubeByItsDrag)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "translate-session.json"), 0) << readFile(dir / "err.txt");
    const auto before = objPoints(readFile(fs::path(VARNOCK_EXAMPLES) / "two-cubes.obj"));
    const auto after = objPoints(readFile(dir / "out" / "translate-session.obj"));
    const std::string txt = readFile(dir / "out" / "translate-session.txt");
    ASSERT_EQ(before.size(), 16u);
    ASSERT_EQ(after.size(), 16u) << txt;
    for (size_t i = 0; i < 16; ++i) {
        // Points 0-7: the cube round the origin, 25 pixels right; 8-15: the
        // other, 25 pixels up (0.02 units per pixel).
        const double shift[3] = {i < 8 ? 0.5 : 0, i < 8 ? 0 : 0.5, 0};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[i][k], before[i][k] + shift[k], 1e-9) << i << " " << k;
    }
    EXPECT_EQ(countOf(txt, "\nclone\n"), 1u) << txt;
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// The clone example reads a JSON mesh and writes one: the clones of both
// quads keep type, surface, smoothing group, the UV seam and the edge
// weights, half a unit down and right of the quads they copy.
TEST_F(Scripts, ExampleCloneSessionKeepsTheAttributesOfTheQuadsItCopies)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "clone-session.json"), 0) << readFile(dir / "err.txt");
    EXPECT_NE(readFile(dir / "out" / "clone-session.txt").find("\ndone\nviolations: 0\n"), std::string::npos);
    vhmesh::MeshStore mesh;
    std::string error;
    ASSERT_TRUE(vhmesh::readMeshJsonText(mesh, readFile(dir / "out" / "clone-session.vmesh.json"), &error)) << error;
    std::vector<VhPolygonID> fg = mesh.polygons(VH_LAYERS_FG);
    ASSERT_EQ(fg.size(), 4u);
    EXPECT_EQ(mesh.polygonCount(VH_LAYERS_BG), 1u);
    int seams = 0, weights = 0;
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(mesh.polygonType(fg[i]), VH_POLY_PTCH);
        EXPECT_STREQ(mesh.polygonSurface(fg[i]), "Skin");
        EXPECT_STREQ(mesh.polygonTag(fg[i], VH_PTAG_SMGP), "1");
        for (VhPointID c : mesh.polygonCorners(fg[i])) {
            float v[2];
            if (mesh.polyPointValue(fg[i], c, VH_VMAP_TXUV, "UV", v)) seams += v[0] == 1.5f;
            if (mesh.polyPointValue(fg[i], c, VH_VMAP_WGHT, "Edge Weight", v)) weights += v[0] == 0.25f || v[0] == 0.5f;
        }
    }
    EXPECT_EQ(seams, 2);
    EXPECT_EQ(weights, 2);
    // The clones' lowest corner: the quads' (-1, -0.5, 0) moved by (0.5, -0.5).
    double lo[3] = {1e9, 1e9, 1e9};
    for (size_t i = 2; i < 4; ++i)
        for (VhPointID c : mesh.polygonCorners(fg[i])) {
            double p[3];
            mesh.pointPosition(c, p);
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]);
        }
    EXPECT_NEAR(lo[0], -0.5, 1e-9);
    EXPECT_NEAR(lo[1], -1.0, 1e-9);
    EXPECT_NEAR(lo[2], 0.0, 1e-9);
}

// Add Points' example clicks the bottom, middle and top edges of the grid's
// middle column in Split mode: each click after the first cuts the quad
// between it and the one before, so the column is cut in two lengthwise.
TEST_F(Scripts, ExampleAddPointsSessionCutsAPathThroughTheGrid)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "addpoints-session.json"), 0) << readFile(dir / "err.txt");
    const std::string obj = readFile(dir / "out" / "addpoints-session.obj");
    const std::string txt = readFile(dir / "out" / "addpoints-session.txt");
    const auto points = objPoints(obj);
    ASSERT_EQ(points.size(), 15u) << txt;
    for (size_t i = 12; i < 15; ++i) {
        EXPECT_NEAR(points[i][0], 1.5, 1e-9);
        EXPECT_NEAR(points[i][1], (double)(i - 12), 1e-9);
    }
    EXPECT_EQ(countOf(obj, "\nf "), 8u);
    EXPECT_EQ(countOf(txt, "\naccept\n"), 3u) << txt;
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// Split's example drags across the two bottom corner quads, each from its
// outer corner to the opposite one; the second press keeps the first cut.
TEST_F(Scripts, ExampleSplitSessionCutsTwoQuadsAcross)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "split-session.json"), 0) << readFile(dir / "err.txt");
    const std::string obj = readFile(dir / "out" / "split-session.obj");
    const std::string txt = readFile(dir / "out" / "split-session.txt");
    EXPECT_EQ(objPoints(obj).size(), 12u);
    EXPECT_EQ(countOf(obj, "\nf "), 8u) << txt;
    EXPECT_EQ(countOf(txt, "\nclone\n"), 1u) << txt;
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// BandSaw's example cuts the tube's lower row at its middle with a drag and
// then its upper row with a click: two new loops round the tube, the second
// press keeping the first cut, the UV seam and the edge weights carried.
TEST_F(Scripts, ExampleBandSawSessionCutsTwoLoopsRoundTheTube)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "bandsaw-session.json"), 0) << readFile(dir / "err.txt");
    const std::string txt = readFile(dir / "out" / "bandsaw-session.txt");
    vhmesh::MeshStore store;
    std::string error;
    ASSERT_TRUE(vhmesh::readMeshJsonText(store, readFile(dir / "out" / "bandsaw-session.vmesh.json"), &error)) << error;
    EXPECT_EQ(store.pointCount(), 40u);
    EXPECT_EQ(store.polygonCount(), 32u);
    std::set<long> heights;
    for (VhPointID p : store.points()) {
        double v[3];
        store.pointPosition(p, v);
        heights.insert(std::lround(v[1] * 100));
    }
    EXPECT_EQ(heights, (std::set<long>{0, 50, 100, 160, 200})) << txt;
    // Across the seam at angle 0 the closing column's corners read u = 1 and
    // the first column's u = 0, per polygon or by the point's own value.
    int seamCorners = 0, weights = 0;
    for (VhPolygonID poly : store.polygons()) {
        const std::vector<VhPointID> corners = store.polygonCorners(poly);
        double side = 0; // z of the corners off the seam: < 0 closing column, > 0 first column
        for (VhPointID c : corners) {
            double v[3];
            store.pointPosition(c, v);
            if (std::fabs(v[2]) > 0.5) side = v[2];
        }
        for (VhPointID c : corners) {
            double v[3];
            store.pointPosition(c, v);
            float uv[2], w[1];
            if (std::fabs(v[0] - 1) < 1e-9 && std::fabs(v[2]) < 1e-9) {
                ASSERT_TRUE(store.polyPointValue(poly, c, VH_VMAP_TXUV, "UV", uv) ||
                            store.pointValue(c, VH_VMAP_TXUV, "UV", uv));
                EXPECT_EQ(uv[0], side < 0 ? 1.0f : 0.0f) << "at height " << v[1];
                ++seamCorners;
            }
            weights += store.polyPointValue(poly, c, VH_VMAP_WGHT, "Edge Weight", w) && w[0] == 1.0f;
        }
    }
    EXPECT_EQ(seamCorners, 2 * 4 * 2) << "two columns, four rows after the cuts, two corners each on the seam";
    EXPECT_EQ(weights, 8) << "the ring at y = 1, once in each quad above the first cut";
    EXPECT_EQ(countOf(txt, "\nclone\n"), 1u) << txt;
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// Strapcut's example takes the two selected quads of the tube's lower row,
// cuts that row at once and drags Percentage from 0.5 down to 0.3: one new
// loop round the tube at y = 0.3, the build closing with selection mode 2.
TEST_F(Scripts, ExampleStrapcutSessionCutsTheSelectedRow)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "strapcut-session.json"), 0) << readFile(dir / "err.txt");
    const std::string txt = readFile(dir / "out" / "strapcut-session.txt");
    vhmesh::MeshStore store;
    std::string error;
    ASSERT_TRUE(vhmesh::readMeshJsonText(store, readFile(dir / "out" / "strapcut-session.vmesh.json"), &error))
        << error;
    EXPECT_EQ(store.pointCount(), 32u);
    EXPECT_EQ(store.polygonCount(), 24u);
    std::set<long> heights;
    for (VhPointID p : store.points()) {
        double v[3];
        store.pointPosition(p, v);
        heights.insert(std::lround(v[1] * 100));
    }
    EXPECT_EQ(heights, (std::set<long>{0, 30, 100, 200})) << txt;
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// Points and polygons of an OBJ file's `v` and `f` lines.
struct ObjMesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<size_t>> faces;
};

ObjMesh readObjMesh(const fs::path &p)
{
    ObjMesh m;
    std::istringstream in(readFile(p));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            std::array<double, 3> v{};
            words >> v[0] >> v[1] >> v[2];
            m.points.push_back(v);
        } else if (kind == "f") {
            std::vector<size_t> face;
            std::string corner;
            while (words >> corner) face.push_back(std::stoul(corner.substr(0, corner.find('/'))) - 1);
            m.faces.push_back(face);
        }
    }
    return m;
}

// Roughness: the mean distance of the points with four or more neighbours
// (a grid's inner points) from the average of their neighbours.
double roughness(const ObjMesh &m)
{
    std::vector<std::set<size_t>> links(m.points.size());
    for (const std::vector<size_t> &f : m.faces)
        for (size_t i = 0; i < f.size(); i++) {
            size_t a = f[i], b = f[(i + 1) % f.size()];
            links.at(a).insert(b);
            links.at(b).insert(a);
        }
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < m.points.size(); i++) {
        if (links[i].size() < 4) continue;
        double d2 = 0;
        for (int c = 0; c < 3; c++) {
            double mean = 0;
            for (size_t j : links[i]) mean += m.points[j][c];
            mean /= links[i].size();
            d2 += (m.points[i][c] - mean) * (m.points[i][c] - mean);
        }
        sum += std::sqrt(d2);
        n++;
    }
    return n ? sum / n : 0;
}

// Extend's example closes the gap between two strips in their first
// column: it extrudes the lower strip's top edge half way up, then welds the
// two new points onto the upper strip's corners. The new quad ends up
// joining both strips, and no point is added.
TEST_F(Scripts, ExampleExtendSessionClosesTheGapInTheFirstColumn)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "extend-session.json"), 0) << readFile(dir / "err.txt");
    const std::string txt = readFile(dir / "out" / "extend-session.txt");
    const ObjMesh m = readObjMesh(dir / "out" / "extend-session.obj");
    ASSERT_EQ(m.points.size(), 16u) << txt;
    ASSERT_EQ(m.faces.size(), 7u) << txt;
    // (1, 1), (0, 1), (0, 2), (1, 2): the lower strip's edge, then the upper one's.
    EXPECT_EQ(m.faces.back(), (std::vector<size_t>{5, 4, 8, 9}));
    EXPECT_EQ(countOf(txt, "\naccept\n"), 3u) << txt;
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// Unweld's example detaches the two top corners of the bottom middle quad
// from their three other quads each and drags them down: two new points,
// the quad rebuilt on them, the neighbours left on the old points.
TEST_F(Scripts, ExampleUnweldSessionDetachesTwoCornersOfOneQuad)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "unweld-session.json"), 0) << readFile(dir / "err.txt");
    const std::string txt = readFile(dir / "out" / "unweld-session.txt");
    const ObjMesh m = readObjMesh(dir / "out" / "unweld-session.obj");
    ASSERT_EQ(m.points.size(), 14u) << txt;
    ASSERT_EQ(m.faces.size(), 6u) << txt;
    const std::array<double, 3> want[2] = {{1.05, 0.7, 0}, {1.95, 0.7, 0}};
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.points[12 + k][c], want[k][c], 1e-9);
    size_t onNew = 0, onOld = 0;
    for (const std::vector<size_t> &f : m.faces)
        for (size_t p : f) {
            onNew += p >= 12;
            onOld += p == 5 || p == 6;
        }
    EXPECT_EQ(onNew, 2u);
    EXPECT_EQ(onOld, 6u);
    EXPECT_EQ(countOf(txt, "\naccept\n"), 2u) << txt;
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

TEST_F(Scripts, ExampleSmoothSessionSmoothsTheNoisyGrid)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "smooth-session.json"), 0) << readFile(dir / "err.txt");
    ObjMesh before = readObjMesh(fs::path(VARNOCK_EXAMPLES) / "smooth-grid.obj");
    ObjMesh after = readObjMesh(dir / "out" / "smooth-session.obj");
    ASSERT_EQ(after.points.size(), before.points.size());
    ASSERT_EQ(after.faces, before.faces);
    const double r0 = roughness(before), r1 = roughness(after);
    EXPECT_GT(r0, 0.03);
    EXPECT_LT(r1, 0.5 * r0) << r0 << " -> " << r1;
    std::string txt = readFile(dir / "out" / "smooth-session.txt");
    EXPECT_EQ(countOf(txt, "\naccept\n"), 1u) << txt;
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
    // Both pictures show every polygon, the first before the stroke.
    std::string svgBefore = readFile(dir / "out" / "smooth-session-before.svg");
    std::string svgAfter = readFile(dir / "out" / "smooth-session.svg");
    EXPECT_EQ(countOf(svgBefore, "<path"), before.faces.size());
    EXPECT_EQ(countOf(svgAfter, "<path"), before.faces.size());
    EXPECT_EQ(countOf(svgBefore, "<line"), 0u);
    EXPECT_NE(svgBefore, svgAfter);
}

// Grab's example lifts the middle of the noisy grid along the drag (up and
// back in the view plane), the points around it less and less, and leaves
// the grid's rim where it was. Push/Pull's example pulls a dome out of the
// middle of the same grid along its normals, leaving the rim too.
TEST_F(Scripts, ExampleGrabAndPushPullSessionsRaiseTheMiddleOfTheGrid)
{
    struct Case {
        const char *name;
        double minRise; // of the middle point (0, y, 0)
    } cases[] = {{"grab-session", 0.4}, {"pushpull-session", 0.3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = c.name;
        ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / (stem + ".json")), 0) << readFile(dir / "err.txt");
        ObjMesh before = readObjMesh(fs::path(VARNOCK_EXAMPLES) / "smooth-grid.obj");
        ObjMesh after = readObjMesh(dir / "out" / (stem + ".obj"));
        ASSERT_EQ(after.points.size(), before.points.size());
        ASSERT_EQ(after.faces, before.faces);
        int moved = 0;
        for (size_t i = 0; i < before.points.size(); i++) {
            const std::array<double, 3> &p = before.points[i], &q = after.points[i];
            const bool rim = std::fabs(p[0]) > 1.4 || std::fabs(p[2]) > 1.4;
            const bool middle = std::fabs(p[0]) < 1e-9 && std::fabs(p[2]) < 1e-9;
            if (rim) {
                EXPECT_EQ(q, p) << i;
            }
            if (middle) {
                EXPECT_GT(q[1] - p[1], c.minRise) << i;
            }
            moved += q != p;
        }
        EXPECT_GT(moved, 20);
        const std::string txt = readFile(dir / "out" / (stem + ".txt"));
        EXPECT_EQ(countOf(txt, "\naccept\n"), 1u) << txt;
        EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
        EXPECT_NE(readFile(dir / "out" / (stem + "-before.svg")), readFile(dir / "out" / (stem + ".svg")));
    }
}

// --timings only adds wall times to the transcript and --no-pictures only
// leaves the pictures out: the session and its result are those of a plain
// run.
TEST_F(Scripts, TimingsAndNoPicturesChangeNothingButTheirOutputs)
{
    const fs::path script = fs::path(VARNOCK_EXAMPLES) / "smooth-session.json";
    ASSERT_EQ(run(script), 0) << readFile(dir / "err.txt");
    std::string cmd = std::string("'") + VARNOCK_HOST_CLI + "' --settings '" + (dir / "settings").string() + "' run '" +
                      script.string() + "' --out '" + (dir / "timed").string() + "' --timings --no-pictures 2> '" +
                      (dir / "err2.txt").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readFile(dir / "err2.txt");
    EXPECT_EQ(readFile(dir / "timed" / "smooth-session.obj"), readFile(dir / "out" / "smooth-session.obj"));
    EXPECT_TRUE(fs::exists(dir / "out" / "smooth-session.svg"));
    EXPECT_FALSE(fs::exists(dir / "timed" / "smooth-session.svg"));
    EXPECT_FALSE(fs::exists(dir / "timed" / "smooth-session-before.svg"));

    // Each timed line is the plain run's line and its time; the loads are noted.
    std::istringstream plain(readFile(dir / "out" / "smooth-session.txt"));
    std::istringstream timed(readFile(dir / "timed" / "smooth-session.txt"));
    std::string a, b;
    int builds = 0, callbacks = 0, loads = 0;
    while (std::getline(timed, b)) {
        if (b.rfind("loaded ", 0) == 0) {
            EXPECT_NE(b.find(" ms [host]"), std::string::npos) << b;
            ++loads;
            continue;
        }
        ASSERT_TRUE(std::getline(plain, a)) << b;
        if (b.rfind("build #", 0) == 0) {
            const size_t at = b.find(" [module ");
            ASSERT_NE(at, std::string::npos) << b;
            EXPECT_EQ(b.substr(0, at), a);
            double module = -1, host = -1;
            ASSERT_EQ(std::sscanf(b.c_str() + at, " [module %lf ms, host %lf ms]", &module, &host), 2) << b;
            EXPECT_GE(host, 0.0);
            ++builds;
        } else if (b.size() > a.size() && b.compare(0, a.size(), a) == 0) {
            EXPECT_EQ(b.compare(a.size(), 9, " [module "), 0) << b;
            EXPECT_EQ(b.substr(b.size() - 4), " ms]") << b;
            ++callbacks;
        } else {
            EXPECT_EQ(b, a);
        }
    }
    EXPECT_FALSE(std::getline(plain, a)) << a;
    EXPECT_EQ(loads, 1);
    EXPECT_GT(builds, 2);
    EXPECT_GT(callbacks, 10);
}

// A script run in memory on a module the caller keeps loaded leaves what the
// command line writes: the same result mesh and transcript, byte for byte,
// and again when run a second time on that module's kept memory.
TEST_F(Scripts, RunInMemoryOnAKeptModuleGivesTheFilesOfTheCommandLine)
{
    const fs::path script = fs::path(VARNOCK_EXAMPLES) / "smooth-session.json";
    ASSERT_EQ(run(script), 0) << readFile(dir / "err.txt");
    std::string error;
    std::unique_ptr<vhost::Module> module = vhost::Module::load(vhost::Module::defaultPath(), &error);
    ASSERT_TRUE(module) << error;
    vhsession::ScriptRun kept;
    kept.module = module.get();
    kept.settingsDir = (dir / "memory-settings").string();
    fs::create_directories(kept.settingsDir);
    for (int pass = 0; pass < 2; ++pass) {
        vhsession::ScriptOutput out;
        ASSERT_TRUE(vhsession::runScriptText(readFile(script), VARNOCK_EXAMPLES, kept, &out, &error)) << error;
        EXPECT_EQ(out.mesh, readFile(dir / "out" / "smooth-session.obj")) << "pass " << pass;
        EXPECT_EQ(out.transcript, readFile(dir / "out" / "smooth-session.txt")) << "pass " << pass;
    }
    // A step that fails keeps the transcript up to it.
    vhsession::ScriptOutput out;
    const std::string bad = R"({"meshes": ["smooth-grid.obj"], "tool": "VRK Smooth", "panel": {"Strength": "lots"}})";
    EXPECT_FALSE(vhsession::runScriptText(bad, VARNOCK_EXAMPLES, kept, &out, &error));
    EXPECT_NE(error.find("Strength"), std::string::npos) << error;
    EXPECT_NE(out.transcript.find("failed: "), std::string::npos) << out.transcript;
}

// The Knife's example cuts the grid along a wavy Split stroke (the pieces
// cover the grid exactly, more of them than before) and removes the loose
// triangle above it with an alternate click.
TEST_F(Scripts, ExampleKnifeSessionCutsTheGridAndRemovesTheTriangle)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "knife-session.json"), 0) << readFile(dir / "err.txt");
    const ObjMesh before = readObjMesh(fs::path(VARNOCK_EXAMPLES) / "knife-grid.obj");
    const ObjMesh after = readObjMesh(dir / "out" / "knife-session.obj");
    const std::string txt = readFile(dir / "out" / "knife-session.txt");
    ASSERT_EQ(before.faces.size(), 25u);
    EXPECT_GT(after.faces.size(), 24u) << txt;
    double area = 0;
    for (const std::vector<size_t> &f : after.faces) {
        for (size_t i = 0; i < f.size(); ++i) {
            const auto &a = after.points.at(f[i]), &b = after.points.at(f[(i + 1) % f.size()]);
            area += 0.5 * (a[1] * b[0] - a[0] * b[1]);
            EXPECT_LT(a[1], 4.0 + 1e-9); // nothing of the triangle is left
        }
    }
    EXPECT_NEAR(area, 24.0, 1e-9);
    for (const auto &p : after.points) EXPECT_LT(p[1], 4.0 + 1e-9); // its points went with it
    EXPECT_EQ(countOf(txt, "\nclone\n"), 1u) << txt;
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// BandGlue's example drags across both loops of a band three rows tall:
// the loops' points go, and each column becomes one quad from the bottom
// ring to the top ring whose UVs run from 0 to 1 up the band, the seam where
// the UV map wraps kept.
TEST_F(Scripts, ExampleBandGlueSessionDissolvesBothLoops)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "bandglue-session.json"), 0) << readFile(dir / "err.txt");
    const ObjMesh before = readObjMesh(fs::path(VARNOCK_EXAMPLES) / "bandglue-band.obj");
    const std::string obj = readFile(dir / "out" / "bandglue-session.obj");
    const ObjMesh after = readObjMesh(dir / "out" / "bandglue-session.obj");
    const std::string txt = readFile(dir / "out" / "bandglue-session.txt");
    ASSERT_EQ(before.faces.size(), 24u);
    ASSERT_EQ(after.points.size(), 16u) << txt;
    for (const auto &p : after.points) EXPECT_TRUE(p[1] == 0 || p[1] == 3) << p[1];
    ASSERT_EQ(after.faces.size(), 8u) << txt;
    for (const std::vector<size_t> &f : after.faces) {
        ASSERT_EQ(f.size(), 4u);
        int bottom = 0;
        for (size_t i : f) bottom += after.points.at(i)[1] == 0;
        EXPECT_EQ(bottom, 2);
    }
    // Nine columns of UVs (the seam's u = 0 and u = 1 apart), each at the
    // bottom and the top of the band.
    std::istringstream in(obj);
    std::string line;
    int uvs = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        double u = -1, v = -1;
        if (!(words >> tag) || tag != "vt") continue;
        words >> u >> v;
        EXPECT_TRUE(v == 0 || v == 1) << line;
        ++uvs;
    }
    EXPECT_EQ(uvs, 18);
    EXPECT_NE(txt.find("\naccept\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// The Knife's Solid example cuts both cubes with one slanted Line: four
// closed boxes whose sides each lie on exactly two faces running them
// opposite ways, together as large as the two cubes.
TEST_F(Scripts, ExampleKnifeSolidSessionSplitsBothCubes)
{
    ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / "knife-solid-session.json"), 0) << readFile(dir / "err.txt");
    const ObjMesh after = readObjMesh(dir / "out" / "knife-solid-session.obj");
    const std::string txt = readFile(dir / "out" / "knife-solid-session.txt");
    EXPECT_EQ(after.faces.size(), 24u) << txt;
    std::map<std::pair<size_t, size_t>, int> sides;
    double volume = 0;
    for (const std::vector<size_t> &f : after.faces)
        for (size_t i = 0; i < f.size(); ++i) {
            ++sides[{f[i], f[(i + 1) % f.size()]}];
            if (i == 0 || i + 1 == f.size()) continue;
            const auto &a = after.points.at(f[0]), &b = after.points.at(f[i]), &c = after.points.at(f[i + 1]);
            volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0])) /
                      6.0;
        }
    for (const auto &side : sides) {
        EXPECT_EQ(side.second, 1);
        EXPECT_EQ(sides.count({side.first.second, side.first.first}), 1u);
    }
    EXPECT_NEAR(volume, 16.0, 1e-9);
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
}

// Slide's examples slide the points under the brush across the crest of a
// bent sheet, in Projection and in Surface mode: they move, and stay on the
// sheet (between its facets and the curve they sample, which lies at most
// 0.007 above them).
TEST_F(Scripts, ExampleSlideSessionsSlidePointsOverTheBentSheet)
{
    for (const char *name : {"slide-session", "slide-surface-session"}) {
        SCOPED_TRACE(name);
        const std::string stem = name;
        ASSERT_EQ(run(fs::path(VARNOCK_EXAMPLES) / (stem + ".json")), 0) << readFile(dir / "err.txt");
        ObjMesh before = readObjMesh(fs::path(VARNOCK_EXAMPLES) / "slide-sheet.obj");
        ObjMesh after = readObjMesh(dir / "out" / (stem + ".obj"));
        ASSERT_EQ(after.points.size(), before.points.size());
        ASSERT_EQ(after.faces, before.faces);
        int moved = 0;
        for (size_t i = 0; i < after.points.size(); i++) {
            const std::array<double, 3> &p = after.points[i];
            double curve = 2 - p[0] * p[0] / 4;
            EXPECT_LE(p[1], curve + 1e-6) << i;
            EXPECT_GE(p[1], curve - 0.01) << i;
            double d = 0;
            for (int k = 0; k < 3; k++) d += std::fabs(p[k] - before.points[i][k]);
            moved += d > 1e-6;
        }
        EXPECT_GT(moved, 20);
        std::string txt = readFile(dir / "out" / (stem + ".txt"));
        EXPECT_EQ(countOf(txt, "\naccept\n"), 1u) << txt;
        EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
        EXPECT_NE(readFile(dir / "out" / (stem + "-before.svg")), readFile(dir / "out" / (stem + ".svg")));
    }
}

// A session in a perspective view with two mesh files, layers, selection
// and flags, and a fault in each of several broken scripts.
TEST_F(Scripts, ScriptsAreCheckedAndLayersFollowTheFiles)
{
    std::ofstream(dir / "a.obj") << "v 0 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\n";
    std::ofstream(dir / "b.obj") << "v 0 0 1\nv 0 1 1\nv 1 1 1\nv 1 0 1\nf 1 2 3 4\n";
    const std::string good = R"({
      "meshes": ["a.obj", {"file": "b.obj"}], "background": [2],
      "selection": {"points": [0, 2], "polygons": [1]},
      "view": {"type": "perspective", "camera": [0, 0, -5], "target": [0, 0, 0], "fov": 60, "size": [100, 80]},
      "language": "ja", "build": 3210, "tool": "VRK Merge",
      "events": [{"press": [50, 40], "flags": ["modifier", "constrain"]}, {"drag": [[60, 40]]},
                 {"release": [60, 40]}, {"event": 1}]
    })";
    std::ofstream(dir / "good.json") << good;
    ASSERT_EQ(run(dir / "good.json"), 0) << readFile(dir / "err.txt");
    std::string obj = readFile(dir / "out" / "good.obj");
    EXPECT_EQ(countOf(obj, "\no "), 2u) << obj;
    std::string txt = readFile(dir / "out" / "good.txt");
    EXPECT_NE(txt.find("flags 0x81 pos (0 0 0)"), std::string::npos) << txt;
    EXPECT_NE(txt.find("\nevent 1\n"), std::string::npos);
    EXPECT_NE(txt.find("\nend keep=0\ndone\n"), std::string::npos) << txt;
    std::string svg = readFile(dir / "out" / "good.svg");
    EXPECT_EQ(countOf(svg, "stroke=\"#b0b0b0\""), 1u); // the background quad

    struct Broken {
        const char *name;
        std::string json;
        const char *message;
    };
    const Broken broken[] = {
        {"tool", R"({"tool": "VRK Nothing"})", "no tool named"},
        {"label", R"({"tool": "VRK Merge", "panel": {"Radius": 2}})", "cannot set \"Radius\""},
        {"mesh", R"({"meshes": ["missing.obj"], "tool": "VRK Merge"})", "cannot read"},
        {"layer", R"({"meshes": ["a.obj"], "background": [3], "tool": "VRK Merge"})", "no layer 3"},
        {"select", R"({"meshes": ["a.obj"], "selection": {"points": [3]}, "tool": "VRK Merge"})", "no point 3"},
        {"view", R"({"view": {"type": "top", "scale": -1}, "tool": "VRK Merge"})", "scale"},
        {"flags", R"({"tool": "VRK Merge", "events": [{"press": [1, 1], "flags": ["shift"]}]})", "unknown flag"},
        {"event", R"({"tool": "VRK Merge", "events": [{"hover": [1, 1]}]})", "unknown event"},
        {"syntax", R"({"tool": )", "parse error"},
        {"dropped", R"({"tool": "VRK Merge", "events": [{"drop": true}, {"press": [1, 1]}]})",
         "after the tool was dropped"},
        {"ending", R"({"meshes": ["a.ply"], "tool": "VRK Merge"})", "ends in .obj or .json"},
        {"inline", R"({"meshes": [{"mesh": {"format": "x", "version": 1}}], "tool": "VRK Merge"})",
         "mesh 1: \"format\""},
        {"result", R"({"tool": "VRK Merge", "result": "ply"})", "result must be"},
        {"burst", R"({"tool": "VRK Merge", "events": [{"press": [1, 1]}, {"burst": [1, 1]}]})",
         "burst must be a pixel"},
    };
    for (const Broken &b : broken) {
        SCOPED_TRACE(b.name);
        fs::path script = dir / (std::string(b.name) + ".json");
        std::ofstream(script) << b.json;
        EXPECT_EQ(run(script, "broken.txt"), 1);
        EXPECT_NE(readFile(dir / "broken.txt").find(b.message), std::string::npos) << readFile(dir / "broken.txt");
        EXPECT_FALSE(fs::exists(dir / "out" / (std::string(b.name) + ".obj")));
    }
}

// An inline mesh and a JSON mesh file carry types, tags, maps, selection and
// background roles into the session and out into the JSON result; a burst
// hands its moves over back to back.
TEST_F(Scripts, JsonMeshesCarryEveryAttributeThroughTheSession)
{
    std::ofstream(dir / "guide.vmesh.json") << R"({"format": "varnock-mesh", "version": 1,
      "layers": [{"role": "background", "points": [{"position": [0, 0, 3]}, {"position": [1, 0, 3]}],
                  "polygons": [{"points": [0, 1], "type": "CURV", "values": {"WGHT:Edge Weight": [[0.5], null]}}]}]})";
    const std::string script = R"({
      "meshes": [{"mesh": {"format": "varnock-mesh", "version": 1,
          "layers": [{"name": "part", "points": [{"position": [0, 0, 0], "selected": true},
              {"position": [1, 0, 0], "values": {"RGBA:Paint": [1, 0.5, 0.25, 1]}}, {"position": [0, 1, 0]}],
            "polygons": [{"points": [0, 1, 2], "type": "PTCH", "surface": "Skin", "selected": true,
              "tags": {"SMGP": "2", "PART": "lid"}, "values": {"TXUV:UV": [[0, 0], [1, 0], [0, 1]]}}]}]}},
        "guide.vmesh.json"],
      "view": {"type": "front", "centre": [0, 0, 0], "scale": 0.01, "size": [200, 200]},
      "tool": "VRK Merge",
      "events": [{"press": [100, 100]}, {"burst": [[110, 100], [120, 100], [130, 100]]}, {"release": [130, 100]}]
    })";
    std::ofstream(dir / "carry.json") << script;
    ASSERT_EQ(run(dir / "carry.json"), 0) << readFile(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "out" / "carry.obj"));
    const std::string result = readFile(dir / "out" / "carry.vmesh.json");
    EXPECT_EQ(countOf(readFile(dir / "out" / "carry.txt"), "\nmove "), 3u);

    vhmesh::MeshStore store;
    std::string error;
    ASSERT_TRUE(vhmesh::readMeshJsonText(store, result, &error)) << error << "\n" << result;
    std::vector<VhPolygonID> q = store.polygons();
    ASSERT_EQ(q.size(), 2u) << result;
    EXPECT_EQ(store.polygonType(q[0]), VH_POLY_PTCH);
    EXPECT_STREQ(store.polygonTag(q[0], VH_ID4('P', 'A', 'R', 'T')), "lid");
    EXPECT_STREQ(store.polygonTag(q[0], VH_PTAG_SMGP), "2");
    EXPECT_TRUE(store.polygonSelected(q[0]));
    EXPECT_EQ(store.polygonType(q[1]), VH_POLY_CURV);
    EXPECT_EQ(store.polygonLayer(q[1]), 2);
    EXPECT_FALSE(store.isForeground(2));
    EXPECT_EQ(store.vmapDimension(VH_VMAP_RGBA, "Paint"), 4);
    float w;
    ASSERT_TRUE(store.polyPointValue(q[1], store.polygonCorners(q[1])[0], VH_VMAP_WGHT, "Edge Weight", &w));
    EXPECT_EQ(w, 0.5f);

    // Asked for OBJ, the same session writes OBJ.
    std::string asObj = script;
    asObj.insert(asObj.rfind('}'), R"(, "result": "obj")");
    std::ofstream(dir / "carry-obj.json") << asObj;
    ASSERT_EQ(run(dir / "carry-obj.json"), 0) << readFile(dir / "err.txt");
    EXPECT_NE(readFile(dir / "out" / "carry-obj.obj").find("\nl 4 5\n"), std::string::npos);
}

// With symmetry on, a smoothing stroke on one side of the grid also smooths
// the mirrored side; with it off, that side stays as it was. A whole number
// says it too (0 for off).
TEST_F(Scripts, SymmetryReachesTheToolThroughTheStateQuery)
{
    fs::copy_file(fs::path(VARNOCK_EXAMPLES) / "smooth-grid.obj", dir / "grid.obj");
    const ObjMesh before = readObjMesh(dir / "grid.obj");
    struct Case {
        const char *value; // of "symmetry"
        bool on;
    } cases[] = {{"false", false}, {"true", true}, {"0", false}, {"2", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const std::string stem = std::string("symmetry-") + c.value;
        std::ofstream(dir / (stem + ".json"))
            << R"({"meshes": ["grid.obj"], "selection": "all", "symmetry": )" << c.value << R"(,
          "view": {"type": "top", "centre": [0, 0, 0], "scale": 0.01, "size": [400, 400]},
          "tool": "VRK Smooth", "panel": {"Brush Radius": 0.4, "Strength": 100},
          "events": [{"press": [300, 200]}, {"drag": [[300, 180], [300, 200], [300, 220], [300, 200]]},
                     {"release": [300, 200]}]})";
        ASSERT_EQ(run(dir / (stem + ".json")), 0) << readFile(dir / "err.txt");
        const ObjMesh after = readObjMesh(dir / "out" / (stem + ".obj"));
        ASSERT_EQ(after.points.size(), before.points.size());
        int right = 0, left = 0; // moved points on each side of x = 0
        for (size_t i = 0; i < before.points.size(); ++i)
            if (after.points[i] != before.points[i]) (before.points[i][0] > 0 ? right : left)++;
        EXPECT_GT(right + left, 0);
        EXPECT_EQ(left > 0 && right > 0, c.on) << left << " left, " << right << " right";
    }
}

// Round scales and grid-aligned meshes put a click exactly on a level grid
// line, the shared side of the quads above and below it, which face the
// view (clockwise on its screen). The click hits them: a Surface-mode Smooth
// stroke along the line smooths the points around it, and a Translate drag
// pressed on the line moves the grid.
TEST_F(Scripts, ClicksExactlyOnALevelGridLineHitTheQuadsAlongIt)
{
    fs::copy_file(fs::path(VARNOCK_EXAMPLES) / "smooth-grid.obj", dir / "noisy.obj");
    fs::copy_file(fs::path(VARNOCK_EXAMPLES) / "touch-grid.obj", dir / "grid.obj");
    {
        SCOPED_TRACE("Smooth along the line z = 0 of the noisy grid, seen from the top");
        std::ofstream(dir / "smooth.json") << R"({"meshes": ["noisy.obj"], "selection": "all",
          "view": {"type": "top", "centre": [0, 0, 0], "scale": 0.01, "size": [400, 400]},
          "tool": "VRK Smooth", "panel": {"Brush Radius": 0.3, "Falloff Mode": "Surface", "Strength": 100},
          "events": [{"press": [150, 200]}, {"drag": [[175, 200], [200, 200], [225, 200], [250, 200]]},
                     {"release": [250, 200]}]})";
        ASSERT_EQ(run(dir / "smooth.json"), 0) << readFile(dir / "err.txt");
        const ObjMesh before = readObjMesh(dir / "noisy.obj");
        const ObjMesh after = readObjMesh(dir / "out" / "smooth.obj");
        ASSERT_EQ(after.points.size(), before.points.size());
        int moved = 0;
        for (size_t i = 0; i < before.points.size(); ++i) {
            if (after.points[i] == before.points[i]) continue;
            ++moved;
            // Within the brush radius of the stroke from x = -0.5 to 0.5.
            EXPECT_LE(std::fabs(before.points[i][2]), 0.3) << i;
            EXPECT_LE(std::fabs(before.points[i][0]), 0.8) << i;
        }
        EXPECT_GT(moved, 0);
    }
    {
        SCOPED_TRACE("Translate pressed on the line y = 1 of the front-facing grid");
        std::ofstream(dir / "translate.json") << R"({"meshes": ["grid.obj"],
          "view": {"type": "front", "centre": [1.5, 1, 0], "scale": 0.01, "size": [400, 300]},
          "tool": "VRK Translate", "panel": {"Operation": "Move"},
          "events": [{"press": [200, 150]}, {"drag": [[210, 150], [220, 150]]}, {"release": [220, 150]}]})";
        ASSERT_EQ(run(dir / "translate.json"), 0) << readFile(dir / "err.txt");
        const ObjMesh before = readObjMesh(dir / "grid.obj");
        const ObjMesh after = readObjMesh(dir / "out" / "translate.obj");
        ASSERT_EQ(after.points.size(), before.points.size());
        for (size_t i = 0; i < before.points.size(); ++i) {
            EXPECT_NEAR(after.points[i][0], before.points[i][0] + 0.2, 1e-9) << i;
            EXPECT_EQ(after.points[i][1], before.points[i][1]) << i;
        }
    }
}

// The object and surface services that tools fetch answer from the store.
TEST(SessionScene, ObjectAndSurfaceServicesAnswerFromTheStore)
{
    vhsession::SessionOptions options;
    options.objectName = "part";
    vhsession::Session s(options);
    std::string error;
    ASSERT_TRUE(s.loadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                              "usemtl Skin\nf 1/1 2/2 3/3\nusemtl Bone\nf 3 2 1\n",
                              &error))
        << error;
    s.host().makeCurrent();
    auto *objects = static_cast<VhObjectFuncs *>(s.host().lookup(VH_OBJECTFUNCS_NEW));
    auto *surfaces = static_cast<VhSurfaceFuncs *>(s.host().lookup(VH_SURFACEFUNCS_NEW));
    auto *query = static_cast<VhStateQuery *>(s.host().lookup(VH_STATEQUERY_NEW));
    ASSERT_TRUE(objects && surfaces && query);
    EXPECT_EQ(objects->numVMaps(VH_VMAP_TXUV), 1);
    EXPECT_STREQ(objects->vmapName(VH_VMAP_TXUV, 0), "UV");
    EXPECT_EQ(objects->vmapName(VH_VMAP_TXUV, 1), nullptr);
    EXPECT_EQ(objects->numVMaps(VH_VMAP_RGB), 0);
    ASSERT_STREQ(query->object(), "part");
    VhSurfaceID *list = surfaces->byObject(query->object());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (; *list; ++list) names.push_back(surfaces->name(*list));
    EXPECT_EQ(names, (std::vector<std::string>{"Skin", "Bone"}));
    EXPECT_EQ(surfaces->byObject("other"), nullptr);
    EXPECT_EQ(surfaces->name(nullptr), nullptr);

    // A second file's layer comes after the first's and keeps its maps.
    ASSERT_TRUE(s.loadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n", &error)) << error;
    std::vector<VhPolygonID> polys = s.store().polygons();
    ASSERT_EQ(polys.size(), 3u);
    EXPECT_EQ(s.store().polygonLayer(polys[2]), 2);
    float uv[2];
    ASSERT_TRUE(s.store().pointValue(s.store().polygonCorners(polys[2])[0], VH_VMAP_TXUV, "UV", uv));
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
}

} // namespace
