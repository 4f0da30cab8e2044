# shellcheck shell=sh
# Sourced by the tests and scripts that drive the real program in a display server: a work
# folder and an X server that go away at the end with every process started here, and the
# helpers they share.
# The caller sets `name` first, for its messages, and `x_server=false` where it starts a display
# server of its own (the Wayland test), and a session bus with it.
set -eu
x_server=${x_server:-true}
# A slow machine (an emulated CPU) stretches every time limit here by CLIMA_TIME_FACTOR.
factor=${CLIMA_TIME_FACTOR:-1}
work=$(mktemp -d)
pids=""
cleanup() {
    # shellcheck disable=SC2086 # a list of process ids, one word each
    [ -z "$pids" ] || kill $pids 2>/dev/null || :
    rm -rf "$work"
}
trap cleanup EXIT
# A test stopped by CTest's timeout or by hand takes its servers with it.
trap 'exit 143' TERM
trap 'exit 130' INT
# Qt warns on standard error without a runtime folder; a desktop session would have one.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export CLIMA_API_KEY=0123456789abcdef0123456789abcdef
# The tests source this file from their own folder, the scripts from the top of the tree.
if [ -e "$(dirname "$0")/xvfb.sh" ]; then
    # shellcheck source=tests/xvfb.sh
    . "$(dirname "$0")/xvfb.sh"
else
    # shellcheck source=tests/xvfb.sh
    . tests/xvfb.sh
fi

# shellcheck disable=SC2154 # name is the caller's
fail() {
    echo "$name: $*" >&2
    exit 1
}

# wait_for_output FILE PID SECONDS: until FILE has a whole line in it or process PID has ended.
wait_for_output() {
    for _ in $(seq $(($3 * 10 * factor))); do
        { [ -s "$1" ] && [ "$(wc -l <"$1")" -ge 1 ]; } || ! kill -0 "$2" 2>/dev/null && return 0
        sleep 0.1
    done
}

# ended_within PID MS: waits until process PID has ended, MS milliseconds at most (stretched);
# sets took to the milliseconds it waited. Fails where the process is still running.
ended_within() {
    limit=$(($2 * factor))
    start=$(date +%s%N)
    while kill -0 "$1" 2>/dev/null; do
        took=$((($(date +%s%N) - start) / 1000000))
        [ "$took" -lt "$limit" ] || return 1
        sleep 0.01
    done
    took=$((($(date +%s%N) - start) / 1000000))
}

# requested CITY: waits until the sample service has logged a request for CITY (ten seconds at
# most).
requested() {
    for _ in $(seq $((100 * factor))); do
        grep -q "q=$1\$" "$work/service.log" && return 0
        sleep 0.1
    done
    fail "no request for $1 reached the service: $(cat "$work/service.log")"
}

# start_service SAMPLE_SERVICE [OPTION...]: starts the sample-city service on a free port and
# points the program at it. A service that names no address fails the test at once: the
# program would otherwise look up the real service.
start_service() {
    service=$1
    shift
    "$service" "$@" >"$work/service.out" 2>"$work/service.log" &
    service_pid=$!
    pids="$pids $service_pid"
    wait_for_output "$work/service.out" "$service_pid" 5
    CLIMA_SERVICE_URL="$(head -n1 "$work/service.out")"
    case "$CLIMA_SERVICE_URL" in
    http://127.0.0.1:[0-9]*) export CLIMA_SERVICE_URL ;;
    *) fail "the sample service did not start: $(cat "$work/service.log")" ;;
    esac
}

# copy_pictures PICT FOLDER: the pictures as the program expects them, in FOLDER/pict.
copy_pictures() {
    mkdir -p "$2/pict"
    cp "$1"/*.png "$1"/icon.ico "$2/pict/"
}

# wait_for_lines COUNT: the program's standard output, $work/out, has COUNT lines at least
# (ten seconds at most).
wait_for_lines() {
    for _ in $(seq $((100 * factor))); do [ "$(wc -l <"$work/out")" -ge "$1" ] && return 0; sleep 0.1; done
    fail "expected $1 lines: $(cat "$work/out")"
}

# looked_up_lisboa WHAT: the program's standard output, $work/out, is the two lines of one
# lookup of the sample city Lisboa, at any hour; WHAT names the run in the messages.
looked_up_lisboa() {
    wait_for_lines 2
    lisboa_lines "$1" "$work/out"
}

if $x_server; then
    # A session bus of its own, as a desktop session has. Without one, Qt's D-Bus library
    # autolaunches a bus for the X display through dbus-launch (where dbus-x11 is installed):
    # programs started together on one display then wait on each other for it (12 windows took
    # 4 s instead of 1 s), and that bus outlives the test.
    dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
    DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
    pids="$pids $(cat "$work/bus.pid")"

    start_xvfb "$work"
fi

# find_window TITLE: the shown windows of exactly that title, once there is one (20 seconds at
# most). xdotool matches names without regard to case, and Qt keeps a hidden window named after
# the program, "clima": only mapped windows count, and the title is compared here. A window
# that goes away while xdotool looks at it makes xdotool fail: it looks again.
find_window() {
    for _ in $(seq $((200 * factor))); do
        found=""
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true); do
            if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then
                found="$found${found:+ }$id"
            fi
        done
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
