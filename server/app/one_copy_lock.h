#pragma once
// Which one-copy lock a server takes: the program file's for the default
// block, so one copy of a program file runs per user as always; a lock of
// the block's own for any other, so that a second server with a block and
// a port of its own (arms on one bus, legs on another) runs beside the
// first, and two servers never share a block.

#include <string>

#include "single_instance.h"

struct TOneCopyLock {
    std::string name;
    platform::TSingleInstance::TGuard guard = platform::TSingleInstance::TGuard::ProgramFile;
    // How a message names what runs once: "dbserver", "dbserver with the block /arms".
    std::string what;
};

TOneCopyLock OneCopyLockOf(const std::string& blockName, const std::string& programFileName);
