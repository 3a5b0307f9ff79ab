#pragma once
// The terminal marks every byte that came with a parity or framing error
// (or a break): such a byte arrives as 0xFF 0x00 <byte>, and a received
// 0xFF as 0xFF 0xFF. This undoes the marks on the bytes as reads deliver
// them and tells whether a marked byte came; a mark may be split between
// two reads.

#include <cstddef>
#include <cstdint>

namespace osprey {

class TLineMarks {
public:
    // Decodes the `length` bytes at `bytes` in place; returns how many
    // bytes they make (a marked byte is kept as it came). Never more than
    // `length`: a read of n bytes makes at most n.
    std::size_t Decode(std::uint8_t* bytes, std::size_t length);
    // Whether a marked byte came since the last ClearError or Reset.
    bool LineError() const { return error_; }
    void ClearError() { error_ = false; }
    // For a line that reports its errors apart from the bytes (Win32).
    void MarkError() { error_ = true; }
    // As after discarding the input: no part of a mark is pending.
    void Reset() {
        state_ = TState::Plain;
        error_ = false;
    }

private:
    enum class TState : std::uint8_t { Plain, AfterMark, AfterMarkZero };
    TState state_ = TState::Plain;
    bool error_ = false;
};

}  // namespace osprey
