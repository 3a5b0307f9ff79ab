#pragma once
// dbclient's motions: move, pose save and go, record and play. Each returns
// the program's exit code and prints its errors itself.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dbserver/memmap.h"

// Exit code of a motion that SIGINT or SIGTERM stopped.
constexpr int kInterrupted = 130;

struct TWaitOptions {
    bool wait = false;
    double tolerance = 0.5;  // degrees
    double timeout = 10;     // seconds
};

// Where the robot's target file is: --target, --data-dir.
struct TRobotOptions {
    std::filesystem::path target;
    std::filesystem::path dataDir;
};

struct TMotionContext {
    PMemMap map = nullptr;
    bool json = false;
    const std::atomic<bool>* stop = nullptr;  // set by SIGINT and SIGTERM
};

int RunMove(const TMotionContext& context, const std::vector<std::string>& goalWords, std::optional<double> rate,
            const TWaitOptions& wait);
int RunPoseSave(const TMotionContext& context, const std::filesystem::path& file,
                const std::optional<std::vector<int>>& indices, const TRobotOptions& robot);
int RunPoseGo(const TMotionContext& context, const std::filesystem::path& file, std::optional<double> rate,
              const TWaitOptions& wait, const TRobotOptions& robot);
int RunRecord(const TMotionContext& context, const std::filesystem::path& file, double rateHz, bool release,
              const std::optional<std::vector<int>>& indices, const TRobotOptions& robot);
struct TPlayOptions {
    double speed = 1;
    bool loop = false;
    double approachRate = 60;  // degrees per second toward the first pose
    TWaitOptions approach{true, 1.0, 30};
};
int RunPlay(const TMotionContext& context, const std::filesystem::path& file, const TPlayOptions& play,
            const TRobotOptions& robot);
