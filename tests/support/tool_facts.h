// What every tool of the module is, as the host sees it before any stroke:
// its names in the server table, the services its activation fetches, the
// callback slots it fills and its first answers. One row per tool, in the
// module's server-table order; the host tests, the frame tests and the
// catalogue sweep read their per-tool facts from here, so a tool's facts are
// written once.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vhtest {

// Services a tool's activation fetches besides "LWXPanel", which every tool
// fetches first; fetched in this order.
enum ToolService : unsigned {
    kServiceStateQuery = 1u << 0, // "LWM: State Query"
    kServiceSurfaces = 1u << 1,   // "Surface Functions"
    kServiceObjects = 1u << 2     // "Scene Objects"
};

struct ToolFacts {
    const char *serverName; // name in the server table
    const char *userName;   // text of the user-name tag
    const char *extraTag;   // text of the extra server tag (0x50000) after the user name; null when none
    unsigned services;      // ToolService bits
    int highBits;           // bits above the action code in every test answer
    int firstCode;          // action code of the first test after activation
    bool handles;           // count, handle, start and adjust are filled
    const char *version;    // the panel's read-only version text
    const char *help;       // English help line right after activation
    const char *title;      // panel title
    bool dropRejects;       // event code 0 rejects the pending edit (test code 3)
    bool ignoresEvents;     // every event code is ignored
};

// Every tool of the module, in server-table order.
const std::vector<ToolFacts> &toolFacts();
// A tool's row by user name or server name; null when none has it.
const ToolFacts *findToolFacts(const std::string &name);
// The user name reduced to letters and digits, without a leading "VRK":
// usable in test names ("PushPull", "Strapcut").
std::string toolTestName(const ToolFacts &facts);
// Test output shows a row by the tool's user name.
void PrintTo(const ToolFacts &facts, std::ostream *os);

} // namespace vhtest
