// Record pointers kept in the host's user-data blocks. The host keeps a
// block for every point and polygon of an edit; a tool keeps the pointer to
// its own record for the element in the block's first 8 bytes (zero: no
// record yet), and reads a point's block through point information.
#ifndef VARNOCK_CORE_FRAME_USER_DATA_H
#define VARNOCK_CORE_FRAME_USER_DATA_H

#include <stdint.h>
#include <string.h>

#include "vh_meshedit.h"

// The record pointer stored in a user-data block; null for a null block.
inline void *recordInUserData(const void *userData)
{
    void *record = nullptr;
    if (userData) memcpy(&record, userData, sizeof record);
    return record;
}

// Stores record in the block's first 8 bytes; a null block is left alone.
// A null record unlinks the element.
inline void linkRecordInUserData(void *userData, const void *record)
{
    if (userData) memcpy(userData, &record, sizeof record);
}

// The record linked from a block, when it is one of the first count records
// of the array records and that record's id is id; else null. A collection
// that links its records this way needs no scan clearing every block first:
// a block holding anything else (another build's pointer, the host's fill,
// another tool's record) answers null, and a record in use is only ever
// linked from its own element's block.
template <typename Rec, typename Id>
Rec *linkedRecordInUserData(const void *userData, Rec *records, long long count, Id id)
{
    const uintptr_t at = (uintptr_t)recordInUserData(userData), base = (uintptr_t)records;
    if (!records || at < base) return nullptr;
    const uintptr_t offset = at - base;
    if (offset % sizeof(Rec) != 0 || offset / sizeof(Rec) >= (uintptr_t)count) return nullptr;
    Rec *rec = records + offset / sizeof(Rec);
    return rec->id == id ? rec : nullptr;
}

// The record linked from point's user data, read through point
// information; null when the host gives no information or no block for the
// point, or no record is linked. Uses the host's point-information record,
// so an earlier point-information answer is no longer valid afterwards.
inline void *pointRecordOf(VhMeshEditOp *edit, VhPointID point)
{
    const VhPointInfo *info = edit->pointInfo(edit->state, point);
    return info ? recordInUserData(info->userData) : nullptr;
}

// The point's user-data block, read through point information; null when
// the host gives no information or no block.
inline void *pointUserDataOf(VhMeshEditOp *edit, VhPointID point)
{
    const VhPointInfo *info = edit->pointInfo(edit->state, point);
    return info ? info->userData : nullptr;
}

#endif
