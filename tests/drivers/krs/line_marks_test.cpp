// Undoing the terminal's marks of bytes that came with a line error, over
// byte streams as reads deliver them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_marks.h"

namespace {

using TBytes = std::vector<uint8_t>;

struct TMarksCase {
    std::string name;
    std::vector<TBytes> reads;  // the bytes of each read, in order
    TBytes data;                // what they make
    bool lineError;
};

void PrintTo(const TMarksCase& c, std::ostream* os) { *os << c.name; }

class LineMarks : public testing::TestWithParam<TMarksCase> {};

TEST_P(LineMarks, GiveTheBytesAndTellALineError) {
    const TMarksCase& c = GetParam();
    osprey::TLineMarks marks;
    TBytes data;
    for (TBytes bytes : c.reads) {
        const std::size_t made = marks.Decode(bytes.data(), bytes.size());
        ASSERT_LE(made, bytes.size());
        data.insert(data.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(made));
    }
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(marks.LineError(), c.lineError);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LineMarks,
    testing::Values(TMarksCase{"plain_bytes", {{0x01, 0x7F, 0x80}}, {0x01, 0x7F, 0x80}, false},
                    TMarksCase{"received_ff_comes_twice", {{0xFF, 0xFF, 0x05, 0xFF, 0xFF}}, {0xFF, 0x05, 0xFF}, false},
                    TMarksCase{"marked_byte", {{0x01, 0xFF, 0x00, 0x41, 0x02}}, {0x01, 0x41, 0x02}, true},
                    TMarksCase{"marked_ff", {{0xFF, 0x00, 0xFF, 0x03}}, {0xFF, 0x03}, true},
                    TMarksCase{"break", {{0xFF, 0x00, 0x00}}, {0x00}, true},
                    TMarksCase{"mark_split_after_ff", {{0x07, 0xFF}, {0x00, 0x41}}, {0x07, 0x41}, true},
                    TMarksCase{"mark_split_after_ff_00", {{0xFF, 0x00}, {}, {0x41}}, {0x41}, true},
                    TMarksCase{"received_ff_split", {{0x09, 0xFF}, {0xFF}}, {0x09, 0xFF}, false},
                    // The terminal sends nothing else after 0xFF; no byte
                    // to trust then either.
                    TMarksCase{"ff_before_another_byte", {{0xFF, 0x10, 0x11}}, {0x10, 0x11}, true}),
    [](const auto& info) { return info.param.name; });

TEST(LineMarks, ErrorLastsUntilClearedAndDiscardForgetsAPartMark) {
    osprey::TLineMarks marks;
    TBytes marked = {0xFF, 0x00, 0x41};
    EXPECT_EQ(marks.Decode(marked.data(), marked.size()), 1u);
    TBytes plain = {0x42};
    EXPECT_EQ(marks.Decode(plain.data(), plain.size()), 1u);
    EXPECT_TRUE(marks.LineError());
    marks.ClearError();
    EXPECT_FALSE(marks.LineError());

    TBytes part = {0xFF};
    EXPECT_EQ(marks.Decode(part.data(), part.size()), 0u);
    marks.Reset();
    TBytes after = {0x00, 0x05};
    ASSERT_EQ(marks.Decode(after.data(), after.size()), 2u);
    EXPECT_EQ(after, (TBytes{0x00, 0x05}));
    EXPECT_FALSE(marks.LineError());
}

}  // namespace
