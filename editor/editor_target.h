#pragma once
// The editor's side of target files, apart from any window: the table rows
// that a load gives, the selected device's record taken from the catalogue or
// from the file as last loaded, and saving the table as a new file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "device_rows.h"
#include "document_outline.h"
#include "target_read.h"

// One row per device read, texts as they stand; a cell whose element the
// scan did not find stays empty.
std::vector<TDeviceRow> RowsOfTarget(const TEditorTargetTexts& texts);

// Catalogue entry `model` of `series` copied whole into `actuator`, its id
// kept. False, and nothing changed, when the series has no such entry.
bool SelectModel(std::size_t series, int model, TBaseActuatorInfo& actuator);

// The clamp limits for table row `row`, taken from the file as last loaded:
// the (row + 1)-th "id" after the first "device" and the values that follow
// it, read as numbers into `actuator`; then, when a model of `series` has
// exactly that Name, its LimitMin and LimitMax. A row beyond the file's
// devices changes nothing, a model missing from the catalogue leaves the
// limits. Throws TTargetFileError, with `actuator` unchanged, at a value
// that is not a number.
void SelectFileDevice(TDocumentOutline& outline, std::size_t series, int row, TBaseActuatorInfo& actuator);

// Where the target file of `series` lies: in `folder`, or in the current
// directory when `folder` is empty.
std::filesystem::path TargetFilePath(const std::filesystem::path& folder, const TBaseDllInfo& series);

// The text of the target file at `path`, or nullopt when nothing has that
// name: the series then has no file. Whatever has the name but cannot be read
// (no permission to it or to its folder, a folder, a FIFO) throws
// TTargetFileUnreadable with the path and the cause.
std::optional<std::string> ReadEditorTargetText(const std::filesystem::path& path);

// Writes the rows as a new target file of `series` at `path`. The new file is
// written whole beside the old one before it takes its place, so a failed
// save leaves the old file as it was; it then throws TTargetFileError.
void SaveTargetRows(const std::filesystem::path& path, const TBaseDllInfo& series, std::string_view ifname,
                    std::string_view baudrate, std::span<const TDeviceRow> rows);
