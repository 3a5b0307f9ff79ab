#include "line_marks.h"

#include <cstring>

namespace osprey {

namespace {
constexpr std::uint8_t kMark = 0xFF;
}

std::size_t TLineMarks::Decode(std::uint8_t* bytes, std::size_t length) {
    // The common case: no mark at all, nothing to move.
    if (state_ == TState::Plain && std::memchr(bytes, kMark, length) == nullptr) return length;
    std::size_t made = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = bytes[i];
        switch (state_) {
        case TState::Plain:
            if (byte == kMark)
                state_ = TState::AfterMark;
            else
                bytes[made++] = byte;
            break;
        case TState::AfterMark:
            if (byte == 0x00) {
                state_ = TState::AfterMarkZero;
                break;
            }
            // 0xFF 0xFF is a received 0xFF; the terminal sends nothing
            // else after a mark, so anything else is not to be trusted.
            if (byte != kMark) error_ = true;
            bytes[made++] = byte;
            state_ = TState::Plain;
            break;
        case TState::AfterMarkZero:
            error_ = true;
            bytes[made++] = byte;
            state_ = TState::Plain;
            break;
        }
    }
    return made;
}

}  // namespace osprey
