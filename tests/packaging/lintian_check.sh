#!/usr/bin/env bash
# lintian, with its informational, experimental and pedantic tags too,
# finds nothing in the packages made by build_packages.sh (of any
# architecture: lintian reads them on this machine) but the tags that the
# packages' override files justify.
#   lintian_check.sh OUT PACKAGE...
set -euo pipefail
command -v lintian >/dev/null || { echo "no lintian (package lintian)" >&2; exit 1; }
out=$1
shift
shopt -s nullglob
debs=("$out"/*.deb)
((${#debs[@]} == $#)) || { echo "not the $# packages $* in $out: ${debs[*]}" >&2; exit 1; }
# Root is warned about, which a CI machine is.
lintian -I -E --pedantic --fail-on error,warning,info,pedantic "${debs[@]}" \
  2> >(grep -v 'running with root privileges' >&2)
