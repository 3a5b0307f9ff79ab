// The headless server on `krs-sim --realtime` with N servos, the way a
// robot runs it: the described cycle and a fast one, at each rate asked
// for. The server runs as its own process with bench/wire_stamps.c
// preloaded, which notes inside it every command packet as it is written
// to the line and every pause a thread begins.
//
// Each run has two phases of --seconds each:
//  - at rest: every 20 to 40 ms one servo, picked at random, is given a
//    goal 20 degrees from where it holds;
//  - under load: every servo sweeps (the client writes a new goal every
//    millisecond, 50 degrees per second), and the same steps are made on
//    top of the sweep.
// Figures, p50 / p99 / max:
//  - goal period: between two goals the cyclic thread sends one servo
//    under load;
//  - cycle: between two pauses of the cyclic thread under load, and the
//    goals each cycle carried (a cycle of the fast pace takes them to the
//    driver in writes of at most four, which the line does not show);
//  - goal to wire: from a step stored in the block to the first position
//    command on the line that carries it, at rest and under load;
//  - present angle: between two changes of a servo's present angle in the
//    block under load (sampled every 0.2 ms);
//  - CPU: the server's user and system time under load, per cent of one
//    core.
//
//   fast_cycle_bench [--servos 17] [--baud 115200,1250000] [--seconds 10]
//                    [--fast "--cycle-ms 1 --goals-per-cycle 17"]

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "block_client.h"
#include "block_fields.h"
#include "dbserver/status.h"
#include "wire_stamps.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using block::TDoubleArea;

constexpr int kCenter = 7500;
// As the target file below writes it, so that the server's conversion and
// this one agree to the unit.
constexpr double kGain = 29.62963;
constexpr double kStepDegrees = 20.0;
constexpr double kSweepDegrees = 25.0;
constexpr double kSweepHz = 0.5;

std::uint64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

int RawOf(double degrees) { return static_cast<int>(std::round(degrees * kGain)) + kCenter; }

struct TSpread {
    double p50 = 0, p99 = 0, max = 0;
    std::size_t count = 0;
};

TSpread SpreadOf(std::vector<double> values) {
    TSpread spread;
    spread.count = values.size();
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    const auto at = [&](double p) {
        const auto k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
        return values[std::min(values.size() - 1, k == 0 ? 0 : k - 1)];
    };
    spread.p50 = at(0.5);
    spread.p99 = at(0.99);
    spread.max = values.back();
    return spread;
}

std::string Text(const TSpread& s, int decimals = 1) {
    if (s.count == 0) return "none";
    char text[96];
    std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", decimals, s.p50, decimals, s.p99, decimals, s.max);
    return text;
}

// A child process, ended with SIGTERM and waited for when it goes.
class TChild {
public:
    TChild(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out) {
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> all;
        for (char** e = environ; *e != nullptr; ++e) all.emplace_back(*e);
        all.insert(all.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : all) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) throw std::runtime_error("cannot start " + args[0]);
    }
    ~TChild() { End(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    void End() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool FileHas(const fs::path& path, const std::string& line) {
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);)
        if (text == line || text == line + "\r") return true;
    return false;
}

// User and system time of process `pid`, seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int k = 3; fields >> field; ++k) {
        if (k == 14 || k == 15) ticks += std::stod(field);
        if (k == 15) break;
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void WriteTargetFile(const fs::path& path, const std::string& link, int servos) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <interface>\n    <ifname>" << link
        << "</ifname>\n    <baudrate>115200</baudrate>\n  </interface>\n  <components>\n";
    for (int id = 0; id < servos; ++id)
        out << "    <device>\n      <ID>" << id << "</ID>\n      <Name>KRS2552RHV</Name>\n"
            << "      <OperatingRange>\n        <min>3500</min>\n        <mid>7500</mid>\n        <max>11500</max>\n"
            << "      </OperatingRange>\n      <ConversionGainOfAngle>29.62963</ConversionGainOfAngle>\n"
            << "    </device>\n";
    out << "  </components>\n</root>\n";
}

struct TStep {
    std::uint64_t stored;
    int servo;
    int raw;  // the goal's raw position at the moment of the step
};

struct TRow {
    TSpread goalPeriod, cycle, goalsPerCycle, restLatency, loadLatency, present;
    double cpuPercent = 0;
    std::size_t missed = 0;  // steps that never reached the line
};

class TRun {
public:
    TRun(const fs::path& bin, const fs::path& stampsLibrary, int servos, int baud, double seconds,
         const std::vector<std::string>& serverArgs)
        : servos_(servos), seconds_(seconds) {
        work_ = fs::temp_directory_path() / ("fast-cycle-bench-" + std::to_string(getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_ / "run");
        fs::permissions(work_ / "run", fs::perms::owner_all);
        fs::create_directories(work_ / "data");
        const std::string link = "bench-krs";
        const std::string runtime = "XDG_RUNTIME_DIR=" + (work_ / "run").string();
        WriteTargetFile(work_ / "data" / "arm_kondo.xml", link, servos);

        stampsPath_ = "/dev/shm/fast-cycle-bench-stamps-" + std::to_string(getpid());
        const int fd = open(stampsPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ftruncate(fd, sizeof(TWireStampFile)) != 0) throw std::runtime_error("no stamp file");
        void* map = mmap(nullptr, sizeof(TWireStampFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED) throw std::runtime_error("cannot map the stamp file");
        stamps_ = static_cast<TWireStampFile*>(map);

        sim_ = std::make_unique<TChild>(
            std::vector<std::string>{(bin / "krs-sim").string(), "--ids", "0-" + std::to_string(servos - 1), "--link",
                                     link, "--baud", std::to_string(baud), "--realtime"},
            std::vector<std::string>{runtime}, work_ / "sim.out");
        if (!WaitFor([&] { return fs::is_symlink(work_ / "run" / "dbserver-ports" / link); }, std::chrono::seconds(10)))
            throw std::runtime_error("krs-sim did not come up");

        blockName_ = "/fast-cycle-bench-" + std::to_string(getpid());
        std::vector<std::string> args{(bin / "dbserver").string(),
                                      "--headless",
                                      "--data-dir",
                                      (work_ / "data").string(),
                                      "--block-name",
                                      blockName_,
                                      "--target",
                                      "KONDO KRS Series",
                                      "--port",
                                      link,
                                      "--baud",
                                      std::to_string(baud),
                                      "--start"};
        args.insert(args.end(), serverArgs.begin(), serverArgs.end());
        server_ =
            std::make_unique<TChild>(args,
                                     std::vector<std::string>{runtime, "LD_PRELOAD=" + stampsLibrary.string(),
                                                              std::string(kWireStampsVariable) + "=" + stampsPath_},
                                     work_ / "server.log");
        if (!WaitFor([&] { return FileHas(work_ / "server.log", ">TMyThreadPoll ......executed"); },
                     std::chrono::seconds(20)))
            throw std::runtime_error("the server did not start motion; see " + (work_ / "server.log").string());
        client_ = TBlockClient::Open(blockName_);
        if (!client_.IsOpen()) throw std::runtime_error("cannot open the block: " + client_.Error());
    }

    ~TRun() {
        server_.reset();
        sim_.reset();
        if (stamps_ != nullptr) munmap(stamps_, sizeof(TWireStampFile));
        unlink(stampsPath_.c_str());
        // The server leaves its block for clients, as it does for a robot.
        shm_unlink(blockName_.c_str());
        shm_unlink((blockName_ + DBS_STATUS_SUFFIX).c_str());
        fs::remove_all(work_);
    }

    TRow Measure() {
        PMemMap map = client_.Map();
        block::StoreGain(map, 0);  // no smoothing: a goal goes out as stored
        for (int i = 0; i < servos_; ++i) {
            block::Store(map, TDoubleArea::angaccel, i, 0);
            block::Store(map, TDoubleArea::wangle, i, 0);
            block::StoreTorqueOn(map, i, 1);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));

        std::atomic<bool> sampling{true};
        std::vector<std::vector<std::uint64_t>> changes(static_cast<std::size_t>(servos_));
        std::atomic<std::uint64_t> loadStart{0}, loadEnd{0};
        std::thread sampler([&] {
            std::vector<double> last(static_cast<std::size_t>(servos_), NAN);
            while (sampling.load()) {
                const std::uint64_t now = Now();
                for (int i = 0; i < servos_; ++i) {
                    const double angle = block::Load(map, TDoubleArea::rangle, i);
                    auto& seen = last[static_cast<std::size_t>(i)];
                    if (angle != seen) {
                        const std::uint64_t from = loadStart.load(), to = loadEnd.load();
                        if (from != 0 && now >= from && (to == 0 || now < to))
                            changes[static_cast<std::size_t>(i)].push_back(now);
                        seen = angle;
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

        std::vector<TStep> restSteps, loadSteps;
        Phase(false, restSteps);
        const std::uint64_t from = Now();
        const double cpuFrom = CpuSeconds(server_->Pid());
        loadStart = from;
        Phase(true, loadSteps);
        const std::uint64_t to = Now();
        const double cpuTo = CpuSeconds(server_->Pid());
        loadEnd = to;
        sampling = false;
        sampler.join();
        server_->End();

        TRow row;
        row.cpuPercent = (cpuTo - cpuFrom) / (static_cast<double>(to - from) * 1e-9) * 100.0;
        Analyse(from, to, restSteps, loadSteps, row);
        std::vector<double> present;
        for (const auto& times : changes)
            for (std::size_t k = 1; k < times.size(); ++k)
                present.push_back(static_cast<double>(times[k] - times[k - 1]) * 1e-6);
        row.present = SpreadOf(present);
        return row;
    }

private:
    // One phase: steps every 20 to 40 ms, on top of a sweep when `sweep`.
    void Phase(bool sweep, std::vector<TStep>& steps) {
        PMemMap map = client_.Map();
        std::mt19937 random(sweep ? 2 : 1);
        std::uniform_int_distribution<int> servoOf(0, servos_ - 1);
        std::uniform_int_distribution<int> pauseOf(20, 40);
        std::vector<double> offset(static_cast<std::size_t>(servos_), 0.0);
        const std::uint64_t start = Now();
        const auto end = start + static_cast<std::uint64_t>(seconds_ * 1e9);
        std::uint64_t nextStep = start + 20000000u;
        const auto sweepAt = [&](int i, std::uint64_t now) {
            if (!sweep) return 0.0;
            // A triangle from -1 to 1, each servo a little behind the last.
            const double phase = std::fmod(static_cast<double>(now - start) * 1e-9 * kSweepHz + i * 0.05, 1.0);
            return kSweepDegrees * (phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase);
        };
        for (std::uint64_t now = Now(); now < end; now = Now()) {
            // No step so late in the phase that the next one would find it unsent.
            if (now >= nextStep && now + 100000000u < end) {
                const int servo = servoOf(random);
                auto& shift = offset[static_cast<std::size_t>(servo)];
                shift = shift > 0 ? -kStepDegrees / 2 : kStepDegrees / 2;
                const double goal = shift + sweepAt(servo, now);
                const std::uint64_t stored = Now();
                block::Store(map, TDoubleArea::wangle, servo, goal);
                steps.push_back({stored, servo, RawOf(goal)});
                nextStep = now + static_cast<std::uint64_t>(pauseOf(random)) * 1000000u;
            }
            if (sweep)
                for (int i = 0; i < servos_; ++i)
                    block::Store(map, TDoubleArea::wangle, i, offset[static_cast<std::size_t>(i)] + sweepAt(i, now));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void Analyse(std::uint64_t from, std::uint64_t to, const std::vector<TStep>& restSteps,
                 const std::vector<TStep>& loadSteps, TRow& row) {
        const std::size_t count = std::min<std::uint64_t>(stamps_->count.load(), kWireStampsMax);
        // The poll thread is the one that reads parameters; the cyclic
        // thread the other one that sends positions.
        std::map<std::uint32_t, std::size_t> positionsBy;
        std::uint32_t poll = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const TWireStamp& s = stamps_->stamps[k];
            if (s.kind != kWireStampPacket) continue;
            if ((s.bytes[0] & 0xE0) == 0xA0) poll = s.thread;
            if ((s.bytes[0] & 0xE0) == 0x80) ++positionsBy[s.thread];
        }
        std::uint32_t cyclic = 0;
        std::size_t most = 0;
        for (const auto& [thread, n] : positionsBy)
            if (thread != poll && n > most) {
                cyclic = thread;
                most = n;
            }

        std::vector<double> goalPeriods, cycles, goalsPerCycle;
        std::vector<std::uint64_t> lastGoal(static_cast<std::size_t>(servos_), 0);
        std::uint64_t lastPause = 0;
        int goals = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const TWireStamp& s = stamps_->stamps[k];
            if (s.thread != cyclic || s.nanoseconds < from || s.nanoseconds >= to) continue;
            if (s.kind == kWireStampPause) {
                if (lastPause != 0) {
                    cycles.push_back(static_cast<double>(s.nanoseconds - lastPause) * 1e-6);
                    goalsPerCycle.push_back(goals);
                }
                lastPause = s.nanoseconds;
                goals = 0;
                continue;
            }
            if ((s.bytes[0] & 0xE0) != 0x80) continue;
            ++goals;
            const int id = s.bytes[0] & 0x1F;
            if (id >= servos_) continue;
            auto& last = lastGoal[static_cast<std::size_t>(id)];
            if (last != 0) goalPeriods.push_back(static_cast<double>(s.nanoseconds - last) * 1e-6);
            last = s.nanoseconds;
        }
        row.goalPeriod = SpreadOf(goalPeriods);
        row.cycle = SpreadOf(cycles);
        row.goalsPerCycle = SpreadOf(goalsPerCycle);
        row.restLatency = Latencies(restSteps, count, row.missed);
        row.loadLatency = Latencies(loadSteps, count, row.missed);
    }

    // From each step to the first position command for its servo that is
    // nearer the new goal than half the step.
    TSpread Latencies(const std::vector<TStep>& steps, std::size_t count, std::size_t& missed) {
        std::vector<double> latencies;
        const double half = kStepDegrees / 2 * kGain;
        std::size_t k = 0;
        for (std::size_t n = 0; n < steps.size(); ++n) {
            const TStep& step = steps[n];
            while (k < count && stamps_->stamps[k].nanoseconds < step.stored) ++k;
            // Up to 100 ms past the next step; the last step up to the end.
            const std::uint64_t until = n + 1 < steps.size() ? steps[n + 1].stored + 100000000u : UINT64_MAX;
            bool found = false;
            for (std::size_t j = k; j < count && stamps_->stamps[j].nanoseconds < until; ++j) {
                const TWireStamp& s = stamps_->stamps[j];
                if (s.kind != kWireStampPacket || s.bytes[0] != (0x80 | step.servo) || s.length < 3) continue;
                const int position = s.bytes[1] * 128 + s.bytes[2];
                if (std::abs(position - step.raw) < half) {
                    latencies.push_back(static_cast<double>(s.nanoseconds - step.stored) * 1e-6);
                    found = true;
                    break;
                }
            }
            if (!found) ++missed;
        }
        return SpreadOf(latencies);
    }

    int servos_;
    double seconds_;
    fs::path work_;
    std::string stampsPath_;
    std::string blockName_;
    TWireStampFile* stamps_ = nullptr;
    std::unique_ptr<TChild> sim_;
    std::unique_ptr<TChild> server_;
    TBlockClient client_;
};

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The headless server on krs-sim --realtime: goal period, cycle, goal to wire, present angle, CPU"};
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    std::string bin = (self.parent_path() / "bin").string();
    std::string stamps = (self / "libwire_stamps.so").string();
    int servos = 17;
    std::vector<int> bauds{115200, 1250000};
    double seconds = 10;
    std::string fast = "--cycle-ms 1 --goals-per-cycle 17";
    app.add_option("--bin", bin, "folder of dbserver, osprey and krs-sim")->capture_default_str();
    app.add_option("--stamps", stamps, "the preloaded library that notes the packets")->capture_default_str();
    app.add_option("--servos", servos, "servos on the bus")->check(CLI::Range(1, 32))->capture_default_str();
    app.add_option("--baud", bauds, "line rates")->delimiter(',')->capture_default_str();
    app.add_option("--seconds", seconds, "length of each phase")->check(CLI::PositiveNumber)->capture_default_str();
    app.add_option("--fast", fast, "the server's options of the fast row")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    std::printf("%d servos, %.0f s a phase; p50 / p99 / max\n\n", servos, seconds);
    std::printf(
        "| baud | mode | goal period ms | cycle ms | goals per cycle | goal to wire at rest ms | "
        "goal to wire under load ms | present angle ms | server CPU |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const int baud : bauds) {
        for (const bool isFast : {false, true}) {
            try {
                TRun run(bin, stamps, servos, baud, seconds, isFast ? Words(fast) : std::vector<std::string>{});
                const TRow row = run.Measure();
                std::printf("| %d | %s | %s | %s | %s | %s | %s | %s | %.1f %% |\n", baud,
                            isFast ? ("fast: " + fast).c_str() : "default", Text(row.goalPeriod).c_str(),
                            Text(row.cycle).c_str(), Text(row.goalsPerCycle, 0).c_str(), Text(row.restLatency).c_str(),
                            Text(row.loadLatency).c_str(), Text(row.present).c_str(), row.cpuPercent);
                if (row.missed != 0)
                    std::printf("|   | %zu steps never reached the line | | | | | | | |\n", row.missed);
                std::fflush(stdout);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "fast_cycle_bench: %s\n", error.what());
                return 1;
            }
        }
    }
    return 0;
}
