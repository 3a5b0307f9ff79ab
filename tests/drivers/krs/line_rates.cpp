#include "line_rates.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <map>

#include "serial_port.h"
#include "unique_fd.h"

namespace {

// Sets the speed code of a standard rate on a terminal and reads it back
// through another descriptor; why that fails, empty when it does not.
std::string WhySpeedCodeLost(int32_t rate) {
    const krs_sim::TUniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128];
    if (!master.Valid() || grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0 ||
        ptsname_r(master.Get(), name, sizeof name) != 0)
        return {};
    const krs_sim::TUniqueFd one(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    const krs_sim::TUniqueFd other(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings{};
    // glibc takes the rate itself for a standard one, as for its code.
    if (!one.Valid() || !other.Valid() || tcgetattr(one.Get(), &settings) != 0 ||
        cfsetspeed(&settings, static_cast<speed_t>(rate)) != 0)
        return {};
    const speed_t code = cfgetospeed(&settings);
    termios got{};
    if (tcsetattr(one.Get(), TCSANOW, &settings) == 0 && tcgetattr(other.Get(), &got) == 0 && cfgetospeed(&got) == code)
        return {};
    return "the speed code of " + std::to_string(rate) +
           " baud does not come back from the terminal here, as under qemu-user, whose termios translation "
           "knows the codes up to B460800 only";
}

}  // namespace

std::string WhyRatesNotTaken(std::initializer_list<int32_t> rates) {
    static const std::string noTermios2 = WhyNoTermios2();
    for (const int32_t rate : rates) {
        const std::string why = osprey::IsStandardRate(rate) ? WhySpeedCodeLost(rate) : noTermios2;
        if (!why.empty()) return why;
    }
    return {};
}
