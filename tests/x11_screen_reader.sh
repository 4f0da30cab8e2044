#!/bin/sh
# x11_screen_reader.sh CLIMA SAMPLE_SERVICE PICT ATSPI_TREE BUS_LAUNCHER: the real program in a real X
# server with the desktop's accessibility bus, read over AT-SPI as a screen reader reads it:
# the entry is named, the button and the labels read as shown, and the picture tells the sky,
# before a lookup and after one.
name=x11_screen_reader
clima=$(realpath "$1") service=$(realpath "$2") pict=$(realpath "$3") tree=$(realpath "$4") launcher=$5
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/harness.sh"

# What a desktop session starts; the program joins it as it would with a screen reader on.
"$launcher" --launch-immediately >"$work/bus-launcher.log" 2>&1 &
pids="$pids $!"
start_service "$service"
copy_pictures "$pict" "$work/run"
(cd "$work/run" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$clima" >"$work/out" 2>"$work/err") &
pids="$pids $!"
window=$(find_window Clima) || fail "no window titled Clima: $(cat "$work/err")"

# widgets EXPECTED: the widgets' lines, polled until they read so (ten seconds at most).
widgets() {
    for _ in $(seq $((100 * factor))); do
        "$tree" clima >"$work/tree" 2>"$work/tree.err" || fail "$(cat "$work/tree.err")"
        # at-spi2-core 2.56 (Debian 13) names the button's role "button", 2.46 "push button".
        awk -F '\t' '$1 == 3 { sub(/^push button$/, "button", $2); print $2 "\t" $3 }' "$work/tree" >"$work/widgets"
        [ "$(cat "$work/widgets")" = "$1" ] && return 0
        sleep 0.1
    done
    fail "a screen reader is told:
$(cat "$work/widgets")
expected:
$1"
}
tab=$(printf '\t')
widgets "image${tab}Sem informação do tempo
label${tab}Atualize
label${tab}
label${tab}Digite sua cidade:
text${tab}Cidade
button${tab}Atualizar"

type_and_press "$window" 'Oslo'
widgets "image${tab}Neve
label${tab}º-4.75
label${tab}º-7/º-3
label${tab}Oslo
text${tab}Cidade
button${tab}Atualizar"
echo "x11_screen_reader: 1 passed, 0 failed"
