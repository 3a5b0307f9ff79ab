#!/usr/bin/env bash
# dbserver-dev, unpacked by build_packages.sh: its pkg-config file names
# the folder of its headers, and a C client and a C++ driver that include
# them by the names it gives compile with nothing else (with this
# machine's compilers: the headers are the same for every architecture).
#   dev_headers_check.sh OUT
set -euo pipefail
root=$1/dbserver-dev
pc=$root/usr/share/pkgconfig/dbserver.pc
[[ -f $pc ]] || { echo "no $pc" >&2; exit 1; }
command -v pkg-config >/dev/null || { echo "no pkg-config (package pkg-config)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dbserver-dev.XXXXXX")
trap 'rm -rf "$work"' EXIT
# As a system that has the package installed, rooted in its unpacked files.
cflags=$(PKG_CONFIG_LIBDIR=$root/usr/share/pkgconfig PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR=$root \
  PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 pkg-config --cflags dbserver | xargs)
echo "pkg-config --cflags dbserver: $cflags"
[[ $cflags == "-I$root/usr/include" ]] || { echo "the pkg-config file does not name /usr/include" >&2; exit 1; }

cat >"$work/client.c" <<'C'
#include <dbserver/memmap.h>
#include <dbserver/driver.h>
#include <dbserver/status.h>
_Static_assert(sizeof(TMemMap) == DBS_MEMMAP_SIZE, "the block's record");
_Static_assert(sizeof(TStatusRecord) == DBS_STATUS_SIZE, "the status record");
int main(void) { TDrvStatus status = 0; return (int)status + (DBS_MEMMAP_NAME[0] == '/' ? 0 : 1); }
C
cat >"$work/driver.cpp" <<'CPP'
#include <dbserver/driver.h>
#include <dbserver/memmap.h>
extern "C" TDrvHandle DBS_DRIVER_CALL KRS_OpenPort(const char*, int32_t) { return 1; }
static_assert(sizeof(TMemMap) == DBS_MEMMAP_SIZE);
CPP
# shellcheck disable=SC2086 # the flags are words
cc -std=c11 -Wall -Wextra -Wpedantic -Werror $cflags -c "$work/client.c" -o "$work/client.o"
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror $cflags -c "$work/driver.cpp" -o "$work/driver.o"
echo "dbserver-dev: a C client and a C++ driver compile against its headers"
