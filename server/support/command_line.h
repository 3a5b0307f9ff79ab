#pragma once
// What the command lines of dbserver, dbclient, krs-sim and RosterPad share:
// one set of exit codes, a parse that ends a wrong command line with its
// reason and code 2, and checks of numbers that say in words what is wanted
// (the parser's own say "Value x not in range 0.000000 to 1.79e308").

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Scripts and service managers read these.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // the run failed; the reason is on standard error
inline constexpr int kExitUsage = 2;   // a wrong command line

// Parses `words` (the arguments after the program's name). nullopt: go on;
// else the exit code to end with: 0 after --help or --version (printed),
// kExitUsage after a wrong command line, whose reason is on standard error
// after the program's name.
std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string>& words);
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

// Ends a wrong command line found after the parse: the reason on standard
// error as the parse would give it; kExitUsage.
int UsageError(const CLI::App& app, const std::string& reason);

// The parser's words for arguments that no option or command takes, in
// their order.
std::string NotExpectedText(const std::vector<std::string>& words);

// A whole decimal number from `low` to `high`; else the reason says
// `wanted` ("a positive number of bits per second") and the text.
CLI::Validator WholeNumberIn(long long low, long long high, std::string wanted);

// The value of a whole decimal number text within [low, high]: digits with
// an optional minus sign, no blanks, no "0x", no "+".
std::optional<long long> WholeNumberOf(std::string_view text, long long low, long long high);

// Qt's own options, which a window program passes on to Qt (-platform NAME,
// -reverse, ...): the words of `extras` that are none of them, in order.
std::vector<std::string> NotWindowOptions(const std::vector<std::string>& extras);
