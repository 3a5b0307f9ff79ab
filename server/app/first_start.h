#pragma once
// The line that points a new user the way when the chosen series cannot
// run (its driver is not installed, its target file not made yet): which
// series have a driver installed, how to choose one, where its target file
// is expected and how to make it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "server_core.h"

// Whether start-up's target change calls for the line: the driver could
// not be loaded, or the target file is not there.
bool WantsFirstStartHint(const TTargetChange& target);

// How a run chooses its series: headless by --target, else by the
// window's Target list.
enum class TChooser { Option, TargetList };

// `chosen`: index into kTargetSeries, -1 for none; `folder`: the data
// folder; `installed`: whether the driver library of that file name can be
// loaded. Without the "dbserver: " of a line on standard error.
std::string FirstStartHint(int chosen, const std::filesystem::path& folder, TChooser chooser,
                           const std::function<bool(const std::string& driverFile)>& installed);

// Whether a driver file lies in one of the program's library folders.
bool DriverInstalled(const std::string& driverFile);
