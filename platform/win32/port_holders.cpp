#include "port_holders.h"

namespace platform {

// A COM port is opened by one program at a time: the open of a port that
// another holds fails, and says so.
std::vector<TPortHolder> OtherHoldersOf(const std::string&) { return {}; }

}  // namespace platform
