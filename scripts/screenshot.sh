#!/usr/bin/env bash
# Runs Keytrig under Xvfb and writes a picture of one of its windows to
# docs/images/NAME.png (default: main-window, the main window after start-up).
#
#   scripts/screenshot.sh [--commands IDS] [--window TITLE] [--keys KEYS] [--screen WxH] [NAME]
#
# --commands: command ids, separated by commas, that the program carries out once its
#             main window is shown (for example 57664 opens the About box).
# --window:   the caption of the window to capture (default "Untitled - Keytrig").
# --keys:     keys typed into that window before the capture, as xdotool names them
#             (for example "alt+k 5 5" chooses key 55 in the Pattern Editor).
# --screen:   the size of the virtual screen (default 1280x800).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

commands=""
window="Untitled - Keytrig"
keys=""
screen=1280x800
while [ $# -gt 0 ]; do
    case $1 in
        --commands) commands=$2; shift 2 ;;
        --window) window=$2; shift 2 ;;
        --keys) keys=$2; shift 2 ;;
        --screen) screen=$2; shift 2 ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
name=${1:-main-window}

scripts/install-deps.sh x11-utils imagemagick xdotool
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target keytrig keytrig_examples

mkdir -p docs/images
export KEYTRIG_BIN="$root/build/release/src/app/keytrig" KEYTRIG_SHOT="$root/docs/images/$name.png"
export KEYTRIG_START_COMMANDS="$commands" KEYTRIG_SHOT_WINDOW="$window" KEYTRIG_SHOT_KEYS="$keys"
export KEYTRIG_INSTANCE_SOCKET=""  # never hand over to a Keytrig that is already running
xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
    set -euo pipefail
    log=$(mktemp)
    KEYTRIG_FIRST_PAINT_MARKER=painted QT_QPA_PLATFORM=xcb "$KEYTRIG_BIN" >"$log" 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null; rm -f $log" EXIT
    for _ in $(seq 100); do
        grep -q painted "$log" && xwininfo -name "$KEYTRIG_SHOT_WINDOW" >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 0.5  # let the window finish painting after it first appeared
    if [ -n "$KEYTRIG_SHOT_KEYS" ]; then
        xdotool search --name "^$KEYTRIG_SHOT_WINDOW\$" windowfocus --sync key --delay 100 $KEYTRIG_SHOT_KEYS
        sleep 0.5
    fi
    geometry=$(xwininfo -name "$KEYTRIG_SHOT_WINDOW" |
        awk "/Absolute upper-left X/ {x=\$4} /Absolute upper-left Y/ {y=\$4}
             /Width:/ {w=\$2} /Height:/ {h=\$2} END {print w \"x\" h \"+\" x \"+\" y}")
    import -window root -crop "$geometry" +repage "$KEYTRIG_SHOT"
'
echo "Wrote docs/images/$name.png"
