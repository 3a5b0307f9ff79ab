// The one table of alarm words: what dbclient makes of a status word, and
// that the KRS driver agrees with it.

#include <gtest/gtest.h>

#include <string>

#include "alarm_words.h"
#include "osprey.h"

namespace {

TEST(AlarmWords, NameEachBitAndShowTheRestAsANumber) {
    struct Case {
        const char* driver;
        std::uint16_t status;
        const char* words;
    } cases[] = {
        {"osprey", 0, ""},
        {"osprey", 0x0100, "no reply"},
        {"osprey", 0x0108, "no reply, goal out of range"},
        {"osprey", 0x0802, "wrong reply, 0x0002"},
        {"osprey", 0xFFFF,
         "no port handle, ID out of range, register out of range, wrong reply, port not open, "
         "no reply, goal out of range, 0x22F7"},
        // Another series' bits mean something else: numbers only.
        {"petrel", 0x0100, "0x0100"},
        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AlarmWords(c.driver, c.status), c.words) << c.driver << " " << c.status;
}

TEST(AlarmWords, OspreysTableHasTheDriversBits) {
    const std::uint16_t bits[] = {KRS_STATUS_NO_HANDLE, KRS_STATUS_BAD_ID,  KRS_STATUS_BAD_RANGE, KRS_STATUS_BAD_REPLY,
                                  KRS_STATUS_NOT_OPEN,  KRS_STATUS_TIMEOUT, KRS_STATUS_BAD_VALUE};
    ASSERT_EQ(std::size(bits), kOspreyAlarmBits.size());
    for (std::size_t k = 0; k < kOspreyAlarmBits.size(); ++k) EXPECT_EQ(kOspreyAlarmBits[k].bit, bits[k]) << k;
    EXPECT_EQ(AlarmWords("osprey", KRS_STATUS_TIMEOUT), "no reply");
}

}  // namespace
