#!/usr/bin/env bash
# The Windows window programs as a user works them, under wine on a real X
# display (Xvfb with openbox as the window manager), driven with xdotool:
# dbserver.exe shows one top-level window "DB SERVER"; a second copy ends
# with exit code 0 and no second window; Port Open on a COM port that wine
# maps to the Linux krs-sim, Start, goals from dbclient.exe, every servo at
# its goal, Stop, Port Close, the close button (openbox's Alt+F4): the
# settings saved, exit code 0. RosterPad.exe loads a target file, edits and
# saves it, and the Windows server then runs on it. A screenshot of each
# window goes to OUT (dbserver-windows.png, rosterpad-windows.png).
#   windows_desktop_trial.sh WIN_BIN KRS_SIM SOURCE_DIR PREFIX OUT
set -euo pipefail
win_bin=$1
krs_sim=$2
source_dir=$3
prefix=$4
out=$5
. "$source_dir/tests/common/sim_session.sh"
[[ ${emulator[*]} == *wine* ]] || { echo "the Windows programs need wine (DBSERVER_TEST_EMULATOR)" >&2; exit 1; }
sim_emulator=()
suffix=x64
[[ -f $win_bin/osprey_x32.dll ]] && suffix=x32

# An X display of its own (Xvfb picks a free number and writes it), its
# window manager, and a wine prefix of its own that shows windows there.
xvfb_pid=
openbox_pid=
end_desktop() {
  local status=$?
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  [[ -n $openbox_pid ]] && kill "$openbox_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$prefix"
  return "$status"
}
session_init
trap 'end_desktop; session_end' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
session_wait_for "$xvfb_pid" Xvfb test -s "$work/display"
export DISPLAY=:$(tr -d '\n' <"$work/display")
session_wait_for "$xvfb_pid" Xvfb xdpyinfo >/dev/null 2>&1
openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
sleep 0.5

export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
rm -rf "$prefix"
mkdir -p "$prefix"
wineserver -p >/dev/null 2>&1
wine wineboot >/dev/null 2>&1 </dev/null

# The simulator's virtual port, as wine's COM7 in the registry: the only
# way a port shows in the system's list (SERIALCOMM) that the window lists.
run=$work/run
mkdir -m 700 "$run"
session_start_sim "$(dirname "$krs_sim")" "$run"
wine reg add 'HKLM\Software\Wine\Ports' /v COM7 /d "$run/dbserver-ports/$link" /f >/dev/null 2>&1 </dev/null
wineserver -k
wineserver -p >/dev/null 2>&1
# Its background programs start here, with nothing of the test's output.
wine wineboot >/dev/null 2>&1 </dev/null

# A copied program folder: the data folder is the program's.
program=$work/program
mkdir -p "$program"
cp "$win_bin/dbserver.exe" "$win_bin/osprey_$suffix.dll" "$win_bin/RosterPad.exe" "$win_bin/dbclient.exe" "$program/"
"$source_dir/scripts/lib/krs_target_file" COM9 "$servos" >"$program/arm_kondo.xml"
# The stored port wins over the file's at start-up (COM1, which wine
# lists, on a first start).
printf '[TARGET]\r\nINDEX=2\r\n[SYS]\r\nCOM=7\r\nBAUD=115200\r\n' >"$program/Dbserver.ini"

windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
wait_for_window() {
  local name=$1 id
  for _ in $(seq 1 200); do
    id=$(windows_named "$name" | head -n 1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window \"$name\" came up" >&2
  return 1
}
# A left click at a point of the window's client area.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.5; }
close_window() { xdotool windowactivate --sync "$1" key alt+F4; }
photograph() { import -frame -window "$1" "$2"; }

# RosterPad: the KONDO series' file loaded, its interface set to COM7, saved.
wine "$program/RosterPad.exe" --dir "Z:${program//\//\\}" >"$work/rosterpad.log" 2>&1 </dev/null &
rosterpad_pid=$!
pad=$(wait_for_window RosterPad)
sleep 1
click "$pad" 170 20           # the Target list
# The popup opens on its first entry; "KONDO KRS Series" is the fourth.
for _ in 1 2 3; do xdotool key Down; sleep 0.2; done
xdotool key Return
sleep 1
click "$pad" 98 48            # the I/F field
xdotool key ctrl+a
xdotool type COM7
sleep 0.5
photograph "$pad" "$out/rosterpad-windows.png"
click "$pad" 450 20           # Save
grep -q '<ifname>COM7</ifname>' "$program/arm_kondo.xml" ||
  { echo "RosterPad did not save the edited target file:" >&2; cat "$program/arm_kondo.xml" >&2; exit 1; }
[[ $(grep -c '<device>' "$program/arm_kondo.xml") -eq $servos ]] ||
  { echo "RosterPad's save lost servos:" >&2; cat "$program/arm_kondo.xml" >&2; exit 1; }
close_window "$pad"
wait "$rosterpad_pid"
echo "RosterPad: loaded, edited and saved arm_kondo.xml"

# The server's window on that file: the file's COM7 is chosen.
wine "$program/dbserver.exe" >"$work/window.log" 2>&1 </dev/null &
window_pid=$!
form=$(wait_for_window "DB SERVER")
sleep 1
timeout 30 wine "$program/dbserver.exe" </dev/null ||
  { echo "a second copy did not end with exit code 0" >&2; exit 1; }
# One window, the first copy's; under load it can be out of view for a
# moment after the second copy ends.
one_window() { [[ $(windows_named "DB SERVER" | wc -l) -eq 1 ]]; }
for _ in $(seq 1 50); do one_window && break; sleep 0.1; done
one_window || {
  echo "not one \"DB SERVER\" window:" >&2
  for id in $(windows_named "DB SERVER"); do xwininfo -id "$id" | grep -E 'xwininfo|geometry|Map State' >&2; done
  exit 1
}
click "$form" 393 17          # Port Open
click "$form" 429 47          # Start
block='Global\SH_MEMORY_MAP'  # the window's block; the prefix is this trial's alone
session_set_goals "$program/dbclient.exe" 0 $((servos - 1))
session_wait_at_goals "$program/dbclient.exe"
photograph "$form" "$out/dbserver-windows.png"
click "$form" 429 78          # Stop
click "$form" 393 17          # Port Close
close_window "$form"
wait "$window_pid" || { echo "the window did not end with exit code 0" >&2; cat "$work/window.log" >&2; exit 1; }
settings=$(tr -d '\r' <"$program/Dbserver.ini")
for line in INDEX=2 COM=7 BAUD=115200 POS.X=; do
  grep -q "^$line" <<<"$settings" || { echo "the settings lack $line:" >&2; echo "$settings" >&2; exit 1; }
done
echo "dbserver: one window, a second copy ended, the servos moved, closed with its settings saved"
