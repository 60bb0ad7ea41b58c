// The Topology example session through `varnock-host run`: strokes over a
// background sphere become quads on it in the foreground layer.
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

TEST(TopologyExample, StrokesOverTheSphereMakeQuadsOnIt)
{
    std::string pattern = (fs::temp_directory_path() / "varnock-topology-example-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    const fs::path dir = pattern;
    const std::string cmd = std::string("'") + VARNOCK_HOST_CLI + "' --settings '" + (dir / "settings").string() +
                            "' run '" + (fs::path(VARNOCK_EXAMPLES) / "topology-session.json").string() + "' --out '" +
                            (dir / "out").string() + "' 2> '" + (dir / "err.txt").string() + "'";
    const int status = std::system(cmd.c_str());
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

} // namespace
