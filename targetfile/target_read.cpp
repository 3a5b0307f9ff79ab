#include "target_read.h"

#include <string>
#include <utility>

#include "regular_file.h"
#include "text_place.h"

namespace {

using TEntry = TDocumentOutline::TEntry;
constexpr TEntry kNone = TDocumentOutline::kNone;

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// "arm_kondo.xml, line 7: start-end tags mismatch".
[[noreturn]] void Refuse(std::string_view name, int line, std::string what) {
    std::string message = name.empty() ? std::string() : std::string(name) + ", ";
    message += "line " + std::to_string(line) + ": ";
    if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z') what[0] = static_cast<char>(what[0] - 'A' + 'a');
    throw TTargetFileError(message + what);
}

}  // namespace

void ParseTargetText(std::string_view text, pugi::xml_document& document, std::string_view name) {
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), kParseOptions);
    if (!result)
        Refuse(name, LineAt(text, result.encoding, static_cast<std::size_t>(result.offset)), result.description());
    // The parser takes any bytes as UTF-8, makes bytes of any character
    // reference and keeps control characters; a file saved again would carry
    // them where other readers, and this one, refuse them.
    if (result.encoding == pugi::encoding_utf8) {
        if (const std::size_t bad = FirstInvalidUtf8(text); bad != std::string_view::npos) {
            document.reset();
            Refuse(name, LineAt(text, pugi::encoding_utf8, bad), "text is not valid UTF-8");
        }
    }
    if (const TIllegalCharacter bad = FirstIllegalCharacter(text, result.encoding);
        bad.offset != std::string_view::npos) {
        document.reset();
        Refuse(name, LineAt(text, result.encoding, bad.offset), bad.what);
    }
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
    ParseTargetText(ReadTargetFileText(path), document, path.string());
}

namespace {

// The value of `element` as the editor takes it; `device` counts from 1, 0
// for a value outside the devices.
std::string EditorValue(const TDocumentOutline& outline, TEntry element, int device) {
    const TEntry value = outline.Child(element, 0);
    if (value == kNone) return {};
    const std::string& text = outline.Text(value);
    if (text.size() > kMaxValueLength && CharacterCount(text) > kMaxValueLength)
        throw TTargetFileError((device > 0 ? "device " + std::to_string(device) + ", " : std::string()) + "element " +
                               ExcerptOf(outline.Text(element)) + ": value longer than " +
                               std::to_string(kMaxValueLength) + " characters");
    return text;
}

}  // namespace

TEditorTargetTexts ReadEditorTarget(TDocumentOutline& outline) {
    TEditorTargetTexts texts;
    try {
        if (const TEntry e = outline.FindFirstNode("ifname"); e != kNone) texts.ifname = EditorValue(outline, e, 0);
        if (const TEntry e = outline.FindFirstNode("baudrate"); e != kNone) texts.baudrate = EditorValue(outline, e, 0);
        if (outline.FindFirstNode("device") == kNone) return texts;
        for (int slot = 0; slot < kMaxTargetDevices; ++slot) {
            const int number = slot + 1;
            const TEntry id = outline.FindNextNode("id");
            if (id == kNone) break;
            std::string idText = EditorValue(outline, id, number);
            TEditorDeviceTexts& device = texts.devices.emplace_back();
            device.ID = std::move(idText);
            if (const TEntry e = outline.FindNextNode("name"); e != kNone)
                device.Name = EditorValue(outline, e, number);
            if (const TEntry range = outline.FindNextNode("OperatingRange"); range != kNone)
                for (int k = 0; k < 3; ++k)
                    device.Range[static_cast<std::size_t>(k)] =
                        EditorValue(outline, RangeEntryOf(outline, range, k), number);
            if (const TEntry e = outline.FindNextNode("ConversionGainOfAngle"); e != kNone)
                device.GainOfAngle = EditorValue(outline, e, number);
        }
    } catch (const TTargetFileError& error) {
        texts.error = error.what();
    }
    return texts;
}

void ReadServerTarget(TDocumentOutline& outline, TServerTargetSink& sink) {
    if (const TEntry e = outline.FindFirstNode("ifname"); e != kNone) sink.OnInterface(ValueOf(outline, e));
    if (const TEntry e = outline.FindFirstNode("baudrate"); e != kNone) sink.OnBaudrate(ValueOf(outline, e));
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
