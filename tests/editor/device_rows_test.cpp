#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "device_rows.h"

namespace {

TDeviceRow Device(const std::string& id, const std::string& name = "AX-12") {
    return {id, name, "0", "512", "1023", "3.413333"};
}

// The ID column, top to bottom, "_" for an empty cell.
std::string Ids(const TDeviceRows& rows) {
    std::string ids;
    for (const TDeviceRow& row : rows.Rows()) ids += (row[kIdColumn].empty() ? "_" : row[kIdColumn]) + " ";
    return ids;
}

TDeviceRows FourRows() {
    TDeviceRows rows;
    rows.Assign({Device("1"), Device("2"), Device("3"), Device("4")});
    return rows;
}

TEST(DeviceRows, StartsWithOneEmptyRowAndNeverHasFewer) {
    TDeviceRows rows;
    EXPECT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Row(0), TDeviceRow{});

    rows.Assign({});
    EXPECT_EQ(rows.Count(), 1);

    rows.SetRow(0, Device("5"));
    rows.Delete(0);  // the only row
    EXPECT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Row(0), TDeviceRow{});
}

TEST(DeviceRows, AddInsertDeleteAndMove) {
    TDeviceRows rows = FourRows();
    rows.AddTail();
    EXPECT_EQ(Ids(rows), "1 2 3 4 _ ");
    rows.Insert(0);
    EXPECT_EQ(Ids(rows), "_ 1 2 3 4 _ ");
    rows.Insert(3);
    EXPECT_EQ(Ids(rows), "_ 1 2 _ 3 4 _ ");
    rows.Delete(6);
    rows.Delete(0);
    EXPECT_EQ(Ids(rows), "1 2 _ 3 4 ");

    rows = FourRows();
    rows.Move(0, 3);
    EXPECT_EQ(Ids(rows), "2 3 4 1 ");
    rows.Move(3, 0);
    EXPECT_EQ(Ids(rows), "1 2 3 4 ");
    rows.Move(1, 2);
    EXPECT_EQ(Ids(rows), "1 3 2 4 ");
    rows.Move(2, 2);
    EXPECT_EQ(Ids(rows), "1 3 2 4 ");
    // A moved row keeps all its cells.
    EXPECT_EQ(rows.Row(2), Device("2"));
}

TEST(DeviceRows, RowsOutOfRangeAreRefused) {
    TDeviceRows rows = FourRows();
    EXPECT_THROW(rows.Delete(4), std::out_of_range);
    EXPECT_THROW(rows.Insert(-1), std::out_of_range);
    EXPECT_THROW(rows.Move(0, 4), std::out_of_range);
    EXPECT_THROW((void)rows.Cell(0, kDeviceColumns), std::out_of_range);
    EXPECT_EQ(Ids(rows), "1 2 3 4 ");
}

TEST(DeviceRows, DroppingRowsWithoutIdKeepsTheOrder) {
    TDeviceRows rows;
    rows.Assign({Device(""), Device("3"), Device("", "RX-28"), Device("1"), Device("")});
    EXPECT_TRUE(rows.DropRowsWithoutId());
    EXPECT_EQ(Ids(rows), "3 1 ");

    // Only rows without an ID: one empty row is left, name and all cleared.
    rows.Assign({Device(""), Device("", "RX-28")});
    EXPECT_FALSE(rows.DropRowsWithoutId());
    EXPECT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Row(0), TDeviceRow{});
}

TEST(DeviceRows, FindIdComparesTextExactly) {
    TDeviceRows rows;
    rows.Assign({Device("05"), Device("7"), Device("7")});
    EXPECT_EQ(rows.FindId("7"), 1);
    EXPECT_EQ(rows.FindId("5"), -1);  // a cell holding 05 does not block 5
    EXPECT_EQ(rows.FindId("05"), 0);
    EXPECT_EQ(rows.FindId("07"), -1);
}

}  // namespace
