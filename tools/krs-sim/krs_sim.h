#pragma once
// A bus of simulated KRS servos behind a pseudo-terminal. The simulator
// owns the master side; a driver opens DevicePath(), the slave side, as its
// serial device. Every byte received is returned as a half-duplex line
// does (switchable), and each servo of the bus answers the packets sent to
// its ID. All members may be called from any thread while the bus runs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

#include "krs_servo.h"
#include "unique_fd.h"

namespace krs_sim {

struct TKrsSimOptions {
    std::vector<uint8_t> ids{0};
    bool echo = true;
    // The servos' line rate: decides ID 0's position reply, and the timing
    // when wire-time emulation is on.
    int32_t baudrate = 115200;
    // Echo and replies come when a real line at Baudrate would have carried
    // them (11 bits per byte), not at once.
    bool wireTime = false;
    // The servos answer only while the line runs at baudrate, as real ones
    // do: at another rate they hear garbage. The echo comes all the same.
    bool onlyAtBaudrate = false;
    // Told of every packet received and every reply sent, with the time it
    // was read or written (monotonic microseconds); on the bus thread.
    std::function<void(std::uint64_t time, bool received, const std::vector<uint8_t>& bytes)> trace{};
};

// Faults of one servo, switchable while the bus runs.
struct TServoFaults {
    bool noReply = false;
    int shortReply = -1;                // only this many reply bytes (0 to 2); -1: the whole reply
    bool wrongReplyByte = false;        // first reply byte with its lowest bit flipped
    int lateReplyMs = 0;                // reply held back this long
    std::vector<uint8_t> strayBytes{};  // sent after every reply
    int onlyCommand = 0;                // 4, 5 or 6: the faults hit only that command; 0: every command
};

class TKrsSim {
public:
    // Throws std::runtime_error when no pseudo-terminal can be made.
    explicit TKrsSim(TKrsSimOptions options);
    ~TKrsSim();
    TKrsSim(const TKrsSim&) = delete;
    TKrsSim& operator=(const TKrsSim&) = delete;

    const std::string& DevicePath() const { return devicePath_; }
    const TKrsSimOptions& Options() const { return options_; }
    // Time one byte takes on the line at `baudrate`.
    static std::chrono::nanoseconds ByteTime(int32_t baudrate);
    // Once no other program has held the line for this long, the line is raw
    // again as at start. Not at once: one that closes and opens again (a
    // driver reopening the port) would find its new settings overwritten
    // while it makes them.
    static constexpr std::chrono::milliseconds kLineIdleBeforeRestore{100};

    void SetEcho(bool on);
    void SetFaults(uint8_t id, TServoFaults faults);
    void SetCurrent(uint8_t id, int8_t current);
    void SetTemperatureRaw(uint8_t id, uint8_t raw);
    void SetPresent(uint8_t id, uint16_t position);
    // State of servo `id` now; a default state when there is no such servo.
    TServoState State(uint8_t id) const;

    // Complete packets received, in order, and every byte received.
    std::vector<std::vector<uint8_t>> Packets() const;
    std::vector<uint8_t> ReceivedBytes() const;
    void ClearRecord();
    // Waits until at least `count` packets have been recorded.
    bool WaitForPackets(std::size_t count, std::chrono::milliseconds timeout) const;

    // Pulls the plug: the master closes and the device hangs up for good.
    void Unplug();
    bool Plugged() const;

private:
    using TClock = std::chrono::steady_clock;
    struct TOutput {
        std::vector<uint8_t> bytes;
        bool reply = false;  // not an echo
    };

    void Run();
    void CountOpens();
    void RestoreLineWhenDue(TClock::time_point now);
    void Receive(const uint8_t* bytes, std::size_t count, TClock::time_point now);
    void FlushEcho(TClock::time_point now);
    void Answer(const std::vector<uint8_t>& packet, TClock::time_point now);
    void WriteDue(TClock::time_point now);
    TClock::time_point NextDue() const;
    double Seconds(TClock::time_point when) const;
    // The clock's own count: the same in every process of the machine.
    static std::uint64_t Microseconds(TClock::time_point when);
    void Stop();

    TKrsSimOptions options_;
    std::chrono::nanoseconds byteTime_{0};
    TClock::time_point start_;
    TUniqueFd master_;
    TUniqueFd slave_;  // held so the master never reads as hung up before a driver opens
    TUniqueFd wake_;   // eventfd that ends the worker's wait
    TUniqueFd opens_;  // inotify: the opens and closes of the slave side by others
    std::string devicePath_;

    // Guards the members from here to "Worker thread only" (stop_ is atomic
    // besides): the worker serves the line while the test or the program
    // reads and changes the servos.
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    bool echo_ = true;
    bool plugged_ = true;
    std::atomic<bool> stop_{false};
    std::map<uint8_t, TKrsServo> servos_;
    std::map<uint8_t, TServoFaults> faults_;
    std::vector<std::vector<uint8_t>> packets_;
    std::vector<uint8_t> received_;

    // Worker thread only.
    int openByOthers_ = 0;
    termios rawSettings_{};                         // the line as it was at start, put back once others are done
    std::optional<TClock::time_point> restoreDue_;  // when to put it back; none while it is held
    std::vector<uint8_t> parsing_;
    std::vector<uint8_t> echoSegment_;
    TClock::time_point lineFree_{};
    std::multimap<TClock::time_point, TOutput> outputs_;

    std::thread worker_;
};

// Parses an ID list such as "0-5", "1,3,7-9"; IDs are 0 to 31, each given
// once. Throws std::invalid_argument, with what is wrong, on anything else.
std::vector<uint8_t> ParseIdList(const std::string& text);

}  // namespace krs_sim
