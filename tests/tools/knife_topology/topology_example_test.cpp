// The Topology example session through `varnock-host run`, and a copy of
// it drawn by hand: strokes over a background sphere become quads on it in
// the foreground layer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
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

using P3 = std::array<double, 3>;

// The points of an OBJ text and the faces of each of its objects.
struct Obj {
    std::vector<P3> points;
    std::vector<std::string> objects;
    std::vector<std::vector<std::vector<size_t>>> faces; // per object
};

Obj readObj(const std::string &text)
{
    Obj m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            P3 p{};
            words >> p[0] >> p[1] >> p[2];
            m.points.push_back(p);
        } else if (kind == "o") {
            std::string name;
            words >> name;
            m.objects.push_back(name);
            m.faces.emplace_back();
        } else if (kind == "f" && !m.faces.empty()) {
            std::vector<size_t> face;
            for (std::string corner; words >> corner;) face.push_back(std::stoul(corner) - 1);
            m.faces.back().push_back(face);
        }
    }
    return m;
}

// A fresh folder for a run's settings and output.
fs::path makeRunFolder()
{
    std::string pattern = (fs::temp_directory_path() / "varnock-topology-example-XXXXXX").string();
    if (!mkdtemp(&pattern[0])) return {};
    return pattern;
}

// Runs a session script with `varnock-host run`, output into dir / "out";
// the exit status, and stderr in dir / "err.txt".
int runScript(const fs::path &script, const fs::path &dir)
{
    const std::string cmd = std::string("'") + VARNOCK_HOST_CLI + "' --settings '" + (dir / "settings").string() +
                            "' run '" + script.string() + "' --out '" + (dir / "out").string() + "' 2> '" +
                            (dir / "err.txt").string() + "'";
    return std::system(cmd.c_str());
}

TEST(TopologyExample, StrokesOverTheSphereMakeQuadsOnIt)
{
    const fs::path dir = makeRunFolder();
    ASSERT_FALSE(dir.empty());
    const int status = runScript(fs::path(VARNOCK_EXAMPLES) / "topology-session.json", dir);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "err.txt");
    const std::string txt = readFile(dir / "out" / "topology-session.txt");
    EXPECT_NE(txt.find("\ndone\nviolations: 0\n"), std::string::npos) << txt;
    EXPECT_FALSE(readFile(dir / "out" / "topology-session.svg").empty());

    const Obj m = readObj(readFile(dir / "out" / "topology-session.obj"));
    ASSERT_EQ(m.objects, (std::vector<std::string>{"Sketch", "Guide"}));
    EXPECT_EQ(m.faces[1].size(), 128u); // the sphere, as it was
    // Three strokes each way: four quads on nine points, on the sphere (its
    // facets lie at most 1 - cos(pi / 16) cos(pi / 8) inside it), facing out.
    ASSERT_EQ(m.faces[0].size(), 4u);
    const double chord = 1 - std::cos(M_PI / 16) * std::cos(M_PI / 8);
    std::vector<size_t> used;
    for (const std::vector<size_t> &face : m.faces[0]) {
        ASSERT_EQ(face.size(), 4u);
        P3 normal = {0, 0, 0}, centre = {0, 0, 0};
        for (size_t k = 0; k < 4; ++k) {
            const P3 &a = m.points[face[k]], &b = m.points[face[(k + 1) % 4]];
            normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
            normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
            normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
            const double r = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            EXPECT_LE(r, 1 + 1e-6);
            EXPECT_GE(r, 1 - chord);
            for (int j = 0; j < 3; ++j) centre[j] += a[j] / 4;
            used.push_back(face[k]);
        }
        EXPECT_GT(normal[0] * centre[0] + normal[1] * centre[1] + normal[2] * centre[2], 0);
    }
    std::sort(used.begin(), used.end());
    EXPECT_EQ(std::unique(used.begin(), used.end()) - used.begin(), 9);
    fs::remove_all(dir);
}

// The example's strokes drawn by hand: two of them bend at a step end lying
// exactly on an edge of the sphere (pixels (150, 163) on its meridian x = 0
// and (158, 142) on the one at 45 degrees), where the stroke leaves a quad
// and comes back to it at one point. A stroke does not cross itself there:
// the strokes make four quads on nine points.
TEST(TopologyExample, StrokesBendingOnTheSpheresEdgesDoNotCrossThemselves)
{
    // Per stroke: the press, then each drag step (x, y pixels).
    const std::vector<int> strokes[] = {
        {86,  112, 99,  109, 108, 112, 120, 108, 127, 111, 138, 112, 149, 112, 160,
         108, 170, 110, 178, 110, 190, 110, 200, 111, 207, 109, 216, 110, 229, 110},
        {88,  139, 96,  139, 109, 142, 118, 141, 128, 140, 139, 141, 150, 140, 158,
         142, 166, 141, 176, 142, 190, 141, 196, 140, 207, 141, 216, 142, 229, 142},
        {88,  169, 100, 172, 110, 169, 116, 172, 126, 171, 137, 169, 148, 170, 156,
         168, 170, 168, 176, 171, 189, 168, 196, 172, 209, 171, 217, 170, 228, 169},
        {121, 71,  120, 83,  121, 93,  123, 103, 120, 114, 120, 122, 122, 132, 124,
         145, 120, 152, 120, 162, 123, 175, 124, 181, 123, 195, 124, 201, 121, 211},
        {151, 73,  152, 83,  152, 92,  151, 105, 153, 113, 152, 121, 153, 135, 153,
         143, 154, 151, 150, 163, 152, 174, 153, 181, 151, 193, 151, 202, 153, 214},
        {182, 75,  182, 83,  181, 95,  182, 104, 184, 114, 183, 121, 184, 135, 180,
         142, 182, 151, 184, 165, 180, 172, 183, 184, 181, 194, 180, 204, 182, 212},
    };
    const fs::path dir = makeRunFolder();
    ASSERT_FALSE(dir.empty());
    std::ostringstream events;
    for (const std::vector<int> &p : strokes) {
        events << (events.tellp() > 0 ? ", " : "") << "{\"press\": [" << p[0] << ", " << p[1] << "]}, {\"drag\": [";
        for (size_t k = 2; k + 1 < p.size(); k += 2)
            events << (k > 2 ? ", " : "") << "[" << p[k] << ", " << p[k + 1] << "]";
        events << "]}, {\"release\": [" << p[p.size() - 2] << ", " << p.back() << "]}";
    }
    std::ofstream(dir / "hand.json")
        << "{\"meshes\": [\"" << (fs::path(VARNOCK_EXAMPLES) / "topology-guide.obj").string()
        << "\"], \"background\": [2], \"view\": {\"type\": \"top\", \"centre\": [0, 0, 0], "
           "\"scale\": 0.01, \"size\": [300, 300]}, \"tool\": \"VRK Topology\", \"events\": ["
        << events.str() << ", {\"drop\": true}]}";
    const int status = runScript(dir / "hand.json", dir);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "err.txt");
    const Obj m = readObj(readFile(dir / "out" / "hand.obj"));
    ASSERT_EQ(m.objects, (std::vector<std::string>{"Sketch", "Guide"}));
    ASSERT_EQ(m.faces[0].size(), 4u);
    std::vector<size_t> used;
    for (const std::vector<size_t> &face : m.faces[0]) {
        EXPECT_EQ(face.size(), 4u);
        used.insert(used.end(), face.begin(), face.end());
    }
    std::sort(used.begin(), used.end());
    EXPECT_EQ(std::unique(used.begin(), used.end()) - used.begin(), 9);
    fs::remove_all(dir);
}

} // namespace
