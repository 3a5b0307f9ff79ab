// The table of open ports: open, close, handles, line settings, time-outs.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "krs_bus.h"
#include "line_rates.h"
#include "raw_pty.h"
#include "serial_port.h"
#include "common/temp_dir.h"

namespace {

TEST(Port, HandleLivesFromOpenToClose) {
    TRawPty pty;
    const TDrvHandle handle = KRS_OpenPort(pty.Path().c_str(), 115200);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(KRS_Active(handle), 1);
    EXPECT_EQ(KRS_ClosePort(handle), 1);
    EXPECT_EQ(KRS_Active(handle), 0);
    EXPECT_EQ(KRS_ClosePort(handle), 0);
    EXPECT_EQ(KRS_ClosePort(0), 0);
    EXPECT_EQ(KRS_Active(0), 0);
    EXPECT_EQ(KRS_SetBaudrate(handle, 9600), 0);
}

TEST(Port, RefusesMissingNamesAndDevices) {
    EXPECT_EQ(KRS_OpenPort(nullptr, 115200), 0u);
    EXPECT_EQ(KRS_OpenPort("/nonexistent/ttyKRS", 115200), 0u);
    // Opens, but refuses line settings.
    EXPECT_EQ(KRS_OpenPort("/dev/null", 115200), 0u);
}

// Reply time-outs divide by the rate; a rate of 0 or below is refused
// without touching a port already open on that name.
TEST(Port, RateAtOrBelowZeroIsRefused) {
    TKrsBus bus;
    ASSERT_NE(bus.Handle(), 0u);
    EXPECT_EQ(KRS_OpenPort(bus.sim.DevicePath().c_str(), 0), 0u);
    EXPECT_EQ(KRS_OpenPort(bus.sim.DevicePath().c_str(), -115200), 0u);
    EXPECT_EQ(KRS_SetBaudrate(bus.Handle(), 0), 0);
    EXPECT_EQ(KRS_SetBaudrate(bus.Handle(), -1), 0);
    // Still open and still at 115200, where ID 0 answers with 0x80.
    TDrvStatus status = 0xFFFF;
    EXPECT_EQ(KRS_Ping(bus.Handle(), 0, &status), 1);
    EXPECT_EQ(status, 0);
}

TEST(Port, OpeningANameAgainEndsTheEarlierHandle) {
    TKrsBus bus;
    const TDrvHandle first = bus.Handle();
    ASSERT_NE(first, 0u);
    const TDrvHandle second = KRS_OpenPort(bus.sim.DevicePath().c_str(), 115200);
    ASSERT_NE(second, 0u);
    bus.port.Reset(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(KRS_Active(first), 0);
    EXPECT_EQ(KRS_ClosePort(first), 0);
    TDrvStatus status = 0xFFFF;
    EXPECT_EQ(KRS_Ping(first, 1, &status), 0);
    EXPECT_EQ(status, KRS_STATUS_NOT_OPEN);
    EXPECT_EQ(KRS_Ping(second, 1, &status), 1);
}

// A handle is made from its slot and a generation: after its slot is used
// again by another open, the old handle still names no port.
TEST(Port, ClosedHandleStaysRefusedAfterItsSlotIsReused) {
    TRawPty a;
    TRawPty b;
    const TDrvHandle oldHandle = KRS_OpenPort(a.Path().c_str(), 115200);
    ASSERT_NE(oldHandle, 0u);
    ASSERT_EQ(KRS_ClosePort(oldHandle), 1);
    TOpenPort reused(KRS_OpenPort(b.Path().c_str(), 115200));
    ASSERT_NE(reused.Get(), 0u);
    EXPECT_EQ(reused.Get() & 0xFF, oldHandle & 0xFF) << "the slot is reused";
    EXPECT_NE(reused.Get(), oldHandle);
    EXPECT_EQ(KRS_Active(oldHandle), 0);
    EXPECT_EQ(KRS_ClosePort(oldHandle), 0);
    EXPECT_EQ(KRS_Active(reused.Get()), 1);
    EXPECT_EQ(KRS_Active(reused.Get() + 0x100), 0) << "an unknown generation";
}

TEST(Port, TableHoldsAtMost256Ports) {
    std::list<TRawPty> devices(257);
    std::list<TOpenPort> ports;
    auto device = devices.begin();
    for (int i = 0; i < 256; ++i, ++device) {
        ports.emplace_back(KRS_OpenPort(device->Path().c_str(), 115200));
        ASSERT_NE(ports.back().Get(), 0u) << "port " << i;
    }
    EXPECT_EQ(KRS_OpenPort(device->Path().c_str(), 115200), 0u);
    ports.pop_front();
    TOpenPort last(KRS_OpenPort(device->Path().c_str(), 115200));
    EXPECT_NE(last.Get(), 0u);
}

// Only 30 characters of a name are kept, so opening the same long name
// again does not find the earlier port.
TEST(Port, LongNameIsCutAndNotFoundAgain) {
    TKrsBus bus;
    TTempDir dir;
    const std::string longName = (dir / std::string(40, 'k')).string();
    std::filesystem::create_symlink(bus.sim.DevicePath(), longName);
    bus.port.Reset();
    TOpenPort first(KRS_OpenPort(longName.c_str(), 115200));
    ASSERT_NE(first.Get(), 0u);
    // Whether the second open gets the device depends on who may share it.
    TOpenPort second(KRS_OpenPort(longName.c_str(), 115200));
    EXPECT_EQ(KRS_Active(first.Get()), 1);
    EXPECT_EQ(KRS_ClosePort(first.Get()), 1);
}

TEST(Port, SetBaudrateReachesTheDevice) {
    if (const std::string why = WhyRatesNotTaken({57143, 1250000}); !why.empty()) GTEST_SKIP() << why;
    TKrsBus bus;
    const krs_sim::TUniqueFd other(open(bus.sim.DevicePath().c_str(), O_RDWR | O_NOCTTY));
    ASSERT_TRUE(other.Valid());
    EXPECT_EQ(osprey::ReadBaudrate(other.Get()), 115200);
    EXPECT_EQ(KRS_SetBaudrate(bus.Handle(), 57143), 1);
    EXPECT_EQ(osprey::ReadBaudrate(other.Get()), 57143);
    EXPECT_EQ(KRS_SetBaudrate(bus.Handle(), 1250000), 1);
    EXPECT_EQ(osprey::ReadBaudrate(other.Get()), 1250000);
}

// Input and output speed are always the rate asked for, also after a rate
// that takes the arbitrary-rate interface, and the terminal keeps them
// across a close.
struct TSpeedCase {
    const char* name;
    int32_t first;
    int32_t then;
    bool reopen;  // closed and opened at `then`, else changed to it
};

void PrintTo(const TSpeedCase& c, std::ostream* os) { *os << c.name; }

class PortSpeeds : public testing::TestWithParam<TSpeedCase> {};

TEST_P(PortSpeeds, InputAndOutputBothTakeTheRate) {
    const TSpeedCase& c = GetParam();
    if (const std::string why = WhyRatesNotTaken({c.first, c.then}); !why.empty()) GTEST_SKIP() << why;
    TRawPty pty;
    // Holds the terminal, so its settings outlive the driver's close.
    const krs_sim::TUniqueFd other(open(pty.Path().c_str(), O_RDWR | O_NOCTTY));
    ASSERT_TRUE(other.Valid());
    TOpenPort port(KRS_OpenPort(pty.Path().c_str(), c.first));
    ASSERT_NE(port.Get(), 0u);
    if (c.reopen) {
        port.Reset();
        port.Reset(KRS_OpenPort(pty.Path().c_str(), c.then));
        ASSERT_NE(port.Get(), 0u);
    } else {
        ASSERT_EQ(KRS_SetBaudrate(port.Get(), c.then), 1);
    }

    osprey::TLineSpeeds speeds;
    ASSERT_TRUE(osprey::ReadLineSpeeds(other.Get(), speeds));
    EXPECT_EQ(speeds.output, c.then);
    EXPECT_EQ(speeds.input, c.then);
    // The kernel's code for "the rate is in the speed field" (BOTHER).
    constexpr uint32_t kArbitrary = 0010000;
    const uint32_t code = c.then == 115200 ? B115200 : c.then == 9600 ? B9600 : kArbitrary;
    EXPECT_EQ(speeds.outputCode, code);
    EXPECT_EQ(speeds.inputCode, code);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortSpeeds,
                         testing::Values(TSpeedCase{"set_115200_after_1250000", 1250000, 115200, false},
                                         TSpeedCase{"reopen_at_115200_after_1250000", 1250000, 115200, true},
                                         TSpeedCase{"set_9600_after_57143", 57143, 9600, false},
                                         TSpeedCase{"set_1250000_after_115200", 115200, 1250000, false},
                                         TSpeedCase{"reopen_at_1250000_after_115200", 115200, 1250000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ID 0 answers a position command with 0x80 only at 115200; the driver
// expects that byte by the rate it last set.
struct TIdZeroCase {
    int32_t servoRate;
    int32_t portRate;
    int32_t result;
    TDrvStatus status;
};

void PrintTo(const TIdZeroCase& c, std::ostream* os) {
    *os << "servos at " << c.servoRate << ", port at " << c.portRate;
}

class IdZeroReply : public testing::TestWithParam<TIdZeroCase> {};

TEST_P(IdZeroReply, ExpectedByTheRate) {
    const TIdZeroCase& c = GetParam();
    if (const std::string why = WhyRatesNotTaken({c.portRate}); !why.empty()) GTEST_SKIP() << why;
    TKrsBus bus(BusOptions({0}, c.servoRate), 9600);
    ASSERT_EQ(KRS_SetBaudrate(bus.Handle(), c.portRate), 1);
    TDrvStatus status = 0xFFFF;
    EXPECT_EQ(KRS_Ping(bus.Handle(), 0, &status), c.result);
    EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Rates, IdZeroReply,
                         testing::Values(TIdZeroCase{115200, 115200, 1, 0}, TIdZeroCase{1250000, 1250000, 1, 0},
                                         TIdZeroCase{115200, 1250000, 0, KRS_STATUS_BAD_REPLY},
                                         TIdZeroCase{1250000, 115200, 0, KRS_STATUS_BAD_REPLY}));

// The reply time-out is trunc(offset + 60000 / rate) ms for a position
// reply, with an offset of 20 ms after open: a late reply is missed at
// 115200 with the offset at 0 (a 0 ms time-out) or at its default, and
// caught at 300 baud (200 ms) or with a large offset. The missed replies
// come far later than the time-out, so a busy machine that delays the
// driver between the echo and the reply cannot turn a miss into a catch.
struct TTimeOutCase {
    int32_t rate;
    int32_t offset;  // -1: as opened
    int lateMs;
    int32_t result;
};

void PrintTo(const TTimeOutCase& c, std::ostream* os) {
    *os << c.rate << " baud, offset " << c.offset << ", " << c.lateMs << " ms late";
}

class ReplyTimeOut : public testing::TestWithParam<TTimeOutCase> {};

TEST_P(ReplyTimeOut, FollowsRateAndOffset) {
    const TTimeOutCase& c = GetParam();
    krs_sim::TKrsSim sim(BusOptions({1}));
    TOpenPort port(KRS_OpenPort(sim.DevicePath().c_str(), c.rate));
    ASSERT_NE(port.Get(), 0u);
    KRS_SetEchoCancel(1);
    if (c.offset >= 0) KRS_SetTimeOutOffset(port.Get(), c.offset);
    sim.SetFaults(1, {.lateReplyMs = c.lateMs});
    TDrvStatus status = 0xFFFF;
    EXPECT_EQ(KRS_Ping(port.Get(), 1, &status), c.result);
    EXPECT_EQ(status, c.result == 1 ? 0 : KRS_STATUS_TIMEOUT);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyTimeOut,
                         testing::Values(TTimeOutCase{115200, 0, 200, 0}, TTimeOutCase{115200, -1, 300, 0},
                                         TTimeOutCase{300, 0, 10, 1}, TTimeOutCase{115200, 250, 10, 1}));

TEST(Port, TimeOutOffsetIgnoresHandlesThatAreNotOpen) {
    KRS_SetTimeOutOffset(0, 100);
    KRS_SetTimeOutOffset(0x12345, 100);
}

TEST(Port, ServoThatNeverAnswersCostsOneTimeOut) {
    TKrsBus bus(BusOptions({1}));
    KRS_SetTimeOutOffset(bus.Handle(), 10);
    bus.sim.SetFaults(1, {.noReply = true});
    TDrvStatus status = 0;
    const auto took = Took([&] { EXPECT_EQ(KRS_Ping(bus.Handle(), 1, &status), 0); });
    EXPECT_EQ(status, KRS_STATUS_TIMEOUT);
    EXPECT_GE(took.count(), 10);
    EXPECT_LT(took.count(), 1000);
}

TEST(Port, SetEchoCancelKeepsTheLowByteAndReturnsItsArgument) {
    EXPECT_EQ(KRS_SetEchoCancel(256), 256);
    // Off now: the echo of a ping is what comes back first.
    TKrsBus bus(BusOptions({1}));
    KRS_SetEchoCancel(256);
    uint8_t buffer[3];
    uint32_t received = 0;
    TDrvStatus status = 0;
    ASSERT_EQ(KRS_TxPacket(bus.Handle(), 1, 5, TBytes{2}.data(), 1, &status), 1);
    ASSERT_EQ(KRS_RxPacket(bus.Handle(), buffer, 2, &received, 500, &status), 1);
    EXPECT_EQ(TBytes(buffer, buffer + 2), (TBytes{0xA1, 0x02}));
    EXPECT_EQ(KRS_SetEchoCancel(0x101), 0x101);
}

TEST(Port, PerformanceCounterIsAMillisecondClock) {
    const double before = GetQueryPerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double after = GetQueryPerformanceCounter();
    EXPECT_GE(after - before, 5.0);
    EXPECT_LT(after - before, 5000.0);
}

}  // namespace
