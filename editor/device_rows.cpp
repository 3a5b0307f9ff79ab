#include "device_rows.h"

#include <algorithm>
#include <stdexcept>

std::size_t TDeviceRows::Index(int row) const {
    if (row < 0 || row >= Count()) throw std::out_of_range("no device row " + std::to_string(row));
    return static_cast<std::size_t>(row);
}

std::size_t TDeviceRows::Column(int column) {
    if (column < 0 || column >= kDeviceColumns) throw std::out_of_range("no device column " + std::to_string(column));
    return static_cast<std::size_t>(column);
}

void TDeviceRows::Assign(std::vector<TDeviceRow> rows) {
    rows_ = std::move(rows);
    if (rows_.empty()) rows_.emplace_back();
}

void TDeviceRows::Insert(int row) { rows_.emplace(rows_.begin() + static_cast<std::ptrdiff_t>(Index(row))); }

void TDeviceRows::Delete(int row) {
    const std::size_t at = Index(row);
    if (rows_.size() == 1)
        rows_[0] = TDeviceRow{};
    else
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
}

void TDeviceRows::Move(int from, int to) {
    const auto begin = rows_.begin();
    const auto source = begin + static_cast<std::ptrdiff_t>(Index(from));
    const auto target = begin + static_cast<std::ptrdiff_t>(Index(to));
    if (source < target)
        std::rotate(source, source + 1, target + 1);
    else
        std::rotate(target, source, source + 1);
}

bool TDeviceRows::DropRowsWithoutId() {
    for (int row = Count() - 1; row >= 0; --row)
        if (rows_[static_cast<std::size_t>(row)][kIdColumn].empty()) Delete(row);
    return !rows_[0][kIdColumn].empty();
}

int TDeviceRows::FindId(std::string_view id) const {
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [id](const TDeviceRow& row) { return row[kIdColumn] == id; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}
