#include "number_args.h"

#include <cmath>
#include <cstdlib>

bool IsNumberText(std::string_view text) {
    if (text.empty()) return false;
    const std::string copy(text);
    char* end = nullptr;
    static_cast<void>(std::strtod(copy.c_str(), &end));
    return end == copy.c_str() + copy.size();
}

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
