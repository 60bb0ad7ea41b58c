// The surface choice popup of the Knife and Topology against the stand-in
// host's state query and surface functions, answered from a mesh store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame/frame.h"
#include "core/frame/surface_popup.h"
#include "host/core/host.h"
#include "session.h"

namespace {

// A host whose current object "Box" has the store's surfaces; the module's
// globals point at it as an activation would leave them.
class SurfacePopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.addSurface("Red");
        store.addSurface("Green");
        store.addSurface("Blue");
        host.setObjectName("Box");
        host.setScene(&scene);
        host.makeCurrent();
        GLB = vhost::Host::globalFunc;
        servName_LWSTATEQUERYFUNCS = VH_STATEQUERY_NEW;
        servName_LWSURFACEFUNCS = VH_SURFACEFUNCS_NEW;
        setSelfSurfaceText(false);
    }
    void TearDown() override
    {
        GLB = nullptr;
        query = nullptr;
        surffunc = nullptr;
        setSelfSurfaceText(false);
    }

    std::vector<std::string> names(const char *(*name)(void *, int))
    {
        std::vector<std::string> out;
        for (int i = -1; i <= popCnt_Surf(nullptr); ++i) out.push_back(name(nullptr, i));
        return out;
    }

    vhmesh::MeshStore store;
    vhsession::MeshScene scene{store, "Box"};
    vhost::Host host;
};

TEST_F(SurfacePopup, ListsTheObjectsSurfacesAfterEntryZero)
{
    EXPECT_EQ(popCnt_Surf(nullptr), 4);
    // Entries -1 to 4: "(missing)" on both sides of the list.
    EXPECT_EQ(names(popName_Surf),
              (std::vector<std::string>{"(missing)", " (self) ", "Red", "Green", "Blue", "(missing)"}));
    EXPECT_EQ(names(popNameDefault_Surf),
              (std::vector<std::string>{"(missing)", "(Default)", "Red", "Green", "Blue", "(missing)"}));
    setSelfSurfaceText(true);
    EXPECT_STREQ(popName_Surf(nullptr, 0), "\x28\x8E\xA9\x90\x67\x82\xCC\xBB\xB0\xCC\xAA\xB2\xBD\x29");
    EXPECT_STREQ(popNameDefault_Surf(nullptr, 0), "(Default)");

    // The lookup turns an entry back into its surface; nothing outside 1..3.
    for (int i : {-1, 0, 4, 5}) EXPECT_EQ(getSurfaceIDAtIndex(i), nullptr) << i;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_NE(getSurfaceIDAtIndex(i), nullptr) << i;
        EXPECT_STREQ(getSurfaceNameAtIndex(i), popName_Surf(nullptr, i));
    }
    EXPECT_EQ(getSurfaceNameAtIndex(4), nullptr);
}

TEST_F(SurfacePopup, LookupUsesTheBuildsNamesAndThePopupTheOlderOnes)
{
    host.clearServicesAsked();
    ASSERT_NE(getSurfaceIDAtIndex(2), nullptr);
    EXPECT_EQ(host.servicesAsked(), (std::vector<std::string>{VH_SURFACEFUNCS_NEW, VH_STATEQUERY_NEW}));
    EXPECT_NE(query, nullptr);
    EXPECT_NE(surffunc, nullptr);

    host.clearServicesAsked();
    popCnt_Surf(nullptr);
    popName_Surf(nullptr, 1);
    for (const std::string &name : host.servicesAsked())
        EXPECT_TRUE(name == VH_STATEQUERY_OLD || name == VH_SURFACEFUNCS_OLD) << name;
    EXPECT_EQ(host.servicesAsked().size(), 4u);
}

TEST_F(SurfacePopup, FollowsTheHostAtEveryCall)
{
    EXPECT_EQ(popCnt_Surf(nullptr), 4);
    store.addSurface("Cap");
    EXPECT_EQ(popCnt_Surf(nullptr), 5);
    EXPECT_STREQ(popName_Surf(nullptr, 4), "Cap");
    EXPECT_NE(getSurfaceIDAtIndex(4), nullptr);

    // Another object is current: its list is unknown to the scene.
    host.setObjectName("Sphere");
    EXPECT_EQ(popCnt_Surf(nullptr), 1);
    EXPECT_STREQ(popName_Surf(nullptr, 0), " (self) ");
    EXPECT_STREQ(popName_Surf(nullptr, 1), "(missing)");
    EXPECT_EQ(getSurfaceIDAtIndex(1), nullptr);
}

TEST_F(SurfacePopup, NoObjectOrNoSurfaces)
{
    host.clearObjectName();
    EXPECT_EQ(popCnt_Surf(nullptr), 1);
    EXPECT_STREQ(popName_Surf(nullptr, 0), " (self) ");
    EXPECT_STREQ(popName_Surf(nullptr, 1), "(missing)");
    EXPECT_EQ(getSurfaceIDAtIndex(1), nullptr);

    vhmesh::MeshStore bare;
    vhsession::MeshScene bareScene(bare, "Box");
    host.setObjectName("Box");
    host.setScene(&bareScene);
    EXPECT_EQ(popCnt_Surf(nullptr), 1);
    EXPECT_STREQ(popNameDefault_Surf(nullptr, 0), "(Default)");
    EXPECT_STREQ(popNameDefault_Surf(nullptr, 1), "(missing)");
    EXPECT_EQ(getSurfaceIDAtIndex(1), nullptr);
    host.setScene(&scene);
}

// A host that lacks a service is never called through a null table: the
// popup shows entry 0 alone and the lookup finds nothing.
TEST_F(SurfacePopup, MissingServices)
{
    struct Case {
        const char *withheld;
        int count;         // popCnt_Surf
        const char *name2; // popName_Surf(2)
        bool lookupFinds;  // getSurfaceIDAtIndex(2)
    };
    const Case cases[] = {
        {VH_SURFACEFUNCS_OLD, 1, " (self) ", true},
        {VH_STATEQUERY_OLD, 1, " (self) ", true},
        {VH_SURFACEFUNCS_NEW, 4, "Green", false},
        {VH_STATEQUERY_NEW, 4, "Green", false},
    };
    for (const Case &c : cases) {
        host.clearWithheld();
        host.withhold(c.withheld);
        EXPECT_EQ(popCnt_Surf(nullptr), c.count) << c.withheld;
        EXPECT_STREQ(popName_Surf(nullptr, 2), c.name2) << c.withheld;
        EXPECT_STREQ(popName_Surf(nullptr, 0), " (self) ") << c.withheld;
        EXPECT_EQ(getSurfaceIDAtIndex(2) != nullptr, c.lookupFinds) << c.withheld;
    }
    host.clearWithheld();

    GLB = nullptr;
    EXPECT_EQ(popCnt_Surf(nullptr), 1);
    EXPECT_STREQ(popNameDefault_Surf(nullptr, 3), "(Default)");
    EXPECT_EQ(getSurfaceIDAtIndex(1), nullptr);
}

} // namespace
