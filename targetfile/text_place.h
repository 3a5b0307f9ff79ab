#pragma once
// Places in a target file's text for messages, and the checks of its
// characters that the parser leaves out.

#include <cstddef>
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

// Characters in valid UTF-8 text.
std::size_t CharacterCount(std::string_view text);
