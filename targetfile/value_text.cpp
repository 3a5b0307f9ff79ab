#include "value_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

template <typename T>
std::optional<T> WholeText(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || last != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int32_t> TryIntegerOfText(std::string_view text) { return WholeText<std::int32_t>(text); }

std::optional<double> TryRealOfText(std::string_view text) {
    const auto value = WholeText<double>(text);
    // "inf" and "nan" would reach the exchange threads as a gain that turns
    // every angle into garbage; they are not numbers of the file format.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::int32_t IntegerOfText(std::string_view text) {
    if (const auto value = TryIntegerOfText(text)) return *value;
    throw TTargetFileError("'" + ExcerptOf(text) + "' is not a valid integer value");
}

double RealOfText(std::string_view text) {
    if (const auto value = TryRealOfText(text)) return *value;
    throw TTargetFileError("'" + ExcerptOf(text) + "' is not a valid floating point value");
}

std::string GainText(double value) {
    char buffer[400];  // room for the largest double in fixed notation
    const auto [last, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error != std::errc()) return {};
    return std::string(buffer, last);
}

std::string ExcerptOf(std::string_view text) {
    constexpr std::size_t kLength = 200;
    if (text.size() <= kLength) return std::string(text);
    std::size_t end = kLength;
    // Back to the first byte of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "...";
}
