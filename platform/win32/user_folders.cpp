#include "user_folders.h"

#include <cstdlib>

namespace platform {

// %APPDATA%, the user's roaming application data.
std::filesystem::path UserConfigFolder() {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    return appData != nullptr ? std::filesystem::path(appData) : std::filesystem::path();
}

// Windows has no runtime folder of the user's.
std::filesystem::path UserRuntimeFolder() { return {}; }

}  // namespace platform
