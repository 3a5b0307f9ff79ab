#pragma once
// A line of progress on standard error, rewritten in place, when standard
// error is a terminal; nothing at all otherwise, so a pipe or a file gets
// the results alone.

#include <string>

class TProgressLine {
public:
    TProgressLine();
    ~TProgressLine() { Clear(); }
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    void Show(const std::string& text);
    // Removes the line, before a result or an error is printed.
    void Clear();

private:
    bool terminal_ = false;
    bool shown_ = false;
};
