#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Keytrig need, and any further
# packages named as arguments, as root or through sudo. Does nothing when every package is
# already there.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libportmidi-dev libasound2-dev libsystemd-dev
    libjack-jackd2-dev jackd2 pipewire pipewire-jack
    nlohmann-json3-dev libcli11-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix
    qt6-base-dev qt6-qpa-plugins fonts-dejavu-core libx11-dev
    xvfb xauth imagemagick
    desktop-file-utils shared-mime-info libxml2-utils
    dbus-daemon rtkit
    dpkg-dev lintian appstream man-db help2man
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
# jackd2 asks whether to allow real-time priority; the tests run it without.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
