// The per-tool facts table.
#include "tool_facts.h"

#include <cctype>

namespace vhtest {

namespace {

// Short names for the ToolService bits so each row's services stay on one line.
constexpr unsigned kQuery = kServiceStateQuery, kSurfaces = kServiceSurfaces, kObjects = kServiceObjects;

// Kept apart from its row only because the text is long.
const char *const kStrapcutHelp =
    "Click and drag to adjust Percentage. Right click and drag for Max Length adjustment.";

// One row per tool, every field named (in the order of ToolFacts).
const std::vector<ToolFacts> kTools = {
    {.serverName = "KX7_VRK_Slide", .userName = "VRK Slide", .extraTag = nullptr,
     .services = kQuery, .highBits = 0x1000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Slide Tool.", .title = "VRK Slide",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_Grab", .userName = "VRK Grab", .extraTag = nullptr,
     .services = kQuery, .highBits = 0x1000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Grab Tool", .title = "VRK Grab",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_Smooth", .userName = "VRK Smooth", .extraTag = nullptr,
     .services = kQuery, .highBits = 0x1000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Smooth Tool.", .title = "VRK Smooth",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_PushPull", .userName = "VRK Push/Pull", .extraTag = nullptr,
     .services = kQuery, .highBits = 0x1000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Push/Pull Tool.", .title = "VRK Push Pull",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_Translate", .userName = "VRK Translate", .extraTag = nullptr,
     .services = kObjects, .highBits = 0x1000000, .firstCode = 0, .handles = true,
     .version = "1.08", .help = "VRK Translate Tool.", .title = "VRK Translate",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_AddPoints", .userName = "VRK Add Points", .extraTag = nullptr,
     .services = kObjects, .highBits = 0x3000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Add Points Tool.", .title = "VRK Add Points",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_Split", .userName = "VRK Split", .extraTag = nullptr,
     .services = kObjects, .highBits = 0x3000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Split Tool.", .title = "VRK Split",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_Merge", .userName = "VRK Merge", .extraTag = nullptr,
     .services = kObjects, .highBits = 0x1000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Merge Tool", .title = "VRK Merge",
     .dropRejects = false, .ignoresEvents = true},
    {.serverName = "KX7_VRK_Extend", .userName = "VRK Extend", .extraTag = nullptr,
     .services = kObjects, .highBits = 0x4000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Extend Tool.", .title = "VRK Extend Tool",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_Unweld", .userName = "VRK Unweld", .extraTag = nullptr,
     .services = kObjects, .highBits = 0x4000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Unweld Tool.", .title = "VRK Unweld Tool",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_BandSaw", .userName = "VRK BandSaw", .extraTag = nullptr,
     .services = kQuery | kObjects, .highBits = 0x1000000, .firstCode = 0, .handles = true,
     .version = "1.08", .help = "VRK BandSaw Tool.", .title = "Vedoz UrorAve",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_BandGlue", .userName = "VRK BandGlue", .extraTag = nullptr,
     .services = kQuery | kObjects, .highBits = 0x1000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK BandGlue Tool.", .title = "VRK BandGlue",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_Knife", .userName = "VRK Knife", .extraTag = nullptr,
     .services = kQuery | kSurfaces | kObjects, .highBits = 0x1000000, .firstCode = 0, .handles = false,
     .version = "1.08", .help = "VRK Knife Tool.", .title = "VRK Knife",
     .dropRejects = false, .ignoresEvents = false},
    {.serverName = "KX7_VRK_Topology", .userName = "VRK Topology", .extraTag = nullptr,
     .services = kQuery | kSurfaces, .highBits = 0x30B0000, .firstCode = 0, .handles = true,
     .version = "1.08", .help = "VRK Topology Tool.", .title = "VRK Topology",
     .dropRejects = true, .ignoresEvents = false},
    {.serverName = "KX7_Strapcut", .userName = "Strapcut", .extraTag = "spol",
     .services = kQuery | kObjects, .highBits = 0x1000000, .firstCode = 1, .handles = false,
     .version = "1.20", .help = kStrapcutHelp, .title = "Strapcut",
     .dropRejects = true, .ignoresEvents = false},
};

} // namespace

// The table is a namespace-level constant, so the reference and any row pointer taken from it stay
// valid for the whole program.
const std::vector<ToolFacts> &toolFacts() { return kTools; }

// Rows are scanned in table order, and each row's user name and server name are both tried. The
// first row matching either wins, and the match is exact and case-sensitive.
const ToolFacts *findToolFacts(const std::string &name)
{
    for (const ToolFacts &t : kTools)
        if (name == t.userName || name == t.serverName) return &t;
    // A server found in the module with no row here still activates, but ToolSession::facts() is
    // then null.
    return nullptr;
}

std::string toolTestName(const ToolFacts &facts)
{
    std::string name;
    // Keeps only ASCII letters and digits; the cast to unsigned char keeps isalnum defined for
    // bytes above 127. "VRK Push/Pull" becomes "VRKPushPull".
    for (const char *c = facts.userName; *c; ++c)
        if (std::isalnum((unsigned char)*c)) name += *c;
    // rfind from position 0 is a prefix test, so "VRKPushPull" becomes "PushPull" while "Strapcut"
    // is left as it is.
    if (name.rfind("VRK", 0) == 0) name.erase(0, 3);
    return name;
}

// googletest finds this overload by argument-dependent lookup, so parameterized tests name each
// case by the tool's user name instead of dumping the struct's bytes.
void PrintTo(const ToolFacts &facts, std::ostream *os) { *os << facts.userName; }

} // namespace vhtest
