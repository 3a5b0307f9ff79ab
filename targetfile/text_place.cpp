#include "text_place.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Counts the line ends of a sequence of characters.
class TLineCounter {
public:
    void Add(char32_t c) {
        if (c == U'\r' || (c == U'\n' && !afterCr_)) ++line_;
        afterCr_ = c == U'\r';
    }
    int Line() const { return line_; }

private:
    int line_ = 1;
    bool afterCr_ = false;
};

std::size_t Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::uint32_t Unit(std::string_view text, std::size_t at, std::size_t size, bool bigEndian) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < size; ++k) {
        const auto byte = static_cast<unsigned char>(text[at + (bigEndian ? k : size - 1 - k)]);
        value = (value << 8) | byte;
    }
    return value;
}

bool Converted(pugi::xml_encoding encoding) {
    switch (encoding) {
    case pugi::encoding_latin1:
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be:
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be:
        return true;
    default:
        return false;
    }
}

// Calls `visit(c, offset)` for the characters of `text` in `encoding`, with
// the offset of each in the text as the parser reads it, until `visit`
// returns false. UTF-8 is walked byte by byte (a byte above 0x7F stands for
// a part of its character). Decodes as the parser does: a surrogate without
// its partner gives nothing, any UTF-32 unit one character.
template <class TVisit>
void WalkCharacters(std::string_view text, pugi::xml_encoding encoding, TVisit&& visit) {
    if (!Converted(encoding)) {
        for (std::size_t at = 0; at < text.size(); ++at)
            if (!visit(static_cast<char32_t>(static_cast<unsigned char>(text[at])), at)) return;
        return;
    }
    const bool bigEndian = encoding == pugi::encoding_utf16_be || encoding == pugi::encoding_utf32_be;
    std::size_t unit = 4;
    if (encoding == pugi::encoding_latin1) unit = 1;
    if (encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf16_be) unit = 2;
    std::size_t converted = 0;
    for (std::size_t at = 0; at + unit <= text.size();) {
        std::uint32_t c = Unit(text, at, unit, bigEndian);
        at += unit;
        if (unit == 2 && c >= 0xD800 && c < 0xE000) {
            if (c >= 0xDC00 || at + 2 > text.size()) continue;
            const std::uint32_t low = Unit(text, at, 2, bigEndian);
            if (low < 0xDC00 || low >= 0xE000) continue;
            at += 2;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        if (!visit(static_cast<char32_t>(c), converted)) return;
        converted += Utf8Length(static_cast<char32_t>(c));
    }
}

bool IsXmlCharacter(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Finds the character references that the parser turns into characters
// (in text and attribute values: "&#" decimal digits ";" or "&#x" hex
// digits ";"), skipping comments, CDATA sections and processing
// instructions, where a reference is only text.
class TReferenceScan {
public:
    // Takes the next character; true when it ends a reference that names no
    // legal XML character, which began at Start().
    bool Add(char32_t c, std::size_t offset) {
        switch (state_) {
        case TState::Skipping:
            Remember(c);
            if (EndsWith(skipUntil_)) state_ = TState::Text;
            return false;
        case TState::Number:
            if (c == U'x' && !hex_ && digits_ == 0 && afterHash_) {
                hex_ = true;
                afterHash_ = false;
                text_ += 'x';
                return false;
            }
            afterHash_ = false;
            if (const int digit = Digit(c); digit >= 0) {
                ++digits_;
                if (digits_ <= kDigitsShown) text_ += static_cast<char>(c);
                if (digits_ == kDigitsShown + 1) text_ += "...";
                value_ =
                    std::min<std::uint64_t>(value_ * (hex_ ? 16 : 10) + static_cast<unsigned>(digit), kBeyondUnicode);
                return false;
            }
            state_ = TState::Text;
            if (c == U';' && digits_ > 0) {
                Remember(c);
                text_ += ';';
                return !IsXmlCharacter(static_cast<std::uint32_t>(value_));
            }
            break;  // not a reference: the parser keeps it as text
        case TState::Text:
            break;
        }
        Remember(c);
        if (EndsWith(U"&#")) {
            state_ = TState::Number;
            start_ = ampersand_;
            text_ = "&#";
            hex_ = false;
            afterHash_ = true;
            digits_ = 0;
            value_ = 0;
        } else if (EndsWith(U"<!--")) {
            Skip(U"-->");
        } else if (EndsWith(U"<![CDATA[")) {
            Skip(U"]]>");
        } else if (EndsWith(U"<?")) {
            Skip(U"?>");
        }
        if (c == U'&') ampersand_ = offset;
        return false;
    }
    std::size_t Start() const { return start_; }
    // The reference as written, a long one cut short.
    const std::string& Text() const { return text_; }

private:
    enum class TState { Text, Number, Skipping };
    static constexpr std::uint64_t kBeyondUnicode = 0x110000;
    static constexpr std::size_t kWindow = 9;  // "<![CDATA["
    static constexpr int kDigitsShown = 12;

    int Digit(char32_t c) const {
        if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
        if (hex_ && c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
        if (hex_ && c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
        return -1;
    }
    void Remember(char32_t c) {
        for (std::size_t k = 0; k + 1 < kWindow; ++k) last_[k] = last_[k + 1];
        last_[kWindow - 1] = c;
    }
    bool EndsWith(std::u32string_view ending) const { return std::u32string_view(last_, kWindow).ends_with(ending); }
    void Skip(std::u32string_view until) {
        state_ = TState::Skipping;
        skipUntil_ = until;
        // The opening's own characters do not close it ("<?>" is no instruction).
        for (char32_t& c : last_) c = 0;
    }

    TState state_ = TState::Text;
    char32_t last_[kWindow] = {};
    std::u32string_view skipUntil_;
    std::size_t ampersand_ = 0;
    std::size_t start_ = 0;
    std::string text_;
    bool hex_ = false;
    bool afterHash_ = false;
    int digits_ = 0;
    std::uint64_t value_ = 0;
};

}  // namespace

int LineAt(std::string_view text, pugi::xml_encoding encoding, std::size_t offset) {
    TLineCounter lines;
    WalkCharacters(text, encoding, [&](char32_t c, std::size_t at) {
        if (at >= offset) return false;
        lines.Add(c);
        return true;
    });
    return lines.Line();
}

TIllegalCharacter FirstIllegalCharacter(std::string_view text, pugi::xml_encoding encoding) {
    TReferenceScan scan;
    TIllegalCharacter found;
    WalkCharacters(text, encoding, [&](char32_t c, std::size_t at) {
        if (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(c));
            found = {at, std::string("character U+") + code + " is not a legal XML character"};
            return false;
        }
        if (!scan.Add(c, at)) return true;
        found = {scan.Start(), "character reference " + scan.Text() + " is not a legal XML character"};
        return false;
    });
    return found;
}

std::size_t FirstInvalidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        // Eight ASCII bytes at a time: a file is mostly ASCII.
        if (at + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + at, 8);
            if ((word & 0x8080808080808080u) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The continuation bytes the lead byte asks for, and the range of the
        // first of them that keeps out overlong forms, surrogates and what
        // lies beyond U+10FFFF.
        std::size_t count = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return at;
        }
        if (at + count >= size) return at;
        for (std::size_t k = 1; k <= count; ++k) {
            const unsigned char next = bytes[at + k];
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return at;
        }
        at += count + 1;
    }
    return std::string_view::npos;
}

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}
