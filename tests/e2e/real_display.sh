#!/usr/bin/env bash
# Approxia through a real X server: Xvfb with a window manager, real key events from
# xdotool, and afterwards the files a user would look at.
#
#   real_display.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d "$build/e2e.XXXXXX")  # beside the build, on the same (fixed) disk
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ "${keep:-0}" = 0 ]; then rm -rf "$work"; else echo "kept $work"; fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; keep=1; exit 1; }
step() { echo "-- $*"; }

for tool in Xvfb xdotool openbox identify convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# --- the display --------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# Until the window manager has taken the screen.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME
export LC_ALL=C.UTF-8
# A sanitizer build reports leaks at exit; those of the system libraries are not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Every step waits for what it looks for: `until_true WHAT COMMAND...` runs COMMAND every
# 50 ms until it succeeds, for at most 15 s, and then fails saying WHAT did not happen.
until_true() {
    local what=$1
    shift
    for _ in $(seq 300); do "$@" && return 0; sleep 0.05; done
    fail "$what"
}
# The id of a visible window whose whole title is $1 (a regular expression's body).
visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(visible_window "$1")" ]; }
# Waits until a visible window whose whole title is $1 exists; prints its id.
wait_window() {
    until_true "no window titled '$1'" has_window "$1"
    visible_window "$1"
}
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || echo none; }
# Keys, or text, for the window $1 once it is the active one.
keys_to() {
    local id=$1
    shift
    until_true "window $id does not become active for the keys $* (active: $(active_name))" is_active "$id"
    xdotool key --clearmodifiers "$@"
}
type_to() {
    until_true "window $1 does not become active to type '$2' (active: $(active_name))" is_active "$1"
    xdotool type --delay 50 "$2"
}
# The window manager's frame around the window $1, measured from the root window: the
# window's ancestor that is a child of the root. Sets FX, FY (its corner on the screen),
# FW and FH; fails (status 1) while the window has no frame.
frame_geometry() {
    local window=$1 tree parent
    for _ in 1 2 3 4; do
        tree=$(xwininfo -id "$window" -tree 2>/dev/null) || return 1
        parent=$(sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
        grep -q '^ *Parent window id: .*(the root window)' <<<"$tree" && break
        window=$parent
    done
    [ "$window" != "$1" ] || return 1
    local info
    info=$(xwininfo -id "$window")
    FX=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    FY=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    FW=$(sed -n 's/^ *Width: *//p' <<<"$info")
    FH=$(sed -n 's/^ *Height: *//p' <<<"$info")
}
# The window $1 carries an icon for the window manager.
check_icon() {
    for _ in $(seq 150); do
        xprop -id "$1" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' && return 0
        sleep 0.1
    done
    fail "window $1 has no icon"
}
# The window $1 is centred on the screen ($2 x $3, by default 1280 x 1024) with its frame,
# title bar included, once the window manager has framed it; at the scale $4 (1) a window
# lies on whole logical pixels, each $4 device pixels.
check_centred() {
    local width=${2:-1280} height=${3:-1024} scale=${4:-1}
    centred() {
        frame_geometry "$1" || { off="no frame yet"; return 1; }
        local dx=$(( 2 * FX + FW - width )) dy=$(( 2 * FY + FH - height ))
        off="frame at $FX, $FY, ${FW}x$FH: $dx/2, $dy/2 pixels"
        [ "${dx#-}" -lt $(( 2 * scale )) ] && [ "${dy#-}" -lt $(( 2 * scale )) ]
    }
    for _ in $(seq 300); do centred "$1" && return 0; sleep 0.05; done
    fail "window $1 is not centred with its frame: $off"
}
# Window $1 asks the window manager for no button of kind $2 ("minimise" or "maximise"):
# the Motif hints name neither the function nor the decoration.
check_no_button() {
    local bits function decoration
    case $2 in minimise) function=8 decoration=32 ;; maximise) function=16 decoration=64 ;; esac
    bits=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r flags functions decorations _ <<<"$bits"
    [ -n "$flags" ] || fail "window $1 gives no Motif hints"
    (( (functions & 1) == 0 && (functions & function) == 0 )) || fail "window $1 asks for a $2 function"
    (( (decorations & 1) == 0 && (decorations & decoration) == 0 )) || fail "window $1 asks for a $2 button"
}
# Answers the message box titled $1 with Enter, and waits until it is gone.
answer() {
    local id
    id=$(wait_window "$1")
    is_active "$id" || xdotool windowactivate --sync "$id" 2>/dev/null || true
    keys_to "$id" Return
    until_true "the box '$1' did not close" window_gone "$id"
}

# --- the program beside its settings file, the data in a folder of its own -------------
app="$work/app"
data="$work/data"
mkdir -p "$app" "$data"
cp "$build/approxia" "$app/"
printf '# calibration\n0 1.1\n1 2.9\n2 9.2\n3 19.1\n4 33.2\n5 50.8\n6 73.1\n7 98.9\n8 129.2\n9 163.1\n10 200.9\n' >"$data/run1.dat"
printf '0 1\n1 2\n' >"$data/a_first.dat"
printf 'notes\n' >"$data/notes.doc"

write_settings() {
    cat >"$app/approxia.ini" <<INI
[FileDialogs]
UseWindowsOpenDialog=$1
UseSaveDialog=0
UseFilter=1
FilterStr=*.dat; *.txt
LastDir=$data
INI
}

# Starts the program with the arguments given; waits for the window titled $1 (by default
# "Approxia").
start_program() {
    local title=${1:-Approxia}
    shift || true
    (cd "$work" && exec "$app/approxia" "$@") >"$work/approxia.log" 2>&1 &
    program=$!
    pids+=("$program")
    main=$(wait_window "$title")
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    # A write beyond ulimit -f is to fail like a full disk, not to kill the window.
    local ignored
    ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$program/status")
    (( (0x$ignored >> (25 - 1)) & 1 )) || fail "the window does not ignore SIGXFSZ"
}

close_program() {
    keys_to "$main" alt+F4
    for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || return 0; sleep 0.1; done
    fail "the window did not close"
}

# --- first run: the browser, the fit, the results, the graph, the table -----------------
step "first run: the program's own browser"
write_settings 0
start_program
check_centred "$main"
check_icon "$main"
check_no_button "$main" maximise
xprop -id "$main" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "the window manager lets the main window be maximised"
keys_to "$main" ctrl+o
browser=$(wait_window "$data")
check_centred "$browser"
check_icon "$browser"
check_no_button "$browser" minimise
xprop -id "$browser" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_DIALOG' || fail "the browser is no dialog window"
# The window manager offers to minimise the browser all the same: doing so leaves both
# windows on the screen.
# The browser comes back at once, so its being minimised may leave no trace to wait for:
# it is looked for a second at the most.
xdotool windowminimize "$browser"
for _ in $(seq 20); do window_gone "$browser" && break; sleep 0.05; done
until_true "the minimised browser did not come back" has_window "$data"
has_window Approxia || fail "minimising the browser hid the main window"
xdotool windowactivate --sync "$browser" 2>/dev/null || true
keys_to "$browser" Down Down Return          # "..", a_first.dat, run1.dat
wait_window "Approxia  $data/run1.dat" >/dev/null
step "fit of degree 2"
type_to "$main" "2"
keys_to "$main" Return
step "results file, graph file, value table"
keys_to "$main" ctrl+s
answer "Запись"
keys_to "$main" ctrl+alt+s
answer "График"
# Through the four boxes to "ОК", then press it.
keys_to "$main" ctrl+t Return Return Return Return Return
keys_to "$main" ctrl+s
answer "Запись"
close_program

step "checking the files"
expected="$work/expected"
mkdir -p "$expected"
cp "$data/run1.dat" "$expected/"
"$build/approxia-fit" --degree 2 --save "$expected/run1.dat" >/dev/null 2>&1
"$build/approxia-fit" --degree 2 --table 0 12 9 --save "$expected/run1.dat" >/dev/null 2>&1
[ -f "$data/run1.res" ] || fail "no results file"
cmp "$data/run1.res" "$expected/run1.res" || fail "the results file differs from approxia-fit's"
[ -f "$data/run100.gif" ] || fail "no graph file run100.gif"
[ "$(identify -format '%w %h' "$data/run100.gif")" = "622 476" ] || fail "the graph file is not 622 x 476"
grep -qx "LastDir=$data" "$app/approxia.ini" || fail "LastDir was not written: $(cat "$app/approxia.ini")"
grep -qx "SavePreferences=1" "$app/approxia.ini" || fail "the settings were not written at close"

# --- second run: the standard open dialog ----------------------------------------------
step "second run: the standard open dialog"
write_settings 1
start_program
keys_to "$main" ctrl+o
dialog=$(wait_window "(Открыть|Open)")  # it takes the focus in its file name box
until_true "the open dialog does not become active" is_active "$dialog"
xdotool type --delay 20 "$data/run1.dat"
xdotool key Return
wait_window "Approxia  $data/run1.dat" >/dev/null
close_program
grep -qx "UseWindowsOpenDialog=1" "$app/approxia.ini" || fail "UseWindowsOpenDialog was not kept"

# --- third run: a file named on the command line, relative to where the program starts --
step "third run: approxia data/run1.dat"
write_settings 0
reports=$(grep -c '^CKO(Y)' "$data/run1.res")
start_program "Approxia  $data/run1.dat" data/run1.dat
type_to "$main" "2"
keys_to "$main" Return ctrl+s
answer "Запись"
close_program
[ "$(grep -c '^CKO(Y)' "$data/run1.res")" = $((reports + 1)) ] || fail "the file named on the command line was not fitted and saved"

# --- a file named in Windows-1251, as the Windows program's files are -----------------
step "a data file named in Windows-1251: its letters in the title, its bytes in the record"
legacy=$'\xc4\xe0\xed\xed\xfb\xe5'    # "Данные"
cp "$data/run1.dat" "$data/$legacy.dat"
start_program "Approxia  $data/Данные.dat" "$data/$legacy.dat"
type_to "$main" "2"
keys_to "$main" Return ctrl+s
answer "Запись"
close_program
cp "$data/$legacy.dat" "$expected/"
"$build/approxia-fit" --degree 2 --save "$expected/$legacy.dat" >/dev/null 2>&1
[ -f "$data/$legacy.res" ] || fail "no results file $legacy.res"
cmp "$data/$legacy.res" "$expected/$legacy.res" || fail "the record for $legacy.dat differs from approxia-fit's"
grep -qa "$legacy.dat"$'\r$' "$data/$legacy.res" || fail "the record does not name $legacy.dat by its bytes"

# --- a message box in the middle of a fit: after its OK the fit goes on ------------------
# No other box follows; the report comes, and the commands of a finished fit are there (the
# results file then holds the report that approxia-fit writes for the degree fitted).
printf '0 1\n1 3\n2 5\n3 7\n4 9\n5 11\n6 13\n7 15\n8 17\n9 19\n' >"$data/line10.dat"
printf '4 1\n4 2\n4 3\n' >"$data/singular.dat"
cp "$(dirname "$0")/../data/nist/filip.dat" "$data/filip.dat"
# Degree 9 through 10 points of a line: after the degree message and the report, the line
# that names A2 .. A9 (0 in truth, rounding in the report).
for case in "line10 13 9 2 the degree message" "singular 1 1 1 the singular system" \
            "filip 10 10 1 the accuracy warning"; do
    read -r name typed degree boxes what <<<"$case"
    step "$what, then the rest of the fit"
    rm -f "$data/$name.res" "$expected/$name.res"
    start_program "Approxia  $data/$name.dat" "data/$name.dat"
    type_to "$main" "$typed"
    keys_to "$main" Return
    for _ in $(seq "$boxes"); do answer "Error"; done
    # A box that followed would keep the main window from getting the keys back.
    keys_to "$main" ctrl+s
    answer "Запись"
    close_program
    cp "$data/$name.dat" "$expected/"
    "$build/approxia-fit" --degree "$degree" --save "$expected/$name.dat" >/dev/null 2>&1 || true
    [ -f "$data/$name.res" ] || fail "$what: no report was saved"
    cmp "$data/$name.res" "$expected/$name.res" || fail "$what: the saved report differs from approxia-fit's"
done

# --- the statistics: the panel after the degree message, a level refused, then the rest ---
step "statistics panel after the degree message; a level refused, the choice of degree, and the window goes on"
rm -f "$data/line10.res"
start_program "Approxia  $data/line10.dat" data/line10.dat
type_to "$main" "13"
keys_to "$main" Return
answer "Error"  # the degree message
answer "Error"  # A2 .. A9, rounding in the report
keys_to "$main" ctrl+i    # the panel, its level box focused and selected
type_to "$main" "1.5"
keys_to "$main" Tab
answer "Error"  # the level must lie between 0 and 1
type_to "$main" "0.9"     # back in the box, selected again
keys_to "$main" Tab Tab Right   # past the copy button to the tabs: the choice of degree
keys_to "$main" Escape ctrl+s
answer "Запись"
close_program
[ -f "$data/line10.res" ] || fail "statistics: nothing was saved after the level's box"

# --- the bands: the GIF with one of them, and with both off the GIF approxia-fit draws ---
step "the confidence band on, then off: the GIF with both off is approxia-fit's"
rm -f "$expected"/run1??.gif
start_program "Approxia  $data/run1.dat" data/run1.dat
type_to "$main" "2"
keys_to "$main" Return
toggle_confidence_band() {
    # From the Y axis name box: 10 Tabs to the band's check box, 5 more to "OK".
    keys_to "$main" ctrl+g Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space Tab Tab Tab Tab Tab Return
}
toggle_confidence_band
keys_to "$main" ctrl+alt+s
answer "График"
toggle_confidence_band
keys_to "$main" ctrl+alt+s
answer "График"
close_program
cp "$data/run1.dat" "$expected/"
"$build/approxia-fit" --degree 2 --gif "$expected/run1.dat" >/dev/null 2>&1
# The first run saved run100.gif; this one run101.gif with the band, run102.gif without.
[ -f "$data/run101.gif" ] && [ -f "$data/run102.gif" ] || fail "the bands: no graph files"
cmp -s "$data/run101.gif" "$expected/run100.gif" && fail "the graph with the confidence band is the plain one"
cmp "$data/run102.gif" "$expected/run100.gif" || fail "the graph with both bands off differs from approxia-fit's"
cmp "$data/run102.gif" "$data/run100.gif" || fail "the graph with both bands off differs from the first run's"
grep -qx "ConfidenceBand=0" "$app/approxia.ini" || fail "ConfidenceBand was not written: $(cat "$app/approxia.ini")"

# --- X from a measured Y: its panel, a refused Y, a Y outside, the cubic's three X -------
# The records the window saves are those approxia-fit --inverse writes.
cp "$(dirname "$0")/../../examples/calibration.dat" "$data/sensor.dat"
cp "$(dirname "$0")/../data/statistics/scurve.dat" "$data/scurve.dat"
for case in "sensor 1 12.5 1000" "scurve 3 10"; do
    read -r name degree first second <<<"$case"
    step "calibration of $name.dat at degree $degree: X of Y = $first${second:+, a refused Y, then Y = $second}"
    rm -f "$data/$name.res" "$expected/$name.res"
    start_program "Approxia  $data/$name.dat" "data/$name.dat"
    type_to "$main" "$degree"
    keys_to "$main" Return ctrl+shift+y ctrl+a   # the panel, the focus in its Y box
    type_to "$main" "$first"
    keys_to "$main" Return
    inverses=(--inverse "$first")
    if [ -n "$second" ]; then
        keys_to "$main" ctrl+shift+y ctrl+a
        type_to "$main" "1,5"
        keys_to "$main" Return
        answer "Error"                           # "Нечисловое значение": back in the box
        keys_to "$main" ctrl+a
        type_to "$main" "$second"
        keys_to "$main" Return
        inverses+=(--inverse "$second")
    fi
    keys_to "$main" ctrl+s
    answer "Запись"
    close_program
    cp "$data/$name.dat" "$expected/"
    "$build/approxia-fit" --degree "$degree" "${inverses[@]}" --save "$expected/$name.dat" >/dev/null 2>&1
    [ -f "$data/$name.res" ] || fail "calibration of $name.dat: nothing was saved"
    cmp "$data/$name.res" "$expected/$name.res" || fail "calibration of $name.dat: the record differs from approxia-fit's"
    grep -qa "^Y = $first   X = " "$data/$name.res" || fail "calibration of $name.dat: no line of X in the record"
done

# --- ending by a signal: as the close button, the settings are written -------------------
for case in TERM INT HUP "TERM browser" "TERM dialog"; do
    read -r signal modal <<<"$case"
    step "SIG$signal closes the window like its close button${modal:+, with the $modal open}"
    rm -f "$app/approxia.ini"
    [ "$modal" = dialog ] && write_settings 1
    start_program
    if [ "$modal" = browser ]; then
        keys_to "$main" ctrl+o
        wait_window "$app" >/dev/null   # the browser lists the program's folder
    elif [ "$modal" = dialog ]; then
        keys_to "$main" ctrl+o
        wait_window "(Открыть|Open)" >/dev/null
    fi
    kill -"$signal" "$program"
    for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$program" 2>/dev/null && fail "SIG$signal did not end the program"
    wait "$program" || fail "SIG$signal: exit status $?"
    grep -qx "SavePreferences=1" "$app/approxia.ini" 2>/dev/null || fail "SIG$signal: the settings were not written"
done

# Waits for the program to end by itself after $1; its exit status must be 0.
ends_promptly() {
    for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$program" 2>/dev/null && fail "$1: the program is still running"
    wait "$program" || fail "$1: exit status $?"
}

step "SIGTERM with the settings file unwritable: the message on stderr, and the program ends"
rm -f "$app/approxia.ini"
mkdir "$app/approxia.ini"
start_program
kill -TERM "$program"
ends_promptly "the settings unwritable"
grep -qx "Unable to write to $app/approxia.ini" "$work/approxia.log" \
    || fail "no message about the settings on stderr: $(cat "$work/approxia.log")"
rmdir "$app/approxia.ini"

step "closing with the settings file unwritable: the box, and the window stays; the next close writes them"
rm -f "$app/approxia.ini"
mkdir "$app/approxia.ini"
start_program
keys_to "$main" alt+F4
answer "Error"
# The window gets the keys back; a box that followed would keep them.
until_true "the settings unwritable: the window is not active after the box (active: $(active_name))" is_active "$main"
kill -0 "$program" 2>/dev/null || fail "the program ended after the box"
has_window Approxia || fail "the window closed after the box"
rmdir "$app/approxia.ini"
close_program
wait "$program" || fail "the second close: exit status $?"
grep -qx "SavePreferences=1" "$app/approxia.ini" || fail "the second close did not write the settings"

step "SIGTERM with the degree message open: the window closes, the fit does not go on"
rm -f "$app/approxia.ini"
start_program "Approxia  $data/line10.dat" data/line10.dat
type_to "$main" "13"
keys_to "$main" Return
wait_window "Error" >/dev/null
kill -TERM "$program"
ends_promptly "the degree message open"
grep -qx "SavePreferences=1" "$app/approxia.ini" || fail "the settings were not written under the box"
grep -qx "LastDir=$data" "$app/approxia.ini" || fail "LastDir was not written under the box"

step "SIGTERM with the results file's notice open: the record it tells of is written"
rm -f "$app/approxia.ini" "$data/line10.res" "$expected/line10.res"
start_program "Approxia  $data/line10.dat" data/line10.dat
type_to "$main" "2"
keys_to "$main" Return
answer "Error"  # A2 of the line, rounding in the report, is named
keys_to "$main" ctrl+s
wait_window "Запись" >/dev/null
kill -TERM "$program"
ends_promptly "the results file's notice open"
grep -qx "SavePreferences=1" "$app/approxia.ini" || fail "the settings were not written under the notice"
cp "$data/line10.dat" "$expected/"
"$build/approxia-fit" --degree 2 --save "$expected/line10.dat" >/dev/null 2>&1
cmp "$data/line10.res" "$expected/line10.res" || fail "the record of the save under the notice is not in the results file"

# --- a scaled screen: placed at its corner, the graph drawn finer, the same GIF ---------
# At scale 2 the 963 x 606 window is wider and taller than a 1920 x 1080 screen, and its
# graph (1244 x 952 pixels) still lies on it.
step "scale 2: the window at the screen's corner, the graph at full resolution, the GIF as at scale 1"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display2" 2>"$work/xvfb2.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display2" ] && break; sleep 0.1; done
[ -s "$work/display2" ] || fail "the second Xvfb did not start"
scaled_display=":$(cat "$work/display2")"
DISPLAY=$scaled_display openbox >"$work/openbox2.log" 2>&1 &
pids+=($!)
until_true "openbox did not start on the second display" \
    eval 'DISPLAY=$scaled_display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
write_settings 0
cp "$data/run100.gif" "$work/scale1.gif"
DISPLAY=$scaled_display QT_SCALE_FACTOR=2 start_program "Approxia  $data/run1.dat" "$data/run1.dat"
export DISPLAY=$scaled_display
at_corner() { frame_geometry "$main" && [ "$FX" = 0 ] && [ "$FY" = 0 ]; }
for _ in $(seq 300); do at_corner && break; sleep 0.05; done
at_corner || fail "the window larger than the screen is not at its top-left corner: frame at ${FX:-?}, ${FY:-?}"
type_to "$main" "2"
keys_to "$main" Return
convert "$work/scale1.gif" "$work/scale1.ppm"
# The graph lies at (321, 17) of the client area below the menu bar, in logical pixels;
# the window lies inside its frame.
client=$(xwininfo -id "$main")
client_x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$client")
client_y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$client")
graph_drawn() {
    import -display "$scaled_display" -window root "$work/scaled.png" &&
        convert "$work/scaled.png" "$work/scaled.ppm" &&
        /usr/bin/python3 "$(dirname "$0")/scaled_graph.py" "$work/scaled.ppm" "$work/scale1.ppm" 2 \
            $(( client_x + 2 * 321 - 4 )) $(( client_y + 2 * 17 )) >"$work/scaled_graph.log" 2>&1
}
until_true "the graph at scale 2: $(cat "$work/scaled_graph.log" 2>/dev/null)" graph_drawn
before=$(ls "$data"/run1??.gif)
keys_to "$main" ctrl+alt+s
answer "График"
step "scale 2: the browser centred with its frame"
keys_to "$main" ctrl+o
check_centred "$(wait_window "$data")" 1920 1080 2
keys_to "$(visible_window "$data")" Escape
close_program
export DISPLAY=":$(cat "$work/display")"
scaled_gif=$(comm -13 <(echo "$before") <(ls "$data"/run1??.gif))
[ -n "$scaled_gif" ] || fail "no graph file at scale 2"
cmp "$scaled_gif" "$work/scale1.gif" || fail "the GIF file at scale 2 differs from the one at scale 1"

echo "all checks passed"
