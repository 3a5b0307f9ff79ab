// What a lying or corrupted reply may and may not make the driver do, over
// a line fed from given bytes (fed_line.h): no position outside the goal
// range goes out, and a data byte with its top bit set is a wrong reply.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fed_line.h"

namespace {

constexpr uint8_t kId = 1;

TBytes PositionBytes(uint8_t first, uint16_t position) {
    return {first, static_cast<uint8_t>((position >> 7) & 0x7F), static_cast<uint8_t>(position & 0x7F)};
}

struct THoldCase {
    std::string name;
    uint16_t present;  // what the reply to the free command says
    bool held;         // whether it may go out as the goal
};

void PrintTo(const THoldCase& c, std::ostream* os) { *os << c.name; }

class TorqueOn : public TFedLine, public testing::WithParamInterface<THoldCase> {};

// Switching torque on holds the servo where its reply says it stands, but
// never at a position a goal may not have.
TEST_P(TorqueOn, HoldsOnlyWhereAGoalMayBe) {
    const THoldCase& c = GetParam();
    FeedReplies({PositionBytes(kId, c.present), PositionBytes(kId, c.present)});
    TDrvStatus status = 0xFFFF;
    EXPECT_EQ(KRS_WriteByteData(handle_, kId, 1, 1, &status), c.held ? 1 : 0);
    std::vector<TBytes> wire{PositionBytes(0x80 | kId, 0)};
    if (c.held) wire.push_back(PositionBytes(0x80 | kId, c.present));
    EXPECT_EQ(Written(), wire);
    EXPECT_EQ(status, c.held ? 0 : KRS_STATUS_BAD_VALUE);

    // The image tells what went out: still free when nothing was held.
    uint8_t torqueAndGoal[3] = {0xA5, 0xA5, 0xA5};
    ASSERT_EQ(KRS_ReadBlockData(handle_, kId, 1, torqueAndGoal, 3, &status), 1);
    const uint16_t goal = c.held ? c.present : 0;
    EXPECT_EQ(torqueAndGoal[0], c.held ? 1 : 0);
    EXPECT_EQ(torqueAndGoal[1] | torqueAndGoal[2] << 8, goal);
}

INSTANTIATE_TEST_SUITE_P(Replies, TorqueOn,
                         testing::Values(THoldCase{"lowest_goal", 3000, true}, THoldCase{"middle", 7500, true},
                                         THoldCase{"highest_goal", 12000, true}, THoldCase{"below", 2999, false},
                                         THoldCase{"above", 12001, false}, THoldCase{"far_below", 1133, false},
                                         THoldCase{"far_above", 16111, false}, THoldCase{"top", 16383, false},
                                         THoldCase{"zero", 0, false}),
                         [](const auto& info) { return info.param.name; });

struct TDataCase {
    std::string name;
    std::function<int32_t(TDrvHandle, TDrvStatus*)> call;
    TBytes reply;  // a reply the call takes; each of its data bytes is then sent with bit 7 set
};

void PrintTo(const TDataCase& c, std::ostream* os) { *os << c.name; }

class ReplyData : public TFedLine, public testing::WithParamInterface<TDataCase> {};

int32_t ReadByte(TDrvHandle handle, uint8_t address, TDrvStatus* status) {
    uint8_t value = 0;
    return KRS_ReadByteData(handle, kId, address, &value, status);
}

TEST_P(ReplyData, ATopBitInADataByteIsAWrongReply) {
    const TDataCase& c = GetParam();
    TDrvStatus status = 0xFFFF;
    Feed(c.reply);
    EXPECT_EQ(c.call(handle_, &status), 1);
    EXPECT_EQ(status, 0);
    for (std::size_t i = 1; i < c.reply.size(); ++i) {
        SCOPED_TRACE("data byte " + std::to_string(i));
        TBytes bad = c.reply;
        bad[i] |= 0x80;
        Feed(bad);
        status = 0xFFFF;
        EXPECT_EQ(c.call(handle_, &status), 0);
        EXPECT_EQ(status, KRS_STATUS_BAD_REPLY);
    }
}

using namespace std::placeholders;

INSTANTIATE_TEST_SUITE_P(Replies, ReplyData,
                         testing::Values(TDataCase{"position", std::bind(KRS_Ping, _1, kId, _2),
                                                   PositionBytes(kId, 7500)},
                                         TDataCase{"speed", std::bind(ReadByte, _1, 4, _2), {0x20 + kId, 2, 100}},
                                         TDataCase{"stretch", std::bind(ReadByte, _1, 5, _2), {0x20 + kId, 1, 64}},
                                         // The first byte of this reply may come with bit 7 set.
                                         TDataCase{"current", std::bind(ReadByte, _1, 8, _2), {0xA0 + kId, 3, 0x45}},
                                         TDataCase{"temperature", std::bind(ReadByte, _1, 9, _2), {0x20 + kId, 4, 50}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
