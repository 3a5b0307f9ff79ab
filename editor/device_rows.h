#pragma once
// The device table as rows of text cells, apart from any window. It never
// has fewer than one row; the cells are not converted or checked.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum TDeviceColumn : int {
    kIdColumn = 0,
    kNameColumn,
    kMinColumn,  // minimum position
    kMidColumn,  // home position
    kMaxColumn,  // maximum position
    kGainColumn,
    kDeviceColumns,
};

using TDeviceRow = std::array<std::string, kDeviceColumns>;

// Row numbers out of range throw std::outOfRange.
class TDeviceRows {
public:
    TDeviceRows() : rows_(1) {}

    int Count() const { return static_cast<int>(rows_.size()); }
    const TDeviceRow& Row(int row) const { return rows_.at(Index(row)); }
    const std::string& Cell(int row, int column) const { return Row(row).at(Column(column)); }
    const std::vector<TDeviceRow>& Rows() const { return rows_; }

    void SetRow(int row, TDeviceRow values) { rows_.at(Index(row)) = std::move(values); }
    // Every row replaced; no rows leaves one empty row.
    void Assign(std::vector<TDeviceRow> rows);
    // One empty row.
    void Clear() { Assign({}); }

    // An empty row after the last.
    void AddTail() { rows_.emplace_back(); }
    // An empty row in front of `row`.
    void Insert(int row);
    // Removes `row`; the only row is emptied instead.
    void Delete(int row);
    // The row at `from` goes to position `to`, the rows between close up.
    void Move(int from, int to);

    // Removes, from the last row to the first, every row whose ID cell is
    // empty. True when a row with an ID is left; otherwise the table holds
    // one empty row.
    bool DropRowsWithoutId();
    // The first row whose ID cell equals `id` exactly, or -1.
    int FindId(std::string_view id) const;

private:
    std::size_t Index(int row) const;
    static std::size_t Column(int column);

    std::vector<TDeviceRow> rows_;
};
