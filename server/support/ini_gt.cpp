#include "ini_gt.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "program_path.h"
#include "user_folders.h"

namespace {

constexpr std::string_view kOpenBracket = "\xEF\xBD\xA2";   // U+FF62
constexpr std::string_view kCloseBracket = "\xEF\xBD\xA3";  // U+FF63

// A stored list count beyond this cannot be a list of settings; taking it
// would read for ever or run out of memory, so it counts as no number.
constexpr std::int32_t kMaxListCount = 65536;

std::string Enclose(std::string_view value, TIniGTFence fence) {
    switch (fence) {
    case fnDoubleQuote:
        return "\"" + std::string(value) + "\"";
    case fnParenthesis:
    case fnVer11Mode:
        return std::string(kOpenBracket) + std::string(value) + std::string(kCloseBracket);
    case fnNone:
        break;
    }
    return std::string(value);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string Unfence(std::string text, TIniGTFence fence) {
    const bool quotes = fence == fnDoubleQuote || fence == fnVer11Mode;
    const bool brackets = fence == fnParenthesis || fence == fnVer11Mode;
    if (quotes && text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    // Each bracket is one character of three bytes; both make two characters.
    if (brackets && text.size() >= kOpenBracket.size() + kCloseBracket.size() && StartsWith(text, kOpenBracket) &&
        EndsWith(text, kCloseBracket)) {
        return text.substr(kOpenBracket.size(), text.size() - kOpenBracket.size() - kCloseBracket.size());
    }
    return text;
}

std::optional<std::uint32_t> ParseHexDigits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Decimal with an optional sign, or hexadecimal after "0x"; 32 bits.
std::optional<std::int32_t> ParseInt(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const auto value = ParseHexDigits(text.substr(2));
        if (!value) return std::nullopt;
        return static_cast<std::int32_t>(*value);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string HexText(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    return text;
}

std::int32_t ParseHexText(std::string_view text) {
    // The first two characters are the prefix, whatever they hold.
    const auto value = ParseHexDigits(text.size() > 2 ? text.substr(2, 8) : std::string_view());
    if (!value) throw TIniConvertError("'" + std::string(text) + "' is not a valid hexadecimal value");
    return static_cast<std::int32_t>(*value);
}

// The decimal point is "." whatever the locale: settings files move between
// machines.
std::string FloatText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    return std::string(text, result.ptr);
}

double ParseFloat(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw TIniConvertError("'" + std::string(text) + "' is not a valid floating point value");
    }
    return value;
}

std::string Name(std::string_view item, std::string_view suffix) { return std::string(item) + std::string(suffix); }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string DefaultIniFileName(const std::filesystem::path& programFile) {
    std::string name = programFile.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    name += ".INI";
    for (char& c : name) c = LowerAscii(c);
    name[0] = UpperAscii(name[0]);
    return name;
}

TIniGT::TIniGT() { OpenIni(); }

TIniGT::~TIniGT() = default;

void TIniGT::Loaded() {
    if (FFileName.empty()) SetFileName(DefaultIniFileName(platform::ProgramFileName()));
}

void TIniGT::OpenIni() {
    std::filesystem::path path = FFileName;
    if (!path.empty() && !path.has_parent_path()) {
        switch (FDefaultDir) {
        case ddApplication:
            path = platform::ProgramFolder() / path;
            break;
        case ddWindows:
            path = platform::UserConfigFolder() / path;
            break;
        case ddNone:
            break;  // the INI file layer puts a bare name in the configuration folder
        }
    }
    FIni = std::make_unique<TIniFile>(path);
}

std::string TIniGT::WhyRefused() const {
    (void)FIni->Load();
    return FIni->Refusal();
}

void TIniGT::SetDefaultDir(TIniGTDefaultDir value) {
    FDefaultDir = value;
    OpenIni();
}

void TIniGT::SetFileName(const std::string& value) {
    FFileName = value;
    OpenIni();
}

void TIniGT::SetFence(TIniGTFence value) {
    FFence = value;
    Ver11Flg = false;
}

std::string TIniGT::ReadRaw(std::string_view Section, std::string_view Item, std::string_view Default) const {
    return FIni->ReadString(Section, Item, Default);
}

void TIniGT::WriteRaw(std::string_view Section, std::string_view Item, std::string_view Value) {
    if (!FIni->WriteString(Section, Item, Value) && !FIni->Refusal().empty()) FWriteRefusal = FIni->Refusal();
}

std::string TIniGT::TakeWriteRefusal() { return std::exchange(FWriteRefusal, {}); }

bool TIniGT::ReadBool(std::string_view Section, std::string_view Item, bool Default) const {
    return ReadInt(Section, Item, Default ? 1 : 0) != 0;
}

void TIniGT::WriteBool(std::string_view Section, std::string_view Item, bool Value) {
    WriteRaw(Section, Item, Value ? "1" : "0");
}

std::int32_t TIniGT::ReadInt(std::string_view Section, std::string_view Item, std::int32_t Default) const {
    return ParseInt(ReadRaw(Section, Item, "")).value_or(Default);
}

void TIniGT::WriteInt(std::string_view Section, std::string_view Item, std::int32_t Value) {
    WriteRaw(Section, Item, std::to_string(Value));
}

std::string TIniGT::ReadStr(std::string_view Section, std::string_view Item, std::string_view Default) const {
    return Unfence(ReadRaw(Section, Item, Enclose(Default, FFence)), FFence);
}

void TIniGT::WriteStr(std::string_view Section, std::string_view Item, std::string_view Value) {
    WriteRaw(Section, Item, Enclose(Value, FFence));
}

std::int32_t TIniGT::ReadHex(std::string_view Section, std::string_view Item, std::int32_t Default) const {
    return ParseHexText(ReadRaw(Section, Item, HexText(Default)));
}

void TIniGT::WriteHex(std::string_view Section, std::string_view Item, std::int32_t Value) {
    WriteRaw(Section, Item, HexText(Value));
}

TColor TIniGT::ReadColor(std::string_view Section, std::string_view Item, TColor Default) const {
    return static_cast<TColor>(ReadHex(Section, Item, static_cast<std::int32_t>(Default)));
}

void TIniGT::WriteColor(std::string_view Section, std::string_view Item, TColor Value) {
    WriteHex(Section, Item, static_cast<std::int32_t>(Value));
}

double TIniGT::ReadFloat(std::string_view Section, std::string_view Item, double Default) const {
    return ParseFloat(ReadRaw(Section, Item, FloatText(Default)));
}

void TIniGT::WriteFloat(std::string_view Section, std::string_view Item, double Value) {
    WriteRaw(Section, Item, FloatText(Value));
}

TDateTime TIniGT::ReadDateTime(std::string_view Section, std::string_view Item, TDateTime Default) const {
    return ReadFloat(Section, Item, Default);
}

void TIniGT::WriteDateTime(std::string_view Section, std::string_view Item, TDateTime Value) {
    WriteFloat(Section, Item, Value);
}

void TIniGT::ReadList(std::string_view Section, std::string_view Item, std::vector<std::string>& List) const {
    // One reading of the file serves all entries, so they fit together.
    const TIniDocument document = FIni->Load();
    const auto current = static_cast<std::int32_t>(List.size());
    std::int32_t count = ParseInt(document.Value(Section, Name(Item, ".Count")).value_or("")).value_or(current);
    if (count > kMaxListCount) count = current;
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string fallback = i < current ? List[static_cast<std::size_t>(i)] : std::string();
        const auto raw = document.Value(Section, Name(Item, "." + std::to_string(i)));
        entries.push_back(Unfence(raw ? *raw : Enclose(fallback, FFence), FFence));
    }
    List = std::move(entries);
}

void TIniGT::WriteList(std::string_view Section, std::string_view Item, const std::vector<std::string>& Value) {
    WriteInt(Section, Name(Item, ".Count"), static_cast<std::int32_t>(Value.size()));
    for (std::size_t i = 0; i < Value.size(); ++i) {
        WriteStr(Section, Name(Item, "." + std::to_string(i)), Value[i]);
    }
}

void TIniGT::ReadFont(std::string_view Section, std::string_view Item, TFontInfo& Font) const {
    TFontInfo fresh;
    // The name is read as if the fence were fnVer11Mode, so both kinds of
    // enclosure come off whatever the component's fence is.
    fresh.Name = Unfence(ReadRaw(Section, Name(Item, ".Name"), Enclose(Font.Name, fnVer11Mode)), fnVer11Mode);
    fresh.Size = ReadInt(Section, Name(Item, ".Size"), Font.Size);
    fresh.Style = ReadInt(Section, Name(Item, ".Style"), Font.Style);
    fresh.Color = ReadColor(Section, Name(Item, ".Color"), Font.Color);
    Font = fresh;
}

void TIniGT::WriteFont(std::string_view Section, std::string_view Item, const TFontInfo& Value) {
    WriteRaw(Section, Name(Item, ".Name"), Value.Name);
    WriteInt(Section, Name(Item, ".Size"), Value.Size);
    WriteInt(Section, Name(Item, ".Style"), Value.Style);
    WriteColor(Section, Name(Item, ".Color"), Value.Color);
}

void TIniGT::ReadWinPos(std::string_view Section, std::string_view Item, TWinPos& Form) const {
    Form.X = ReadInt(Section, Name(Item, ".X"), Form.X);
    Form.Y = ReadInt(Section, Name(Item, ".Y"), Form.Y);
}

void TIniGT::WriteWinPos(std::string_view Section, std::string_view Item, const TWinPos& Value) {
    WriteInt(Section, Name(Item, ".X"), Value.X);
    WriteInt(Section, Name(Item, ".Y"), Value.Y);
}

void TIniGT::ReadWinSize(std::string_view Section, std::string_view Item, TWinSize& Form) const {
    Form.XSize = ReadInt(Section, Name(Item, ".XSize"), Form.XSize);
    Form.YSize = ReadInt(Section, Name(Item, ".YSize"), Form.YSize);
}

void TIniGT::WriteWinSize(std::string_view Section, std::string_view Item, const TWinSize& Value) {
    WriteInt(Section, Name(Item, ".XSize"), Value.XSize);
    WriteInt(Section, Name(Item, ".YSize"), Value.YSize);
}

void TIniGT::ReadWin(std::string_view Section, std::string_view Item, TWindowPlacement& Form) const {
    TWindowPlacement placement = Form;
    placement.Flags = ReadInt(Section, Name(Item, ".Flags"), placement.Flags);
    placement.Show = ReadInt(Section, Name(Item, ".Show"), placement.Show);
    placement.MaxX = ReadInt(Section, Name(Item, ".MaxX"), placement.MaxX);
    placement.MaxY = ReadInt(Section, Name(Item, ".MaxY"), placement.MaxY);
    placement.Left = ReadInt(Section, Name(Item, ".X"), placement.Left);
    placement.Top = ReadInt(Section, Name(Item, ".Y"), placement.Top);
    placement.Right = ReadInt(Section, Name(Item, ".XSize"), placement.Right);
    placement.Bottom = ReadInt(Section, Name(Item, ".YSize"), placement.Bottom);
    Form = placement;
}

void TIniGT::WriteWin(std::string_view Section, std::string_view Item, const TWindowPlacement& Value) {
    WriteInt(Section, Name(Item, ".Flags"), Value.Flags);
    WriteInt(Section, Name(Item, ".Show"), Value.Show);
    WriteInt(Section, Name(Item, ".MaxX"), Value.MaxX);
    WriteInt(Section, Name(Item, ".MaxY"), Value.MaxY);
    WriteInt(Section, Name(Item, ".X"), Value.Left);
    WriteInt(Section, Name(Item, ".Y"), Value.Top);
    WriteInt(Section, Name(Item, ".XSize"), Value.Right);
    WriteInt(Section, Name(Item, ".YSize"), Value.Bottom);
}

void TIniGT::ReadSection(std::string_view Section, std::vector<std::string>& Strings) const {
    Strings = FIni->ReadSection(Section);
}

void TIniGT::ReadSectionValues(std::string_view Section, std::vector<std::string>& Strings) const {
    Strings = FIni->ReadSectionValues(Section);
}

void TIniGT::EraseSection(std::string_view Section) { FIni->EraseSection(Section); }

bool TIniGT::Check(std::string_view Section, std::string_view Item) const {
    return !ReadRaw(Section, Item, "").empty();
}
