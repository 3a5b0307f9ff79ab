#pragma once
// The command that starts a program of this build. A cross build's programs
// run here under the build's emulator (qemu-user): the kernel has no handler
// for their machine, and registering one would change the host. Empty
// DBSERVER_TEST_EMULATOR: a native build, the program itself.

#include <string>
#include <vector>

inline constexpr const char* kTestEmulator = DBSERVER_TEST_EMULATOR;

// `program` with `args`, after the emulator when there is one; the first
// entry is the file to execute.
inline std::vector<std::string> ProgramCommand(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> command;
    if (kTestEmulator[0] != '\0') command.emplace_back(kTestEmulator);
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}
