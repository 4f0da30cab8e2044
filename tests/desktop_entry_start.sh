#!/bin/sh
# desktop_entry_start.sh ENTRY.desktop SAMPLE_SERVICE: starts the program as a menu would,
# from the entry's Exec= in its Path=, in the X server of $DISPLAY, against the sample cities,
# and waits until its window appears.
set -eu
entry=$1 service=$2
work=$(mktemp -d)
pids=""
trap 'kill $pids 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "desktop_entry_start: $*" >&2; exit 1; }

exec_line=$(sed -n 's/^Exec=//p' "$entry")
path_line=$(sed -n 's/^Path=//p' "$entry")
[ -x "$exec_line" ] || fail "Exec=$exec_line is not an installed program"
[ -f "$path_line/pict/erro.png" ] || fail "Path=$path_line holds no pict/"

"$service" >"$work/service" 2>&1 &
pids="$pids $!"
for _ in $(seq 50); do [ -s "$work/service" ] && break; sleep 0.1; done
(cd "$path_line" && CLIMA_SERVICE_URL=$(sed -n 1p "$work/service") \
    CLIMA_API_KEY=0123456789abcdef0123456789abcdef exec "$exec_line" >"$work/out" 2>"$work/err") &
pids="$pids $!"
timeout 20 xdotool search --sync --name '^Clima$' >/dev/null || fail "no window: $(cat "$work/err")"
