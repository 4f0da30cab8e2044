#!/bin/sh
# setup_script.sh SOURCE: scripts/setup on a machine that has everything prints nothing; where
# the font comes from the npm registry (Debian 12), a registry out of reach is told in one line
# and set-up goes on; and an apt that fails (planted: a dpkg-query that finds nothing installed
# and an apt-get that fails, first on PATH) stops set-up at once, with apt's reason in one line
# and a non-zero exit. Everything it writes stays in a temporary folder; nothing is installed.
set -eu
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
fail() { echo "setup_script: $*" >&2; exit 1; }
export npm_config_cache="$work/npm" npm_config_update_notifier=false
passed=0

mkdir "$work/fonts"
: >"$work/fonts/Montserrat_400Regular.ttf"
CLIMA_FONT_DIR="$work/fonts" "$source/scripts/setup" test >"$work/out" 2>&1 || fail "set up machine: exit $?: $(cat "$work/out")"
[ ! -s "$work/out" ] || fail "set up machine, printed: $(cat "$work/out")"
passed=$((passed + 1))

# Port 1 on loopback: nothing listens there.
port=1
status=0
CLIMA_FONT_DIR="$work/no-font" npm_config_registry="http://127.0.0.1:$port/" \
    "$source/scripts/setup" test >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "registry out of reach: exit $status: $(cat "$work/out")"
. /etc/os-release
if [ "$VERSION_ID" = 12 ]; then
    expected="clima: could not install the Montserrat font (npm: connect ECONNREFUSED 127.0.0.1:$port); the window will use the default font"
else
    # Debian's fonts-montserrat is installed: npm is never asked.
    expected=""
fi
[ "$(cat "$work/out")" = "$expected" ] || fail "registry out of reach, printed: $(cat "$work/out")"
[ ! -e "$work/no-font" ] || fail "a font folder was made without a font"
passed=$((passed + 1))

mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
# Set-up runs apt through sudo when it is not root.
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
# Fails at the step $planted names, as apt-get does.
case " $* " in
*" update "*)
    [ "$planted" = update ] || exit 0
    echo "W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Could not connect to deb.debian.org:80 (151.101.2.132). - connect (111: Connection refused)"
    echo "E: Some index files failed to download. They have been ignored, or old ones used instead."
    exit 100
    ;;
*" --assume-no "*)
    if [ "$planted" = plan ]; then
        echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)"
        exit 100
    fi
    printf '2 upgraded, 6 newly installed, 0 to remove and 0 not upgraded.\nNeed to get 1234 kB of archives.\nAbort.\n'
    ;;
*)
    printf 'Setting up a (1.0) ...\nSetting up b (1.0) ...\n'
    echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"
    exit 100
    ;;
esac
EOF
chmod +x "$work/bin/dpkg-query" "$work/bin/sudo" "$work/bin/apt-get"
# planted_failure STEP EXPECTED: set-up exits 1 and prints EXPECTED, line for line, where * in
# the last line stands for the list of packages.
planted_failure() {
    status=0
    planted=$1 PATH="$work/bin:$PATH" CLIMA_FONT_DIR="$work/fonts" \
        "$source/scripts/setup" test >"$work/out" 2>&1 </dev/null || status=$?
    [ "$status" -eq 1 ] || fail "$1 fails: exit $status: $(cat "$work/out")"
    # shellcheck disable=SC2254
    case "$(cat "$work/out")" in
    $2) ;;
    *) fail "$1 fails, printed: $(cat "$work/out")" ;;
    esac
    passed=$((passed + 1))
}
planted_failure update "clima: apt-get update failed: W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Could not connect to deb.debian.org:80 (151.101.2.132). - connect (111: Connection refused); check the network and the sources in /etc/apt"
planted_failure plan "clima: apt-get cannot install cmake make g++ qt6-base-dev *: E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)"
planted_failure install "clima: installing 8 Debian packages (1234 kB to download), for: cmake make g++ qt6-base-dev *
clima: apt-get could not install the packages: E: Sub-process /usr/bin/dpkg returned an error code (1)"
echo "setup_script: $passed passed, 0 failed"
