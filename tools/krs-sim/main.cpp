// krs-sim: KRS servos on a pseudo-terminal, published as a virtual port
// until interrupted.

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <pthread.h>
#include <random>

#include "command_line.h"
#include "krs_sim.h"
#include "random_faults.h"
#include "port_link.h"
#include "serial_ports.h"

int main(int argc, char** argv) {
    CLI::App app{"KRS servo bus simulator on a pseudo-terminal, published as a virtual port"};
    app.set_version_flag("--version", "krs-sim " DBSERVER_VERSION);
    std::string idsText;
    std::vector<uint8_t> ids;
    std::string linkName = "krs-sim";
    int32_t baudrate = 115200;
    bool realtime = false;
    bool noEcho = false;
    bool strictBaud = false;
    const CLI::Validator idList(
        [&ids](std::string& text) {
            try {
                ids = krs_sim::ParseIdList(text);
            } catch (const std::invalid_argument& error) {
                return std::string(error.what());
            }
            return std::string();
        },
        "");
    app.add_option("--ids", idsText, "servo IDs, for example 0-5 or 1,3,7-9")->required()->check(idList);
    const CLI::Validator portName(
        [](std::string& text) {
            return krs_sim::IsPortName(text)
                       ? std::string()
                       : "a name without \"/\" that does not begin with \".\", not \"" + text + "\"";
        },
        "");
    app.add_option("--link", linkName, "name of the virtual port")->capture_default_str()->check(portName);
    app.add_option("--baud", baudrate, "the servos' line rate")
        ->capture_default_str()
        ->check(WholeNumberIn(1, std::numeric_limits<int32_t>::max(), "a positive number of bits per second"));
    app.add_flag("--realtime", realtime, "echo and replies take the wire time of --baud (11 bits per byte)");
    app.add_flag("--no-echo", noEcho, "do not return the bytes received");
    app.add_flag("--strict-baud", strictBaud,
                 "the servos answer only while the line runs at --baud, as real servos do (the echo comes always)");
    int faultIntervalMs = 0;
    unsigned seed = std::random_device{}();
    app.add_option("--random-faults", faultIntervalMs,
                   "every this many milliseconds give one servo a random fault, or none (0: never)")
        ->check(WholeNumberIn(0, std::numeric_limits<int32_t>::max(), "milliseconds between faults, 0 for none"));
    app.add_option("--seed", seed, "seed of the random faults")
        ->check(WholeNumberIn(0, std::numeric_limits<unsigned>::max(), "a whole number from 0 to 4294967295"));
    bool trace = false;
    app.add_flag("--trace", trace,
                 "print every packet received (rx) and every reply sent (tx) on standard output, with its time "
                 "(monotonic microseconds)");
    if (const auto ended = ParseCommandLine(app, argc, argv)) return *ended;

    // The signals are taken by sigwait below; the bus thread must not see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        krs_sim::TKrsSimOptions options;
        options.ids = ids;
        options.echo = !noEcho;
        options.baudrate = baudrate;
        options.wireTime = realtime;
        options.onlyAtBaudrate = strictBaud;
        if (trace) {
            options.trace = [](std::uint64_t time, bool received, const std::vector<uint8_t>& bytes) {
                std::string line = std::to_string(time) + (received ? " rx" : " tx");
                char hex[4];
                for (const uint8_t byte : bytes) {
                    std::snprintf(hex, sizeof hex, " %02X", byte);
                    line += hex;
                }
                line += '\n';
                std::fputs(line.c_str(), stdout);
                std::fflush(stdout);
            };
        }
        krs_sim::TKrsSim sim(options);
        if (std::string why; !platform::EnsureVirtualPortFolder(&why)) {
            std::cerr << "krs-sim: cannot use the virtual port folder: " << why << "\n";
            return kExitFailed;
        }
        const krs_sim::TPortLink link(platform::VirtualPortFolder(), linkName, sim.DevicePath());
        std::cout << link.Path().string() << std::endl;
        std::cerr << "krs-sim: servos " << idsText << " at " << baudrate << " baud on " << sim.DevicePath()
                  << (realtime ? ", wire time emulated" : "") << (strictBaud ? ", answering at that rate only" : "")
                  << (noEcho ? ", no echo" : "") << "\n";
        std::mt19937 random(seed);
        if (faultIntervalMs > 0)
            std::cerr << "krs-sim: random faults every " << faultIntervalMs << " ms, seed " << seed << "\n";
        const timespec interval{faultIntervalMs / 1000, (faultIntervalMs % 1000) * 1000000L};
        for (;;) {
            if (faultIntervalMs == 0) {
                int received = 0;
                sigwait(&signals, &received);
                break;
            }
            if (sigtimedwait(&signals, nullptr, &interval) >= 0) break;
            krs_sim::InjectRandomFault(sim, options.ids, random);
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return kExitFailed;
    }
    return kExitDone;
}
