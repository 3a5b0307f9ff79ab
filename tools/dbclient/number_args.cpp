#include "number_args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the digits at the start of `text`.
std::size_t Digits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && IsDigit(text[n])) ++n;
    return n;
}

bool IsWord(std::string_view text, const char* word) {
    const std::string copy(text);
    return strcasecmp(copy.c_str(), word) == 0;
}

// The form alone, before anything converts it.
bool HasNumberForm(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (IsWord(text, "inf") || IsWord(text, "infinity") || IsWord(text, "nan")) return true;
    const std::size_t whole = Digits(text);
    text.remove_prefix(whole);
    std::size_t fraction = 0;
    if (!text.empty() && text[0] == '.') {
        text.remove_prefix(1);
        fraction = Digits(text);
        text.remove_prefix(fraction);
    }
    if (whole + fraction == 0) return false;
    if (!text.empty() && (text[0] == 'e' || text[0] == 'E')) {
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
        const std::size_t exponent = Digits(text);
        if (exponent == 0) return false;
        text.remove_prefix(exponent);
    }
    return text.empty();
}

// A text with a digit other than 0 before its exponent reads as 0 only
// when it is too small for a double.
bool UnderflowsToZero(std::string_view text) {
    const std::string copy(text);
    errno = 0;
    const double value = std::strtod(copy.c_str(), nullptr);
    if (value != 0 || errno != ERANGE) return false;
    for (const char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

}  // namespace

std::string NumberProblem(std::string_view text) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    if (!HasNumberForm(text)) return quoted + " is not a number";
    if (UnderflowsToZero(text)) return quoted + " is too small a number: it would be taken for 0";
    return {};
}

bool IsNumberText(std::string_view text) { return NumberProblem(text).empty(); }

std::vector<std::string> NumbersAsValues(std::vector<std::string> args) {
    for (std::string& arg : args) {
        const bool optionLike = arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && (arg[1] < '0' || arg[1] > '9');
        if (!optionLike || !IsNumberText(arg)) continue;
        const double value = std::strtod(arg.c_str(), nullptr);
        if (arg[1] == '.') {
            arg.insert(1, "0");
        } else if (std::isinf(value)) {
            arg = "-1e99999";  // beyond every floating-point type: minus infinity
        } else {
            arg = "nan";  // a NaN's sign means nothing
        }
    }
    return args;
}

std::optional<double> ParseNumber(std::string_view text) {
    if (!IsNumberText(text)) return std::nullopt;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}
