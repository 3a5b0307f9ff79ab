#include "serial_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace osprey {

bool ApplyArbitraryBaudrate(int fd, int32_t baud);

namespace {

struct TSpeedCode {
    int32_t rate;
    speed_t code;
};

constexpr TSpeedCode kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Where the input speed code sits in the control flags (IBSHIFT of the
// kernel's headers, which this file cannot include).
constexpr int kInputSpeedShift = 16;
static_assert(CIBAUD == CBAUD << kInputSpeedShift);

bool FindSpeedCode(int32_t rate, speed_t& code) {
    for (const TSpeedCode& entry : kStandardRates) {
        if (entry.rate == rate) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

int64_t NowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

timespec Span(int64_t ns) {
    if (ns < 0) ns = 0;
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

int64_t Milliseconds(int64_t ms) { return (ms > 0 ? ms : 0) * 1000000; }

// USB adapters hold received bytes for their latency timer (often 16 ms)
// unless asked not to. A close waits up to the closing wait (30 s by
// default) for output to drain, which a stalled adapter never does; the
// driver discards its output at close anyway. Other devices refuse the
// request, which is fine.
void TuneSerialDriver(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    serial.closing_wait = ASYNC_CLOSING_WAIT_NONE;
    ioctl(fd, TIOCSSERIAL, &serial);
}

// Pseudo-terminals have no modem lines and refuse this; not a failure.
void SetModemLines(int fd) {
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &dtr);
    ioctl(fd, TIOCMBIC, &rts);
}

// Applies `wanted`. A pseudo-terminal silently drops parity, which the C
// library then reports as a failure; a device that took everything else
// is fine for us.
bool SetAttributes(int fd, const termios& wanted) {
    if (tcsetattr(fd, TCSANOW, &wanted) == 0) return true;
    termios got{};
    if (tcgetattr(fd, &got) != 0) return false;
    constexpr tcflag_t kParity = PARENB | PARODD;
    return (got.c_cflag & ~kParity) == (wanted.c_cflag & ~kParity) && got.c_iflag == wanted.c_iflag &&
           got.c_oflag == wanted.c_oflag && got.c_lflag == wanted.c_lflag;
}

}  // namespace

bool IsStandardRate(int32_t baud) {
    speed_t code = 0;
    return FindSpeedCode(baud, code);
}

int32_t ReadBaudrate(int fd) {
    TLineSpeeds speeds;
    if (ReadLineSpeeds(fd, speeds)) return speeds.output;
    // Without termios2 (qemu-user does not pass it through) a standard
    // rate still reads from its speed code.
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return 0;
    const speed_t code = cfgetospeed(&settings);
    for (const TSpeedCode& entry : kStandardRates)
        if (entry.code == code) return entry.rate;
    return 0;
}

bool ApplyBaudrate(int fd, int32_t baud) {
    if (baud <= 0) return false;
    speed_t code = 0;
    if (!FindSpeedCode(baud, code)) return ApplyArbitraryBaudrate(fd, baud);
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return false;
    if (cfsetspeed(&settings, code) != 0) return false;
    // cfsetspeed leaves the input speed code as it was; after an arbitrary
    // rate that code would keep the input at that rate.
    settings.c_cflag = (settings.c_cflag & ~CIBAUD) | (code << kInputSpeedShift);
    return SetAttributes(fd, settings);
}

bool TSerialPort::Open(const char* path, int32_t baud) {
    Close();
    // Non-blocking for good: a line without carrier does not hold up the
    // open, and reads and writes wait in ppoll, each to its deadline, so a
    // stalled line can hold no call for ever.
    fd_ = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    ioctl(fd_, TIOCEXCL);

    termios settings{};
    bool ok = tcgetattr(fd_, &settings) == 0;
    if (ok) {
        cfmakeraw(&settings);
        settings.c_cflag &= ~(CSIZE | CSTOPB | PARODD | CRTSCTS);
        settings.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;
        // A byte with a parity or framing error comes marked (the read
        // undoes the marks), not as a plain byte that might pass for a reply.
        settings.c_iflag &= ~(IXON | IXOFF | IXANY | IGNPAR | ISTRIP | IGNBRK | BRKINT);
        settings.c_iflag |= INPCK | PARMRK;
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        ok = SetAttributes(fd_, settings) && ApplyBaudrate(fd_, baud);
    }
    SetModemLines(fd_);
    TuneSerialDriver(fd_);
    DiscardBoth();
    if (!ok) {
        Close();
        return false;
    }
    return true;
}

void TSerialPort::Close() {
    if (fd_ < 0) return;
    // Nothing left to send, so the close has nothing to wait for.
    tcflush(fd_, TCIOFLUSH);
    // The claim outlives the descriptor while others hold the terminal.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    fd_ = -1;
}

bool TSerialPort::SetBaudrate(int32_t baud) {
    DiscardBoth();
    return ApplyBaudrate(fd_, baud);
}

bool TSerialPort::QueryLine() const {
    termios settings{};
    return fd_ >= 0 && tcgetattr(fd_, &settings) == 0;
}

void TSerialPort::DiscardInput() {
    tcflush(fd_, TCIFLUSH);
    marks_.Reset();
}

void TSerialPort::DiscardBoth() {
    tcflush(fd_, TCIOFLUSH);
    marks_.Reset();
}

bool TSerialPort::Write(const uint8_t* data, std::size_t length, int64_t timeoutMs) {
    std::size_t sent = 0;
    int64_t deadline = 0;  // taken once the line first takes no more
    pollfd wait{fd_, POLLOUT, 0};
    while (sent < length) {
        const ssize_t n = write(fd_, data + sent, length - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        if (deadline == 0) deadline = NowNanoseconds() + Milliseconds(timeoutMs);
        const int64_t left = deadline - NowNanoseconds();
        if (left <= 0) break;
        const timespec span = Span(left);
        const int ready = ppoll(&wait, 1, &span, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (wait.revents & POLLOUT) == 0) break;  // deadline passed, or the line failed
    }
    if (sent == length) return true;
    // What did not go out must not go out later, ahead of the next packet.
    tcflush(fd_, TCOFLUSH);
    return false;
}

std::size_t TSerialPort::Read(uint8_t* buffer, std::size_t count, int64_t timeoutMs) {
    const int64_t deadline = NowNanoseconds() + Milliseconds(timeoutMs);
    marks_.ClearError();
    std::size_t got = 0;
    pollfd wait{fd_, POLLIN, 0};
    while (got < count) {
        const timespec span = Span(deadline - NowNanoseconds());
        const int ready = ppoll(&wait, 1, &span, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) break;                    // deadline passed
        if ((wait.revents & POLLIN) == 0) break;  // hung up or failed with nothing left to read
        // Bytes read make at most as many bytes, so none past the count is taken.
        const ssize_t n = read(fd_, buffer + got, count - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // a hung-up terminal reads as end of file
        got += marks_.Decode(buffer + got, static_cast<std::size_t>(n));
    }
    return got;
}

std::size_t TSerialPort::ReadAnswer(std::size_t echo, uint8_t* buffer, std::size_t count, int64_t echoTimeoutMs,
                                    int64_t timeoutMs) {
    const int64_t replyNs = Milliseconds(timeoutMs);
    // The deadline of what is awaited now: the echo's, then the reply's.
    int64_t deadline = NowNanoseconds() + (echo > 0 ? Milliseconds(echoTimeoutMs) : replyNs);
    marks_.ClearError();
    std::size_t echoLeft = echo;
    std::size_t got = 0;
    // Nothing can have come back yet when the packet has only just gone.
    bool waitFirst = true;
    pollfd wait{fd_, POLLIN, 0};
    uint8_t chunk[64];
    while (echoLeft > 0 || got < count) {
        if (waitFirst) {
            const timespec span = Span(deadline - NowNanoseconds());
            const int ready = ppoll(&wait, 1, &span, nullptr);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (ready == 0) {
                if (echoLeft == 0) break;  // the reply's time ran out
                // What comes after the echo's time is taken for the reply,
                // whose time runs from here.
                echoLeft = 0;
                marks_.ClearError();
                deadline = NowNanoseconds() + replyNs;
                continue;
            }
            if ((wait.revents & POLLIN) == 0) break;  // hung up or failed with nothing left to read
        }
        // Echo and reply are read together, as much of them as has come:
        // where the reply follows the echo closely, one wait and one read
        // take both. Bytes read make at most as many bytes, so none past
        // the reply is taken.
        const std::size_t wanted = std::min(sizeof chunk, echoLeft + count - got);
        const ssize_t n = read(fd_, chunk, wanted);
        if (n < 0 && errno == EINTR) continue;
        // A full chunk may leave more to read at once.
        waitFirst = n < 0 || static_cast<std::size_t>(n) < wanted;
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;  // a hung-up terminal reads as end of file
        const auto length = static_cast<std::size_t>(n);
        std::size_t at = 0;
        while (at < length && echoLeft > 0) {
            // No more raw bytes than the echo has left, so none of the reply
            // is decoded as echo.
            const std::size_t part = std::min(echoLeft, length - at);
            echoLeft -= marks_.Decode(chunk + at, part);
            at += part;
            if (echoLeft == 0) {
                // The reply's time runs from the echo's end, and a line
                // error in the echo is not the reply's.
                deadline = NowNanoseconds() + replyNs;
                marks_.ClearError();
            }
        }
        if (at < length) {
            const std::size_t made = marks_.Decode(chunk + at, length - at);
            std::memcpy(buffer + got, chunk + at, made);
            got += made;
        }
    }
    return got;
}

}  // namespace osprey
