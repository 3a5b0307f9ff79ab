#include "shared_block.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "block_fields.h"
#include "shared_memory.h"

namespace {

constexpr double kGainOnPortOpen = 0.01;

}  // namespace

TSharedBlock::TSharedBlock(TLog& log, std::string name) : log_(log), name_(std::move(name)) {}

TSharedBlock::~TSharedBlock() { Release(); }

void TSharedBlock::CreateAndMap() {
    log_.DoPrintf("FormCreate> Create FileMapping");
    const auto opened = platform::CreateOrOpenSharedMemory(name_, DBS_MEMMAP_SIZE);
    hMapFile = opened.handle;
    if (opened.existed && hMapFile >= 0) log_.DoPrintf("......already exists [%d]", hMapFile);
    if (hMapFile >= 0) {
        MapPointer = platform::MapSharedMemory(hMapFile, DBS_MEMMAP_SIZE);
        if (MapPointer != nullptr) {
            MyPMemMap = static_cast<PMemMap>(MapPointer);
            log_.DoPrintf("......success\r\n");
            log_.DoPrintf("FormCreate>  sizeof(PMemMap)=%zu\r\n", sizeof(TMemMap));
            LogOwner(opened);
            return;
        }
    }
    const int error = hMapFile >= 0 ? errno : opened.error;
    log_.DoPrintf("......failure\r\n");
    problem_ = opened.error == ENOSPC
                   ? "no room in /dev/shm for the block (" + std::to_string(opened.unallocated) + " bytes needed)"
                   : "shared memory " + name_ + ": " + std::strerror(error);
    log_.DoPrintf("FormCreate> %s\r\n", problem_.c_str());
    LogOwner(opened);
}

void TSharedBlock::LogOwner(const platform::TSharedMemoryHandle& opened) {
    using platform::SharedMemoryRefusal;
    if (opened.unusual) {
        const std::string owner = opened.ownerName.empty()
                                      ? "uid " + std::to_string(opened.owner)
                                      : opened.ownerName + " (uid " + std::to_string(opened.owner) + ")";
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", opened.mode);
        std::string line = "shared memory " + name_ + " belongs to " + owner + ", mode " + mode;
        if (opened.refusal == SharedMemoryRefusal::OtherUser) {
            line += ": the server does not use a block that another user made";
            problem_ = line;
        }
        log_.DoPrintf("FormCreate> %s\r\n", line.c_str());
    }
    std::string refusal;
    if (opened.refusal == SharedMemoryRefusal::NotRegular) {
        refusal = "shared memory " + name_ + " is not used: it is no regular file";
    } else if (opened.refusal == SharedMemoryRefusal::Linked) {
        refusal = "shared memory " + name_ + " is not used: " + std::to_string(opened.links) +
                  " names lead to it, so it may be another block or file (find /dev/shm -samefile shows them)";
    }
    if (refusal.empty()) return;
    log_.DoPrintf("FormCreate> %s\r\n", refusal.c_str());
    problem_ = refusal;
}

void TSharedBlock::LogOffsets() {
    // Taken from the record's layout, not from the view: the lines are the
    // same whether or not a block could be mapped.
    log_.DoPrintf(" alarm offset addr=%08X\r\n", unsigned{offsetof(TMemMap, alarm)});
    log_.DoPrintf(" wangle offset addr=%08X\r\n", unsigned{offsetof(TMemMap, wangle)});
    log_.DoPrintf(" angaccel offset addr=%08X\r\n", unsigned{offsetof(TMemMap, angaccel)});
    log_.DoPrintf(" rangle offset addr=%08X\r\n", unsigned{offsetof(TMemMap, rangle)});
    log_.DoPrintf(" rtorque offset addr=%08X\r\n", unsigned{offsetof(TMemMap, rtorque)});
    log_.DoPrintf(" elapsedtime offset addr=%08X\r\n", unsigned{offsetof(TMemMap, elapsedtime)});
    log_.DoPrintf(" interlock offset addr=%08X\r\n", unsigned{offsetof(TMemMap, interlock)});
    log_.DoPrintf(" cal offset addr=%08X\r\n", unsigned{offsetof(TMemMap, cal)});
    log_.DoPrintf(" gain offset addr=%08X\r\n", unsigned{offsetof(TMemMap, gain)});
}

void TSharedBlock::ClearServoAreas() {
    using block::TDoubleArea;
    for (int i = 0; i < block::kServos; ++i) {
        block::StoreAlarm(MyPMemMap, i, 0);
        block::Store(MyPMemMap, TDoubleArea::wangle, i, 0.0);
        block::Store(MyPMemMap, TDoubleArea::rangle, i, 0.0);
        block::Store(MyPMemMap, TDoubleArea::rtorque, i, 0.0);
        block::StoreTorqueOn(MyPMemMap, i, 0);
    }
}

bool TSharedBlock::ResetOnPortOpen() {
    if (!IsAvailable()) return false;
    ClearServoAreas();
    block::StoreGain(MyPMemMap, kGainOnPortOpen);
    return true;
}

bool TSharedBlock::ResetOnPortClose() {
    if (!IsAvailable()) return false;
    ClearServoAreas();
    return true;
}

TSharedBlock::TLook TSharedBlock::KeepWhole() {
    if (!IsAvailable()) return TLook::Fine;
    if (!platform::SharedMemoryStillNamed(hMapFile, name_)) {
        log_.DoPrintf(
            "Timer2> shared memory %s no longer leads to the server's block (removed or replaced): clients "
            "no longer reach the servos; the block is released\r\n",
            name_.c_str());
        problem_ = "shared memory " + name_ + " was removed or replaced while the server ran";
        return TLook::Replaced;
    }
    const auto repairs = platform::KeepSharedMemoryWhole(MapPointer);
    if (repairs.privatePages > 0) {
        // Said once for the pages found since the last look, with the cause
        // that was seen.
        const std::string cause = repairs.failed
                                      ? std::string("another process resized it and its size cannot be restored (") +
                                            std::strerror(repairs.sizeError) + ")"
                                  : repairs.noRoom ? std::string("/dev/shm has no room for its pages")
                                                   : std::string("its pages could not be had");
        log_.DoPrintf(
            "Timer2> shared memory %s: %s; %d pages are private to the server now, so clients no longer "
            "reach the servos: motion is stopped until the block is shared again\r\n",
            name_.c_str(), cause.c_str(), repairs.stillPrivate);
        sharingLost_ = repairs.stillPrivate > 0;
        return TLook::SharingLost;
    }
    if (repairs.sharedAgain) {
        log_.DoPrintf("Timer2> shared memory %s is shared again; motion may start\r\n", name_.c_str());
        sharingLost_ = false;
        return TLook::SharedAgain;
    }
    if (repairs.failed) {
        log_.DoPrintf(
            "Timer2> shared memory %s was resized by another process and its size cannot be restored "
            "(%s)\r\n",
            name_.c_str(), std::strerror(repairs.sizeError));
    } else if (repairs.resized > 0) {
        log_.DoPrintf("Timer2> shared memory %s was resized by another process; its size is restored\r\n",
                      name_.c_str());
    }
    return TLook::Fine;
}

void TSharedBlock::Release() {
    platform::UnmapSharedMemory(MapPointer, DBS_MEMMAP_SIZE);
    MapPointer = nullptr;
    MyPMemMap = nullptr;
    sharingLost_ = false;
    platform::CloseSharedMemory(hMapFile);
    hMapFile = -1;
}
