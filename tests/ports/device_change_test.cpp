#include <gtest/gtest.h>

#include "common/virtual_ports.h"
#include "device_apis.h"
#include "device_change.h"

namespace {

using namespace std::chrono_literals;
using platform::TDeviceEvent;

// Timer1 with its handler as the main window runs it: stop, then rebuild,
// all on a clock that the test moves.
class TRebuildFixture {
public:
    explicit TRebuildFixture(TPortSource& source)
        : timer(
              kPortRebuildDelay, [this] { return now; }, [this] { Timer1Timer(); }),
          source_(source) {}

    void Advance(std::chrono::milliseconds step) {
        for (auto end = now + step; now < end;) {
            now += 1ms;
            timer.Poll();
        }
    }

    TDeadlineTimer::TClock::time_point now{};
    TDeadlineTimer timer;
    int rebuilds = 0;
    std::vector<TPortEntry> entries;

private:
    void Timer1Timer() {
        timer.Stop();
        ++rebuilds;
        entries = ListPortEntries(source_);
    }

    TPortSource& source_;
};

class TNoPorts : public TPortSource {
public:
    std::vector<TPortName> PortNames() override { return {}; }
    int BuildComDeviceList(tcomdevicelist& list) override {
        list.clear();
        return 0;
    }
};

TEST(DeviceChange, OnlyArrivalRemovalAndChangeStartTheTimer) {
    const struct {
        TDeviceEvent event;
        bool starts;
    } cases[] = {{TDeviceEvent::Arrival, true},
                 {TDeviceEvent::Removal, true},
                 {TDeviceEvent::Change, true},
                 {TDeviceEvent::Other, false}};
    for (const auto& c : cases) {
        TNoPorts source;
        TRebuildFixture fixture(source);
        WmDevChange(fixture.timer, c.event);
        EXPECT_EQ(fixture.timer.IsActive(), c.starts);
        fixture.Advance(1s);
        EXPECT_EQ(fixture.rebuilds, c.starts ? 1 : 0);
    }
}

TEST(DeviceChange, ABurstGivesOneRebuild300MsAfterItsFirstEvent) {
    TNoPorts source;
    TRebuildFixture fixture(source);
    WmDevChange(fixture.timer, TDeviceEvent::Arrival);  // t = 0
    fixture.Advance(100ms);
    WmDevChange(fixture.timer, TDeviceEvent::Change);
    fixture.Advance(50ms);
    WmDevChange(fixture.timer, TDeviceEvent::Other);
    WmDevChange(fixture.timer, TDeviceEvent::Removal);
    fixture.Advance(149ms);
    WmDevChange(fixture.timer, TDeviceEvent::Arrival);  // t = 299 ms
    EXPECT_EQ(fixture.rebuilds, 0);
    fixture.Advance(1ms);  // 300 ms after the first event, not after the last
    EXPECT_EQ(fixture.rebuilds, 1);
    EXPECT_FALSE(fixture.timer.IsActive());
    fixture.Advance(2s);
    EXPECT_EQ(fixture.rebuilds, 1);

    WmDevChange(fixture.timer, TDeviceEvent::Removal);  // a later burst, a later rebuild
    fixture.Advance(299ms);
    EXPECT_EQ(fixture.rebuilds, 1);
    fixture.Advance(1ms);
    EXPECT_EQ(fixture.rebuilds, 2);
    EXPECT_EQ(fixture.timer.Remaining(), std::nullopt);
}

// The whole road: a simulator publishes a real pseudo-terminal, the folder
// watch reports it, the timer turns the notices into one rebuild, and the
// list shows the port; unpublishing takes it away the same way.
TEST(DeviceChange, APublishedPseudoTerminalComesAndGoesWithOneRebuildEach) {
    TPrivateRuntimeDir runtime;
    platform::TDeviceDatabase unbound("libdbserver-no-such-library.so.1");
    platform::TDeviceEventSource events(&unbound);
    TSystemPortSource system;
    TRebuildFixture fixture(system);
    const auto deliver = [&] {
        const auto waiting = events.ReadEvents();
        for (TDeviceEvent event : waiting) WmDevChange(fixture.timer, event);
        return waiting.size();
    };

    TPseudoTerminal terminal;
    const auto link = runtime.Ports() / "krs-sim0";
    std::filesystem::create_symlink(terminal.SlavePath(), runtime.Ports() / ".krs-sim0");
    std::filesystem::rename(runtime.Ports() / ".krs-sim0", link);
    EXPECT_EQ(deliver(), 3u);
    fixture.Advance(300ms);
    EXPECT_EQ(fixture.rebuilds, 1);
    ASSERT_EQ(fixture.entries.size(), 2u);
    EXPECT_EQ(fixture.entries[0], (TPortEntry{"krs-sim0", "", link.string()}));
    EXPECT_TRUE(IsOpenPortListed(fixture.entries, "krs-sim0"));

    std::filesystem::remove(link);
    EXPECT_EQ(deliver(), 1u);
    fixture.Advance(300ms);
    EXPECT_EQ(fixture.rebuilds, 2);
    EXPECT_EQ(fixture.entries, (std::vector<TPortEntry>{{"NETWORK", "Socket", ""}}));
    EXPECT_FALSE(IsOpenPortListed(fixture.entries, "krs-sim0"));
}

}  // namespace
