#pragma once
// One arbitrary input as the contents of a settings file, through the INI
// file class and every typed read of TIniGT, then a write and a section
// erase whose effects are checked line by line. Shared by the fuzz target
// and the test that replays its corpus.

#include <filesystem>
#include <string>
#include <string_view>

// What went wrong with `data`, or the empty text when every check held.
// `scratch` is a folder for the settings file.
std::string CheckIniFileInput(std::string_view data, const std::filesystem::path& scratch);
