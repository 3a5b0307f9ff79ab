#include "mapping_guard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared_memory.h"

namespace platform {
namespace {

// Everything the handler reads is a lock-free atomic in static storage: it
// may run on any thread at any moment, so it takes no lock and allocates
// nothing.
struct TGuardSlot {
    enum : int { kFree, kChanging, kGuarding };
    std::atomic<int> state{kFree};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::size_t> size{0};
    std::atomic<int> fd{-1};
    std::atomic<int> resized{0};
    std::atomic<int> privatePages{0};
    std::atomic<bool> failed{false};
    std::atomic<int> sizeError{0};
    std::atomic<bool> noRoom{false};
    // Private pages not yet shared again: counted by the handler, cleared
    // by the look that maps the object over them again.
    std::atomic<int> stillPrivate{0};
};

constexpr int kSlots = 64;
TGuardSlot gSlots[kSlots];
std::atomic<std::size_t> gPageSize{4096};
std::once_flag gInstalled;
// Written once, before the handler is installed.
struct sigaction gPrevious {};

// Where the same thread faulted last with the size found right: a second
// such fault there is not a size another process changed (a full file
// system gives the page no memory, for example). Initial-exec TLS, which a
// signal handler may use.
__attribute__((tls_model("initial-exec"))) thread_local void* tRetried = nullptr;

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

TGuardSlot* SlotHolding(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (TGuardSlot& slot : gSlots) {
        if (slot.state.load(std::memory_order_acquire) != TGuardSlot::kGuarding) continue;
        const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
        if (at >= begin && at - begin < slot.size.load(std::memory_order_relaxed)) return &slot;
    }
    return nullptr;
}

TGuardSlot* SlotAt(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (TGuardSlot& slot : gSlots)
        if (slot.state.load(std::memory_order_acquire) == TGuardSlot::kGuarding &&
            slot.begin.load(std::memory_order_relaxed) == at)
            return &slot;
    return nullptr;
}

enum class TRestore { AlreadyRight, Restored, Failed };

// Async-signal-safe: fstat and ftruncate only.
TRestore RestoreSize(TGuardSlot& slot) {
    const int fd = slot.fd.load(std::memory_order_relaxed);
    const std::size_t size = slot.size.load(std::memory_order_relaxed);
    struct stat info {};
    if (fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) == size) return TRestore::AlreadyRight;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        slot.sizeError.store(errno, std::memory_order_relaxed);
        slot.failed.store(true, std::memory_order_relaxed);
        return TRestore::Failed;
    }
    slot.resized.fetch_add(1, std::memory_order_relaxed);
    return TRestore::Restored;
}

// Puts a private page of zeros where the access failed, so that it completes.
bool MakePagePrivate(TGuardSlot& slot, void* address) {
    const std::size_t page = gPageSize.load(std::memory_order_relaxed);
    const auto at = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    void* placed =
        mmap(reinterpret_cast<void*>(at), page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (placed == MAP_FAILED) return false;
    slot.privatePages.fetch_add(1, std::memory_order_relaxed);
    slot.stillPrivate.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// True when the faulting access may simply run again.
bool Repair(TGuardSlot& slot, void* address) {
    switch (RestoreSize(slot)) {
    case TRestore::Restored:
        tRetried = nullptr;
        return true;
    case TRestore::AlreadyRight:
        // Another thread may have restored it between our fault and now.
        if (tRetried != address) {
            tRetried = address;
            return true;
        }
        // The size is right and the page still fails: the system has no
        // memory for it.
        slot.noRoom.store(true, std::memory_order_relaxed);
        break;
    case TRestore::Failed:
        break;
    }
    tRetried = nullptr;
    return MakePagePrivate(slot, address);
}

// A bus error that is not ours goes where it went before: the previous
// handler, or the default action (the fault repeats on return; a sent
// signal is sent again).
void PassOn(int signal, siginfo_t* info, void* context) {
    if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
        gPrevious.sa_sigaction(signal, info, context);
        return;
    }
    if ((gPrevious.sa_flags & SA_SIGINFO) == 0 && gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(signal);
        return;
    }
    const bool sent = info == nullptr || info->si_code <= 0;
    if (sent && gPrevious.sa_handler == SIG_IGN) return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (sent) raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    TGuardSlot* slot = info != nullptr && info->si_code > 0 ? SlotHolding(info->si_addr) : nullptr;
    const bool repaired = slot != nullptr && Repair(*slot, info->si_addr);
    errno = savedErrno;
    if (!repaired) PassOn(signal, info, context);
}

void Install() {
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) gPageSize.store(static_cast<std::size_t>(page), std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPrevious);
}

}  // namespace

bool GuardMapping(void* address, std::size_t size, int handle) {
    std::call_once(gInstalled, Install);
    for (TGuardSlot& slot : gSlots) {
        int free = TGuardSlot::kFree;
        if (!slot.state.compare_exchange_strong(free, TGuardSlot::kChanging, std::memory_order_acquire)) continue;
        const int fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            slot.state.store(TGuardSlot::kFree, std::memory_order_release);
            return false;
        }
        slot.begin.store(reinterpret_cast<std::uintptr_t>(address), std::memory_order_relaxed);
        slot.size.store(size, std::memory_order_relaxed);
        slot.fd.store(fd, std::memory_order_relaxed);
        slot.resized.store(0, std::memory_order_relaxed);
        slot.privatePages.store(0, std::memory_order_relaxed);
        slot.failed.store(false, std::memory_order_relaxed);
        slot.state.store(TGuardSlot::kGuarding, std::memory_order_release);
        return true;
    }
    errno = ENOMEM;
    return false;
}

void UnguardMapping(void* address) {
    TGuardSlot* slot = SlotAt(address);
    if (slot == nullptr) return;
    slot->state.store(TGuardSlot::kChanging, std::memory_order_release);
    close(slot->fd.exchange(-1, std::memory_order_relaxed));
    slot->begin.store(0, std::memory_order_relaxed);
    slot->state.store(TGuardSlot::kFree, std::memory_order_release);
}

namespace {

// Maps the object over the whole mapping again, private pages and all, once
// its memory can be had. The caller's threads do not touch the mapping
// meanwhile (the server has stopped motion); the replacement is one call.
bool ShareAgain(TGuardSlot& slot) {
    const int fd = slot.fd.load(std::memory_order_relaxed);
    const std::size_t size = slot.size.load(std::memory_order_relaxed);
    if (posix_fallocate(fd, 0, static_cast<off_t>(size)) != 0) return false;
    void* begin = reinterpret_cast<void*>(slot.begin.load(std::memory_order_relaxed));
    if (mmap(begin, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) return false;
    slot.stillPrivate.store(0, std::memory_order_relaxed);
    return true;
}

}  // namespace

TSharedMemoryRepairs KeepSharedMemoryWhole(void* address) {
    TGuardSlot* slot = SlotAt(address);
    if (slot == nullptr) return {};
    RestoreSize(*slot);
    TSharedMemoryRepairs repairs;
    repairs.resized = slot->resized.exchange(0, std::memory_order_relaxed);
    repairs.privatePages = slot->privatePages.exchange(0, std::memory_order_relaxed);
    repairs.failed = slot->failed.exchange(false, std::memory_order_relaxed);
    repairs.sizeError = slot->sizeError.exchange(0, std::memory_order_relaxed);
    repairs.noRoom = slot->noRoom.exchange(false, std::memory_order_relaxed);
    // Pages made private by this very look's caller are counted above; the
    // sharing is tried again only from the next look on, once told.
    if (repairs.privatePages == 0 && slot->stillPrivate.load(std::memory_order_relaxed) > 0)
        repairs.sharedAgain = ShareAgain(*slot);
    repairs.stillPrivate = slot->stillPrivate.load(std::memory_order_relaxed);
    return repairs;
}

}  // namespace platform
