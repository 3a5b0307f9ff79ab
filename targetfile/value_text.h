#pragma once
// Numbers in target files: decimal text with "." as the decimal separator,
// whatever the user's locale, so a file reads the same on every machine.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A target file that cannot be read on: not well-formed, a missing element
// that a value is taken from, or a text that is not the number it must be.
class TTargetFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole text as a 32-bit decimal integer with an optional leading "-";
// nothing else (no blanks, no "+", no other base).
std::optional<std::int32_t> TryIntegerOfText(std::string_view text);
// The whole text as a finite real in plain or exponent notation.
std::optional<double> TryRealOfText(std::string_view text);

// As above; a text that is not one throws TTargetFileError naming it.
std::int32_t IntegerOfText(std::string_view text);
double RealOfText(std::string_view text);

// A value as a log line or message quotes it: its first 200 bytes, cut
// before a UTF-8 character that would not fit, and "..." when it was cut.
// A file's value can be megabytes long; its log line must not be.
std::string ExcerptOf(std::string_view text);

// A gain as the editor shows and writes it: six digits after the point.
std::string GainText(double value);
