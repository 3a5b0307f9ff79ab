#include "alarm_words.h"

#include <cstdio>

std::string AlarmWords(std::string_view driverBaseName, std::uint16_t status) {
    std::span<const TAlarmBit> bits;
    for (const TSeriesAlarmBits& series : kAlarmBits)
        if (series.driverBaseName == driverBaseName) bits = series.bits;
    std::string text;
    const auto add = [&text](std::string_view words) {
        if (!text.empty()) text += ", ";
        text += words;
    };
    std::uint16_t named = 0;
    for (const TAlarmBit& bit : bits) {
        if ((status & bit.bit) == 0) continue;
        add(bit.words);
        named = static_cast<std::uint16_t>(named | bit.bit);
    }
    if (const auto rest = static_cast<std::uint16_t>(status & ~named); rest != 0) {
        char number[8];
        std::snprintf(number, sizeof number, "0x%04X", rest);
        add(number);
    }
    return text;
}
