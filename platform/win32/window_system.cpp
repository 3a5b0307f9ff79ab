#include "window_system.h"

namespace platform {

// A Windows session always has its desktop: the toolkit's windows platform
// needs no display server to be found first.
bool DisplayFound(int, char**) { return true; }

}  // namespace platform
