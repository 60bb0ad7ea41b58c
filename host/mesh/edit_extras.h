// Operations of the stand-in host's mesh edit that the module never calls:
// the module sees only the operation of hostapi/. The host's own tests use
// them to look at a build from outside; each checks, like the operation,
// that it is called within its build and records a violation otherwise.
#pragma once

#include "vh_meshedit.h"

namespace vhmesh {

struct EditExtras {
    // The edge of two points (either order), or null.
    VhEdgeID (*edgeFind)(VhEditState, VhPointID, VhPointID);
    // Information of a live edge, valid until the next call; null otherwise.
    VhEdgeInfo *(*edgeInfo)(VhEditState, VhEdgeID);
    // The layer that new points and polygons go to.
    int (*currentLayer)(VhEditState);
};

const EditExtras &editExtras();

} // namespace vhmesh
