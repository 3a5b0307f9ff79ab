#include "motion.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "block_fields.h"
#include "block_view.h"
#include "number_args.h"

using block::TDoubleArea;

std::optional<std::vector<TGoal>> ParseGoals(const std::vector<std::string>& words, std::string& error) {
    std::vector<TGoal> goals;
    std::vector<bool> seen(block::kServos, false);
    for (const auto& word : words) {
        const std::size_t equals = word.find('=');
        const auto indices = equals == std::string::npos ? std::nullopt : ParseIndexList(word.substr(0, equals));
        const std::string angleText = equals == std::string::npos ? std::string() : word.substr(equals + 1);
        if (!indices) {
            error = "\"" + word + "\" is no INDEX=ANGLE (like 0=30 or 1-3=-20, indices 0 to 255)";
            return std::nullopt;
        }
        const auto angle = ParseNumber(angleText);
        if (!angle || !std::isfinite(*angle)) {
            error = "\"" + word + "\": the angle must be a finite number of degrees";
            return std::nullopt;
        }
        for (const int i : *indices) {
            if (seen[static_cast<std::size_t>(i)]) {
                error = "servo " + std::to_string(i) + " is given two goals";
                return std::nullopt;
            }
            seen[static_cast<std::size_t>(i)] = true;
            goals.push_back({i, *angle});
        }
    }
    if (goals.empty()) error = "no goal given (like 0=30)";
    if (goals.empty()) return std::nullopt;
    return goals;
}

void WriteGoals(PMemMap map, const std::vector<TGoal>& goals, std::optional<double> rate) {
    std::string unused;
    for (const auto& goal : goals) {
        SetGoal(map, goal.index, goal.angle, rate, unused);
        SetActive(map, goal.index, true);
    }
}

std::vector<int> IndicesOf(const std::vector<TGoal>& goals) {
    std::vector<int> indices;
    indices.reserve(goals.size());
    for (const auto& goal : goals) indices.push_back(goal.index);
    return indices;
}

namespace {

double DistanceFromGoal(PMemMap map, int i) {
    const double distance =
        std::fabs(block::Load(map, TDoubleArea::rangle, i) - block::Load(map, TDoubleArea::wangle, i));
    return std::isnan(distance) ? std::numeric_limits<double>::infinity() : distance;
}

}  // namespace

TFarthest FarthestFromGoal(PMemMap map, const std::vector<int>& indices) {
    TFarthest farthest;
    for (const int i : indices) {
        const double distance = DistanceFromGoal(map, i);
        if (farthest.index < 0 || distance > farthest.distance) farthest = {i, distance};
    }
    return farthest;
}

std::vector<int> NotAtGoal(PMemMap map, const std::vector<int>& indices, double tolerance) {
    std::vector<int> away;
    for (const int i : indices)
        if (!(DistanceFromGoal(map, i) <= tolerance)) away.push_back(i);
    return away;
}

TWaitResult WaitUntilReached(PMemMap map, const std::vector<int>& indices, double tolerance,
                             std::chrono::duration<double> timeout, const std::atomic<bool>& stop,
                             const std::function<void(double, const TFarthest&)>& progress,
                             std::chrono::duration<double>* waited) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextProgress = start;
    while (true) {
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        if (waited != nullptr) *waited = elapsed;
        if (NotAtGoal(map, indices, tolerance).empty()) return TWaitResult::Reached;
        if (stop) return TWaitResult::Interrupted;
        if (elapsed >= timeout) return TWaitResult::TimedOut;
        if (progress && Clock::now() >= nextProgress) {
            progress(elapsed.count(), FarthestFromGoal(map, indices));
            nextProgress += std::chrono::milliseconds(100);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string DescribeAway(PMemMap map, const std::vector<int>& indices) {
    std::string text;
    char part[96];
    for (const int i : indices) {
        std::snprintf(part, sizeof part, "%s%d (at %.2f, goal %.2f)", text.empty() ? "" : ", ", i,
                      block::Load(map, TDoubleArea::rangle, i), block::Load(map, TDoubleArea::wangle, i));
        text += part;
    }
    return (indices.size() == 1 ? "servo " : "servos ") + text;
}
