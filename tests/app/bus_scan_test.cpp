// The scan of a bus through the driver API, against the stand-in drivers of
// series whose real drivers are not ours: each series' own ID range, its
// present position read, every rate in turn.

#include <gmock/gmock.h>

#include "bus_scan.h"
#include "common/temp_dir.h"
#include "driver_api.h"
#include "scan_target.h"
#include "stand_in_access.h"
#include "target_read.h"

namespace {

using testing::ElementsAre;

struct TSeriesCase {
    const char* base;
    std::vector<int> answering;  // the first and the last ID of the range among them
    std::vector<int> outside;    // IDs that would answer, outside the range
};

TEST(ScanModels, EveryModelNumberNamesAModelOfTheCatalogue) {
    for (const TSeries& series : kSeries) {
        for (const TModelNumber& model : series.modelNumbers) {
            SCOPED_TRACE(model.name);
            const TScanFind find{0, 0, std::nullopt, model.number};
            EXPECT_EQ(CatalogueModelOf(series, find).Name, model.name);
        }
    }
}

// RosterPad reads back what a scan writes: one device per servo found at the
// rate most answered at, by ID, with its model's range and gain.
TEST(ScanTarget, WritesTheServosOfTheRateMostAnsweredAtWithTheirModels) {
    const TSeries& dynamixel = *FindSeriesByDriver("petrel");
    const std::vector<TScanFind> finds{
        {9, 57600, 2048, 29}, {3, 1000000, 512, 12}, {4, 1000000, 512, 999}, {1, 1000000, 512, std::nullopt}};
    EXPECT_EQ(TargetRateOf(finds), 1000000);
    EXPECT_EQ(TargetRateOf(std::vector<TScanFind>{{1, 57600, 0, {}}, {2, 1000000, 0, {}}}), 57600);
    EXPECT_EQ(TargetRateOf({}), 0);

    pugi::xml_document document;
    ParseTargetText(ScanTargetText(dynamixel, "/dev/serial/by-id/usb-x", TargetRateOf(finds), finds), document);
    TDocumentOutline outline;
    outline.Build(document);
    const TEditorTargetTexts read = ReadEditorTarget(outline);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.ifname, "/dev/serial/by-id/usb-x");
    EXPECT_EQ(read.baudrate, "1000000");
    ASSERT_EQ(read.devices.size(), 3u);
    const struct {
        const char* id;
        const char* name;
    } expected[] = {{"1", "RX-24F"}, {"3", "AX-12"}, {"4", "RX-24F"}};
    for (std::size_t i = 0; i < read.devices.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(read.devices[i].ID, expected[i].id);
        EXPECT_EQ(read.devices[i].Name, expected[i].name);
        EXPECT_EQ(read.devices[i].Range[2], "1023");
        EXPECT_EQ(read.devices[i].GainOfAngle, "3.413333");
    }
    // An MX-28 at its rate: its own range and gain.
    pugi::xml_document mx;
    ParseTargetText(ScanTargetText(dynamixel, "ttyUSB0", 57600, finds), mx);
    outline.Build(mx);
    const TEditorTargetTexts alone = ReadEditorTarget(outline);
    ASSERT_EQ(alone.devices.size(), 1u);
    EXPECT_EQ(alone.devices[0].Name, "MX-28");
    EXPECT_EQ(alone.devices[0].Range[1], "2048");
    EXPECT_EQ(alone.devices[0].GainOfAngle, "11.377778");
}

TEST(ScanTarget, AFileThatIsThereIsReplacedOnlyWhenAsked) {
    TTempDir folder;
    const auto path = folder / "arm_kondo.xml";
    EXPECT_EQ(WriteScanTarget(path, "new", false), "");
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(WriteScanTarget(path, "newer", false), path.string() + " is there already; --force replaces it");
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(WriteScanTarget(path, "newer", true), "");
    EXPECT_EQ(ReadFile(path), "newer");
    EXPECT_THAT(WriteScanTarget(folder / "no-folder" / "arm_kondo.xml", "x", false),
                testing::StartsWith("cannot write"));
}

class BusScan : public testing::Test {
protected:
    // Binds `base`, every servo silent but `answering` and `outside`.
    void Bind(const std::string& base, const std::vector<int>& answering) {
        series = FindSeriesByDriver(base);
        exchange = FindExchangeSeries(base);
        ASSERT_NE(series, nullptr);
        ASSERT_TRUE(BindDriver(series->driver, series->prefix));
        standIn = TStandInControl::OfBoundDriver();
        ASSERT_TRUE(standIn.IsComplete());
        standIn.Reset();
        for (int id = 0; id <= 255; ++id) standIn.SetSilent(static_cast<uint8_t>(id), 1);
        for (const int id : answering) standIn.SetSilent(static_cast<uint8_t>(id), 0);
        handle = DriverApi.OpenPort("/dev/ttyUSB0", 115200);
        ASSERT_NE(handle, 0u);
    }
    ~BusScan() override { UnloadDriver(); }

    TScanResult Scan(std::span<const std::int32_t> rates, const std::function<bool()>& stop = {}) {
        return ScanBus(handle, *series, *exchange, rates, stop, [&](const TScanProgress& at) { seen.push_back(at); });
    }

    const TSeries* series = nullptr;
    const TExchangeSeries* exchange = nullptr;
    TStandInControl standIn;
    TDrvHandle handle = 0;
    std::vector<TScanProgress> seen;
};

TEST_F(BusScan, FindsTheServosOfTheSeriesRangeAtEachRateWithTheirPositions) {
    const TSeriesCase cases[] = {
        {"petrel", {0, 7, 253}, {254, 255}},
        {"heron", {1, 126}, {0, 127}},
        {"egret", {0, 254}, {255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        std::vector<int> all = c.answering;
        all.insert(all.end(), c.outside.begin(), c.outside.end());
        Bind(c.base, all);
        for (const int id : all) {
            standIn.SetPosition(static_cast<uint8_t>(id), exchange->positionSigned ? -id : id + 100);
            // Where the series' servos tell their model, each tells another.
            const uint8_t model[] = {static_cast<uint8_t>(id + 1), 1};
            standIn.PokeRegisters(static_cast<uint8_t>(id), 0, model, 2);
        }
        seen.clear();
        const std::int32_t rates[] = {57600, 1000000};
        const TScanResult result = Scan(rates);

        std::vector<TScanFind> expected;
        for (const std::int32_t rate : rates) {
            for (const int id : c.answering) {
                const std::optional<int> model =
                    series->modelRegister == 0 ? std::optional<int>((id + 1) % 256 + 256) : std::nullopt;
                expected.push_back({id, rate, exchange->positionSigned ? -id : id + 100, model});
            }
        }
        EXPECT_EQ(result.finds, expected);
        EXPECT_THAT(result.tried, ElementsAre(57600, 1000000));
        EXPECT_TRUE(result.refused.empty());
        EXPECT_FALSE(result.stopped);

        // Every ID of the range once per rate, told before its ping.
        const int range = series->idEnd - series->idStart + 1;
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(2 * range));
        EXPECT_EQ(seen.front().id, series->idStart);
        EXPECT_EQ(seen.back().id, series->idEnd);
        EXPECT_EQ(seen.back().baud, 1000000);
        EXPECT_EQ(seen.back().tried, 2 * range - 1);
        EXPECT_EQ(seen.back().total, 2 * range);
        EXPECT_EQ(seen.back().found, static_cast<int>(c.answering.size()) * 2 - 1);
        const auto rateCalls = standIn.Calls(STAND_IN_SET_BAUDRATE);
        ASSERT_EQ(rateCalls.size(), 2u);
        EXPECT_EQ(rateCalls[0].number, 57600);
        EXPECT_EQ(rateCalls[1].number, 1000000);
        UnloadDriver();
    }
}

TEST_F(BusScan, ARateThePortRefusesIsLeftOutAndSaidSo) {
    Bind("petrel", {5});
    const std::int32_t rates[] = {0, 57600};
    const TScanResult result = Scan(rates);
    EXPECT_THAT(result.refused, ElementsAre(0));
    EXPECT_THAT(result.tried, ElementsAre(57600));
    EXPECT_EQ(result.finds, (std::vector<TScanFind>{{5, 57600, 0, 0}}));
    EXPECT_EQ(seen.back().total, 254);
}

TEST_F(BusScan, EndsBeforeTheNextPingOnceAskedToStop) {
    Bind("petrel", {1, 2, 3});
    int asked = 0;
    const std::int32_t rates[] = {57600, 1000000};
    const TScanResult result = Scan(rates, [&] { return ++asked > 3; });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.finds, (std::vector<TScanFind>{{1, 57600, 0, 0}, {2, 57600, 0, 0}}));
    EXPECT_EQ(standIn.Calls(STAND_IN_PING).size(), 3u);
}

}  // namespace
