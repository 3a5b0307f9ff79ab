#pragma once
// Replacing a file's contents so that readers and a crash only ever see the
// old or the new whole file.

#include <filesystem>
#include <string_view>

namespace platform {

// Where a symbolic link at the path may lead for its target to be replaced.
enum class TLinkTargets {
    Anywhere,
    // Only to a file in the link's own folder: a link planted towards a
    // file elsewhere must not make us overwrite that file.
    SameFolder,
};

// Writes `contents` to a new file beside `path`, flushes it to the disk and
// renames it over `path` (through a symbolic link, its target is replaced).
// An existing file keeps its permission bits. False when any step fails;
// the file at `path` is then as it was.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view contents,
                         TLinkTargets links = TLinkTargets::Anywhere);

}  // namespace platform
