#!/usr/bin/env bash
# lintian finds no error in the packages made by build_packages.sh (of any
# architecture: lintian reads them on this machine); its warnings are shown.
#   lintian_check.sh OUT PACKAGE...
set -euo pipefail
command -v lintian >/dev/null || { echo "no lintian (package lintian)" >&2; exit 1; }
out=$1
shift
shopt -s nullglob
debs=("$out"/*.deb)
((${#debs[@]} == $#)) || { echo "not the $# packages $* in $out: ${debs[*]}" >&2; exit 1; }
# Root is warned about, which a CI machine is.
lintian --fail-on error --display-info "${debs[@]}" 2> >(grep -v 'running with root privileges' >&2)
