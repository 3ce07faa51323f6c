#!/usr/bin/env bash
# `cmake --install` lays out the system layout under its prefix: the programs, their
# module, the help page and the examples in their folders, a desktop entry, an icon,
# AppStream metadata and manual pages; the installed programs find their files there.
#   install_layout.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
# A prefix far longer than a manual page's line: nothing may depend on its length.
prefix=$(mktemp -d "$build/install-$(printf 'long%.0s' $(seq 30)).XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cmake --install "$build" --prefix "$prefix" >/dev/null
arch=$(gcc -print-multiarch 2>/dev/null || true)
module="lib/${arch:+$arch/}approxia/approxia-fit-graph.so"
for f in bin/approxia bin/approxia-fit "$module" share/approxia/Approxia.htm \
         share/approxia/examples/calibration.dat share/approxia/examples/quadratic.dat \
         share/approxia/examples/decay.dat share/approxia/examples/comma.txt \
         share/approxia/examples/points1001.dat share/applications/approxia.desktop \
         share/icons/hicolor/scalable/apps/approxia.svg share/metainfo/invalid.approxia.Approxia.metainfo.xml \
         share/man/man1/approxia.1.gz share/man/man1/approxia-fit.1.gz share/doc/approxia/copyright \
         share/doc/approxia/changelog.gz; do
    [ -e "$prefix/$f" ] || fail "$f is missing"
done
# Nothing but the programs in bin: no data beside them in a system folder.
[ "$(ls "$prefix/bin")" = "$(printf 'approxia\napproxia-fit')" ] || fail "bin holds more than the programs: $(ls "$prefix/bin")"
entry="$prefix/share/applications/approxia.desktop"
grep -qx "Exec=\"$prefix/bin/approxia\" %f" "$entry" \
    || fail "the desktop entry does not name the installed program with its file"
grep -qx "MimeType=text/plain;" "$entry" || fail "the desktop entry takes no text files"
# bash tests/e2e/package_checks.sh checks the entry, the metadata and the manual pages as
# the desktop, the software centres and man read them.
bash "$(dirname "$0")/package_checks.sh" "$prefix"
# The installed tool runs on the installed examples and finds its graph module.
work=$(mktemp -d "$build/install-run.XXXXXX")
trap 'rm -rf "$prefix" "$work"' EXIT
cp "$prefix/share/approxia/examples/decay.dat" "$work/"
"$prefix/bin/approxia-fit" --degree 2 "$prefix/share/approxia/examples/quadratic.dat" | grep -q '^CKO(Y) = ' \
    || fail "the installed approxia-fit does not fit"
"$prefix/bin/approxia-fit" --exp --gif "$work/decay.dat" >/dev/null 2>&1 || fail "the installed approxia-fit --gif failed"
[ -s "$work/decay00.gif" ] || fail "the installed approxia-fit wrote no graph"
"$prefix/bin/approxia" --version | grep -q '^approxia ' || fail "the installed approxia does not start"
# The installed window starts in the user's copy of the examples, made on its first run,
# and keeps its settings in the user's folder: nothing is written under the prefix.
home="$work/home"
mkdir -p "$home"
before=$(cd "$prefix" && find . | sort)
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/approxia" >"$work/window.log" 2>&1 &
window=$!
# The copy is made as the window is created; SIGTERM then closes it as the close button does.
for _ in $(seq 100); do
    [ -d "$home/data/approxia/examples" ] && break
    sleep 0.1
done
sleep 2
kill -TERM "$window"
wait "$window" || fail "the installed approxia ended with status $?: $(cat "$work/window.log")"
for f in calibration.dat quadratic.dat decay.dat comma.txt points1001.dat; do
    cmp -s "$prefix/share/approxia/examples/$f" "$home/data/approxia/examples/$f" \
        || fail "the examples were not copied for the user: $f"
done
grep -q '^SavePreferences=1' "$home/config/approxia/approxia.ini" \
    || fail "the installed approxia kept no settings in the user's folder"
[ "$(cd "$prefix" && find . | sort)" = "$before" ] || fail "the installed approxia wrote under its prefix"
echo "install layout checked"
