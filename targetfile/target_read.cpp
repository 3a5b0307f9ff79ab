#include "target_read.h"

#include <string>
#include <utility>

#include "regular_file.h"

namespace {

using TEntry = TDocumentOutline::TEntry;
constexpr TEntry kNone = TDocumentOutline::kNone;

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

void CheckParse(const pugi::xml_parse_result& result) {
    if (result) return;
    throw TTargetFileError(std::string(result.description()) + " (at offset " +
                           std::to_string(result.offset) + ")");
}

}  // namespace

void ParseTargetText(std::string_view text, pugi::xml_document& document) {
    CheckParse(document.load_buffer(text.data(), text.size(), kParseOptions));
}

namespace {

std::string ReadText(const std::filesystem::path& path, const platform::TReadRules& rules) {
    platform::TFileText file = platform::ReadRegularFile(path, rules);
    if (!file.error.empty()) throw TTargetFileUnreadable(path.string() + ": " + file.error);
    return std::move(file.text);
}

}  // namespace

std::string ReadTargetFileText(const std::filesystem::path& path) { return ReadText(path, {}); }

std::string ReadServerTargetFileText(const std::filesystem::path& path) {
    return ReadText(path, {.maxBytes = std::uintmax_t{16} << 20, .onlyOwnersFile = true});
}

void ParseTargetFile(const std::filesystem::path& path, pugi::xml_document& document) {
    ParseTargetText(ReadTargetFileText(path), document);
}

TEditorTargetTexts ReadEditorTarget(TDocumentOutline& outline) {
    TEditorTargetTexts texts;
    try {
        if (const TEntry e = outline.FindFirstNode("ifname"); e != kNone)
            texts.ifname = ValueOf(outline, e);
        if (const TEntry e = outline.FindFirstNode("baudrate"); e != kNone)
            texts.baudrate = ValueOf(outline, e);
        if (outline.FindFirstNode("device") == kNone) return texts;
        for (int slot = 0; slot < kMaxTargetDevices; ++slot) {
            const TEntry id = outline.FindNextNode("id");
            if (id == kNone) break;
            TEditorDeviceTexts& device = texts.devices.emplace_back();
            device.ID = ValueOf(outline, id);
            if (const TEntry e = outline.FindNextNode("name"); e != kNone)
                device.Name = ValueOf(outline, e);
            if (const TEntry range = outline.FindNextNode("OperatingRange"); range != kNone)
                for (int k = 0; k < 3; ++k)
                    device.Range[static_cast<std::size_t>(k)] = RangeValueOf(outline, range, k);
            if (const TEntry e = outline.FindNextNode("ConversionGainOfAngle"); e != kNone)
                device.GainOfAngle = ValueOf(outline, e);
        }
    } catch (const TTargetFileError& error) {
        texts.error = error.what();
    }
    return texts;
}

void ReadServerTarget(TDocumentOutline& outline, TServerTargetSink& sink) {
    if (const TEntry e = outline.FindFirstNode("ifname"); e != kNone)
        sink.OnInterface(ValueOf(outline, e));
    if (const TEntry e = outline.FindFirstNode("baudrate"); e != kNone)
        sink.OnBaudrate(ValueOf(outline, e));
    if (outline.FindFirstNode("device") == kNone) return;
    for (int slot = 0; slot < kMaxTargetDevices; ++slot) {
        sink.OnSlot(slot);
        const TEntry id = outline.FindNextNode("id");
        if (id == kNone) continue;
        const std::string idText = ValueOf(outline, id);
        sink.OnIdText(slot, idText);
        sink.OnId(slot, IntegerOfText(idText));

        if (const TEntry range = outline.FindNextNode("OperatingRange"); range != kNone) {
            for (int k = 0; k < 3; ++k) {
                const std::string text = RangeValueOf(outline, range, k);
                sink.OnPosition(slot, k, IntegerOfText(text), text);
            }
        } else {
            sink.OnNoRange(slot);
        }

        if (const TEntry gain = outline.FindNextNode("ConversionGainOfAngle"); gain != kNone) {
            const std::string text = ValueOf(outline, gain);
            sink.OnGain(slot, RealOfText(text), text);
        } else {
            sink.OnNoGain(slot);
        }
    }
}
