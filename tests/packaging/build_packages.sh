#!/usr/bin/env bash
# Makes the Debian packages of the build with cpack into OUT and unpacks
# each into OUT/<package>/, for the checks that follow.
#   build_packages.sh BUILD_DIR OUT
set -euo pipefail
build=$1
out=$2

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
shopt -s nullglob
debs=("$out"/*.deb)
((${#debs[@]})) || { echo "cpack made no package" >&2; cat "$out/cpack.log" >&2; exit 1; }
for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -x "$deb" "$out/$package"
  echo "$(basename "$deb") unpacked into $out/$package"
done
