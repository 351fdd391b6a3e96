#!/usr/bin/env bash
# Builds the Debian package from a build tree with scripts/package.sh, unpacks it and checks
# it as a package archive and a software centre would: the files under /usr, the control
# fields, both programs' --version (without a display), lintian, the AppStream metadata,
# the desktop entry and the manual pages. Exits 77 (skipped) where the Debian tools are missing.
#
#   check-package.sh BUILD-TREE SOURCE-TREE VERSION
set -euo pipefail
build=$1
source=$2
version=$3
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate man help2man; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: no $tool (scripts/install-deps.sh installs it)"
        exit 77
    }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # lintian runs as nobody when this runs as root
source "$source/tests/support/own-environment.sh"
own_environment "$work/env"
"$source/scripts/package.sh" --no-install "$build" "$work/package" >/dev/null
deb=$work/package/keytrig_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work/package")"

for field in "Package: keytrig" "Version: $version" "Section: sound" "Architecture: amd64"; do
    dpkg-deb --field "$deb" | grep -qxF "$field" || fail "the control file lacks $field"
done
depends=$(dpkg-deb --field "$deb" Depends)
for library in libportmidi0 libqt6widgets6 libc6; do
    [[ $depends == *"$library"* ]] || fail "Depends names no $library: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
expected="usr/bin/keytrig
usr/bin/keytrig-cli
usr/share/applications/org.keytrig.Keytrig.desktop
usr/share/doc/keytrig/changelog.gz
usr/share/doc/keytrig/copyright
usr/share/icons/hicolor/128x128/apps/keytrig.png
usr/share/icons/hicolor/128x128/mimetypes/application-x-keytrig-document.png
usr/share/icons/hicolor/16x16/apps/keytrig.png
usr/share/icons/hicolor/16x16/mimetypes/application-x-keytrig-document.png
usr/share/icons/hicolor/256x256/apps/keytrig.png
usr/share/icons/hicolor/256x256/mimetypes/application-x-keytrig-document.png
usr/share/icons/hicolor/32x32/apps/keytrig.png
usr/share/icons/hicolor/32x32/mimetypes/application-x-keytrig-document.png
usr/share/icons/hicolor/48x48/apps/keytrig.png
usr/share/icons/hicolor/48x48/mimetypes/application-x-keytrig-document.png
usr/share/icons/hicolor/64x64/apps/keytrig.png
usr/share/icons/hicolor/64x64/mimetypes/application-x-keytrig-document.png
usr/share/icons/hicolor/scalable/apps/keytrig.svg
usr/share/icons/hicolor/scalable/mimetypes/application-x-keytrig-document.svg
usr/share/keytrig/examples/audio-in-gate.preset
usr/share/keytrig/examples/filter-and-pitch-sweeps.preset
usr/share/keytrig/examples/four-on-the-floor.preset
usr/share/man/man1/keytrig-cli.1.gz
usr/share/man/man1/keytrig.1.gz
usr/share/metainfo/org.keytrig.Keytrig.metainfo.xml
usr/share/mime/packages/keytrig.xml"
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the files differ from the list:
$(diff <(echo "$expected") <(echo "$actual"))"

[ "$("$root/usr/bin/keytrig-cli" --version)" = "keytrig-cli $version" ] ||
    fail "keytrig-cli --version does not print keytrig-cli $version"
# Over SSH or in a package build there is no display: --version must not need one.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/keytrig" --version)" = \
    "keytrig $version" ] || fail "keytrig --version does not print keytrig $version without a display"

lintian_as=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    lintian_as=(setpriv --reuid=65534 --regid=65534 --clear-groups env "HOME=$work"
        "TMPDIR=$work")
fi
# From a folder the user nobody may enter (the checkout may be in a private one).
(cd "$work" && "${lintian_as[@]}" lintian --fail-on error --color never "$deb") \
    >"$work/lintian.txt" 2>&1 || {
    cat "$work/lintian.txt" >&2
    fail "lintian reports errors"
}
cat "$work/lintian.txt"

metainfo=$root/usr/share/metainfo/org.keytrig.Keytrig.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "the AppStream metadata does not validate"
grep -qF "<release version=\"$version\"" "$metainfo" ||
    fail "the AppStream metadata has no release $version"
desktop-file-validate "$root/usr/share/applications/org.keytrig.Keytrig.desktop" ||
    fail "the desktop entry does not validate"

# Each page renders without a warning, has the sections a user looks for, and names the
# options of its program (for keytrig-cli also those of the subcommands).
declare -A options=([keytrig]="--help --version --in --no-devices"
    [keytrig-cli]="--version --in --out --stats --performance --duration --json --output")
for page in keytrig keytrig-cli; do
    file=$root/usr/share/man/man1/$page.1.gz
    text=$(MANWIDTH=200 man --warnings -l "$file" 2>"$work/man-warnings.txt")
    [ ! -s "$work/man-warnings.txt" ] ||
        fail "man warns on $page(1): $(cat "$work/man-warnings.txt")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
        grep -qx "$section" <<<"$text" || fail "$page(1) has no section $section"
    done
    for option in ${options[$page]}; do
        grep -qE -- "(^|[ ,])$option( |,|$)" <<<"$text" || fail "$page(1) does not name $option"
    done
done
grep -qF 'keytrig-instance' <<<"$(man -l "$root/usr/share/man/man1/keytrig.1.gz")" ||
    fail "keytrig(1) does not name the instance socket"
echo "Package $(basename "$deb") built and checked"
