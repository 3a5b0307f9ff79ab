#pragma once
// A private virtual port folder for one test ($XDG_RUNTIME_DIR pointed at a
// fresh folder), and a real pseudo-terminal to publish in it.

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "common/temp_dir.h"

class TPrivateRuntimeDir {
public:
    TPrivateRuntimeDir() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
    }
    ~TPrivateRuntimeDir() {
        if (saved_.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        }
    }
    TPrivateRuntimeDir(const TPrivateRuntimeDir&) = delete;
    TPrivateRuntimeDir& operator=(const TPrivateRuntimeDir&) = delete;

    std::filesystem::path Ports() const { return dir_ / "dbserver-ports"; }

private:
    TTempDir dir_;
    std::string saved_;
};

// The master side of a pseudo-terminal; its slave is the port.
class TPseudoTerminal {
public:
    TPseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            if (master_ >= 0) close(master_);
            throw std::runtime_error("no pseudo-terminal");
        }
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0) {
            close(master_);
            throw std::runtime_error("no pseudo-terminal name");
        }
        slave_ = name;
    }
    ~TPseudoTerminal() { close(master_); }
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    const std::string& SlavePath() const { return slave_; }

private:
    int master_;
    std::string slave_;
};
