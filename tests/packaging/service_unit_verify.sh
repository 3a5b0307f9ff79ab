#!/usr/bin/env bash
# systemd-analyze verify passes the packaged unit, with its programs and
# man page taken from the package unpacked by build_packages.sh (verify
# wants the ExecStart program to exist), and says nothing about it.
#   service_unit_verify.sh OUT
set -euo pipefail
root=$1/dbserver
command -v systemd-analyze >/dev/null || { echo "skipped: no systemd-analyze on this machine"; exit 77; }
unit=$root/usr/lib/systemd/system/dbserver.service
[[ -f $unit ]] || { echo "no $unit" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dbserver-unit.XXXXXX")
trap 'rm -rf "$work"' EXIT
sed "s#^ExecStart=/usr/#ExecStart=$root/usr/#" "$unit" >"$work/dbserver.service"
grep -q "^ExecStart=$root/usr/bin/dbserver " "$work/dbserver.service" || { echo "ExecStart is not /usr/bin/dbserver" >&2; exit 1; }

status=0
report=$(MANPATH=$root/usr/share/man systemd-analyze verify "$work/dbserver.service" 2>&1) || status=$?
echo "$report"
# Unknown keys and bad values are only warned about; any word on the unit
# counts.
if ((status != 0)) || grep -q 'dbserver\.service' <<<"$report"; then
  echo "systemd-analyze verify finds fault with the unit" >&2
  exit 1
fi
echo "systemd-analyze verify: the unit is clean"
