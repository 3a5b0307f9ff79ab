#pragma once
// JSON texts of the programs' machine-readable output.

#include <string>
#include <string_view>

// `text` as a JSON string, quotes included; UTF-8 stands as it is.
std::string JsonString(std::string_view text);

// The shortest text that reads back as the same double; "null" for a NaN or
// an infinity, which JSON cannot spell.
std::string JsonNumber(double value);
