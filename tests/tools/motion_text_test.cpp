// The texts dbclient's motions read: numbers of goals, and the JSON of pose
// and recording files, which may be anything.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "json_value.h"
#include "motion.h"
#include "number_args.h"

namespace {

TEST(DbclientNumbers, DecimalTextAloneIsANumber) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"30", 30.0},    {"-0.5", -0.5}, {"+2", 2.0},    {".5", 0.5},       {"5.", 5.0},
        {"1e3", 1000.0}, {"0", 0.0},     {"-0", 0.0},    {"0.0e-999", 0.0}, {"1e-300", 1e-300},
        {" 30", {}},     {"30 ", {}},    {"0x1e", {}},   {"1_000", {}},     {"nan", {}},
        {"inf", {}},     {"1e999", {}},  {"1e-400", {}}, {"", {}},          {".", {}},
        {"e5", {}},      {"1e", {}},     {"--1", {}},    {"3,5", {}},       {"+", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseNumber(text), expected) << '"' << text << '"';
}

TEST(DbclientGoals, IndexListsAndAnglesOrTheReason) {
    std::string error;
    const auto goals = ParseGoals({"0=30", "2-3=-20.5"}, error);
    ASSERT_TRUE(goals) << error;
    ASSERT_EQ(goals->size(), 3u);
    EXPECT_EQ((*goals)[2].index, 3);
    EXPECT_EQ((*goals)[2].angle, -20.5);
    for (const auto& words : {std::vector<std::string>{"0"}, {"=3"}, {"256=1"}, {"0=inf"}, {"0=1", "0=2"}, {}})
        EXPECT_FALSE(ParseGoals(words, error)) << (words.empty() ? "" : words[0]);
}

TEST(DbclientJson, ReadsWhatJsonSpells) {
    std::string error;
    const auto value = ParseJson(R"( {"a": [1, -2.5e1, true, null], "s": "x\"\u00e9\ud83d\ude00", "o": {}} )", error);
    ASSERT_TRUE(value) << error;
    const TJsonValue* a = value->Find("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 4u);
    EXPECT_EQ(a->items[1].number, -25);
    EXPECT_TRUE(a->items[3].Is(TJsonValue::TKind::Null));
    EXPECT_EQ(value->Find("s")->text, "x\"\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_TRUE(value->Find("o")->Is(TJsonValue::TKind::Object));
}

TEST(DbclientJson, RefusesWhatIsNoJsonWithItsPlace) {
    const char* cases[] = {
        "",    "{",       "[1,]",        "{\"a\" 1}", "01",    "1.",  "-",          "1e400",
        "NaN", "\"\\x\"", "\"\\ud800\"", "\"a\nb\"",  "[1] 2", "tru", "{\"a\":1,}", "\"\\u12\"",
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(ParseJson(text, error)) << '"' << text << '"';
        EXPECT_NE(error.find("at character"), std::string::npos) << text;
    }
}

TEST(DbclientJson, DeepNestingIsRefusedNotACrash) {
    std::string error;
    EXPECT_FALSE(ParseJson(std::string(100000, '['), error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos);
    EXPECT_TRUE(ParseJson(std::string(60, '[') + std::string(60, ']'), error)) << error;
}

}  // namespace
