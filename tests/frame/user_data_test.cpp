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

} // namespace
