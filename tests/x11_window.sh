#!/bin/sh
# x11_window.sh CLIMA SAMPLE_SERVICE PICT: the real program in a real X server. The window
# appears titled "Clima" at 220 by 200, a lookup typed and clicked as a person would writes
# its two lines, and without pict/ or without a key the program says why in a message box and
# on standard error, and stops.
name=x11_window
clima=$(realpath "$1") service=$(realpath "$2") pict=$(realpath "$3")
. "$(dirname "$0")/harness.sh"

start_service "$service"
copy_pictures "$pict" "$work/run"
mkdir "$work/empty"
(cd "$work/run" && exec "$clima" >"$work/out" 2>"$work/err") &
clima_pid=$!
pids="$pids $clima_pid"
window=$(find_window Clima) || fail "no window titled Clima: $(cat "$work/err")"
geometry=$(xwininfo -id "$window")
echo "$geometry" | grep -q 'Width: 220$' || fail "window width: $geometry"
echo "$geometry" | grep -q 'Height: 200$' || fail "window height: $geometry"

# The entry has the focus at start-up; Tab moves it to the button and space presses it.
xdotool windowfocus --sync "$window"
xdotool type --delay 20 'lisboa'
xdotool key Tab space
looked_up_lisboa "the lookup"

# dismiss_box ERR: the message box that a failed start shows, found, dismissed and the
# program's exit status checked; its standard error must be one line of its own.
dismiss_box() {
    box=$(find_window Clima) || fail "no message box: $(cat "$1")"
    geometry=$(xwininfo -id "$box")
    echo "$geometry" | grep -q 'Width: 220$' && fail "the main window opened: $(cat "$1")"
    xdotool windowfocus --sync "$box" key Return
    status=0
    wait "$clima_pid" || status=$?
    [ "$status" -eq 1 ] || fail "exit status $status: $(cat "$1")"
    [ "$(wc -l <"$1")" -eq 1 ] && grep -q '^clima: ' "$1" || fail "standard error: $(cat "$1")"
}

kill "$clima_pid"
wait "$clima_pid" 2>/dev/null || true

(cd "$work/empty" && exec "$clima" >"$work/out2" 2>"$work/err2") &
clima_pid=$!
pids="$pids $clima_pid"
dismiss_box "$work/err2"
grep -qF "pasta de imagens $work/empty/pict" "$work/err2" || fail "stderr does not name the folder: $(cat "$work/err2")"

(cd "$work/run" && CLIMA_API_KEY= exec "$clima" >"$work/out3" 2>"$work/err3") &
clima_pid=$!
pids="$pids $clima_pid"
dismiss_box "$work/err3"
grep -q 'CLIMA_API_KEY' "$work/err3" || fail "stderr without a key: $(cat "$work/err3")"
grep -qF 'https://home.openweathermap.org/api_keys' "$work/err3" || fail "no page for a key: $(cat "$work/err3")"
echo "x11_window: 1 passed, 0 failed"
