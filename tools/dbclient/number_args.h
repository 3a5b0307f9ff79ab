#pragma once
// The numbers of dbclient's command line, read strictly.

#include <string>
#include <string_view>
#include <vector>

// The whole text reads as a floating-point number ("inf" and "nan" too);
// an empty text does not.
bool IsNumberText(std::string_view text);

// The command line parser takes a word that begins with '-' and a letter or
// a point ("-inf", "-.5") for an option. Such numbers come back in a
// spelling that it takes for a value and that reads as the same number
// ("-1e99999", "-0.5"); every other word comes back as it was.
std::vector<std::string> NumbersAsValues(std::vector<std::string> args);
