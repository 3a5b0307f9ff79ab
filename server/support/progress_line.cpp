#include "progress_line.h"

#include <unistd.h>

#include <cstdio>

TProgressLine::TProgressLine() : terminal_(isatty(STDERR_FILENO) != 0) {}

void TProgressLine::Show(const std::string& text) {
    if (!terminal_) return;
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void TProgressLine::Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}
