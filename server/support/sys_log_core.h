#pragma once
// The log without its window: line assembly into two boxes, the line limit,
// log file numbering, file logging and saving. The window and the console
// sink both run on it.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log.h"
#include "log_lines.h"

struct TInitalLogData {
    std::string IniFile;      // kept with the rest; the log does not use it
    std::string FormCaption;  // window caption and stem of the log file names
    std::int32_t MaxLogLine = 1000;
    bool CreateLogFile = false;  // start file logging at once
};

// A text box that log lines are added to.
class TLogBox {
public:
    virtual ~TLogBox() = default;
    virtual void AddLine(const std::string& line) = 0;
    virtual int LineCount() const = 0;
    virtual void Clear() = 0;
    virtual std::vector<std::string> Lines() const = 0;
};

inline constexpr const char* kClearedLine = "....Cleared output area due to limited resources";

class TSysLogCore : public TLog {
public:
    // `upper` receives DoAddLine, `lower` uDoAddLine (may be null); log
    // files are made in `logFolder`.
    TSysLogCore(const TInitalLogData& dat, TLogBox* upper, TLogBox* lower, std::filesystem::path logFolder);
    ~TSysLogCore() override;
    TSysLogCore(const TSysLogCore&) = delete;
    TSysLogCore& operator=(const TSysLogCore&) = delete;

    void DoAddLine(std::string_view buff) override;
    void uDoAddLine(std::string_view buff);
    void uDoPrintf(const char* format, ...) __attribute__((format(DBS_PRINTF_FORMAT, 2, 3)));

    // Switches file logging on (a new file with the next free number) or off.
    void CreateLogFile(bool T);
    // The first "<caption> <n>.TXT" in the log folder that does not exist.
    std::filesystem::path NextLogFileName() const;
    // Saves the upper box, its own announcement line included, to the next
    // free log file name. False (and a line saying so) when that fails.
    bool SaveToFile();

    bool IsLogging() const { return Logging; }
    const std::filesystem::path& LogFileName() const { return logFileName_; }

    // Called whenever file logging switches on or off by itself.
    std::function<void(bool)> OnLoggingChanged;

    TInitalLogData InitalLogData;
    std::int32_t LogLine;

private:
    struct TFileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    void AddToBox(TLogBox* box, const std::string& text, bool toFile);
    void StopLogging();
    // Logs "LOG FILE <step> FAILED [name] reason" for a log file that could
    // not be started, and reports logging as off.
    void NotLogging(const char* step, const std::filesystem::path& name, int error);

    TLogLines line;
    TLogLines uline;
    std::unique_ptr<std::FILE, TFileCloser> F;
    bool Logging = false;
    TLogBox* upper_;
    TLogBox* lower_;
    std::filesystem::path folder_;
    std::filesystem::path logFileName_;
};

// Today's date and the time now, in the user's locale formats.
std::string LocalDate();
std::string LocalTime();
