#!/usr/bin/env bash
# The server package alone, unpacked by build_packages.sh: its dbserver
# --headless, with the target file in a data folder of its own, drives
# simulated servos (its krs-sim) to the goals its dbclient writes into the
# block.
#   deb_server_check.sh OUT SOURCE_DIR
set -euo pipefail
out=$1
source_dir=$2
. "$(dirname "$0")/../common/sim_session.sh"

bin=$out/dbserver/usr/bin
[[ -x $bin/dbserver ]] || { echo "no $bin/dbserver" >&2; exit 1; }
session_init
run=$work/run
data=$work/data
mkdir -m 700 "$run"
mkdir -m 755 "$data"
"$source_dir/scripts/lib/krs_target_file" "$link" "$servos" >"$data/arm_kondo.xml"

session_start_sim "$bin" "$run"
session_start_server "$run" "$bin/dbserver" --headless --data-dir "$data" --block-name "$block" \
  --target "KONDO KRS Series" --port "$link" --baud 115200 --start
session_move_servos "$bin"
session_stop_server
