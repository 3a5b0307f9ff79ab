// The driver's serial layer on a real pseudo-terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "krs_bus.h"
#include "raw_pty.h"
#include "serial_port.h"

namespace {

using osprey::TSerialPort;

class SerialRates : public testing::TestWithParam<int32_t> {};

// Standard and non-standard rates both reach the device, as another
// descriptor of the same terminal sees them.
TEST_P(SerialRates, OpenAndChangeSetTheRate) {
    TRawPty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), GetParam()));
    const krs_sim::TUniqueFd other(open(pty.Path().c_str(), O_RDWR | O_NOCTTY));
    ASSERT_TRUE(other.Valid());
    EXPECT_EQ(osprey::ReadBaudrate(other.Get()), GetParam());

    ASSERT_TRUE(port.SetBaudrate(9600));
    EXPECT_EQ(osprey::ReadBaudrate(other.Get()), 9600);
    ASSERT_TRUE(port.SetBaudrate(GetParam()));
    EXPECT_EQ(osprey::ReadBaudrate(other.Get()), GetParam());
    // Only the rate changed: the line stays raw.
    termios settings {};
    ASSERT_EQ(tcgetattr(other.Get(), &settings), 0);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, SerialRates, testing::Values(9600, 115200, 1000000, 57143, 1250000, 666666));

// A byte that came with a parity or framing error is marked, not read as
// a plain byte (or dropped), and a received 0xFF is told apart from a mark.
TEST(SerialPort, TerminalMarksBytesWithLineErrors) {
    TRawPty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), 115200));
    termios settings {};
    ASSERT_EQ(tcgetattr(port.Descriptor(), &settings), 0);
    EXPECT_EQ(settings.c_iflag & (INPCK | PARMRK), tcflag_t {INPCK | PARMRK});
    EXPECT_EQ(settings.c_iflag & (IGNPAR | ISTRIP | IGNBRK | BRKINT), 0u);

    // The terminal sends a received 0xFF twice; a read gives it once.
    const uint8_t sent[] = {0x01, 0xFF, 0x02, 0xFF};
    ASSERT_EQ(write(pty.Master(), sent, sizeof sent), 4);
    uint8_t buffer[4] = {};
    EXPECT_EQ(port.Read(buffer, 4, 2000), 4u);
    EXPECT_EQ(TBytes(buffer, buffer + 4), TBytes(sent, sent + 4));
    EXPECT_FALSE(port.LineError());
}

TEST(SerialPort, RefusesWhatIsNotATerminal) {
    TSerialPort port;
    EXPECT_FALSE(port.Open("/dev/null", 115200));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Open("/nonexistent/ttyKRS", 115200));
    EXPECT_FALSE(port.QueryLine());
}

TEST(SerialPort, ReadCollectsPiecesUntilTheCountAndStopsAtTheDeadline) {
    TRawPty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), 115200));
    std::thread writer([&] {
        const uint8_t first[] = {1, 2};
        const uint8_t second[] = {3};
        ASSERT_EQ(write(pty.Master(), first, 2), 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(write(pty.Master(), second, 1), 1);
    });
    uint8_t buffer[4] = {};
    EXPECT_EQ(port.Read(buffer, 3, 2000), 3u);
    writer.join();
    EXPECT_EQ(TBytes(buffer, buffer + 3), (TBytes {1, 2, 3}));

    // One byte comes of the four asked for: the read ends at its deadline
    // with what it has.
    const uint8_t one = 9;
    ASSERT_EQ(write(pty.Master(), &one, 1), 1);
    std::size_t got = 0;
    const auto took = Took([&] { got = port.Read(buffer, 4, 30); });
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_GE(took.count(), 29);
    EXPECT_LT(took.count(), 1000);
}

TEST(SerialPort, DiscardInputDropsWhatWaits) {
    TRawPty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), 115200));
    const uint8_t late[] = {7, 7, 7};
    ASSERT_EQ(write(pty.Master(), late, 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port.DiscardInput();
    uint8_t buffer[3];
    EXPECT_EQ(port.Read(buffer, 3, 10), 0u);
}

TEST(SerialPort, HungUpTerminalFailsAtOnce) {
    TRawPty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), 115200));
    EXPECT_TRUE(port.QueryLine());
    pty.Close();
    EXPECT_FALSE(port.QueryLine());
    uint8_t buffer[3];
    std::size_t got = 1;
    const auto took = Took([&] { got = port.Read(buffer, 3, 5000); });
    EXPECT_EQ(got, 0u);
    EXPECT_LT(took.count(), 1000);
    EXPECT_FALSE(port.Write(buffer, 3));
}

}  // namespace
