#include "text_place.h"

#include <cstdint>
#include <cstring>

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

// Walks the characters of `text` in `encoding` until the UTF-8 text made of
// them reaches `offset`. Decodes as the parser does: a surrogate without its
// partner gives nothing, any UTF-32 unit one character.
int ConvertedLineAt(std::string_view text, pugi::xml_encoding encoding, std::size_t offset) {
    const bool bigEndian = encoding == pugi::encoding_utf16_be || encoding == pugi::encoding_utf32_be;
    std::size_t unit = 4;
    if (encoding == pugi::encoding_latin1) unit = 1;
    if (encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf16_be) unit = 2;
    TLineCounter lines;
    std::size_t converted = 0;
    for (std::size_t at = 0; at + unit <= text.size() && converted < offset;) {
        std::uint32_t c = Unit(text, at, unit, bigEndian);
        at += unit;
        if (unit == 2 && c >= 0xD800 && c < 0xE000) {
            if (c >= 0xDC00 || at + 2 > text.size()) continue;
            const std::uint32_t low = Unit(text, at, 2, bigEndian);
            if (low < 0xDC00 || low >= 0xE000) continue;
            at += 2;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        lines.Add(static_cast<char32_t>(c));
        converted += Utf8Length(static_cast<char32_t>(c));
    }
    return lines.Line();
}

}  // namespace

int LineAt(std::string_view text, pugi::xml_encoding encoding, std::size_t offset) {
    switch (encoding) {
        case pugi::encoding_latin1:
        case pugi::encoding_utf16_le:
        case pugi::encoding_utf16_be:
        case pugi::encoding_utf32_le:
        case pugi::encoding_utf32_be: return ConvertedLineAt(text, encoding, offset);
        default: break;
    }
    TLineCounter lines;
    const std::size_t end = offset < text.size() ? offset : text.size();
    for (std::size_t at = 0; at < end; ++at) lines.Add(static_cast<unsigned char>(text[at]));
    return lines.Line();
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
