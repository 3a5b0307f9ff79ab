#include "krs_line_check.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_line.h"
#include "osprey.h"

namespace {

constexpr TDrvStatus kKnownStatus = KRS_STATUS_NO_HANDLE | KRS_STATUS_BAD_ID | KRS_STATUS_BAD_RANGE |
                                    KRS_STATUS_BAD_REPLY | KRS_STATUS_NOT_OPEN | KRS_STATUS_TIMEOUT |
                                    KRS_STATUS_BAD_VALUE;
constexpr int32_t kRates[] = {115200, 1250000, 625000, 9600};
constexpr int kMaxOperations = 64;
constexpr uint8_t kSentinel = 0xA5;

// Mostly servo IDs the driver takes, sometimes any byte (254 is broadcast).
uint8_t IdOf(uint8_t b) { return b < 0xE0 ? static_cast<uint8_t>(b % 32) : b; }
// Mostly addresses and lengths within the image, sometimes any.
uint8_t AddressOf(uint8_t b) { return b < 0xF0 ? static_cast<uint8_t>(b % 11) : b; }
int32_t LengthOf(uint8_t b) { return b < 0xF0 ? b % 11 : static_cast<int8_t>(b); }

class TRun {
public:
    explicit TRun(fuzz_line::TLine& line) : line_(line) {}

    std::string Operate(TDrvHandle handle) {
        const uint8_t op = line_.Next() % 12;
        const std::size_t firstWrite = line_.written.size();
        TDrvStatus status = 0x5A5A;
        int32_t result = 0;
        uint8_t id = 0;
        bool registers = true;  // only register operations are held to the wire rules
        switch (op) {
        case 0: {  // ReadByte
            id = IdOf(line_.Next());
            const uint8_t address = AddressOf(line_.Next());
            uint8_t value = kSentinel;
            result = KRS_ReadByteData(handle, id, address, &value, &status);
            if (result == 0 && value != kSentinel) return "a failed ReadByteData wrote its value";
            if (result != 0 && address == 0 && value != id) return "register 0 does not hold the ID";
            break;
        }
        case 1: {  // ReadWord
            id = IdOf(line_.Next());
            const uint8_t address = AddressOf(line_.Next());
            uint16_t value = 0xA5A5;
            result = KRS_ReadWordData(handle, id, address, &value, &status);
            if (result == 0 && value != 0xA5A5) return "a failed ReadWordData wrote its value";
            if (result != 0 && address == 0 && (value & 0xFF) != id) return "register 0 does not hold the ID";
            break;
        }
        case 2: {  // ReadBlock
            id = IdOf(line_.Next());
            const uint8_t address = AddressOf(line_.Next());
            const int32_t length = LengthOf(line_.Next());
            std::array<uint8_t, 300> buffer;
            buffer.fill(kSentinel);
            result = KRS_ReadBlockData(handle, id, address, buffer.data(), length, &status);
            const std::size_t filled = result != 0 ? static_cast<std::size_t>(length) : 0;
            for (std::size_t i = filled; i < buffer.size(); ++i)
                if (buffer[i] != kSentinel) return "ReadBlockData wrote past what it read";
            if (result != 0 && address == 0 && buffer[0] != id) return "register 0 does not hold the ID";
            break;
        }
        case 3: {  // WriteByte
            id = IdOf(line_.Next());
            const uint8_t address = AddressOf(line_.Next());
            result = KRS_WriteByteData(handle, id, address, line_.Next(), &status);
            break;
        }
        case 4: {  // WriteWord
            id = IdOf(line_.Next());
            const uint8_t address = AddressOf(line_.Next());
            const uint8_t low = line_.Next();
            const auto value = static_cast<uint16_t>(low | line_.Next() << 8);
            result = KRS_WriteWordData(handle, id, address, value, &status);
            break;
        }
        case 5: {  // WriteBlock
            id = IdOf(line_.Next());
            const uint8_t address = AddressOf(line_.Next());
            const int32_t length = LengthOf(line_.Next());
            std::array<uint8_t, 16> data{};
            for (int i = 0; i < length && i < 16; ++i) data[static_cast<std::size_t>(i)] = line_.Next();
            result = KRS_WriteBlockData(handle, id, address, data.data(), length, &status);
            break;
        }
        case 6:  // Ping
            id = IdOf(line_.Next());
            result = KRS_Ping(handle, id, &status);
            break;
        case 7: {  // WriteSyncData: the entries carry IDs of their own
            const int32_t length = line_.Next() % 100;
            std::array<uint8_t, 100> data{};
            for (int i = 0; i < length; ++i) data[static_cast<std::size_t>(i)] = line_.Next();
            registers = false;
            result = KRS_WriteSyncData(handle, data.data(), length, &status);
            for (std::size_t w = firstWrite; w < line_.written.size(); ++w)
                if (const std::string problem = WireProblem(line_.written[w], -1); !problem.empty()) return problem;
            break;
        }
        case 8: {  // TxPacket: any bytes the caller gives
            id = IdOf(line_.Next());
            const int32_t command = static_cast<int8_t>(line_.Next());
            const int32_t length = LengthOf(line_.Next()) * 9;
            std::array<uint8_t, 100> data{};
            for (int i = 0; i < length && i < 100; ++i) data[static_cast<std::size_t>(i)] = line_.Next();
            registers = false;
            result = KRS_TxPacket(handle, id, command, data.data(), length, &status);
            if (result != 0 && line_.written.size() != firstWrite + 1) return "TxPacket wrote other than one packet";
            break;
        }
        case 9: {  // RxPacket
            const int32_t count = LengthOf(line_.Next()) * 23;
            std::array<uint8_t, 256> buffer;
            buffer.fill(kSentinel);
            uint32_t received = 0xFFFFFFFF;
            registers = false;
            result = KRS_RxPacket(handle, buffer.data(), count, &received, static_cast<int8_t>(line_.Next()), &status);
            if (count > 0 && received > static_cast<uint32_t>(count)) return "RxPacket received more than asked";
            if (count > 0 && (result != 0) != (received == static_cast<uint32_t>(count) && !line_.lineError))
                return "RxPacket's result does not match what came";
            if (count > 0 && line_.lineError && status != KRS_STATUS_BAD_REPLY)
                return "a reply byte with a line error did not fail as a wrong reply";
            for (std::size_t i = count > 0 ? static_cast<std::size_t>(count) : 0; i < buffer.size(); ++i)
                if (buffer[i] != kSentinel) return "RxPacket wrote past its count";
            break;
        }
        case 10:
            KRS_SetEchoCancel(line_.Next() & 1);
            return "";
        case 11: {
            const uint8_t b = line_.Next();
            if ((b & 0x80) != 0) {
                KRS_SetTimeOutOffset(handle, b & 0x7F);
                return "";
            }
            result = KRS_SetBaudrate(handle, kRates[b % 4]);
            if (result != 1) return "SetBaudrate refused a rate";
            return "";
        }
        }
        if (result != 0 && result != 1) return "a result other than 0 or 1";
        if ((status & ~kKnownStatus) != 0 && status != 0x5A5A) return "a status bit the driver does not define";
        if (registers) {
            for (std::size_t w = firstWrite; w < line_.written.size(); ++w)
                if (const std::string problem = WireProblem(line_.written[w], id); !problem.empty()) return problem;
        }
        return "";
    }

private:
    // A register operation sends KRS commands only: position, read or
    // write, to a servo ID of the bus, with 7-bit data bytes (a byte with
    // its top bit set would start another command), and positions only
    // where a servo may be driven. `id` is the ID asked
    // for, or -1 for any.
    static std::string WireProblem(const std::vector<uint8_t>& packet, int id) {
        if (packet.empty() || packet.size() > 100) return "a packet of no bytes or too many";
        const int command = packet[0] >> 5;
        if (command < 4 || command > 6) return "a register operation sent another command";
        if (id >= 0 && id != 254 && (packet[0] & 0x1F) != id) return "a command went to another servo";
        for (std::size_t i = 1; i < packet.size(); ++i)
            if ((packet[i] & 0x80) != 0) return "a data byte with its top bit set";
        // Whatever the replies said: the free command or a goal the driver accepts.
        if (command == 4 && packet.size() == 3) {
            const int position = packet[1] * 128 + packet[2];
            if (position != 0 && (position < 3000 || position > 12000)) return "a position outside the goal range";
        }
        return "";
    }

    fuzz_line::TLine& line_;
};

}  // namespace

std::string CheckKrsLineInput(std::string_view data) {
    fuzz_line::TLine& line = fuzz_line::Line();
    line = {};
    line.feed = reinterpret_cast<const std::uint8_t*>(data.data());
    line.left = data.size();

    const uint8_t settings = line.Next();
    KRS_SetEchoCancel(settings & 1);
    const TDrvHandle handle = KRS_OpenPort("fuzz-line", kRates[(settings >> 1) % 4]);
    if (handle == 0) return "the port did not open";
    std::string problem;
    TRun run(line);
    for (int n = 0; n < kMaxOperations && line.left > 0 && problem.empty(); ++n) problem = run.Operate(handle);
    if (KRS_Active(handle) != 1) problem = problem.empty() ? "the port went inactive" : problem;
    KRS_ClosePort(handle);
    return problem;
}
