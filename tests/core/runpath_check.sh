#!/usr/bin/env bash
# A program that loads drivers must search its own folder through RUNPATH
# $ORIGIN and carry no old-style RPATH.
set -euo pipefail
dynamic=$(readelf -d "$1")
grep -q 'RUNPATH.*\[\$ORIGIN\]' <<<"$dynamic" || { echo "no RUNPATH \$ORIGIN in $1" >&2; exit 1; }
if grep -q '(RPATH)' <<<"$dynamic"; then echo "old-style RPATH in $1" >&2; exit 1; fi
