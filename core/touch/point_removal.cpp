// Safe point removal (see point_removal.h).
#include "core/touch/point_removal.h"

#include <stdint.h>

#include <algorithm>

namespace {

// Orders ids by their address value. The sort and the lookup both use this same rule, which
// equal_range needs to find every copy of an id.
bool idBefore(void *a, void *b) { return (uintptr_t)a < (uintptr_t)b; }

} // namespace

bool notePassedOverPolygon(PassedOverUses *uses, const VhPolygonInfo *info)
{
    const int n = info->numPoints;
    if (n <= 0) return true;
    // Room is reserved before anything is written, so a failure leaves the count and the entries
    // as they were.
    if (!reserveIds(&uses->corners, uses->corners.count + n)) return false;
    for (int i = 0; i < n; ++i) uses->corners.ids[uses->corners.count++] = info->points[i];
    // The new corners sit unsorted at the end, so the next lookup sorts again.
    uses->sealed = 0;
    return true;
}

void sealPassedOverUses(PassedOverUses *uses)
{
    if (uses->sealed) return;
    std::sort(uses->corners.ids, uses->corners.ids + uses->corners.count, idBefore);
    uses->sealed = 1;
}

int passedOverUseCount(PassedOverUses *uses, VhPointID point)
{
    sealPassedOverUses(uses);
    void **first = uses->corners.ids, **last = first + uses->corners.count;
    // The run of equal ids is this point's uses. A polygon that lists the point twice counts 2.
    const auto range = std::equal_range(first, last, static_cast<void *>(point), idBefore);
    return (int)(range.second - range.first);
}

void freePassedOverUses(PassedOverUses *uses)
{
    freeIdList(&uses->corners);
    uses->sealed = 0;
}

bool removePointIfUnused(VhMeshEditOp *edit, PassedOverUses *passedOver, VhPointID point)
{
    if (passedOverUseCount(passedOver, point) > 0) return false;
    return edit->remPoint(edit->state, point) != 0;
}
