#!/bin/sh
# desktop_entry_start.sh ENTRY.desktop SAMPLE_SERVICE: starts the installed program as a menu
# or a terminal would, the entry's Exec= in a folder without pict/ (a home folder), in an X
# server of its own, against the sample cities, waits until its window appears, and looks up
# Lisboa there as a person would, typing and clicking.
name=desktop_entry_start
entry=$1 service=$2
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/harness.sh"

exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$exec_line" ] || fail "Exec=$exec_line is not an installed program"
! grep -q '^Path=' "$entry" || fail "the entry sets its own working folder: $(grep '^Path=' "$entry")"

start_service "$service"
mkdir "$work/home"
(cd "$work/home" && exec "$exec_line" >"$work/out" 2>"$work/err") &
pids="$pids $!"
window=$(find_window Clima) || fail "no window started from a folder without pict/: $(cat "$work/err")"
type_and_press "$window" 'Lisboa'
looked_up_lisboa "the program started from $entry"
