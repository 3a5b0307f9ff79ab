#!/usr/bin/env bash
# A program that loads drivers must search its own folder through RUNPATH
# $ORIGIN first, have no empty entry in it (the system takes one as the
# current folder) and carry no old-style RPATH.
set -euo pipefail
dynamic=$(readelf -d "$1")
runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
[[ $runpath == '$ORIGIN' || $runpath == '$ORIGIN:'* ]] || { echo "no RUNPATH \$ORIGIN first in $1: [$runpath]" >&2; exit 1; }
[[ ":$runpath:" != *::* ]] || { echo "an empty entry in the RUNPATH of $1: [$runpath]" >&2; exit 1; }
if grep -q '(RPATH)' <<<"$dynamic"; then echo "old-style RPATH in $1" >&2; exit 1; fi
