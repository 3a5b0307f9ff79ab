#include "driver_api.h"

#include <type_traits>

// constinit: other start-up code may read the names before main.
constinit TDriverApi DriverApi;

std::string DriverFileName(std::string_view base) {
    std::string file(base);
    file += kDriverFileSuffix;
    return file;
}

std::string TrimDriverName(std::string_view name) {
    const auto blank = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    };
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    return std::string(name);
}

bool BindDriver(std::string_view base, std::string_view prefix) {
    // The names change even when the bind then fails.
    DriverApi.DriverBaseName = TrimDriverName(base);
    DriverApi.DriverPrefix = TrimDriverName(prefix);

    // The caller unloads before every bind; doing it here as well keeps
    // entries of a released library from outliving it.
    UnloadDriver();

    DriverApi.hModule = platform::TLibraryHandle::Load(DriverFileName(base));
    if (!DriverApi.hModule.IsLoaded()) return false;

    bool complete = true;
    const std::string untrimmedPrefix(prefix);
    ForEachDriverEntry(DriverApi, [&](std::string_view name, bool required, auto& entry) {
        using TEntry = std::remove_reference_t<decltype(entry)>;
        entry = reinterpret_cast<TEntry>(DriverApi.hModule.Symbol(untrimmedPrefix + std::string(name)));
        if (required && entry == nullptr) complete = false;
    });
    DriverApi.ReplyPosition =
        reinterpret_cast<TDrvReplyPosition>(DriverApi.hModule.Symbol(untrimmedPrefix + "ReplyPosition"));
    return complete;
}

void UnloadDriver() {
    DriverApi.hModule.Release();
    ForEachDriverEntry(DriverApi, [](std::string_view, bool, auto& entry) { entry = nullptr; });
    DriverApi.ReplyPosition = nullptr;
}

bool IsDriverBound() { return DriverApi.hModule.IsLoaded(); }
