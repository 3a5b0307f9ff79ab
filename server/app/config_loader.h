#pragma once
// The server's configuration loading: the target file of the chosen series,
// from the data folder, into the port selection, the baud text and the
// device table, every value read written to the log. No window needed: the
// main window passes in what it has and shows what comes back.

#include <filesystem>
#include <string>
#include <string_view>

#include "device_table.h"
#include "document_outline.h"
#include "log.h"

// The controls that the loading sets.
class TConfigView {
public:
    virtual ~TConfigView() = default;
    virtual int PortEntryCount() const = 0;
    // First column of entry `index` of the port list.
    virtual std::string PortEntryName(int index) const = 0;
    // Selects entry `index`; -1 clears the selection.
    virtual void SelectPortEntry(int index) = 0;
    virtual void SetBaudText(const std::string& text) = 0;
};

// Target file of a remembered driver base name; empty for any other name.
std::string_view TargetFileNameOf(std::string_view driverBaseName);

inline constexpr const char* kCannotLoadXmlFile = "Cannot load XML file.";

enum class TConfigLoadStatus {
    NoFile,       // the base name has no target file; only the outline was cleared
    FileMissing,  // no file to read (missing, not a regular file, not readable):
                  // message is kCannotLoadXmlFile; nothing else changed
    Loaded,
    Failed,  // message says why; what was read before the stop stays
};

struct TConfigLoadResult {
    TConfigLoadStatus status = TConfigLoadStatus::NoFile;
    std::string message;  // for the user, with FileMissing and Failed
    // With FileMissing, when there is something at the path: the path and
    // why it cannot be read ("...: Permission denied"), also logged.
    std::string detail;
    // The target file's full path; empty with NoFile.
    std::filesystem::path path;
    // The file's "ifname" as it stands; empty when it has none.
    std::string ifname;
};

// Loads the target file of `driverBaseName` from `folder`: the outline
// (kept for the window's tree), then "ifname" selects the port entry whose
// name equals it without regard to ASCII case (or clears the selection),
// "baudrate" becomes the baud text, and the devices fill all 256 slots of
// `table`. Stops at the first failure; the slot being read then stays empty.
TConfigLoadResult LoadTargetConfig(std::string_view driverBaseName, const std::filesystem::path& folder,
                                   TDocumentOutline& outline, TConfigView& view, TDeviceTable& table, TLog& log);
