#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace {

// Qt's options that take the next word as their value, and those that take
// none; either may also come as -name=value.
constexpr std::string_view kQtValueOptions[] = {"-platform",
                                                "-platformpluginpath",
                                                "-platformtheme",
                                                "-plugin",
                                                "-qmljsdebugger",
                                                "-qwindowgeometry",
                                                "-qwindowtitle",
                                                "-qwindowicon",
                                                "-display",
                                                "-geometry",
                                                "-style",
                                                "-stylesheet",
                                                "-session",
                                                "-name",
                                                "-title",
                                                "-visual",
                                                "-fn",
                                                "-font",
                                                "-bg",
                                                "-background",
                                                "-fg",
                                                "-foreground",
                                                "-btn",
                                                "-button",
                                                "-im",
                                                "-inputstyle",
                                                "-ncols"};
constexpr std::string_view kQtFlags[] = {"-reverse", "-widgetcount", "-nograb",     "-dograb",
                                         "-sync",    "-cmap",        "-testability"};

bool IsOneOf(std::string_view word, const auto& names) {
    return std::find(std::begin(names), std::end(names), word) != std::end(names);
}

std::string ProgramName(const CLI::App& app) {
    const CLI::App* top = &app;
    while (top->get_parent() != nullptr) top = top->get_parent();
    std::string name = top->get_name();
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (name.size() > 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
    return name;
}

std::string Reason(const CLI::App& app, const std::string& reason) {
    return ProgramName(app) + ": " + reason + "\n" + "Run with --help for more information.\n";
}

// The parser checks what is required before it looks at what it did not
// take, and "--ids is required" or "A subcommand is required" would hide
// the misspelt word: that word is the reason.
std::optional<std::string> NotTaken(const CLI::App& app) {
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
    const std::vector<std::string> words = at->remaining();
    if (words.empty()) return std::nullopt;
    const auto commands = at->get_subcommands([](const CLI::App*) { return true; });
    if (commands.empty() || words.front().starts_with("-")) return NotExpectedText(words);
    std::string names;
    for (const CLI::App* command : commands) names += (names.empty() ? "" : ", ") + command->get_name();
    return "no command \"" + words.front() + "\" (the commands: " + names + ")";
}

int Ended(CLI::App& app, const CLI::ParseError& error) {
    const std::string name = error.get_name();
    if (name == "CallForHelp" || name == "CallForAllHelp" || name == "CallForVersion") {
        app.exit(error);
        return kExitDone;
    }
    const auto notTaken = name == "RequiredError" ? NotTaken(app) : std::nullopt;
    std::cerr << Reason(app, notTaken ? *notTaken : std::string(error.what())) << std::flush;
    return kExitUsage;
}

}  // namespace

std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string>& words) {
    try {
        // The parser takes its words last first.
        app.parse(std::vector<std::string>(words.rbegin(), words.rend()));
    } catch (const CLI::ParseError& error) {
        return Ended(app, error);
    }
    return std::nullopt;
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    if (argc > 0) app.name(argv[0]);
    return ParseCommandLine(app, std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

int UsageError(const CLI::App& app, const std::string& reason) {
    std::cerr << Reason(app, reason) << std::flush;
    return kExitUsage;
}

std::string NotExpectedText(const std::vector<std::string>& words) {
    std::string text =
        words.size() > 1 ? "The following arguments were not expected:" : "The following argument was not expected:";
    for (const std::string& word : words) text += " " + word;
    return text;
}

std::optional<long long> WholeNumberOf(std::string_view text, long long low, long long high) {
    long long value = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || text[0] == '+') return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

CLI::Validator WholeNumberIn(long long low, long long high, std::string wanted) {
    return CLI::Validator(
        [low, high, wanted](std::string& text) {
            return WholeNumberOf(text, low, high) ? std::string() : wanted + ", not \"" + text + "\"";
        },
        "");
}

std::vector<std::string> NotWindowOptions(const std::vector<std::string>& extras) {
    std::vector<std::string> unknown;
    for (std::size_t i = 0; i < extras.size(); ++i) {
        const std::string& word = extras[i];
        const std::string_view name = std::string_view(word).substr(0, word.find('='));
        if (IsOneOf(name, kQtFlags)) continue;
        if (IsOneOf(name, kQtValueOptions)) {
            // Its value is the next word unless it came as -name=value.
            if (name.size() == word.size() && i + 1 < extras.size()) ++i;
            continue;
        }
        unknown.push_back(word);
    }
    return unknown;
}
