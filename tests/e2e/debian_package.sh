#!/usr/bin/env bash
# `make deb`: the Debian package holds what a system installation needs, at its system
# places under /usr, with dependencies from the libraries; lintian (when installed) finds
# no error or warning; installed into a scratch root it runs, and removed it leaves
# nothing behind.
#   debian_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "$build/deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/out/approxia_*_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no package: $(ls "$work/out")"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
[ "$(basename "$deb")" = "approxia_$(dpkg-deb -f "$deb" Version)_$arch.deb" ] || fail "package name $(basename "$deb")"

# The files, exactly.
expected="./usr/bin/approxia
./usr/bin/approxia-fit
./usr/lib/$multiarch/approxia/approxia-fit-graph.so
./usr/share/applications/approxia.desktop
./usr/share/approxia/Approxia.htm
./usr/share/approxia/examples/calibration.dat
./usr/share/approxia/examples/comma.txt
./usr/share/approxia/examples/decay.dat
./usr/share/approxia/examples/points1001.dat
./usr/share/approxia/examples/quadratic.dat
./usr/share/doc/approxia/changelog.gz
./usr/share/doc/approxia/copyright
./usr/share/icons/hicolor/scalable/apps/approxia.svg
./usr/share/man/man1/approxia-fit.1.gz
./usr/share/man/man1/approxia.1.gz
./usr/share/metainfo/invalid.approxia.Approxia.metainfo.xml"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
[ "$files" = "$(sort <<<"$expected")" ] || fail "the package's files differ:
$(diff <(sort <<<"$expected") <(echo "$files") || true)"
# Owned by root, the programs executable, nothing else.
dpkg-deb -c "$deb" | awk '$2 != "root/root" { exit 1 }' || fail "files not owned by root"
modes=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }')
grep -qx -- '-rwxr-xr-x ./usr/bin/approxia' <<<"$modes" || fail "approxia is not executable"
[ "$(grep -c -- '^-rwxr-xr-x' <<<"$modes")" = 2 ] || fail "executable files besides the programs: $modes"
# No maintainer scripts, no configuration files: removing takes away all it put there.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -vx "./" | sort | tr "\n" " ")
[ "$control" = "./control ./md5sums " ] || fail "control archive holds $control"
# Dependencies from the libraries, and the icon's image plugin.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for package in libc6 libstdc++6 libgif7 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6; do
    grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture"

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
else
    echo "lintian is not installed: the package was not linted"
fi

# Installed into a scratch root (its own dpkg database, the system's libraries): the
# programs run from there and find their files; removed, nothing is left.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 \
    || fail "dpkg -i: $(cat "$work/dpkg.log")"
bash "$(dirname "$0")/package_checks.sh" "$root/usr"
cp "$root/usr/share/approxia/examples/decay.dat" "$work/"
"$root/usr/bin/approxia-fit" --exp --gif "$work/decay.dat" >/dev/null 2>&1 || fail "the packaged approxia-fit --gif failed"
[ -s "$work/decay00.gif" ] || fail "the packaged approxia-fit wrote no graph"
"$root/usr/bin/approxia" --version | grep -q '^approxia ' || fail "the packaged approxia does not start"
grep -q '/usr/share/approxia/Approxia.htm' <(zcat "$root/usr/share/man/man1/approxia.1.gz") \
    || fail "approxia(1) does not name the installed help page"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --purge approxia >>"$work/dpkg.log" 2>&1 \
    || fail "dpkg --purge: $(cat "$work/dpkg.log")"
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
[ -z "$left" ] || fail "removing left files behind: $left"
left=$(cd "$root" && find ./usr -mindepth 1 2>/dev/null || true)
[ -z "$left" ] || fail "removing left folders behind: $left"
echo "Debian package checked"
