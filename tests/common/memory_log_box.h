#pragma once
// A log box that keeps its lines in memory, for tests of the log rules.

#include <string>
#include <vector>

#include "sys_log_core.h"

class TMemoryLogBox : public TLogBox {
public:
    void AddLine(const std::string& line) override { lines.push_back(line); }
    int LineCount() const override { return static_cast<int>(lines.size()); }
    void Clear() override { lines.clear(); }
    std::vector<std::string> Lines() const override { return lines; }

    std::vector<std::string> lines;
};
