#!/bin/sh
# install_tree.sh BUILD SOURCE: installs into a new prefix, checks the tree and the
# desktop entry, starts the installed program as a menu would and as a terminal user would,
# from another folder, then uninstalls with the build's uninstall target and finds nothing left
# below the prefix but folders: none of the program's own, and every one that was there before
# (bin/ and share/man/, as a system's /usr/local has them).
# Then the README's commands as two people run them from one build: an install into a stand-in
# for /usr/local, another user's install elsewhere (as nobody, where the test runs as root and
# may mount; as the same user otherwise), the uninstall; the stand-in keeps its folders and
# that first install.
set -eu
build=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d)
prefix=$work/prefix
# The build's own record of its last install is put back afterwards.
restore() {
    if [ -f "$work/install_manifest.txt" ]; then
        mv -f "$work/install_manifest.txt" "$build/install_manifest.txt"
    else
        rm -f "$build/install_manifest.txt"
    fi
    rm -rf "$work"
}
trap restore EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
[ ! -f "$build/install_manifest.txt" ] || cp -f "$build/install_manifest.txt" "$work/"
fail() { echo "install_tree: $*" >&2; exit 1; }
# install PREFIX [COMMAND…]: the build installed into PREFIX, as COMMAND runs it; cmake's own
# words where it fails.
install() {
    to=$1
    shift
    "$@" cmake --install "$build" --prefix "$to" >"$work/install.log" 2>&1 \
        || fail "the install into $to failed: $(cat "$work/install.log")"
}
uninstall() {
    cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 \
        || fail "the uninstall failed: $(cat "$work/uninstall.log")"
}
folders() { (cd "$1" && find . -mindepth 1 \( -type d -o -type l \) | LC_ALL=C sort | tr '\n' ' '); }

mkdir -p "$prefix/bin" "$prefix/share/man"
touch "$work/installing"
install "$prefix"

expected="bin/clima
libexec/clima/clima
libexec/clima/clima-desktop-proxy
libexec/clima/clima-sample-service
share/applications/clima.desktop
$(cd "$source/pict" && for file in *.png icon.ico; do echo "share/clima/pict/$file"; done)
share/icons/hicolor/16x16/apps/clima.png
share/icons/hicolor/256x256/apps/clima.png
share/icons/hicolor/32x32/apps/clima.png
share/icons/hicolor/48x48/apps/clima.png
share/man/man1/clima.1
share/man/pt_BR/man1/clima.1
share/metainfo/clima.metainfo.xml"
expected=$(echo "$expected" | sed '/^$/d' | LC_ALL=C sort)
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed tree:
$actual"
for file in "$source"/pict/*.png; do
    cmp -s "$file" "$prefix/share/clima/pict/${file##*/}" || fail "${file##*/} differs"
done
desktop-file-validate "$prefix/share/applications/clima.desktop" || fail "desktop entry does not validate"
# The manual pages name the folders of this install.
for page in "$prefix/share/man/man1/clima.1" "$prefix/share/man/pt_BR/man1/clima.1"; do
    if ! grep -qF "$prefix/libexec/clima/clima-sample-service" "$page" || grep -q '/usr/' "$page"; then
        fail "the manual page $page names other folders"
    fi
done
# man reads both without a warning, the Portuguese one with its accents.
if command -v man >/dev/null; then
    for page in "$prefix/share/man/man1/clima.1" "$prefix/share/man/pt_BR/man1/clima.1"; do
        warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man warns of $page: $warnings"
    done
    LC_ALL=C.UTF-8 man -E UTF-8 -l "$prefix/share/man/pt_BR/man1/clima.1" 2>/dev/null \
        | grep -qF 'Cidade não localizada.' || fail "the Portuguese manual page reads without its accents"
fi
grep -qx "Exec=$prefix/bin/clima" "$prefix/share/applications/clima.desktop" || fail "Exec= is not bin/clima"
# Nothing of the install's own in the build but CMake's record of it.
wrote=$(find "$build" -newer "$work/installing" \( -name 'install_*.txt' ! -name install_manifest.txt \
    -o -path "$build/*/install" \) -print)
[ -z "$wrote" ] || fail "the install wrote into the build: $wrote"

"$source/tests/desktop_entry_start.sh" "$prefix/share/applications/clima.desktop" "$prefix/libexec/clima/clima-sample-service"

uninstall
[ -d "$prefix" ] || fail "the uninstall removed the prefix"
left=$(cd "$prefix" && find . -mindepth 1 ! -type d)
[ -z "$left" ] || fail "files left after uninstall: $left"
left=$(folders "$prefix")
case " $left" in
    *" ./bin "*" ./share/man "*) ;;
    *) fail "the uninstall removed a folder it did not make: $left" ;;
esac
case "$left" in
    *clima*) fail "the program's own folders left after uninstall: $left" ;;
esac

# A stand-in for Debian's /usr/local, with its folders and its man -> share/man.
local=$work/usr-local
mkdir -p "$local/bin" "$local/etc" "$local/games" "$local/include" "$local/lib" "$local/sbin" \
    "$local/share/man" "$local/src"
ln -s share/man "$local/man"
before=$(folders "$local")
install "$local"
other=$work/elsewhere
mkdir "$other"
if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
    # The build as nobody's own, in a mount of this test's: nobody installs over the first
    # install's record, root's; root uninstalls. The build itself stays as it is.
    chmod 755 "$work"
    chown nobody "$other"
    mkdir "$work/upper" "$work/overlay"
    # shellcheck disable=SC2016 # the inner shell's expansions
    CLIMA_WORK=$work CLIMA_BUILD=$build CLIMA_OTHER=$other unshare --mount sh -c '
        set -eu
        mount -t overlay overlay -o "lowerdir=$CLIMA_BUILD,upperdir=$CLIMA_WORK/upper,workdir=$CLIMA_WORK/overlay" "$CLIMA_BUILD"
        chown nobody "$CLIMA_BUILD"
        setpriv --reuid nobody --regid nogroup --clear-groups \
            cmake --install "$CLIMA_BUILD" --prefix "$CLIMA_OTHER" >"$CLIMA_WORK/other.log" 2>&1 \
            || { echo "nobody'"'"'s install failed: $(cat "$CLIMA_WORK/other.log")"; exit 1; }
        cmake --build "$CLIMA_BUILD" --target uninstall >"$CLIMA_WORK/uninstall.log" 2>&1 \
            || { echo "the uninstall failed: $(cat "$CLIMA_WORK/uninstall.log")"; exit 1; }
    ' >"$work/sequence.log" 2>&1 || fail "$(cat "$work/sequence.log")"
    who="nobody"
else
    install "$other"
    uninstall
    who="the same user (nobody needs root and a mount of its own)"
fi
after=$(folders "$local")
for folder in $before; do
    case " $after" in
        *" $folder "*) ;;
        *) fail "after an install there, $who's install elsewhere and the uninstall, $folder is gone from /usr/local: $after" ;;
    esac
done
[ -d "$local/man/man1" ] || fail "/usr/local/man leads nowhere"
if [ ! -x "$local/bin/clima" ] || [ ! -f "$local/share/clima/pict/sol.png" ]; then
    fail "the uninstall of $who's install removed the first install's files"
fi
[ -z "$(cd "$other" && find . ! -type d)" ] || fail "$who's install left files: $(cd "$other" && find . ! -type d)"
echo "install_tree: 2 passed, 0 failed"
