#!/usr/bin/env bash
# udevadm verify passes the rule file, where this udev has it (253 and
# later; Debian 12 has 252, where udev_rule_tests checks the syntax).
#   udev_rule_verify.sh RULE_FILE
set -euo pipefail
command -v udevadm >/dev/null || { echo "skipped: no udevadm on this machine"; exit 77; }
if ! udevadm verify --help >/dev/null 2>&1; then
  echo "skipped: udevadm $(udevadm --version) has no verify"
  exit 77
fi
udevadm verify "$1"
