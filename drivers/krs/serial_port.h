#pragma once
// The driver's own serial line over termios: one open device, its line
// settings, and reads and writes bounded by a total time-out. Not
// thread-safe except QueryLine(), which may run while another thread reads
// or writes.

#include <cstddef>
#include <cstdint>

#include "line_marks.h"

namespace osprey {

class TSerialPort {
public:
    TSerialPort() = default;
    ~TSerialPort() { Close(); }
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // Opens `path` exclusively at `baud`, 8 data bits, even parity, 1 stop
    // bit, raw, no flow control, DTR on and RTS off where the device has
    // modem lines, bytes with a parity or framing error marked, both
    // buffers discarded. False when the device does not open or refuses
    // the line settings; the port is closed then.
    bool Open(const char* path, int32_t baud);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // Changes the rate only; false when the device refused it.
    bool SetBaudrate(int32_t baud);
    // True while the device answers a request for its line settings; an
    // unplugged adapter or a closed pseudo-terminal master does not.
    bool QueryLine() const;

    void DiscardInput();
    void DiscardBoth();
    // Writes all `length` bytes, waiting at most `timeoutMs` for a line that
    // takes no more; false when the device failed or the time ran out, and
    // then what was not sent is discarded.
    bool Write(const uint8_t* data, std::size_t length, int64_t timeoutMs);
    // Reads until `count` bytes have come or `timeoutMs` has passed since
    // the call; returns how many came (fewer on time-out or device error).
    // A byte that came with a parity or framing error counts as it came,
    // and LineError() then tells.
    std::size_t Read(uint8_t* buffer, std::size_t count, int64_t timeoutMs);
    // Reads the answer to what was just written: first the `echo` bytes the
    // line returns of it (at most kMaxEcho), dropped, within
    // `echoTimeoutMs`; then `count` bytes into `buffer` within
    // `timeoutMs` of the echo's end, or of the echo's time-out when it did
    // not all come. As Read for the echo and then Read for the reply, but
    // in as few waits and reads as the bytes' coming allows. Returns how
    // many of the `count` bytes came; LineError() tells about those alone.
    std::size_t ReadAnswer(std::size_t echo, uint8_t* buffer, std::size_t count, int64_t echoTimeoutMs,
                           int64_t timeoutMs);
    static constexpr std::size_t kMaxEcho = 128;
    // Whether the last read took a byte with a parity or framing error.
    bool LineError() const { return marks_.LineError(); }

private:
    int fd_ = -1;
    TLineMarks marks_;
};

// Sets a rate on an open terminal: standard rates through the usual speed
// codes, any other through the arbitrary-rate interface. False when the
// device refused it.
bool ApplyBaudrate(int fd, int32_t baud);
// True when `baud` has a speed code of its own (B9600, B115200, ...).
bool IsStandardRate(int32_t baud);
// The output rate the terminal reports, in bits per second; 0 when unknown.
int32_t ReadBaudrate(int fd);

// Both rates a terminal reports, in bits per second, and the speed codes of
// its control flags: the output's, and the input's (0: as the output).
struct TLineSpeeds {
    int32_t input = 0;
    int32_t output = 0;
    uint32_t inputCode = 0;
    uint32_t outputCode = 0;
};
// False when the terminal does not tell them.
bool ReadLineSpeeds(int fd, TLineSpeeds& speeds);

}  // namespace osprey
