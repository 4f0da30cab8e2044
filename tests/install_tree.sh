#!/bin/sh
# install_tree.sh BUILD SOURCE: installs into a new prefix, checks the tree and the desktop
# entry, starts the installed program as a menu would, then uninstalls and finds nothing left.
set -eu
build=$(realpath "$1") source=$(realpath "$2")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"; [ -f "$build/manifest.saved" ] && mv "$build/manifest.saved" "$build/install_manifest.txt" || true' EXIT
fail() { echo "install_tree: $*" >&2; exit 1; }

# The user's own install manifest is put back afterwards.
[ -f "$build/install_manifest.txt" ] && cp "$build/install_manifest.txt" "$build/manifest.saved"
cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/clima
bin/clima-sample-service
share/applications/clima.desktop
share/clima/pict/chuva.png
share/clima/pict/chuva@2x.png
share/clima/pict/erro.png
share/clima/pict/erro@2x.png
share/clima/pict/icon.ico
share/clima/pict/lua.png
share/clima/pict/lua@2x.png
share/clima/pict/neve.png
share/clima/pict/neve@2x.png
share/clima/pict/nuvem.png
share/clima/pict/nuvem@2x.png
share/clima/pict/sol.png
share/clima/pict/sol@2x.png
share/icons/hicolor/16x16/apps/clima.png
share/icons/hicolor/256x256/apps/clima.png
share/icons/hicolor/32x32/apps/clima.png
share/icons/hicolor/48x48/apps/clima.png"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed tree:
$actual"
for picture in chuva erro lua neve nuvem sol; do
    for file in "$picture.png" "$picture@2x.png"; do
        cmp -s "$source/pict/$file" "$prefix/share/clima/pict/$file" || fail "$file differs"
    done
done
desktop-file-validate "$prefix/share/applications/clima.desktop" || fail "desktop entry does not validate"
grep -qx "Path=$prefix/share/clima" "$prefix/share/applications/clima.desktop" || fail "Path= is not share/clima"

"$source/tests/desktop_entry_start.sh" "$prefix/share/applications/clima.desktop" "$prefix/bin/clima-sample-service"

cmake -DMANIFEST="$build/install_manifest.txt" -DPREFIX="$prefix" -P "$source/cmake/uninstall.cmake" >/dev/null
left=$(find "$prefix" -mindepth 1)
[ -z "$left" ] || fail "left after uninstall: $left"
echo "install_tree: 1 passed, 0 failed"
