#include <gtest/gtest.h>

#include <algorithm>

#include "device_table.h"

namespace {

TEST(DeviceTable, StartsWithEverySlotEmpty) {
    const TDeviceTable fresh;
    EXPECT_TRUE(std::all_of(fresh.ids.begin(), fresh.ids.end(), [](int id) { return id == -1; }));
    EXPECT_EQ(fresh.minpos[0], 0);
    EXPECT_EQ(fresh.ConversionGainOfAngle[255], 0.0);
    EXPECT_EQ(fresh.resend[255], 0);
    EXPECT_TRUE(std::all_of(DeviceTable.ids.begin(), DeviceTable.ids.end(), [](int id) { return id == -1; }));
}

}  // namespace
