#pragma once
// One row of a program's command-line table: what it is given, and the
// code and the texts it must end with.

#include <string>
#include <vector>

struct TCommandLineCase {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // contained in standard output
    std::string err;  // all of standard error
};
