#pragma once
// The binding of the one driver library the server uses at a time: its
// remembered base name and prefix, the loaded library and its 17 entry
// points. Bound and unloaded on the GUI thread only, while no port is open
// and no exchange thread runs; the threads read it unguarded.

#include <string>
#include <string_view>

#include "dbserver/driver.h"
#include "library_loader.h"

struct TDriverApi {
    // The base name is the server's one test of which series is active.
    std::string DriverBaseName;
    std::string DriverPrefix;
    platform::TLibraryHandle hModule;

    TDrvOpenPort OpenPort = nullptr;
    TDrvClosePort ClosePort = nullptr;
    TDrvSetBaudrate SetBaudrate = nullptr;
    TDrvSetTimeOutOffset SetTimeOutOffset = nullptr;
    TDrvActive Active = nullptr;
    TDrvTxPacket TxPacket = nullptr;
    TDrvRxPacket RxPacket = nullptr;
    TDrvReadByteData ReadByteData = nullptr;
    TDrvWriteByteData WriteByteData = nullptr;
    TDrvReadWordData ReadWordData = nullptr;
    TDrvWriteWordData WriteWordData = nullptr;
    TDrvReadBlockData ReadBlockData = nullptr;
    TDrvWriteBlockData WriteBlockData = nullptr;
    TDrvPing Ping = nullptr;
    TDrvPing2 Ping2 = nullptr;
    TDrvWriteSyncData WriteSyncData = nullptr;
    TDrvReset Reset = nullptr;
    // Not one of the 17, and looked up apart: only some drivers offer it.
    TDrvReplyPosition ReplyPosition = nullptr;
};

// The process-wide binding.
extern TDriverApi DriverApi;

// Calls f(name, required, entry) for each entry point of `api` in the
// order of the interface, `entry` being a reference to the typed address.
template <typename Api, typename F>
void ForEachDriverEntry(Api& api, F&& f) {
    f(std::string_view("OpenPort"), true, api.OpenPort);
    f(std::string_view("ClosePort"), true, api.ClosePort);
    f(std::string_view("SetBaudrate"), true, api.SetBaudrate);
    f(std::string_view("SetTimeOutOffset"), true, api.SetTimeOutOffset);
    f(std::string_view("Active"), true, api.Active);
    f(std::string_view("TxPacket"), true, api.TxPacket);
    f(std::string_view("RxPacket"), true, api.RxPacket);
    f(std::string_view("ReadByteData"), true, api.ReadByteData);
    f(std::string_view("WriteByteData"), true, api.WriteByteData);
    f(std::string_view("ReadWordData"), true, api.ReadWordData);
    f(std::string_view("WriteWordData"), true, api.WriteWordData);
    f(std::string_view("ReadBlockData"), true, api.ReadBlockData);
    f(std::string_view("WriteBlockData"), true, api.WriteBlockData);
    f(std::string_view("Ping"), true, api.Ping);
    f(std::string_view("Ping2"), false, api.Ping2);
    f(std::string_view("WriteSyncData"), true, api.WriteSyncData);
    f(std::string_view("Reset"), false, api.Reset);
}

// Decided by the build: a 32-bit server can only load 32-bit drivers; the
// extension of the system's libraries comes from CMake (".so", ".dll").
inline constexpr std::string_view kDriverFileSuffix =
    sizeof(void*) == 8 ? "_x64" DBS_LIBRARY_EXTENSION : "_x32" DBS_LIBRARY_EXTENSION;

// The library file of base name `base`, exactly as passed plus the suffix.
std::string DriverFileName(std::string_view base);

// Removes blanks and control characters at both ends.
std::string TrimDriverName(std::string_view name);

// Remembers the trimmed names, then loads the library of the untrimmed
// `base` and looks up each entry as the untrimmed `prefix` + name. True
// when the library loaded and every entry but Ping2 and Reset was found.
// When the library loaded but an entry is missing it stays loaded with the
// entries it has, and IsDriverBound() answers true until UnloadDriver().
// A library still bound from before is released first.
bool BindDriver(std::string_view base, std::string_view prefix);

// Releases the library, if any, and clears every entry; the names stay.
void UnloadDriver();

// True while a library is loaded, whether or not its bind succeeded.
bool IsDriverBound();
