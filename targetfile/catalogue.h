#pragma once
// The constant catalogues behind target files: the target series, the servo
// models of each series, and the section templates the editor writes from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "series.h"

// One target series.
struct TBaseDllInfo {
    std::string_view Title;         // shown in the editor's target list
    std::string_view Abbreviation;  // prefix of the driver entry point names
    std::string_view LibName;       // base name of the driver library
    std::string_view XmlName;       // the target file's name, no folder
    std::int32_t IDStart;           // device IDs the editor offers, inclusive
    std::int32_t IDEnd;
};

// The rows of kSeries in the editor's order: the row number is the series
// index the editor uses.
inline constexpr std::array<TBaseDllInfo, kSeriesCount> SeriesTable = [] {
    std::array<TBaseDllInfo, kSeriesCount> rows{};
    for (const TSeries& series : kSeries)
        rows[static_cast<std::size_t>(series.editorIndex)] = {
            series.text,       series.prefix.substr(0, series.prefix.size() - 1),
            series.fileDriver, series.targetFile,
            series.idStart,    series.idEnd};
    return rows;
}();

struct TConversionInfo {
    double GainOfAngle = 0;  // position units per degree; negative = reversed
    double Offset = 0;       // home position as an angle, degrees
};

// A register of the servo's control table; empty with 0 and 0 where the
// model has none.
struct TBaseAddressInfo {
    std::int32_t Offset = 0;
    std::int32_t Length = 0;
    std::string DataType;  // "u16", "i16", "u8", ...
};

// A servo model of the catalogue, and in the editor the selected device.
struct TBaseActuatorInfo {
    std::int32_t id = 0;  // bus ID; -1 in every catalogue entry
    std::string Name;
    std::int32_t RangeMin = 0;
    std::int32_t RangeMid = 0;
    std::int32_t RangeMax = 0;
    std::int32_t LimitMin = 0;
    std::int32_t LimitMax = 0;
    TConversionInfo Conversion;
    TBaseAddressInfo GoalAngle;
    TBaseAddressInfo PresentAngle;
    TBaseAddressInfo PresentLoad;
    TBaseAddressInfo PresentTemp;
};
using PBaseActuatorInfo = const TBaseActuatorInfo*;

// A series' model list; the first `count` entries of its record are used.
inline constexpr int kMaxActuatorModels = 129;
using TBaseActuatorArray = std::array<TBaseActuatorInfo, kMaxActuatorModels>;

struct TArmActuatorInfo {
    std::string_view Abbreviation;
    std::int32_t count;
    PBaseActuatorInfo actuator;
};

// One record per series, in SeriesTable order.
extern const std::array<TArmActuatorInfo, kSeriesCount> ModelTable;

// One element of a section the editor writes.
struct TBaseElementInfo {
    std::string_view ParentName;
    std::string_view ChildName;
    std::string_view Value;  // fixed text, or empty
    std::int32_t Level;      // 1 for a child of "root", one more per step
};

inline constexpr std::array<TBaseElementInfo, 18> InterfaceTemplate{{
    {"root", "interface", "", 1},
    {"interface", "ifname", "", 2},
    {"interface", "baudrate", "", 2},
    {"interface", "file32bit", "", 2},
    {"interface", "file64bit", "", 2},
    {"interface", "api", "", 2},
    {"api", "open", "OpenPort", 3},
    {"api", "close", "ClosePort", 3},
    {"api", "changebaudrate", "ChangeBaudrate", 3},
    {"api", "active", "Active", 3},
    {"api", "ping", "Ping", 3},
    {"api", "readbyte", "ReadByteData", 3},
    {"api", "readword", "ReadWordData", 3},
    {"api", "readblock", "ReadBlockData", 3},
    {"api", "writebyte", "WriteByteData", 3},
    {"api", "writeword", "WriteWordData", 3},
    {"api", "writeblock", "WriteBlockData", 3},
    {"api", "writesync", "WriteSyncData", 3},
}};

inline constexpr std::array<TBaseElementInfo, 9> ComponentsTemplate{{
    {"root", "components", "", 1},
    {"components", "device", "", 2},
    {"device", "ID", "", 3},
    {"device", "Name", "", 3},
    {"device", "OperatingRange", "", 3},
    {"OperatingRange", "min", "", 4},
    {"OperatingRange", "mid", "", 4},
    {"OperatingRange", "max", "", 4},
    {"device", "ConversionGainOfAngle", "", 3},
}};

inline constexpr std::array<TBaseElementInfo, 9> TasksTemplate{{
    {"root", "tasks", "", 1},
    {"tasks", "task", "", 2},
    {"task", "StartDelay", "0", 3},
    {"task", "LoopDelay", "1", 3},
    {"task", "RepeatCount", "inf", 3},
    {"tasks", "task", "", 2},
    {"task", "StartDelay", "10", 3},
    {"task", "LoopDelay", "5", 3},
    {"task", "RepeatCount", "inf", 3},
}};

// The used part of a series' model list; empty for an index out of range.
std::span<const TBaseActuatorInfo> ModelsOf(std::size_t series);
