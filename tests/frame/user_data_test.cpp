// Record pointers kept in the host's user-data blocks, read through point
// information.
#include <gtest/gtest.h>

#include "core/frame/user_data.h"

namespace {

// A host of one point whose information is given, or not, and whose block
// may be missing.
struct OnePointHost {
    bool known = true;
    bool hasBlock = true;
    alignas(8) unsigned char block[32] = {};
    VhPointInfo info = {};
};
OnePointHost *gHost = nullptr;

VhPointInfo *pointInfo(VhEditState, VhPointID id)
{
    if (!gHost->known) return nullptr;
    gHost->info.id = id;
    gHost->info.userData = gHost->hasBlock ? gHost->block : nullptr;
    return &gHost->info;
}

TEST(UserData, APointsRecordIsFoundThroughPointInformation)
{
    OnePointHost host;
    gHost = &host;
    VhMeshEditOp op = {};
    op.pointInfo = pointInfo;
    const VhPointID point = reinterpret_cast<VhPointID>(uintptr_t(0x40));
    int record = 0;

    EXPECT_EQ(pointRecordOf(&op, point), nullptr); // a new block holds no record
    linkRecordInUserData(pointUserDataOf(&op, point), &record);
    EXPECT_EQ(pointRecordOf(&op, point), &record);
    EXPECT_EQ(recordInUserData(host.block), &record);
    linkRecordInUserData(host.block, nullptr);
    EXPECT_EQ(pointRecordOf(&op, point), nullptr);

    // No block, or no information: no record, and nothing is written.
    host.hasBlock = false;
    EXPECT_EQ(pointUserDataOf(&op, point), nullptr);
    linkRecordInUserData(pointUserDataOf(&op, point), &record);
    EXPECT_EQ(pointRecordOf(&op, point), nullptr);
    host.known = false;
    EXPECT_EQ(pointRecordOf(&op, point), nullptr);
    EXPECT_EQ(recordInUserData(nullptr), nullptr);
}

struct Rec {
    VhPointID id;
    int payload;
};

TEST(UserData, ALinkedRecordCountsOnlyWhenItIsInUseAndItsIdMatches)
{
    Rec records[4] = {};
    for (int i = 0; i < 4; i++) records[i].id = reinterpret_cast<VhPointID>(uintptr_t(0x100 + 0x10 * i));
    const VhPointID id2 = records[2].id;
    alignas(8) unsigned char block[32];
    struct Case {
        const void *stored; // the pointer in the block
        long long count;    // records in use
        VhPointID id;       // the element asked for
        const Rec *expected;
    };
    const unsigned char *base = reinterpret_cast<const unsigned char *>(records);
    const Case cases[] = {
        {.stored = &records[2], .count = 4, .id = id2, .expected = &records[2]},
        {.stored = &records[2], .count = 3, .id = id2, .expected = &records[2]},
        // Past the records in use (left from an earlier collection).
        {.stored = &records[2], .count = 2, .id = id2, .expected = nullptr},
        // Another element's record.
        {.stored = &records[1], .count = 4, .id = id2, .expected = nullptr},
        // Inside a record, before the array, far away, or nothing.
        {.stored = base + 2 * sizeof(Rec) + 4, .count = 4, .id = id2, .expected = nullptr},
        {.stored = reinterpret_cast<const void *>(uintptr_t(base) - sizeof(Rec)),
         .count = 4,
         .id = id2,
         .expected = nullptr},
        {.stored = reinterpret_cast<const void *>(uintptr_t(0xA5A5A5A5A5A5A5A5ull)),
         .count = 4,
         .id = id2,
         .expected = nullptr},
        {.stored = nullptr, .count = 4, .id = id2, .expected = nullptr},
    };
    for (const Case &c : cases) {
        linkRecordInUserData(block, c.stored);
        EXPECT_EQ(linkedRecordInUserData(block, records, c.count, c.id), c.expected) << c.stored << " " << c.count;
    }
    EXPECT_EQ(linkedRecordInUserData(nullptr, records, 4, id2), nullptr);
}

} // namespace
