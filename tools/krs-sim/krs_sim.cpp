#include "krs_sim.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>

#include "line_speed.h"

namespace krs_sim {
namespace {

constexpr int kBitsPerByte = 11;  // start, 8 data, parity, stop

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string("krs-sim: ") + what + " failed"); }

}  // namespace

// The rate of the terminal's speed code, for a system without termios2.
int32_t LineRateOfCode(int fd) {
    static constexpr std::pair<speed_t, int32_t> kCodes[] = {
        {B1200, 1200},       {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
        {B38400, 38400},     {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
        {B500000, 500000},   {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B4000000, 4000000}};
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return 0;
    const speed_t code = cfgetospeed(&settings);
    for (const auto& [known, rate] : kCodes)
        if (known == code) return rate;
    return 0;
}

std::chrono::nanoseconds TKrsSim::ByteTime(int32_t baudrate) {
    if (baudrate <= 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(int64_t{kBitsPerByte} * 1000000000 / baudrate);
}

TKrsSim::TKrsSim(TKrsSimOptions options) : options_(std::move(options)), start_(TClock::now()) {
    if (options_.wireTime) byteTime_ = ByteTime(options_.baudrate);
    echo_ = options_.echo;
    for (const uint8_t id : options_.ids) {
        if (id > 31) throw std::invalid_argument("krs-sim: servo IDs are 0 to 31");
        servos_.try_emplace(id, id, 0.0);
    }

    master_ = TUniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.Valid()) Fail("posix_openpt");
    if (grantpt(master_.Get()) != 0 || unlockpt(master_.Get()) != 0) Fail("unlockpt");
    char name[PATH_MAX];
    if (ptsname_r(master_.Get(), name, sizeof name) != 0) Fail("ptsname");
    devicePath_ = name;
    slave_ = TUniqueFd(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave_.Valid()) Fail("opening the slave side");
    if (tcgetattr(slave_.Get(), &rawSettings_) != 0) Fail("tcgetattr");
    cfmakeraw(&rawSettings_);
    if (tcsetattr(slave_.Get(), TCSANOW, &rawSettings_) != 0 || tcgetattr(slave_.Get(), &rawSettings_) != 0)
        Fail("tcsetattr");
    const int flags = fcntl(master_.Get(), F_GETFL);
    // A line never blocks its sender: output the driver does not read is lost.
    if (flags == -1 || fcntl(master_.Get(), F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");
    wake_ = TUniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_.Valid()) Fail("eventfd");
    // A driver claims the terminal exclusively, and the claim outlives a
    // driver killed holding it while this side keeps the terminal alive:
    // every later open would fail. Line settings left behind outlive it too,
    // and some drivers refuse a line they did not leave raw (wine's serial
    // layer does). So the opens and closes of others are counted, and once
    // none holds it any more, a claim left is dropped and the line is raw
    // again as it was at start.
    opens_ = TUniqueFd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!opens_.Valid() || inotify_add_watch(opens_.Get(), name, IN_OPEN | IN_CLOSE) < 0) Fail("inotify");

    worker_ = std::thread(&TKrsSim::Run, this);
}

TKrsSim::~TKrsSim() { Unplug(); }

double TKrsSim::Seconds(TClock::time_point when) const { return std::chrono::duration<double>(when - start_).count(); }

std::uint64_t TKrsSim::Microseconds(TClock::time_point when) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count());
}

void TKrsSim::Stop() {
    if (!worker_.joinable()) return;
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_.Get(), &one, sizeof one);
    worker_.join();
}

void TKrsSim::Unplug() {
    Stop();
    // Closing the master hangs up every descriptor of the slave side.
    master_.Reset();
    slave_.Reset();
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = false;
}

bool TKrsSim::Plugged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return plugged_;
}

void TKrsSim::Run() {
    // Wire-time emulation needs wake-ups close to the microsecond.
    if (options_.wireTime) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    pollfd waits[3] = {{master_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}, {opens_.Get(), POLLIN, 0}};
    uint8_t buffer[512];
    while (!stop_) {
        WriteDue(TClock::now());
        RestoreLineWhenDue(TClock::now());
        timespec span{};
        timespec* timeout = nullptr;
        std::optional<TClock::time_point> wake = restoreDue_;
        if (!outputs_.empty()) wake = std::min(NextDue(), wake.value_or(NextDue()));
        if (wake) {
            const auto left = std::max(*wake - TClock::now(), TClock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            span = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            timeout = &span;
        }
        if (ppoll(waits, 3, timeout, nullptr) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (waits[1].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t ignored = read(wake_.Get(), &count, sizeof count);
        }
        if (waits[2].revents != 0) CountOpens();
        if ((waits[0].revents & POLLIN) != 0) {
            for (;;) {
                const ssize_t n = read(master_.Get(), buffer, sizeof buffer);
                if (n <= 0) break;
                Receive(buffer, static_cast<std::size_t>(n), TClock::now());
            }
        } else if ((waits[0].revents & (POLLHUP | POLLERR)) != 0) {
            // Not expected while the slave side is held; do not spin on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void TKrsSim::CountOpens() {
    alignas(inotify_event) char buffer[4096];
    bool closed = false;
    for (;;) {
        const ssize_t n = read(opens_.Get(), buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) != 0) ++openByOthers_;
            if ((event->mask & IN_CLOSE) != 0 && openByOthers_ > 0) {
                --openByOthers_;
                closed = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // Decided once every event that has come is counted: a program that
    // opened the line meanwhile keeps its claim.
    if (openByOthers_ > 0) {
        restoreDue_.reset();
    } else if (closed) {
        ioctl(slave_.Get(), TIOCNXCL);
        restoreDue_ = TClock::now() + kLineIdleBeforeRestore;
    }
}

void TKrsSim::RestoreLineWhenDue(TClock::time_point now) {
    if (!restoreDue_ || now < *restoreDue_) return;
    // An open not counted yet would be configuring the line now.
    const TClock::time_point due = *restoreDue_;
    CountOpens();
    if (restoreDue_ != due) return;  // held again, or let go again since
    restoreDue_.reset();
    tcsetattr(slave_.Get(), TCSANOW, &rawSettings_);
}

TKrsSim::TClock::time_point TKrsSim::NextDue() const { return outputs_.begin()->first; }

void TKrsSim::WriteDue(TClock::time_point now) {
    while (!outputs_.empty() && outputs_.begin()->first <= now) {
        const std::vector<uint8_t>& bytes = outputs_.begin()->second.bytes;
        [[maybe_unused]] const ssize_t ignored = write(master_.Get(), bytes.data(), bytes.size());
        if (options_.trace && outputs_.begin()->second.reply) options_.trace(Microseconds(TClock::now()), false, bytes);
        outputs_.erase(outputs_.begin());
    }
}

void TKrsSim::FlushEcho(TClock::time_point now) {
    if (echoSegment_.empty()) return;
    const TClock::time_point due = options_.wireTime ? lineFree_ : now;
    outputs_.emplace(due, TOutput{echoSegment_});
    echoSegment_.clear();
}

void TKrsSim::Receive(const uint8_t* bytes, std::size_t count, TClock::time_point now) {
    bool echo = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.insert(received_.end(), bytes, bytes + count);
        echo = echo_;
    }
    // Bytes sent at another rate reach the servos as noise: no packet.
    const bool heard = !options_.onlyAtBaudrate || LineRate(slave_.Get()) == options_.baudrate;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (options_.wireTime) lineFree_ = std::max(lineFree_, now) + byteTime_;
        if (echo) echoSegment_.push_back(byte);
        if (!heard) {
            parsing_.clear();
        } else if ((byte & 0x80) != 0) {
            // A command byte starts a new packet; an unfinished one is dropped.
            parsing_.assign(1, byte);
        } else if (!parsing_.empty()) {
            parsing_.push_back(byte);
        }
        if (!parsing_.empty() && parsing_.size() == std::max<std::size_t>(1, PacketLength(parsing_[0]))) {
            FlushEcho(now);
            Answer(parsing_, now);
            parsing_.clear();
        }
    }
    FlushEcho(now);
}

void TKrsSim::Answer(const std::vector<uint8_t>& packet, TClock::time_point now) {
    const uint8_t id = packet[0] & 0x1F;
    std::optional<std::array<uint8_t, 3>> reply;
    TServoFaults faults;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto servo = servos_.find(id);
        if (servo != servos_.end() && PacketLength(packet[0]) != 0)
            reply = servo->second.Answer(packet.data(), packet.size(), options_.baudrate, Seconds(now));
        if (const auto found = faults_.find(id);
            found != faults_.end() && (found->second.onlyCommand == 0 || found->second.onlyCommand == packet[0] >> 5))
            faults = found->second;
        packets_.push_back(packet);
    }
    recorded_.notify_all();
    if (options_.trace) options_.trace(Microseconds(now), true, packet);
    if (!reply || faults.noReply) return;

    std::vector<uint8_t> bytes(reply->begin(), reply->end());
    if (faults.shortReply >= 0 && faults.shortReply < 3) bytes.resize(static_cast<std::size_t>(faults.shortReply));
    if (faults.wrongReplyByte && !bytes.empty()) bytes[0] ^= 0x01;
    bytes.insert(bytes.end(), faults.strayBytes.begin(), faults.strayBytes.end());
    if (bytes.empty()) return;

    const auto late = std::chrono::milliseconds(faults.lateReplyMs);
    TClock::time_point due = (options_.wireTime ? std::max(lineFree_, now) : now) + late;
    if (options_.wireTime) {
        due += byteTime_ * static_cast<int64_t>(bytes.size());
        // A late reply must not hold up the echo of what the driver sends meanwhile.
        if (late.count() == 0) lineFree_ = due;
    }
    outputs_.emplace(due, TOutput{std::move(bytes), true});
}

void TKrsSim::SetEcho(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = on;
}

void TKrsSim::SetFaults(uint8_t id, TServoFaults faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[id] = std::move(faults);
}

void TKrsSim::SetCurrent(uint8_t id, int8_t current) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto servo = servos_.find(id); servo != servos_.end()) servo->second.SetCurrent(current);
}

void TKrsSim::SetTemperatureRaw(uint8_t id, uint8_t raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto servo = servos_.find(id); servo != servos_.end()) servo->second.SetTemperatureRaw(raw);
}

void TKrsSim::SetPresent(uint8_t id, uint16_t position) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto servo = servos_.find(id); servo != servos_.end()) servo->second.SetPresent(position);
}

TServoState TKrsSim::State(uint8_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto servo = servos_.find(id);
    if (servo == servos_.end()) return TServoState{};
    // Advancing is only a view of the motion so far; the model stays consistent.
    TKrsServo copy = servo->second;
    copy.Advance(Seconds(TClock::now()));
    return copy.State();
}

std::vector<std::vector<uint8_t>> TKrsSim::Packets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
}

std::vector<uint8_t> TKrsSim::ReceivedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void TKrsSim::ClearRecord() {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.clear();
    received_.clear();
}

bool TKrsSim::WaitForPackets(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return recorded_.wait_for(lock, timeout, [&] { return packets_.size() >= count; });
}

std::vector<uint8_t> ParseIdList(const std::string& text) {
    // One message for every item that is no ID: a person reads what was wanted.
    const auto number = [&text](const std::string& part) {
        if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 31)
            throw std::invalid_argument("servo IDs 0 to 31, like 0-5 or 1,3,7-9, not \"" + text + "\"");
        return std::stoi(part);
    };
    std::vector<uint8_t> ids;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string item = text.substr(begin, end - begin);
        const std::size_t dash = item.find('-');
        const int first = number(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : number(item.substr(dash + 1));
        if (last < first) throw std::invalid_argument("the ID range " + item + " is empty");
        for (int id = first; id <= last; ++id) {
            // Two servos of one ID on a bus answer over each other.
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                throw std::invalid_argument("servo ID " + std::to_string(id) + " is given twice");
            ids.push_back(static_cast<uint8_t>(id));
        }
        begin = end + 1;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace krs_sim
