#!/usr/bin/env bash
# The core's structural rules, checked on the sources and on the built archives:
# - PortMidi's headers only in the PortMidi ports, the hold's queues and the PortTime
#   timer; JACK's only in the JACK ports; <iostream> nowhere in the core;
# - no writable data object in the core's archives outside MidiSystem and the temporary-
#   file registry (the compiler's exception-handling references aside).
# Usage: check-core-structure.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
failed=0

fail() {
    echo "$1" >&2
    failed=1
}

cd "$source_dir/src/keytrig"
while read -r file; do
    case "$file" in
        midi/portmidi/* | engine/tick/PmQueue.h | clock/PortTime.h) ;;
        *) fail "$file includes a PortMidi header" ;;
    esac
done < <(grep -rlE '#include <(portmidi|porttime)\.h>' . | sed 's|^\./||')
while read -r file; do
    case "$file" in
        midi/jack/*) ;;
        *) fail "$file includes a JACK header" ;;
    esac
done < <(grep -rlE '#include <jack/' . | sed 's|^\./||')
while read -r file; do
    fail "$file includes <iostream> in the core"
done < <(grep -rl '#include <iostream>' platform model midi clock engine io || true)

allowed='midiSystem|TemporaryFileRegistry|_GLOBAL__N_15slotsE|^DW\.ref\.'
for archive in libkeytrig_platform.a libkeytrig_model.a libkeytrig_midi_port.a \
    libkeytrig_midi_portmidi.a libkeytrig_midi_jack.a libkeytrig_midi_virtual.a \
    libkeytrig_clock.a libkeytrig_engine.a io/libkeytrig_io.a; do
    path="$build_dir/src/$archive"
    if [ ! -f "$path" ]; then
        fail "$path is missing"
        continue
    fi
    # Symbols (not section names) in writable data sections, thread-local ones too.
    while read -r symbol; do
        fail "$archive holds writable data: $symbol"
    done < <(objdump -t "$path" |
        awk '$0 ~ /[ \t]\.(data|bss|tdata|tbss)/ && $0 !~ /\.data\.rel\.ro/ && $NF !~ /^\./ {print $NF}' |
        grep -vE "$allowed" | sort -u || true)
done
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "the core keeps its state in objects, and its library headers in their folders"
