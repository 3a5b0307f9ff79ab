#!/usr/bin/env bash
# The service's user as systemd-sysusers makes it from the packaged file, in
# a root of its own that has the group dialout of this machine.
#   sysusers_check.sh SYSUSERS_CONF
set -euo pipefail
conf=$1
command -v systemd-sysusers >/dev/null || { echo "no systemd-sysusers (package systemd)" >&2; exit 1; }
dialout=$(getent group dialout) || { echo "this machine has no group dialout" >&2; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/dbserver-sysusers.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir "$root/etc"
echo 'root:x:0:0:root:/root:/bin/sh' >"$root/etc/passwd"
printf 'root:x:0:\n%s\n' "$dialout" >"$root/etc/group"
touch "$root/etc/shadow" "$root/etc/gshadow"

systemd-sysusers --root="$root" "$(realpath "$conf")"
entry=$(grep '^dbserver:' "$root/etc/passwd") || { echo "no user dbserver made" >&2; exit 1; }
IFS=: read -r _ _ uid gid _ home shell <<<"$entry"
expected_gid=$(cut -d: -f3 <<<"$dialout")
fail() { echo "user dbserver: $1 ($entry)" >&2; exit 1; }
((uid > 0 && uid < 1000)) || fail "not a system user"
[[ $gid == "$expected_gid" ]] || fail "primary group is not dialout"
[[ $home == /var/lib/dbserver ]] || fail "home is not the service's data folder"
[[ $shell == */nologin ]] || fail "can log in"
# No group of its own: the service runs in dialout.
if grep -q '^dbserver:' "$root/etc/group"; then fail "a group dbserver was made"; fi
echo "user dbserver: uid $uid, group dialout, home $home, shell $shell"
