#include "block_view.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "block_fields.h"
#include "json_text.h"

using block::TDoubleArea;

std::vector<int> IndicesInUse(PMemMap map) {
    std::vector<int> indices;
    for (int i = 0; i < block::kServos; ++i) {
        const TServoRow row = ReadRow(map, i);
        if (row.goal != 0 || row.rate != 0 || row.present != 0 || row.load != 0 || row.alarm != 0 || row.active)
            indices.push_back(i);
    }
    return indices;
}

namespace {

std::optional<int> ParseIndex(std::string_view text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value >= block::kServos)
        return std::nullopt;
    return value;
}

}  // namespace

std::string TableCell(double value, int width, int decimals) {
    char text[400];
    int length = std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    // Any client may have written any double: one too large for the column
    // is shown with an exponent, as precise as the column allows.
    for (int precision = decimals; length > width && precision >= 0; --precision)
        length = std::snprintf(text, sizeof text, "%*.*e", width, precision, value);
    return text;
}

std::optional<std::vector<int>> ParseIndexList(std::string_view text) {
    std::vector<int> indices;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const std::size_t dash = part.find('-');
        const auto first = ParseIndex(part.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : ParseIndex(part.substr(dash + 1));
        if (!first || !last || *last < *first) return std::nullopt;
        for (int i = *first; i <= *last; ++i) indices.push_back(i);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (text.empty()) return std::nullopt;
    }
    if (indices.empty()) return std::nullopt;
    return indices;
}

TServoRow ReadRow(PMemMap map, int index) {
    TServoRow row;
    row.index = index;
    row.goal = block::Load(map, TDoubleArea::wangle, index);
    row.rate = block::Load(map, TDoubleArea::angaccel, index);
    row.present = block::Load(map, TDoubleArea::rangle, index);
    row.load = block::Load(map, TDoubleArea::rtorque, index);
    row.alarm = block::LoadAlarm(map, index);
    row.active = block::LoadTorqueOn(map, index) != 0;
    return row;
}

std::vector<TServoRow> ReadRows(PMemMap map, const std::vector<int>& indices) {
    std::vector<TServoRow> rows;
    rows.reserve(indices.size());
    for (const int i : indices) rows.push_back(ReadRow(map, i));
    return rows;
}

std::string FormatTable(const std::vector<TServoRow>& rows, double gain) {
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line, "gain %g\n", gain);
    text += line;
    if (rows.empty()) return text + "no servo in use\n";
    text += "index     goal     rate  present     load  alarm  active\n";
    for (const auto& row : rows) {
        std::snprintf(line, sizeof line, "%5d %s %s %s %s 0x%04X  %s\n", row.index, TableCell(row.goal, 8, 2).c_str(),
                      TableCell(row.rate, 8, 2).c_str(), TableCell(row.present, 8, 2).c_str(),
                      TableCell(row.load, 8, 3).c_str(), row.alarm, row.active ? "on" : "off");
        text += line;
    }
    return text;
}

std::string JsonRow(const TServoRow& row) {
    return "{\"index\":" + std::to_string(row.index) + ",\"goal\":" + JsonNumber(row.goal) +
           ",\"rate\":" + JsonNumber(row.rate) + ",\"present\":" + JsonNumber(row.present) +
           ",\"load\":" + JsonNumber(row.load) + ",\"alarm\":" + std::to_string(row.alarm) +
           ",\"active\":" + (row.active ? "true" : "false") + "}";
}

std::string FormatJson(const std::vector<TServoRow>& rows, double gain) {
    std::string text = "{\"gain\":" + JsonNumber(gain) + ",\"servos\":[";
    for (std::size_t n = 0; n < rows.size(); ++n) text += (n > 0 ? "," : "") + JsonRow(rows[n]);
    return text + "]}\n";
}

bool SetGoal(PMemMap map, int index, double angle, std::optional<double> rate, std::string& error) {
    if (!std::isfinite(angle)) {
        error = "the angle must be a finite number of degrees";
        return false;
    }
    if (rate && !std::isfinite(*rate)) {
        error = "the rate must be a finite number of degrees per second";
        return false;
    }
    // The rate first, so the server never ramps toward the new goal at the old rate.
    if (rate) block::Store(map, TDoubleArea::angaccel, index, *rate);
    block::Store(map, TDoubleArea::wangle, index, angle);
    return true;
}

void SetActive(PMemMap map, int index, bool active) { block::StoreTorqueOn(map, index, active ? 1 : 0); }

bool SetGain(PMemMap map, double gain, std::string& error) {
    if (!std::isfinite(gain)) {
        error = "the gain must be a finite number";
        return false;
    }
    block::StoreGain(map, gain);
    return true;
}
