// The library as the server loads it: by file, its entry points by name;
// unloading it closes the ports left open. Not linked against the library,
// so that unloading really unloads it.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "dbserver/driver.h"
#include "krs_sim.h"

namespace {

// Descriptors of this process open on `device`.
int DescriptorsOn(const std::string& device) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == device) ++count;
    }
    return count;
}

TEST(Unload, EntryPointsByNameAndPortsClosedOnUnload) {
    krs_sim::TKrsSim sim({.ids = {1}});
    void* library = dlopen(OSPREY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* entry : {"OpenPort", "ClosePort", "SetBaudrate", "SetTimeOutOffset", "SetEchoCancel", "Active",
                              "TxPacket", "RxPacket", "ReadByteData", "WriteByteData", "ReadWordData", "WriteWordData",
                              "ReadBlockData", "WriteBlockData", "Ping", "WriteSyncData"}) {
        EXPECT_NE(dlsym(library, (std::string("KRS_") + entry).c_str()), nullptr) << entry;
    }
    EXPECT_NE(dlsym(library, "GetQueryPerformanceCounter"), nullptr);

    const auto openPort = reinterpret_cast<TDrvOpenPort>(dlsym(library, "KRS_OpenPort"));
    const auto ping = reinterpret_cast<TDrvPing>(dlsym(library, "KRS_Ping"));
    ASSERT_NE(openPort, nullptr);
    ASSERT_NE(ping, nullptr);
    const int before = DescriptorsOn(sim.DevicePath());
    const TDrvHandle handle = openPort(sim.DevicePath().c_str(), 115200);
    ASSERT_NE(handle, 0u);
    TDrvStatus status = 0;
    EXPECT_EQ(ping(handle, 1, &status), 1);
    EXPECT_EQ(DescriptorsOn(sim.DevicePath()), before + 1);

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(OSPREY_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    EXPECT_EQ(DescriptorsOn(sim.DevicePath()), before);
}

}  // namespace
