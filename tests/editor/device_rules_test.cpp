#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "device_rules.h"

namespace {

struct TKeyCase {
    TValueField field;
    std::string text;  // before the key
    int caret;
    char32_t key;
    bool taken;
    bool judgesUpdate;
};

std::string Describe(const TKeyCase& c) {
    return "'" + c.text + "' caret " + std::to_string(c.caret) + " key " +
           std::to_string(static_cast<unsigned>(c.key)) + (c.field == TValueField::Real ? " (gain)" : " (position)");
}

constexpr auto kPosition = TValueField::Integer;
constexpr auto kGain = TValueField::Real;

TEST(FloatKeyPress, TakesOnlyTheCharactersOfANumber) {
    const TKeyCase cases[] = {
        // Digits anywhere after the sign, in both kinds of field.
        {kPosition, "", 0, U'7', true, true},
        {kPosition, "12", 1, U'0', true, true},
        {kGain, "3.4", 3, U'1', true, true},
        // "-" only at the start and only once.
        {kPosition, "", 0, U'-', true, true},
        {kPosition, "12", 0, U'-', true, true},
        {kPosition, "12", 1, U'-', false, true},
        {kPosition, "-12", 0, U'-', false, true},
        {kPosition, "-12", 3, U'-', false, true},
        {kGain, "5", 1, U'-', false, true},
        // Nothing in front of the sign.
        {kPosition, "-5", 0, U'3', false, true},
        {kPosition, "-5", 1, U'3', true, true},
        {kGain, "-5", 0, U'.', false, true},
        // "." in the gain field only, not first and only once.
        {kPosition, "12", 2, U'.', false, false},
        {kGain, "", 0, U'.', false, true},
        {kGain, "12", 0, U'.', false, true},
        {kGain, "12", 2, U'.', true, true},
        {kGain, "1.2", 3, U'.', false, true},
        {kGain, "-", 1, U'.', true, true},
        {kGain, "-.", 2, U'5', true, true},
        // Backspace goes through and judges "Update".
        {kPosition, "12", 2, kBackspaceKey, true, true},
        {kGain, "-", 0, kBackspaceKey, true, true},
        // Anything else is dropped and judges nothing.
        {kPosition, "12", 2, U'a', false, false},
        {kGain, "1", 1, U'e', false, false},
        {kGain, "1", 1, U'+', false, false},
        {kPosition, "1", 1, U' ', false, false},
        {kPosition, "1", 1, U',', false, false},
        {kPosition, "1", 1, U'\x16', false, false},    // Ctrl+V
        {kPosition, "1", 1, U'\u0661', false, false},  // an Arabic-Indic digit
    };
    for (const TKeyCase& c : cases) {
        const TKeyVerdict verdict = FloatKeyPress(c.text, c.caret, c.key, c.field);
        EXPECT_EQ(verdict.taken, c.taken) << Describe(c);
        EXPECT_EQ(verdict.updateButton, c.judgesUpdate) << Describe(c);
        EXPECT_FALSE(verdict.leaveField) << Describe(c);
    }
}

TEST(FloatKeyPress, EnterLeavesTheFieldAndNothingElse) {
    for (const TValueField field : {kPosition, kGain}) {
        const TKeyVerdict verdict = FloatKeyPress("-5", 0, kEnterKey, field);
        EXPECT_TRUE(verdict.leaveField);
        EXPECT_FALSE(verdict.taken);
        EXPECT_FALSE(verdict.updateButton);
    }
}

// Typing "-.5" into an empty gain field, key by key.
TEST(FloatKeyPress, MinusPointFiveCanBeTyped) {
    std::string text;
    for (const char32_t key : {U'-', U'.', U'5'}) {
        ASSERT_TRUE(FloatKeyPress(text, static_cast<int>(text.size()), key, kGain).taken);
        text += static_cast<char>(key);
    }
    EXPECT_EQ(GainExitText(text), "-0.500000");
}

TEST(PositionExit, ClampsToTheLimitsLowerFirst) {
    struct {
        std::string text;
        std::int32_t min, max;
        std::optional<std::string> result;
    } const cases[] = {
        // AX-12: 0 to 1023.
        {"99999", 0, 1023, "1023"},
        {"-5", 0, 1023, "0"},
        {"512", 0, 1023, "512"},
        {"1023", 0, 1023, "1023"},
        // KRS6003HV: its limits, 3500 to 11500, not its default range.
        {"3500", 3500, 11500, "3500"},
        {"11500", 3500, 11500, "11500"},
        {"4000", 3500, 11500, "4000"},
        {"3000", 3500, 11500, "3500"},
        {"12000", 3500, 11500, "11500"},
        // No selection yet: limits 0 and 0 clamp everything to 0.
        {"7500", 0, 0, "0"},
        {"-0", 0, 1023, "0"},
        {"007", 0, 1023, "7"},
        // Not an integer: no value, the caller beeps and keeps the text.
        {"", 0, 1023, std::nullopt},
        {"-", 0, 1023, std::nullopt},
        {"1.5", 0, 1023, std::nullopt},
        {"12a", 0, 1023, std::nullopt},
        {" 12", 0, 1023, std::nullopt},
        {"+12", 0, 1023, std::nullopt},
        {"2147483648", 0, 1023, std::nullopt},
        // Limits the wrong way round: the upper one wins, as it comes last.
        {"5", 10, 0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClampedPositionText(c.text, c.min, c.max), c.result) << "'" << c.text << "'";
}

TEST(GainExit, SixDigitsAfterThePoint) {
    struct {
        std::string text;
        std::optional<std::string> result;
    } const cases[] = {
        {"0", "0.000000"},           {"-10", "-10.000000"}, {"3.413333", "3.413333"}, {"29.62963", "29.629630"},
        {"16.3239284", "16.323928"}, {"-.5", "-0.500000"},  {"5.", "5.000000"},       {"", std::nullopt},
        {"-", std::nullopt},         {".", std::nullopt},   {"1,5", std::nullopt},    {"1.2.3", std::nullopt},
        {"inf", std::nullopt},       {"nan", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GainExitText(c.text), c.result) << "'" << c.text << "'";
}

TEST(DeviceFields, SoundWhenOrderedAndGainNotZero) {
    struct {
        TDeviceFields fields;
        bool sound;
    } const cases[] = {
        {{"0", "512", "1023", "3.413333"}, true},
        {{"4700", "7500", "10300", "29.629630"}, true},
        {{"-1500", "0", "1500", "-10.000000"}, true},  // a negative gain is reversed rotation
        {{"5", "5", "5", "1"}, true},                  // equal positions are in order
        {{"0", "512", "1023", "0.000000"}, false},
        {{"0", "512", "1023", "-0"}, false},
        {{"600", "512", "1023", "1"}, false},
        {{"0", "1100", "1023", "1"}, false},
        {{"0", "512", "1023", ""}, false},
        {{"", "512", "1023", "1"}, false},
        {{"0", "x", "1023", "1"}, false},
        {{"0", "512", "1023", "."}, false},
    };
    for (const auto& c : cases) {
        const auto& f = c.fields;
        EXPECT_EQ(DeviceFieldsSound(f), c.sound)
            << f.RangeMin << " " << f.RangeMid << " " << f.RangeMax << " " << f.GainOfAngle;
    }
}

TEST(DeviceFields, UpdateNeedsAnIdAndNoEmptyField) {
    const TDeviceFields sound{"0", "512", "1023", "3.413333"};
    EXPECT_TRUE(EditButtonAllowed(true, sound));
    EXPECT_FALSE(EditButtonAllowed(false, sound));
    EXPECT_FALSE(EditButtonAllowed(true, {"0", "512", "1023", "0"}));
    EXPECT_FALSE(EditButtonAllowed(true, {"0", "512", "", "3.4"}));
}

}  // namespace
