// Creates a block by name as the server does, for tests of other clients:
//   block_maker NAME      creates it and stays until its standard input closes
//   block_maker -r NAME   removes the name
#include <cstdio>
#include <cstring>

#include "console_log.h"
#include "shared_block.h"
#include "shared_memory.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "-r") == 0) return platform::RemoveSharedMemory(argv[2]) ? 0 : 1;
    if (argc != 2) return 2;
    TConsoleLog log({"", "LOG", 1000, false}, stderr);
    TSharedBlock shared(log, argv[1]);
    shared.CreateAndMap();
    return shared.IsAvailable() ? 0 : 1;
}
