#include "one_copy_lock.h"

#include <cstdio>

#include "dbserver/memmap.h"

TOneCopyLock OneCopyLockOf(const std::string& blockName, const std::string& programFileName) {
    if (blockName == DBS_MEMMAP_NAME)
        return {programFileName, platform::TSingleInstance::TGuard::ProgramFile, programFileName};
    // Any block name as a file name: letters, digits, '-', '_' and '.'
    // stand, every other byte (the '/' of a POSIX name, the '\' of
    // Windows') as %XX, so two block names never share a lock.
    std::string name = "dbserver-block-";
    for (const char c : blockName) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.';
        if (plain) {
            name += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            name += escaped;
        }
    }
    return {name, platform::TSingleInstance::TGuard::Name, programFileName + " with the block " + blockName};
}
