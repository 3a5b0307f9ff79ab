#pragma once
// How log texts become lines: texts of fewer than two characters are
// ignored (so a lone line feed adds nothing), LF ends a line, NUL is
// skipped, every other character, CR included, belongs to the line.

#include <string>
#include <string_view>
#include <utility>

class TLogLines {
public:
    // Feeds `buff`; calls onLine(line) for each line it ends.
    template <class OnLine>
    void Add(std::string_view buff, OnLine&& onLine) {
        if (!HasTwoCharacters(buff)) return;
        for (const char c : buff) {
            if (c == '\n') {
                onLine(std::as_const(line_));
                line_.clear();
            } else if (c != '\0') {
                line_.push_back(c);
            }
        }
    }

    // Characters of the current line, not yet ended.
    const std::string& Pending() const { return line_; }

    // Counts characters, not bytes: a single multi-byte UTF-8 character is
    // still one character.
    static bool HasTwoCharacters(std::string_view text);

private:
    std::string line_;
};
