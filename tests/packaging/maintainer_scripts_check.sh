#!/usr/bin/env bash
# The server package's maintainer scripts, run as dpkg runs them for a
# system in a folder (DPKG_ROOT: dpkg --root with --force-script-chrootless)
# on the package's files unpacked there: an install, an administrator's
# enable and files, an upgrade, a remove and a purge, and what each leaves.
# First a purge of a folder that holds only what the service made.
#   maintainer_scripts_check.sh OUT
set -euo pipefail
out=$1
for program in systemd-sysusers systemd-tmpfiles systemctl deb-systemd-helper; do
  command -v "$program" >/dev/null || { echo "no $program" >&2; exit 1; }
done
dialout=$(getent group dialout) || { echo "this machine has no group dialout" >&2; exit 1; }
deb=$(find "$out" -maxdepth 1 -name 'dbserver_*.deb' -print -quit)
[[ -n $deb ]] || { echo "no dbserver package in $out" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dbserver-scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -e "$deb" "$work/control"
fail() { echo "$*" >&2; exit 1; }

# A system with the package's files, as dpkg unpacks them.
new_root() {
  root=$work/root
  rm -rf "$root"
  mkdir -p "$root/etc" "$root/dev/shm" "$root/run"
  echo 'root:x:0:0:root:/root:/bin/sh' >"$root/etc/passwd"
  printf 'root:x:0:\n%s\n' "$dialout" >"$root/etc/group"
  touch "$root/etc/shadow" "$root/etc/gshadow"
  dpkg-deb -x "$deb" "$root"
}
script() {
  echo "> $*"
  DPKG_ROOT=$root DPKG_MAINTSCRIPT_PACKAGE=dbserver DPKG_MAINTSCRIPT_NAME=$1 "$work/control/$1" "${@:2}" >"$work/said" 2>&1 || { cat "$work/said" >&2; fail "$1 $2 failed"; }
  cat "$work/said"
}
# Files and links of the package that dpkg takes away on remove, conffiles
# left; purge then takes those.
remove_package_files() {
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | grep -vxF -f <(sed 's|^/||' "$work/control/conffiles") |
    while IFS= read -r file; do rm -f "$root/$file"; done
}
links_to_unit() { find "$root/etc/systemd" -lname '*dbserver.service' 2>/dev/null | sed "s|^$root||"; }
data=/var/lib/dbserver

new_root
script postinst configure
entry=$(grep '^dbserver:' "$root/etc/passwd") || fail "postinst made no user dbserver"
uid=$(cut -d: -f3 <<<"$entry")
[[ $(stat -c '%u:%g %a' "$root$data") == "$uid:$(cut -d: -f3 <<<"$dialout") 755" ]] ||
  fail "$data is $(stat -c '%u:%g %a' "$root$data"), not the service user's, group dialout, 0755"
block=$root/dev/shm/SH_MEMORY_MAP
[[ $(stat -c '%F %u %a %s %h' "$block") == "regular empty file $uid 666 0 1" ]] ||
  fail "the block's name is not made for the service user: $(stat -c '%F %u %a %s %h' "$block" 2>&1)"
[[ $(stat -c '%F %u %a %s %h' "${block}_STATUS") == "regular empty file $uid 644 0 1" ]] ||
  fail "the status record's name is not made for the service user: $(stat -c '%F %u %a' "${block}_STATUS" 2>&1)"
[[ -z $(links_to_unit) ]] || fail "postinst enabled the service: $(links_to_unit)"
# The service made only a log file and a settings file's temporary.
touch "$root$data/LOG 0.TXT" "$root$data/Dbserver.ini.tmp.0123456789abcdef"
remove_package_files
script postrm remove
rm -f "$root/etc/default/dbserver"
script postrm purge
[[ ! -e $root$data ]] || fail "purge left $data with only the service's files in it: $(ls -A "$root$data")"
[[ ! -e $block ]] || fail "purge left the block"
[[ ! -e ${block}_STATUS ]] || fail "purge left the status record"

new_root
script postinst configure
systemctl --root="$root" enable dbserver.service >/dev/null 2>&1
enabled=$(links_to_unit)
[[ -n $enabled ]] || fail "systemctl enable made no link"
printf '<robot/>\n' >"$root$data/arm_kondo.xml"
printf '[SYS]\nCOM=ttyUSB0\n' >"$root$data/Dbserver.ini"
touch "$root$data/LOG 0.TXT" "$root$data/LOG 1.TXT" "$root$data/Dbserver.ini.tmp.0123456789abcdef"
mkdir -p "$root/run/dbserver"
touch "$root/run/dbserver/dbserver.lock"

# An upgrade keeps the administrator's choice.
script postinst configure 0.1.0-1
[[ $(links_to_unit) == "$enabled" ]] || fail "the upgrade changed the service's links: $(links_to_unit)"

script prerm remove
remove_package_files
script postrm remove
[[ -f $root$data/arm_kondo.xml && -f $root$data/Dbserver.ini && -f "$root$data/LOG 0.TXT" ]] ||
  fail "remove took files from $data: $(ls -A "$root$data")"
[[ -f $root/etc/default/dbserver ]] || fail "remove took the conffile"

rm -f "$root/etc/default/dbserver"
script postrm purge
[[ -z $(links_to_unit) ]] || fail "purge left links to the service: $(links_to_unit)"
[[ -z $(find "$root/var/lib/systemd" -name 'dbserver.service*' 2>/dev/null) ]] ||
  fail "purge left deb-systemd-helper's record of the service"
left=$(cd "$root$data" && ls -A | paste -sd ' ')
[[ $left == "Dbserver.ini arm_kondo.xml" ]] || fail "purge left in $data: $left (wanted: Dbserver.ini arm_kondo.xml)"
grep -qF "/var/lib/dbserver is kept, with the files put there: Dbserver.ini arm_kondo.xml" "$work/said" ||
  fail "purge did not say where the kept files are"
[[ ! -e $root/run/dbserver ]] || fail "purge left the runtime folder"
[[ ! -e $block ]] || fail "purge left the block"
echo "maintainer scripts: install, enable, upgrade, remove and purge as wanted"
