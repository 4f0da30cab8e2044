#!/bin/sh
# x11_window.sh SCENARIO CLIMA SAMPLE_SERVICE PICT CLOSE_REQUEST SILENT_RESOLVER: the real
# program in a real X server of its own, one scenario a run:
# - lookup: the window appears titled "Clima" at 220 by 200, and a lookup typed and clicked as
#   a person would writes its two lines; Qt's options on the command line are not read, and
#   without XDG_RUNTIME_DIR standard error stays empty;
# - no_pictures, no_key: without pict/ or without a key the program says why in a message box
#   and on standard error, and stops;
# - closed_during_lookup, closed_during_name_lookup: a window manager's close during a lookup
#   of a service that does not answer, or of a name that the resolver never answers, ends the
#   program at once;
# - no_display: without a display the program says so in one line;
# - service_without_locale: the sample service where no locale is named writes no warning.
scenario=$1
shift
name=x11_window.$scenario
clima=$(realpath "$1") service=$(realpath "$2") pict=$(realpath "$3") close_request=$(realpath "$4")
silent_resolver=$(realpath "$5")
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/harness.sh"

start_service "$service"
copy_pictures "$pict" "$work/run"

# Qt's own options are not read: the window opens on DISPLAY's server, not offscreen. Started
# as from a shell of su's, without XDG_RUNTIME_DIR: standard error holds the program's lines
# only (Qt's runtime folder of its own, where it makes one, goes into the work folder).
lookup() {
    (cd "$work/run" && TMPDIR=$work exec env -u XDG_RUNTIME_DIR "$clima" -platform offscreen \
        -display :1000 >"$work/out" 2>"$work/err") &
    clima_pid=$!
    pids="$pids $clima_pid"
    window=$(find_window Clima) || fail "no window titled Clima: $(cat "$work/err")"
    geometry=$(xwininfo -id "$window")
    # 220 wide with Montserrat; without it, as wide as the default font's texts need
    # (tst_window's rows without Montserrat check how wide).
    width=$(echo "$geometry" | sed -n 's/^ *Width: //p')
    if [ "$(fc-match -f '%{family}' Montserrat)" = Montserrat ]; then
        [ "$width" -eq 220 ] || fail "window width: $geometry"
    fi
    echo "$geometry" | grep -q 'Height: 200$' || fail "window height: $geometry"

    type_and_press "$window" 'lisboa'
    looked_up_lisboa "the lookup"
    # The window manager is asked for no minimum size: the user may make the window smaller.
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    if echo "$hints" | grep -q 'minimum size'; then
        fail "a minimum size for the window manager: $hints"
    fi

    kill "$clima_pid"
    wait "$clima_pid" 2>/dev/null || true
    [ ! -s "$work/err" ] || fail "standard error without XDG_RUNTIME_DIR: $(cat "$work/err")"
}

# dismiss_box ERR: the message box that a failed start shows, found, dismissed and the
# program's exit status checked; its standard error must be one line of its own. The main
# window is of the window manager's normal type only; a message box is a dialog first.
dismiss_box() {
    box=$(find_window Clima) || fail "no message box: $(cat "$1")"
    type=$(xprop -id "$box" _NET_WM_WINDOW_TYPE)
    echo "$type" | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' || fail "the main window opened: $type: $(cat "$1")"
    xdotool windowfocus --sync "$box" key Return
    status=0
    wait "$clima_pid" || status=$?
    [ "$status" -eq 1 ] || fail "exit status $status: $(cat "$1")"
    if [ "$(wc -l <"$1")" -ne 1 ] || ! grep -q '^clima: ' "$1"; then
        fail "standard error: $(cat "$1")"
    fi
}

no_pictures() {
    mkdir "$work/empty"
    (cd "$work/empty" && exec "$clima" >"$work/out" 2>"$work/err") &
    clima_pid=$!
    pids="$pids $clima_pid"
    dismiss_box "$work/err"
    grep -qF "pasta de imagens $work/empty/pict" "$work/err" || fail "stderr does not name the folder: $(cat "$work/err")"
}

no_key() {
    (cd "$work/run" && CLIMA_API_KEY='' exec "$clima" >"$work/out" 2>"$work/err") &
    clima_pid=$!
    pids="$pids $clima_pid"
    dismiss_box "$work/err"
    grep -q 'CLIMA_API_KEY' "$work/err" || fail "stderr without a key: $(cat "$work/err")"
    grep -qF 'https://home.openweathermap.org/api_keys' "$work/err" || fail "no page for a key: $(cat "$work/err")"
}

# The close request that a window manager sends for the window's close button or Alt+F4,
# while the lookup waits on a service that answers only after the lookup's own limits.
closed_during_lookup() {
    kill "$service_pid"
    start_service "$service" --delay-ms 60000
    (cd "$work/run" && exec "$clima" >"$work/out" 2>"$work/err") &
    clima_pid=$!
    pids="$pids $clima_pid"
    window=$(find_window Clima) || fail "no window titled Clima: $(cat "$work/err")"
    type_and_press "$window" 'Oslo'
    requested Oslo
    "$close_request" "$window"
    ended_within "$clima_pid" 500 || fail "still running $took ms after the close request"
    status=0
    wait "$clima_pid" || status=$?
    [ "$status" -eq 0 ] || fail "closed during a lookup: exit status $status: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "closed during a lookup: standard output: $(cat "$work/out")"
    if [ -s "$work/err" ] && [ "$(cat "$work/err")" != "clima: a janela foi fechada durante a consulta" ]; then
        fail "closed during a lookup: standard error: $(cat "$work/err")"
    fi
    echo "$name: the program ended $took ms after the close request"
}

# The same while the resolver holds the lookup of the service's name: Qt's resolver thread is
# not waited for. The sanitizers' runtime need not come first for the resolver's preload.
closed_during_name_lookup() {
    (cd "$work/run" && CLIMA_SERVICE_URL=http://silent.test CLIMA_SILENT_MARK="$work/resolving" \
        LD_PRELOAD="$silent_resolver" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        exec "$clima" >"$work/out" 2>"$work/err") &
    clima_pid=$!
    pids="$pids $clima_pid"
    window=$(find_window Clima) || fail "no window titled Clima: $(cat "$work/err")"
    type_and_press "$window" 'Oslo'
    for _ in $(seq $((100 * factor))); do [ -e "$work/resolving" ] && break; sleep 0.1; done
    [ -e "$work/resolving" ] || fail "the lookup of silent.test never started: $(cat "$work/err")"
    "$close_request" "$window"
    ended_within "$clima_pid" 500 || fail "still running $took ms after the close request, the name lookup under way"
    status=0
    wait "$clima_pid" || status=$?
    [ "$status" -eq 0 ] || fail "closed during a name lookup: exit status $status: $(cat "$work/err")"
    echo "$name: the program ended $took ms after the close request"
}

# Without a display that opens (a terminal over ssh; a display whose server is gone): the
# program's one line and status 1, none of Qt's.
no_display() {
    for display in "" :1000; do
        status=0
        (cd "$work/run" && exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" \
            timeout $((10 * factor)) "$clima") >"$work/out" 2>"$work/err" || status=$?
        expected="clima: não foi possível abrir a janela na tela gráfica DISPLAY=$display"
        [ -n "$display" ] || expected="clima: não há tela gráfica onde abrir a janela: nem DISPLAY nem WAYLAND_DISPLAY estão definidas"
        if [ "$status" -ne 1 ] || [ "$(cat "$work/err")" != "$expected" ] || [ -s "$work/out" ]; then
            fail "DISPLAY=$display: exit status $status: $(cat "$work/err")"
        fi
    done
}

# The sample service where no locale is named (a minbase login): nothing on standard error.
service_without_locale() {
    env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE "$service" >"$work/bare.out" 2>"$work/bare.err" &
    bare=$!
    pids="$pids $bare"
    wait_for_output "$work/bare.out" "$bare" 5
    kill "$bare"
    [ ! -s "$work/bare.err" ] || fail "the sample service without a locale: $(cat "$work/bare.err")"
}

case "$scenario" in
lookup | no_pictures | no_key | closed_during_lookup | closed_during_name_lookup | no_display | service_without_locale)
    "$scenario" ;;
*) fail "no scenario $scenario" ;;
esac
echo "$name: 1 passed, 0 failed"
