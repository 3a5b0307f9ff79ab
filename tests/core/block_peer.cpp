// A second process for the block tests: opens the block by name, checks
// what the test wrote and writes an answer.
//   block_peer NAME EXPECTED_WANGLE0 ANSWER_RANGLE0
#include <cstdio>
#include <cstdlib>

#include "block_client.h"
#include "block_fields.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: block_peer NAME EXPECTED_WANGLE0 ANSWER_RANGLE0\n");
        return 2;
    }
    TBlockClient client = TBlockClient::Open(argv[1]);
    if (!client.IsOpen()) {
        std::fprintf(stderr, "%s\n", client.Error().c_str());
        return 3;
    }
    const double seen = block::Load(client.Map(), block::TDoubleArea::wangle, 0);
    if (seen != std::strtod(argv[2], nullptr)) {
        std::fprintf(stderr, "wangle[0] is %g\n", seen);
        return 4;
    }
    block::Store(client.Map(), block::TDoubleArea::rangle, 0, std::strtod(argv[3], nullptr));
    block::StoreTorqueOn(client.Map(), 5, 1);
    return 0;
}
