#include "shared_block.h"

#include <cstddef>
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
    log_.DoPrintf("FormCreate> shared memory %s: %s\r\n", name_.c_str(), std::strerror(error));
    LogOwner(opened);
}

void TSharedBlock::LogOwner(const platform::SharedMemoryHandle& opened) {
    if (!opened.unusual) return;
    const std::string owner = opened.ownerName.empty()
                                  ? "uid " + std::to_string(opened.owner)
                                  : opened.ownerName + " (uid " + std::to_string(opened.owner) + ")";
    log_.DoPrintf("FormCreate> shared memory %s belongs to %s, mode %04o%s\r\n", name_.c_str(), owner.c_str(),
                  opened.mode, opened.refused ? ": root does not use a block that another user made" : "");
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

void TSharedBlock::KeepWhole() {
    if (!IsAvailable()) return;
    const auto repairs = platform::KeepSharedMemoryWhole(MapPointer);
    if (repairs.privatePages > 0 || repairs.failed) {
        log_.DoPrintf("Timer2> shared memory %s was resized by another process and its size cannot be restored; "
                      "%d pages are no longer shared\r\n",
                      name_.c_str(), repairs.privatePages);
    } else if (repairs.resized > 0) {
        log_.DoPrintf("Timer2> shared memory %s was resized by another process; its size is restored\r\n",
                      name_.c_str());
    }
}

void TSharedBlock::Release() {
    platform::UnmapSharedMemory(MapPointer, DBS_MEMMAP_SIZE);
    MapPointer = nullptr;
    MyPMemMap = nullptr;
    platform::CloseSharedMemory(hMapFile);
    hMapFile = -1;
}
