#pragma once
// The owner and mode rule of owner_check.h on a status already taken, for
// the layers that judge a descriptor they opened.

#include <sys/stat.h>

#include <string>

namespace platform {

// Empty when the object belongs to this user or root and neither its group
// nor others may write it; otherwise why not, without its name.
std::string OthersCanChange(const struct stat& status);
// "can be written by other users (mode 0777)", the reason both rules give.
std::string WritableByOthers(const struct stat& status);

}  // namespace platform
