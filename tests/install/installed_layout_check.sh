#!/usr/bin/env bash
# The installed layout of a build: each file where it belongs, the server's
# RUNPATH naming its own folder and ../lib/dbserver, nothing of the server
# component needing Qt or X, and the unit and the pkg-config file naming
# the folders of this prefix.
#   installed_layout_check.sh CMAKE BUILD_DIR ARCH_SUFFIX
set -euo pipefail
cmake=$1 build=$2 suffix=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/dbserver-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "installed_layout: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix/server" --component server >/dev/null
"$cmake" --install "$build" --prefix "$prefix/all" >/dev/null

server_files=(bin/dbserver bin/dbclient bin/krs-sim "lib/dbserver/osprey$suffix.so"
  etc/default/dbserver
  lib/systemd/system/dbserver.service lib/udev/rules.d/60-dbserver-serial.rules lib/sysusers.d/dbserver.conf
  lib/tmpfiles.d/dbserver.conf share/man/man1/dbserver.1.gz share/man/man1/dbclient.1.gz share/man/man1/krs-sim.1.gz
  share/doc/dbserver/copyright share/doc/dbserver/changelog.Debian.gz share/lintian/overrides/dbserver)
dev_files=(include/dbserver/memmap.h include/dbserver/driver.h include/dbserver/status.h share/pkgconfig/dbserver.pc
  share/doc/dbserver-dev/copyright share/doc/dbserver-dev/changelog.Debian.gz share/lintian/overrides/dbserver-dev)
# The Python package, every module of it.
python_files=(share/doc/python3-dbserver/examples/move_servos.py share/lintian/overrides/python3-dbserver
  share/doc/python3-dbserver/copyright share/doc/python3-dbserver/changelog.Debian.gz)
for module in "$(dirname "$0")"/../../python/dbserver/*.py; do
  python_files+=("lib/python3/dist-packages/dbserver/$(basename "$module")")
done
gui_files=(bin/RosterPad lib/dbserver/dbserver_window.so
  share/man/man1/RosterPad.1.gz share/applications/dbserver.desktop share/applications/rosterpad.desktop
  share/icons/hicolor/scalable/apps/dbserver.svg share/icons/hicolor/scalable/apps/rosterpad.svg
  share/doc/dbserver-gui/copyright share/doc/dbserver-gui/changelog.Debian.gz share/lintian/overrides/dbserver-gui)
for file in "${server_files[@]}" "${gui_files[@]}" "${python_files[@]}" "${dev_files[@]}"; do
  [[ -f $prefix/all/$file ]] || fail "no $file"
done
for file in "${server_files[@]}"; do
  [[ -f $prefix/server/$file ]] || fail "no $file in the server component"
done
for file in "${gui_files[@]}" "${python_files[@]}" "${dev_files[@]}"; do
  [[ ! -e $prefix/server/$file ]] || fail "$file in the server component"
done
# Nothing else: no test program, fixture or static library.
extra=$(cd "$prefix/all" && find . -type f | sed 's|^\./||' | sort |
  grep -vxF -f <(printf '%s\n' "${server_files[@]}" "${gui_files[@]}" "${python_files[@]}" "${dev_files[@]}") || true)
[[ -z $extra ]] || fail "installed, but not meant to be: $extra"

unit=$prefix/all/lib/systemd/system/dbserver.service
grep -qx "ExecStart=$prefix/all/bin/dbserver .*" "$unit" || fail "the unit's $(grep ExecStart= "$unit")"
grep -qx "EnvironmentFile=-$prefix/all/etc/default/dbserver" "$unit" || fail "the unit's $(grep EnvironmentFile= "$unit")"
grep -qx "includedir=$prefix/all/include" "$prefix/all/share/pkgconfig/dbserver.pc" ||
  fail "dbserver.pc's $(grep includedir= "$prefix/all/share/pkgconfig/dbserver.pc")"

runpath=$(readelf -d "$prefix/all/bin/dbserver" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
[[ $runpath == '$ORIGIN:$ORIGIN/../lib/dbserver' ]] || fail "dbserver RUNPATH [$runpath]"
if readelf -d "$prefix/all/bin/dbserver" | grep -q '(RPATH)'; then fail "dbserver has an old-style RPATH"; fi

# Every program and library of the server component, by what it needs.
while IFS= read -r -d '' file; do
  if needed=$(readelf -d "$file" 2>/dev/null | grep '(NEEDED)'); then
    if grep -Eq '\[lib(Qt|X|xcb|GL|EGL|wayland)' <<<"$needed"; then
      fail "${file#"$prefix"/server/} needs $(grep -Eo '\[lib(Qt|X|xcb|GL|EGL|wayland)[^]]*' <<<"$needed" | tr -d '[' | tr '\n' ' ')"
    fi
  fi
done < <(find "$prefix/server" -type f \( -path '*/bin/*' -o -name '*.so' \) -print0)
readelf -d "$prefix/all/lib/dbserver/dbserver_window.so" | grep -q 'NEEDED.*libQt6Widgets' ||
  fail "the window library does not need Qt Widgets"
