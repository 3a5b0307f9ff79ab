#!/usr/bin/env bash
# lintian finds no error in the packages made by build_packages.sh; its
# warnings are shown.
#   lintian_check.sh OUT
set -euo pipefail
command -v lintian >/dev/null || { echo "no lintian (package lintian)" >&2; exit 1; }
shopt -s nullglob
debs=("$1"/*.deb)
((${#debs[@]} == 2)) || { echo "not two packages in $1: ${debs[*]}" >&2; exit 1; }
# Root is warned about, which a CI machine is.
lintian --fail-on error --display-info "${debs[@]}" 2> >(grep -v 'running with root privileges' >&2)
