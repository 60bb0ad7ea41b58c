// OBJ reader fuzzing: arbitrary bytes as an OBJ file.
//
// A plain file is read in one pass of the reader's own; any line it does not
// vouch for sends the whole file through the library reader instead. The
// two must agree, so every input is read twice: as it is, and with an
// ignorable `vp` statement after it (on a line of its own, so line numbers
// in messages stay), which always takes the library reader. Both readings
// must succeed or fail alike, with the same message, and a successful
// reading must leave the same mesh, passing every store check. A mesh read
// must then write back as OBJ and read again to the same mesh.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/mesh/fixtures.h"
#include "host/mesh/mesh_obj.h"
#include "host/mesh/mesh_store.h"

namespace {

void checkStore(const vhmesh::MeshStore &store)
{
    std::vector<std::string> broken = vhmesh::checkMeshInvariants(store);
    if (!broken.empty()) {
        fprintf(stderr, "store check failed: %s\n", broken[0].c_str());
        abort();
    }
}

// Writes the mesh as OBJ and reads it again: the same mesh, as far as OBJ
// keeps it.
void checkRoundTrip(const vhmesh::MeshStore &store)
{
    std::ostringstream written;
    vhmesh::writeObj(store, written);
    vhmesh::MeshStore again;
    std::string error;
    if (!vhmesh::readObjText(again, written.str(), &error)) {
        fprintf(stderr, "the written mesh does not read back: %s\n%s\n", error.c_str(), written.str().c_str());
        abort();
    }
    checkStore(again);
    const std::string before = vhmesh::describeObjContent(store), after = vhmesh::describeObjContent(again);
    if (before != after) {
        fprintf(stderr,
                "written and read again, the mesh differs\n--- read:\n%s\n--- read again:\n%s\n--- written:\n%s\n",
                before.c_str(), after.c_str(), written.str().c_str());
        abort();
    }
}

// The mesh the text gives, or "error: " and the reader's message.
std::string readText(const std::string &text, bool *ok, bool roundTrip)
{
    vhmesh::MeshStore store;
    std::string error;
    *ok = vhmesh::readObjText(store, text, &error);
    if (!*ok) return "error: " + error;
    checkStore(store);
    if (roundTrip) checkRoundTrip(store);
    return vhmesh::describeMesh(store);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Big files add nothing a small one cannot show.
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    bool direct = false, library = false;
    const std::string a = readText(text, &direct, true);
    const std::string b = readText(text + "\nvp 0.5 0.5\n", &library, false);
    if (direct != library || a != b) {
        fprintf(stderr, "the two readings differ\n--- as written:\n%s\n--- through the library reader:\n%s\n",
                a.c_str(), b.c_str());
        abort();
    }
    return 0;
}
