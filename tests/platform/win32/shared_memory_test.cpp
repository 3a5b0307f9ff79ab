// The named block under the Windows API: a second creator learns that the
// block already exists and sees the first one's bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <windows.h>

#include "shared_memory.h"

namespace {

std::string UniqueName(const char* what) {
    return std::string("Local\\dbserver-test-") + what + "-" + std::to_string(GetCurrentProcessId());
}

TEST(Win32SharedMemory, SecondCreateFindsTheBlockAndItsContents) {
    const std::string name = UniqueName("twice");
    constexpr std::size_t kSize = 4096;
    platform::TSharedMemoryHandle first = platform::CreateOrOpenSharedMemory(name, kSize);
    ASSERT_NE(first.handle, -1) << first.error;
    EXPECT_FALSE(first.existed);
    void* first_view = platform::MapSharedMemory(first.handle, kSize);
    ASSERT_NE(first_view, nullptr);
    std::memcpy(first_view, "written first", 14);

    platform::TSharedMemoryHandle second = platform::CreateOrOpenSharedMemory(name, kSize);
    ASSERT_NE(second.handle, -1) << second.error;
    EXPECT_TRUE(second.existed);
    void* second_view = platform::MapSharedMemory(second.handle, kSize);
    ASSERT_NE(second_view, nullptr);
    EXPECT_STREQ(static_cast<const char*>(second_view), "written first");

    platform::UnmapSharedMemory(second_view, kSize);
    platform::CloseSharedMemory(second.handle);
    platform::UnmapSharedMemory(first_view, kSize);
    platform::CloseSharedMemory(first.handle);
}

TEST(Win32SharedMemory, TheBlockIsGoneWithItsLastHandleAndOpenFails) {
    const std::string name = UniqueName("gone");
    platform::TSharedMemoryHandle made = platform::CreateOrOpenSharedMemory(name, 4096);
    ASSERT_NE(made.handle, -1);
    platform::TSharedMemoryHandle opened = platform::OpenSharedMemory(name, 4096);
    EXPECT_NE(opened.handle, -1);
    EXPECT_TRUE(opened.existed);
    platform::CloseSharedMemory(opened.handle);
    platform::CloseSharedMemory(made.handle);

    const platform::TSharedMemoryHandle after = platform::OpenSharedMemory(name, 4096);
    EXPECT_EQ(after.handle, -1);
    EXPECT_NE(after.error, 0);
}

}  // namespace
