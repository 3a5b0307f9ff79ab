#include "service_manager.h"

namespace platform {

// Windows services speak to their control manager otherwise; a run from the
// command line has nobody to tell.
bool NotifyServiceManager(const std::string&) { return true; }

}  // namespace platform
