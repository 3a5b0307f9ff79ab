#include "ini_file.h"

#include <cerrno>

#include "atomic_file.h"
#include "owner_check.h"
#include "regular_file.h"
#include "user_folders.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string DecodeValue(std::string_view raw) {
    std::string_view value = Trim(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Far more than any settings file holds; a larger one is no settings file,
// and reading it whole would cost its size several times over.
constexpr std::uintmax_t kMaxSettingsBytes = std::uintmax_t{16} << 20;

}  // namespace

TIniDocument::TLine TIniDocument::Parse(std::string text, std::string ending) {
    TLine line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    const std::string_view body = Trim(line.text);
    if (body.empty() || body.front() == ';') return line;
    if (body.front() == '[') {
        std::string_view name = body.substr(1);
        name = name.substr(0, name.find(']'));
        line.kind = TKind::Section;
        line.name = std::string(Trim(name));
        return line;
    }
    const std::size_t equals = line.text.find('=');
    if (equals == std::string::npos) return line;
    const std::string_view key = Trim(std::string_view(line.text).substr(0, equals));
    if (key.empty()) return line;
    line.kind = TKind::Key;
    line.name = std::string(key);
    line.equals = equals;
    return line;
}

TIniDocument::TIniDocument(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) {
        bom_ = kBom;
        text.remove_prefix(kBom.size());
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        std::string ending;
        if (end != std::string_view::npos) {
            ending = "\n";
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
                ending = "\r\n";
            }
            text.remove_prefix(end + 1);
        } else {
            // A last line's CR is a CRLF without its LF: read as a line
            // ending, so the line means the same once a write adds a line
            // after it.
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
                ending = "\r";
            }
            text = {};
        }
        lines_.push_back(Parse(std::string(line), std::move(ending)));
    }
}

std::size_t TIniDocument::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == TKind::Section && SameName(lines_[i].name, Trim(section))) return i;
    }
    return lines_.size();
}

std::size_t TIniDocument::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != TKind::Section) ++i;
    return i;
}

std::optional<std::string> TIniDocument::Value(std::string_view section, std::string_view key) const {
    const std::size_t header = FindSection(section);
    if (header == lines_.size()) return std::nullopt;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const TLine& line = lines_[i];
        if (line.kind == TKind::Key && SameName(line.name, Trim(key))) {
            return DecodeValue(std::string_view(line.text).substr(line.equals + 1));
        }
    }
    return std::nullopt;
}

std::vector<std::string> TIniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const std::size_t header = FindSection(section);
    if (header == lines_.size()) return keys;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind != TKind::Key) continue;
        bool seen = false;  // a repeated key is hidden behind its first line
        for (const auto& k : keys) seen = seen || SameName(k, lines_[i].name);
        if (!seen) keys.push_back(lines_[i].name);
    }
    return keys;
}

std::string TIniDocument::NewLineEnding() const {
    for (const auto& line : lines_) {
        if (line.ending == "\r") return "\r\n";
        if (!line.ending.empty()) return line.ending;
    }
    return "\n";
}

void TIniDocument::Insert(std::size_t at, std::string text) {
    const std::string ending = NewLineEnding();
    // A last line without its line ending would run into the new one.
    if (at == lines_.size() && !lines_.empty() && lines_.back().ending.empty()) {
        lines_.back().ending = ending;
    } else if (at == lines_.size() && !lines_.empty() && lines_.back().ending == "\r") {
        lines_.back().ending = "\r\n";
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Parse(std::move(text), ending));
}

bool TIniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos || key.front() == '[' ||
        key.front() == ';') {
        return false;
    }
    std::size_t header = FindSection(section);
    if (header == lines_.size()) {
        Insert(lines_.size(), "[" + std::string(section) + "]");
        header = lines_.size() - 1;
    }
    const std::size_t end = SectionEnd(header);
    std::size_t after = header + 1;
    for (std::size_t i = header + 1; i < end; ++i) {
        TLine& line = lines_[i];
        if (line.kind != TKind::Key) continue;
        if (SameName(line.name, key)) {
            line.text = line.text.substr(0, line.equals + 1) + std::string(value);
            return true;
        }
        after = i + 1;
    }
    Insert(after, std::string(key) + "=" + std::string(value));
    return true;
}

void TIniDocument::EraseSection(std::string_view section) {
    for (std::size_t header = FindSection(section); header < lines_.size(); header = FindSection(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
    }
}

std::string TIniDocument::Text() const {
    std::string text = bom_;
    for (const auto& line : lines_) {
        text += line.text;
        text += line.ending;
    }
    return text;
}

TIniFile::TIniFile(const std::filesystem::path& fileName)
    : fileName_(!fileName.empty() && !fileName.has_parent_path() ? platform::UserConfigFolder() / fileName : fileName) {
}

std::optional<TIniDocument> TIniFile::LoadForUpdate() const {
    refusal_.clear();
    if (fileName_.empty()) return std::nullopt;
    const auto refuse = [&](const std::string& reason) -> std::optional<TIniDocument> {
        refusal_ = fileName_.string() + ": " + reason;
        return std::nullopt;
    };
    std::error_code error;
    const auto status = std::filesystem::status(fileName_, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        // A file made here later must be one that only we could have put here.
        if (!std::filesystem::is_directory(fileName_.parent_path(), error)) return TIniDocument();
        if (std::string reason = platform::FileOthersCanChange(fileName_); !reason.empty()) return refuse(reason);
        return TIniDocument();
    }
    if (error) return refuse(error.message());
    platform::TFileText file =
        platform::ReadRegularFile(fileName_, {.maxBytes = kMaxSettingsBytes, .onlyOwnersFile = true});
    if (!file.error.empty()) return refuse(file.error);
    if (file.text.find('\0') != std::string::npos) return refuse("holds NUL bytes, which no settings text has");
    return TIniDocument(file.text);
}

TIniDocument TIniFile::Load() const {
    auto document = LoadForUpdate();
    return document ? std::move(*document) : TIniDocument();
}

bool TIniFile::Store(const TIniDocument& document) {
    if (platform::ReplaceFileContents(fileName_, document.Text(), platform::TLinkTargets::SameFolder)) return true;
    std::error_code error;
    refusal_ = fileName_.string() + (std::filesystem::is_symlink(fileName_, error)
                                         ? ": could not be replaced (a link must lead to a file in its own folder)"
                                         : ": could not be replaced");
    return false;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    auto value = Load().Value(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const { return Load().Keys(section); }

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
    const TIniDocument document = Load();
    std::vector<std::string> lines;
    for (const auto& key : document.Keys(section)) {
        lines.push_back(key + "=" + document.Value(section, key).value_or(""));
    }
    return lines;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    auto document = LoadForUpdate();
    if (!document || !document->SetValue(section, key, value)) return false;
    return Store(*document);
}

bool TIniFile::EraseSection(std::string_view section) {
    auto document = LoadForUpdate();
    if (!document) return false;
    const std::string before = document->Text();
    document->EraseSection(section);
    return document->Text() == before || Store(*document);
}
