#include "pace_settings.h"

#include <charconv>

#include "exchange_pace.h"

std::string CycleMsRule() {
    return "a whole number of milliseconds from " + std::to_string(TExchangePace::kCycleMsMin) + " to " +
           std::to_string(TExchangePace::kCycleMsMax);
}

std::string GoalsPerCycleRule() {
    return "a whole number of goals from " + std::to_string(TExchangePace::kGoalsMin) + " to " +
           std::to_string(TExchangePace::kGoalsMax);
}

std::optional<std::int32_t> PaceValue(std::string_view text, std::int32_t low, std::int32_t high) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}
