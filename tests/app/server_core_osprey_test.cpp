// The controller with the shipped KRS driver against the KRS simulator:
// what only a real driver on a real pseudo-terminal shows.

#include <gmock/gmock.h>

#include "krs_sim.h"
#include "common/server_test_rig.h"

namespace {

using testing::ElementsAre;
using TState = TServerCore::TState;

class ServerCoreOnOsprey : public testing::Test, protected TServerCoreRig {
protected:
    // Start-up on the KONDO series with the port `port` chosen at 115200.
    void Start(const std::string& port) {
        WriteSettings(settings, "[TARGET]\nINDEX=2\n[SYS]\nCOM=" + port + "\nBAUD=115200\n");
        StartCore();
    }
};

// The simulator's program ends without removing its port's link, so the
// list still shows the port: only the driver tells that it is gone.
TEST_F(ServerCoreOnOsprey, APortTheDriverReportsInactiveIsClosedAsALostDevice) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "motion running" : "motion stopped");
        krs_sim::TKrsSim sim{krs_sim::TKrsSimOptions{.ids = {1}}};
        ports.names = {{"krsK", sim.DevicePath()}};
        TDeviceTableGuard::SetServo(0, 1, 3500, 7500, 11500, 29.63);
        Start("krsK");
        ASSERT_TRUE(IsDriverBound());
        ASSERT_EQ(DriverApi.DriverBaseName, "osprey");
        ASSERT_TRUE(core->ActionPortOpen());
        if (running) {
            core->ActionMotionStart();
            ASSERT_EQ(core->State(), TState::Running);
            ASSERT_TRUE(sim.WaitForPackets(4, std::chrono::seconds(20)));
        }
        EXPECT_EQ(core->StatusTick(), std::nullopt);

        sim.Unplug();
        if (running) {
            // The threads end by themselves; the controls still show Running.
            ASSERT_TRUE(WaitUntil([&] {
                core->DrainThreadLog();
                return record.Has(">TMyThreadCyclic ......terminated") && record.Has(">TMyThreadPoll ......terminated");
            }));
            EXPECT_EQ(core->State(), TState::Running);
        }
        const std::size_t from = record.Count();
        EXPECT_EQ(core->StatusTick(), "[Device] krsK Close");
        EXPECT_THAT(record.LinesFrom(from), ElementsAre(">ActionPortClose ......executed", "[Device] krsK Close"));
        EXPECT_EQ(core->State(), TState::Closed);
        EXPECT_TRUE(core->MotionStartEnabled());
        EXPECT_EQ(core->RunningLamp(), TLamp::Green);
        // Closed once: the next tick has nothing to close.
        EXPECT_EQ(core->StatusTick(), std::nullopt);
        EXPECT_EQ(record.Count(), from + 2);
        core->FormClose();
        core.reset();
    }
}

}  // namespace
