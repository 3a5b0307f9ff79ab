// A reply byte that came with a parity or framing error, through osprey's
// packet and register code over a line fed from given bytes (fuzz_line.h):
// a terminal that marks such bytes cannot be made to on a pseudo-terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_line.h"
#include "osprey.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Every read of the line gets all it asks for.
constexpr uint8_t kWholeRead = 0x80;

class LineError : public testing::Test {
protected:
    void SetUp() override {
        KRS_SetEchoCancel(0);
        handle_ = KRS_OpenPort("line", 115200);
        ASSERT_NE(handle_, 0u);
    }
    void TearDown() override {
        KRS_ClosePort(handle_);
        KRS_SetEchoCancel(1);
        fuzz_line::Line() = {};
    }
    // The line's bytes from now on: one read's control byte, then `bytes`.
    void Feed(const TBytes& bytes) {
        feed_ = {kWholeRead};
        feed_.insert(feed_.end(), bytes.begin(), bytes.end());
        fuzz_line::Line() = {};
        fuzz_line::Line().feed = feed_.data();
        fuzz_line::Line().left = feed_.size();
    }

    TDrvHandle handle_ = 0;
    TBytes feed_;
};

struct TReplyCase {
    std::string name;
    TBytes line;  // the reply as the terminal delivers it
    int32_t result;
    TDrvStatus status;
    TBytes reply;  // the bytes received
};

void PrintTo(const TReplyCase& c, std::ostream* os) { *os << c.name; }

class LineErrorReply : public LineError, public testing::WithParamInterface<TReplyCase> {};

TEST_P(LineErrorReply, FailsTheReceive) {
    const TReplyCase& c = GetParam();
    Feed(c.line);
    TBytes buffer(3, 0xA5);
    uint32_t received = 0;
    TDrvStatus status = 0;
    EXPECT_EQ(KRS_RxPacket(handle_, buffer.data(), 3, &received, 20, &status), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(received, 3u);
    EXPECT_EQ(buffer, c.reply);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LineErrorReply,
    testing::Values(TReplyCase {"clean", {0x01, 0x3A, 0x4C}, 1, 0, {0x01, 0x3A, 0x4C}},
                    TReplyCase {"received_ff", {0x01, 0xFF, 0xFF, 0x4C}, 1, 0, {0x01, 0xFF, 0x4C}},
                    TReplyCase {"marked_byte", {0x01, 0xFF, 0x00, 0x3A, 0x4C}, 0, KRS_STATUS_BAD_REPLY,
                                {0x01, 0x3A, 0x4C}},
                    // A marked 0x00 might pass for a reply byte 0.
                    TReplyCase {"marked_zero", {0xFF, 0x00, 0x00, 0x3A, 0x4C}, 0, KRS_STATUS_BAD_REPLY,
                                {0x00, 0x3A, 0x4C}}),
    [](const auto& info) { return info.param.name; });

// A position exchange whose reply holds a marked byte fails as a wrong
// reply does.
TEST_F(LineError, FailsTheRegisterOperation) {
    Feed({0x01, 0x3A, 0x4C});
    TDrvStatus status = 0xFFFF;
    EXPECT_EQ(KRS_Ping(handle_, 1, &status), 1);
    EXPECT_EQ(status, 0);
    Feed({0x01, 0x3B, 0xFF, 0x00, 0x4C});
    EXPECT_EQ(KRS_Ping(handle_, 1, &status), 0);
    EXPECT_EQ(status, KRS_STATUS_BAD_REPLY);

    uint16_t present = 0;
    Feed({0x01, 0xFF, 0x00, 0x3A, 0x4C});
    EXPECT_EQ(KRS_ReadWordData(handle_, 1, 6, &present, &status), 0);
    EXPECT_EQ(status, KRS_STATUS_BAD_REPLY);
    EXPECT_EQ(present, 0);
}

}  // namespace
