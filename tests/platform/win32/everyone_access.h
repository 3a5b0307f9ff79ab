#pragma once
// Widens the access list of a file or folder, as another program or an
// administrator may have done.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include <aclapi.h>

// Gives everyone `rights` on `path`, beside what its list has.
inline void AllowEveryone(const std::filesystem::path& path, DWORD rights) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                    nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    wchar_t everyone[] = L"EVERYONE";
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = everyone;
    PACL widened = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &entry, list, &widened), static_cast<DWORD>(ERROR_SUCCESS));
    std::wstring name = path.wstring();
    const DWORD set = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            widened, nullptr);
    LocalFree(widened);
    LocalFree(descriptor);
    ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
}
