// The session fuzzer's dictionary (tests/fuzz/fuzz_session.dict) holds the
// label of every control and every choice text of every tool's panel, so the
// fuzzer finds the controls by name; a tool that joins the facts table
// joins this check.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tool_harness.h"

namespace {

// A text as a dictionary entry: quoted, with quotes, backslashes and bytes
// outside printable ASCII escaped.
std::string dictionaryEntry(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::set<std::string> dictionaryEntries()
{
    std::ifstream file(VARNOCK_SOURCE_DIR "/tests/fuzz/fuzz_session.dict");
    std::set<std::string> entries;
    std::string line;
    while (std::getline(file, line)) {
        const size_t quote = line.find('"');
        if (line.empty() || line[0] == '#' || quote == std::string::npos) continue;
        entries.insert(line.substr(quote));
    }
    return entries;
}

TEST(SessionFuzzDictionary, HoldsEveryPanelLabelAndChoice)
{
    const std::set<std::string> entries = dictionaryEntries();
    ASSERT_FALSE(entries.empty()) << "no entries in tests/fuzz/fuzz_session.dict";
    std::string missing;
    std::set<std::string> seen;
    for (const vhtest::ToolFacts &facts : vhtest::toolFacts()) {
        vhtest::ToolSessionOptions options;
        options.sharedModule = true;
        options.label = facts.userName;
        vhtest::ToolSession h(options);
        ASSERT_EQ(h.activate(facts.userName), VH_AFUNC_OK) << facts.userName;
        ASSERT_NE(h.panel(), nullptr) << facts.userName;
        std::vector<std::string> texts;
        for (const vhost::PanelControl &c : h.panel()->controls) {
            if (c.hasData) texts.push_back(c.shownLabel());
            for (const std::string &choice : c.choices) texts.push_back(choice);
        }
        for (const std::string &text : texts) {
            if (text.empty()) continue; // an empty entry means nothing to the fuzzer
            const std::string entry = dictionaryEntry(text);
            if (!entries.count(entry) && seen.insert(entry).second) missing += entry + "\n";
        }
        EXPECT_TRUE(h.finish());
    }
    EXPECT_TRUE(missing.empty()) << "missing from tests/fuzz/fuzz_session.dict:\n" << missing;
}

} // namespace
