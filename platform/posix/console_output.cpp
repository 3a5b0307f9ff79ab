#include "console_output.h"

namespace platform {

void UseParentConsole() {}

void CloseOwnConsole() {}

}  // namespace platform
