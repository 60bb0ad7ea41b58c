// What VRK Extend and VRK Unweld share: their panels and options, the move
// of an inner point (onto the background or not), moves arriving while a
// build is pending, and drags of points and edges across every catalogue
// mesh with both buttons.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.h"
#include "drag_session.h"

namespace {

using dragtest::at;
using dragtest::DragSession;
using dragtest::expectAt;
using dragtest::V3;
using vhmesh::FixtureMesh;
using vhmesh::MeshStore;

constexpr unsigned long kIdUseBGMesh = 0x8002;
constexpr unsigned long kIdNoDepth = 0x8003;
const char *const kTools[] = {"VRK Extend", "VRK Unweld"};

// A settings file holding the two options with the given values.
std::string settingsWith(int32_t useBG, int32_t noDepth)
{
    std::string out = "VRKCFG";
    const std::pair<const char *, int32_t> options[] = {{"usBG", useBG}, {"noDp", noDepth}};
    for (const auto &o : options) {
        out += std::string("\x1F\xA0\x00\x00", 4) + o.first;
        for (int b = 0; b < 4; ++b) out += (char)((uint32_t)o.second >> (8 * b) & 0xFF);
    }
    return out + std::string("\x1F\xA0\xFF\xFF", 4);
}

TEST(ExtendUnweld, PanelsInBothLanguages)
{
    for (const char *tool : kTools)
        for (int language : {1033, 1041}) {
            SCOPED_TRACE(std::string(tool) + " " + std::to_string(language));
            vhsession::SessionOptions options;
            options.language = language;
            vhsession::Session s(options);
            std::string error;
            ASSERT_EQ(s.activate(tool, &error), 0) << error;
            vhost::Panel *panel = s.panel();
            ASSERT_NE(panel, nullptr);
            const bool jp = language == 1041;
            EXPECT_EQ(panel->title, std::string(tool) + " Tool");
            ASSERT_EQ(panel->controls.size(), 3u);
            const char *english[] = {"Version", "Use BG Mesh", "No Depth"};
            const char *japanese[] = {"バージョン", "背景レイヤー有効", "深度無効"};
            const char *kinds[] = {"sInfo", "iBoolean", "iBoolean"};
            const char *types[] = {"string", "integer", "integer"};
            for (int k = 0; k < 3; ++k) {
                const vhost::PanelControl &c = panel->controls[k];
                EXPECT_EQ(c.id, 0x8001u + k);
                EXPECT_EQ(vhost::decodeShiftJis(c.label), jp ? japanese[k] : english[k]);
                EXPECT_EQ(vhost::decodeShiftJis(c.dataLabel), jp ? japanese[k] : english[k]);
                EXPECT_EQ(c.kind, kinds[k]);
                EXPECT_EQ(c.dataType, types[k]);
                EXPECT_EQ(c.dividerAfter, k < 2);
            }
            EXPECT_EQ(panel->valueText(0x8001), "1.08");
            EXPECT_EQ(s.help(0, 0), std::string(tool) + " Tool.");
            EXPECT_EQ(s.tool()->test(), 0x4000000);
        }
}

// Set stores a switch as 0 or 1 and hands both options to the option store
// (the other tool picks them up at its activation); an unknown id changes
// nothing; the reset event restores Use BG Mesh on and No Depth off.
TEST(ExtendUnweld, OptionsAreSharedSwitchesAndResetToTheirDefaults)
{
    vhsession::Session s;
    std::string error;
    ASSERT_EQ(s.activate("VRK Extend", &error), 0) << error;
    vhost::Panel *panel = s.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->valueInt(kIdUseBGMesh), 1);
    EXPECT_EQ(panel->valueInt(kIdNoDepth), 0);
    EXPECT_EQ(panel->setInt(kIdUseBGMesh, 0), 1);
    EXPECT_EQ(panel->setInt(kIdNoDepth, 7), 1);
    EXPECT_EQ(panel->valueInt(kIdNoDepth), 1);
    int any = 1;
    EXPECT_EQ(panel->setRaw(0x8004, &any), 0);
    EXPECT_EQ(panel->setRaw(0x8001, &any), 1);
    s.drop();

    ASSERT_EQ(s.activate("VRK Unweld", &error), 0) << error;
    panel = s.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->valueInt(kIdUseBGMesh), 0);
    EXPECT_EQ(panel->valueInt(kIdNoDepth), 1);
    s.sendEvent(VH_EVCODE_RESET);
    EXPECT_EQ(panel->valueInt(kIdUseBGMesh), 1);
    EXPECT_EQ(panel->valueInt(kIdNoDepth), 0);
}

TEST(ExtendUnweld, OptionsLoadedOutOfRangeAreSwitchedAtActivation)
{
    struct Case {
        int32_t useBG, noDepth;
        long wantUseBG, wantNoDepth;
    } const cases[] = {{0, 1, 0, 1}, {5, -2, 1, 1}, {-7, 0, 1, 0}};
    for (const char *tool : kTools)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(tool) + " " + std::to_string(c.useBG) + " " + std::to_string(c.noDepth));
            std::string dir = (std::filesystem::temp_directory_path() / "varnock-extend-XXXXXX").string();
            ASSERT_NE(mkdtemp(&dir[0]), nullptr);
            const std::string bytes = settingsWith(c.useBG, c.noDepth);
            FILE *f = fopen((std::filesystem::path(dir) / "Varnock.cfg").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
            {
                vhsession::SessionOptions options;
                options.settingsDir = dir;
                vhsession::Session s(options);
                std::string error;
                ASSERT_EQ(s.activate(tool, &error), 0) << error;
                ASSERT_NE(s.panel(), nullptr);
                EXPECT_EQ(s.panel()->valueInt(kIdUseBGMesh), c.wantUseBG);
                EXPECT_EQ(s.panel()->valueInt(kIdNoDepth), c.wantNoDepth);
            }
            std::filesystem::remove_all(dir);
        }
}

// A primary-button drag on the middle point of a 2 by 2 grid moves it by
// the drag, or onto the background plane under it.
TEST(ExtendUnweld, DraggingAnInnerPointMovesIt)
{
    for (const char *tool : kTools)
        for (bool background : {false, true}) {
            SCOPED_TRACE(std::string(tool) + (background ? " onto the background" : ""));
            DragSession s;
            const FixtureMesh g = vhmesh::buildGrid(s.store(), 2, 2, 1.0);
            if (background) {
                s.store().defineLayer(2, false);
                std::vector<VhPointID> pts;
                const double xz[4][2] = {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}};
                for (const auto &v : xz) {
                    const double p[3] = {v[0], 0.75, v[1]};
                    pts.push_back(s.store().addPoint(2, p));
                }
                s.store().addPolygon(2, VH_POLY_FACE, pts);
            }
            s.topView(1, 1);
            s.activate(tool);
            const auto press = s.pixel({1, 0, 1});
            EXPECT_EQ(s.session.press(press.first, press.second), 1);
            s.session.drag(press.first + 10, press.second);
            s.session.drag(press.first + 30, press.second - 20);
            s.session.release(press.first + 30, press.second - 20);
            EXPECT_TRUE(s.accepted());
            s.finish();
            expectAt(s.store(), g.points[4], {1.3, background ? 0.75 : 0.0, 1.2});
            EXPECT_EQ(s.store().pointCount(VH_LAYERS_FG), 9u);
        }
}

// Moves that reach the tool while a build or a redraw is still pending are
// not taken: a burst of moves applies its first step only, in one build.
TEST(ExtendUnweld, MovesArrivingWhileABuildIsPendingAreNotTaken)
{
    for (const char *tool : kTools) {
        SCOPED_TRACE(tool);
        DragSession s;
        const FixtureMesh g = vhmesh::buildGrid(s.store(), 2, 2, 1.0);
        s.topView(1, 1);
        s.activate(tool);
        const auto press = s.pixel({1, 0, 1});
        s.session.press(press.first, press.second);
        const int builds = s.session.buildCount();
        s.session.dragBurst(
            {{press.first + 10, press.second}, {press.first + 20, press.second}, {press.first + 40, press.second}});
        EXPECT_EQ(s.session.buildCount(), builds + 1);
        expectAt(s.store(), g.points[4], {1.1, 0, 1});
        s.session.drag(press.first + 50, press.second);
        expectAt(s.store(), g.points[4], {1.5, 0, 1});
        s.session.release(press.first + 50, press.second);
        s.finish();
    }
}

// Every catalogue mesh, both tools, both buttons, from above and in
// perspective: presses on points and on the middles of polygon sides,
// dragged onto other points (so that border points weld wherever they
// can), keep the mesh sound.
TEST(ExtendUnweld, DragsOntoOtherPointsKeepEveryCatalogueMeshSound)
{
    int strokes = 0, accepted = 0, welds = 0;
    for (const vhtest::CatalogueMesh &mesh : vhtest::meshCatalogue())
        for (const char *tool : kTools)
            for (bool perspective : {false, true}) {
                SCOPED_TRACE(std::string(tool) + " on " + mesh.name + (perspective ? " in perspective" : ""));
                DragSession s;
                ASSERT_TRUE(mesh.build(s.store()));
                const auto kind = perspective ? vhsession::ViewKind::Perspective : vhsession::ViewKind::Top;
                ASSERT_TRUE(s.session.setView(vhtest::frameView(s.store(), kind, 320, 240)));
                s.activate(tool);
                std::vector<std::pair<int, int>> spots;
                const std::vector<VhPolygonID> polys = s.store().polygons(VH_LAYERS_FG);
                for (size_t k = 0; k < polys.size() && spots.size() < 24; k += 1 + polys.size() / 12) {
                    const std::vector<VhPointID> cs = s.store().polygonCorners(polys[k]);
                    const V3 a = at(s.store(), cs[0]), b = at(s.store(), cs[cs.size() > 1 ? 1 : 0]);
                    int x, y;
                    const double mid[3] = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
                    if (s.session.pixelOf(mid, &x, &y)) spots.push_back({x, y});
                    const double corner[3] = {a.x, a.y, a.z};
                    if (s.session.pixelOf(corner, &x, &y)) spots.push_back({x, y});
                }
                for (size_t k = 0; k + 1 < spots.size(); ++k)
                    for (int flags : {0, VH_EVF_ALTERNATE}) {
                        const auto from = spots[k], to = spots[(k * 7 + 3) % spots.size()];
                        const uint32_t points = s.store().pointCount(VH_LAYERS_FG);
                        s.session.press(from.first, from.second, flags);
                        s.session.drag((from.first + to.first) / 2, (from.second + to.second) / 2);
                        s.session.drag(to.first + 1, to.second);
                        s.session.release(to.first + 1, to.second);
                        s.checks.check(s.session, "stroke");
                        ++strokes;
                        accepted += s.accepted();
                        welds += s.store().pointCount(VH_LAYERS_FG) < points;
                        s.session.clearTranscript();
                    }
                s.finish();
            }
    // The strokes grab, extrude and weld: many are accepted, and many weld.
    EXPECT_GT(accepted, strokes / 4);
    EXPECT_GT(welds, 50);
}

} // namespace
