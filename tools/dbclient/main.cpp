// dbclient: reads and writes the shared memory block of a running dbserver.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "block_client.h"
#include "block_fields.h"
#include "block_view.h"
#include "command_line.h"
#include "json_text.h"
#include "motion_commands.h"
#include "number_args.h"
#include "status_reader.h"
#include "status_record.h"
#include "status_view.h"

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop = true; }

// The servos in use and those the server's target file configures: a
// fresh server's servos have every field 0.
std::vector<int> ChosenIndices(PMemMap map, const std::optional<std::vector<int>>& indices,
                               const std::vector<int>& configured) {
    if (indices) return *indices;
    const std::vector<int> inUse = IndicesInUse(map);
    std::vector<int> chosen;
    std::set_union(inUse.begin(), inUse.end(), configured.begin(), configured.end(), std::back_inserter(chosen));
    return chosen;
}

std::string Render(PMemMap map, const std::optional<std::vector<int>>& indices, const std::vector<int>& configured,
                   bool json) {
    const auto rows = ReadRows(map, ChosenIndices(map, indices, configured));
    const double gain = block::LoadGain(map);
    return json ? FormatJson(rows, gain) : FormatTable(rows, gain);
}

// Checks a number's text before the parser converts it, which would take an
// empty text for 0.
const CLI::Validator kNumber([](std::string& text) { return NumberProblem(text); }, "NUMBER");
// The parser itself would take " 7", "0x7" and "0b111" for 7.
const CLI::Validator kServoIndex = WholeNumberIn(0, 255, "a servo index 0 to 255");

int Fail(const std::string& message) {
    std::fprintf(stderr, "dbclient: %s\n", message.c_str());
    return kExitFailed;
}

// Says on standard error that no live server is behind the block, once for
// each time it is found so; true while one is.
class TLiveCheck {
public:
    explicit TLiveCheck(std::string blockName) : blockName_(std::move(blockName)) {}
    bool Check() {
        const TServerState state = ReadServerState(blockName_);
        if (!state.alive && !told_) {
            std::fprintf(stderr, "dbclient: no live dbserver behind block %s (%s): the values are the last it wrote\n",
                         blockName_.c_str(), state.problem.c_str());
        }
        told_ = !state.alive;
        configured_.clear();
        if (state.read) {
            for (int i = 0; i < DBS_MEMMAP_SERVOS; ++i)
                if (state.record.servos[i].id >= 0) configured_.push_back(i);
        }
        return state.alive;
    }
    // The indices the record of the last Check names a servo at.
    const std::vector<int>& Configured() const { return configured_; }

private:
    std::string blockName_;
    bool told_ = false;
    std::vector<int> configured_;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reads and writes the shared memory block of dbserver."};
    app.set_version_flag("--version", "dbclient " DBSERVER_VERSION);
    app.require_subcommand(1);

    std::string blockName = DBS_MEMMAP_NAME;
    bool json = false;
    app.add_option("--block-name", blockName, "name of the shared memory block")->capture_default_str();
    app.add_flag("--json", json, "machine-readable output");

    std::optional<std::vector<int>> indices;
    std::string indexText;
    const auto addIndices = [&indexText](CLI::App* command) {
        command->add_option("--indices", indexText, "indices to show, like 0-5,7 (default: those in use)");
    };

    auto* show = app.add_subcommand(
        "show", "table of the servos in use and configured: goal, rate, present angle, load, alarm, active");
    addIndices(show);
    bool staleOk = false;
    show->add_flag("--stale-ok", staleOk, "exit 0 also when no live server is behind the block");
    auto* watch = app.add_subcommand("watch", "the same table, refreshed until interrupted");
    addIndices(watch);
    int intervalMs = 200;
    int count = 0;
    watch->add_option("--interval", intervalMs, "milliseconds between refreshes")
        ->check(WholeNumberIn(10, 60000, "10 to 60000 milliseconds"))
        ->capture_default_str();
    watch->add_option("--count", count, "stop after this many refreshes (0: until interrupted)")
        ->check(WholeNumberIn(0, std::numeric_limits<int>::max(), "a number of refreshes, 0 for no end"));

    auto* status = app.add_subcommand(
        "status", "whether a live server is behind the block, its port and motion, and which servos answer");

    int index = 0;
    double angle = 0;
    std::optional<double> rate;
    auto* set = app.add_subcommand("set", "set the goal angle of servo I, in degrees");
    set->add_option("I", index, "servo index 0-255")->required()->check(kServoIndex);
    set->add_option("ANGLE", angle, "goal angle, degrees")->required()->check(kNumber);
    set->add_option("--rate", rate, "largest rate toward the goal, degrees per second (0: at once)")->check(kNumber);

    auto* on = app.add_subcommand("on", "activate servo I (torque on, follows its goal)");
    on->add_option("I", index, "servo index 0-255")->required()->check(kServoIndex);
    auto* off = app.add_subcommand("off", "release servo I");
    off->add_option("I", index, "servo index 0-255")->required()->check(kServoIndex);

    double gain = 0;
    auto* gainCommand = app.add_subcommand("gain", "set the smoothing factor (used when 0 < G < 1)");
    gainCommand->add_option("G", gain, "smoothing factor")->required()->check(kNumber);

    // Motions.
    const auto addNumber = [](CLI::App* command, const char* name, auto& value, const char* help) {
        return command->add_option(name, value, help)->check(kNumber);
    };
    TWaitOptions wait;
    const auto addWait = [&wait, &addNumber](CLI::App* command) {
        command->add_flag("--wait", wait.wait, "wait until every servo is within the tolerance of its goal");
        addNumber(command, "--tolerance", wait.tolerance, "degrees from the goal that count as there")
            ->capture_default_str();
        addNumber(command, "--timeout", wait.timeout, "seconds to wait at most")->capture_default_str();
    };
    TRobotOptions robot;
    const auto addRobot = [&robot](CLI::App* command) {
        command->add_option("--target", robot.target, "the robot's target file (default: the one of the data folder)");
        command->add_option("--data-dir", robot.dataDir, "the server's data folder, which holds the target file");
    };
    std::optional<double> motionRate;
    std::vector<std::string> goalWords;
    auto* move = app.add_subcommand("move", "set the goals of several servos and activate them: 0=30 1-2=-20");
    move->add_option("GOALS", goalWords, "INDEX=ANGLE, the index also a list like 1-3")->required();
    addNumber(move, "--rate", motionRate, "largest rate toward the goals, degrees per second (0: at once)");
    addWait(move);

    std::string file;
    auto* pose = app.add_subcommand("pose", "save the present angles as a pose, or go to a saved one");
    pose->require_subcommand(1);
    auto* poseSave = pose->add_subcommand("save", "save the present angles of the servos to FILE (JSON)");
    poseSave->add_option("FILE", file, "the pose file")->required();
    addIndices(poseSave);
    addRobot(poseSave);
    auto* poseGo = pose->add_subcommand("go", "move the servos to the pose in FILE");
    poseGo->add_option("FILE", file, "the pose file")->required();
    addNumber(poseGo, "--rate", motionRate, "largest rate toward the pose, degrees per second (0: at once)");
    addWait(poseGo);
    addRobot(poseGo);

    double recordRate = 50;
    bool release = false;
    auto* record = app.add_subcommand(
        "record", "record goal, present angle and alarm of the servos to FILE (NDJSON) until interrupted");
    record->add_option("FILE", file, "the recording")->required();
    addNumber(record, "--rate", recordRate, "samples per second, 1 to 1000")->capture_default_str();
    record->add_flag("--release", release, "release the servos first, so the robot can be moved by hand");
    addIndices(record);
    addRobot(record);

    TPlayOptions play;
    auto* playCommand = app.add_subcommand("play", "play a recording: its present angles as goals at their times");
    playCommand->add_option("FILE", file, "the recording")->required();
    addNumber(playCommand, "--speed", play.speed, "faster (2) or slower (0.5) than recorded")->capture_default_str();
    playCommand->add_flag("--loop", play.loop, "play it again and again until interrupted");
    addNumber(playCommand, "--approach-rate", play.approachRate,
              "degrees per second toward the first pose before playing")
        ->capture_default_str();
    addRobot(playCommand);

    if (argc > 0) app.name(argv[0]);
    if (const auto ended = ParseCommandLine(app, NumbersAsValues({argv + std::min(argc, 1), argv + argc})))
        return *ended;

    if (!indexText.empty()) {
        indices = ParseIndexList(indexText);
        if (!indices)
            return UsageError(app, "--indices: a list like 0-5,7 of indices 0 to 255, not \"" + indexText + "\"");
    }

    const auto refused = [&app](const std::string& what) { return UsageError(app, what); };
    if ((motionRate && !std::isfinite(*motionRate)) || !std::isfinite(wait.tolerance) || wait.tolerance < 0 ||
        !std::isfinite(wait.timeout) || wait.timeout < 0)
        return refused("--rate, --tolerance and --timeout want finite numbers, the last two not negative");
    if (!std::isfinite(recordRate) || recordRate < 1 || recordRate > 1000)
        return refused("--rate of record wants 1 to 1000 samples per second");
    if (!std::isfinite(play.speed) || play.speed <= 0 || !std::isfinite(play.approachRate) || play.approachRate < 0)
        return refused("--speed wants a positive number, --approach-rate a finite one that is not negative");

    // The record alone: also when the block is gone.
    if (*status) {
        const TServerState state = ReadServerState(blockName);
        const std::uint64_t now = MonotonicMicroseconds();
        std::fputs((json ? FormatStatusJson(state, now) : FormatStatus(state, blockName, now)).c_str(), stdout);
        return state.alive ? 0 : 1;
    }

    TBlockClient client = TBlockClient::Open(blockName);
    if (!client.IsOpen()) return Fail(client.Error());
    PMemMap map = client.Map();
    std::string error;
    // Another user may resize the block under us at any time.
    bool told = false;
    const auto keepWhole = [&client, &told] {
        const auto resize = client.KeepWhole();
        if (resize == TBlockClient::TResize::Lost) {
            Fail("another process resized the shared memory block " + client.Name() +
                 " and its size cannot be restored; this client no longer shares it");
            return false;
        }
        if (resize == TBlockClient::TResize::Restored && !told) {
            std::fprintf(stderr, "dbclient: another process resized the shared memory block %s; its size is restored\n",
                         client.Name().c_str());
            told = true;
        }
        return true;
    };

    TLiveCheck live(blockName);
    if (*show) {
        const bool alive = live.Check();
        std::fputs(Render(map, indices, live.Configured(), json).c_str(), stdout);
        if (!alive && !staleOk) {
            keepWhole();
            return 1;
        }
    } else if (*watch) {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        const bool terminal = isatty(STDOUT_FILENO) != 0 && !json;
        for (int n = 0; !gStop && (count == 0 || n < count); ++n) {
            live.Check();
            if (terminal) std::fputs("\x1b[H\x1b[2J", stdout);
            std::fputs(Render(map, indices, live.Configured(), json).c_str(), stdout);
            std::fflush(stdout);
            if (!keepWhole()) return 1;
            if (count != 0 && n + 1 == count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    } else if (*set) {
        if (!SetGoal(map, index, angle, rate, error)) return UsageError(app, error);
        if (json) std::printf("%s\n", JsonRow(ReadRow(map, index)).c_str());
    } else if (*on || *off) {
        SetActive(map, index, on->parsed());
        if (json) std::printf("%s\n", JsonRow(ReadRow(map, index)).c_str());
    } else if (*gainCommand) {
        if (!SetGain(map, gain, error)) return UsageError(app, error);
        if (json) std::printf("{\"gain\":%s}\n", JsonNumber(block::LoadGain(map)).c_str());
    } else {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        const TMotionContext context{map, json, &gStop};
        int status = 0;
        if (*move) {
            status = RunMove(context, goalWords, motionRate, wait);
        } else if (*poseSave) {
            status = RunPoseSave(context, file, indices, robot);
        } else if (*poseGo) {
            status = RunPoseGo(context, file, motionRate, wait, robot);
        } else if (*record) {
            status = RunRecord(context, file, recordRate, release, indices, robot);
        } else if (*playCommand) {
            status = RunPlay(context, file, play, robot);
        }
        return keepWhole() ? status : 1;
    }
    return keepWhole() ? 0 : 1;
}
