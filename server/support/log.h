#pragma once
// The one logging interface of the server: every component writes its
// progress and error lines through DoPrintf. The log window and the console
// are its sinks.

#include <cstdarg>
#include <string>
#include <string_view>

// The archetype of the C library's printf as the build uses it: on Windows
// the C99 one (gnu_printf), not msvcrt's; CMake names it there.
#ifndef DBS_PRINTF_FORMAT
#define DBS_PRINTF_FORMAT printf
#endif

class TLog {
public:
    virtual ~TLog() = default;

    // Formats like printf and hands the text to DoAddLine.
    void DoPrintf(const char* format, ...) __attribute__((format(DBS_PRINTF_FORMAT, 2, 3)));

    // Adds text to the log; a line ends at each LF.
    virtual void DoAddLine(std::string_view buff) = 0;

protected:
    static std::string FormatText(const char* format, va_list args) __attribute__((format(DBS_PRINTF_FORMAT, 1, 0)));
};
