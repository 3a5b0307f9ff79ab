#include "exchange_thread.h"

#include <algorithm>
#include <cstring>

#include "driver_trace.h"
#include "thread_priority.h"

TExchangeThread::TExchangeThread(std::string_view name, std::int32_t delay, std::int32_t minDelay, TDrvHandle devid,
                                 ::PMemMap map, TLogQueue& log, TExchangeClock& clock, TServerStatus* status)
    : devid(devid),
      PMemMap(map),
      loopdelay(std::max(delay, minDelay)),
      clock_(clock),
      status_(status),
      limit_(SystemLimitNum),
      name_(name),
      log_(log) {}

TExchangeThread::~TExchangeThread() { Stop(); }

void TExchangeThread::Start() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(startMutex);
    started_.wait(lock, [this] { return running_; });
}

void TExchangeThread::Stop() noexcept {
    Terminate();
    WaitFor();
}

void TExchangeThread::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TExchangeThread::Log(std::string_view what) noexcept {
    // ">" name " " what, cut to what a queue slot holds.
    std::size_t length = 0;
    const auto append = [&](std::string_view part) {
        const std::size_t room = TLogQueue::kTextMax - length;
        const std::size_t count = std::min(part.size(), room);
        std::memcpy(fmsg.data() + length, part.data(), count);
        length += count;
    };
    append(">");
    append(name_);
    append(" ");
    append(what);
    fmsg[length] = '\0';
    log_.Queue(std::string_view(fmsg.data(), length));
}

void TExchangeThread::Run() noexcept {
    // The name is a literal: it outlives the thread.
    SetTraceThreadName(name_.data());
    Log("......executed");
    {
        const std::lock_guard lock(startMutex);
        running_ = true;
    }
    started_.notify_one();
    // Best effort: a system that refuses keeps the normal priority.
    platform::RaiseThreadPriority();
    try {
        Execute();
    } catch (...) {
        LogException();
    }
    platform::RestoreThreadPriority();
    Log("......terminated");
    finished_.store(true, std::memory_order_release);
}
