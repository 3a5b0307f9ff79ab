#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/temp_dir.h"
#include "value_text.h"

namespace {

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;
};

TEST(IntegerOfText, WholeDecimalTextWithin32Bits) {
    const IntegerCase cases[] = {
        {"0", 0},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"007", 7},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"4294967296", {}},
        {"", {}},
        {"-", {}},
        {"+1", {}},
        {" 1", {}},
        {"1 ", {}},
        {"1.0", {}},
        {"1e3", {}},
        {"0x10", {}},
        {"12abc", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TryIntegerOfText(c.text), c.value) << "'" << c.text << "'";
        if (c.value) {
            EXPECT_EQ(IntegerOfText(c.text), *c.value);
        }
    }
}

struct RealCase {
    const char* text;
    std::optional<double> value;
};

TEST(RealOfText, WholeFiniteNumberWithAPoint) {
    const RealCase cases[] = {
        {"3.413333", 3.413333},
        {"-10", -10.0},
        {"-.5", -0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"0", 0.0},
        {"", {}},
        {"3,5", {}},
        {" 3.5", {}},
        {"3.5 ", {}},
        {"+3.5", {}},
        {"inf", {}},
        {"-infinity", {}},
        {"nan", {}},
        {"1e999", {}},
        {"0x1p3", {}},
        {".", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TryRealOfText(c.text), c.value) << "'" << c.text << "'";
        if (c.value) {
            EXPECT_EQ(RealOfText(c.text), *c.value);
        }
    }
}

TEST(ValueText, FailedConversionNamesTheText) {
    using testing::HasSubstr;
    try {
        IntegerOfText("12abc");
        FAIL();
    } catch (const TTargetFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("'12abc'"));
    }
    try {
        RealOfText("");
        FAIL();
    } catch (const TTargetFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("''"));
    }
}

TEST(GainText, SixDigitsAfterThePoint) {
    EXPECT_EQ(GainText(3.413333), "3.413333");
    EXPECT_EQ(GainText(-10), "-10.000000");
    EXPECT_EQ(GainText(0), "0.000000");
    EXPECT_EQ(GainText(29.62963), "29.629630");
}

// A locale whose decimal separator is a comma changes neither reading nor
// writing. glibc builds one from its sources when none is installed.
TEST(ValueText, CommaLocaleChangesNothing) {
    TTempDir locales;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no de_DE locale can be made";
        setenv("LOCPATH", locales.Path().c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "locale not taken";
    }
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    EXPECT_EQ(TryRealOfText("3.5"), 3.5);
    EXPECT_EQ(TryRealOfText("3,5"), std::nullopt);
    EXPECT_EQ(GainText(-10), "-10.000000");
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

}  // namespace
