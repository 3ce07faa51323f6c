#!/usr/bin/env bash
# The window's command line through the process: --help and --version print without a
# window (and without a display), other options are usage errors, and without a display
# the program says so in one line.
#   window_command_line.sh BUILD_DIR
set -euo pipefail
program="$(cd "$1" && pwd)/approxia"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs the program without any display; sets status, and the files out/stdout, out/stderr.
run() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" >"$out/stdout" 2>"$out/stderr" </dev/null || status=$?
}

run "$program" --help
[ "$status" = 0 ] || fail "--help: exit status $status"
head -n 1 "$out/stdout" | grep -qx 'Usage: approxia \[FILE\]' || fail "--help: $(cat "$out/stdout")"
grep -q 'approxia-fit' "$out/stdout" || fail "--help does not name approxia-fit"
[ ! -s "$out/stderr" ] || fail "--help wrote to stderr: $(cat "$out/stderr")"

run "$program" --version
[ "$status" = 0 ] || fail "--version: exit status $status"
grep -qxE 'approxia [0-9]+\.[0-9]+(\.[0-9]+)*' "$out/stdout" || fail "--version: $(cat "$out/stdout")"
cp "$out/stdout" "$out/version"

# -h, and the long options shortened as approxia-fit takes them.
for case in "-h help" "--h help" "--he help" "--v version" "--ver version" "--versio version"; do
    read -r option full <<<"$case"
    run "$program" "$option"
    [ "$status" = 0 ] || fail "$option: exit status $status: $(cat "$out/stderr")"
    if [ "$full" = help ]; then
        head -n 1 "$out/stdout" | grep -qx 'Usage: approxia \[FILE\]' || fail "$option: $(cat "$out/stdout")"
    else
        cmp -s "$out/stdout" "$out/version" || fail "$option: $(cat "$out/stdout")"
    fi
done

for arguments in "--bogus" "-platform offscreen" "a.dat b.dat" "--help=1" "--helpful" "-hv"; do
    # shellcheck disable=SC2086
    run "$program" $arguments
    [ "$status" = 2 ] || fail "approxia $arguments: exit status $status"
    [ ! -s "$out/stdout" ] || fail "approxia $arguments wrote to stdout"
    [ "$(wc -l <"$out/stderr")" = 2 ] && grep -q "approxia --help" "$out/stderr" \
        || fail "approxia $arguments: $(cat "$out/stderr")"
done

# Output that cannot be written is an error.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help >/dev/full 2>"$out/stderr" || status=$?
[ "$status" = 1 ] && grep -q '^approxia: write error: ' "$out/stderr" || fail "--help on /dev/full: status $status, $(cat "$out/stderr")"

# No display: one line that says what is missing and what works without one; status 1.
for case in "none" "unreachable"; do
    if [ "$case" = none ]; then
        run "$program" "$out/any.dat"
    else
        display=":$(( 40000 + RANDOM % 20000 ))"
        [ ! -e "/tmp/.X11-unix/X${display#:}" ] || continue
        run env DISPLAY="$display" "$program"
    fi
    [ "$status" = 1 ] || fail "no display ($case): exit status $status"
    [ "$(wc -l <"$out/stderr")" = 1 ] || fail "no display ($case): $(cat "$out/stderr")"
    grep -q '^approxia: .*display.*approxia-fit works without one$' "$out/stderr" || fail "no display ($case): $(cat "$out/stderr")"
    [ ! -s "$out/stdout" ] || fail "no display ($case) wrote to stdout"
done
# FILE is taken as the bytes given: a folder whose name is not UTF-8 is entered and stored
# as LastDir byte for byte (in the toolkit's text it would have become U+FFFD).
app="$out/app"
folder="$out/data-"$'\xff\xfe'
mkdir -p "$app" "$folder"
cp "$program" "$app/"
printf '0 1\n1 3\n2 5\n' >"$folder/run.dat"
(cd "$out" && exec env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$app/approxia" "$folder/run.dat") >"$out/window.log" 2>&1 &
window=$!
for _ in $(seq 50); do sleep 0.1; done
kill -TERM "$window"
for _ in $(seq 100); do kill -0 "$window" 2>/dev/null || break; sleep 0.1; done
kill -0 "$window" 2>/dev/null && { kill -KILL "$window"; fail "the window did not end on SIGTERM"; }
grep -qxF "LastDir=$folder" "$app/approxia.ini" || fail "LastDir is not the folder of FILE as given: $(grep LastDir "$app/approxia.ini" | od -c | head -3)"
echo "command line checked"
