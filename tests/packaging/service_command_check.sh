#!/usr/bin/env bash
# The packaged unit's ExecStart line, run by hand as the service would run
# it: an unprivileged user whose group is dialout, the unit's environment
# (the options of the packaged /etc/default/dbserver) and umask, a data
# folder and runtime folder of that user's, and the target file and
# Dbserver.ini put there as the README says. The block's name is made first
# by the package's tmpfiles.d line, as at boot; another user can then
# neither take it nor remove it, and the server uses the block so made. It
# drives simulated servos to the goals that dbclient, run by another
# unprivileged user, writes into the block.
#   service_command_check.sh OUT SOURCE_DIR
set -euo pipefail
out=$1
source_dir=$2
. "$(dirname "$0")/../common/sim_session.sh"

if (($(id -u) != 0)); then
  echo "skipped: becoming the service's user needs root (CI runs as root)"
  exit 77
fi
command -v setpriv >/dev/null || { echo "no setpriv (package util-linux)" >&2; exit 1; }
dialout=$(getent group dialout | cut -d: -f3) || { echo "this machine has no group dialout" >&2; exit 1; }
# nobody stands in for the user dbserver, which the machine need not have;
# the client is a user of no group of the server's.
uid=65534
client_uid=65533

session_init
cp -a "$out/dbserver" "$work/root"
unit=$work/root/usr/lib/systemd/system/dbserver.service
value() { sed -n "s/^$1=//p" "$unit"; }

exec_start=$(value ExecStart)
[[ $(wc -l <<<"$exec_start") -eq 1 && -n $exec_start ]] || { echo "not one ExecStart in the unit" >&2; exit 1; }
defaults=$work/root/etc/default/dbserver
[[ $(value EnvironmentFile) == "-/etc/default/dbserver" && -f $defaults ]] ||
  { echo "the unit does not read the packaged /etc/default/dbserver" >&2; exit 1; }
options=$(env -i sh -c '. "$0" && printf %s "$DBSERVER_OPTIONS"' "$defaults")
exec_start=${exec_start/'$DBSERVER_OPTIONS'/$options}
# Plain words only: this check does not expand systemd's quoting or
# specifiers.
[[ $exec_start != *[\"\'%\$\\]* ]] || { echo "ExecStart needs more than words: $exec_start" >&2; exit 1; }
[[ $(value User) == dbserver && $(value Group) == dialout ]] || { echo "the unit does not run as dbserver:dialout" >&2; exit 1; }
state=/var/lib/$(value StateDirectory)
runtime_name=$(value RuntimeDirectory)
[[ $exec_start == *" --data-dir $state"* ]] || { echo "ExecStart does not use the state folder $state" >&2; exit 1; }
[[ $(value Environment) == "XDG_RUNTIME_DIR=%t/$runtime_name" ]] || { echo "unexpected Environment= in the unit" >&2; exit 1; }
umask_value=$(value UMask)

# The folders systemd makes for StateDirectory= and RuntimeDirectory=:
# owned by the user, mode 0755.
data=$work/state
run=$work/run/$runtime_name
mkdir -p "$data" "$run"
"$source_dir/scripts/lib/krs_target_file" "$link" "$servos" >"$data/arm_kondo.xml"
printf '[TARGET]\nINDEX=2\n[SYS]\nCOM=%s\nBAUD=115200\n' "$link" >"$data/Dbserver.ini"
chmod 644 "$data"/*
chown -R "$uid:$dialout" "$data" "$run"
chmod 755 "$data" "$run"

read -ra command <<<"$exec_start"
command[0]=$work/root${command[0]}
for i in "${!command[@]}"; do [[ ${command[i]} == "$state" ]] && command[i]=$data; done
# A block of its own, apart from a server that may run on this machine.
command+=(--block-name "$block")

as_user=(setpriv --reuid="$uid" --regid="$dialout" --clear-groups --reset-env env XDG_RUNTIME_DIR="$run"
  sh -c 'umask "$0" && exec "$@"' "$umask_value")
as_client=(setpriv --reuid="$client_uid" --regid="$client_uid" --clear-groups)
# The packaged line for this check's block and user.
tmpfiles=$work/root/usr/lib/tmpfiles.d/dbserver.conf
grep -qx 'f /dev/shm/SH_MEMORY_MAP 0666 dbserver dialout -' "$tmpfiles" ||
  { echo "the tmpfiles.d line does not make the block for dbserver" >&2; exit 1; }
sed "/^f /!d; s|/dev/shm/SH_MEMORY_MAP|/dev/shm/${block#/}|; s| dbserver | $uid |" "$tmpfiles" >"$work/tmpfiles.conf"
systemd-tmpfiles --create "$work/tmpfiles.conf"
shm=/dev/shm/${block#/}
if "${as_client[@]}" rm -f "$shm" 2>/dev/null || "${as_client[@]}" mv "$shm" "$shm.moved" 2>/dev/null ||
   [[ $(stat -c %u "$shm") != "$uid" ]]; then
  echo "another user took the block's name from the service's user" >&2
  exit 1
fi

session_start_sim "$work/root/usr/bin" "$run"
session_start_server "$run" "${command[@]}"
owner=$(stat -c %u "/dev/shm/${block#/}")
((owner == uid)) || { echo "the block belongs to uid $owner, not to the service's user" >&2; exit 1; }
session_move_servos "$work/root/usr/bin"
session_stop_server
owner=$(stat -c %u "$data/Dbserver.ini")
((owner == uid)) || { echo "Dbserver.ini no longer belongs to the service's user" >&2; exit 1; }
