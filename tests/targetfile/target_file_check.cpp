#include "target_file_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <optional>
#include <vector>

#include <pugixml.hpp>

#include "config_loader.h"
#include "target_read.h"
#include "target_write.h"

namespace {

using TEntry = TDocumentOutline::TEntry;

int NodesUnder(pugi::xml_node top) {
    int count = 0;
    std::vector<pugi::xml_node> pending{top};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        ++count;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) pending.push_back(child);
    }
    return count;
}

bool CursorInRange(const TDocumentOutline& outline) {
    return outline.nodepoint >= 0 && outline.nodepoint <= std::max(0, outline.Count() - 1);
}

// Records the server's read sequence.
class TRecordingSink : public TServerTargetSink {
public:
    void OnInterface(const std::string&) override {}
    void OnBaudrate(const std::string&) override {}
    void OnSlot(int slot) override {
        if (slot != static_cast<int>(ids.size())) problem = "slots out of order";
        ids.push_back(-1);
    }
    void OnIdText(int, const std::string&) override { ++logTexts; }
    void OnId(int slot, std::int32_t id) override {
        ++logTexts;
        if (slot != static_cast<int>(ids.size()) - 1) problem = "ID for another slot";
        ids.back() = id;
    }
    void OnPosition(int, int k, std::int32_t, const std::string&) override {
        ++logTexts;
        if (k < 0 || k > 2) problem = "range position out of range";
    }
    void OnNoRange(int) override {}
    void OnGain(int, double gain, const std::string&) override {
        ++logTexts;
        if (!std::isfinite(gain)) problem = "gain not finite";
    }
    void OnNoGain(int) override {}

    std::vector<std::int32_t> ids;
    std::size_t logTexts = 0;
    std::string problem;
};

class TQuietView : public TConfigView {
public:
    int PortEntryCount() const override { return 2; }
    std::string PortEntryName(int index) const override { return index == 0 ? "ttyUSB0" : "NETWORK"; }
    void SelectPortEntry(int index) override {
        if (index < -1 || index > 1) problem = "selection out of range";
    }
    void SetBaudText(const std::string&) override {}
    std::string problem;
};

class TCountingLog : public TLog {
public:
    void DoAddLine(std::string_view) override { ++texts; }
    std::size_t texts = 0;
};

bool IsKey(const std::string& text) {
    static constexpr std::array<std::string_view, 7> kKeys{
        "IFNAME", "BAUDRATE", "DEVICE", "ID", "NAME", "OPERATINGRANGE", "CONVERSIONGAINOFANGLE"};
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::find(kKeys.begin(), kKeys.end(), upper) != kKeys.end();
}

// A text that the save and the read back cannot carry unchanged: a key word
// (found as an element), a CR (XML turns line ends into LF), or blanks alone
// (a reference such as "&#9;" makes them; whitespace-only text is dropped on
// parse).
bool Unsafe(const std::optional<std::string>& text) {
    return text && (IsKey(*text) || text->find('\r') != std::string::npos ||
                    (!text->empty() && text->find_first_not_of(" \t\n") == std::string::npos));
}

// What the editor saves of what it read, read back, must equal it.
std::string CheckSaveReadsBack(const TEditorTargetTexts& read) {
    if (!read.error.empty() || Unsafe(read.ifname) || Unsafe(read.baudrate)) return {};
    std::vector<TTargetDeviceRow> rows;
    for (const auto& device : read.devices) {
        if (Unsafe(device.ID) || Unsafe(device.Name) || Unsafe(device.GainOfAngle)) return {};
        for (const auto& position : device.Range)
            if (Unsafe(position)) return {};
        if (device.ID.empty()) continue;  // the editor drops rows without an ID
        rows.push_back({device.ID, device.Name.value_or(""), device.Range[0].value_or(""), device.Range[1].value_or(""),
                        device.Range[2].value_or(""), device.GainOfAngle.value_or("")});
    }
    if (rows.empty()) return {};

    pugi::xml_document saved;
    BuildTargetDocument(saved, SeriesTable[3], read.ifname.value_or(""), read.baudrate.value_or(""), rows);
    pugi::xml_document again;
    try {
        ParseTargetText(TargetDocumentText(saved), again);
    } catch (const TTargetFileError& error) {
        return std::string("saved file does not parse: ") + error.what();
    }
    TDocumentOutline outline;
    outline.Build(again);
    const TEditorTargetTexts back = ReadEditorTarget(outline);
    if (!back.error.empty()) return "saved file reads with an error: " + back.error;
    if (back.ifname != read.ifname.value_or("") || back.baudrate != read.baudrate.value_or(""))
        return "interface texts changed by a save";
    if (back.devices.size() != rows.size()) return "device count changed by a save";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& d = back.devices[i];
        if (d.ID != rows[i].ID || d.Name != rows[i].Name || d.Range[0] != rows[i].RangeMin ||
            d.Range[1] != rows[i].RangeMid || d.Range[2] != rows[i].RangeMax || d.GainOfAngle != rows[i].GainOfAngle)
            return "device " + std::to_string(i) + " changed by a save";
    }
    return {};
}

std::string CheckLoading(std::string_view data, const std::filesystem::path& scratch, bool parses,
                         const TRecordingSink* direct, bool directFailed) {
    {
        std::ofstream out(scratch / "arm_kondo.xml", std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out.flush()) return {};  // no room to write: nothing to check
    }
    TDocumentOutline outline;
    TQuietView view;
    TDeviceTable table;
    table.ids.fill(42);
    TCountingLog log;
    const TConfigLoadResult result = LoadTargetConfig("osprey", scratch, outline, view, table, log);
    if (!view.problem.empty()) return view.problem;
    if (!parses) {
        if (result.status != TConfigLoadStatus::Failed) return "loading accepted what does not parse";
        if (table.ids[0] != 42 || log.texts != 0) return "failed parse changed the table or logged";
        return {};
    }
    if ((result.status == TConfigLoadStatus::Failed) != directFailed)
        return "loading and the server's read disagree on failure: " + result.message;
    if (result.status == TConfigLoadStatus::FileMissing || result.status == TConfigLoadStatus::NoFile)
        return "loading lost its file";
    if (log.texts != direct->logTexts) return "log texts differ from the values read";
    for (std::size_t i = 0; i < table.ids.size(); ++i) {
        const std::int32_t expected = i < direct->ids.size() ? direct->ids[i] : 42;
        if (table.ids[i] != expected) return "ids[" + std::to_string(i) + "] wrong";
    }
    return {};
}

}  // namespace

std::string CheckTargetFileInput(std::string_view data, const std::filesystem::path& scratch) {
    pugi::xml_document document;
    try {
        ParseTargetText(data, document);
    } catch (const TTargetFileError&) {
        return CheckLoading(data, scratch, false, nullptr, false);
    }

    TDocumentOutline outline;
    outline.Build(document);
    if (outline.Count() != NodesUnder(document.document_element())) return "outline entries differ from the nodes";
    const auto& order = outline.PreOrder();
    if (static_cast<int>(order.size()) != outline.Count()) return "pre-order misses entries";
    if (outline.Count() > 0 && order.front() != 0) return "document element is not entry 0";

    const TEditorTargetTexts read = ReadEditorTarget(outline);
    if (read.devices.size() > static_cast<std::size_t>(kMaxTargetDevices)) return "too many devices";
    if (!CursorInRange(outline)) return "cursor out of range after the editor's read";

    TRecordingSink sink;
    bool failed = false;
    try {
        ReadServerTarget(outline, sink);
    } catch (const TTargetFileError&) {
        failed = true;
        // The loading leaves the slot it stopped in empty.
        if (!sink.ids.empty()) sink.ids.back() = -1;
    }
    if (!sink.problem.empty()) return sink.problem;
    if (!CursorInRange(outline)) return "cursor out of range after the server's read";
    if (!failed && !sink.ids.empty() && sink.ids.size() != static_cast<std::size_t>(kMaxTargetDevices))
        return "server's read ended before the last slot";

    if (std::string problem = CheckSaveReadsBack(read); !problem.empty()) return problem;
    return CheckLoading(data, scratch, true, &sink, failed);
}
