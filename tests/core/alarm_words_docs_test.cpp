// The man page and the README list the words of the one table of alarm
// words, bit by bit.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "alarm_words.h"

namespace {

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Hex(std::uint16_t bit) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", bit);
    return text;
}

TEST(AlarmWords, TheManPageAndTheReadmeListTheSameWords) {
    const std::string page = FileText(SOURCE_DIR "/packaging/man/dbclient.1");
    const std::string readme = FileText(SOURCE_DIR "/README.md");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(readme.empty());
    for (const TSeriesAlarmBits& series : kAlarmBits) {
        for (const TAlarmBit& bit : series.bits) {
            const std::string words(bit.words);
            EXPECT_NE(page.find(".B " + Hex(bit.bit) + "\n" + words + "\n"), std::string::npos) << words;
            EXPECT_NE(readme.find("| " + Hex(bit.bit) + " | " + words + " |"), std::string::npos) << words;
        }
    }
}

}  // namespace
