#pragma once
// The port list rules: which names are listed and in which order, the
// descriptions of the devices behind them, the network entry, lookups and
// the column widths. No Qt: the combo box only shows what these give.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kNetworkEntry = "NETWORK";
inline constexpr std::string_view kNetworkDescription = "Socket";
// More names than this are ignored.
inline constexpr std::size_t kMaxListedPorts = 256;

// One device of the device list.
struct ttcomdevice {
    std::string com;         // the port the device provides; empty when unknown
    std::string devicename;  // the device description
};
using tcomdevicelist = std::vector<ttcomdevice>;

// A port name as the system lists it, with the path that opens it.
struct TPortName {
    std::string name;
    std::string path;
};

struct TPortEntry {
    std::string name;         // first column; every lookup and setting uses it
    std::string description;  // second column
    std::string path;         // device path for the port open; empty for the network
    friend bool operator==(const TPortEntry&, const TPortEntry&) = default;
};

// Where the names and the device descriptions come from: the system, or a
// list that a test fills.
class TPortSource {
public:
    virtual ~TPortSource() = default;
    // The serial ports the system knows, in the order it gives them.
    virtual std::vector<TPortName> PortNames() = 0;
    // The devices with the port each provides, in enumeration order; the
    // number of entries, 0 when the device services are not bound.
    virtual int BuildComDeviceList(tcomdevicelist& list) = 0;
};

// True for "ttyUSB0" before "ttyUSB10": by the name without its trailing
// digits, then by the number they make.
bool PortNameLess(std::string_view a, std::string_view b);

// Puts the serial port entries (no descriptions) into `entries`, ordered by
// PortNameLess; true when at least one was put. Empty names, names starting
// with '.' or holding '/', the network entry's name and repeated names are
// left out.
bool FillComPortEntries(TPortSource& source, std::vector<TPortEntry>& entries);

// The whole list: the serial entries, then "NETWORK" with "Socket", each
// serial entry with the description of the first device of its port. The
// devices are asked for only when a serial port is listed.
std::vector<TPortEntry> ListPortEntries(TPortSource& source);

// The device path that opens a serial entry: its path, else /dev/<name>.
std::string DevicePathOf(const TPortEntry& entry);

// Index of the first entry named exactly `text`; -1 when there is none.
int FindPortEntry(const std::vector<TPortEntry>& entries, std::string_view text);

// True when the serial port `openPort` (the one Port Open used last) still
// has its entry.
bool IsOpenPortListed(const std::vector<TPortEntry>& entries, std::string_view openPort);

struct TPortColumnWidths {
    int name = 0;         // 1.2 x the widest name
    int description = 0;  // 1.2 x the widest description, + 10
    int dropDown = 0;     // both together
};

// Widths in pixels from a measure of each column's texts.
TPortColumnWidths PortColumnWidths(const std::vector<TPortEntry>& entries,
                                   const std::function<int(const std::string&)>& nameWidth,
                                   const std::function<int(const std::string&)>& descriptionWidth);
