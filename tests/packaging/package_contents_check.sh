#!/usr/bin/env bash
# The packages made by build_packages.sh: each one named holds the files of
# its list and no other, dbserver depends on no window toolkit, dbserver-gui
# (when named) on dbserver of its own version. lintian checks that the
# programs are of the package's architecture.
#   package_contents_check.sh OUT LIST_DIR PACKAGE...
set -euo pipefail
out=$1
lists=$2
shift 2
packages=("$@")

deb_of() {
  local deb
  deb=$(find "$out" -maxdepth 1 -name "$1_*.deb" -print -quit)
  [[ -n $deb ]] || { echo "no package $1 in $out" >&2; exit 1; }
  echo "$deb"
}

status=0
for package in "${packages[@]}"; do
  deb=$(deb_of "$package")
  # Files and links, as paths below the root; folders follow from them.
  actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "/", $6); print $6 }' | sort)
  if ! difference=$(diff <(sort "$lists/$package.files") <(echo "$actual")); then
    echo "$package: the files differ from $package.files (< wanted, > in the package):" >&2
    echo "$difference" >&2
    status=1
  fi
done
made=$(find "$out" -maxdepth 1 -name '*.deb' | wc -l)
if ((made != ${#packages[@]})); then
  echo "$made packages made, not the ${#packages[@]} named: ${packages[*]}" >&2
  status=1
fi

server=$(dpkg-deb -f "$(deb_of dbserver)" Version Depends)
echo "dbserver: $server"
toolkit='libqt|libx11|libxcb|libxkb|libgl|libegl|libopengl|libwayland|libfontconfig|libfreetype|libglib|libicu'
if grep -iqE "Depends:.*($toolkit)" <<<"$server"; then
  echo "dbserver depends on a window toolkit library" >&2
  status=1
fi
if [[ " ${packages[*]} " == *" dbserver-gui "* ]]; then
  version=$(dpkg-deb -f "$(deb_of dbserver)" Version)
  gui=$(dpkg-deb -f "$(deb_of dbserver-gui)" Depends)
  echo "dbserver-gui: Depends: $gui"
  if ! grep -qF "dbserver (= $version)" <<<"$gui"; then
    echo "dbserver-gui does not depend on dbserver (= $version)" >&2
    status=1
  fi
fi
exit $status
