#pragma once
// The server's status record beside the block (dbserver/status.h): made and
// mapped at start-up, its heartbeat and state set at every status tick by
// the main thread, each servo's answering and the measured periods set by
// the exchange threads, and zeroed at shutdown. Clients only read it. A
// record that cannot be had is logged, and the server runs on without it:
// the block matters more than the record.
//
// The exchange threads' calls (ServoExchanged, PassDone, CycleDone) are a
// few relaxed stores each: no lock, no allocation, no system call but the
// clock's.

#include <cstdint>
#include <string>
#include <string_view>

#include "dbserver/driver.h"
#include "dbserver/status.h"
#include "log.h"
#include "monotonic_clock.h"

// The record's name for the block `blockName`.
std::string StatusRecordName(std::string_view blockName);

class TServerStatus {
public:
    TServerStatus(TLog& log, std::string_view blockName);
    ~TServerStatus();
    TServerStatus(const TServerStatus&) = delete;
    TServerStatus& operator=(const TServerStatus&) = delete;

    // Main thread.
    // Creates (or opens) and maps the record, logging a failure.
    void CreateAndMap();
    // The heartbeat, the state, and the bus IDs of the device table.
    void Tick(bool portOpen, bool motion, std::uint32_t tickInterval);
    // What the port was opened on; rewritten only when it changed.
    void SetIdentity(std::string_view series, std::string_view driver, std::string_view port, std::int32_t baud);
    // Before the threads are made: forgets the periods measured before.
    void MotionStarting();
    // At port open: no servo has been exchanged with on this port yet.
    void ForgetExchanges();
    // Zeroes the record ("not running") and unmaps it.
    void Release();
    bool IsAvailable() const { return record_ != nullptr; }
    const std::string& Name() const { return name_; }

    // The poll thread.
    void ServoExchanged(int index, bool answered, TDrvStatus status) noexcept;
    void PassDone() noexcept;
    // The cyclic thread.
    void CycleDone() noexcept;

private:
    TLog& log_;
    std::string name_;
    int handle_ = -1;
    TStatusRecord* record_ = nullptr;
    std::string series_, driver_, port_;  // as written last; main thread
    std::int32_t baud_ = 0;
    // Each written by one exchange thread only; reset by MotionStarting
    // before that thread exists.
    std::uint64_t lastCycle_ = 0;
    std::uint64_t lastPass_ = 0;
    double cycleAverage_ = 0;
    double passAverage_ = 0;
};
