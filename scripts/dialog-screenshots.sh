#!/usr/bin/env bash
# Pictures of the three editing dialogs for the docs: builds the screenshot tool, opens
# each dialog through its command on a virtual X display, and captures it with
# ImageMagick into docs/images/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target keytrig_dialog_screenshot
mkdir -p docs/images
for dialog in key-settings set-all random-generator; do
    xvfb-run -a -s '-screen 0 1280x800x24' \
        build/release/tests/gui/keytrig_dialog_screenshot "$dialog" "docs/images/$dialog.png"
    echo "docs/images/$dialog.png"
done
