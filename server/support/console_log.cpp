#include "console_log.h"

TConsoleLog::TConsoleLog(const TInitalLogData& dat, std::FILE* out, std::filesystem::path logFolder)
    : box_(out), core_(dat, &box_, nullptr, std::move(logFolder)) {}

void TConsoleLog::TStreamBox::AddLine(const std::string& line) {
    for (const char c : line)
        if (c != '\r') std::fputc(c, out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}
