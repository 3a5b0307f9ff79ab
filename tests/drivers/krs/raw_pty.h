#pragma once
// A bare pseudo-terminal with nobody answering on it, for tests that need
// many devices or none of the simulator's behaviour.

#include <fcntl.h>
#include <stdlib.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "unique_fd.h"

class TRawPty {
public:
    TRawPty() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        char name[PATH_MAX];
        if (!master_.Valid() || grantpt(master_.Get()) != 0 || unlockpt(master_.Get()) != 0 ||
            ptsname_r(master_.Get(), name, sizeof name) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = name;
    }
    const std::string& Path() const { return path_; }
    int Master() const { return master_.Get(); }
    void Close() { master_.Reset(); }

private:
    krs_sim::TUniqueFd master_;
    std::string path_;
};
