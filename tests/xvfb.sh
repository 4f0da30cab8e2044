# shellcheck shell=sh
# Sourced by tests/harness.sh and .ci/first-run: the X server that the program's window opens
# in, a city typed as a person would, and the check of the two lines of Lisboa's lookup. The
# caller defines fail MESSAGE, which ends the run, and a list pids of the processes that go at
# its end.

# start_xvfb FOLDER: an X server of its own, its display's number and its log in FOLDER;
# exports DISPLAY. Xvfb takes the first free display itself and names it once it accepts
# connections; xvfb-run --auto-servernum only guesses one from the lock files, so two runs
# started together can share a server, and one loses its display when the other ends. An X
# server resets when its last client leaves and refuses connections meanwhile (24 of 1,500
# short clients were refused), and xdotool's calls leave all the time.
start_xvfb() {
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb=$!
    pids="$pids $xvfb"
    # Ten seconds at most, stretched on a slow machine.
    for _ in $(seq $((100 * ${factor:-1}))); do
        if [ -s "$1/display" ] || ! kill -0 "$xvfb" 2>/dev/null; then break; fi
        sleep 0.1
    done
    [ -s "$1/display" ] || fail "Xvfb did not start: $(cat "$1/xvfb.log")"
    DISPLAY=":$(cat "$1/display")"
    export DISPLAY
}

# type_and_press WINDOW CITY: as a person would, types CITY in the window's entry, which has the
# focus at start-up, and presses the button: Tab moves the focus to it, and space presses it.
type_and_press() {
    xdotool windowfocus --sync "$1"
    xdotool type --delay 20 "$2"
    xdotool key Tab space
}

# lisboa_lines WHAT FILE: FILE is the two lines of one lookup of the sample city Lisboa, at any
# hour; WHAT names the run in the messages.
lisboa_lines() {
    sed -n 1p "$2" | grep -q '"name":"Lisbon"' || fail "$1: first line: $(cat "$2")"
    sed -n 2p "$2" | grep -Eq '^23\.45 27 18 Clear ([0-9]|1[0-9]|2[0-3])$' \
        || fail "$1: second line: $(cat "$2")"
    [ "$(wc -l <"$2")" -eq 2 ] || fail "$1: more than two lines: $(cat "$2")"
}
