#pragma once
// The numbers of dbclient's command line, read strictly. A client of the
// block reads what a person typed the same way (the Python package does):
// the whole text is the number, with no blank before or after it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A decimal floating-point number: an optional sign, digits with an
// optional point, an optional exponent; or "inf", "infinity" or "nan" in any
// case, with an optional sign. No blanks, no hexadecimal, and no number so
// small that it would read as 0 ("1e-400"). An empty text is no number.
bool IsNumberText(std::string_view text);

// Why `text` is no such number, as dbclient says it; empty when it is one.
std::string NumberProblem(std::string_view text);

// The command line parser takes a word that begins with '-' and a letter or
// a point ("-inf", "-.5") for an option. Such numbers come back in a
// spelling that it takes for a value and that reads as the same number
// ("-1e99999", "-0.5"); every other word comes back as it was.
std::vector<std::string> NumbersAsValues(std::vector<std::string> args);

// The finite number that `text` spells by IsNumberText's rule; nullopt for
// any other text, infinities, NaN and a number too large for a double.
std::optional<double> ParseNumber(std::string_view text);
