#!/usr/bin/env bash
# `cmake --install` lays out a self-contained folder with a desktop entry and an icon.
#   install_layout.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
prefix=$(mktemp -d "$build/install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/approxia bin/approxia-fit bin/Approxia.htm bin/calibration.dat bin/quadratic.dat bin/decay.dat \
         bin/comma.txt bin/points1001.dat share/applications/approxia.desktop \
         share/icons/hicolor/scalable/apps/approxia.svg; do
    [ -e "$prefix/$f" ] || { echo "FAIL: $f is missing" >&2; exit 1; }
done
entry="$prefix/share/applications/approxia.desktop"
grep -qx "Exec=\"$prefix/bin/approxia\" %f" "$entry" \
    || { echo "FAIL: the desktop entry does not name the installed program with its file" >&2; exit 1; }
grep -qx "MimeType=text/plain;" "$entry" || { echo "FAIL: the desktop entry takes no text files" >&2; exit 1; }
# The entry as desktop environments read it: desktop-file-validate prints nothing.
command -v desktop-file-validate >/dev/null || { echo "FAIL: desktop-file-validate is not installed" >&2; exit 1; }
report=$(desktop-file-validate "$entry" 2>&1)
[ -z "$report" ] || { echo "FAIL: desktop-file-validate: $report" >&2; exit 1; }
# The installed tool runs on the installed examples.
"$prefix/bin/approxia-fit" --degree 2 "$prefix/bin/quadratic.dat" | grep -q '^CKO(Y) = ' \
    || { echo "FAIL: the installed approxia-fit does not fit" >&2; exit 1; }
echo "install layout checked"
