// CountTargetServos for builds without the target file reader (the -m32
// build): the file's name alone tells the robot.
#include "robot_target.h"

std::optional<int> CountTargetServos(const std::filesystem::path&, std::string& error) {
    error.clear();
    return std::nullopt;
}
