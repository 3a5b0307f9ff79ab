#!/usr/bin/env bash
# Compiles the public block header the way client programs do, alone, as
# C11 and as C++, in 64-bit and 32-bit builds, and runs the C checks.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
include="$source_dir/include"
flags=(-Wall -Wextra -Wpedantic -Werror)

for bits in 64 32; do
    echo "== C11, ${bits}-bit"
    cc -std=c11 "${flags[@]}" -m$bits -I"$include" "$source_dir/tests/block/layout_check.c" -o "$work/layout$bits"
    "$work/layout$bits"
    echo "== C++20, ${bits}-bit"
    printf '#include "dbserver/memmap.h"\nint main() { return sizeof(TMemMap) == 0x80000 ? 0 : 1; }\n' > "$work/header.cpp"
    c++ -std=c++20 "${flags[@]}" -m$bits -I"$include" "$work/header.cpp" -o "$work/header$bits"
    "$work/header$bits"
done
