#!/usr/bin/env bash
# The server package alone, unpacked by build_packages.sh: its dbserver
# --headless, with the target file in a data folder of its own, drives
# simulated servos (its krs-sim) to the goals its dbclient writes into the
# block; the Python package of python3-dbserver reads them there.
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
# The Python package of python3-dbserver reads the same block.
python_dir=$out/python3-dbserver/usr/lib/python3/dist-packages
PYTHONPATH=$python_dir PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import sys, dbserver
with dbserver.Block(sys.argv[1]) as block:
    assert dbserver.__file__.startswith(sys.argv[2]), dbserver.__file__
    block.wait_until_reached(range(int(sys.argv[3])), tolerance=1.0, timeout=10)
    print("python3-dbserver reads", [round(block.present(i), 1) for i in range(int(sys.argv[3]))])
' "$block" "$python_dir" "$servos"
session_stop_server
