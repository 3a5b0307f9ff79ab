#pragma once
// One driver call as the trace keeps it: fixed size, so that a thread
// records it without allocating.

#include <array>
#include <cstdint>

enum class TTraceCall : std::uint8_t {
    OpenPort,
    ClosePort,
    SetBaudrate,
    SetTimeOutOffset,
    Active,
    TxPacket,
    RxPacket,
    ReadByteData,
    WriteByteData,
    ReadWordData,
    WriteWordData,
    ReadBlockData,
    WriteBlockData,
    Ping,
    WriteSyncData,
};

struct TTraceEntry {
    static constexpr int kArgs = 5;
    static constexpr int kData = 96;

    std::uint64_t time = 0;      // monotonic microseconds at the call
    std::uint32_t duration = 0;  // microseconds the call took
    const char* thread = "";     // the calling thread's name (a literal)
    TTraceCall call = TTraceCall::Active;
    std::uint8_t argCount = 0;
    bool hasStatus = false;
    // Where the data goes in the line: after the arguments (sent), or after
    // the result (received); a text is the port's name.
    enum class TData : std::uint8_t { None, Sent, Received, Text } data = TData::None;
    std::int32_t result = 0;
    std::uint16_t status = 0;
    std::array<std::int64_t, kArgs> args{};
    std::int32_t dataLength = 0;  // the bytes of the call; at most kData are kept
    std::array<std::uint8_t, kData> bytes{};
};
