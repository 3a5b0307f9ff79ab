// Replaces the file named first on the command line over and over, each
// time with one letter repeated, until it is killed; sets the event named
// second after the first replacement.

#include <string>

#include <windows.h>

#include "atomic_file.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HANDLE replaced = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (replaced == nullptr) return 3;
    for (unsigned round = 0;; ++round) {
        const std::string contents(1 << 20, round % 2 == 0 ? 'a' : 'b');
        if (!platform::ReplaceFileContents(argv[1], contents)) return 1;
        SetEvent(replaced);
    }
}
