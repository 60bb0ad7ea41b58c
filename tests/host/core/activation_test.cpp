// Activation of every tool as the host sees it: interface version, required
// services by host build, the filled tool record and the first answers.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include "module_fixture.h"
#include "tool_facts.h"

namespace {

using vhtest::ToolFacts;

// The services the tools may ask for, by host build (old names up to 3210).
struct ServiceNames {
    // Each field is compared by exact text with the names the host logs, and which of the three a
    // tool asks for is chosen by the service bits in its ToolFacts.
    const char *query, *surfaces, *objects;
};
// Hosts up to build 3210 are expected to give kOldNames and builds from 3211 kNewNames, as the
// cases in HostBuildSelectsServiceNames check.
const ServiceNames kOldNames = {"LWM: State Query 3", "Surface Functions 4", "Scene Objects 6"};
const ServiceNames kNewNames = {"LWM: State Query 5", "Surface Functions 6", "Scene Objects 9"};

// Required services in the order the activation fetches them.
std::vector<std::string> requiredServices(const ToolFacts &t, const ServiceNames &n)
{
    // LWXPanel is fetched first by every tool, whatever its bits; each set flag then appends one
    // name in a fixed order, so a tool with only the surfaces bit gives {LWXPanel, surfaces name}.
    std::vector<std::string> out = {"LWXPanel"};
    if (t.services & vhtest::kServiceStateQuery) out.push_back(n.query);
    if (t.services & vhtest::kServiceSurfaces) out.push_back(n.surfaces);
    if (t.services & vhtest::kServiceObjects) out.push_back(n.objects);
    return out;
}

// Filters the host's request log down to the names a tool can ask for, in either generation, so
// any other lookup made during activation is ignored by the order check.
bool isToolService(const std::string &name)
{
    for (const ServiceNames *n : {&kOldNames, &kNewNames})
        if (name == n->query || name == n->surfaces || name == n->objects) return true;
    return name == "LWXPanel";
}

// Compares every byte of the object, padding included, against a memset zero copy; T must be
// default-constructible and meaningful as raw bytes.
template <typename T>
bool allZero(const T &value)
{
    T zero;
    memset(&zero, 0, sizeof zero);
    return memcmp(&value, &zero, sizeof value) == 0;
}

// Each TEST_P below runs once per entry of vhtest::toolFacts(), each run on a new fixture.
class Activation : public ModuleFixture, public ::testing::WithParamInterface<ToolFacts> {};

TEST_P(Activation, WrongInterfaceVersionStoresNothing)
{
    const ToolFacts &t = GetParam();
    // None of these versions is accepted, so each attempt must answer 1; the accepted case is
    // reached elsewhere through activate() with no argument.
    for (int version : {0, 3, 5}) {
        vhost::Tool tool(host, server(t.userName));
        EXPECT_EQ(tool.activate(version), 1) << version;
        EXPECT_EQ(tool.record().instance, nullptr);
        EXPECT_EQ(tool.record().test, nullptr);
        EXPECT_EQ(tool.record().build, nullptr);
        EXPECT_EQ(tool.record().end, nullptr);
        EXPECT_TRUE(allZero(tool.funcs()));
    }
    // Checked after all three attempts: a rejected version must stop before any service lookup.
    EXPECT_TRUE(host.servicesAsked().empty());
}

TEST_P(Activation, EachMissingRequiredServiceFailsWithTwo)
{
    const ToolFacts &t = GetParam();
    for (const std::string &name : requiredServices(t, kNewNames)) {
        SCOPED_TRACE(name);
        // The withheld set is cleared each round so only one service is missing at a time;
        // otherwise later rounds would fail because of an earlier name.
        host.clearWithheld();
        host.withhold(name);
        vhost::Tool tool(host, server(t.userName));
        EXPECT_EQ(tool.activate(), 2);
        EXPECT_EQ(tool.record().instance, nullptr);
        EXPECT_TRUE(allZero(tool.funcs()));
    }
    // Services the tool does not need may be missing, the older names too.
    host.clearWithheld();
    std::vector<std::string> required = requiredServices(t, kNewNames);
    // Withholds every tool service name of both generations that is not in the tool's new-name
    // list, so activation has to succeed with only the services it requires.
    for (const ServiceNames *n : {&kOldNames, &kNewNames})
        for (const char *name : {n->query, n->surfaces, n->objects})
            if (std::find(required.begin(), required.end(), name) == required.end()) host.withhold(name);
    vhost::Tool tool(host, server(t.userName));
    EXPECT_EQ(tool.activate(), 0);
}

TEST_P(Activation, HostBuildSelectsServiceNames)
{
    const ToolFacts &t = GetParam();
    struct Case {
        int build;
        const ServiceNames *names;
    } cases[] = {{2519, &kOldNames}, {3210, &kOldNames}, {3211, &kNewNames}, {3300, &kNewNames}};
    // 3210 and 3211 straddle the switch between the two name sets, and 2519 and 3300 check each
    // side away from it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        host.setBuildNumber(c.build);
        // The log is cleared per build so the comparison sees only this activation's lookups.
        host.clearServicesAsked();
        vhost::Tool tool(host, server(t.userName));
        ASSERT_EQ(tool.activate(), 0);
        std::vector<std::string> asked;
        for (const std::string &name : host.servicesAsked())
            if (isToolService(name)) asked.push_back(name);
        // Vector equality checks both which names were fetched and their order.
        EXPECT_EQ(asked, requiredServices(t, *c.names));
    }
}

TEST_P(Activation, RegistersEveryCallbackSlot)
{
    const ToolFacts &t = GetParam();
    vhost::Tool tool(host, server(t.userName));
    ASSERT_EQ(tool.activate(), 0);
    const VhMeshEditToolRecord &rec = tool.record();
    const VhToolFuncs &f = tool.funcs();
    EXPECT_NE(rec.instance, nullptr);
    // The record's tool pointer must be the same funcs table the wrapper exposes, not a copy.
    EXPECT_EQ(rec.tool, &f);
    EXPECT_TRUE(rec.test && rec.build && rec.end);
    EXPECT_TRUE(f.done && f.draw && f.help && f.dirty && f.down && f.move && f.up && f.event && f.panel);
    // The four handle callbacks are either all filled, when the facts say the tool has handles, or
    // all null.
    for (bool filled : {f.count != nullptr, f.handle != nullptr, f.start != nullptr, f.adjust != nullptr})
        EXPECT_EQ(filled, t.handles);
}

TEST_P(Activation, FirstAnswersAndVersionText)
{
    const ToolFacts &t = GetParam();
    vhost::Tool tool(host, server(t.userName));
    ASSERT_EQ(tool.activate(), 0);
    // The first test() answer is the tool's high bits ORed with its first code.
    EXPECT_EQ(tool.test(), t.highBits | t.firstCode);
    EXPECT_EQ(tool.dirty(), 3);
    EXPECT_EQ(tool.help(), t.help);

    vhost::Panel *panel = tool.panel();
    ASSERT_NE(panel, nullptr);
    // The control with id 0x8001 carries the tool's version text.
    EXPECT_EQ(panel->valueText(0x8001), t.version);
    EXPECT_EQ(panel->title, t.title);
}

TEST_P(Activation, ReactivationReinitialisesTheSameRecord)
{
    const ToolFacts &t = GetParam();
    vhost::Tool first(host, server(t.userName));
    ASSERT_EQ(first.activate(), 0);
    vhost::Tool second(host, server(t.userName));
    ASSERT_EQ(second.activate(), 0);
    // A second activation of the same tool gets the same instance pointer, and test() gives the
    // first answer again, so the instance is reset rather than carried on.
    EXPECT_EQ(first.instance(), second.instance());
    EXPECT_EQ(second.test(), t.highBits | t.firstCode);
}

std::string toolTestName(const ::testing::TestParamInfo<ToolFacts> &info)
{
    std::string name;
    // Only ASCII letters and digits are kept, because gtest parameter names take no spaces or
    // punctuation; "VRK Merge" becomes VRKMerge. The cast keeps isalnum defined for bytes above
    // 127.
    for (const char *c = info.param.userName; *c; ++c)
        if (isalnum((unsigned char)*c)) name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllTools, Activation, ::testing::ValuesIn(vhtest::toolFacts()), toolTestName);

} // namespace
