// KRS_ReplyPosition: the present position a position reply brought, handed
// out once and without going to the line.

#include "krs_bus.h"

namespace {

constexpr uint8_t kId = 2;

uint16_t ReadPresent(TKrsBus& bus) {
    uint8_t bytes[3] = {};
    TDrvStatus status = 0;
    EXPECT_EQ(KRS_ReadBlockData(bus.Handle(), kId, 6, bytes, 3, &status), 1);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

TEST(ReplyPosition, HandsOutEachGoalReplyOnceWithoutTraffic) {
    TKrsBus bus;
    TDrvStatus status = 0;
    uint16_t position = 0;
    EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), kId, &position), 0) << "no reply yet";

    // The free command's reply: where the free servo stands.
    bus.sim.SetPresent(kId, 8100);
    ASSERT_EQ(KRS_WriteByteData(bus.Handle(), kId, 1, 0, &status), 1);
    const TPackets sent = bus.SentBy([&] {
        EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), kId, &position), 1);
        EXPECT_EQ(position, 8100);
        EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), kId, &position), 0) << "handed out once";
    });
    // A goal of a synchronous write: the servo on its way from 8100.
    ASSERT_EQ(KRS_WriteByteData(bus.Handle(), kId, 1, 1, &status), 1);
    const uint8_t sync[] = {2, 2, kId, 9000 & 0xFF, 9000 >> 8};
    ASSERT_EQ(KRS_WriteSyncData(bus.Handle(), sync, sizeof sync, &status), 1);
    EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), kId, &position), 1);
    EXPECT_GE(position, 8100);
    EXPECT_LE(position, 9000);
    EXPECT_TRUE(sent.empty());
}

TEST(ReplyPosition, AReadOfThePresentPositionTakesItToo) {
    TKrsBus bus;
    TDrvStatus status = 0;
    uint16_t position = 0;
    ASSERT_EQ(KRS_Ping(bus.Handle(), kId, &status), 1);
    ReadPresent(bus);
    EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), kId, &position), 0);
    // A read of the other registers leaves the reply to be handed out.
    ASSERT_EQ(KRS_Ping(bus.Handle(), kId, &status), 1);
    uint8_t current = 0;
    ASSERT_EQ(KRS_ReadByteData(bus.Handle(), kId, 8, &current, &status), 1);
    EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), kId, &position), 1);
}

TEST(ReplyPosition, RefusesWhatItCannotAnswer) {
    TKrsBus bus;
    TDrvStatus status = 0;
    ASSERT_EQ(KRS_Ping(bus.Handle(), kId, &status), 1);
    uint16_t position = 0;
    EXPECT_EQ(KRS_ReplyPosition(0, kId, &position), 0);
    EXPECT_EQ(KRS_ReplyPosition(bus.Handle() + 0x100, kId, &position), 0);
    EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), 32, &position), 0);
    EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), 255, &position), 0);
    EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), kId, nullptr), 0);
    EXPECT_EQ(KRS_ReplyPosition(bus.Handle(), kId, &position), 1) << "the refusals took nothing";
}

}  // namespace
