# Shared by the checks that run a packaged server on simulated servos:
# a private work folder, krs-sim on a virtual port, the server, dbclient
# moving the servos, and everything stopped and removed however it ends.
# Source it, then call session_init; `as_user` (an array, empty for the
# caller itself) is the command prefix the simulator and the server run
# under, `as_client` the one of dbclient; the programs of a cross build run
# through its emulator (DBSERVER_TEST_EMULATOR) after that prefix, krs-sim
# through `sim_emulator` (the same unless a check sets it). Paths in
# `cleanup_paths` are removed at the end.

servos=3
link=pkg-sim
# A move that takes longer fails the check; generous for a loaded machine.
deadline_s=30
sim_pid=
server_pid=
as_user=()
as_client=()
emulator=(${DBSERVER_TEST_EMULATOR:+"$DBSERVER_TEST_EMULATOR"})
sim_emulator=("${emulator[@]}")
cleanup_paths=()

session_stop() {
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
session_end() {
  local status=$?
  trap - EXIT
  session_stop "$server_pid"
  session_stop "$sim_pid"
  rm -f "/dev/shm/${block#/}" "/dev/shm/${block#/}_STATUS" "${cleanup_paths[@]}"
  rm -rf "$work"
  exit "$status"
}
session_init() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/dbserver-package.XXXXXX")
  # Another user must reach the programs and folders below.
  chmod 755 "$work"
  block="/dbserver-package-$$"
  trap session_end EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Waits until the command succeeds while process `pid` runs.
session_wait_for() {
  local pid=$1 what=$2
  shift 2
  local end=$((SECONDS + deadline_s))
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= end)); then
      echo "$what did not come up" >&2
      return 1
    fi
    sleep 0.05
  done
}

# krs-sim of `bin` with servos 0 to $servos-1, published in the virtual
# port folder of runtime folder `run`.
session_start_sim() {
  local bin=$1 run=$2
  XDG_RUNTIME_DIR=$run "${as_user[@]}" "${sim_emulator[@]}" "$bin/krs-sim" --ids "0-$((servos - 1))" --link "$link" \
    >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  session_wait_for "$sim_pid" krs-sim test -L "$run/dbserver-ports/$link" || { cat "$work/sim.err" >&2; return 1; }
}

# Whether the server's log has the line (a Windows server ends it with CR LF).
session_logged() { tr -d '\r' <"$work/server.log" 2>/dev/null | grep -qxF "$1"; }

# The server command given, with runtime folder `run`; waits until motion runs.
session_start_server() {
  local run=$1
  shift
  echo "server: $*"
  XDG_RUNTIME_DIR=$run "${as_user[@]}" "${emulator[@]}" "$@" >"$work/server.log" 2>"$work/server.err" &
  server_pid=$!
  session_wait_for "$server_pid" dbserver session_logged ">TMyThreadPoll ......executed" || {
    cat "$work/server.log" "$work/server.err" >&2
    return 1
  }
}

session_client() { "${as_client[@]}" "${emulator[@]}" "$@"; }

# dbclient program `dbclient` switches servos FIRST to LAST on and gives
# each its goal.
session_set_goals() {
  local dbclient=$1 first=$2 last=$3
  session_client "$dbclient" --block-name "$block" gain 0
  for ((i = first; i <= last; i++)); do
    session_client "$dbclient" --block-name "$block" on "$i"
    session_client "$dbclient" --block-name "$block" set "$i" "${session_goals[i]}" --rate 0
  done
}
session_goals=(25 -15 40)

# Waits until dbclient program `dbclient` shows every servo at its goal.
session_wait_at_goals() {
  local dbclient=$1
  local end=$((SECONDS + deadline_s))
  until session_client "$dbclient" --block-name "$block" show --indices "0-$((servos - 1))" |
    awk '$1 ~ /^[0-9]+$/ { d = $4 - $2; if (d < 0) d = -d; if (d > worst) worst = d; n++ }
         END { exit !(n == '"$servos"' && worst <= 1.0) }'; do
    if ((SECONDS >= end)); then
      echo "the servos did not reach their goals within ${deadline_s}s:" >&2
      session_client "$dbclient" --block-name "$block" show >&2
      return 1
    fi
    sleep 0.1
  done
  session_client "$dbclient" --block-name "$block" show --indices "0-$((servos - 1))"
}

# dbclient of `bin` moves every servo to a goal and waits until each one's
# present angle is there.
session_move_servos() {
  session_set_goals "$1/dbclient" 0 $((servos - 1))
  session_wait_at_goals "$1/dbclient"
}

# SIGTERM to the server (or `signal` to process `pid`, where the server
# runs apart from the process started); true when it shut down in order.
session_stop_server() {
  local signal=${1:-TERM} pid=${2:-$server_pid}
  kill -"$signal" "$pid"
  local status=0
  wait "$server_pid" || status=$?
  server_pid=
  if ((status != 0)); then
    echo "dbserver ended with exit code $status" >&2
    cat "$work/server.log" "$work/server.err" >&2
    return 1
  fi
  echo "server: shut down in order"
}
