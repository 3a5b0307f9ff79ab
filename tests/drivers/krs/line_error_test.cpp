// A reply byte that came with a parity or framing error, through osprey's
// packet and register code over a line fed from given bytes (fuzz_line.h):
// a terminal that marks such bytes cannot be made to on a pseudo-terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fed_line.h"

namespace {

using LineError = TFedLine;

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
    testing::Values(
        TReplyCase{"clean", {0x01, 0x3A, 0x4C}, 1, 0, {0x01, 0x3A, 0x4C}},
        TReplyCase{"received_ff", {0x01, 0xFF, 0xFF, 0x4C}, 1, 0, {0x01, 0xFF, 0x4C}},
        TReplyCase{"marked_byte", {0x01, 0xFF, 0x00, 0x3A, 0x4C}, 0, KRS_STATUS_BAD_REPLY, {0x01, 0x3A, 0x4C}},
        // A marked 0x00 might pass for a reply byte 0.
        TReplyCase{"marked_zero", {0xFF, 0x00, 0x00, 0x3A, 0x4C}, 0, KRS_STATUS_BAD_REPLY, {0x00, 0x3A, 0x4C}}),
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
