// The register image: which KRS commands each register read and write
// sends, what the image holds afterwards, and the status word.

#include <functional>

#include "krs_bus.h"

namespace {

constexpr uint8_t kId = 1;

// Brings servo kId under torque at `position` (or frees it with 0).
void Hold(TKrsBus& bus, uint16_t position) {
    TDrvStatus status = 0;
    if (position == 0) {
        ASSERT_EQ(KRS_WriteByteData(bus.Handle(), kId, 1, 0, &status), 1);
        return;
    }
    bus.sim.SetPresent(kId, position);
    ASSERT_EQ(KRS_WriteByteData(bus.Handle(), kId, 1, 1, &status), 1);
}

struct TWriteCase {
    const char* name;
    uint16_t held;  // position the servo holds before, 0: free
    std::function<int32_t(TDrvHandle, TDrvStatus*)> call;
    int32_t result;
    TDrvStatus status;
    TPackets wire;
    TBytes torqueAndGoal;  // image at addresses 1 to 3 afterwards
};

void PrintTo(const TWriteCase& c, std::ostream* os) { *os << c.name; }

class RegisterWrite : public testing::TestWithParam<TWriteCase> {};

TEST_P(RegisterWrite, SendsAndKeeps) {
    const TWriteCase& c = GetParam();
    TKrsBus bus;
    bus.sim.SetPresent(kId, 8000);
    Hold(bus, c.held);
    TDrvStatus status = 0xFFFF;
    const TPackets sent = bus.SentBy([&] { EXPECT_EQ(c.call(bus.Handle(), &status), c.result); });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(sent, c.wire);
    EXPECT_EQ(bus.TorqueAndGoal(kId), c.torqueAndGoal);
}

int32_t WriteByte(TDrvHandle handle, uint8_t address, uint8_t value, TDrvStatus* status) {
    return KRS_WriteByteData(handle, kId, address, value, status);
}
int32_t WriteWord(TDrvHandle handle, uint8_t address, uint16_t value, TDrvStatus* status) {
    return KRS_WriteWordData(handle, kId, address, value, status);
}

using namespace std::placeholders;
const uint8_t k8000Hi = 8000 >> 7;
const uint8_t k8000Lo = 8000 & 0x7F;

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterWrite,
    testing::Values(
        // Torque on for a free servo: learn where it stands, hold it there.
        TWriteCase{"TorqueOnWhenFree",
                   0,
                   std::bind(WriteByte, _1, 1, 1, _2),
                   1,
                   0,
                   {PositionPacket(kId, 0), PositionPacket(kId, 8000)},
                   {1, 8000 & 0xFF, 8000 >> 8}},
        TWriteCase{"TorqueOnWhenHeldSendsGoalAgain",
                   9000,
                   std::bind(WriteByte, _1, 1, 1, _2),
                   1,
                   0,
                   {PositionPacket(kId, 9000)},
                   {1, 9000 & 0xFF, 9000 >> 8}},
        TWriteCase{"TorqueOff", 9000, std::bind(WriteByte, _1, 1, 0, _2), 1, 0, {PositionPacket(kId, 0)}, {0, 0, 0}},
        TWriteCase{"GoalOfFreeServoNotSent", 0, std::bind(WriteWord, _1, 2, 7500, _2), 1, 0, {}, {0, 0, 0}},
        TWriteCase{"GoalOfHeldServo",
                   9000,
                   std::bind(WriteWord, _1, 2, 7500, _2),
                   1,
                   0,
                   {PositionPacket(kId, 7500)},
                   {1, 7500 & 0xFF, 7500 >> 8}},
        TWriteCase{"GoalLowestTaken",
                   9000,
                   std::bind(WriteWord, _1, 2, 3000, _2),
                   1,
                   0,
                   {PositionPacket(kId, 3000)},
                   {1, 3000 & 0xFF, 3000 >> 8}},
        TWriteCase{"GoalHighestTaken",
                   9000,
                   std::bind(WriteWord, _1, 2, 12000, _2),
                   1,
                   0,
                   {PositionPacket(kId, 12000)},
                   {1, 12000 & 0xFF, 12000 >> 8}},
        TWriteCase{"GoalBelowRange",
                   9000,
                   std::bind(WriteWord, _1, 2, 2999, _2),
                   0,
                   KRS_STATUS_BAD_VALUE,
                   {},
                   {1, 9000 & 0xFF, 9000 >> 8}},
        TWriteCase{"GoalAboveRange", 0, std::bind(WriteWord, _1, 2, 12001, _2), 0, KRS_STATUS_BAD_VALUE, {}, {0, 0, 0}},
        TWriteCase{"GoalHalfCoveredIsNoWrite",
                   9000,
                   std::bind(WriteByte, _1, 2, 0x10, _2),
                   0,
                   KRS_STATUS_BAD_VALUE,
                   {},
                   {1, 9000 & 0xFF, 9000 >> 8}},
        TWriteCase{"SpeedZeroRefused", 0, std::bind(WriteByte, _1, 4, 0, _2), 0, KRS_STATUS_BAD_VALUE, {}, {0, 0, 0}},
        TWriteCase{
            "SpeedNegativeRefused", 0, std::bind(WriteByte, _1, 4, 128, _2), 0, KRS_STATUS_BAD_VALUE, {}, {0, 0, 0}},
        TWriteCase{"Speed", 0, std::bind(WriteByte, _1, 4, 100, _2), 1, 0, {{0xC1, 2, 100}}, {0, 0, 0}},
        TWriteCase{"SpeedAndStretch",
                   0,
                   std::bind(WriteWord, _1, 4, 0x2864, _2),
                   1,
                   0,
                   {{0xC1, 2, 0x64}, {0xC1, 1, 0x28}},
                   {0, 0, 0}},
        // A failed first step is lost in the result, kept in the status.
        TWriteCase{"BadSpeedThenGoodStretch",
                   0,
                   std::bind(WriteWord, _1, 4, 0x2800, _2),
                   1,
                   KRS_STATUS_BAD_VALUE,
                   {{0xC1, 1, 0x28}},
                   {0, 0, 0}},
        TWriteCase{"IdRegisterIgnored", 0, std::bind(WriteByte, _1, 0, 5, _2), 0, KRS_STATUS_BAD_VALUE, {}, {0, 0, 0}},
        TWriteCase{"ReadOnlyRegistersIgnored",
                   9000,
                   std::bind(WriteWord, _1, 8, 0x1111, _2),
                   0,
                   KRS_STATUS_BAD_VALUE,
                   {},
                   {1, 9000 & 0xFF, 9000 >> 8}},
        TWriteCase{
            "BlockPastTheImage", 0, std::bind(WriteWord, _1, 9, 0x1111, _2), 0, KRS_STATUS_BAD_RANGE, {}, {0, 0, 0}}),
    [](const testing::TestParamInfo<TWriteCase>& info) { return std::string(info.param.name); });

TEST(RegisterWrite, SpeedAndStretchReachTheServo) {
    TKrsBus bus;
    TDrvStatus status = 0;
    const TBytes both = {90, 30};
    ASSERT_EQ(KRS_WriteBlockData(bus.Handle(), kId, 4, both.data(), 2, &status), 1);
    EXPECT_EQ(bus.sim.State(kId).speed, 90);
    EXPECT_EQ(bus.sim.State(kId).stretch, 30);
    uint8_t image[2];
    ASSERT_EQ(KRS_ReadBlockData(bus.Handle(), kId, 4, image, 2, &status), 1);
    EXPECT_EQ(TBytes(image, image + 2), both);
}

// Every register covered by a read costs its exchange, in a fixed order.
struct TReadCase {
    const char* name;
    uint8_t address;
    int32_t length;
    TPackets wire;
};

void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.name; }

class RegisterRead : public testing::TestWithParam<TReadCase> {};

TEST_P(RegisterRead, ExchangesForTheCoveredRegisters) {
    const TReadCase& c = GetParam();
    TKrsBus bus;
    uint8_t buffer[10];
    TDrvStatus status = 0xFFFF;
    const TPackets sent =
        bus.SentBy([&] { EXPECT_EQ(KRS_ReadBlockData(bus.Handle(), kId, c.address, buffer, c.length, &status), 1); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sent, c.wire);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterRead,
    testing::Values(TReadCase{"PresentAndCurrent", 6, 3, {PositionPacket(kId, 0), {0xA1, 3}}},
                    TReadCase{"TorqueAndGoalFromTheImage", 1, 3, {}}, TReadCase{"Id", 0, 1, {PositionPacket(kId, 0)}},
                    TReadCase{"LowByteOfPresentFromTheImage", 6, 1, {}},
                    TReadCase{"SpeedAndStretch", 4, 2, {{0xA1, 2}, {0xA1, 1}}},
                    TReadCase{"Temperature", 9, 1, {{0xA1, 4}}},
                    TReadCase{
                        "Everything",
                        0,
                        10,
                        {PositionPacket(kId, 0), {0xA1, 2}, {0xA1, 1}, PositionPacket(kId, 0), {0xA1, 3}, {0xA1, 4}}}),
    [](const testing::TestParamInfo<TReadCase>& info) { return std::string(info.param.name); });

// Only the last of the refreshes up to address 7 decides the result; a
// failure before it stays in the status word of a successful call. A
// failed position exchange at the start skips speed and stretch.
struct TRefreshCase {
    const char* name;
    uint8_t address;
    int32_t length;
    int failingCommand;  // 4 position, 5 parameter read: that one gets no reply
    int32_t result;
    TPackets wire;
};

void PrintTo(const TRefreshCase& c, std::ostream* os) { *os << c.name; }

class RefreshFailure : public testing::TestWithParam<TRefreshCase> {};

TEST_P(RefreshFailure, DecidedByTheLastRefresh) {
    const TRefreshCase& c = GetParam();
    TKrsBus bus;
    KRS_SetTimeOutOffset(bus.Handle(), 50);
    bus.sim.SetFaults(kId, {.noReply = true, .onlyCommand = c.failingCommand});
    uint8_t buffer[10];
    TDrvStatus status = 0;
    const TPackets sent = bus.SentBy(
        [&] { EXPECT_EQ(KRS_ReadBlockData(bus.Handle(), kId, c.address, buffer, c.length, &status), c.result); });
    EXPECT_EQ(status, KRS_STATUS_TIMEOUT);
    EXPECT_EQ(sent, c.wire);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshFailure,
    testing::Values(
        TRefreshCase{"SpeedFailsPositionAfterSucceeds", 4, 4, 5, 1, {{0xA1, 2}, PositionPacket(kId, 0)}},
        TRefreshCase{
            "SpeedFailsBetweenTwoPositions", 0, 8, 5, 1, {PositionPacket(kId, 0), {0xA1, 2}, PositionPacket(kId, 0)}},
        TRefreshCase{"FirstPositionFailsSkipsSpeedAndStretch", 0, 6, 4, 0, {PositionPacket(kId, 0)}},
        TRefreshCase{"BothPositionsFail", 0, 8, 4, 0, {PositionPacket(kId, 0), PositionPacket(kId, 0)}},
        TRefreshCase{"CurrentFails", 6, 3, 5, 0, {PositionPacket(kId, 0), {0xA1, 3}}}),
    [](const testing::TestParamInfo<TRefreshCase>& info) { return std::string(info.param.name); });

TEST(RegisterRead, PresentPositionAndCurrent) {
    TKrsBus bus;
    bus.sim.SetPresent(kId, 11000);
    bus.sim.SetCurrent(kId, -20);
    uint8_t buffer[3];
    TDrvStatus status = 0xFFFF;
    ASSERT_EQ(KRS_ReadBlockData(bus.Handle(), kId, 6, buffer, 3, &status), 1);
    EXPECT_EQ(buffer[0] | buffer[1] << 8, 11000);
    EXPECT_EQ(static_cast<int8_t>(buffer[2]), -20);

    uint8_t id = 0;
    ASSERT_EQ(KRS_ReadByteData(bus.Handle(), 3, 0, &id, &status), 1);
    EXPECT_EQ(id, 3);
    uint16_t word = 0;
    ASSERT_EQ(KRS_ReadWordData(bus.Handle(), kId, 6, &word, &status), 1);
    EXPECT_EQ(word, 11000);
}

class CurrentDecoding : public testing::TestWithParam<int> {};

TEST_P(CurrentDecoding, SignAndMagnitude) {
    TKrsBus bus;
    bus.sim.SetCurrent(kId, static_cast<int8_t>(GetParam()));
    uint8_t current = 0;
    TDrvStatus status = 0;
    ASSERT_EQ(KRS_ReadByteData(bus.Handle(), kId, 8, &current, &status), 1);
    EXPECT_EQ(static_cast<int8_t>(current), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Values, CurrentDecoding, testing::Values(0, 1, 63, -1, -63));

struct TTemperatureCase {
    uint8_t raw;
    int8_t celsius;
};

void PrintTo(const TTemperatureCase& c, std::ostream* os) { *os << "raw " << int(c.raw); }

class TemperatureConversion : public testing::TestWithParam<TTemperatureCase> {};

TEST_P(TemperatureConversion, FromTheRawValue) {
    TKrsBus bus;
    bus.sim.SetTemperatureRaw(kId, GetParam().raw);
    uint8_t temperature = 0;
    TDrvStatus status = 0;
    ASSERT_EQ(KRS_ReadByteData(bus.Handle(), kId, 9, &temperature, &status), 1);
    EXPECT_EQ(static_cast<int8_t>(temperature), GetParam().celsius);
}

// 0 would give 145 and is clamped; a raw value above 127 is a data byte
// with bit 7 set, which makes a wrong reply.
INSTANTIATE_TEST_SUITE_P(Values, TemperatureConversion,
                         testing::Values(TTemperatureCase{127, 41}, TTemperatureCase{50, 104},
                                         TTemperatureCase{0, 127}));

// Checks come before any traffic, in a fixed order; reads check the ID
// before the length, writes after it.
TEST(RegisterAccess, ArgumentChecks) {
    TKrsBus bus;
    const TDrvHandle h = bus.Handle();
    const TDrvHandle closed = h + 0x100;  // another generation of the slot
    uint8_t buffer[10] = {};
    struct TCase {
        const char* name;
        std::function<int32_t(TDrvStatus*)> call;
        TDrvStatus status;
    } cases[] = {
        {"ReadNullHandle", [&](TDrvStatus* s) { return KRS_ReadBlockData(0, 1, 6, buffer, 3, s); },
         KRS_STATUS_NO_HANDLE},
        {"ReadClosed", [&](TDrvStatus* s) { return KRS_ReadBlockData(closed, 1, 6, buffer, 3, s); },
         KRS_STATUS_NOT_OPEN},
        {"ReadIdBeforeLength", [&](TDrvStatus* s) { return KRS_ReadBlockData(h, 32, 6, buffer, 0, s); },
         KRS_STATUS_BAD_ID},
        {"ReadLengthZero", [&](TDrvStatus* s) { return KRS_ReadBlockData(h, 1, 6, buffer, 0, s); },
         KRS_STATUS_BAD_RANGE},
        {"ReadLengthNegative", [&](TDrvStatus* s) { return KRS_ReadBlockData(h, 1, 6, buffer, -4, s); },
         KRS_STATUS_BAD_RANGE},
        {"ReadPastTheImage", [&](TDrvStatus* s) { return KRS_ReadBlockData(h, 1, 9, buffer, 2, s); },
         KRS_STATUS_BAD_RANGE},
        {"ReadAddressFarOut", [&](TDrvStatus* s) { return KRS_ReadBlockData(h, 1, 250, buffer, 1, s); },
         KRS_STATUS_BAD_RANGE},
        {"ReadNullBuffer", [&](TDrvStatus* s) { return KRS_ReadBlockData(h, 1, 6, nullptr, 3, s); },
         KRS_STATUS_NOT_OPEN},
        {"ReadWordNullValue", [&](TDrvStatus* s) { return KRS_ReadWordData(h, 1, 6, nullptr, s); },
         KRS_STATUS_NOT_OPEN},
        {"WriteNullHandle", [&](TDrvStatus* s) { return KRS_WriteBlockData(0, 1, 2, buffer, 2, s); },
         KRS_STATUS_NO_HANDLE},
        {"WriteLengthBeforeId", [&](TDrvStatus* s) { return KRS_WriteBlockData(h, 40, 2, buffer, 0, s); },
         KRS_STATUS_BAD_RANGE},
        {"WriteBadId", [&](TDrvStatus* s) { return KRS_WriteBlockData(h, 40, 2, buffer, 2, s); }, KRS_STATUS_BAD_ID},
        {"WriteNullData", [&](TDrvStatus* s) { return KRS_WriteBlockData(h, 1, 2, nullptr, 2, s); },
         KRS_STATUS_NOT_OPEN},
        {"PingNullHandle", [&](TDrvStatus* s) { return KRS_Ping(0, 1, s); }, KRS_STATUS_NO_HANDLE},
        {"PingClosed", [&](TDrvStatus* s) { return KRS_Ping(closed, 1, s); }, KRS_STATUS_NOT_OPEN},
        {"PingBadId", [&](TDrvStatus* s) { return KRS_Ping(h, 32, s); }, KRS_STATUS_BAD_ID},
        {"SyncNullHandle", [&](TDrvStatus* s) { return KRS_WriteSyncData(0, buffer, 5, s); }, KRS_STATUS_NO_HANDLE},
        {"SyncClosed", [&](TDrvStatus* s) { return KRS_WriteSyncData(closed, buffer, 5, s); }, KRS_STATUS_NOT_OPEN},
        {"SyncNullData", [&](TDrvStatus* s) { return KRS_WriteSyncData(h, nullptr, 5, s); }, KRS_STATUS_NOT_OPEN},
    };
    for (const TCase& c : cases) {
        TDrvStatus status = 0;
        const TPackets sent = bus.SentBy([&] { EXPECT_EQ(c.call(&status), 0) << c.name; });
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_TRUE(sent.empty()) << c.name;
    }
    EXPECT_EQ(KRS_ReadBlockData(h, 1, 6, buffer, 3, nullptr), 1) << "a null status word is allowed";
    EXPECT_EQ(KRS_WriteByteData(h, 1, 1, 0, nullptr), 1);
}

struct TFaultCase {
    const char* name;
    krs_sim::TServoFaults faults;
    TDrvStatus status;
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.name; }

class ReplyFault : public testing::TestWithParam<TFaultCase> {};

// A failed exchange fails the call and leaves the image as it was.
TEST_P(ReplyFault, FailsTheCall) {
    TKrsBus bus;
    Hold(bus, 9000);
    KRS_SetTimeOutOffset(bus.Handle(), 5);
    bus.sim.SetFaults(kId, GetParam().faults);
    uint8_t buffer[3] = {};
    TDrvStatus status = 0;
    EXPECT_EQ(KRS_ReadBlockData(bus.Handle(), kId, 6, buffer, 3, &status), 0);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(KRS_Ping(bus.Handle(), kId, &status), 0);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(KRS_WriteWordData(bus.Handle(), kId, 2, 7000, &status), 0);
    EXPECT_EQ(status, GetParam().status | KRS_STATUS_BAD_VALUE);
    bus.sim.SetFaults(kId, {});
    EXPECT_EQ(bus.TorqueAndGoal(kId), (TBytes{1, 9000 & 0xFF, 9000 >> 8}));
}

INSTANTIATE_TEST_SUITE_P(Faults, ReplyFault,
                         testing::Values(TFaultCase{"NoReply", {.noReply = true}, KRS_STATUS_TIMEOUT},
                                         TFaultCase{"ShortReply", {.shortReply = 2}, KRS_STATUS_TIMEOUT},
                                         TFaultCase{"WrongReplyByte", {.wrongReplyByte = true}, KRS_STATUS_BAD_REPLY}),
                         [](const testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.name); });

TEST(ParameterWrite, ReplyMustEchoTheRequest) {
    TKrsBus bus;
    bus.sim.SetFaults(kId, {.wrongReplyByte = true});
    TDrvStatus status = 0;
    EXPECT_EQ(KRS_WriteByteData(bus.Handle(), kId, 4, 50, &status), 0);
    EXPECT_EQ(status, KRS_STATUS_BAD_REPLY | KRS_STATUS_BAD_VALUE);
    uint8_t speed = 0;
    bus.sim.SetFaults(kId, {});
    // The servo took the value all the same, as a read shows.
    ASSERT_EQ(KRS_ReadByteData(bus.Handle(), kId, 4, &speed, &status), 1);
    EXPECT_EQ(speed, 50);
}

TEST(Broadcast, WritesEveryIdUntilOneDoesNotAnswer) {
    TKrsBus bus(BusOptions({0, 1, 2, 3}));
    TDrvStatus status = 0;
    const TPackets sent = bus.SentBy([&] { EXPECT_EQ(KRS_WriteByteData(bus.Handle(), 254, 1, 0, &status), 1); });
    EXPECT_EQ(status, KRS_STATUS_TIMEOUT | KRS_STATUS_BAD_VALUE);
    EXPECT_EQ(sent, (TPackets{PositionPacket(0, 0), PositionPacket(1, 0), PositionPacket(2, 0), PositionPacket(3, 0),
                              PositionPacket(4, 0)}));
}

TEST(Broadcast, AllAnsweringReachesId30) {
    std::vector<uint8_t> ids;
    for (uint8_t id = 0; id <= 31; ++id) ids.push_back(id);
    TKrsBus bus(BusOptions(ids));
    TDrvStatus status = 0xFFFF;
    const TPackets sent = bus.SentBy([&] { EXPECT_EQ(KRS_WriteByteData(bus.Handle(), 254, 5, 40, &status), 1); });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(sent.size(), 31u);
    EXPECT_EQ(sent.back(), (TBytes{0xC0 | 30, 1, 40}));
    EXPECT_EQ(bus.sim.State(31).stretch, krs_sim::TServoState{}.stretch);
}

TBytes SyncBlock(const std::vector<std::pair<uint8_t, uint16_t>>& goals) {
    TBytes block = {2, 2};
    for (const auto& [id, goal] : goals) {
        block.push_back(id);
        block.push_back(static_cast<uint8_t>(goal & 0xFF));
        block.push_back(static_cast<uint8_t>(goal >> 8));
    }
    return block;
}

class SyncWrite : public testing::Test {
protected:
    void SetUp() override {
        TDrvStatus status = 0;
        for (uint8_t id = 1; id <= 3; ++id) {
            bus.sim.SetPresent(id, 7500);
            ASSERT_EQ(KRS_WriteByteData(bus.Handle(), id, 1, 1, &status), 1);
        }
    }
    TKrsBus bus{BusOptions({1, 2, 3})};
};

TEST_F(SyncWrite, WritesTheGoalsInOrder) {
    const TBytes block = SyncBlock({{1, 8000}, {3, 9000}, {2, 10000}});
    ASSERT_EQ(block.size(), 11u);
    TDrvStatus status = 0xFFFF;
    const TPackets sent = bus.SentBy(
        [&] {
            EXPECT_EQ(KRS_WriteSyncData(bus.Handle(), block.data(), static_cast<int32_t>(block.size()), &status), 1);
        },
        1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sent, (TPackets{PositionPacket(1, 8000), PositionPacket(3, 9000), PositionPacket(2, 10000)}));
}

// The call succeeds once the block passes its length test. A servo whose
// write fails keeps none of the others from theirs: every entry is written
// once, and the status word holds the bits of every write that failed.
TEST_F(SyncWrite, GoesOnPastAFailedWriteAndReportsIt) {
    bus.sim.SetFaults(2, {.noReply = true});
    const TBytes block = SyncBlock({{2, 9000}, {1, 8000}, {3, 10000}});
    TDrvStatus status = 0;
    TPackets sent = bus.SentBy(
        [&] {
            EXPECT_EQ(KRS_WriteSyncData(bus.Handle(), block.data(), static_cast<int32_t>(block.size()), &status), 1);
        },
        1);
    EXPECT_EQ(status, KRS_STATUS_TIMEOUT | KRS_STATUS_BAD_VALUE);
    EXPECT_EQ(sent, (TPackets{PositionPacket(2, 9000), PositionPacket(1, 8000), PositionPacket(3, 10000)}));
    EXPECT_EQ(bus.sim.State(1).goal, 8000);
    EXPECT_EQ(bus.sim.State(3).goal, 10000);

    const TBytes outOfRange = SyncBlock({{1, 2000}, {3, 11000}});
    sent = bus.SentBy([&] { EXPECT_EQ(KRS_WriteSyncData(bus.Handle(), outOfRange.data(), 8, &status), 1); }, 1);
    EXPECT_EQ(status, KRS_STATUS_BAD_VALUE);
    EXPECT_EQ(sent, (TPackets{PositionPacket(3, 11000)}));
}

struct TLengthCase {
    int32_t length;
    uint8_t perServo;
    bool passes;
};

void PrintTo(const TLengthCase& c, std::ostream* os) {
    *os << "length " << c.length << ", " << int(c.perServo) << " per servo";
}

class SyncLength : public testing::TestWithParam<TLengthCase> {};

TEST_P(SyncLength, Test) {
    const TLengthCase& c = GetParam();
    TKrsBus bus(BusOptions({1}));
    TBytes block(static_cast<std::size_t>(c.length), 1);  // every entry for ID 1, data bytes 1
    block[0] = 2;
    block[1] = c.perServo;
    TDrvStatus status = 0;
    EXPECT_EQ(KRS_WriteSyncData(bus.Handle(), block.data(), c.length, &status), c.passes ? 1 : 0);
    if (!c.passes) {
        EXPECT_EQ(status, KRS_STATUS_BAD_RANGE);
    }
}

// 2 bytes per servo pass with 1 to 30 whole entries (5 to 92 bytes);
// 0 and 1 bytes per servo never pass with whole entries.
INSTANTIATE_TEST_SUITE_P(Cases, SyncLength,
                         testing::Values(TLengthCase{4, 2, false}, TLengthCase{5, 2, true}, TLengthCase{92, 2, true},
                                         TLengthCase{93, 2, true}, TLengthCase{95, 2, false}, TLengthCase{6, 1, false},
                                         TLengthCase{8, 0, false}, TLengthCase{7, 2, true}));

// A part entry at the end of the block is left out.
TEST_F(SyncWrite, PartEntryAtTheEndIsLeftOut) {
    TBytes block = SyncBlock({{1, 8000}, {3, 9000}});
    block.pop_back();
    TDrvStatus status = 0;
    const TPackets sent = bus.SentBy(
        [&] {
            EXPECT_EQ(KRS_WriteSyncData(bus.Handle(), block.data(), static_cast<int32_t>(block.size()), &status), 1);
        },
        1);
    EXPECT_EQ(sent, (TPackets{PositionPacket(1, 8000)}));
}

}  // namespace
