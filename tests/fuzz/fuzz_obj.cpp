// OBJ reader fuzzing: arbitrary bytes as an OBJ file.
//
// A plain file is read in one pass of the reader's own; any line it does not
// vouch for sends the whole file through the library reader instead. The
// two must agree, so every input is read twice: as it is, and with an
// ignorable `vp` statement in front, which always takes the library reader.
// Both readings must succeed or fail alike, with the same message, and a
// successful reading must leave the same mesh, passing every store check.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "host/mesh/fixtures.h"
#include "host/mesh/mesh_obj.h"
#include "host/mesh/mesh_store.h"

namespace {

// The mesh the text gives, or "error: " and the reader's message.
std::string readText(const std::string &text, bool *ok)
{
    vhmesh::MeshStore store;
    std::string error;
    *ok = vhmesh::readObjText(store, text, &error);
    if (!*ok) return "error: " + error;
    std::vector<std::string> broken = vhmesh::checkMeshInvariants(store);
    if (!broken.empty()) {
        fprintf(stderr, "store check failed: %s\n", broken[0].c_str());
        abort();
    }
    return vhmesh::describeMesh(store);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Big files add nothing a small one cannot show.
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    bool direct = false, library = false;
    const std::string a = readText(text, &direct);
    const std::string b = readText("vp 0.5 0.5\n" + text, &library);
    if (direct != library || a != b) {
        fprintf(stderr, "the two readings differ\n--- as written:\n%s\n--- through the library reader:\n%s\n",
                a.c_str(), b.c_str());
        abort();
    }
    return 0;
}
