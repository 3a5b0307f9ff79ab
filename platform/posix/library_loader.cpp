#include "library_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <utility>

#include "owner_check.h"
#include "program_path.h"

namespace platform {

namespace {

// The file a load of the bare name `fileName` takes: the first of the
// program's own library folders that has it; empty when none has.
std::filesystem::path FileToLoad(const std::string& fileName) {
    for (const auto& folder : ProgramLibraryFolders()) {
        std::error_code error;
        const auto candidate = folder / fileName;
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return {};
}

std::string FolderList() {
    std::string list;
    for (const auto& folder : ProgramLibraryFolders()) list += (list.empty() ? "" : ", ") + folder.string();
    return list.empty() ? "none" : list;
}

}  // namespace

TLibraryHandle TLibraryHandle::Load(const std::string& fileName, TUnload unload) {
    TLibraryHandle library;
    // A bare name is looked up in the program's own folders alone, and the
    // file found is opened by its full path: the system's search would take
    // LD_LIBRARY_PATH too, where an empty entry means the current folder.
    // Loading runs the library's code at once: one that others could have
    // planted or changed is refused before it is opened.
    std::filesystem::path file = fileName;
    if (fileName.find('/') == std::string::npos) {
        file = FileToLoad(fileName);
        if (file.empty()) {
            library.error_ = fileName + ": not found in the program's library folders (" + FolderList() + ")";
            return library;
        }
    }
    if (const std::string reason = FileOthersCanChange(file); !reason.empty()) {
        library.error_ = file.string() + ": " + reason;
        return library;
    }
    const int stays = unload == TUnload::Never ? RTLD_NODELETE : 0;
    library.handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | stays);
    if (library.handle_ == nullptr) {
        const char* error = dlerror();
        library.error_ = error != nullptr ? error : "cannot load " + fileName;
    }
    return library;
}

void* TLibraryHandle::Symbol(const std::string& name) const {
    if (handle_ == nullptr) return nullptr;
    return dlsym(handle_, name.c_str());
}

std::filesystem::path TLibraryHandle::Path() const {
    if (handle_ == nullptr) return {};
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
    return map->l_name;
}

void TLibraryHandle::Release() {
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace platform
