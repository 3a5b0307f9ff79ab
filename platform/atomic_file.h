#pragma once
// Replacing a file's contents so that readers and a crash only ever see the
// old or the new whole file.

#include <filesystem>
#include <string_view>

namespace platform {

// Writes `contents` to a new file beside `path`, flushes it to the disk and
// renames it over `path` (through a symbolic link, its target is replaced).
// An existing file keeps its permission bits. False when any step fails;
// the file at `path` is then as it was.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view contents);

}  // namespace platform
