#pragma once
// One arbitrary input through everything that reads a target file: parse,
// outline, the editor's read, the server's read and its configuration
// loading, and the editor's save read back. Shared by the fuzz target and
// the test that replays its corpus.

#include <filesystem>
#include <string>
#include <string_view>

// What went wrong with `data`, or the empty text when every check held.
// `scratch` is a folder for the file that the configuration loading reads.
std::string CheckTargetFileInput(std::string_view data, const std::filesystem::path& scratch);
