// The host's services on their own, reached the way the module reaches them:
// through the global function and the tables it answers.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>

#include "host/core/host.h"

namespace {

using vhost::Host;

TEST(HostServices, NumbersNamesAndWithholding)
{
    Host host;
    host.makeCurrent();
    // Product Info holds the build number shifted left by four; a new host reports 3300 and Locale
    // Info 1033 before any setter is called.
    EXPECT_EQ((uintptr_t)Host::globalFunc("Product Info", 0), (uintptr_t)3300 << 4);
    EXPECT_EQ((uintptr_t)Host::globalFunc("Locale Info", 0), 1033u);
    host.setBuildNumber(3210);
    host.setLanguage(1041);
    // Only bits 4 to 15 are compared, so a build must fit in 12 bits.
    EXPECT_EQ(((uintptr_t)Host::globalFunc("Product Info", 0) >> 4) & 0xFFF, 3210u);
    // Only the low 16 bits of Locale Info carry the language.
    EXPECT_EQ((uintptr_t)Host::globalFunc("Locale Info", 0) & 0xFFFF, 1041u);

    // Both generations of a service name answer the same table.
    const char *pairs[][2] = {{"LWM: State Query 3", "LWM: State Query 5"},
                              {"Scene Objects 6", "Scene Objects 9"},
                              {"Surface Functions 4", "Surface Functions 6"}};
    // Each pair must give the same non-null pointer, so a tool fetching either generation's name
    // reaches the same table.
    for (auto &pair : pairs) {
        void *older = Host::globalFunc(pair[0], 0);
        void *newer = Host::globalFunc(pair[1], 0);
        EXPECT_NE(older, nullptr);
        EXPECT_EQ(older, newer);
    }
    // An unknown name answers null, but it is still logged, as the expected list below shows.
    EXPECT_EQ(Host::globalFunc("No Such Service", 0), nullptr);

    // Withholding goes by exact name: hiding the newer state query leaves the older name
    // answering.
    host.withhold("LWM: State Query 5");
    EXPECT_EQ(Host::globalFunc("LWM: State Query 5", 0), nullptr);
    EXPECT_NE(Host::globalFunc("LWM: State Query 3", 0), nullptr);

    // Every lookup is logged in call order, repeats included; the pair loop asks for the older
    // name, then the newer one, for each pair.
    std::vector<std::string> expected = {
        "Product Info",       "Locale Info",        "Product Info",      "Locale Info",         "LWM: State Query 3",
        "LWM: State Query 5", "Scene Objects 6",    "Scene Objects 9",   "Surface Functions 4", "Surface Functions 6",
        "No Such Service",    "LWM: State Query 5", "LWM: State Query 3"};
    EXPECT_EQ(host.servicesAsked(), expected);
}

TEST(HostServices, StateQueryAndEmptyScene)
{
    Host host;
    host.makeCurrent();
    auto *query = static_cast<VhStateQuery *>(Host::globalFunc("LWM: State Query 5", 0));
    // With no symmetry set, mode(1) answers 0 and no object is named; setSymmetry(1) makes it
    // non-zero.
    EXPECT_EQ(query->mode(1), 0);
    EXPECT_EQ(query->object(), nullptr);
    host.setSymmetry(1);
    host.setObjectName("Box");
    EXPECT_NE(query->mode(1), 0);
    EXPECT_STREQ(query->object(), "Box");

    auto *objects = static_cast<VhObjectFuncs *>(Host::globalFunc("Scene Objects 9", 0));
    auto *surfaces = static_cast<VhSurfaceFuncs *>(Host::globalFunc("Surface Functions 6", 0));
    EXPECT_EQ(objects->numVMaps(VH_VMAP_TXUV), 0);
    EXPECT_EQ(objects->vmapName(VH_VMAP_TXUV, 0), nullptr);
    // With no scene plugged, byObject still returns a list, empty except for its null terminator.
    VhSurfaceID *list = surfaces->byObject("Box");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
}

// A scene a mesh store would provide: one UV map and two surfaces.
class TwoSurfaceScene : public vhost::Scene {
public:
    // Only the UV map type has a map; any other type gets zero, which the test checks with
    // VH_VMAP_RGB.
    int numVMaps(uint32_t type) override { return type == VH_VMAP_TXUV ? 1 : 0; }
    const char *vmapName(uint32_t type, int index) override
    {
        return type == VH_VMAP_TXUV && index == 0 ? "UVMap" : nullptr;
    }
    // Ignores the object name and returns the same null-terminated array for every call, a null
    // name included.
    VhSurfaceID *surfacesByObject(const char *) override { return ids; }
    // Surface ids are the name strings themselves, so the name lookup only casts back.
    const char *surfaceName(VhSurfaceID s) override { return static_cast<const char *>(s); }
    // The trailing null ends the list that byObject hands out.
    VhSurfaceID ids[3] = {(void *)"Default", (void *)"Cap", nullptr};
};

TEST(HostServices, PluggedSceneAnswersObjectsAndSurfaces)
{
    Host host;
    TwoSurfaceScene scene;
    // The scene is plugged before makeCurrent, and the older-generation names used below reach it
    // as well.
    host.setScene(&scene);
    host.makeCurrent();
    auto *objects = static_cast<VhObjectFuncs *>(Host::globalFunc("Scene Objects 6", 0));
    auto *surfaces = static_cast<VhSurfaceFuncs *>(Host::globalFunc("Surface Functions 4", 0));
    EXPECT_EQ(objects->numVMaps(VH_VMAP_TXUV), 1);
    EXPECT_STREQ(objects->vmapName(VH_VMAP_TXUV, 0), "UVMap");
    EXPECT_EQ(objects->numVMaps(VH_VMAP_RGB), 0);
    // The null object name goes to the scene, which ignores it; entry 1 of the list is Cap.
    VhSurfaceID *list = surfaces->byObject(nullptr);
    EXPECT_STREQ(surfaces->name(list[1]), "Cap");
    // Unplugging brings back the empty-scene answers through the table pointer fetched earlier.
    host.setScene(nullptr);
    EXPECT_EQ(objects->numVMaps(VH_VMAP_TXUV), 0);
}

TEST(HostServices, SettingsFolderIsCreatedOnDemand)
{
    std::string base = (std::filesystem::temp_directory_path() / "varnock-host-dir-XXXXXX").string();
    ASSERT_NE(mkdtemp(&base[0]), nullptr);
    // Neither a nor b exists yet, so answering Settings must create every level of the path.
    std::string dir = base + "/a/b/varnock";
    Host host;
    host.setSettingsDir(dir);
    host.makeCurrent();
    auto *lookup = reinterpret_cast<VhDirectoryFunc *>(Host::globalFunc("Directory Info", 0));
    ASSERT_NE(lookup, nullptr);
    // Only the Settings key is answered; any other key gives null and creates nothing.
    EXPECT_EQ(lookup("Plugins"), nullptr);
    // setSettingsDir alone creates nothing; the folder appears on the first Settings lookup.
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_EQ(std::string(lookup("Settings")), dir);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    std::filesystem::remove_all(base);
}

TEST(HostServices, DefaultSettingsFolderFollowsXdgConfigHome)
{
    // The old value is restored afterwards so later tests in this process see the environment they
    // started with.
    const char *saved = getenv("XDG_CONFIG_HOME");
    std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    // The default folder is varnock under XDG_CONFIG_HOME.
    EXPECT_EQ(vhost::defaultSettingsDir(), "/tmp/xdg-test/varnock");
    if (saved)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// Popup callbacks for a fixed two-entry list; popupChoices must keep the spaces around the first
// entry as given.
int popCount(void *) { return 2; }
const char *popName(void *, int i) { return i == 0 ? " (self) " : "Default"; }

TEST(HostPanels, HintListIsParsedTokenByToken)
{
    Host host;
    host.makeCurrent();
    auto *xpanf = static_cast<VhXPanelFuncs *>(Host::globalFunc("LWXPanel", 0));
    VhXPanelControl ctl[] = {{0x8001, "Version", "sInfo"},
                             {0x8002, "Mode", "iChoice"},
                             {0x8003, "Size", "iSliderText"},
                             {0x8004, "Surface", "iPopChoice"},
                             {0, nullptr, nullptr}};
    VhXPanelID id = xpanf->create(VH_XPANEL_TYPE_VIEW, ctl);
    vhost::Panel *p = host.panelById(id);
    ASSERT_NE(p, nullptr);

    static const char *modes[] = {"Points", "Edges", nullptr};
    static int enableMap[] = {0, 1};
    // A flat token stream: each token is followed by its arguments. LABEL with id 0 sets the panel
    // title; ENABLEMAP takes a control, a map and a 0-ended list of controls; DIVADD takes a
    // 0-ended list; MIN and MAX take an id and a value; the whole stream ends with a lone 0.
    VhXPanelHint hints[] = {
        VH_XPH_LABEL,
        0,
        (VhXPanelHint) "VRK Test",
        VH_XPH_ENABLEMAP,
        0x8002,
        (VhXPanelHint)enableMap,
        0x8003,
        0x8004,
        0,
        VH_XPH_STRLIST,
        0x8002,
        (VhXPanelHint)modes,
        VH_XPH_MIN,
        0x8003,
        (VhXPanelHint)(intptr_t)-5,
        VH_XPH_MAX,
        0x8003,
        100,
        VH_XPH_POPFUNCS,
        0x8004,
        (VhXPanelHint)&popCount,
        (VhXPanelHint)&popName,
        VH_XPH_HINT_17403,
        0x8003,
        7,
        8,
        VH_XPH_DIVADD,
        0x8001,
        0x8003,
        0,
        VH_XPH_LABEL,
        0x8003,
        (VhXPanelHint) "Width",
        0,
    };
    // A stream that parses through to its end answers 1.
    EXPECT_EQ(xpanf->hint(id, 0, hints), 1);
    EXPECT_EQ(p->title, "VRK Test");
    EXPECT_EQ(p->control(0x8002)->choices, (std::vector<std::string>{"Points", "Edges"}));
    const vhost::PanelControl *size = p->control(0x8003);
    EXPECT_TRUE(size->hasMin && size->hasMax);
    EXPECT_EQ(size->minValue, -5);
    EXPECT_EQ(size->maxValue, 100);
    // A LABEL hint on a control changes only the label shown, while label keeps the text given to
    // create.
    EXPECT_EQ(size->shownLabel(), "Width");
    EXPECT_EQ(size->label, "Size");
    // DIVADD marks each listed control, 0x8001 and 0x8003, but not 0x8002 between them.
    EXPECT_TRUE(p->control(0x8001)->dividerAfter);
    EXPECT_FALSE(p->control(0x8002)->dividerAfter);
    EXPECT_TRUE(size->dividerAfter);
    EXPECT_EQ(p->popupChoices(*p->control(0x8004)), (std::vector<std::string>{" (self) ", "Default"}));
    // ENABLEMAP and the numbered hint are recorded in otherHints in stream order, with their raw
    // arguments and without the ending 0.
    ASSERT_EQ(p->otherHints.size(), 2u);
    EXPECT_EQ(p->otherHints[0].token, VH_XPH_ENABLEMAP);
    EXPECT_EQ(p->otherHints[0].args, (std::vector<uintptr_t>{0x8002, (uintptr_t)enableMap, 0x8003, 0x8004}));
    EXPECT_EQ(p->otherHints[1].token, VH_XPH_HINT_17403);
    EXPECT_EQ(p->otherHints[1].args, (std::vector<uintptr_t>{0x8003, 7, 8}));
}

// A tool record whose panel get and set the host drives.
struct FakeRecord {
    char version[16] = "1.08";
    int mode = 1;
    double radius = 0.25;
};

// Returns pointers into the record (the string as its char array), so the host reads the live
// values; an unknown id gives null.
void *fakeGet(void *inst, unsigned long id)
{
    FakeRecord *r = static_cast<FakeRecord *>(inst);
    switch (id) {
    case 0x8001: return r->version;
    case 0x8002: return &r->mode;
    case 0x8003: return &r->radius;
    }
    return nullptr;
}

// Only mode and radius can be written; for any other id the answer is 0 and the record stays as it
// was.
int fakeSet(void *inst, unsigned long id, void *value)
{
    FakeRecord *r = static_cast<FakeRecord *>(inst);
    switch (id) {
    case 0x8002: r->mode = *static_cast<int *>(value); return 1;
    case 0x8003: r->radius = *static_cast<double *>(value); return 1;
    }
    return 0;
}

TEST(HostPanels, ValuesGoThroughGetAndSet)
{
    Host host;
    host.makeCurrent();
    auto *xpanf = static_cast<VhXPanelFuncs *>(Host::globalFunc("LWXPanel", 0));
    VhXPanelControl ctl[] = {{0x8001, "Version", "sInfo"},
                             {0x8002, "\x83\x82\x81\x5b\x83\x68", "iChoice"},
                             {0x8003, "Radius", "distance"},
                             {0, nullptr, nullptr}};
    VhXPanelDataDesc def[] = {{0x8001, "Version", "string"},
                              {0x8002, "\x83\x82\x81\x5b\x83\x68", "integer"},
                              {0x8003, "Radius", "distance"},
                              {0, nullptr, nullptr}};
    VhXPanelID id = xpanf->create(VH_XPANEL_TYPE_VIEW, ctl);
    // describe binds data types and the get/set pair; setControlData then points them at rec,
    // which must outlive the panel's use.
    xpanf->describe(id, def, fakeGet, fakeSet);
    FakeRecord rec;
    EXPECT_EQ(xpanf->setControlData(id, 0, &rec), 1);
    vhost::Panel *p = host.panelById(id);

    EXPECT_EQ(p->valueText(0x8001), "1.08");
    EXPECT_EQ(p->valueInt(0x8002), 1);
    EXPECT_DOUBLE_EQ(p->valueDouble(0x8003), 0.25);
    // 0x8004 is no control and has no getter case, and its text is empty rather than an error.
    EXPECT_EQ(p->valueText(0x8004), "");

    // Labels match raw or decoded; the value is converted by the data type.
    EXPECT_EQ(p->setByLabel("モード", "2"), 1);
    // setByLabel answers 1 when the set callback accepts, 0 when it refuses, and -1 when no label
    // matches or the text does not convert to the data type.
    EXPECT_EQ(rec.mode, 2);
    EXPECT_EQ(p->setByLabel("Radius", "1.5"), 1);
    EXPECT_DOUBLE_EQ(rec.radius, 1.5);
    EXPECT_EQ(p->setByLabel("Version", "9.99"), 0);
    EXPECT_STREQ(rec.version, "1.08");
    EXPECT_EQ(p->setByLabel("Nothing", "1"), -1);
    EXPECT_EQ(p->setByLabel("Radius", "wide"), -1);
    EXPECT_DOUBLE_EQ(p->valueDoubleByLabel("Radius"), 1.5);

    // An integer control also takes one of its choice texts.
    static const char *modes[] = {"Points", "\x95\xd3", nullptr}; // "Points", "辺"
    // After the STRLIST hint, a choice text sets that choice's index, so the second entry gives 1;
    // text not in the list gives -1.
    VhXPanelHint hints[] = {VH_XPH_STRLIST, 0x8002, (VhXPanelHint)modes, 0};
    xpanf->hint(id, 0, hints);
    EXPECT_EQ(p->setByLabel("モード", "辺"), 1);
    EXPECT_EQ(p->valueIntByLabel("モード"), 1);
    EXPECT_EQ(p->setByLabel("モード", "Faces"), -1);
    EXPECT_EQ(p->valueTextByLabel("Version"), "1.08");
    // An id the set callback does not handle answers 0.
    EXPECT_EQ(p->setInt(0x8009, 3), 0);
}

// A thumbnail that paints a 3 x 2 block at (x0, y0) and one pixel far
// outside whatever area it gets.
int stThumbX0 = 0;
// Pixel (x, y) of the block gets red 10x, green 20y and blue 200 at column stThumbX0 + x; the last
// call is at (w, h), one past both edges, so it always falls outside.
void paintBlock(VhXPanelID, unsigned long, VhXPanelDrAreaID area, int w, int h)
{
    auto *xp = static_cast<VhXPanelFuncs *>(Host::globalFunc("LWXPanel", 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) xp->drawf->drawRGBPixel(area, 10 * x, 20 * y, 200, stThumbX0 + x, y);
    xp->drawf->drawRGBPixel(area, 1, 2, 3, w, h);
}

int stPopIndex = -1;
// Records the chosen index and asks for a refresh, which the test sees in refreshCount and in a
// new thumbnail draw.
void popCommand(VhXPanelID panel, unsigned long, int index)
{
    stPopIndex = index;
    static_cast<VhXPanelFuncs *>(Host::globalFunc("LWXPanel", 0))->viewRefresh(panel);
}

int stSwitch = 0, stSize = 5;
// Both values are file-level ints that persist across calls; switchSet finds its slot through
// switchGet, so any id that switchGet does not know is refused with 0.
void *switchGet(void *, unsigned long id) { return id == 0x8002 ? &stSwitch : id == 0x8003 ? &stSize : nullptr; }
int switchSet(void *, unsigned long id, void *value)
{
    int *v = static_cast<int *>(switchGet(nullptr, id));
    if (!v) return 0;
    *v = *static_cast<int *>(value);
    return 1;
}

TEST(HostPanels, ThumbnailsPopupCommandsLinksAndEnableMaps)
{
    Host host;
    host.makeCurrent();
    auto *xpanf = static_cast<VhXPanelFuncs *>(Host::globalFunc("LWXPanel", 0));
    ASSERT_NE(xpanf->drawf, nullptr);
    VhXPanelControl ctl[] = {{0x8001, "Pic", "dThumbnail"},
                             {0x8002, "On", "iBoolean"},
                             {0x8003, "Size", "iSlider"},
                             {0x8004, "Go", "vPopCmd"},
                             {0, nullptr, nullptr}};
    VhXPanelDataDesc def[] = {{0x8002, "On", "integer"}, {0x8003, "Size", "integer"}, {0, nullptr, nullptr}};
    static const char *items[] = {"A", "B", nullptr};
    static const int enableMap[] = {0, 1};
    // LINK makes a change to Size redraw Pic; the enable map ties Size to the switch's value;
    // POPCMD hands the popup's choice to popCommand.
    VhXPanelHint hints[] = {
        VH_XPH_DRAWFUNC,
        0x8001,
        (VhXPanelHint)&paintBlock,
        VH_XPH_LINK,
        0x8003,
        0x8001,
        0,
        VH_XPH_ENABLEMAP,
        0x8002,
        (VhXPanelHint)enableMap,
        0x8003,
        0,
        VH_XPH_STRLIST,
        0x8004,
        (VhXPanelHint)items,
        VH_XPH_POPCMD,
        0x8004,
        (VhXPanelHint)&popCommand,
        0,
    };
    VhXPanelID id = xpanf->create(VH_XPANEL_TYPE_VIEW, ctl);
    xpanf->hint(id, 0, hints);
    xpanf->describe(id, def, switchGet, switchSet);
    vhost::Panel *p = host.panelById(id);
    ASSERT_NE(p, nullptr);
    const vhost::Thumbnail &t = p->control(0x8001)->thumbnail;

    // Pixels land where drawn; those outside the area are counted, not kept.
    stThumbX0 = 0;
    // In a 4 x 3 area all six block pixels land; the extra pixel at (4, 3) is only counted.
    ASSERT_TRUE(p->drawThumbnail(0x8001, 4, 3));
    EXPECT_EQ(t.pixelsDrawn, 6);
    EXPECT_EQ(t.pixelsOutside, 1);
    unsigned char rgb[3];
    ASSERT_TRUE(t.pixel(2, 1, rgb));
    EXPECT_EQ(rgb[0], 20);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 200);
    // (3, 0) is inside the area but unpainted, so pixel() answers false.
    EXPECT_FALSE(t.pixel(3, 0, rgb));
    stThumbX0 = 2; // the block now runs one column past a 4-wide area
    // With no size given, the 4-wide area is kept: columns 2 and 3 land and column 4 does not,
    // which gives 4 drawn and 2 outside plus the corner pixel, 3.
    ASSERT_TRUE(p->drawThumbnail(0x8001));
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.pixelsDrawn, 4);
    EXPECT_EQ(t.pixelsOutside, 3);
    EXPECT_FALSE(t.pixel(0, 0, rgb)); // painted afresh at each draw
    // Size is not a thumbnail control, so drawing it fails.
    EXPECT_FALSE(p->drawThumbnail(0x8003, 4, 3));

    // A linked value redraws the thumbnail; the popup's command refreshes.
    int draws = t.draws;
    // Size is linked to Pic, so setting it draws once more; the switch has no link and leaves the
    // draw count alone.
    EXPECT_EQ(p->setInt(0x8003, 7), 1);
    EXPECT_EQ(t.draws, draws + 1);
    EXPECT_EQ(p->setInt(0x8002, 1), 1);
    EXPECT_EQ(t.draws, draws + 1);
    // The refresh that popCommand asks for counts once and draws the thumbnail again.
    ASSERT_TRUE(p->popupCommand(0x8004, 1));
    EXPECT_EQ(stPopIndex, 1);
    EXPECT_EQ(p->refreshCount, 1);
    EXPECT_EQ(t.draws, draws + 2);
    // Size has no popup command, so the call answers false.
    EXPECT_FALSE(p->popupCommand(0x8003, 0));

    // The switch enables Size only while it is on.
    EXPECT_TRUE(p->enabled(0x8003));
    // The map is indexed by the switch's value: 0 disables Size and 1 enables it, and the popup
    // control is not listed, so it stays enabled.
    EXPECT_EQ(p->setInt(0x8002, 0), 1);
    EXPECT_FALSE(p->enabled(0x8003));
    EXPECT_TRUE(p->enabled(0x8004));
    EXPECT_EQ(p->setInt(0x8002, 5), 1); // no entry for 5: enabled
    EXPECT_TRUE(p->enabled(0x8003));
}

TEST(HostText, ShiftJisDecodes)
{
    EXPECT_EQ(vhost::decodeShiftJis("\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93"), "バージョン");
    // Backslash and tilde come through as the same ASCII characters.
    EXPECT_EQ(vhost::decodeShiftJis("VRK Merge \\ ~"), "VRK Merge \\ ~");
    // A truncated double-byte character is left as it was.
    EXPECT_EQ(vhost::decodeShiftJis("ab\x83"), "ab\x83");
}

} // namespace
