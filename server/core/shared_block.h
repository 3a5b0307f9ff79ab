#pragma once
// The server's side of the shared memory block: create or open it by name,
// map it, reset it around port open and close, release it at shutdown.
// When it could not be created or mapped, MyPMemMap stays null and every
// user of the block checks IsAvailable() first.

#include <string>

#include "dbserver/memmap.h"
#include "log.h"

namespace platform {
struct TSharedMemoryHandle;
}

class TSharedBlock {
public:
    explicit TSharedBlock(TLog& log, std::string name = DBS_MEMMAP_NAME);
    ~TSharedBlock();
    TSharedBlock(const TSharedBlock&) = delete;
    TSharedBlock& operator=(const TSharedBlock&) = delete;

    // Creates (or opens) and maps the block, logging each step.
    void CreateAndMap();
    // Logs the offset of each named area, one line each.
    void LogOffsets();
    // Clears alarm, wangle, rangle, rtorque and torqueon of every servo;
    // ResetOnPortOpen then sets gain to 0.01. False when there is no block.
    bool ResetOnPortOpen();
    bool ResetOnPortClose();
    // What the status timer's look found.
    enum class TLook {
        Fine,
        // Parts of the server's view are private: clients no longer reach
        // the servos, so motion must stop (told once; sharing is tried again
        // at each later look).
        SharingLost,
        SharedAgain,
        // The name leads elsewhere now: motion and the port must end, then
        // the block be released.
        Replaced,
    };
    // For the status timer: restores the block's size when another process
    // changed it, and logs that once for each look that finds it happened
    // since the last (not for every access that found the block shrunk);
    // checks that the name still leads to this block.
    TLook KeepWhole();
    // Unmaps the view and closes the handle.
    void Release();

    bool IsAvailable() const { return MyPMemMap != nullptr; }
    // False while parts of the view are private to the server.
    bool IsShared() const { return IsAvailable() && !sharingLost_; }
    // Why there is no block, for a run that cannot go on without one; empty
    // when there is one.
    const std::string& Problem() const { return problem_; }
    const std::string& Name() const { return name_; }

    int hMapFile = -1;
    void* MapPointer = nullptr;
    PMemMap MyPMemMap = nullptr;

private:
    void ClearServoAreas();
    // The owner and mode of a block made before, when not this user's and
    // 0666; why it is refused, when it is.
    void LogOwner(const platform::TSharedMemoryHandle& opened);

    TLog& log_;
    std::string name_;
    std::string problem_;
    bool sharingLost_ = false;
};
