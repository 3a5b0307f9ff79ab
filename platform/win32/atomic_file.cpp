#include "atomic_file.h"

#include <algorithm>

#include "win_handles.h"

namespace platform {

namespace {

bool WriteWhole(HANDLE file, std::string_view contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 30));
        if (!WriteFile(file, contents.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return FlushFileBuffers(file) != 0;
}

}  // namespace

// Links are the system's business here: a replace goes to the name given.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view contents, TLinkTargets) {
    std::filesystem::path temporary = path;
    temporary += L".new-" + std::to_wstring(GetCurrentProcessId());
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteWhole(file, contents);
    CloseHandle(file);
    // A rename over the old name: a reader sees the old file or the new one,
    // never a part. (ReplaceFileW would keep the old file's security too, but
    // it is no single step everywhere: under wine a kill inside it left an
    // empty file.)
    const bool replaced =
        written && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced) DeleteFileW(temporary.c_str());
    return replaced;
}

}  // namespace platform
