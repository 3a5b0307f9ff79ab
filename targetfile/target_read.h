#pragma once
// Reading target files: parsing, and the two read sequences over the
// document outline, the editor's (texts as they stand) and the server's
// (numbers, all 256 device slots).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "document_outline.h"
#include "value_text.h"

// At most this many devices are read from a file.
inline constexpr int kMaxTargetDevices = 256;

// The editor refuses a value longer than this many characters. No value of a
// robot's file comes near, and a table cell of megabytes holds the window
// for many seconds while the toolkit lays the text out.
inline constexpr std::size_t kMaxValueLength = 4096;

// There is no file at hand to parse: what has the name cannot be opened,
// or is no regular file (a folder, a FIFO, a device).
class TTargetFileUnreadable : public TTargetFileError {
public:
    using TTargetFileError::TTargetFileError;
};

// The whole text of the file at `path`, never waiting on a FIFO or a
// device. Throws TTargetFileUnreadable with the path and the cause.
std::string ReadTargetFileText(const std::filesystem::path& path);
// As the server reads it: also refuses a file over 16 MB (no robot's file
// comes near; the whole file costs many times its size once parsed) and one
// that a user other than this one and root could have changed or placed.
std::string ReadServerTargetFileText(const std::filesystem::path& path);

// Parses with whitespace-only text dropped and comments and processing
// instructions kept. Text in UTF-16 or UTF-32, or in ISO-8859-1 as declared,
// is converted; any other text must be valid UTF-8. Throws TTargetFileError
// with the parser's error or the UTF-8 refusal, naming the line and, when
// given, `name` ("arm_kondo.xml, line 7: start-end tags mismatch").
void ParseTargetText(std::string_view text, pugi::xml_document& document, std::string_view name = {});
// ReadTargetFileText, then ParseTargetText named by the path.
void ParseTargetFile(const std::filesystem::path& path, pugi::xml_document& document);

// One device as the editor reads it; an element the scan did not find
// leaves its field empty (nullopt), so the editor leaves its cell alone.
struct TEditorDeviceTexts {
    std::string ID;
    std::optional<std::string> Name;
    std::array<std::optional<std::string>, 3> Range;  // min, mid, max
    std::optional<std::string> GainOfAngle;
};

struct TEditorTargetTexts {
    std::optional<std::string> ifname;
    std::optional<std::string> baudrate;
    std::vector<TEditorDeviceTexts> devices;
    // Why the read stopped early; empty when it came to its end. What was
    // read before the stop stays in the fields above.
    std::string error;
};

// The editor's read sequence over an outline built from the file. The
// device loop ends at the first slot without "id". It stops at a value longer
// than kMaxValueLength ("device 3, element Name: value longer than 4096
// characters", the device counted from 1).
TEditorTargetTexts ReadEditorTarget(TDocumentOutline& outline);

// Receives the server's read sequence step by step, so the values land and
// are logged in the order they are read and a stop keeps what came before.
class TServerTargetSink {
public:
    virtual ~TServerTargetSink() = default;
    virtual void OnInterface(const std::string& text) = 0;
    virtual void OnBaudrate(const std::string& text) = 0;
    // Device slot `slot` begins; it holds no device until OnId.
    virtual void OnSlot(int slot) = 0;
    // The ID text, before it is converted.
    virtual void OnIdText(int slot, const std::string& text) = 0;
    virtual void OnId(int slot, std::int32_t id) = 0;
    // Position k (0 minimum, 1 home, 2 maximum) with the text it came from.
    virtual void OnPosition(int slot, int k, std::int32_t value, const std::string& text) = 0;
    virtual void OnNoRange(int slot) = 0;
    virtual void OnGain(int slot, double gain, const std::string& text) = 0;
    virtual void OnNoGain(int slot) = 0;
};

// The server's read sequence: when the outline has a "device" entry, every
// one of the 256 slots is visited, a slot without "id" standing empty.
// Throws TTargetFileError at the first text that is not the number it must
// be, or at an "OperatingRange" without three child entries.
void ReadServerTarget(TDocumentOutline& outline, TServerTargetSink& sink);
