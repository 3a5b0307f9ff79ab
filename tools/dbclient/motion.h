#pragma once
// Goals of several servos at once, and waiting until the servos are there:
// what move, pose go and play share.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbserver/memmap.h"

struct TGoal {
    int index = 0;
    double angle = 0;
};

// "0=30", "1-3=-20": goals by index (list) and angle; nullopt with the
// reason in `error` for a word that is neither, an angle that is not a
// finite number, or an index given twice.
std::optional<std::vector<TGoal>> ParseGoals(const std::vector<std::string>& words, std::string& error);

// Writes the rate (when given) and the goal of each servo, then activates it.
void WriteGoals(PMemMap map, const std::vector<TGoal>& goals, std::optional<double> rate);

std::vector<int> IndicesOf(const std::vector<TGoal>& goals);

// The servo farthest from its goal; a NaN counts as infinitely far.
struct TFarthest {
    int index = -1;
    double distance = 0;
};
TFarthest FarthestFromGoal(PMemMap map, const std::vector<int>& indices);

// The servos not within `tolerance` degrees of their goals.
std::vector<int> NotAtGoal(PMemMap map, const std::vector<int>& indices, double tolerance);

enum class TWaitResult { Reached, TimedOut, Interrupted };

// Waits until every servo of `indices` is within `tolerance` of its goal,
// `timeout` has passed or `stop` is set; `progress` (when given) is called
// about ten times a second with the time waited and the farthest servo.
TWaitResult WaitUntilReached(PMemMap map, const std::vector<int>& indices, double tolerance,
                             std::chrono::duration<double> timeout, const std::atomic<bool>& stop,
                             const std::function<void(double, const TFarthest&)>& progress,
                             std::chrono::duration<double>* waited = nullptr);

// "servo 2 (at 10.31, goal 30.00)" for each of `indices`, joined by commas.
std::string DescribeAway(PMemMap map, const std::vector<int>& indices);
