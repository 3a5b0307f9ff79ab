#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "catalogue.h"

namespace {

TEST(Catalogue, OneModelListPerSeriesInSeriesOrder) {
    const int counts[] = {9, 9, 1, 6, 1};
    ASSERT_EQ(ModelTable.size(), SeriesTable.size());
    for (std::size_t s = 0; s < SeriesTable.size(); ++s) {
        EXPECT_EQ(ModelTable[s].Abbreviation, SeriesTable[s].Abbreviation);
        EXPECT_EQ(ModelTable[s].count, counts[s]);
        EXPECT_EQ(ModelsOf(s).size(), static_cast<std::size_t>(counts[s]));
        std::set<std::string> names;
        for (const auto& model : ModelsOf(s)) {
            EXPECT_EQ(model.id, -1) << model.Name;
            EXPECT_TRUE(names.insert(model.Name).second) << "twice: " << model.Name;
            EXPECT_LE(model.LimitMin, model.RangeMin) << model.Name;
            EXPECT_LE(model.RangeMin, model.RangeMid) << model.Name;
            EXPECT_LE(model.RangeMid, model.RangeMax) << model.Name;
            EXPECT_LE(model.RangeMax, model.LimitMax) << model.Name;
            EXPECT_NE(model.Conversion.GainOfAngle, 0) << model.Name;
            EXPECT_EQ(model.Conversion.Offset, std::round(model.RangeMid / model.Conversion.GainOfAngle)) << model.Name;
            // Only these two have a default range narrower than their limits.
            const bool narrow = model.Name == "KRS6003HV" || model.Name == "none";
            EXPECT_EQ(narrow, model.RangeMin != model.LimitMin || model.RangeMax != model.LimitMax) << model.Name;
        }
    }
    EXPECT_TRUE(ModelsOf(SeriesTable.size()).empty());
}

TEST(Catalogue, EntriesOfEachSeries) {
    const auto& ax12 = ModelsOf(0)[3];
    EXPECT_EQ(ax12.Name, "AX-12");
    EXPECT_EQ(ax12.RangeMax, 1023);
    EXPECT_EQ(ax12.Conversion.GainOfAngle, 3.413333);
    EXPECT_EQ(ax12.Conversion.Offset, 150);
    EXPECT_EQ(ModelsOf(0)[8].Name, "MX-106");
    EXPECT_EQ(ModelsOf(1)[8].Name, "RS601CR");
    EXPECT_EQ(ModelsOf(1)[8].RangeMin, -1230);
    EXPECT_EQ(ModelsOf(1)[0].Conversion.GainOfAngle, -10);
    const auto& none = ModelsOf(2)[0];
    EXPECT_EQ(none.Name, "none");
    EXPECT_EQ(none.LimitMin, -30000);
    EXPECT_EQ(none.RangeMin, -12000);
    const auto& krs6003 = ModelsOf(3)[5];
    EXPECT_EQ(krs6003.Name, "KRS6003HV");
    EXPECT_EQ(krs6003.RangeMin, 4700);
    EXPECT_EQ(krs6003.RangeMax, 10300);
    EXPECT_EQ(krs6003.Conversion.GainOfAngle, 29.62963);
    EXPECT_EQ(ModelsOf(4)[0].Name, "B3M-SB-1040-A");
    EXPECT_EQ(ModelsOf(4)[0].RangeMax, 32000);
}

}  // namespace
