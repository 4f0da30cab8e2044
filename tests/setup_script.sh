#!/bin/sh
# setup_script.sh SOURCE: scripts/setup on a machine that has everything prints nothing, and
# with the npm registry out of reach it says in one line that the font is missing and goes on.
# Everything it writes stays in a temporary folder; the packages the tests need are there, so
# nothing is installed.
set -eu
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "setup_script: $*" >&2; exit 1; }
export npm_config_cache="$work/npm" npm_config_update_notifier=false npm_config_fetch_retries=0

mkdir "$work/fonts"
: >"$work/fonts/Montserrat_400Regular.ttf"
CLIMA_FONT_DIR="$work/fonts" "$source/scripts/setup" test >"$work/out" 2>&1 || fail "set up machine: exit $?: $(cat "$work/out")"
[ ! -s "$work/out" ] || fail "set up machine, printed: $(cat "$work/out")"

# Port 1 on loopback: nothing listens there.
port=1
status=0
CLIMA_FONT_DIR="$work/no-font" npm_config_registry="http://127.0.0.1:$port/" \
    "$source/scripts/setup" test >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "registry out of reach: exit $status: $(cat "$work/out")"
expected="clima: could not install the Montserrat font (npm: connect ECONNREFUSED 127.0.0.1:$port); the window will use the default font"
[ "$(cat "$work/out")" = "$expected" ] || fail "registry out of reach, printed: $(cat "$work/out")"
[ ! -e "$work/no-font" ] || fail "a font folder was made without a font"
echo "setup_script: 1 passed, 0 failed"
