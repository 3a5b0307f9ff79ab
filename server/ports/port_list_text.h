#pragma once
// The port list as text, for a terminal or a script: the entries the
// window's list shows, in its order, with what the system tells of the
// device behind each (`devices`, matched by name): the stable by-id path,
// the USB IDs and serial number of an adapter, and for a virtual port that
// it is one and where it leads.

#include <string>
#include <vector>

#include "port_list.h"
#include "serial_ports.h"

// One entry a line: its name, its description in a column of its own, then
// the adapter's by-id path and "USB vvvv:pppp serial S" where known.
std::string PortListLines(const std::vector<TPortEntry>& entries,
                          const std::vector<platform::TSerialDevice>& devices = {});

// A JSON array of {"name", "description", "path", "by_id", "vendor_id",
// "product_id", "serial_number", "virtual"}; the path of the network entry
// and every field the system does not tell are null.
std::string PortListJson(const std::vector<TPortEntry>& entries,
                         const std::vector<platform::TSerialDevice>& devices = {});
