#!/usr/bin/env bash
# A man page names every long option that its program's --help prints (and
# each subcommand's, with their names), and man renders it without a
# warning.
#   man_page_check.sh PROGRAM PAGE
set -euo pipefail
program=$1
page=$2
# Programs of a cross build run through its emulator.
emulator=(${DBSERVER_TEST_EMULATOR:+"$DBSERVER_TEST_EMULATOR"})

help_of() {
  local text
  if ! text=$("${emulator[@]}" "$program" "$@" --help 2>&1); then
    echo "$program $* --help failed: $text" >&2
    return 1
  fi
  printf '%s\n' "$text"
}

# The page's text as words: font changes dropped, roff's \- as a hyphen.
words=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$page")
named() { grep -qE -- "(^|[^A-Za-z0-9-])$1([^A-Za-z0-9-]|\$)" <<<"$words"; }

missing=()
check_options() {
  local options
  options=$(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$1" | sort -u)
  [[ -n $options ]] || { echo "no long option in the --help of $program $2" >&2; exit 1; }
  for option in $options; do
    named "$option" || missing+=("$option${2:+ ($2)}")
  done
}

help=$(help_of)
check_options "$help" ""
# CLI11 lists subcommands under "Subcommands:", one a line.
subcommands=$(sed -n '/^Subcommands:/,/^$/{/^  [a-z]/s/^  \([a-z][a-z0-9-]*\).*/\1/p}' <<<"$help")
for subcommand in $subcommands; do
  named "$subcommand" || missing+=("subcommand $subcommand")
  check_options "$(help_of "$subcommand")" "$subcommand"
done

if ((${#missing[@]})); then
  echo "$page does not name: ${missing[*]}" >&2
  exit 1
fi

# As lintian checks man pages.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
  echo "man warns about $page:" >&2
  echo "$warnings" >&2
  exit 1
fi
echo "$page names the options of $program${subcommands:+ and its subcommands}"
