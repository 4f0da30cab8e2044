#!/bin/sh
# setup_script.sh SOURCE: scripts/setup against stand-ins of apt-get, apt-config, dpkg-query,
# sudo and id, first on PATH: nothing of the machine's packages is read for a decision or
# changed. apt is asked for debian/control's Build-Depends by build-dep in the tree, with the
# build profile of each use (and for a cross build, the architecture it is for), then for the
# rest: the package's Recommends, the font among them where the release has it, and what the
# tests use (the machine's own tools in a cross build). A machine that has everything gets
# nothing printed; where the font comes from the npm registry (Debian 12), a registry out of
# reach is told in one line and set-up goes on, and an npm it installed for the font goes again
# with what it brought; an install says its plan (which installs nothing, and comes before sudo
# is asked), its progress over every step to the end and its success; and an update that fails
# or never answers, a plan that fails, a dpkg that fails, and a sudo that wants a password with
# no terminal each stop set-up at once, with the reason in one line and exit status 1. The sizes
# read the same in any locale. Everything it writes stays in a temporary folder.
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
# installed, but where $planted is set; it fails at the step $planted names. Its steps: the
# Build-Depends (build-dep, which reads debian/control in the folder it runs in), the rest
# (satisfy), and npm, whose install and purge change what the stand-in of dpkg-query lists.
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "$*" >>"$calls"
case " $* " in
*" build-dep ./ "*)
    [ -f debian/control ] || { echo "E: Unable to find a source package for ./"; exit 100; }
    step=build-depends
    ;;
*" satisfy npm "*) step=npm ;;
*) step=extras ;;
esac
case " $* " in
*" indextargets "*)
    echo "http://deb.example.org/debian/"
    ;;
*" update "*)
    [ "$planted" != hang ] || exec sleep 30
    : >"$updated"
    [ "$planted" = update ] || exit 0
    echo "W: Failed to fetch http://deb.example.org/debian/dists/bookworm/InRelease  Could not connect to deb.example.org:80 (192.0.2.7). - connect (111: Connection refused)"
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
    # The second step would install two packages of the first again.
    case $step in
    build-depends) names="a b c d e f g h" ;;
    extras) names="g h i j" ;;
    npm) names="nodejs npm" ;;
    esac
    for package in $names; do printf 'Inst %s (1.0 Debian:12 [amd64])\nConf %s (1.0 Debian:12 [amd64])\n' $package $package; done
    printf '%s newly installed, 0 to remove and 0 not upgraded.\n' "$(echo $names | wc -w)"
    ;;
*" --print-uris "*)
    # b, in both steps' downloads, is downloaded once.
    case $step in
    build-depends)
        printf "'http://deb.example.org/debian/pool/main/a/a/a_1.0_amd64.deb' a_1.0_amd64.deb 1000000 SHA256:0\n"
        printf "'http://deb.example.org/debian/pool/main/b/b/b_1.0_amd64.deb' b_1.0_amd64.deb 234000 SHA256:0\n"
        ;;
    extras)
        printf "'http://deb.example.org/debian/pool/main/b/b/b_1.0_amd64.deb' b_1.0_amd64.deb 234000 SHA256:0\n"
        printf "'http://deb.example.org/debian/pool/main/i/i/i_1.0_amd64.deb' i_1.0_amd64.deb 66000 SHA256:0\n"
        ;;
    esac
    ;;
*" purge "*)
    for package in $(echo "$*" | sed 's/.* -qq //'); do
        grep -v "^$package " "$dpkg_status" >"$dpkg_status.new" || :
        mv "$dpkg_status.new" "$dpkg_status"
    done
    grep -q '^npm:all ' "$dpkg_status" || rm -f "$bin/npm"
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
    if [ "$step" = npm ]; then
        printf 'nodejs:amd64 ii \nnpm:all ii \n' >>"$dpkg_status"
        cp "$bin/npm-installed" "$bin/npm"
    fi
    ;;
esac
EOF
printf '#!/bin/sh\n' >"$work/bin/apt-config"
# shellcheck disable=SC2016 # the stand-in's own expansion
printf '#!/bin/sh\ncat "$dpkg_status"\n' >"$work/bin/dpkg-query"
# The npm that apt-get installs, for a registry that cannot be found.
cat >"$work/bin/npm-installed" <<'EOF'
#!/bin/sh
echo "npm ERR! request to https://registry.example.org/@expo-google-fonts%2fmontserrat failed, reason: getaddrinfo ENOTFOUND registry.example.org"
exit 1
EOF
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
    : >"$work/dpkg-status"
    rm -f "$work/updated"
    status=0
    # From a folder of its own: build-dep must find the tree wherever the set-up is started.
    cd "$work"
    # shellcheck disable=SC2016 # the inner shell's expansion
    env -u DEB_HOST_ARCH -u DEB_BUILD_OPTIONS -u DEB_BUILD_PROFILES \
        planted="$planted" calls="$work/calls" updated="$work/updated" dpkg_status="$work/dpkg-status" \
        bin="$work/bin" PATH="$work/bin:$PATH" \
        CLIMA_FONT_DIR="$work/fonts" use=test "$@" sh -c '"$0" $use' "$setup" >"$out" 2>&1 </dev/null || status=$?
    cd "$OLDPWD"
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
# asked ROW PATTERN: the last run asked apt-get for a line that PATTERN matches.
asked() {
    grep -q -- "$2" "$work/calls" || fail "$1 asks apt for: $(cat "$work/calls")"
}

. /etc/os-release
font=", fonts-montserrat"
[ "${VERSION_ID:-}" != 12 ] || font=""
run "" "$work/out"
expect "a set up machine" 0 ""
[ "$(cut -d' ' -f1 "$work/calls" | sort -u)" = "-s" ] \
    || fail "a set up machine: apt-get was asked for more than a plan: $(cat "$work/calls")"
# What apt is asked for: debian/control's Build-Depends, by build-dep in the tree (the tests'
# among them only for the tests and where nocheck is not asked); then the rest: the package's
# Recommends (the font among them where the release has a package of it), and for the tests
# what they and the package check use.
asked "the tests' set-up" '^-s build-dep ./$'
asked "the tests' set-up" "^-s satisfy qt6-translations-l10n, qt6-wayland$font, clang, .*, lintian, .*, build-essential\$"
run "" "$work/out" use=""
asked "a run's set-up" '^-s -P nocheck build-dep ./$'
asked "a run's set-up" "^-s satisfy qt6-translations-l10n, qt6-wayland$font, build-essential\$"
run "" "$work/out" use=package
asked "the package's set-up" '^-s build-dep ./$'
asked "the package's set-up" '^-s satisfy build-essential$'
run "" "$work/out" use=package DEB_BUILD_OPTIONS="parallel=2 nocheck"
asked "the package's set-up, under nocheck," '^-s -P nocheck build-dep ./$'
# A cross build's: the libraries of the architecture built for, the machine's own tools.
foreign=armhf
[ "$(dpkg --print-architecture)" != armhf ] || foreign=arm64
run "" "$work/out" DEB_HOST_ARCH=$foreign
asked "the tests' set-up for $foreign" "^-s -a $foreign  *build-dep ./\$"
asked "the tests' set-up for $foreign" "^-s -a $foreign satisfy qt6-translations-l10n:native, qt6-wayland:native, .*, lintian:native, .*, crossbuild-essential-$foreign:native\$"
run "" "$work/out" use=package DEB_HOST_ARCH=$foreign
asked "the package's set-up for $foreign" "^-s -a $foreign -P cross,nocheck build-dep ./\$"
asked "the package's set-up for $foreign" "^-s -a $foreign satisfy crossbuild-essential-$foreign:native\$"
# The font as one of the package's Recommends, with a debian/rules that does not name it: the
# same, and named once.
sed -i 's/^Recommends: /Recommends: fonts-montserrat, /' "$work/src/debian/control"
sed -i '/^font_package = /d' "$work/src/debian/rules"
run "" "$work/out" use=""
asked "a run's set-up, with the font recommended," "^-s satisfy qt6-translations-l10n, qt6-wayland$font, build-essential\$"
cp "$source/debian/control" "$source/debian/rules" "$work/src/debian/"

if [ "${VERSION_ID:-}" != 12 ]; then
    # Debian's fonts-montserrat: npm is never asked.
    run "" "$work/out" CLIMA_FONT_DIR="$work/no-font" npm_config_registry="http://127.0.0.1:1/"
    expect "registry out of reach" 0 ""
else
    if command -v npm >/dev/null; then
        # The machine's npm. Port 1 on loopback: nothing listens there.
        run "" "$work/out" CLIMA_FONT_DIR="$work/no-font" npm_config_registry="http://127.0.0.1:1/"
        expect "registry out of reach" 0 "clima: could not install the Montserrat font (npm: connect ECONNREFUSED 127.0.0.1:1); the window will use the default font"
        [ ! -e "$work/no-font" ] || fail "a font folder was made without a font"
        ! grep -q -e 'satisfy.* npm' -e '^purge' "$work/calls" || fail "the machine's npm was installed or removed: $(cat "$work/calls")"
    fi
    # A machine without npm (the machine's commands but npm): npm is installed for the font,
    # and goes again, with what it brought, once the font is fetched or not.
    mkdir "$work/no-npm"
    for command in /usr/bin/* /usr/sbin/*; do
        [ "${command##*/}" = npm ] || ln -sf "$command" "$work/no-npm/"
    done
    run none "$work/out" CLIMA_FONT_DIR="$work/no-font" PATH="$work/bin:$work/no-npm"
    expect "npm for the font alone" 0 "clima: installing 12 Debian packages (1.3 MB to download), for the tests
clima: installing, 66 %
clima: installing, 83 %
clima: installing, 100 %
clima: packages installed
clima: could not install the Montserrat font (npm: getaddrinfo ENOTFOUND registry.example.org); the window will use the default font
clima: removing npm again, and the 2 packages it brought, which only fetched the font"
    asked "npm's removal" '^purge -y -qq nodejs:amd64 npm:all$'
    if [ -s "$work/dpkg-status" ] || [ -e "$work/bin/npm" ]; then
        fail "npm was left installed: $(cat "$work/dpkg-status")"
    fi
fi

plan="clima: installing 10 Debian packages (1.3 MB to download), for the tests"
run none "$work/out"
expect "an install" 0 "$plan
clima: installing, 80 %
clima: installing, 100 %
clima: packages installed"
# The plan and its size come from apt's simulation and its list of downloads, for each step;
# the lists are brought up to date before the install, which keeps a changed configuration
# file as it is.
calls=$(awk '{ verb = ""; for (i = 1; i <= NF; i++) if ($i ~ /^(build-dep|satisfy|update)$/) verb = $i; print $1, verb }' "$work/calls" | tr '\n' ';')
[ "$calls" = "-s build-dep;-s satisfy;--print-uris build-dep;--print-uris satisfy;update update;-s build-dep;-s satisfy;-y build-dep;-y satisfy;" ] \
    || fail "apt-get's calls: $(cat "$work/calls")"
[ "$(grep -c -- '^-y .*--force-confold' "$work/calls")" -eq 2 ] || fail "the install may ask about a changed configuration file: $(cat "$work/calls")"

run lists "$work/out"
expect "no lists yet" 0 "clima: apt has no list of packages that holds them yet: updating apt's lists first
$plan
clima: installing, 80 %
clima: installing, 100 %
clima: packages installed"

run update "$work/out"
expect "update fails" 1 "$plan
clima: apt-get update failed: W: Failed to fetch http://deb.example.org/debian/dists/bookworm/InRelease  Could not connect to deb.example.org:80 (192.0.2.7). - connect (111: Connection refused); check the network and the sources in /etc/apt"

run hang "$work/out" CLIMA_APT_UPDATE_SECONDS=1
expect "update never answers" 1 "$plan
clima: apt-get update had no answer in 1 s from http://deb.example.org/debian/; check the network and the proxy"

run plan "$work/out"
expect "the plan fails" 1 "clima: apt has no list of packages that holds them yet: updating apt's lists first
clima: apt-get cannot install the packages for the tests: E: Unable to locate package qt6-base-dev"

run install "$work/out"
log="$work/src/build/setup-apt.log"
expect "dpkg fails" 1 "$plan
clima: installing, 16 %
clima: apt-get could not install the packages: dpkg: error processing package nginx-common (--configure): end of file on stdin at conffile prompt; apt's whole log is in $log"
grep -q '^E: Sub-process /usr/bin/dpkg returned an error code (1)$' "$log" || fail "apt's log is not kept whole in $log"

# The plan comes first, then sudo's question.
run password "$work/out"
expect "sudo wants a password" 1 "$plan
clima: installing packages needs root: sudo asks for a password, and there is no terminal to type it in; run scripts/setup in a terminal, or as root"
! grep -q -e '^update' -e '^-y ' "$work/calls" || fail "apt-get was called without root: $(cat "$work/calls")"
echo "setup_script: $passed passed, 0 failed"
