#!/usr/bin/env bash
# Installs a build tree into a temporary prefix, as `cmake --install` does for a user, and
# checks the desktop integration: the program, its .desktop file, the MIME type of
# *.preset with its description and icon, the icons 128 and 129 in the hicolor theme,
# scalable and at each pixel size, and the example presets.
#
#   check-desktop-integration.sh BUILD-TREE SOURCE-TREE
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
own=$(mktemp -d)
trap 'rm -rf "$prefix" "$own"' EXIT
source "$source/tests/support/own-environment.sh"
own_environment "$own"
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

# The width and height a PNG file's header gives, as "WxH".
png_size() {
    local bytes
    read -r -a bytes <<<"$(od -An -tu1 -j16 -N8 "$1")"
    echo "$(((bytes[0] << 24) + (bytes[1] << 16) + (bytes[2] << 8) + bytes[3]))x$(((bytes[4] << 24) + (bytes[5] << 16) + (bytes[6] << 8) + bytes[7]))"
}

hicolor=$share/icons/hicolor
for size in 16 32 48 64 128 256; do
    theme=$hicolor/${size}x${size}
    for icon in "apps/keytrig.png keytrig-$size.png 128" \
        "mimetypes/application-x-keytrig-document.png preset-$size.png 129"; do
        read -r installed drawn id <<<"$icon"
        cmp -s "$theme/$installed" "$source/src/keytrig/resources/icons/$drawn" ||
            fail "the $size px $installed is not icon $id"
        [ "$(png_size "$theme/$installed")" = "${size}x${size}" ] ||
            fail "$theme/$installed is $(png_size "$theme/$installed") pixels, not ${size}x${size}"
    done
done
for icon in "apps/keytrig.svg keytrig.svg" \
    "mimetypes/application-x-keytrig-document.svg preset.svg"; do
    read -r installed drawn <<<"$icon"
    cmp -s "$hicolor/scalable/$installed" "$source/src/keytrig/resources/icons/$drawn" ||
        fail "the scalable $installed is not $drawn"
    xmllint --noout "$hicolor/scalable/$installed" || fail "$installed is not well-formed"
done
examples=$share/keytrig/examples
for built in "$build"/src/app/examples/*.preset; do
    cmp -s "$built" "$examples/$(basename "$built")" ||
        fail "the example $(basename "$built") is not installed in $examples"
done
[ "$(ls "$examples")" = "$(ls "$build/src/app/examples")" ] ||
    fail "$examples holds other files than the examples built: $(ls "$examples")"

echo "Desktop integration installed and checked under $prefix"
