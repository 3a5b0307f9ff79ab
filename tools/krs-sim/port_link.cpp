#include "port_link.h"

#include <stdexcept>
#include <system_error>

namespace krs_sim {

namespace fs = std::filesystem;

bool IsPortName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.front() != '.';
}

TPortLink::TPortLink(const fs::path& folder, const std::string& name, const fs::path& target)
    : path_(folder / name), target_(target) {
    if (!IsPortName(name)) throw std::runtime_error("krs-sim: not a port name: \"" + name + "\"");
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path_, error))) {
        if (fs::exists(path_, error))
            throw std::runtime_error("krs-sim: port " + path_.string() + " is in use by another simulator");
        fs::remove(path_, error);
    }
    fs::create_symlink(target_, path_, error);
    if (error) throw std::runtime_error("krs-sim: cannot make " + path_.string() + ": " + error.message());
}

TPortLink::~TPortLink() {
    std::error_code error;
    if (fs::read_symlink(path_, error) == target_ && !error) fs::remove(path_, error);
}

}  // namespace krs_sim
