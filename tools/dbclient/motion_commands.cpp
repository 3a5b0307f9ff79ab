#include "motion_commands.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "atomic_file.h"
#include "block_fields.h"
#include "block_view.h"
#include "json_text.h"
#include "motion.h"
#include "motion_files.h"
#include "progress_line.h"
#include "robot_target.h"

using block::TDoubleArea;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMaxPoseBytes = 1024 * 1024;
constexpr std::size_t kMaxRecordingBytes = 512 * 1024 * 1024;

int Fail(const std::string& message) {
    std::fprintf(stderr, "dbclient: %s\n", message.c_str());
    return 1;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Distance(const TFarthest& farthest) {
    return std::isinf(farthest.distance) ? "has no present angle"
                                         : "is " + Fixed(farthest.distance, 1) + " degrees away";
}

// Goal = present angle, at once: the servos stop where they are.
void StopWhereTheyAre(PMemMap map, const std::vector<int>& indices) {
    for (const int i : indices) {
        const double present = block::Load(map, TDoubleArea::rangle, i);
        if (!std::isfinite(present)) continue;
        block::Store(map, TDoubleArea::angaccel, i, 0);
        block::Store(map, TDoubleArea::wangle, i, present);
    }
}

std::optional<TRobotTarget> Robot(const TRobotOptions& options, std::string& error) {
    return FindRobotTarget(options.target, options.dataDir, DefaultDataFolders(), error);
}

// The servos to save or record: those given, else those of the target file,
// else those in use.
std::vector<int> ServosOf(PMemMap map, const std::optional<std::vector<int>>& indices, const TRobotTarget& robot) {
    if (indices) return *indices;
    if (robot.servos) {
        std::vector<int> all;
        for (int i = 0; i < *robot.servos && i < block::kServos; ++i) all.push_back(i);
        return all;
    }
    return IndicesInUse(map);
}

// Waits, with progress on a terminal, and says what came of it: 0 when the
// servos got there, else the exit code after the message.
int WaitAndReport(const TMotionContext& context, const std::vector<int>& indices, const TWaitOptions& wait,
                  const char* doing, bool printResult = true) {
    TProgressLine progress;
    std::chrono::duration<double> waited{};
    const auto result = WaitUntilReached(
        context.map, indices, wait.tolerance, std::chrono::duration<double>(wait.timeout), *context.stop,
        [&progress, doing](double seconds, const TFarthest& farthest) {
            progress.Show(Fixed(seconds, 1) + " s " + doing + ": servo " + std::to_string(farthest.index) + " " +
                          Distance(farthest));
        },
        &waited);
    progress.Clear();
    if (result == TWaitResult::Interrupted) {
        StopWhereTheyAre(context.map, indices);
        std::fputs("dbclient: interrupted; the servos stop where they are\n", stderr);
        return kInterrupted;
    }
    const std::vector<int> away = NotAtGoal(context.map, indices, wait.tolerance);
    if (printResult && context.json) {
        std::string text = "{\"reached\":" + std::string(away.empty() ? "true" : "false") +
                           ",\"seconds\":" + JsonNumber(std::round(waited.count() * 1000) / 1000) + ",\"servos\":[";
        for (std::size_t n = 0; n < indices.size(); ++n) {
            const int i = indices[n];
            text += (n > 0 ? ",{\"index\":" : "{\"index\":") + std::to_string(i) +
                    ",\"goal\":" + JsonNumber(block::Load(context.map, TDoubleArea::wangle, i)) +
                    ",\"present\":" + JsonNumber(block::Load(context.map, TDoubleArea::rangle, i)) + "}";
        }
        std::printf("%s]}\n", text.c_str());
    } else if (printResult && away.empty()) {
        std::string text = Fixed(waited.count(), 2) + " s:";
        for (const int i : indices)
            text += " " + std::to_string(i) + "=" + Fixed(block::Load(context.map, TDoubleArea::rangle, i), 1);
        std::printf("%s\n", text.c_str());
    }
    if (!away.empty()) {
        std::fprintf(stderr, "dbclient: %s not within %g degrees of the goal after %g s\n",
                     DescribeAway(context.map, away).c_str(), wait.tolerance, wait.timeout);
        return 1;
    }
    return 0;
}

}  // namespace

int RunMove(const TMotionContext& context, const std::vector<std::string>& goalWords, std::optional<double> rate,
            const TWaitOptions& wait) {
    std::string error;
    const auto goals = ParseGoals(goalWords, error);
    if (!goals) return Fail(error);
    WriteGoals(context.map, *goals, rate);
    return wait.wait ? WaitAndReport(context, IndicesOf(*goals), wait, "moving") : 0;
}

int RunPoseSave(const TMotionContext& context, const std::filesystem::path& file,
                const std::optional<std::vector<int>>& indices, const TRobotOptions& robotOptions) {
    std::string error;
    const auto robot = Robot(robotOptions, error);
    if (!robot) return Fail("cannot tell which robot the server drives: " + error);
    TPose pose;
    pose.target = *robot;
    for (const int i : ServosOf(context.map, indices, *robot)) {
        const double present = block::Load(context.map, TDoubleArea::rangle, i);
        if (!std::isfinite(present)) return Fail("servo " + std::to_string(i) + " has no present angle");
        pose.servos.push_back({i, present});
    }
    if (pose.servos.empty()) return Fail("no servo to save: name them with --indices");
    if (const std::string other = OtherRobot(pose.target, *robot, IndicesOf(pose.servos)); !other.empty())
        return Fail("not saved: " + other);
    if (!platform::ReplaceFileContents(file, FormatPose(pose))) return Fail("cannot write " + file.string());
    std::printf("%zu servos saved to %s\n", pose.servos.size(), file.string().c_str());
    return 0;
}

int RunPoseGo(const TMotionContext& context, const std::filesystem::path& file, std::optional<double> rate,
              const TWaitOptions& wait, const TRobotOptions& robotOptions) {
    std::string error;
    const auto text = ReadWholeFile(file, kMaxPoseBytes, error);
    if (!text) return Fail(error);
    const auto pose = ParsePose(*text, error);
    if (!pose) return Fail(file.string() + ": " + error);
    const auto robot = Robot(robotOptions, error);
    if (!robot) return Fail("cannot tell which robot the server drives: " + error);
    if (const std::string other = OtherRobot(pose->target, *robot, IndicesOf(pose->servos)); !other.empty())
        return Fail(file.string() + " is refused: " + other);
    WriteGoals(context.map, pose->servos, rate);
    return wait.wait ? WaitAndReport(context, IndicesOf(pose->servos), wait, "going to the pose") : 0;
}

int RunRecord(const TMotionContext& context, const std::filesystem::path& file, double rateHz, bool release,
              const std::optional<std::vector<int>>& indices, const TRobotOptions& robotOptions) {
    std::string error;
    const auto robot = Robot(robotOptions, error);
    if (!robot) return Fail("cannot tell which robot the server drives: " + error);
    TRecording recording;
    recording.target = *robot;
    recording.rateHz = rateHz;
    recording.indices = ServosOf(context.map, indices, *robot);
    if (recording.indices.empty()) return Fail("no servo to record: name them with --indices");
    if (const std::string other = OtherRobot(*robot, *robot, recording.indices); !other.empty())
        return Fail("not recorded: " + other);
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (out == nullptr) return Fail("cannot write " + file.string());
    if (release)
        for (const int i : recording.indices) SetActive(context.map, i, false);

    TProgressLine progress;
    bool written = std::fputs(FormatRecordingHeader(recording).c_str(), out) >= 0;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rateHz));
    const auto start = Clock::now();
    auto due = start;
    TSample sample;
    long count = 0;
    while (written && !*context.stop) {
        sample.t = std::round(std::chrono::duration<double>(Clock::now() - start).count() * 1e6) / 1e6;
        sample.goal.clear();
        sample.present.clear();
        sample.alarm.clear();
        for (const int i : recording.indices) {
            sample.goal.push_back(block::Load(context.map, TDoubleArea::wangle, i));
            sample.present.push_back(block::Load(context.map, TDoubleArea::rangle, i));
            sample.alarm.push_back(block::LoadAlarm(context.map, i));
        }
        // Each line reaches the file at once: a recording cut short keeps
        // every sample before the cut.
        written = std::fputs(FormatSample(sample).c_str(), out) >= 0 && std::fflush(out) == 0;
        ++count;
        if (count % std::max(1L, std::lround(rateHz / 10)) == 0)
            progress.Show("recording " + std::to_string(recording.indices.size()) + " servos: " + Fixed(sample.t, 1) +
                          " s, " + std::to_string(count) + " samples (Ctrl+C ends)");
        due += period;
        std::this_thread::sleep_until(due);
        // Behind by more than a period (a stalled machine): no burst of late samples.
        if (Clock::now() > due + period) due = Clock::now();
    }
    progress.Clear();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) return Fail("cannot write " + file.string());
    std::printf("%ld samples of %zu servos over %s s in %s\n", count, recording.indices.size(),
                Fixed(sample.t, 2).c_str(), file.string().c_str());
    return 0;
}

int RunPlay(const TMotionContext& context, const std::filesystem::path& file, const TPlayOptions& play,
            const TRobotOptions& robotOptions) {
    std::string error;
    const auto text = ReadWholeFile(file, kMaxRecordingBytes, error);
    if (!text) return Fail(error);
    const auto recording = ParseRecording(*text, error);
    if (!recording) return Fail(file.string() + ", " + error);
    if (recording->samples.empty()) return Fail(file.string() + " holds no sample");
    const auto robot = Robot(robotOptions, error);
    if (!robot) return Fail("cannot tell which robot the server drives: " + error);
    if (const std::string other = OtherRobot(recording->target, *robot, recording->indices); !other.empty())
        return Fail(file.string() + " is refused: " + other);
    const std::vector<int>& indices = recording->indices;
    const auto& samples = recording->samples;
    const double t0 = samples.front().t;
    const double length = samples.back().t - t0;

    // The recorded angle of servo k at sample s, or the last one before it
    // where the recording holds none.
    std::vector<double> goal(indices.size(), std::nan(""));
    const auto writeSample = [&](const TSample& sample, std::optional<double> rate) {
        for (std::size_t k = 0; k < indices.size(); ++k) {
            if (std::isfinite(sample.present[k])) goal[k] = sample.present[k];
            if (!std::isfinite(goal[k])) continue;
            std::string unused;
            SetGoal(context.map, indices[k], goal[k], rate, unused);
            SetActive(context.map, indices[k], true);
        }
    };

    TFarthest worst{indices.front(), 0};
    TProgressLine progress;
    do {
        // Toward the first pose at a gentle rate, so the play never begins with a jump.
        writeSample(samples.front(), play.approachRate);
        if (const int waited = WaitAndReport(context, indices, play.approach, "toward the first pose", false);
            waited != 0)
            return waited;
        const auto start = Clock::now();
        for (const auto& sample : samples) {
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>((sample.t - t0) / play.speed));
            while (Clock::now() < due && !*context.stop)
                std::this_thread::sleep_until(std::min(due, Clock::now() + std::chrono::milliseconds(50)));
            if (*context.stop) break;
            // How far each servo is from the goal it had until now.
            const TFarthest farthest = FarthestFromGoal(context.map, indices);
            if (&sample != &samples.front() && farthest.distance > worst.distance) worst = farthest;
            writeSample(sample, 0.0);
            progress.Show(Fixed((sample.t - t0) / play.speed, 1) + " of " + Fixed(length / play.speed, 1) +
                          " s: servo " + std::to_string(farthest.index) + " " + Distance(farthest));
        }
        if (*context.stop) {
            progress.Clear();
            StopWhereTheyAre(context.map, indices);
            std::fputs("dbclient: interrupted; the servos stop where they are\n", stderr);
            return kInterrupted;
        }
    } while (play.loop);
    progress.Clear();
    if (context.json) {
        std::printf("{\"seconds\":%s,\"samples\":%zu,\"farthest\":{\"index\":%d,\"degrees\":%s}}\n",
                    JsonNumber(length / play.speed).c_str(), samples.size(), worst.index,
                    JsonNumber(worst.distance).c_str());
    } else {
        std::printf(
            "played %zu samples over %s s; the farthest a servo was from the recording: %s degrees (servo %d)\n",
            samples.size(), Fixed(length / play.speed, 2).c_str(), Fixed(worst.distance, 2).c_str(), worst.index);
    }
    return 0;
}
