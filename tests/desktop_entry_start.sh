#!/bin/sh
# desktop_entry_start.sh ENTRY.desktop SAMPLE_SERVICE: starts the program as a menu would,
# from the entry's Exec= in its Path=, in an X server of its own, against the sample cities,
# and waits until its window appears.
name=desktop_entry_start
entry=$1 service=$2
. "$(dirname "$0")/harness.sh"

exec_line=$(sed -n 's/^Exec=//p' "$entry")
path_line=$(sed -n 's/^Path=//p' "$entry")
[ -x "$exec_line" ] || fail "Exec=$exec_line is not an installed program"
[ -f "$path_line/pict/erro.png" ] || fail "Path=$path_line holds no pict/"

start_service "$service"
(cd "$path_line" && exec "$exec_line" >"$work/out" 2>"$work/err") &
pids="$pids $!"
find_window Clima >/dev/null || fail "no window: $(cat "$work/err")"
