#!/usr/bin/env bash
# The Python example writes a goal that dbclient reads back, and reads what
# dbclient wrote.
set -euo pipefail
python=$1 example=$2 dbclient=$3 maker=$4
# Programs of a cross build run through its emulator.
emulator=(${DBSERVER_TEST_EMULATOR:+"$DBSERVER_TEST_EMULATOR"})
run_dbclient() { "${emulator[@]}" "$dbclient" "$@"; }
run_maker() { "${emulator[@]}" "$maker" "$@"; }
name="/dbserver-test-python-$$"
trap 'run_maker -r "$name" || true' EXIT
run_maker "$name" 2>/dev/null

"$python" "$example" --block-name "$name" set 4 33.5 90
"$python" "$example" --block-name "$name" on 4
shown=$(run_dbclient --block-name "$name" --json show --indices 4)
grep -q '"goal":33.5,"rate":90,"present":0,"load":0,"alarm":0,"active":true' <<<"$shown"
run_dbclient --block-name "$name" set 5 -7.25
shown=$("$python" "$example" --block-name "$name" show 5)
grep -q "'goal': -7.25" <<<"$shown"
if missing=$("$python" "$example" --block-name "/dbserver-test-missing-$$" show 2>&1); then
  echo "a missing block was not refused"; exit 1
fi
grep -q 'cannot open the block' <<<"$missing"
echo "python example ok"
