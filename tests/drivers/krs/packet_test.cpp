// Command packets on the line: what is sent, how replies and echoes are
// received, and the status word of the two raw exports.

#include <thread>

#include "krs_bus.h"

namespace {

struct TSendCase {
    const char* name;
    uint8_t id;
    int32_t command;
    TBytes data;
    TBytes wire;
};

void PrintTo(const TSendCase& c, std::ostream* os) { *os << c.name; }

class TxPacketWire : public testing::TestWithParam<TSendCase> {};

TEST_P(TxPacketWire, SendsCommandByteAndData) {
    const TSendCase& c = GetParam();
    TKrsBus bus(BusOptions({}));
    TDrvStatus status = 0x1234;
    ASSERT_EQ(KRS_TxPacket(bus.Handle(), c.id, c.command, c.data.data(), static_cast<int32_t>(c.data.size()), &status),
              1);
    EXPECT_EQ(status, 0x1234) << "success leaves the status word as it was";
    // With echo cancellation on, the echo of every sent byte was read: the
    // call returns only after the simulator has seen them all.
    EXPECT_EQ(bus.sim.ReceivedBytes(), c.wire);
}

INSTANTIATE_TEST_SUITE_P(Cases, TxPacketWire,
                         testing::Values(TSendCase{"Id31Position", 31, 4, {0x12, 0x34}, {0x9F, 0x12, 0x34}},
                                         TSendCase{"ParameterRead", 5, 5, {0x02}, {0xA5, 0x02}},
                                         TSendCase{"ParameterWrite", 0, 6, {0x01, 0x3C}, {0xC0, 0x01, 0x3C}},
                                         TSendCase{"CommandCutToThreeBits", 1, 12, {0x00, 0x00}, {0x81, 0x00, 0x00}},
                                         TSendCase{"CommandByteAlone", 2, 4, {}, {0x82}}),
                         [](const testing::TestParamInfo<TSendCase>& info) { return std::string(info.param.name); });

TEST(TxPacket, RefusesBadArgumentsAndSendsNothing) {
    TKrsBus bus(BusOptions({1}));
    const uint8_t data[2] = {0, 0};
    struct TCase {
        TDrvHandle handle;
        uint8_t id;
        const uint8_t* data;
        int32_t length;
        TDrvStatus status;
    } cases[] = {
        {0, 1, data, 2, KRS_STATUS_NO_HANDLE},
        {bus.Handle() + 0x100, 1, data, 2, KRS_STATUS_NOT_OPEN},
        {bus.Handle(), 32, data, 2, KRS_STATUS_BAD_ID},
        {bus.Handle(), 255, data, 2, KRS_STATUS_BAD_ID},
        {bus.Handle(), 1, data, 100, KRS_STATUS_BAD_RANGE},
        {bus.Handle(), 1, data, -1, KRS_STATUS_BAD_RANGE},
        {bus.Handle(), 1, nullptr, 2, KRS_STATUS_NOT_OPEN},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << int(c.id) << " length " << c.length);
        TDrvStatus status = 0;
        const TPackets sent =
            bus.SentBy([&] { EXPECT_EQ(KRS_TxPacket(c.handle, c.id, 4, c.data, c.length, &status), 0); }, 1);
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(sent.empty());
    }
    EXPECT_EQ(KRS_TxPacket(0, 1, 4, data, 2, nullptr), 0) << "a null status word is allowed";
}

TEST(RxPacket, RefusesBadArguments) {
    TKrsBus bus(BusOptions({1}));
    uint8_t buffer[3];
    uint32_t received = 0;
    struct TCase {
        TDrvHandle handle;
        uint8_t* buffer;
        int32_t count;
        uint32_t* received;
        TDrvStatus status;
    } cases[] = {
        {0, buffer, 3, &received, KRS_STATUS_NO_HANDLE},
        {bus.Handle() + 1, buffer, 3, &received, KRS_STATUS_NOT_OPEN},
        {bus.Handle(), nullptr, 3, &received, KRS_STATUS_NOT_OPEN},
        {bus.Handle(), buffer, 3, nullptr, KRS_STATUS_NOT_OPEN},
        {bus.Handle(), buffer, 0, &received, KRS_STATUS_BAD_REPLY},
        {bus.Handle(), buffer, -3, &received, KRS_STATUS_BAD_REPLY},
    };
    for (const TCase& c : cases) {
        TDrvStatus status = 0;
        EXPECT_EQ(KRS_RxPacket(c.handle, c.buffer, c.count, c.received, 10, &status), 0);
        EXPECT_EQ(status, c.status) << "count " << c.count;
    }
}

// A reply that stops after 2 of 3 bytes: the two stay in the buffer.
TEST(RxPacket, ShortReplyTimesOutWithWhatCame) {
    TKrsBus bus(BusOptions({1}));
    bus.sim.SetFaults(1, {.shortReply = 2});
    const TBytes position = {0x3A, 0x4C};
    TDrvStatus status = 0x0001;
    ASSERT_EQ(KRS_TxPacket(bus.Handle(), 1, 4, position.data(), 2, &status), 1);
    uint8_t buffer[3] = {0xEE, 0xEE, 0xEE};
    uint32_t received = 99;
    EXPECT_EQ(KRS_RxPacket(bus.Handle(), buffer, 3, &received, 20, &status), 0);
    EXPECT_EQ(status, KRS_STATUS_TIMEOUT);
    EXPECT_EQ(received, 2u);
    EXPECT_EQ(TBytes(buffer, buffer + 3), (TBytes{0x01, 0x3A, 0xEE}));
}

// With echo cancellation off, the sent bytes come back ahead of the reply;
// with it on, only the reply.
TEST(RxPacket, EchoOnAndOff) {
    TKrsBus bus(BusOptions({1}));
    bus.sim.SetPresent(1, 8000);
    const TBytes freeCommand = {0, 0};
    const TBytes reply = {0x01, 8000 >> 7, 8000 & 0x7F};
    uint8_t buffer[6] = {};
    uint32_t received = 0;
    TDrvStatus status = 0;

    ASSERT_EQ(KRS_TxPacket(bus.Handle(), 1, 4, freeCommand.data(), 2, &status), 1);
    ASSERT_EQ(KRS_RxPacket(bus.Handle(), buffer, 3, &received, 500, &status), 1);
    EXPECT_EQ(TBytes(buffer, buffer + 3), reply);

    KRS_SetEchoCancel(0);
    ASSERT_EQ(KRS_TxPacket(bus.Handle(), 1, 4, freeCommand.data(), 2, &status), 1);
    ASSERT_EQ(KRS_RxPacket(bus.Handle(), buffer, 6, &received, 500, &status), 1);
    EXPECT_EQ(TBytes(buffer, buffer + 3), (TBytes{0x81, 0, 0}));
    EXPECT_EQ(TBytes(buffer + 3, buffer + 6), reply);

    // A register read cannot work when the echo stays on the line: the
    // echo is taken for the reply.
    bus.sim.SetPresent(1, 9000);
    uint8_t position[2];
    EXPECT_EQ(KRS_ReadBlockData(bus.Handle(), 1, 6, position, 2, &status), 0);
    EXPECT_EQ(status, KRS_STATUS_BAD_REPLY);
}

// On a line that does not echo, echo cancellation eats the reply instead.
TEST(RxPacket, EchoCancellationOnALineWithoutEcho) {
    krs_sim::TKrsSimOptions options = BusOptions({1});
    options.echo = false;
    TKrsBus bus(options);
    KRS_SetTimeOutOffset(bus.Handle(), 5);
    TDrvStatus status = 0;
    EXPECT_EQ(KRS_Ping(bus.Handle(), 1, &status), 0);
    EXPECT_EQ(status, KRS_STATUS_TIMEOUT);
    KRS_SetEchoCancel(0);
    KRS_SetTimeOutOffset(bus.Handle(), TKrsBus::kRoomyOffsetMs);
    EXPECT_EQ(KRS_Ping(bus.Handle(), 1, &status), 1);
    EXPECT_EQ(status, 0);
}

// Bytes left on the line after a reply are discarded before the next
// packet goes out, so they are never taken for its reply.
TEST(TxPacket, DiscardsStrayBytesOfAnEarlierExchange) {
    TKrsBus bus(BusOptions({1}));
    bus.sim.SetFaults(1, {.strayBytes = {0x01, 0x55, 0x66}});
    bus.sim.SetPresent(1, 7000);
    uint8_t position[2];
    TDrvStatus status = 0;
    ASSERT_EQ(KRS_ReadBlockData(bus.Handle(), 1, 6, position, 2, &status), 1);
    EXPECT_EQ(position[0] | position[1] << 8, 7000);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bus.sim.SetPresent(1, 7100);
    ASSERT_EQ(KRS_ReadBlockData(bus.Handle(), 1, 6, position, 2, &status), 1);
    EXPECT_EQ(position[0] | position[1] << 8, 7100);
    EXPECT_EQ(status, 0);
}

}  // namespace
