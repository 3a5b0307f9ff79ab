#!/usr/bin/env bash
# Compiles the public block header the way client programs do, alone, as
# C11 and as C++, and runs the C checks:
#   layout_builds.sh SOURCE_DIR                    this machine's cc and c++, 64-bit and 32-bit
#   layout_builds.sh SOURCE_DIR CC CXX [EMULATOR]  a cross build's compilers, run through EMULATOR
# A cross build passes its link flags and program suffix in
# DBSERVER_LINK_FLAGS and DBSERVER_EXE_SUFFIX (Windows: -static, .exe).
set -euo pipefail
source_dir=$1
cc=${2:-cc}
cxx=${3:-c++}
emulator=(${4:+"$4"})
# Word size flags; a cross compiler makes its target's one.
sizes=(-m64 -m32)
(($# < 2)) || sizes=("")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
include="$source_dir/include"
flags=(-Wall -Wextra -Wpedantic -Werror)
link_flags=(${DBSERVER_LINK_FLAGS:-})
exe=${DBSERVER_EXE_SUFFIX:-}

for size in "${sizes[@]}"; do
    echo "== C11 ${size:-$("$cc" -dumpmachine)}"
    "$cc" -std=c11 "${flags[@]}" $size -I"$include" "$source_dir/tests/block/layout_check.c" "${link_flags[@]}" -o "$work/layout$exe"
    "${emulator[@]}" "$work/layout$exe"
    echo "== C++20 ${size:-$("$cxx" -dumpmachine)}"
    printf '#include "dbserver/memmap.h"\nint main() { return sizeof(TMemMap) == 0x80000 ? 0 : 1; }\n' > "$work/header.cpp"
    "$cxx" -std=c++20 "${flags[@]}" $size -I"$include" "$work/header.cpp" "${link_flags[@]}" -o "$work/header$exe"
    "${emulator[@]}" "$work/header$exe"
done
