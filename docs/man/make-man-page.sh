#!/usr/bin/env bash
# Writes a program's compressed manual page with help2man: the options from the program's
# own --help and --version, the other sections from the include file, and for keytrig-cli
# every subcommand's options as well.
#
#   make-man-page.sh PROGRAM INCLUDE.h2m OUTPUT.1.gz
set -euo pipefail
program=$1
include=$2
output=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The window program prints its help without a display; keytrig-cli wraps its help at 80
# columns, as the page is the same wherever it is made.
export QT_QPA_PLATFORM=offscreen
unset COLUMNS

# help2man orders the sections it does not know as the include files name them: the
# commands come first.
includes=()
if [ "$(basename "$program")" = keytrig-cli ]; then
    "$here/cli-commands-section.sh" "$program" >"$work/commands.h2m"
    includes+=(--include "$work/commands.h2m")
fi
includes+=(--include "$include")
help2man --no-info "${includes[@]}" --output "$work/page.1" "$program"
gzip -9n <"$work/page.1" >"$output.tmp"
mv "$output.tmp" "$output"
