#pragma once
// A simulated KRS bus on a pseudo-terminal with a port of the driver open
// on it, and the small helpers the driver's tests share.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "krs_sim.h"
#include "osprey.h"

using TBytes = std::vector<uint8_t>;
using TPackets = std::vector<TBytes>;

// Closes the port it holds.
class TOpenPort {
public:
    explicit TOpenPort(TDrvHandle handle = 0) : handle_(handle) {}
    ~TOpenPort() { Reset(); }
    TOpenPort(const TOpenPort&) = delete;
    TOpenPort& operator=(const TOpenPort&) = delete;
    TDrvHandle Get() const { return handle_; }
    void Reset(TDrvHandle handle = 0) {
        if (handle_ != 0) KRS_ClosePort(handle_);
        handle_ = handle;
    }

private:
    TDrvHandle handle_;
};

inline krs_sim::TKrsSimOptions BusOptions(std::vector<uint8_t> ids, int32_t baudrate = 115200) {
    krs_sim::TKrsSimOptions options;
    options.ids = std::move(ids);
    options.baudrate = baudrate;
    return options;
}

struct TKrsBus {
    explicit TKrsBus(krs_sim::TKrsSimOptions options = BusOptions({0, 1, 2, 3}), int32_t portBaudrate = 0)
        : sim(options),
          port(KRS_OpenPort(sim.DevicePath().c_str(), portBaudrate > 0 ? portBaudrate : options.baudrate)) {
        // Echo cancellation is the library's, for every port: each test
        // starts from the initial setting.
        KRS_SetEchoCancel(1);
        // Room for a busy machine; tests of time-outs set their own.
        KRS_SetTimeOutOffset(Handle(), kRoomyOffsetMs);
    }

    static constexpr int32_t kRoomyOffsetMs = 100;

    TDrvHandle Handle() const { return port.Get(); }

    // The packets `call` put on the line. A ping of `sentinel` after the
    // call marks the end, so a call that sends nothing is seen as such.
    TPackets SentBy(const std::function<void()>& call, uint8_t sentinel = 0) {
        sim.ClearRecord();
        call();
        TDrvStatus status = 0;
        KRS_Ping(Handle(), sentinel, &status);
        TPackets packets = sim.Packets();
        EXPECT_FALSE(packets.empty());
        if (!packets.empty()) packets.pop_back();
        return packets;
    }

    // Torque, GoalPos (low, high) as the driver's image holds them; reading
    // these registers makes no exchange.
    TBytes TorqueAndGoal(uint8_t id) {
        TBytes image(3);
        TDrvStatus status = 0xFFFF;
        EXPECT_EQ(KRS_ReadBlockData(Handle(), id, 1, image.data(), 3, &status), 1);
        EXPECT_EQ(status, 0);
        return image;
    }

    krs_sim::TKrsSim sim;
    TOpenPort port;
};

inline TBytes PositionPacket(uint8_t id, uint16_t position) {
    return {static_cast<uint8_t>(0x80 | id), static_cast<uint8_t>((position >> 7) & 0x7F),
            static_cast<uint8_t>(position & 0x7F)};
}

inline TBytes Word(uint16_t value) { return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)}; }

// Runs `call` and tells how long it took.
inline std::chrono::milliseconds Took(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}
