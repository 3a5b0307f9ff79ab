// The driver's serial layer on a real pseudo-terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "krs_bus.h"
#include "line_rates.h"
#include "raw_pty.h"
#include "serial_port.h"

namespace {

using osprey::TSerialPort;

class SerialRates : public testing::TestWithParam<int32_t> {};

// Standard and non-standard rates both reach the device, as another
// descriptor of the same terminal sees them.
TEST_P(SerialRates, OpenAndChangeSetTheRate) {
    if (const std::string why = WhyRatesNotTaken({GetParam()}); !why.empty()) GTEST_SKIP() << why;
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
    termios settings{};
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
    termios settings{};
    ASSERT_EQ(tcgetattr(port.Descriptor(), &settings), 0);
    EXPECT_EQ(settings.c_iflag & (INPCK | PARMRK), tcflag_t{INPCK | PARMRK});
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
    EXPECT_EQ(TBytes(buffer, buffer + 3), (TBytes{1, 2, 3}));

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

// The answer to a packet as the line delivers it: the echo and the reply
// in pieces, each piece one write of the master; the next piece goes once
// the port has read all that came before.
struct TAnswerCase {
    const char* name;
    std::vector<TBytes> pieces;  // as the slave reads them: a 0xFF comes twice
};

void PrintTo(const TAnswerCase& c, std::ostream* os) { *os << c.name; }

class ReadAnswer : public testing::TestWithParam<TAnswerCase> {};

// Echo {0xFF, 0x01, 0xFF} and reply {0x21, 0xFF, 0x03}, with 0x7E 0x7E
// after it: the reply is told apart from the echo by the bytes they make,
// not by how many the terminal delivered, and nothing past it is taken.
TEST_P(ReadAnswer, DropsTheEchoAndTakesTheReplyAlone) {
    TRawPty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), 115200));
    std::thread line([&] {
        for (const TBytes& piece : GetParam().pieces) {
            // The slave's input empties when the port has read it all.
            for (int i = 0; i < 5000; ++i) {
                int waiting = 0;
                if (ioctl(port.Descriptor(), FIONREAD, &waiting) != 0 || waiting == 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_EQ(write(pty.Master(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        }
    });
    uint8_t reply[3] = {};
    EXPECT_EQ(port.ReadAnswer(3, reply, 3, 5000, 5000), 3u);
    line.join();
    EXPECT_EQ(TBytes(reply, reply + 3), (TBytes{0x21, 0xFF, 0x03}));
    EXPECT_FALSE(port.LineError());
    uint8_t after[4] = {};
    EXPECT_EQ(port.Read(after, 4, 0), 2u) << "the bytes after the reply wait for the next flush";
    EXPECT_EQ(TBytes(after, after + 2), (TBytes{0x7E, 0x7E}));
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ReadAnswer,
    testing::Values(TAnswerCase{"AllAtOnce", {{0xFF, 0x01, 0xFF, 0x21, 0xFF, 0x03, 0x7E, 0x7E}}},
                    TAnswerCase{"EchoThenReply", {{0xFF, 0x01, 0xFF}, {0x21, 0xFF, 0x03, 0x7E, 0x7E}}},
                    TAnswerCase{"EchoWithPartOfTheReply", {{0xFF, 0x01, 0xFF, 0x21}, {0xFF, 0x03, 0x7E, 0x7E}}},
                    TAnswerCase{"ByteByByte", {{0xFF}, {0x01}, {0xFF}, {0x21}, {0xFF}, {0x03}, {0x7E, 0x7E}}}),
    [](const testing::TestParamInfo<TAnswerCase>& info) { return std::string(info.param.name); });

// An echo that does not all come in its time leaves the bytes after that
// time to the reply, as a read of the echo and then one of the reply would.
TEST(SerialPort, ReadAnswerAfterAShortEchoTakesWhatFollowsForTheReply) {
    TRawPty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), 115200));
    const uint8_t partEcho[] = {0x81, 0x3A};
    ASSERT_EQ(write(pty.Master(), partEcho, 2), 2);
    std::thread line([&] {
        // Far past the echo's time-out below.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const uint8_t reply[] = {0x01, 0x3A, 0x4C};
        ASSERT_EQ(write(pty.Master(), reply, 3), 3);
    });
    uint8_t reply[3] = {};
    EXPECT_EQ(port.ReadAnswer(3, reply, 3, 10, 5000), 3u);
    line.join();
    EXPECT_EQ(TBytes(reply, reply + 3), (TBytes{0x01, 0x3A, 0x4C}));
}

// Without an echo to drop it is a plain read of the reply; a reply that
// does not all come ends at its time-out with what came.
TEST(SerialPort, ReadAnswerWithoutEchoGivesWhatCameOfTheReply) {
    TRawPty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), 115200));
    const uint8_t partReply[] = {0x01, 0x3A};
    ASSERT_EQ(write(pty.Master(), partReply, 2), 2);
    uint8_t reply[3] = {};
    EXPECT_EQ(port.ReadAnswer(0, reply, 3, 5000, 10), 2u);
    EXPECT_EQ(TBytes(reply, reply + 2), (TBytes{0x01, 0x3A}));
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
    EXPECT_FALSE(port.Write(buffer, 3, 5000));
}

// Reads what the master has; waits at most `waitMs` for the first bytes.
std::size_t DrainMaster(int master, int waitMs) {
    std::size_t drained = 0;
    uint8_t buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, drained == 0 ? waitMs : 0) > 0 && (ready.revents & POLLIN) != 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        drained += static_cast<std::size_t>(n);
    }
    return drained;
}

// A master that nobody reads fills the line until it takes no more: a write
// then fails by its deadline instead of waiting for ever, and what it left
// queued is dropped, so the next write starts on a clean line.
TEST(SerialPort, WriteIntoAStalledLineFailsAndDropsWhatWaits) {
    TRawPty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path().c_str(), 115200));
    // Were a write to wait for ever, reading the master after a generous
    // while lets it end, so the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) DrainMaster(pty.Master(), 100);
    });
    const std::vector<uint8_t> chunk(4096, 0x55);
    bool failed = false;
    for (int i = 0; i < 1024 && !failed; ++i) failed = !port.Write(chunk.data(), chunk.size(), 20);
    done = true;
    rescue.join();
    EXPECT_TRUE(failed);

    // Only what the master's own line buffer (4 KB) took before is left;
    // the rest of the full line (64 KB and more) was dropped.
    EXPECT_LT(DrainMaster(pty.Master(), 100), 32768u);
    const uint8_t packet[] = {0x81, 0x3A, 0x4C};
    EXPECT_TRUE(port.Write(packet, 3, 20));
    uint8_t got[8] = {};
    pollfd ready{pty.Master(), POLLIN, 0};
    ASSERT_GT(poll(&ready, 1, 5000), 0);
    EXPECT_EQ(read(pty.Master(), got, sizeof got), 3);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(packet, packet + 3));
    port.Close();
}

}  // namespace
