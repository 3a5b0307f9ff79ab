// Time for RosterPad to load a target file when a series is chosen, as the
// user chooses it: a file of 300,000 devices (far more than the 256 the
// table holds) and one whose single value is 50 MB long. The file is read,
// parsed and scanned on the window's thread, so this time is how long the
// window stands still. The peak memory of the process is reported too.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <pugixml.hpp>

#include "common/temp_dir.h"
#include "roster_pad_window.h"
#include "target_write.h"

namespace {

constexpr int kDynamixel = 0;
constexpr int kKondo = 3;

// As RosterPad writes it: two-space indentation, one element a line.
std::string ManyDevices(int count) {
    std::vector<TTargetDeviceRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int id = 0; id < count; ++id)
        rows.push_back({std::to_string(id % 254), "AX-12", "0", "512", "1023", "3.413333"});
    pugi::xml_document document;
    BuildTargetDocument(document, SeriesTable[kDynamixel], "ttyUSB0", "1000000", rows);
    return TargetDocumentText(document);
}

std::string HugeName(std::size_t length) {
    const std::vector<TTargetDeviceRow> rows{{"1", std::string(length, 'K'), "3500", "7500", "11500", "29.629630"}};
    pugi::xml_document document;
    BuildTargetDocument(document, SeriesTable[kKondo], "ttyUSB0", "115200", rows);
    return TargetDocumentText(document);
}

void ChooseSeries(benchmark::State& state, int series, const std::string& text) {
    TTempDir dir;
    WriteFile(dir / std::string(SeriesTable[static_cast<std::size_t>(series)].XmlName), text);
    int errors = 0;
    TForm1 form(dir.Path(), {[] {}, [&errors](const QString&) { ++errors; }, [](const QString&) { return true; }});
    form.show();
    for (auto _ : state) {
        form.TargetComboBox->setCurrentIndex(series);
        emit form.TargetComboBox->activated(series);
        QApplication::processEvents();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["rows"] = form.StringGrid2->model()->rowCount();
    state.counters["errors"] = errors;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ThreeHundredThousandDevices(benchmark::State& state) { ChooseSeries(state, kDynamixel, ManyDevices(300000)); }
BENCHMARK(ThreeHundredThousandDevices)->Unit(benchmark::kMillisecond)->Iterations(3);

void FiftyMegabyteName(benchmark::State& state) { ChooseSeries(state, kKondo, HugeName(50u << 20)); }
BENCHMARK(FiftyMegabyteName)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
