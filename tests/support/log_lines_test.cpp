#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_lines.h"

namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    std::string pending;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LogLineRules : public testing::TestWithParam<LineCase> {};

TEST_P(LogLineRules, TextsBecomeLines) {
    const LineCase& c = GetParam();
    TLogLines assembler;
    std::vector<std::string> lines;
    for (const auto& text : c.calls) assembler.Add(text, [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(assembler.Pending(), c.pending);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, LogLineRules,
    testing::Values(LineCase{"LoneLineFeedIgnored", {"abc", "\n"}, {}, "abc"},
                    LineCase{"SingleCharacterIgnored", {"x"}, {}, ""}, LineCase{"EmptyIgnored", {""}, {}, ""},
                    LineCase{"SingleMultiByteCharacterIgnored", {"\xE3\x81\x82"}, {}, ""},
                    LineCase{"TwoMultiByteCharactersTaken", {"\xE3\x81\x82\n"}, {"\xE3\x81\x82"}, ""},
                    LineCase{"SeveralCallsOneLineCrKept", {"abc", "def\r\n"}, {"abcdef\r"}, ""},
                    LineCase{"TwoLinesInOneCall", {"one\ntwo\n"}, {"one", "two"}, ""},
                    LineCase{"EmptyLineFromTwoLineFeeds", {"\n\n"}, {"", ""}, ""},
                    LineCase{"NulSkipped", {"a\0b\n"s}, {"ab"}, ""},
                    LineCase{"CrAloneDoesNotEndLine", {"a\rb"}, {}, "a\rb"},
                    LineCase{"TextAfterLastLineFeedPending", {"done\nrest"}, {"done"}, "rest"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
