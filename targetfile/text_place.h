#pragma once
// Places in a target file's text for messages, and the checks of its
// characters that the parser leaves out.

#include <cstddef>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// The line (from 1) at `offset` of the text as the parser reads it: `text`
// itself when it is UTF-8, otherwise the UTF-8 text that the parser made of
// it from `encoding`, whose offsets its errors give. LF, CR LF and a lone CR
// each end a line.
int LineAt(std::string_view text, pugi::xml_encoding encoding, std::size_t offset);

// Offset of the first byte that does not belong to a valid UTF-8 character
// (no overlong forms, no surrogates, nothing beyond U+10FFFF), or npos.
std::size_t FirstInvalidUtf8(std::string_view text);

struct TIllegalCharacter {
    std::size_t offset = std::string_view::npos;  // in the text as the parser reads it (see LineAt)
    std::string what;                             // "character reference &#0; is not a legal XML character"
};

// The first character that is no legal XML character, written as a
// reference that the parser decodes ("&#0;", "&#xD800;", "&#1114112;", a
// hundred digits) or as a control character itself; offset npos when there
// is none. The parser takes either, and a save writes a control character as
// a reference and any other as bytes: a file no reader takes.
TIllegalCharacter FirstIllegalCharacter(std::string_view text, pugi::xml_encoding encoding);

// Characters in valid UTF-8 text.
std::size_t CharacterCount(std::string_view text);
