#!/usr/bin/env bash
# The core compiles for another system: every .cpp and .h of the model, the port interface,
# the virtual ports and the system's port list, the clock, the engine, the file formats and
# the command-line tool passes mingw-w64's syntax check, and so do the platform layer's
# headers; its .cpp files are the POSIX side, and the JACK and PortMidi backends are
# exempt. A header is checked through a file that includes only it. mingw gets only the
# libraries these files include (CLI11 and nlohmann-json, header-only, and PortMidi's
# headers), linked into a folder of their own: it must not search /usr/include.
# Usage: check-mingw-syntax.sh SOURCE_DIR VERSION
# Exits with 77 (skipped) where the compiler is missing.
set -euo pipefail
source_dir=$1
version=$2
compiler=x86_64-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null; then
    echo "$compiler is missing (Debian's g++-mingw-w64-x86-64-posix)"
    exit 77
fi

libraries=$(mktemp -d)
trap 'rm -rf "$libraries"' EXIT
for header in CLI nlohmann portmidi.h porttime.h; do
    if [ ! -e "/usr/include/$header" ]; then
        echo "/usr/include/$header is missing" >&2
        exit 1
    fi
    ln -s "/usr/include/$header" "$libraries/$header"
done

cd "$source_dir/src"
covered=(model platform midi/port midi/virtual midi/system clock engine io cli)
files=()
while read -r file; do
    case "$file" in
        keytrig/platform/*.cpp) ;;
        *) files+=("$file") ;;
    esac
done < <(for folder in "${covered[@]}"; do
    find "keytrig/$folder" -name '*.cpp' -o -name '*.h'
done | sort)
if [ ${#files[@]} -eq 0 ]; then
    echo "no files found under $source_dir/src" >&2
    exit 1
fi

export compiler libraries version
check_one() {
    local file=$1 output
    local flags=(-std=c++20 -fsyntax-only "-DKEYTRIG_VERSION=\"$version\"" -I. -isystem "$libraries")
    if [[ $file == *.h ]]; then
        output=$(printf '#include "%s"\n' "$file" | "$compiler" "${flags[@]}" -x c++ - 2>&1)
    else
        output=$("$compiler" "${flags[@]}" "$file" 2>&1)
    fi || {
        printf '%s does not compile with %s:\n%s\n' "$file" "$compiler" "$output"
        return 1
    }
}
export -f check_one
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'check_one "$1"' _; then
    exit 1
fi
echo "${#files[@]} files of the core compile with $compiler"
