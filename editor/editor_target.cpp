#include "editor_target.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "atomic_file.h"
#include "target_write.h"
#include "value_text.h"

namespace {

using TEntry = TDocumentOutline::TEntry;
constexpr TEntry kNone = TDocumentOutline::kNone;

}  // namespace

std::vector<TDeviceRow> RowsOfTarget(const TEditorTargetTexts& texts) {
    std::vector<TDeviceRow> rows;
    rows.reserve(texts.devices.size());
    for (const TEditorDeviceTexts& device : texts.devices) {
        TDeviceRow& row = rows.emplace_back();
        row[kIdColumn] = device.ID;
        row[kNameColumn] = device.Name.value_or("");
        row[kMinColumn] = device.Range[0].value_or("");
        row[kMidColumn] = device.Range[1].value_or("");
        row[kMaxColumn] = device.Range[2].value_or("");
        row[kGainColumn] = device.GainOfAngle.value_or("");
    }
    return rows;
}

bool SelectModel(std::size_t series, int model, TBaseActuatorInfo& actuator) {
    const auto models = ModelsOf(series);
    if (model < 0 || static_cast<std::size_t>(model) >= models.size()) return false;
    const std::int32_t id = actuator.id;
    actuator = models[static_cast<std::size_t>(model)];
    actuator.id = id;
    return true;
}

void SelectFileDevice(TDocumentOutline& outline, std::size_t series, int row, TBaseActuatorInfo& actuator) {
    outline.FindFirstNode("device");
    TEntry id = kNone;
    for (int k = 0; k <= row; ++k) id = outline.FindNextNode("id");
    if (id == kNone) return;

    // Read into a copy: a value that is not a number changes nothing.
    TBaseActuatorInfo device = actuator;
    device.id = IntegerOfText(ValueOf(outline, id));
    if (const TEntry name = outline.FindNextNode("name"); name != kNone) device.Name = ValueOf(outline, name);
    if (const TEntry range = outline.FindNextNode("OperatingRange"); range != kNone) {
        device.RangeMin = IntegerOfText(RangeValueOf(outline, range, 0));
        device.RangeMid = IntegerOfText(RangeValueOf(outline, range, 1));
        device.RangeMax = IntegerOfText(RangeValueOf(outline, range, 2));
    }
    if (const TEntry gain = outline.FindNextNode("ConversionGainOfAngle"); gain != kNone)
        device.Conversion.GainOfAngle = RealOfText(ValueOf(outline, gain));

    for (const TBaseActuatorInfo& model : ModelsOf(series)) {
        if (model.Name != device.Name) continue;
        device.LimitMin = model.LimitMin;
        device.LimitMax = model.LimitMax;
        break;
    }
    actuator = std::move(device);
}

std::filesystem::path TargetFilePath(const std::filesystem::path& folder, const TBaseDllInfo& series) {
    return folder / std::filesystem::path(series.XmlName);
}

std::optional<std::string> ReadEditorTargetText(const std::filesystem::path& path) {
    // A lookup that fails (a folder that may not be searched) is no answer
    // that the file is missing; the read then says why.
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) return std::nullopt;
    return ReadTargetFileText(path);
}

void SaveTargetRows(const std::filesystem::path& path, const TBaseDllInfo& series, std::string_view ifname,
                    std::string_view baudrate, std::span<const TDeviceRow> rows) {
    std::vector<TTargetDeviceRow> devices;
    devices.reserve(rows.size());
    for (const TDeviceRow& row : rows)
        devices.push_back(
            {row[kIdColumn], row[kNameColumn], row[kMinColumn], row[kMidColumn], row[kMaxColumn], row[kGainColumn]});
    pugi::xml_document document;
    BuildTargetDocument(document, series, ifname, baudrate, devices);

    errno = 0;
    if (platform::ReplaceFileContents(path, TargetDocumentText(document))) return;
    std::string message = "Cannot save " + path.string();
    if (errno != 0) message += std::string(": ") + std::strerror(errno);
    throw TTargetFileError(message);
}
