#include "device_rules.h"

#include "value_text.h"

namespace {

bool IsDigit(char32_t key) { return key >= U'0' && key <= U'9'; }

}  // namespace

TKeyVerdict FloatKeyPress(std::string_view text, int caret, char32_t key, TValueField field) {
    const bool real = field == TValueField::Real;
    const bool point = key == U'.';
    if (!IsDigit(key) && key != kBackspaceKey && key != kEnterKey && key != U'-' && !(real && point)) return {};
    if (key == kEnterKey) return {.taken = false, .leaveField = true, .updateButton = false};

    const bool hasMinus = text.find('-') != std::string_view::npos;
    bool taken = true;
    if (key == U'-' && (caret != 0 || hasMinus)) taken = false;
    // Nothing may stand in front of the sign.
    if (hasMinus && caret == 0 && (IsDigit(key) || point)) taken = false;
    if (point && (caret == 0 || text.find('.') != std::string_view::npos)) taken = false;
    return {.taken = taken, .leaveField = false, .updateButton = true};
}

// The fields hold the file's numbers, so they follow the file's rules.
std::optional<std::int32_t> PositionOfText(std::string_view text) { return TryIntegerOfText(text); }

std::optional<double> GainOfText(std::string_view text) { return TryRealOfText(text); }

std::string GainFieldText(double gain) { return GainText(gain); }

std::optional<std::string> ClampedPositionText(std::string_view text, std::int32_t limitMin, std::int32_t limitMax) {
    auto value = PositionOfText(text);
    if (!value) return std::nullopt;
    if (*value < limitMin) value = limitMin;
    if (*value > limitMax) value = limitMax;
    return std::to_string(*value);
}

std::optional<std::string> GainExitText(std::string_view text) {
    const auto value = GainOfText(text);
    if (!value) return std::nullopt;
    return GainFieldText(*value);
}

bool DeviceFieldsSound(const TDeviceFields& fields) {
    const auto min = PositionOfText(fields.RangeMin);
    const auto mid = PositionOfText(fields.RangeMid);
    const auto max = PositionOfText(fields.RangeMax);
    const auto gain = GainOfText(fields.GainOfAngle);
    return min && mid && max && gain && *min <= *mid && *mid <= *max && *gain != 0;
}

bool EditButtonAllowed(bool idChosen, const TDeviceFields& fields) {
    return idChosen && !fields.RangeMin.empty() && !fields.RangeMid.empty() && !fields.RangeMax.empty() &&
           !fields.GainOfAngle.empty() && DeviceFieldsSound(fields);
}
