#pragma once
// The target file that a scan writes for the servos it found: RosterPad's
// layout, the port and rate they answered at, and the catalogue's default
// range and gain of each servo's model (the series' first where it tells
// none).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bus_scan.h"
#include "catalogue.h"
#include "series.h"

// The catalogue's entry of the model that `find` told, else the series' first.
const TBaseActuatorInfo& CatalogueModelOf(const TSeries& series, const TScanFind& find);

// The rate that most servos answered at (the first tried of those with as
// many); a target file has one rate. 0 when nothing was found.
std::int32_t TargetRateOf(std::span<const TScanFind> finds);

// The file's text for the servos found at `baud`, by ID, on `port` (the
// port as the command line named it), each with its model's range and gain.
std::string ScanTargetText(const TSeries& series, std::string_view port, std::int32_t baud,
                           std::span<const TScanFind> finds);

// Writes `text` at `path`: only as a new file unless `replace`, and then
// whole or not at all. Empty on success, else why not.
std::string WriteScanTarget(const std::filesystem::path& path, const std::string& text, bool replace);
