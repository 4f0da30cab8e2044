#!/bin/sh
# install_tree.sh BUILD SOURCE: installs into a new prefix, checks the tree and the
# desktop entry, starts the installed program as a menu would and as a terminal user would,
# from another folder, then uninstalls with the build's uninstall target and finds nothing left
# below the prefix but the folders that were there before (bin/ and share/man/, as a system's
# /usr/local has them).
set -eu
build=$(realpath "$1") source=$(realpath "$2")
prefix=$(mktemp -d)
saved=$(mktemp -d)
# The build's own record of its last install is put back afterwards.
restore() {
    for record in install_manifest.txt install_prefix.txt install_folders.txt; do
        if [ -f "$saved/$record" ]; then mv "$saved/$record" "$build/$record"; else rm -f "$build/$record"; fi
    done
    rm -rf "$prefix" "$saved"
}
trap restore EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
for record in install_manifest.txt install_prefix.txt install_folders.txt; do
    [ ! -f "$build/$record" ] || cp "$build/$record" "$saved/"
done
fail() { echo "install_tree: $*" >&2; exit 1; }

mkdir -p "$prefix/bin" "$prefix/share/man"
cmake --install "$build" --prefix "$prefix" >/dev/null 2>&1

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
share/metainfo/clima.metainfo.xml"
expected=$(echo "$expected" | sed '/^$/d' | LC_ALL=C sort)
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed tree:
$actual"
for file in "$source"/pict/*.png; do
    cmp -s "$file" "$prefix/share/clima/pict/${file##*/}" || fail "${file##*/} differs"
done
desktop-file-validate "$prefix/share/applications/clima.desktop" || fail "desktop entry does not validate"
# The manual page names the folders of this install.
grep -qF "$prefix/libexec/clima/clima-sample-service" "$prefix/share/man/man1/clima.1" \
    && ! grep -q '/usr/' "$prefix/share/man/man1/clima.1" || fail "the manual page names other folders"
grep -qx "Exec=$prefix/bin/clima" "$prefix/share/applications/clima.desktop" || fail "Exec= is not bin/clima"

"$source/tests/desktop_entry_start.sh" "$prefix/share/applications/clima.desktop" "$prefix/libexec/clima/clima-sample-service"

cmake --build "$build" --target uninstall >/dev/null
left=$(cd "$prefix" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./bin ./share ./share/man " ] || fail "left after uninstall: $left"
echo "install_tree: 1 passed, 0 failed"
