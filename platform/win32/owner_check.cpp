#include "owner_check.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "win_handles.h"

// After <windows.h> (win_handles.h), which they need before them.
#include <aclapi.h>
#include <sddl.h>

// Who may change a file or folder on Windows is in its access list: an
// entry that allows a change (write, add, delete, a new access list or
// owner) to anyone but this user, the system, the administrators or the
// installer service makes it changeable by others, and so does an owner
// other than those.

namespace platform {

namespace {

constexpr DWORD kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The accounts besides this user that may change anything anyway.
constexpr std::wstring_view kTrustedSids[] = {
    L"S-1-5-18",      // the local system
    L"S-1-5-32-544",  // the administrators
    L"S-1-3-0",       // the creator owner: stands for the owner, checked apart
    L"S-1-3-4",       // the owner's rights: the same
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // the installer service
};

// The SID's text form ("S-1-5-18"); empty when it has none.
std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return {};
    std::wstring result(text);
    LocalFree(text);
    return result;
}

// The accounts that may change what this process relies on.
class TTrust {
public:
    TTrust() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> user(size);
        if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size))
            me_ = SidText(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
        CloseHandle(token);
    }

    bool Trusted(PSID sid) const {
        const std::wstring text = SidText(sid);
        if (text.empty()) return false;
        return text == me_ ||
               std::find(std::begin(kTrustedSids), std::end(kTrustedSids), text) != std::end(kTrustedSids);
    }

private:
    std::wstring me_;
};

// The account's name ("Everyone", "BUILTIN\Users"), else its SID.
std::string AccountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        const std::wstring account = domainLength > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
        return win32::Narrow(account);
    }
    const std::wstring text = SidText(sid);
    return text.empty() ? "an unknown account" : win32::Narrow(text);
}

// Empty when only trusted accounts can change `path`; otherwise why not,
// without its name ("can be changed by other users (Everyone)").
std::string OthersCanChange(const std::filesystem::path& path) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result =
        GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &list, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) return "has an access list that cannot be read: " + win32::ErrorText(result);
    const TTrust trust;
    std::string reason;
    if (owner != nullptr && !trust.Trusted(owner)) {
        reason = "belongs to another user (" + AccountName(owner) + ")";
    } else if (list == nullptr) {
        reason = "has no access list, so anyone can change it";
    } else {
        for (DWORD index = 0; index < list->AceCount && reason.empty(); ++index) {
            void* entry = nullptr;
            if (!GetAce(list, index, &entry)) continue;
            const auto* header = static_cast<const ACE_HEADER*>(entry);
            // Entries only for what is made inside do not apply here.
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            PSID sid = &allowed->SidStart;
            if ((allowed->Mask & kChangeRights) != 0 && !trust.Trusted(sid))
                reason = "can be changed by other users (" + AccountName(sid) + ")";
        }
    }
    LocalFree(descriptor);
    return reason;
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

std::string FolderOthersCanChange(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return "folder " + folder.string() + " is missing";
    const std::string reason = OthersCanChange(folder);
    return reason.empty() ? reason : "folder " + folder.string() + " " + reason;
}

std::string FileOthersCanChange(const std::filesystem::path& file) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (std::string reason = FolderOthersCanChange(folder); !reason.empty()) return reason;
    // The file's own list may let others change it where the folder's does not.
    return Exists(file) ? OthersCanChange(file) : std::string();
}

}  // namespace platform
