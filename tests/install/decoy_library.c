/* A library under the name of one that dbserver loads, planted where it
   must never be looked for: a process that loads it ends at once with an
   exit code of its own. */
#include <unistd.h>

enum { kDecoyLoaded = 97 };

__attribute__((constructor)) static void Loaded(void) { _exit(kDecoyLoaded); }
