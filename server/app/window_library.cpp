#include <cstdio>
#include <string>

#include "library_loader.h"
#include "program_path.h"
#include "window_run.h"

namespace {

// "/usr/bin or /usr/lib/dbserver": where the window library was looked for.
std::string SearchedFolders() {
    std::string text;
    const auto folders = platform::ProgramLibraryFolders();
    for (std::size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i].string();
    return text.empty() ? "no folder" : text;
}

bool Installed() {
    for (const auto& folder : platform::ProgramLibraryFolders()) {
        std::error_code error;
        if (std::filesystem::exists(folder / kWindowLibrary, error)) return true;
    }
    return false;
}

}  // namespace

int RunWindow(int argc, char** argv, const TWindowRunOptions& options, platform::TTerminationSignals& termination,
              const platform::TSingleInstance& instance) {
    if (!Installed()) {
        std::fprintf(stderr,
                     "dbserver: the window part is not installed (no %s in %s; the package dbserver-gui has it); "
                     "dbserver --headless runs without it\n",
                     kWindowLibrary, SearchedFolders().c_str());
        return 1;
    }
    // Never unloaded: Qt's libraries, which it brings in, leave handlers and
    // memory behind that the end of the process still reaches.
    const platform::TLibraryHandle window =
        platform::TLibraryHandle::Load(kWindowLibrary, platform::TLibraryHandle::TUnload::Never);
    const auto entry = reinterpret_cast<TRunWindowEntry>(window.Symbol(kWindowEntry));
    if (entry == nullptr) {
        const std::string why =
            window.IsLoaded() ? std::string(kWindowLibrary) + " has no " + kWindowEntry : window.Error();
        std::fprintf(stderr, "dbserver: the window part cannot be loaded (%s); dbserver --headless runs without it\n",
                     why.c_str());
        return 1;
    }
    return entry(argc, argv, options, termination, instance);
}

bool BuildHasWindow() { return true; }
