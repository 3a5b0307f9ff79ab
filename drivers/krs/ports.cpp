// The table of open ports, their line settings and the library's clock.

#include <array>
#include <chrono>
#include <cstring>
#include <type_traits>

#include "port_info.h"

namespace osprey {
namespace {

constexpr int kPortCount = 256;
// Handles are the slot in the low 8 bits and the slot's generation above,
// so a handle of a closed port stays refused after its slot is reused.
constexpr uint32_t kGenerationLimit = 1u << 24;
constexpr std::size_t kNameKept = 30;

struct TLibrary {
    // Guards ComInfo and Generation; opening and closing hold it for their
    // whole run (re-entrant, so an open may close a same-named port).
    std::recursive_mutex Tpcs;
    std::array<std::shared_ptr<PortInfo>, kPortCount> ComInfo;
    std::array<uint32_t, kPortCount> Generation{};
    std::atomic<uint8_t> EchoCancel{1};

    // Unloading the library closes every port that is still open.
    ~TLibrary() {
        std::lock_guard<std::recursive_mutex> lock(Tpcs);
        for (auto& port : ComInfo) port.reset();
    }
};

TLibrary gLibrary;

int SlotOf(TDrvHandle handle) { return static_cast<int>(handle & 0xFF); }

// Under Tpcs.
bool ClosePortLocked(TDrvHandle handle) {
    if (handle == 0) return false;
    std::shared_ptr<PortInfo>& slot = gLibrary.ComInfo[SlotOf(handle)];
    if (slot == nullptr || slot->Id != handle) return false;
    // The device closes with the record, when the last caller still in an
    // exchange on it lets go.
    slot.reset();
    return true;
}

}  // namespace

std::shared_ptr<PortInfo> FindPort(TDrvHandle handle) {
    if (handle == 0) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(gLibrary.Tpcs);
    const std::shared_ptr<PortInfo>& port = gLibrary.ComInfo[SlotOf(handle)];
    if (port == nullptr || port->Id != handle) return nullptr;
    return port;
}

bool EchoCancelOn() { return gLibrary.EchoCancel.load(std::memory_order_relaxed) != 0; }

int64_t ReplyTimeout(const PortInfo& port, uint32_t k) {
    const auto offset = static_cast<uint32_t>(port.TimeOutOffset.load(std::memory_order_relaxed));
    const auto baud = static_cast<uint32_t>(port.Baudrate.load(std::memory_order_relaxed));
    if (baud == 0) return offset;  // never: a rate of 0 is refused
    return static_cast<int64_t>(static_cast<double>(offset) + static_cast<double>(k) / baud);
}

}  // namespace osprey

using namespace osprey;

// The exports must match the driver interface the server binds them with.
static_assert(std::is_same_v<decltype(&KRS_OpenPort), TDrvOpenPort>);
static_assert(std::is_same_v<decltype(&KRS_ClosePort), TDrvClosePort>);
static_assert(std::is_same_v<decltype(&KRS_SetBaudrate), TDrvSetBaudrate>);
static_assert(std::is_same_v<decltype(&KRS_SetTimeOutOffset), TDrvSetTimeOutOffset>);
static_assert(std::is_same_v<decltype(&KRS_Active), TDrvActive>);
static_assert(std::is_same_v<decltype(&KRS_TxPacket), TDrvTxPacket>);
static_assert(std::is_same_v<decltype(&KRS_RxPacket), TDrvRxPacket>);
static_assert(std::is_same_v<decltype(&KRS_ReadByteData), TDrvReadByteData>);
static_assert(std::is_same_v<decltype(&KRS_WriteByteData), TDrvWriteByteData>);
static_assert(std::is_same_v<decltype(&KRS_ReadWordData), TDrvReadWordData>);
static_assert(std::is_same_v<decltype(&KRS_WriteWordData), TDrvWriteWordData>);
static_assert(std::is_same_v<decltype(&KRS_ReadBlockData), TDrvReadBlockData>);
static_assert(std::is_same_v<decltype(&KRS_WriteBlockData), TDrvWriteBlockData>);
static_assert(std::is_same_v<decltype(&KRS_Ping), TDrvPing>);
static_assert(std::is_same_v<decltype(&KRS_WriteSyncData), TDrvWriteSyncData>);

extern "C" {

double GetQueryPerformanceCounter(void) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

TDrvHandle KRS_OpenPort(const char* name, int32_t baudrate) {
    // Reply time-outs divide by the rate, so none at or below 0 is taken.
    if (name == nullptr || baudrate <= 0) return 0;
    return Guarded<TDrvHandle>(0, [&]() -> TDrvHandle {
        std::lock_guard<std::recursive_mutex> lock(gLibrary.Tpcs);
        // Opening a name again ends the earlier handle.
        for (const auto& port : gLibrary.ComInfo) {
            if (port != nullptr && std::strcmp(port->Name, name) == 0) ClosePortLocked(port->Id);
        }
        int slot = 0;
        while (slot < kPortCount && gLibrary.ComInfo[slot] != nullptr) ++slot;
        if (slot == kPortCount) return 0;

        auto port = std::make_shared<PortInfo>();
        std::strncpy(port->Name, name, kNameKept);
        port->Name[kNameKept] = '\0';
        if (!port->Handle.Open(name, baudrate)) return 0;
        for (int id = 0; id < kServoCount; ++id) port->Servo[id].Reg[kRegId] = static_cast<uint8_t>(id);
        port->TimeOutOffset = 20;
        port->Baudrate = baudrate;

        uint32_t& generation = gLibrary.Generation[slot];
        generation = generation + 1 < kGenerationLimit ? generation + 1 : 1;
        port->Id = (generation << 8) | static_cast<uint32_t>(slot);
        gLibrary.ComInfo[slot] = std::move(port);
        return gLibrary.ComInfo[slot]->Id;
    });
}

int32_t KRS_ClosePort(TDrvHandle handle) {
    return Guarded<int32_t>(0, [&] {
        std::lock_guard<std::recursive_mutex> lock(gLibrary.Tpcs);
        return ClosePortLocked(handle) ? 1 : 0;
    });
}

int32_t KRS_SetBaudrate(TDrvHandle handle, int32_t baudrate) {
    return Guarded<int32_t>(0, [&] {
        std::shared_ptr<PortInfo> port = FindPort(handle);
        if (port == nullptr || baudrate <= 0) return 0;
        std::lock_guard<std::recursive_mutex> lock(port->PortLock);
        const bool accepted = port->Handle.SetBaudrate(baudrate);
        // Kept also when refused: later time-outs use the rate asked for.
        port->Baudrate = baudrate;
        return accepted ? 1 : 0;
    });
}

void KRS_SetTimeOutOffset(TDrvHandle handle, int32_t offset) {
    Guarded<int>(0, [&] {
        std::shared_ptr<PortInfo> port = FindPort(handle);
        if (port != nullptr) port->TimeOutOffset = offset;
        return 0;
    });
}

int32_t KRS_SetEchoCancel(int32_t flag) {
    gLibrary.EchoCancel.store(static_cast<uint8_t>(flag & 0xFF), std::memory_order_relaxed);
    return flag;
}

int32_t KRS_Active(TDrvHandle handle) {
    return Guarded<int32_t>(0, [&] {
        std::shared_ptr<PortInfo> port = FindPort(handle);
        return port != nullptr && port->Handle.QueryLine() ? 1 : 0;
    });
}

}  // extern "C"
