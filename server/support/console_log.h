#pragma once
// The log sink of headless runs and tests: each line goes to a stream
// (standard output by default), its CR characters dropped.

#include <cstdio>
#include <filesystem>

#include "sys_log_core.h"

class TConsoleLog : public TLog {
public:
    explicit TConsoleLog(const TInitalLogData& dat, std::FILE* out = stdout, std::filesystem::path logFolder = ".");

    void DoAddLine(std::string_view buff) override { core_.DoAddLine(buff); }
    TSysLogCore& Core() { return core_; }

private:
    class TStreamBox : public TLogBox {
    public:
        explicit TStreamBox(std::FILE* out) : out_(out) {}
        void AddLine(const std::string& line) override;
        // A stream never fills, so the line limit never clears it.
        int LineCount() const override { return 0; }
        void Clear() override {}
        std::vector<std::string> Lines() const override { return {}; }

    private:
        std::FILE* out_;
    };

    TStreamBox box_;
    TSysLogCore core_;
};
