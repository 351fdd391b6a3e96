#!/usr/bin/env bash
# Installs a build tree into a temporary prefix, as `cmake --install` does for a user, and
# checks the desktop integration: the program, its .desktop file, the MIME type of
# *.preset with its description and icon, and the icons 128 and 129 at 16 and 32 pixels.
#
#   check-desktop-integration.sh BUILD-TREE SOURCE-TREE
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
type=application/x-keytrig-document

[ -x "$prefix/bin/keytrig" ] || fail "no executable bin/keytrig"
"$prefix/bin/keytrig" --help | grep -q '^Usage: keytrig' || fail "the installed program does not start"

desktop=$share/applications/org.keytrig.Keytrig.desktop
desktop-file-validate "$desktop" || fail "the .desktop file does not validate"
for line in 'Exec=keytrig %f' 'Icon=keytrig' "MimeType=$type;" 'Type=Application'; do
    grep -qxF "$line" "$desktop" || fail "the .desktop file lacks the line $line"
done
grep -qxF "$type=org.keytrig.Keytrig.desktop;" "$share/applications/mimeinfo.cache" ||
    fail "the desktop database does not name Keytrig as the opener of $type"

xmllint --noout "$share/mime/packages/keytrig.xml" || fail "keytrig.xml is not well-formed"
grep -qxF "50:$type:*.preset" "$share/mime/globs2" || fail "*.preset is not $type"
grep -qF '<comment>Keytri Document</comment>' "$share/mime/$type.xml" ||
    fail "$type is not described as Keytri Document"
grep -qxF "$type:application-x-keytrig-document" "$share/mime/icons" ||
    fail "$type has not the document icon"

for size in 16 32; do
    theme=$share/icons/hicolor/${size}x${size}
    cmp -s "$theme/apps/keytrig.png" "$source/src/resources/icons/keytrig-$size.png" ||
        fail "the $size px application icon is not icon 128"
    cmp -s "$theme/mimetypes/application-x-keytrig-document.png" \
        "$source/src/resources/icons/preset-$size.png" ||
        fail "the $size px document icon is not icon 129"
done
echo "Desktop integration installed and checked under $prefix"
