#pragma once
// The exchange pace as the server's user sets it: the two values of
// section "SYS" of the settings file and of the command line, the rule
// each must keep, and the reading of a value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kCycleMsItem = "CYCLE_MS";
inline constexpr std::string_view kGoalsPerCycleItem = "GOALS_PER_CYCLE";

// What a value must be, in words: "a whole number of milliseconds from 1
// to 5", "a whole number of goals from 1 to 30".
std::string CycleMsRule();
std::string GoalsPerCycleRule();

// The value `text` spells, when it is a decimal whole number from `low` to
// `high` (blanks around it allowed); none otherwise.
std::optional<std::int32_t> PaceValue(std::string_view text, std::int32_t low, std::int32_t high);
