#!/bin/sh
# setup_script.sh SOURCE: scripts/setup against stand-ins of apt-get, apt-config, sudo and id,
# first on PATH: nothing of the machine's packages is read for a decision or changed. apt is
# asked for what debian/control lists, with the build profile of each use (and for a cross build,
# the architecture it is for, with the tools of the machine's own). A machine that has
# everything gets nothing printed; where the font comes from the npm registry (Debian 12), a
# registry out of reach is told in one line and set-up goes on; an install says its plan (which
# installs nothing, and comes before sudo is asked), its progress to the end and its success;
# and an update that fails or never answers, a plan that fails, a dpkg that fails, and a sudo
# that wants a password with no terminal each stop set-up at once, with the reason in one line
# and exit status 1. Everything it writes stays in a temporary folder.
set -eu
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
fail() { echo "setup_script: $*" >&2; exit 1; }
export npm_config_cache="$work/npm" npm_config_update_notifier=false
unset http_proxy https_proxy
passed=0

# A copy of the set-up in a tree of its own: a failed install keeps apt's log in its build/.
mkdir -p "$work/src/scripts" "$work/src/debian"
cp "$source/scripts/setup" "$work/src/scripts/"
cp "$source/debian/control" "$source/debian/rules" "$work/src/debian/"
setup="$work/src/scripts/setup"
mkdir "$work/fonts"
: >"$work/fonts/Montserrat_400Regular.ttf"

mkdir "$work/bin"
# apt-get as Debian's behaves, every call written down: the simulation finds everything
# installed, but where $planted is set; it fails at the step $planted names.
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "$*" >>"$calls"
case " $* " in
*" indextargets "*)
    echo "http://deb.debian.org/debian/"
    ;;
*" update "*)
    [ "$planted" != hang ] || exec sleep 30
    : >"$updated"
    [ "$planted" = update ] || exit 0
    echo "W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Could not connect to deb.debian.org:80 (151.101.2.132). - connect (111: Connection refused)"
    echo "E: Some index files failed to download. They have been ignored, or old ones used instead."
    exit 100
    ;;
*" -s "*)
    if [ "$planted" = plan ] || { [ "$planted" = lists ] && [ ! -e "$updated" ]; }; then
        echo "E: Unable to locate package qt6-base-dev"
        exit 100
    fi
    printf 'NOTE: This is only a simulation!\n'
    [ -n "$planted" ] || { printf '0 newly installed, 0 to remove and 0 not upgraded.\n'; exit 0; }
    for package in a b c d e f g h; do printf 'Inst %s (1.0 Debian:12 [amd64])\nConf %s (1.0 Debian:12 [amd64])\n' $package $package; done
    printf '8 newly installed, 0 to remove and 0 not upgraded.\n'
    ;;
*" --print-uris "*)
    printf "'http://deb.debian.org/debian/pool/main/a/a/a_1.0_amd64.deb' a_1.0_amd64.deb 1000000 SHA256:0\n"
    printf "'http://deb.debian.org/debian/pool/main/b/b/b_1.0_amd64.deb' b_1.0_amd64.deb 234000 SHA256:0\n"
    ;;
*)
    printf 'dlstatus:1:50:Retrieving file 1 of 2\ndlstatus:2:100:Retrieving file 2 of 2\n' >&3
    if [ "$planted" = install ]; then
        printf 'pmstatus:a:20:Installing a\n' >&3
        printf 'Setting up a (1.0) ...\nSetting up b (1.0) ...\n'
        printf "Configuration file '/etc/nginx/nginx.conf'\n ==> Modified (by you or by a script) since installation.\n"
        printf "dpkg: error processing package nginx-common (--configure):\n end of file on stdin at conffile prompt\n"
        echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"
        exit 100
    fi
    printf 'pmstatus:a:50:Installing a\npmstatus:h:100:Installed h\n' >&3
    printf 'Setting up a (1.0) ...\nSetting up h (1.0) ...\n'
    ;;
esac
EOF
printf '#!/bin/sh\n' >"$work/bin/apt-config"
# sudo runs its command, or, where $planted is "password", wants a password.
cat >"$work/bin/sudo" <<'EOF'
#!/bin/sh
[ "$1" = -n ] && shift
if [ "$planted" = password ]; then
    echo "sudo: a password is required" >&2
    exit 1
fi
exec "$@"
EOF
# id says the user is not root where $planted is "password", so that sudo is asked.
cat >"$work/bin/id" <<'EOF'
#!/bin/sh
if [ "$planted" = password ] && [ "$*" = -u ]; then echo 1000; exit 0; fi
exec /usr/bin/id "$@"
EOF
chmod +x "$work/bin/"*

# run PLANTED OUTPUT [VARIABLE=VALUE...]: scripts/setup test with the stand-ins, its output in
# $work/out; use=USE among the VARIABLEs runs scripts/setup USE instead.
run() {
    planted=$1 out=$2
    shift 2
    : >"$work/calls"
    rm -f "$work/updated"
    status=0
    env -u DEB_HOST_ARCH -u DEB_BUILD_OPTIONS -u DEB_BUILD_PROFILES \
        planted="$planted" calls="$work/calls" updated="$work/updated" PATH="$work/bin:$PATH" \
        CLIMA_FONT_DIR="$work/fonts" use=test "$@" sh -c '"$0" $use' "$setup" >"$out" 2>&1 </dev/null || status=$?
}
# expect ROW STATUS EXPECTED: the last run exited STATUS and printed EXPECTED, line for line,
# where * in a line stands for the list of packages.
expect() {
    [ "$status" -eq "$2" ] || fail "$1: exit $status: $(cat "$work/out")"
    # shellcheck disable=SC2254
    case "$(cat "$work/out")" in
    $3) ;;
    *) fail "$1, printed: $(cat "$work/out")" ;;
    esac
    passed=$((passed + 1))
}

run "" "$work/out"
expect "a set up machine" 0 ""
[ "$(cut -d' ' -f1-2 "$work/calls")" = "-s satisfy" ] \
    || fail "a set up machine: apt-get was asked for more than a plan: $(cat "$work/calls")"
# What apt is asked for is debian/control's: its Build-Depends, the tests' among them only for
# the tests and where nocheck is not asked, and for a run from the tree the package's
# Recommends too.
grep -q -- '^-s satisfy debhelper-compat (= 13), cmake, qt6-base-dev, .*, xvfb <!nocheck>, .*qt6-wayland, .*build-essential$' "$work/calls" \
    || fail "the tests' set-up asks apt for: $(cat "$work/calls")"
run "" "$work/out" use=""
grep -q -- '^-s -P nocheck satisfy debhelper-compat (= 13), .*<!nocheck>, qt6-wayland' "$work/calls" \
    || fail "a run's set-up asks apt for: $(cat "$work/calls")"
run "" "$work/out" use=package
grep -q -- '^-s satisfy debhelper-compat (= 13), .*<!nocheck>, build-essential$' "$work/calls" \
    || fail "the package's set-up asks apt for: $(cat "$work/calls")"
run "" "$work/out" use=package DEB_BUILD_OPTIONS="parallel=2 nocheck"
grep -q -- '^-s -P nocheck satisfy ' "$work/calls" \
    || fail "the package's set-up, under nocheck, asks apt for: $(cat "$work/calls")"
# A cross build's: the libraries of the architecture built for, the machine's own tools.
foreign=armhf
[ "$(dpkg --print-architecture)" != armhf ] || foreign=arm64
run "" "$work/out" DEB_HOST_ARCH=$foreign
grep -q -- "^-s -a $foreign satisfy debhelper-compat (= 13), .*, nginx:native <!nocheck>, .*, qt6-wayland:native, .*, lintian:native, .*, crossbuild-essential-$foreign:native\$" "$work/calls" \
    || fail "the tests' set-up for $foreign asks apt for: $(cat "$work/calls")"
run "" "$work/out" use=package DEB_HOST_ARCH=$foreign
grep -q -- "^-s -a $foreign -P cross,nocheck satisfy debhelper-compat (= 13), .*, crossbuild-essential-$foreign:native\$" "$work/calls" \
    || fail "the package's set-up for $foreign asks apt for: $(cat "$work/calls")"

. /etc/os-release
if [ "${VERSION_ID:-}" != 12 ]; then
    # Debian's fonts-montserrat: npm is never asked.
    run "" "$work/out" CLIMA_FONT_DIR="$work/no-font" npm_config_registry="http://127.0.0.1:1/"
    expect "registry out of reach" 0 ""
elif command -v npm >/dev/null; then
    # Port 1 on loopback: nothing listens there.
    run "" "$work/out" CLIMA_FONT_DIR="$work/no-font" npm_config_registry="http://127.0.0.1:1/"
    expect "registry out of reach" 0 "clima: could not install the Montserrat font (npm: connect ECONNREFUSED 127.0.0.1:1); the window will use the default font"
    [ ! -e "$work/no-font" ] || fail "a font folder was made without a font"
else
    echo "setup_script: the row of a registry out of reach needs npm, as set-up installs it on Debian 12"
fi

plan="clima: installing 8 Debian packages (1.2 MB to download), for the tests"
run none "$work/out"
expect "an install" 0 "$plan
clima: installing, 100 %
clima: packages installed"
# The plan and its size come from apt's simulation and its list of downloads; the lists are
# brought up to date before the install, which keeps a changed configuration file as it is.
calls=$(cut -d' ' -f1-3 "$work/calls" | sed 's/ -P nocheck//' | tr '\n' ';')
[ "$calls" = "-s satisfy debhelper-compat;satisfy --print-uris -qq;update -qq --error-on=any;-s satisfy debhelper-compat;satisfy -y --no-install-recommends;" ] \
    || fail "apt-get's calls: $(cat "$work/calls")"
grep -q -- '--force-confold' "$work/calls" || fail "the install may ask about a changed configuration file: $(tail -n 1 "$work/calls")"

run lists "$work/out"
expect "no lists yet" 0 "clima: apt has no list of packages that holds them yet: updating apt's lists first
$plan
clima: installing, 100 %
clima: packages installed"

run update "$work/out"
expect "update fails" 1 "$plan
clima: apt-get update failed: W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Could not connect to deb.debian.org:80 (151.101.2.132). - connect (111: Connection refused); check the network and the sources in /etc/apt"

run hang "$work/out" CLIMA_APT_UPDATE_SECONDS=1
expect "update never answers" 1 "$plan
clima: apt-get update had no answer in 1 s from http://deb.debian.org/debian/; check the network and the proxy"

run plan "$work/out"
expect "the plan fails" 1 "clima: apt has no list of packages that holds them yet: updating apt's lists first
clima: apt-get cannot install the packages for the tests: E: Unable to locate package qt6-base-dev"

run install "$work/out"
log="$work/src/build/setup-apt.log"
expect "dpkg fails" 1 "$plan
clima: installing, 20 %
clima: apt-get could not install the packages: dpkg: error processing package nginx-common (--configure): end of file on stdin at conffile prompt; apt's whole log is in $log"
grep -q '^E: Sub-process /usr/bin/dpkg returned an error code (1)$' "$log" || fail "apt's log is not kept whole in $log"

# The plan comes first, then sudo's question.
run password "$work/out"
expect "sudo wants a password" 1 "$plan
clima: installing packages needs root: sudo asks for a password, and there is no terminal to type it in; run scripts/setup in a terminal, or as root"
! grep -q -e '^update' -e '^satisfy -y' "$work/calls" || fail "apt-get was called without root: $(cat "$work/calls")"
echo "setup_script: $passed passed, 0 failed"
