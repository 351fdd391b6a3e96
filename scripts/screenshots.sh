#!/usr/bin/env bash
# Makes every picture of docs/images again: the main window, the About box, the three
# editing dialogs, the Wire Load window and the Pattern Editor (on key 55 of an example),
# each opened through its command under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
./screenshot.sh main-window
./screenshot.sh --commands 57664 --window "About Keytrig" about-box
./screenshot.sh --commands 34551 --window "Key Settings" key-settings
./screenshot.sh --commands 34552 --window "Set All Key's Values" set-all
./screenshot.sh --commands 33109 --window "Random Generator" random-generator
./screenshot.sh --commands 34601 --window "Wire Load" wire-load
./screenshot.sh --commands 34621,34602 --window "Pattern Editor" --keys "alt+k 5 5" \
    --screen 1920x1080 pattern-editor
