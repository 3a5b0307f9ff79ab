// The loader against the real osprey DLL: it binds the plain names, and on
// 32-bit Windows the stdcall names the DLL exports as well (_Name@N) lead to
// the same entries, so a loader that binds either gets the same driver.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "driver_api.h"
#include "library_loader.h"
#include "program_path.h"

namespace {

namespace fs = std::filesystem;

// The bytes a stdcall entry takes off the stack: each argument in a slot of
// at least 4 bytes.
template <typename R, typename... TArgs>
constexpr std::size_t StdcallArgumentBytes(R(DBS_DRIVER_CALL*)(TArgs...)) {
    return (std::size_t{0} + ... + ((sizeof(TArgs) + 3) / 4 * 4));
}

// The counts of the 32-bit driver's stdcall names (24 for TxPacket).
constexpr bool kStdcallNames = sizeof(void*) == 4;
static_assert(!kStdcallNames || StdcallArgumentBytes(TDrvTxPacket{}) == 24);
static_assert(!kStdcallNames || StdcallArgumentBytes(TDrvPing{}) == 12);
static_assert(StdcallArgumentBytes(TDrvReset{}) == 0);

// osprey under its loader name beside the program while it lives.
class TOspreyBeside {
public:
    TOspreyBeside() : file_(platform::ProgramFolder() / DriverFileName("osprey")) {
        fs::copy_file(OSPREY_LIBRARY, file_, fs::copy_options::overwrite_existing);
    }
    ~TOspreyBeside() {
        UnloadDriver();
        fs::remove(file_);
    }

private:
    fs::path file_;
};

TEST(Win32DriverApi, OspreyBindsByPlainNamesAndItsStdcallNamesLeadToTheSameEntries) {
    const TOspreyBeside osprey;
    ASSERT_TRUE(BindDriver("osprey", "KRS_"));

    int bound = 0;
    ForEachDriverEntry(DriverApi, [&](std::string_view name, bool required, auto& entry) {
        if (entry == nullptr) {
            EXPECT_FALSE(required) << name;
            return;
        }
        ++bound;
        if (!kStdcallNames) return;
        const std::string stdcall_name =
            "_KRS_" + std::string(name) + "@" + std::to_string(StdcallArgumentBytes(entry));
        EXPECT_EQ(DriverApi.hModule.Symbol(stdcall_name), reinterpret_cast<void*>(entry)) << stdcall_name;
    });
    EXPECT_EQ(bound, 15);
}

}  // namespace
