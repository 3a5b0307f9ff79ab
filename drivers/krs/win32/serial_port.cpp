// The driver's serial line on the Win32 communications API: the same
// TSerialPort as over termios, on a COM device handle.

#include <windows.h>

#include "serial_port.h"

namespace osprey {

namespace {

// Kernel handles fit in 32 bits in every process, so the int descriptor
// of the class holds one.
HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(fd)); }

}  // namespace

bool ApplyBaudrate(int fd, int32_t baud) {
    if (baud <= 0) return false;
    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(AsHandle(fd), &line)) return false;
    line.BaudRate = static_cast<DWORD>(baud);
    return SetCommState(AsHandle(fd), &line) != 0;
}

int32_t ReadBaudrate(int fd) {
    TLineSpeeds speeds;
    return ReadLineSpeeds(fd, speeds) ? speeds.output : 0;
}

bool ReadLineSpeeds(int fd, TLineSpeeds& speeds) {
    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(AsHandle(fd), &line)) return false;
    speeds.input = speeds.output = static_cast<int32_t>(line.BaudRate);
    speeds.inputCode = speeds.outputCode = 0;
    return true;
}

bool TSerialPort::Open(const char* path, int32_t baud) {
    Close();
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    fd_ = static_cast<int>(reinterpret_cast<INT_PTR>(handle));

    DCB line{};
    line.DCBlength = sizeof line;
    bool ok = GetCommState(handle, &line) != 0;
    if (ok) {
        line.BaudRate = static_cast<DWORD>(baud);
        line.fBinary = TRUE;
        line.fParity = TRUE;
        line.ByteSize = 8;
        line.Parity = EVENPARITY;
        line.StopBits = ONESTOPBIT;
        line.fOutxCtsFlow = FALSE;
        line.fOutxDsrFlow = FALSE;
        line.fDtrControl = DTR_CONTROL_ENABLE;
        line.fRtsControl = RTS_CONTROL_DISABLE;
        line.fDsrSensitivity = FALSE;
        line.fOutX = FALSE;
        line.fInX = FALSE;
        line.fErrorChar = FALSE;
        line.fNull = FALSE;
        line.fAbortOnError = FALSE;
        ok = baud > 0 && SetCommState(handle, &line) != 0;
    }
    // Reads wait for their own deadline (Read sets the total time-out).
    COMMTIMEOUTS timeouts{};
    ok = ok && SetCommTimeouts(handle, &timeouts) != 0;
    // Devices without modem lines (a pseudo-terminal under wine) refuse this.
    EscapeCommFunction(handle, SETDTR);
    EscapeCommFunction(handle, CLRRTS);
    DiscardBoth();
    if (!ok) {
        Close();
        return false;
    }
    return true;
}

void TSerialPort::Close() {
    if (fd_ < 0) return;
    PurgeComm(AsHandle(fd_), PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
    CloseHandle(AsHandle(fd_));
    fd_ = -1;
}

bool TSerialPort::SetBaudrate(int32_t baud) {
    DiscardBoth();
    return ApplyBaudrate(fd_, baud);
}

bool TSerialPort::QueryLine() const {
    DWORD errors = 0;
    COMSTAT status{};
    return fd_ >= 0 && ClearCommError(AsHandle(fd_), &errors, &status) != 0;
}

void TSerialPort::DiscardInput() {
    PurgeComm(AsHandle(fd_), PURGE_RXABORT | PURGE_RXCLEAR);
    DWORD errors = 0;
    ClearCommError(AsHandle(fd_), &errors, nullptr);
    marks_.Reset();
}

void TSerialPort::DiscardBoth() {
    PurgeComm(AsHandle(fd_), PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
    DWORD errors = 0;
    ClearCommError(AsHandle(fd_), &errors, nullptr);
    marks_.Reset();
}

bool TSerialPort::Write(const uint8_t* data, std::size_t length, int64_t timeoutMs) {
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 1);
    timeouts.ReadIntervalTimeout = MAXDWORD;  // reads keep their own setting below
    SetCommTimeouts(AsHandle(fd_), &timeouts);
    DWORD sent = 0;
    const bool ok = WriteFile(AsHandle(fd_), data, static_cast<DWORD>(length), &sent, nullptr) && sent == length;
    // What did not go out must not go out later, ahead of the next packet.
    if (!ok) PurgeComm(AsHandle(fd_), PURGE_TXABORT | PURGE_TXCLEAR);
    return ok;
}

std::size_t TSerialPort::Read(uint8_t* buffer, std::size_t count, int64_t timeoutMs) {
    marks_.ClearError();
    // One total deadline for the whole count, as the termios layer has.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 0);
    if (timeouts.ReadTotalTimeoutConstant == 0) timeouts.ReadIntervalTimeout = MAXDWORD;  // what is there now
    SetCommTimeouts(AsHandle(fd_), &timeouts);
    DWORD got = 0;
    if (!ReadFile(AsHandle(fd_), buffer, static_cast<DWORD>(count), &got, nullptr)) return 0;
    // A byte with a parity or framing error: the device reports it apart.
    DWORD errors = 0;
    if (ClearCommError(AsHandle(fd_), &errors, nullptr) && (errors & (CE_RXPARITY | CE_FRAME)) != 0) marks_.MarkError();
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
