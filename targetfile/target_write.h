#pragma once
// Writing target files: a new document built from the section templates,
// every value copied exactly as given, laid out two spaces per level.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "catalogue.h"

// One device as the editor's table holds it.
struct TTargetDeviceRow {
    std::string ID;
    std::string Name;
    std::string RangeMin;
    std::string RangeMid;
    std::string RangeMax;
    std::string GainOfAngle;
};

// Replaces `document` with the target file of `series`: declaration, "root",
// then "interface", "components" with one "device" per row, and "tasks".
// An empty value makes an element without text.
void BuildTargetDocument(pugi::xml_document& document, const TBaseDllInfo& series, std::string_view ifname,
                         std::string_view baudrate, std::span<const TTargetDeviceRow> devices);

// The document as saved: UTF-8, two-space indentation, LF line ends.
std::string TargetDocumentText(const pugi::xml_document& document);

// Saves the document at `path`, replacing the file whole: it is written
// beside it first and renamed over it, so a failed save leaves the old file.
// Throws TTargetFileError when it cannot be written.
void SaveTargetDocument(const pugi::xml_document& document, const std::filesystem::path& path);
