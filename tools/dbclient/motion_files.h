#pragma once
// The files of dbclient's motions: a pose (JSON) and a recording (NDJSON:
// a header line, then one line per sample), both naming the robot by its
// target file and series.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "motion.h"
#include "robot_target.h"

struct TPose {
    TRobotTarget target;
    std::vector<TGoal> servos;  // index and angle
};

std::string FormatPose(const TPose& pose);
std::optional<TPose> ParsePose(std::string_view text, std::string& error);

struct TSample {
    double t = 0;  // seconds since the recording began
    std::vector<double> goal;
    std::vector<double> present;
    std::vector<std::uint16_t> alarm;
};

struct TRecording {
    TRobotTarget target;
    double rateHz = 0;
    std::vector<int> indices;  // the servos of each sample's arrays, in order
    std::vector<TSample> samples;
};

std::string FormatRecordingHeader(const TRecording& recording);
std::string FormatSample(const TSample& sample);
// The header and every sample, in time order; `error` names the line of
// the first fault.
std::optional<TRecording> ParseRecording(std::string_view text, std::string& error);

// Why a file made for `theirs` must not move `ours`; empty when it may.
std::string OtherRobot(const TRobotTarget& theirs, const TRobotTarget& ours, const std::vector<int>& indices);

// The whole file, at most `maxBytes`; nullopt with the reason.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& error);
