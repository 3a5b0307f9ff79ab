#include "log_lines.h"

bool TLogLines::HasTwoCharacters(std::string_view text) {
    int characters = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80 && ++characters >= 2) return true;
    }
    return false;
}
