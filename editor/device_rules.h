#pragma once
// The rules of the "Selected Device" panel, apart from any window: which
// typed characters the four value fields take, what leaving a field makes of
// its text, and when the four values are a sound set.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The three position fields hold integers, the gain field a real.
enum class TValueField { Integer, Real };

inline constexpr char32_t kBackspaceKey = U'\b';
inline constexpr char32_t kEnterKey = U'\r';

// What becomes of one typed character.
struct TKeyVerdict {
    bool taken = false;         // the character reaches the field
    bool leaveField = false;    // Enter: run the field's exit step, move the focus on
    bool updateButton = false;  // judge "Update" again, on the text as it was before the key
};

// The shared key filter of the value fields. `caret` is the start of the
// field's selection; `text` is the field's text before the key.
TKeyVerdict FloatKeyPress(std::string_view text, int caret, char32_t key, TValueField field);

// A position field's text as a 32-bit integer: the whole text, an optional
// leading "-" and decimal digits.
std::optional<std::int32_t> PositionOfText(std::string_view text);
// The gain field's text as a finite real, "." as the decimal separator
// whatever the locale.
std::optional<double> GainOfText(std::string_view text);
// A gain as the panel shows it: six digits after the point.
std::string GainFieldText(double gain);

// Leaving a position field: its value put within the limits (the lower limit
// applied first) as a decimal text; nullopt when the text is not an integer.
std::optional<std::string> ClampedPositionText(std::string_view text, std::int32_t limitMin, std::int32_t limitMax);
// Leaving the gain field: its value with six digits after the point; nullopt
// when the text is not a number.
std::optional<std::string> GainExitText(std::string_view text);

// The texts of the four value fields.
struct TDeviceFields {
    std::string RangeMin;
    std::string RangeMid;
    std::string RangeMax;
    std::string GainOfAngle;
};

// All four parse, minimum <= home <= maximum and the gain is not 0. The clamp
// limits play no part.
bool DeviceFieldsSound(const TDeviceFields& fields);
// "Update" may be pressed: an ID is chosen, no value field is empty and the
// values are sound. A model need not be chosen.
bool EditButtonAllowed(bool idChosen, const TDeviceFields& fields);
