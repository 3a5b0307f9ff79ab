#!/usr/bin/env bash
# The Windows installer as a user meets it, under wine in a fresh prefix of
# its own: a silent install (/S) into Program Files; the installed 64-bit
# server headless on simulated servos (the Linux krs-sim behind a COM port)
# with its target file in the user's data folder (%APPDATA%\dbserver), and
# the installed 32-bit client reading them at their goals; the installed
# window programs started (offscreen) and the server's window ended in
# order, its settings saved in the data folder; a silent uninstall that
# leaves no program file and keeps the data folder whole.
#   windows_installer_check.sh SETUP_EXE KRS_SIM SOURCE_DIR PREFIX
set -euo pipefail
setup=$1
krs_sim=$2
source_dir=$3
prefix=$4
. "$source_dir/tests/common/sim_session.sh"
[[ ${emulator[*]} == *wine* ]] || { echo "the Windows programs need wine (DBSERVER_TEST_EMULATOR)" >&2; exit 1; }
sim_emulator=()

# A session of its own: the prefix is new, its server too, and both go at the end.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
unset DISPLAY
rm -rf "$prefix"
mkdir -p "$prefix"
# Keeps the exit status for session_end.
end_prefix() {
  local status=$?
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
  return "$status"
}
session_init
trap 'end_prefix; session_end' EXIT
wineserver -p >/dev/null 2>&1
wine wineboot >/dev/null 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f >/dev/null 2>&1 </dev/null
wineserver -k >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1
wine wineboot >/dev/null 2>&1 </dev/null

echo "install: $(basename "$setup") /S"
wine "$setup" /S </dev/null
installed="$prefix/drive_c/Program Files/dbserver"
for file in dbserver.exe osprey_x64.dll RosterPad.exe dbclient.exe x32/dbserver.exe x32/osprey_x32.dll \
            x32/dbclient.exe include/dbserver/memmap.h include/dbserver/driver.h examples/move_servos.py python/dbserver/__init__.py \
            uninstall.exe; do
  [[ -f $installed/$file ]] || { echo "not installed: $file" >&2; ls -R "$installed" >&2 || true; exit 1; }
done
start_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/dbserver"
for entry in "DB SERVER.lnk" "DB SERVER (32-bit).lnk" "RosterPad.lnk"; do
  [[ -f $start_menu/$entry ]] || { echo "no Start menu entry $entry" >&2; exit 1; }
done
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\dbserver' /reg:64 /v UninstallString \
  >/dev/null 2>&1 </dev/null || { echo "the uninstaller is not registered" >&2; exit 1; }

# The newest process of this prefix whose command line matches: the pid a
# script gets from wine is a launcher that passes no signal on.
prefix_pid() {
  local pid
  for pid in $(pgrep -f "$1" | sort -rn); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
      echo "$pid"
      return 0
    fi
  done
  echo "no process $1 in $prefix" >&2
  return 1
}
program_pattern='^C:\\Program Files\\dbserver\\dbserver.exe'

appdata=$(wine cmd /c 'echo %APPDATA%' </dev/null 2>/dev/null | tr -d '\r')
data="$(winepath -u "$appdata" 2>/dev/null)/dbserver"
mkdir -p "$data"

# Headless on the simulator, as the installed program, with the data folder
# it finds by itself.
run=$work/run
mkdir -m 700 "$run"
session_start_sim "$(dirname "$krs_sim")" "$run"
ln -s "$(readlink -f "$run/dbserver-ports/$link")" "$prefix/dosdevices/com5"
"$source_dir/scripts/lib/krs_target_file" COM5 "$servos" >"$data/arm_kondo.xml"
block="Global\\dbserver-installer-$$"
session_start_server "$run" "$installed/dbserver.exe" --headless --block-name "$block" \
  --target "KONDO KRS Series" --port COM5 --baud 115200 --start
session_set_goals "$installed/x32/dbclient.exe" 0 $((servos - 1))
session_wait_at_goals "$installed/x32/dbclient.exe"
session_stop_server INT "$(prefix_pid "$program_pattern")"

# The window programs from their Start menu places: the server's window
# opens on the data folder's settings (the KONDO series, whose target file
# is there), a second copy ends at once, and Ctrl+C closes the window as
# its close button does.
printf '[TARGET]\r\nINDEX=2\r\n' >"$data/Dbserver.ini"
wine "$installed/dbserver.exe" -platform offscreen >"$work/window.log" 2>&1 </dev/null &
window_pid=$!
sleep 3
kill -0 "$window_pid" 2>/dev/null || { echo "the installed server's window did not stay open" >&2; exit 1; }
timeout 20 wine "$installed/dbserver.exe" -platform offscreen </dev/null ||
  { echo "a second copy of the server did not end with exit code 0" >&2; exit 1; }
kill -INT "$(prefix_pid "$program_pattern")"
wait "$window_pid" || { echo "the server's window did not end in order" >&2; cat "$work/window.log" >&2; exit 1; }
grep -q "^POS.X=" "$data/Dbserver.ini" || { echo "the window saved no settings in $data:" >&2; cat "$data/Dbserver.ini" "$work/window.log" >&2; exit 1; }
echo "window: opened, a second copy ended, closed in order with its settings in %APPDATA%\\dbserver"

wine "$installed/RosterPad.exe" -platform offscreen >"$work/rosterpad.log" 2>&1 </dev/null &
rosterpad_pid=$!
sleep 3
kill -0 "$rosterpad_pid" 2>/dev/null || { echo "the installed RosterPad did not stay open" >&2; cat "$work/rosterpad.log" >&2; exit 1; }
kill -TERM "$(prefix_pid 'RosterPad.exe')" "$rosterpad_pid" 2>/dev/null || true
wait "$rosterpad_pid" 2>/dev/null || true
echo "RosterPad: opened"

# The uninstaller copies itself away and returns at once; its copy goes on.
before=$(cd "$data" && sha256sum arm_kondo.xml Dbserver.ini)
wine "$installed/uninstall.exe" /S </dev/null
for _ in $(seq 1 300); do
  [[ -e $installed ]] || break
  sleep 0.1
done
[[ ! -e $installed ]] || { echo "left behind after the uninstall:" >&2; find "$installed" >&2; exit 1; }
[[ ! -e $start_menu ]] || { echo "the Start menu entries were left behind" >&2; exit 1; }
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\dbserver' /reg:64 >/dev/null 2>&1 </dev/null; then
  echo "the uninstaller's registration was left behind" >&2
  exit 1
fi
[[ "$(cd "$data" && sha256sum arm_kondo.xml Dbserver.ini)" == "$before" ]] ||
  { echo "the data folder changed in the uninstall" >&2; exit 1; }
echo "uninstall: no program file left, the data folder kept"
