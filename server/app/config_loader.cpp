#include "config_loader.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include <pugixml.hpp>

#include "series.h"
#include "target_read.h"
#include "value_text.h"

static_assert(kMaxTargetDevices == TDeviceTable::kSlots);

namespace {

std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Writes what the read sequence yields into the table and the view, and logs
// each value the moment it lands.
class TConfigSink : public TServerTargetSink {
public:
    TConfigSink(TConfigView& view, TDeviceTable& table, TLog& log) : view_(view), table_(table), log_(log) {}

    void OnInterface(const std::string& text) override {
        ifname = text;
        // Port names on Linux (ttyUSB0) are not all capitals, so the
        // upper-cased name is compared without regard to ASCII case.
        const std::string wanted = AsciiUpper(text);
        int found = -1;
        for (int i = 0; i < view_.PortEntryCount() && found < 0; ++i)
            if (AsciiUpper(view_.PortEntryName(i)) == wanted) found = i;
        view_.SelectPortEntry(found);
    }

    void OnBaudrate(const std::string& text) override { view_.SetBaudText(text); }

    void OnSlot(int slot) override {
        table_.ids[At(slot)] = -1;
        reading_ = slot;
    }

    // The read stopped: the slot it was in stays empty, so no thread ever
    // addresses a servo whose range or gain was only partly read.
    void OnStopped() {
        if (reading_ >= 0) table_.ids[At(reading_)] = -1;
    }

    void OnIdText(int, const std::string& text) override {
        // No line end: the next text continues this log line.
        log_.DoPrintf(" ID=%s", ExcerptOf(text).c_str());
    }

    void OnId(int slot, std::int32_t id) override {
        table_.ids[At(slot)] = id;
        log_.DoPrintf(" Assigned ids[%d]=%d\r\n", slot, id);
    }

    void OnPosition(int slot, int k, std::int32_t value, const std::string& text) override {
        static constexpr std::array kFields{
            std::pair{&TDeviceTable::minpos, " OperatingRange.minpos=%s\r\n"},
            std::pair{&TDeviceTable::centerpos, " OperatingRange.centerpos=%s\r\n"},
            std::pair{&TDeviceTable::maxpos, " OperatingRange.maxpos=%s\r\n"},
        };
        const auto& [field, format] = kFields.at(static_cast<std::size_t>(k));
        (table_.*field)[At(slot)] = value;
        log_.DoPrintf(format, ExcerptOf(text).c_str());
    }

    void OnNoRange(int slot) override {
        table_.minpos[At(slot)] = 0;
        table_.centerpos[At(slot)] = 0;
        table_.maxpos[At(slot)] = 0;
    }

    void OnGain(int slot, double gain, const std::string& text) override {
        table_.ConversionGainOfAngle[At(slot)] = gain;
        log_.DoPrintf(" ConversionGainOfAngle=%s\r\n", ExcerptOf(text).c_str());
    }

    void OnNoGain(int slot) override { table_.ConversionGainOfAngle[At(slot)] = 0; }

    std::string ifname;  // the last one read

private:
    static std::size_t At(int slot) { return static_cast<std::size_t>(slot); }

    TConfigView& view_;
    TDeviceTable& table_;
    TLog& log_;
    int reading_ = -1;  // the slot being read; -1 before the first
};

}  // namespace

std::string_view TargetFileNameOf(std::string_view driverBaseName) {
    const TSeries* series = FindSeriesByDriver(driverBaseName);
    return series != nullptr ? series->targetFile : std::string_view{};
}

TConfigLoadResult LoadTargetConfig(std::string_view driverBaseName, const std::filesystem::path& programFolder,
                                   TDocumentOutline& outline, TConfigView& view, TDeviceTable& table, TLog& log) {
    const std::string_view fileName = TargetFileNameOf(driverBaseName);
    outline.Clear();
    if (fileName.empty()) return {TConfigLoadStatus::NoFile, {}, {}, {}, {}};

    const std::filesystem::path path = programFolder / fileName;
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        // A first start in an empty data folder: the log says where the file belongs.
        log.DoPrintf("TargetChange> %s: %s\r\n", path.string().c_str(), std::strerror(ENOENT));
        return {TConfigLoadStatus::FileMissing, kCannotLoadXmlFile, {}, path, {}};
    }
    std::string text;
    try {
        text = ReadServerTargetFileText(path);
    } catch (const TTargetFileUnreadable& failure) {
        // Something stands at the path but is no file to load: as a missing
        // file for the user, with the cause in the log.
        log.DoPrintf("TargetChange> %s\r\n", failure.what());
        return {TConfigLoadStatus::FileMissing, kCannotLoadXmlFile, failure.what(), path, {}};
    }

    TConfigSink sink(view, table, log);
    try {
        pugi::xml_document document;
        ParseTargetText(text, document, fileName);
        outline.Build(document);
        ReadServerTarget(outline, sink);
    } catch (const std::exception& failure) {
        sink.OnStopped();
        return {TConfigLoadStatus::Failed, failure.what(), {}, path, sink.ifname};
    }
    return {TConfigLoadStatus::Loaded, {}, {}, path, sink.ifname};
}
