// What VRK Grab and VRK Push/Pull still hold after a stroke ends and after
// the tool is dropped in the middle of one: every block a stroke allocates
// (stroke meshes, the smoothing engine's records, the n-gon workspace) is
// freed by Done; End frees what the records hold and keeps their arrays for
// the next stroke.
//
// This program is linked with --wrap for malloc, calloc, realloc and free,
// so the tools' allocations (linked in statically) go through the counters
// below. The stand-in host and the harness allocate with operator new (not
// counted), and these strokes add no element to the mesh, so the host
// mallocs nothing that outlives them.
#include <gtest/gtest.h>

#include <stddef.h>

#include <cmath>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/frame/activations.h"
#include "tool_harness.h"

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *p, size_t size);
void __real_free(void *p);
}

namespace {

// The blocks allocated while armed and not freed since.
std::mutex gLock;
std::unordered_set<void *> *gLive = nullptr;

void noteAllocated(void *p)
{
    if (!p) return;
    std::lock_guard<std::mutex> lock(gLock);
    if (gLive) gLive->insert(p);
}

// Forgets p; answers whether it was counted.
bool noteFreed(void *p)
{
    if (!p) return false;
    std::lock_guard<std::mutex> lock(gLock);
    return gLive && gLive->erase(p) > 0;
}

} // namespace

extern "C" {
void *__wrap_malloc(size_t size)
{
    void *p = __real_malloc(size);
    noteAllocated(p);
    return p;
}
void *__wrap_calloc(size_t count, size_t size)
{
    void *p = __real_calloc(count, size);
    noteAllocated(p);
    return p;
}
// A block allocated before arming stays uncounted when it grows.
void *__wrap_realloc(void *old, size_t size)
{
    const bool counted = old == nullptr || noteFreed(old);
    void *p = __real_realloc(old, size);
    if (!p && old && counted) noteAllocated(old); // the old block lives on
    if (p && counted) noteAllocated(p);
    return p;
}
void __wrap_free(void *p)
{
    noteFreed(p);
    __real_free(p);
}
}

namespace {

using vhtest::ToolSession;

// Counts the tools' live blocks from construction on.
struct LiveBlocks {
    std::unordered_set<void *> blocks;
    LiveBlocks()
    {
        std::lock_guard<std::mutex> lock(gLock);
        gLive = &blocks;
    }
    ~LiveBlocks()
    {
        std::lock_guard<std::mutex> lock(gLock);
        gLive = nullptr;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(gLock);
        return blocks.size();
    }
};

const vhost::Server kGrab{0, VH_TOOL_CLASS, "KX7_VRK_Grab", "VRK Grab", VRKGrabActivate, {}};
const vhost::Server kPushPull{0, VH_TOOL_CLASS, "KX7_VRK_PushPull", "VRK Push/Pull", VRKPushPullActivate, {}};

// A selected 5 x 5 grid round the origin in the Top view with a bump in the
// middle (so that smoothing moves it too), and beside it a selected hexagon
// (Grab splits it through its n-gon workspace). Each case strokes once to
// the release (End), then presses and drags again and drops the tool with
// the button held (Done). Nothing the tool allocated during either is left
// after Done.
TEST(BrushMemory, EndAndDoneFreeEverythingAStrokeAllocated)
{
    struct Case {
        const char *name;
        const vhost::Server *server;
        vhtest::PanelValues panel;
        int flags; // of the press
    } cases[] = {
        {"Grab Move", &kGrab, {{"Brush Radius", "1.5"}, {"Falloff Mode", "Global"}}, 0},
        {"Grab Maintain Surf Detail, Surface",
         &kGrab,
         {{"Brush Radius", "1.5"}, {"Falloff Mode", "Surface"}, {"Maintain Surf Detail", "1"}},
         0},
        {"Push/Pull Global", &kPushPull, {{"Brush Radius", "1.5"}, {"Falloff Mode", "Global"}}, 0},
        {"Push/Pull Surface", &kPushPull, {{"Brush Radius", "1.5"}, {"Falloff Mode", "Surface"}}, 0},
        {"Grab smoothing", &kGrab, {{"Brush Radius", "1.5"}}, VH_EVF_MODIFIER},
        {"Push/Pull smoothing", &kPushPull, {{"Brush Radius", "1.5"}}, VH_EVF_MODIFIER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolSession h;
        const double centre[3] = {0, 0, 0};
        ASSERT_TRUE(h.setView(vhsession::View::top(centre, 0.01, 640, 480)));
        vhtest::buildHeightGrid(h.store(), 4, 4, [](int i, int j) { return i == 2 && j == 2 ? 0.5 : 0.0; },
                                {-2, -2, 1, true});
        std::vector<VhPointID> hexagon;
        for (int k = 0; k < 6; k++) {
            const double a = k * 3.14159265358979323846 / 3;
            const double p[3] = {4 + 0.8 * std::cos(a), 0, 0.8 * std::sin(a)};
            hexagon.push_back(h.store().addPoint(1, p, true));
        }
        ASSERT_NE(h.store().addPolygon(1, VH_POLY_FACE, hexagon), nullptr);
        ASSERT_EQ(h.activate(*c.server), 0);
        ASSERT_TRUE(h.setPanelValues(c.panel));
        const std::vector<vhtest::Point3> before = h.positions();
        {
            // One count over both strokes: End keeps the record arrays for
            // the next stroke, so what the first stroke left is freed by
            // Done, together with what the second allocated.
            LiveBlocks live;
            h.press(320, 237, c.flags);
            h.drag(330, 227);
            h.drag(340, 217);
            EXPECT_NE(h.positions(), before); // the stroke did its work
            EXPECT_GT(live.count(), 0u);      // and held records for it
            h.release(340, 217);
            EXPECT_EQ(h.count("end"), 1);
            h.press(320, 237, c.flags);
            h.drag(330, 227);
            EXPECT_GT(live.count(), 0u);
            h.tool()->done();
            EXPECT_EQ(live.count(), 0u) << "after Done";
        }
        h.store().reject();
        EXPECT_TRUE(h.finish());
    }
}

} // namespace
