// A bus that goes away: the port test fails and calls end, never hang.

#include <atomic>
#include <thread>

#include "krs_bus.h"

namespace {

TEST(Unplug, PortTestFailsAndCallsFailQuickly) {
    TKrsBus bus(BusOptions({1}));
    TDrvStatus status = 0;
    // Held, so that a goal write has something to send.
    ASSERT_EQ(KRS_WriteByteData(bus.Handle(), 1, 1, 1, &status), 1);
    ASSERT_EQ(KRS_Active(bus.Handle()), 1);
    bus.sim.Unplug();
    EXPECT_EQ(KRS_Active(bus.Handle()), 0);

    // Generous offset: a failing device must end the calls, not the time-out.
    KRS_SetTimeOutOffset(bus.Handle(), 10000);
    const auto took = Took([&] {
        uint8_t buffer[3];
        status = 0;
        EXPECT_EQ(KRS_ReadBlockData(bus.Handle(), 1, 6, buffer, 3, &status), 0);
        EXPECT_NE(status, 0);
        EXPECT_EQ(KRS_Ping(bus.Handle(), 1, &status), 0);
        EXPECT_NE(status, 0);
        EXPECT_EQ(KRS_WriteByteData(bus.Handle(), 1, 1, 0, &status), 0);
        EXPECT_NE(status, 0);
        const uint8_t block[] = {2, 2, 1, 0x4C, 0x1D};
        KRS_WriteSyncData(bus.Handle(), block, sizeof block, &status);
        EXPECT_NE(status, 0);
    });
    EXPECT_LT(took.count(), 2000);
    EXPECT_EQ(KRS_ClosePort(bus.Handle()), 1);
}

TEST(Unplug, DuringExchangesEndsThem) {
    TKrsBus bus(BusOptions({1}));
    KRS_SetTimeOutOffset(bus.Handle(), 10000);
    std::atomic<bool> started{false};
    std::atomic<int> failedWith{0};
    std::thread poller([&] {
        for (;;) {
            uint8_t buffer[3];
            TDrvStatus status = 0;
            const int32_t result = KRS_ReadBlockData(bus.Handle(), 1, 6, buffer, 3, &status);
            started = true;
            if (result == 0) {
                failedWith = status;
                return;
            }
        }
    });
    while (!started) std::this_thread::yield();
    bus.sim.Unplug();
    const auto took = Took([&] { poller.join(); });
    EXPECT_NE(failedWith, 0);
    EXPECT_LT(took.count(), 2000);
    EXPECT_EQ(KRS_Active(bus.Handle()), 0);
}

}  // namespace
