#!/bin/sh
# x11_slow_clicks.sh CLIMA SAMPLE_SERVICE PICT: in a real X server, against a service that
# takes a second to answer, three clicks on "Atualizar" in quick succession are neither lost
# nor overlapped: the lookups run one after the other and standard output shows each whole.
name=x11_slow_clicks
clima=$(realpath "$1") service=$(realpath "$2") pict=$(realpath "$3")
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/harness.sh"
delay=1000

start_service "$service" --delay-ms "$delay"
copy_pictures "$pict" "$work"
(cd "$work" && exec "$clima" >"$work/out" 2>"$work/err") &
pids="$pids $!"
window=$(find_window Clima) || fail "no window titled Clima"
xdotool windowfocus --sync "$window"
xdotool type --delay 20 'Oslo'

# Tab gives the button the focus; each space is a press of it, queued by the X server while
# a lookup is under way, as a click of the mouse would be.
xdotool key Tab
xdotool key --delay 100 space space space
wait_for_lines 6
# A fourth lookup, of another city, ends after anything the first three could still write:
# its two lines must be the last.
xdotool key shift+Tab ctrl+a
xdotool type --delay 20 'Lisboa'
xdotool key Tab space
wait_for_lines 8

[ "$(wc -l <"$work/out")" -eq 8 ] || fail "expected four runs of two lines: $(cat "$work/out")"
sed -n 7p "$work/out" | grep -q '"name":"Lisbon"' || fail "run 4, first line: $(cat "$work/out")"
for run in 1 2 3; do
    sed -n "$((run * 2 - 1))p" "$work/out" | grep -q '"name":"Oslo"' || fail "run $run, first line: $(cat "$work/out")"
    sed -n "$((run * 2))p" "$work/out" | grep -Eq '^-4\.75 -3 -7 Snow ([0-9]|1[0-9]|2[0-3])$' || fail "run $run, second line: $(cat "$work/out")"
done
[ ! -s "$work/err" ] || fail "standard error: $(cat "$work/err")"

# One request at a time: each came in only after the answer to the one before it.
times=$(sed -n 's/^clima-sample-service: \([0-9]*\) .*/\1/p' "$work/service.log")
[ "$(echo "$times" | wc -l)" -eq 4 ] || fail "requests: $(cat "$work/service.log")"
previous=""
for time in $times; do
    if [ -n "$previous" ] && [ $((time - previous)) -lt $((delay - 50)) ]; then
        fail "two lookups overlapped: $(cat "$work/service.log")"
    fi
    previous=$time
done
echo "x11_slow_clicks: 1 passed, 0 failed"
