#pragma once
// The INI file layer under the settings component. Every call reads the
// file anew (or rewrites it); nothing is cached between calls.
//
// Reading: sections and keys compare ASCII case-insensitively; the first
// section and the first key of a name count; the value loses its unquoted
// leading and trailing blanks and then one pair of matching quotes (" or ').
// Lines that start with ';', lines outside a section and lines without '='
// are no keys. Writing changes only the line of that key (or adds it, or
// adds the section at the end) and keeps every other line byte for byte; the
// file is replaced whole and atomically, so a failed write changes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One parsed state of an INI file.
class TIniDocument {
public:
    TIniDocument() = default;
    explicit TIniDocument(std::string_view text);

    // The value of the key as a read gives it; nullopt when it is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Key names of the section in file order, spelled as stored.
    std::vector<std::string> Keys(std::string_view section) const;

    // False (and no change) for a name or value that cannot be stored on
    // one line: an empty name, a line break, '=' in a key, ']' in a section.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view section);

    std::string Text() const;

private:
    enum class TKind { Other, Section, Key };
    struct TLine {
        std::string text;    // without its line ending
        std::string ending;  // "\n", "\r\n"; "\r" or "" for a last line without its LF
        TKind kind = TKind::Other;
        std::string name;        // trimmed section name or key
        std::size_t equals = 0;  // position of '=' in a key line
    };

    static TLine Parse(std::string text, std::string ending);
    // Index of the first header of `section`, or lines_.size().
    std::size_t FindSection(std::string_view section) const;
    // One past the last line of the section that starts at `header`.
    std::size_t SectionEnd(std::size_t header) const;
    std::string NewLineEnding() const;
    void Insert(std::size_t at, std::string text);

    std::string bom_;
    std::vector<TLine> lines_;
};

class TIniFile {
public:
    // A bare file name (no folder) lies in the user's configuration folder,
    // as the system's profile functions put it in the system folder.
    explicit TIniFile(const std::filesystem::path& fileName);

    const std::filesystem::path& FileName() const { return fileName_; }

    // The file as it is now; empty when it is missing or cannot be read.
    TIniDocument Load() const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    std::vector<std::string> ReadSection(std::string_view section) const;
    // "name=value" lines, values as ReadString gives them.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

    // False when the file could not be replaced; what it held is then kept.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool EraseSection(std::string_view section);

    // Why the last read or write did not take the file ("<file>: folder ...
    // can be written by other users"); empty when it did.
    const std::string& Refusal() const { return refusal_; }

private:
    // The current file, or nullopt when it exists but cannot be read: a
    // write must not then replace what it holds with a near-empty file.
    std::optional<TIniDocument> LoadForUpdate() const;
    bool Store(const TIniDocument& document);

    std::filesystem::path fileName_;
    mutable std::string refusal_;
};
