#include "folder_path.h"

namespace platform {

// Windows has no owner-and-mode rule for the folders on the way: who may
// rename or replace what is in a folder is in that folder's access list,
// and such a check of every folder from the drive down is not made yet;
// the path is taken as given.
TResolvedFolder ResolveFolderPath(const std::filesystem::path& folder) { return {folder, {}}; }

}  // namespace platform
