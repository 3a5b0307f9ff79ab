// Several threads on one port, as the server's exchange threads and its
// window thread call it: whole exchanges never interleave.

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "krs_bus.h"
#include "raw_pty.h"

namespace {

TEST(Concurrency, ExchangesOnOnePortNeverInterleave) {
    const std::vector<uint8_t> ids = {1, 2, 3, 4};
    TKrsBus bus(BusOptions(ids));
    constexpr int kRounds = 60;
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};

    std::vector<std::thread> threads;
    // Poll-thread calls: one read of position and current per servo.
    for (const uint8_t id : ids) {
        threads.emplace_back([&, id] {
            for (int round = 0; round < kRounds; ++round) {
                uint8_t buffer[3];
                TDrvStatus status = 0xFFFF;
                if (KRS_ReadBlockData(bus.Handle(), id, 6, buffer, 3, &status) != 1 || status != 0) ++failures;
            }
        });
    }
    // Cyclic-thread calls: a synchronous write of free servos sends nothing,
    // so it brings its torque writes of its own.
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
            TDrvStatus status = 0xFFFF;
            if (KRS_WriteByteData(bus.Handle(), 1 + round % 4, 1, round % 2, &status) != 1 || status != 0) ++failures;
            const uint8_t block[] = {2, 2, 1, 0x4C, 0x1D, 2, 0x4C, 0x1D};
            if (KRS_WriteSyncData(bus.Handle(), block, sizeof block, &status) != 1 || status != 0) ++failures;
        }
    });
    // Window-thread calls: the port test, at any moment.
    std::thread watcher([&] {
        while (!done) {
            if (KRS_Active(bus.Handle()) != 1) ++failures;
        }
    });
    for (std::thread& thread : threads) thread.join();
    done = true;
    watcher.join();
    EXPECT_EQ(failures, 0);

    // Each read is a position packet and the current read of the same ID
    // right after it; nothing else comes between.
    const TPackets packets = bus.sim.Packets();
    int reads = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const TBytes& packet = packets[i];
        if (packet.size() == 2 && packet[1] == 3) {
            ++reads;
            ASSERT_GT(i, 0u);
            EXPECT_EQ(packets[i - 1][0], 0x80 | (packet[0] & 0x1F)) << "packet " << i;
        }
    }
    EXPECT_EQ(reads, kRounds * static_cast<int>(ids.size()));
}

// Opening and closing ports from several threads at once keeps the table
// whole: every handle works until its own close. Standard rates, which
// every system here sets (serial_port_test covers the others).
TEST(Concurrency, PortsOpenAndCloseFromSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    constexpr int32_t kRates[] = {9600, 19200, 38400, 57600, 115200};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            TRawPty pty;
            for (int round = 0; round < kRounds; ++round) {
                const TDrvHandle handle = KRS_OpenPort(pty.Path().c_str(), 115200);
                if (handle == 0 || KRS_Active(handle) != 1) ++failures;
                KRS_SetTimeOutOffset(handle, round);
                if (KRS_SetBaudrate(handle, kRates[round % std::size(kRates)]) != 1) ++failures;
                if (KRS_ClosePort(handle) != 1 || KRS_Active(handle) != 0) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
