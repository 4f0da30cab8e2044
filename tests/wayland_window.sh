#!/bin/sh
# wayland_window.sh CLIMA SAMPLE_SERVICE PICT FIND_PICTURE: the real program in sway, a Wayland
# compositor, on a headless screen: natively, and through the compositor's XWayland. Each run
# finds the window by its app_id or class, "clima", looks a city up typed as a person would,
# and checks the two lines, a standard error with nothing in it and the picture shown pixel for
# pixel, at the screen's scales 1 and 2: natively, at 2, the double-size files. The program
# must end soon after the compositor closes its window, and at once when it closes the window
# during a lookup.
name=wayland_window
clima=$(realpath "$1") service=$(realpath "$2") pict=$(realpath "$3") find_picture=$(realpath "$4")
for program in "$clima" "$service" "$find_picture"; do
    [ -x "$program" ] || { echo "wayland_window: no program $program" >&2; exit 1; }
done
x_server=false
# Away from the desktop the test may be run from.
unset WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS DISPLAY
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/harness.sh"

# sway will not run as root: there the compositor and the program run as nobody, as a desktop
# session's would run as its user, in a work folder that user owns.
as_user=""
if [ "$(id -u)" -eq 0 ]; then
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
mkdir -m 700 "$work/session" "$work/home"
copy_pictures "$pict" "$work/run"
cp "$clima" "$work/clima"
[ -z "$as_user" ] || chown -R nobody:nogroup "$work"
start_service "$service"

# session COMMAND...: COMMAND as the session's user, in the session's environment only.
session() {
    $as_user env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/session" \
        XDG_CONFIG_HOME="$work/home/.config" ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY} \
        ${SWAYSOCK:+SWAYSOCK=$SWAYSOCK} ${DBUS_SESSION_BUS_ADDRESS:+DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS} \
        ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
        CLIMA_API_KEY="$CLIMA_API_KEY" CLIMA_SERVICE_URL="$CLIMA_SERVICE_URL" no_proxy=127.0.0.1 "$@"
}

# A session bus, as a desktop session has.
session dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus")
pids="$pids $(cat "$work/bus.pid")"

# No screen, no input device, no GPU: wlroots' headless back end and its software renderer.
cat >"$work/sway.config" <<CONFIG
output * resolution 1280x1024 scale 1
xwayland force
CONFIG
chmod 644 "$work/sway.config"
# sway leads a process group of its own, which the XWayland that it starts joins: the test finds
# that XWayland among the group's processes, never another user's or another test's.
session setsid env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway --config "$work/sway.config" >"$work/sway.log" 2>&1 &
sway=$!
pids="$pids $sway"
for _ in $(seq $((100 * factor))); do
    socket="" sway_socket=""
    for file in "$work/session"/wayland-* "$work/session"/sway-ipc.*.sock; do
        [ -e "$file" ] || continue
        case "${file##*/}" in
        wayland-*[!0-9]*) ;;
        wayland-[0-9]*) socket=${file##*/} ;;
        sway-ipc.*.sock) sway_socket=${file##*/} ;;
        esac
    done
    [ -z "$socket" ] || [ -z "$sway_socket" ] || break
    sleep 0.1
done
if [ -z "$socket" ] || [ -z "$sway_socket" ]; then
    fail "sway did not start: $(cat "$work/sway.log")"
fi
# $! is the shell that ran session; sway itself, named in its socket (sway-ipc.UID.PID.sock),
# goes at the end too.
sway_pid=${sway_socket#sway-ipc.*.}
sway_pid=${sway_pid%.sock}
pids="$pids $sway_pid"
WAYLAND_DISPLAY=$socket SWAYSOCK="$work/session/$sway_socket"

# The X display that sway's XWayland serves, as sway gives it to the programs it starts. sway
# names it only once XWayland is ready (an empty line before): ask until it does.
x_display=""
for _ in $(seq $((100 * factor))); do
    rm -f "$work/home/display"
    session swaymsg --quiet exec "echo \$DISPLAY >$work/home/display"
    wait_for_output "$work/home/display" "$sway" 2
    x_display=$(cat "$work/home/display" 2>/dev/null || :)
    [ -z "$x_display" ] || break
    sleep 0.1
done
[ -n "$x_display" ] || fail "sway started no XWayland: $(cat "$work/sway.log")"
# sway's XWayland is no child of sway's and outlives it: it goes at the end with the rest.
xwayland=$(pgrep -g "$sway_pid" -x Xwayland) || fail "no XWayland in sway's process group: $(ps -o pid,pgid,args -g "$sway_pid")"
pids="$pids $xwayland"

# shown CRITERIA: the window that sway's CRITERIA name is there (twenty seconds at most, while
# the program runs).
shown() {
    for _ in $(seq $((200 * factor))); do
        session swaymsg --quiet "$1 mark --add clima" 2>/dev/null && return 0
        kill -0 "$clima_pid" 2>/dev/null || fail "the program ended before its window $1 showed: $(cat "$work/err")"
        sleep 0.1
    done
    fail "no window $1 in sway; the program's standard error: $(cat "$work/err"); sway's tree: $(session swaymsg -t get_tree)"
}

# picture_at FILE...: waits until the screen's top-left corner, where sway tiles the window,
# shows one of the pictures FILE at its own size; says which (five seconds at most).
picture_at() {
    for _ in $(seq $((50 * factor))); do
        session grim -g "0,0 400x300" "$work/home/shot.png"
        "$find_picture" "$work/home/shot.png" "$@" && return 0
        sleep 0.1
    done
    fail "the screen shows none of $*"
}

# closed PLATFORM MS [LINE]: the compositor closes the window, and the program ends (MS
# milliseconds at most) with status 0 and nothing on standard error but LINE, where given.
closed() {
    session swaymsg --quiet '[con_mark=clima] kill'
    ended_within "$clima_pid" "$2" || fail "$1: still running $took ms after its window closed"
    status=0
    wait "$clima_pid" || status=$?
    [ "$status" -eq 0 ] || fail "$1: exit status $status: $(cat "$work/err")"
    # Each wtype is a virtual keyboard of its own, which sway 1.7 takes away with a leave event
    # that Qt 6.4 did not expect: a line of the test's typing, not of the program.
    grep -v '^qt\.qpa\.wayland: Ignoring unexpected wl_keyboard\.leave event\. wl_surface argument does not match the current focus This is most likely a compositor bug$' \
        "$work/err" | grep -vFx "${3:-}" >"$work/err.program" || :
    [ ! -s "$work/err.program" ] || fail "$1: standard error: $(cat "$work/err")"
}

# start PLATFORM CRITERIA: starts the program on Qt's PLATFORM and waits for its window.
start() {
    : >"$work/out"
    # Under AddressSanitizer, Qt's Wayland plugin and libwayland-client leave memory at exit
    # that is theirs, not the program's: leaks are checked on X (here through XWayland) and in
    # every other test.
    leaks=""
    [ "$1" != wayland ] || leaks=detect_leaks=0
    (cd "$work/run" && ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+${leaks:+:}}$leaks" session env \
        QT_QPA_PLATFORM="$1" DISPLAY="$x_display" "$work/clima" >"$work/out" 2>"$work/err") &
    clima_pid=$!
    pids="$pids $clima_pid"
    shown "$2"
}

# run PLATFORM CRITERIA PICTURES: starts the program on Qt's PLATFORM, looks Lisboa up and
# checks what it writes and, but where PICTURES is "none", the pictures it shows: the files
# of PICTURES' size ("" or "@2x").
run() {
    start "$1" "$2"
    [ "$3" = none ] || picture_at "$pict/erro$3.png" >/dev/null
    # The entry has the focus; the virtual keyboard's first keys come after its key map.
    session wtype -s 300 -d 20 lisboa -k Tab -k space
    looked_up_lisboa "$1"
    [ "$3" = none ] || picture_at "$pict/sol$3.png" "$pict/lua$3.png" >/dev/null
    closed "$1" 5000
}

# closed_during_lookup PLATFORM CRITERIA: the compositor closes the window while its lookup
# waits on a service that answers only after the lookup's own limits; the program ends at once,
# and writes nothing of that lookup.
closed_during_lookup() {
    start "$1" "$2"
    session wtype -s 300 -d 20 oslo -k Tab -k space
    requested oslo
    closed "$1, closed during a lookup" 500 "clima: a janela foi fechada durante a consulta"
    [ ! -s "$work/out" ] || fail "$1, closed during a lookup: standard output: $(cat "$work/out")"
    echo "wayland_window: $1, closed during a lookup, the program ended $took ms after the close"
}

# The keys wtype types reach an X window through XWayland in the key map of wtype's own virtual
# keyboard up to sway 1.11; sway 1.12's XWayland reads them in its own ("lisboa" arrives as
# "1234567"), and drops xdotool's (XTEST) for want of a portal: there the X rows are left out.
x_rows=true
sway_version=$(sway --version | sed -n 's/^sway version \([0-9]*\.[0-9]*\).*/\1/p')
if [ "${sway_version%.*}" -gt 1 ] || [ "${sway_version#*.}" -ge 12 ]; then
    x_rows=false
    echo "wayland_window: the rows through XWayland are left out: sway $sway_version's XWayland types no key of a test's"
fi
run wayland '[app_id="clima"]' ""
! $x_rows || run xcb '[class="clima"]' ""
session swaymsg --quiet 'output * scale 2'
run wayland '[app_id="clima"]' @2x
# sway draws an X window at scale 1 and enlarges it: no picture of its own size to find.
! $x_rows || run xcb '[class="clima"]' none
kill "$service_pid"
start_service "$service" --delay-ms 60000
closed_during_lookup wayland '[app_id="clima"]'
! $x_rows || closed_during_lookup xcb '[class="clima"]'
echo "wayland_window: 1 passed, 0 failed"
