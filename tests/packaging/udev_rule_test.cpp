// The udev rule for serial adapters: every line is a rule udev can read,
// and applied to the events of a few devices it sets what it should and
// touches nothing else. The udev of Debian 12 has no `udevadm verify`, so
// the syntax is checked here; the effects are worked out with udev's
// matching rules for the keys the file uses (a glob per alternative of a
// value split at '|').

#include <fnmatch.h>
#include <grp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TTerm {
    std::string key;
    std::string attribute;  // the name in braces, as in ATTR{latency_timer}
    std::string op;
    std::string value;
};

using TRule = std::vector<TTerm>;

struct TParsed {
    std::vector<TRule> rules;
    std::vector<std::string> errors;
};

// udev's keys: those that only match, those that only assign, those that do
// both, and those that carry an attribute name in braces.
const std::set<std::string> kMatchOnly{"ACTION", "DEVPATH", "KERNEL", "KERNELS", "SUBSYSTEMS", "DRIVER", "DRIVERS",
                                       "ATTRS",  "TAGS",    "TEST",   "PROGRAM", "RESULT",     "CONST",  "SUBSYSTEM"};
const std::set<std::string> kAssignOnly{"OWNER", "GROUP", "MODE",   "SECLABEL", "RUN",
                                        "LABEL", "GOTO",  "IMPORT", "OPTIONS"};
const std::set<std::string> kBoth{"NAME", "SYMLINK", "ATTR", "SYSCTL", "ENV", "TAG"};
const std::set<std::string> kWithAttribute{"ATTR", "ATTRS",  "SYSCTL",   "ENV",  "TEST",
                                           "RUN",  "IMPORT", "SECLABEL", "CONST"};

bool IsMatch(const std::string& op) { return op == "==" || op == "!="; }

// One term at `at` of `line`: KEY[{attr}] OP "value".
bool ParseTerm(const std::string& line, std::size_t& at, TTerm& term, std::string& error) {
    std::size_t end = at;
    while (end < line.size() && (std::isupper(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
    term.key = line.substr(at, end - at);
    if (term.key.empty()) {
        error = "no key at column " + std::to_string(at + 1);
        return false;
    }
    at = end;
    if (at < line.size() && line[at] == '{') {
        const std::size_t close = line.find('}', at);
        if (close == std::string::npos) {
            error = term.key + ": no closing brace";
            return false;
        }
        term.attribute = line.substr(at + 1, close - at - 1);
        at = close + 1;
    }
    for (const char* op : {"==", "!=", "+=", "-=", ":=", "="}) {
        if (line.compare(at, std::char_traits<char>::length(op), op) == 0) {
            term.op = op;
            break;
        }
    }
    if (term.op.empty()) {
        error = term.key + ": no operator";
        return false;
    }
    at += term.op.size();
    if (at >= line.size() || line[at] != '"') {
        error = term.key + ": the value is not in double quotes";
        return false;
    }
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string::npos) {
        error = term.key + ": no closing quote";
        return false;
    }
    term.value = line.substr(at + 1, close - at - 1);
    at = close + 1;

    const bool known = kMatchOnly.contains(term.key) || kAssignOnly.contains(term.key) || kBoth.contains(term.key);
    if (!known) {
        error = "unknown key " + term.key;
    } else if (kWithAttribute.contains(term.key) == term.attribute.empty()) {
        error = term.key + (term.attribute.empty() ? " needs an attribute name in braces" : " takes no braces");
    } else if (IsMatch(term.op) && kAssignOnly.contains(term.key)) {
        error = term.key + " cannot be matched";
    } else if (!IsMatch(term.op) && kMatchOnly.contains(term.key)) {
        error = term.key + " cannot be assigned";
    } else if (term.key == "GROUP" && getgrnam(term.value.c_str()) == nullptr) {
        error = "no group " + term.value;
    }
    return error.empty();
}

TParsed ParseRules(std::istream& in) {
    TParsed parsed;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        if (line.back() == '\\') {
            parsed.errors.push_back("line " + std::to_string(number) + ": continued lines are not used here");
            continue;
        }
        TRule rule;
        std::size_t at = first;
        std::string error;
        while (error.empty()) {
            TTerm term;
            if (!ParseTerm(line, at, term, error)) break;
            rule.push_back(term);
            while (at < line.size() && line[at] == ' ') ++at;
            if (at == line.size()) break;
            if (line[at] != ',') {
                error = "a comma wanted after " + term.key;
                break;
            }
            ++at;
            while (at < line.size() && line[at] == ' ') ++at;
        }
        if (error.empty() && std::none_of(rule.begin(), rule.end(), [](const TTerm& t) { return !IsMatch(t.op); })) {
            error = "the rule assigns nothing";
        }
        if (!error.empty()) {
            parsed.errors.push_back("line " + std::to_string(number) + ": " + error);
        } else {
            parsed.rules.push_back(rule);
        }
    }
    return parsed;
}

TParsed ParseRuleFile() {
    std::ifstream in(UDEV_RULE_FILE);
    EXPECT_TRUE(in) << UDEV_RULE_FILE;
    return ParseRules(in);
}

TParsed ParseText(const std::string& text) {
    std::istringstream in(text);
    return ParseRules(in);
}

// What an event carries that the rules look at.
struct TEvent {
    std::string action;
    std::string subsystem;
    std::string kernel;
    std::string driver;
};

bool MatchesPattern(const std::string& pattern, const std::string& text) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = pattern.find('|', from);
        const std::string one = pattern.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (fnmatch(one.c_str(), text.c_str(), 0) == 0) return true;
        if (bar == std::string::npos) return false;
        from = bar + 1;
    }
}

// The assignments of every rule that matches `event`, as "KEY" or
// "KEY{attribute}" to value.
std::map<std::string, std::string> Apply(const std::vector<TRule>& rules, const TEvent& event) {
    const std::map<std::string, std::string> fields{
        {"ACTION", event.action}, {"SUBSYSTEM", event.subsystem}, {"KERNEL", event.kernel}, {"DRIVER", event.driver}};
    std::map<std::string, std::string> assigned;
    for (const TRule& rule : rules) {
        bool matches = true;
        std::map<std::string, std::string> sets;
        for (const TTerm& term : rule) {
            if (IsMatch(term.op)) {
                const auto field = fields.find(term.key);
                if (field == fields.end()) {
                    ADD_FAILURE() << "this test cannot match " << term.key << "; teach it";
                    return {};
                }
                matches = matches && MatchesPattern(term.value, field->second) == (term.op == "==");
            } else {
                sets[term.attribute.empty() ? term.key : term.key + "{" + term.attribute + "}"] = term.value;
            }
        }
        if (matches) assigned.insert(sets.begin(), sets.end());
    }
    return assigned;
}

TEST(UdevRule, EveryLineIsARuleUdevReads) {
    const TParsed parsed = ParseRuleFile();
    for (const std::string& error : parsed.errors) ADD_FAILURE() << error;
    EXPECT_FALSE(parsed.rules.empty());
}

TEST(UdevRule, TheSyntaxCheckRefusesWhatUdevWouldNot) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"(SUBSYSTEM="tty", GROUP="dialout")", "SUBSYSTEM cannot be assigned"},
        {R"(KERNEL=="ttyUSB*", GROUP=="dialout")", "GROUP cannot be matched"},
        {R"(SUBSYSTEMS=="usb", ATTR="1")", "ATTR needs an attribute name in braces"},
        {R"(SUBSYSTEM=="tty", GRUOP="dialout")", "unknown key GRUOP"},
        {R"(SUBSYSTEM=="tty" GROUP="dialout")", "a comma wanted after SUBSYSTEM"},
        {R"(SUBSYSTEM=="tty", MODE=0660)", "MODE: the value is not in double quotes"},
        {R"(SUBSYSTEM=="tty", GROUP="no-such-group-here")", "no group no-such-group-here"},
        {R"(SUBSYSTEM=="tty", KERNEL=="ttyUSB*")", "the rule assigns nothing"},
    };
    for (const auto& [text, error] : cases) {
        const TParsed parsed = ParseText(text + "\n");
        ASSERT_EQ(parsed.errors.size(), 1u) << text;
        EXPECT_EQ(parsed.errors[0], "line 1: " + error) << text;
    }
}

TEST(UdevRule, SetsTheLatencyOfFtdiAdaptersAndGivesUsbSerialPortsToDialout) {
    const TParsed parsed = ParseRuleFile();
    using TSets = std::map<std::string, std::string>;
    const TSets latency{{"ATTR{latency_timer}", "1"}};
    const TSets dialout{{"GROUP", "dialout"}, {"MODE", "0660"}};
    const std::vector<std::pair<TEvent, TSets>> cases{
        {{"add", "usb-serial", "ttyUSB0", "ftdi_sio"}, latency},
        // The attribute exists once the driver is bound; a trigger sends change.
        {{"bind", "usb-serial", "ttyUSB3", "ftdi_sio"}, latency},
        {{"change", "usb-serial", "ttyUSB0", "ftdi_sio"}, latency},
        {{"remove", "usb-serial", "ttyUSB0", "ftdi_sio"}, {}},
        {{"unbind", "usb-serial", "ttyUSB0", "ftdi_sio"}, {}},
        // Other USB serial drivers have no latency timer.
        {{"add", "usb-serial", "ttyUSB0", "cp210x"}, {}},
        {{"add", "usb-serial", "ttyUSB0", "ch341-uart"}, {}},
        {{"add", "tty", "ttyUSB0", ""}, dialout},
        {{"change", "tty", "ttyUSB12", ""}, dialout},
        {{"add", "tty", "ttyACM0", ""}, dialout},
        {{"remove", "tty", "ttyUSB0", ""}, {}},
        {{"add", "tty", "ttyS0", ""}, {}},
        {{"add", "tty", "tty1", ""}, {}},
        {{"add", "tty", "ttyUSB", ""}, {}},
        {{"add", "usb", "1-1", "usb"}, {}},
    };
    for (const auto& [event, sets] : cases) {
        EXPECT_EQ(Apply(parsed.rules, event), sets)
            << event.action << " " << event.subsystem << " " << event.kernel << " " << event.driver;
    }
}

}  // namespace
