#include "new_file.h"

namespace platform {

std::FILE* CreateNewFile(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wx"); }

}  // namespace platform
