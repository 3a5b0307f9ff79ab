#include "ini_file_check.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "ini_file.h"
#include "ini_gt.h"

namespace {

// Bounds the work per input: every read goes to the file again.
constexpr std::size_t kMaxSections = 4;
constexpr std::size_t kMaxKeys = 8;

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spill(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The lines of `text`, each with its line ending, so joining them gives
// `text` back.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t take = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(0, take));
        text.remove_prefix(take);
    }
    return lines;
}

std::string WithoutEnding(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Section and key names as the text spells them, taken roughly: the reads
// must cope with whatever names come.
struct TNames {
    std::vector<std::string> sections;
    std::vector<std::string> keys;
};

TNames NamesIn(std::string_view text) {
    TNames names;
    std::set<std::string> seenSections, seenKeys;
    for (const auto& raw : Lines(text)) {
        const std::string line = WithoutEnding(raw);
        const std::size_t open = line.find('[');
        if (open != std::string::npos && names.sections.size() < kMaxSections) {
            const std::string name = line.substr(open + 1, line.find(']', open) - open - 1);
            if (seenSections.insert(name).second) names.sections.push_back(name);
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && names.keys.size() < kMaxKeys) {
            const std::string key = line.substr(0, equals);
            if (seenKeys.insert(key).second) names.keys.push_back(key);
        }
    }
    names.sections.push_back("S");
    names.keys.push_back("k");
    return names;
}

using TValues = std::map<std::pair<std::string, std::string>, std::optional<std::string>>;

TValues ValuesOf(const TIniDocument& document, const TNames& names) {
    TValues values;
    for (const auto& section : names.sections)
        for (const auto& key : names.keys) values[{section, key}] = document.Value(section, key);
    return values;
}

// Every typed read of one item; only a conversion error may escape them.
void ReadEveryWay(const TIniGT& ini, const std::string& section, const std::string& key) {
    (void)ini.ReadBool(section, key, true);
    (void)ini.ReadInt(section, key, -7);
    (void)ini.ReadStr(section, key, "d");
    (void)ini.Check(section, key);
    for (auto read :
         {+[](const TIniGT&i, const std::string&s, const std::string&k) { (void)i.ReadHex(s, k, 5); },
          +[](const TIniGT&i, const std::string&s, const std::string&k) { (void)i.ReadColor(s, k, 5); },
          +[](const TIniGT&i, const std::string&s, const std::string&k) { (void)i.ReadFloat(s, k, 0.5); },
          +[](const TIniGT&i, const std::string&s, const std::string&k) { (void)i.ReadDateTime(s, k, 0.5); },
          +[](const TIniGT&i, const std::string&s, const std::string&k) {
              TFontInfo font{"Sans", 9, fsBold, 0x00FF00};
              i.ReadFont(s, k, font);
          }}) {
        try {
            read(ini, section, key);
        } catch (const TIniConvertError&) {
        }
    }
    std::vector<std::string> list{"a", "b"};
    ini.ReadList(section, key, list);
    TWinPos pos{1, 2};
    ini.ReadWinPos(section, key, pos);
    TWinSize size{3, 4};
    ini.ReadWinSize(section, key, size);
    TWindowPlacement placement{};
    ini.ReadWin(section, key, placement);
    std::vector<std::string> strings;
    ini.ReadSection(section, strings);
    ini.ReadSectionValues(section, strings);
}

// A write must leave every line but its own byte for byte: `after` is
// `before` with at most one line changed or up to two inserted, and a last
// line without its ending may have gained one.
bool OnlyOwnLinesChanged(const std::string& before, const std::string& after) {
    const auto old = Lines(before);
    const auto now = Lines(after);
    if (now.size() < old.size() || now.size() > old.size() + 2) return false;
    std::size_t head = 0;
    while (head < old.size() && old[head] == now[head]) ++head;
    std::size_t tail = 0;
    while (tail < old.size() - head && old[old.size() - 1 - tail] == now[now.size() - 1 - tail]) ++tail;
    const std::size_t oldChanged = old.size() - head - tail;
    if (oldChanged > 1) return false;
    if (oldChanged == 1 && now.size() > old.size() + 1) {
        // Only a last line that gained its ending may differ along with an
        // insert after it.
        const std::string& was = old[head];
        if (head + 1 != old.size() || was.back() == '\n' || now[head].rfind(was, 0) != 0) return false;
    }
    return true;
}

}  // namespace

std::string CheckIniFileInput(std::string_view data, const std::filesystem::path& scratch) {
    const std::filesystem::path path = scratch / "settings.ini";
    Spill(path, data);

    TIniFile file(path);
    const TIniDocument document = file.Load();
    if (data.find('\0') != std::string_view::npos) {
        // No settings text: nothing is read from it and nothing replaces it.
        if (file.Refusal().empty() || !document.Text().empty()) return "a file with NUL bytes was read";
        if (file.WriteString("S", "k", "v") || Slurp(path) != data) return "a file with NUL bytes was written";
        return {};
    }
    if (document.Text() != data) return "the parsed file does not give its text back";
    const TNames names = NamesIn(data);
    const TValues values = ValuesOf(document, names);

    TIniGT ini;
    ini.SetFileName(path.string());
    ini.SetFence(static_cast<TIniGTFence>(data.size() % 4));
    try {
        for (const auto& section : names.sections) {
            for (const auto& line : file.ReadSectionValues(section)) {
                const std::size_t equals = line.find('=');
                if (equals == std::string::npos) return "a section value without '='";
                const std::string key = line.substr(0, equals);
                if (line.substr(equals + 1) != file.ReadString(section, key, "\x01"))
                    return "ReadSectionValues and ReadString differ";
            }
            for (const auto& key : names.keys) ReadEveryWay(ini, section, key);
        }
    } catch (const std::exception& error) {
        return std::string("a read threw: ") + error.what();
    }
    if (Slurp(path) != data) return "a read changed the file";

    // A write into the first named section and key, then read back.
    const std::string& section = names.sections.front();
    const std::string& key = names.keys.front();
    const std::string value = "v 1";
    const bool written = file.WriteString(section, key, value);
    const std::string afterWrite = Slurp(path);
    if (!written) {
        if (afterWrite != data) return "a refused write changed the file";
    } else {
        if (!OnlyOwnLinesChanged(std::string(data), afterWrite)) return "a write changed other lines";
        if (file.ReadString(section, key, "\x01") != value) return "a written value does not read back";
        TValues now = ValuesOf(file.Load(), names);
        for (auto& [where, was] : now) {
            const bool sameItem =
                TIniDocument("[" + where.first + "]\n" + where.second + "=\n").Value(section, key).has_value();
            if (!sameItem && was != values.at(where)) return "a write changed another value";
        }
    }

    // Typed writes read back the same way.
    ini.WriteInt("T", "n", -12345);
    ini.WriteStr("T", "s", "a \"b\" c");
    ini.WriteList("T", "l", {"x", "", "y z"});
    if (ini.ReadInt("T", "n", 0) != -12345) return "WriteInt does not read back";
    if (ini.ReadStr("T", "s", "") != "a \"b\" c") return "WriteStr does not read back";
    std::vector<std::string> list;
    ini.ReadList("T", "l", list);
    if (list != std::vector<std::string>{"x", "", "y z"}) return "WriteList does not read back";

    // Erasing a section leaves the values of every other section alone.
    const std::string beforeErase = Slurp(path);
    const TValues kept = ValuesOf(TIniDocument(beforeErase), names);
    if (!file.EraseSection(section)) return "EraseSection failed";
    if (!file.ReadSection(section).empty()) return "an erased section still has keys";
    for (const auto& [where, was] : ValuesOf(file.Load(), names)) {
        const bool erased = TIniDocument("[" + where.first + "]\nk=\n").Value(section, "k").has_value();
        if (!erased && was != kept.at(where)) return "EraseSection changed another section";
    }
    return "";
}
