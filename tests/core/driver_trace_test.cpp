// The driver trace: its ring, its lines, and a trace file written through
// recording entries around a driver of the test's own.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "driver_api.h"
#include "driver_trace.h"
#include "trace_ring.h"

namespace {

TTraceEntry EntryOf(std::int64_t producer, std::int64_t number) {
    TTraceEntry entry;
    entry.argCount = 2;
    entry.args[0] = producer;
    entry.args[1] = number;
    return entry;
}

TEST(TraceRing, KeepsTheOrderAndCountsWhatAFullRingDrops) {
    TTraceRing ring(5);
    ASSERT_EQ(ring.Capacity(), 8u);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(ring.Push(EntryOf(0, k)), k < 8) << k;
    EXPECT_EQ(ring.Dropped(), 2u);
    TTraceEntry entry;
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(ring.Pop(entry));
        EXPECT_EQ(entry.args[1], k);
    }
    EXPECT_FALSE(ring.Pop(entry));
    // Room again, a lap later.
    EXPECT_TRUE(ring.Push(EntryOf(0, 99)));
    ASSERT_TRUE(ring.Pop(entry));
    EXPECT_EQ(entry.args[1], 99);
}

TEST(TraceRing, ThreadsPushingAtOnceLoseNothingUncounted) {
    constexpr int kProducers = 3;
    constexpr int kEach = 20000;
    TTraceRing ring(256);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&ring, p] {
            for (int k = 0; k < kEach; ++k) ring.Push(EntryOf(p, k));
        });
    std::vector<std::int64_t> last(kProducers, -1);
    std::size_t popped = 0;
    const auto take = [&] {
        TTraceEntry entry;
        while (ring.Pop(entry)) {
            const auto producer = static_cast<std::size_t>(entry.args[0]);
            // Each producer's entries come out in the order it pushed them.
            EXPECT_GT(entry.args[1], last[producer]);
            last[producer] = entry.args[1];
            ++popped;
        }
    };
    std::thread consumer([&] {
        for (int round = 0; round < 2000; ++round) {
            take();
            std::this_thread::yield();
        }
    });
    for (auto& producer : producers) producer.join();
    consumer.join();
    take();
    EXPECT_EQ(popped + ring.Dropped(), static_cast<std::size_t>(kProducers * kEach));
}

TEST(TraceLine, SaysCallArgumentsResultStatusDurationAndData) {
    TTraceEntry open;
    open.time = 1000;
    open.duration = 250;
    open.thread = "main";
    open.call = TTraceCall::OpenPort;
    open.argCount = 1;
    open.args[0] = 115200;
    open.data = TTraceEntry::TData::Text;
    open.dataLength = 10;
    std::memcpy(open.bytes.data(), "/dev/pts/3", 10);
    open.result = 1;
    EXPECT_EQ(FormatTraceLine(open), "1000 main OpenPort(\"/dev/pts/3\", 115200) = 1 250us");

    TTraceEntry read;
    read.time = 2000;
    read.duration = 612;
    read.thread = "TMyThreadPoll";
    read.call = TTraceCall::ReadBlockData;
    read.argCount = 4;
    read.args = {1, 3, 0x1E, 4, 0};
    read.data = TTraceEntry::TData::Received;
    read.dataLength = 4;
    read.bytes[0] = 0x4C;
    read.bytes[1] = 0x1D;
    read.result = 1;
    read.hasStatus = true;
    EXPECT_EQ(FormatTraceLine(read), "2000 TMyThreadPoll ReadBlockData(1, 3, 30, 4) = 1 [0x0000] 612us <- 4C 1D 00 00");
    // A failed read has no data, and its status word says why.
    read.data = TTraceEntry::TData::None;
    read.result = 0;
    read.status = 0x0100;
    EXPECT_EQ(FormatTraceLine(read), "2000 TMyThreadPoll ReadBlockData(1, 3, 30, 4) = 0 [0x0100] 612us");

    TTraceEntry sync;
    sync.time = 3000;
    sync.thread = "TMyThreadCyclic";
    sync.call = TTraceCall::WriteSyncData;
    sync.argCount = 2;
    sync.args = {1, TTraceEntry::kData + 4, 0, 0, 0};
    sync.data = TTraceEntry::TData::Sent;
    sync.dataLength = TTraceEntry::kData + 4;  // more than an entry keeps
    for (std::size_t k = 0; k < sync.bytes.size(); ++k) sync.bytes[k] = static_cast<std::uint8_t>(k);
    sync.result = 1;
    sync.hasStatus = true;
    const std::string line = FormatTraceLine(sync);
    EXPECT_EQ(line.rfind("3000 TMyThreadCyclic WriteSyncData(1, 100, [00 01 02 ", 0), 0u) << line;
    EXPECT_NE(line.find(" 5F ...]) = 1 [0x0000] 0us"), std::string::npos) << line;
}

// A driver of the test's own: a read that answers servo 3 only.
std::int32_t DBS_DRIVER_CALL FakeRead(TDrvHandle, std::uint8_t id, std::uint8_t, std::uint8_t* buffer,
                                      std::int32_t length, TDrvStatus* status) {
    if (status != nullptr) *status = id == 3 ? 0 : 0x0100;
    if (id != 3) return 0;
    for (std::int32_t k = 0; k < length; ++k) buffer[k] = static_cast<std::uint8_t>(0xA0 + k);
    return 1;
}

std::int32_t DBS_DRIVER_CALL FakeActive(TDrvHandle handle) { return handle == 7 ? 1 : 0; }

// "<time> <call> <duration>us<tail>": the times are the clock's.
bool IsCallLine(const std::string& line, const std::string& call, const std::string& tail) {
    const std::size_t time = line.find(' ');
    if (time == 0 || time == std::string::npos || line.find_first_not_of("0123456789") != time) return false;
    if (line.compare(time + 1, call.size(), call) != 0) return false;
    const std::size_t duration = time + 1 + call.size();
    const std::size_t unit = line.find("us", duration);
    if (unit == duration || unit == std::string::npos) return false;
    if (line.find_first_not_of("0123456789", duration) != unit) return false;
    return line.compare(unit + 2, std::string::npos, tail) == 0;
}

std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST(DriverTrace, WritesEveryCallOfEveryThreadThroughTheWrappedEntries) {
    TTempDir dir;
    const auto path = dir / "trace.txt";
    TDriverApi api;
    api.ReadBlockData = &FakeRead;
    api.Active = &FakeActive;
    {
        TDriverTrace trace(path);
        ASSERT_TRUE(trace.IsOpen()) << trace.Error();
        trace.Wrap(api);
        EXPECT_NE(api.ReadBlockData, &FakeRead);
        EXPECT_EQ(api.WriteSyncData, nullptr);  // what the driver lacks stays missing

        std::uint8_t buffer[4]{};
        TDrvStatus status = 0;
        EXPECT_EQ(api.ReadBlockData(7, 3, 30, buffer, 4, &status), 1);
        EXPECT_EQ(buffer[3], 0xA3);  // the driver's own answer comes through
        std::thread poll([&api] {
            SetTraceThreadName("TMyThreadPoll");
            TDrvStatus pollStatus = 0;
            std::uint8_t pollBuffer[4]{};
            api.ReadBlockData(7, 5, 30, pollBuffer, 4, &pollStatus);
            api.Active(7);
        });
        poll.join();
    }
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("# dbserver driver trace", 0), 0u);
    EXPECT_TRUE(IsCallLine(lines[1], "main ReadBlockData(7, 3, 30, 4) = 1 [0x0000] ", " <- A0 A1 A2 A3")) << lines[1];
    EXPECT_TRUE(IsCallLine(lines[2], "TMyThreadPoll ReadBlockData(7, 5, 30, 4) = 0 [0x0100] ", "")) << lines[2];
    EXPECT_TRUE(IsCallLine(lines[3], "TMyThreadPoll Active(7) = 1 ", "")) << lines[3];
    EXPECT_EQ(lines[4], "# 3 lines written, 0 dropped");
}

TEST(DriverTrace, CountsTheLinesAFullRingDropped) {
    TTempDir dir;
    const auto path = dir / "trace.txt";
    TDriverApi api;
    api.Active = &FakeActive;
    constexpr int kCalls = 5000;
    {
        TDriverTrace trace(path, 4);
        ASSERT_TRUE(trace.IsOpen()) << trace.Error();
        trace.Wrap(api);
        for (int k = 0; k < kCalls; ++k) api.Active(7);
    }
    const auto lines = Lines(path);
    ASSERT_GE(lines.size(), 2u);
    std::size_t calls = 0;
    std::uint64_t droppedSaid = 0;
    for (const std::string& line : lines) {
        if (line.find(" main Active(7) = 1 ") != std::string::npos) ++calls;
        const std::string said = " lines dropped: the ring of 4 was full";
        if (line.size() > said.size() && line.compare(line.size() - said.size(), said.size(), said) == 0)
            droppedSaid += std::stoull(line.substr(2));
    }
    // Almost all go: the writer takes four every 20 ms.
    EXPECT_GT(droppedSaid, 0u);
    EXPECT_EQ(calls + droppedSaid, static_cast<std::size_t>(kCalls));
    EXPECT_EQ(lines.back(),
              "# " + std::to_string(calls) + " lines written, " + std::to_string(droppedSaid) + " dropped");
}

TEST(DriverTrace, AFileThatCannotBeWrittenIsSaidAndTracesNothing) {
    TTempDir dir;
    const TDriverTrace trace(dir / "no-such-folder" / "trace.txt");
    EXPECT_FALSE(trace.IsOpen());
    EXPECT_NE(trace.Error().find("cannot write the trace "), std::string::npos) << trace.Error();
}

}  // namespace
