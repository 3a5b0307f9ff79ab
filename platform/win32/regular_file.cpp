#include "regular_file.h"

#include <string>

#include "owner_check.h"
#include "win_handles.h"

namespace platform {

std::string TooLargeText(std::uintmax_t maxBytes, std::uintmax_t size) {
    return "larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB (" + std::to_string(size) + " bytes)";
}

TFileText ReadRegularFile(const std::filesystem::path& path, const TReadRules& rules) {
    TFileText result;
    if (rules.onlyOwnersFile) {
        if (std::string reason = FileOthersCanChange(path); !reason.empty()) {
            result.error = reason;
            return result;
        }
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder does not open as a file: the system says access denied.
        std::error_code ignored;
        result.error = std::filesystem::is_directory(path, ignored) ? "not a regular file" : win32::ErrorText(error);
        return result;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        result.error = "not a regular file";
    } else if (static_cast<std::uintmax_t>(size.QuadPart) > rules.maxBytes) {
        result.error = TooLargeText(rules.maxBytes, static_cast<std::uintmax_t>(size.QuadPart));
    } else {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            result.text.append(buffer, got);
            if (result.text.size() > rules.maxBytes) {
                result.error = TooLargeText(rules.maxBytes, result.text.size());
                result.text.clear();
                break;
            }
        }
    }
    CloseHandle(file);
    return result;
}

}  // namespace platform
