// serial_port.h over the fuzz line (fuzz_line.h) in place of termios.

#include <limits>

#include "fuzz_line.h"
#include "serial_port.h"

namespace fuzz_line {

TLine& Line() {
    static TLine line;
    return line;
}

}  // namespace fuzz_line

namespace osprey {

bool TSerialPort::Open(const char*, int32_t baud) {
    fd_ = baud > 0 ? 3 : -1;
    return fd_ >= 0;
}

void TSerialPort::Close() { fd_ = -1; }

bool TSerialPort::SetBaudrate(int32_t baud) { return baud > 0; }

bool TSerialPort::QueryLine() const { return fd_ >= 0; }

// Bytes on the way stay in the feed: they are the late bytes a real line
// may still deliver after the flush. A part mark is forgotten, as it is
// on a terminal.
void TSerialPort::DiscardInput() { marks_.Reset(); }
void TSerialPort::DiscardBoth() { marks_.Reset(); }

bool TSerialPort::Write(const uint8_t* data, std::size_t length, int64_t) {
    fuzz_line::Line().written.emplace_back(data, data + length);
    return true;
}

std::size_t TSerialPort::Read(uint8_t* buffer, std::size_t count, int64_t) {
    fuzz_line::TLine& line = fuzz_line::Line();
    marks_.ClearError();
    const std::uint8_t control = line.Next();
    std::size_t offered = (control & 0x80) != 0 ? std::numeric_limits<std::size_t>::max() : control;
    std::size_t got = 0;
    while (got < count && offered > 0 && line.left > 0) {
        buffer[got] = line.Next();
        --offered;
        got += marks_.Decode(buffer + got, 1);
    }
    line.lineError = marks_.LineError();
    return got;
}

// The echo, then the reply, each read as on its own.
std::size_t TSerialPort::ReadAnswer(std::size_t echo, uint8_t* buffer, std::size_t count, int64_t echoTimeoutMs,
                                    int64_t timeoutMs) {
    uint8_t dropped[kMaxEcho];
    if (echo > 0) Read(dropped, echo < kMaxEcho ? echo : kMaxEcho, echoTimeoutMs);
    return Read(buffer, count, timeoutMs);
}

}  // namespace osprey
