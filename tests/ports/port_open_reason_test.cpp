// Why a port did not open, as the log and standard error say it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/virtual_ports.h"
#include "port_open_reason.h"

namespace {

constexpr uid_t kNobody = 65534;
const std::string kRefused = ": the device refused the open or its line settings (another program may hold it)";

TEST(PortOpenReason, NamesWhatTheNodeShows) {
    TTempDir dir;
    TPseudoTerminal terminal;
    WriteFile(dir / "plain", "");
    const std::string missing = (dir / "missing").string();
    const std::string plain = (dir / "plain").string();
    const std::string folder = dir.Path().string();
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {missing, missing + ": No such file or directory"},
        {plain + "/below", plain + "/below: Not a directory"},
        {plain, plain + ": Not a terminal"},
        {"/dev/null", "/dev/null: Not a terminal"},
        {folder, folder + ": Is a directory"},
        // Nothing on the node stops an open: busy, or the line settings refused.
        {terminal.SlavePath(), terminal.SlavePath() + kRefused},
    };
    for (const auto& c : cases) EXPECT_EQ(PortOpenReason(c.path), c.reason);
}

// The reason for `path` as the user `nobody` (no supplementary groups) gets it.
std::string ReasonAsNobody(const std::string& path) {
    int out[2];
    if (pipe(out) != 0) return "<no pipe>";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string reason = "<could not switch user>";
        if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0) reason = PortOpenReason(path);
        const bool written = write(out[1], reason.data(), reason.size()) == static_cast<ssize_t>(reason.size());
        _exit(written ? 0 : 1);
    }
    close(out[1]);
    std::string reason;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return reason;
}

TEST(PortOpenReason, APermissionErrorNamesTheGroupThatMayUseTheDevice) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the device away and be another user";
    const group* dialout = getgrnam("dialout");
    if (dialout == nullptr) GTEST_SKIP() << "no group dialout to give the device to";
    const gid_t gid = dialout->gr_gid;
    TPseudoTerminal terminal;
    const std::string path = terminal.SlavePath();
    ASSERT_EQ(chown(path.c_str(), 0, gid), 0);
    const struct {
        mode_t mode;
        std::string reason;
    } cases[] = {
        {0660, path + ": Permission denied (the user must be in the group \"dialout\" that owns the device)"},
        // Being in the group would not help.
        {0600, path + ": Permission denied"},
        {0666, path + kRefused},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(ReasonAsNobody(path), c.reason) << std::oct << c.mode;
    }
}

// A port that another program claimed, as the driver claims its port, is
// named as in use; once the claim is gone, nothing on the node says why.
TEST(PortOpenReason, APortClaimedByAnotherProgramIsInUse) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be another user; root is never refused a claimed port";
    TPseudoTerminal terminal;
    const std::string path = terminal.SlavePath();
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const int holder = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    EXPECT_EQ(ReasonAsNobody(path), path + ": port in use by another program (Device or resource busy)");
    ASSERT_EQ(ioctl(holder, TIOCNXCL), 0);
    EXPECT_EQ(ReasonAsNobody(path), path + kRefused);
    close(holder);
}

}  // namespace
