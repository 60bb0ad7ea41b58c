// The corpus of the result digests: tool sessions over generated meshes and
// the example sessions, each a session script (the format of
// host/session/script.h) with a name, made the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vhtest {

struct CorpusSession {
    std::string name;   // the tool's short name, '/', the session's ("knife/pieces-k3")
    std::string tool;   // the tool's user name
    std::string script; // the session script as JSON text, naming its mesh files by their full paths
    // The tool, host language and build the module is loaded for: a session
    // runs on the load of the session before it when this is the same, and
    // on a fresh load otherwise (a module picks its texts and its panel
    // once per load, as the host it is loaded into never changes).
    std::string load;
};

// Every session of the corpus, grouped by tool in the module's order; each
// tool's sessions in a fixed order, those of one host together. The
// generated meshes are written into `meshDir` (a folder that exists), each
// as a JSON mesh file named after it; the example sessions' meshes are read
// from `examplesDir`. Every result is asked for as a JSON mesh, which keeps
// every bit.
std::vector<CorpusSession> resultCorpus(const std::string &examplesDir, const std::string &meshDir);

// 64-bit FNV-1a of the bytes: the digest of a result.
uint64_t fnv1a64(const std::string &bytes);

} // namespace vhtest
