#!/usr/bin/env bash
# The Windows server without a window, under wine, on simulated servos: its
# COM port is wine's device link to the pseudo-terminal of the Linux
# krs-sim. The Windows dbclient of the build writes goals for some servos,
# the one of the other word size (when given) for the rest, and both must
# then read every servo at its goal from the block; Ctrl+C ends the server
# in order. A scan of the port finds the servos first. Runs in the wine
# session of the test run (WINEPREFIX).
#   windows_headless_check.sh WIN_BIN KRS_SIM SOURCE_DIR [OTHER_DBCLIENT]
set -euo pipefail
win_bin=$1
krs_sim=$2
source_dir=$3
other_dbclient=${4:-}
. "$source_dir/tests/common/sim_session.sh"

[[ ${emulator[*]} == *wine* ]] || { echo "the Windows programs need wine (DBSERVER_TEST_EMULATOR)" >&2; exit 1; }
# The simulator is the machine's own program.
sim_emulator=()

# The Windows form of a path of this machine: wine's drive Z: is its root.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

# The pid of the wine process that runs program `path`: for a 64-bit
# program the process a script starts is wine's launcher, which passes no
# signal on, and the program's own process names it by its Windows path
# (with its arguments in the same word); a 32-bit one keeps the path given.
windows_pid() {
  local path=$1 program entry first
  program=$(windows_path "$path")
  for entry in /proc/[0-9]*; do
    first=$(tr '\0' '\n' <"$entry/cmdline" 2>/dev/null | head -n 1) || continue
    if [[ $first == "$path" || $first == "$program" || $first == "$program "* ]]; then
      echo "${entry#/proc/}"
      return 0
    fi
  done
  return 1
}

session_init
block="Global\\dbserver-wine-$$"
run=$work/run
data=$work/data
program=$work/program
mkdir -m 700 "$run"
mkdir -p "$data" "$program"
cp "$win_bin/dbserver.exe" "$win_bin/osprey_x"*.dll "$program/"

session_start_sim "$(dirname "$krs_sim")" "$run"
terminal=$(readlink -f "$run/dbserver-ports/$link")

# A COM port of wine's device folder of its own, claimed by making the link.
devices=${WINEPREFIX:-$HOME/.wine}/dosdevices
port=
for number in $(seq 40 250); do
  if ln -s "$terminal" "$devices/com$number" 2>/dev/null; then
    port=COM$number
    cleanup_paths+=("$devices/com$number")
    break
  fi
done
[[ -n $port ]] || { echo "no free COM port name in $devices" >&2; exit 1; }
"$source_dir/scripts/lib/krs_target_file" "$port" "$servos" >"$data/arm_kondo.xml"
echo "port: $port is $terminal"

# The scan finds the servos on the COM port, as on Linux.
scan=$("${emulator[@]}" "$program/dbserver.exe" --scan --target "KONDO KRS Series" --port "$port" --baud 115200 \
  --data-dir "$(windows_path "$data")" | tr -d '\r')
expected_scan=$(for ((id = 0; id < servos; ++id)); do printf 'ID %2d   115200 baud  position 7500\n' "$id"; done)
[[ $scan == "$expected_scan" ]] || { printf 'the scan of %s found:\n%s\n' "$port" "$scan" >&2; exit 1; }

# A COM name that the system has no device of is not listed, and said so.
absent=
for number in $(seq 251 255); do [[ -e $devices/com$number ]] || { absent=COM$number; break; }; done
if [[ -n $absent ]]; then
  code=0
  "${emulator[@]}" "$program/dbserver.exe" --headless --data-dir "$(windows_path "$data")" --block-name "$block" \
    --target "KONDO KRS Series" --port "$absent" --baud 115200 >"$work/absent.log" 2>"$work/absent.err" </dev/null ||
    code=$?
  error=$(tr -d '\r' <"$work/absent.err")
  [[ $code -eq 1 && $error == "dbserver: no port \"$absent\" is listed" ]] || {
    echo "--port $absent ended with $code and: $error" >&2
    exit 1
  }
fi

session_start_server "$run" "$program/dbserver.exe" --headless --data-dir "$(windows_path "$data")" \
  --block-name "$block" --target "KONDO KRS Series" --port "$port" --baud 115200 --start
grep -qF "DX_OpenPort(\"\\\\.\\$port\"" "$work/server.log" || { echo "the port was not opened as \\\\.\\$port" >&2; exit 1; }

client=$win_bin/dbclient.exe
if [[ -n $other_dbclient ]]; then
  session_set_goals "$client" 0 $((servos - 2))
  session_set_goals "$other_dbclient" $((servos - 1)) $((servos - 1))
  session_wait_at_goals "$client"
  session_wait_at_goals "$other_dbclient"
else
  session_set_goals "$client" 0 $((servos - 1))
  session_wait_at_goals "$client"
fi

server_process=$(windows_pid "$program/dbserver.exe") ||
  { echo "the server's own process was not found" >&2; exit 1; }
session_stop_server INT "$server_process"
shutdown=$(tr -d '\r' <"$work/server.log" | grep -xF -e ">TMyThreadCyclic ......terminated" \
  -e ">TMyThreadPoll ......terminated" -e ">ActionPortClose ......executed" | tail -n 3)
expected=$'>TMyThreadCyclic ......terminated\n>TMyThreadPoll ......terminated\n>ActionPortClose ......executed'
[[ "$(head -n 2 <<<"$shutdown" | sort)"$'\n'"$(tail -n 1 <<<"$shutdown")" == "$expected" ]] || {
  echo "the server did not stop its threads and then close the port:" >&2
  cat "$work/server.log" >&2
  exit 1
}
