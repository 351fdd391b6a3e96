#!/usr/bin/env python3
"""Writes the example presets into src/keytrig/resources/examples as JSON, as `keytrig-cli dump`
writes a preset: the key settings of File New (pattern settings, send flags and trigger
notes included), with the keys of each example painted over them. Each example key plays a
bar of 16 steps four times across the 64 steps at 120 BPM, so that it sounds on every bar
with the default step range 1..64. The build turns each file into a .preset with
`keytrig-cli build`.

    scripts/make-examples.py [KEYTRIG-CLI]    (default: build/release/src/cli/keytrig-cli)
"""
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "resources", "examples")
CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release", "src", "cli",
                                                        "keytrig-cli")

PARTS = ["Audio In", "Part 1", "Part 2", "Part 3", "Part 4", "Part 5", "Part 6A", "Part 6B",
         "Part 7A", "Part 7B", "Slice"]
BPM = 120
STEPS = 64
BAR = 16


def bar(on_steps, **values):
    """A bar: the 1-based steps that are on, and per parameter either one value for every
    step or a list of 16, one a step."""
    return {"on": set(on_steps), "values": values}


def sweep(first, last):
    return [round(first + (last - first) * i / (BAR - 1)) for i in range(BAR)]


def triangle(low, high):
    half = BAR // 2
    up = [round(low + (high - low) * i / half) for i in range(half)]
    return up + [round(high - (high - low) * i / half) for i in range(half)]


def accents(strong, weak, every=4):
    return [strong if i % every == 0 else weak for i in range(BAR)]


def gate(pattern):
    """A bar of on (x) and off (.) steps."""
    assert len(pattern) == BAR, pattern
    return [i + 1 for i, c in enumerate(pattern) if c == "x"]


EVERY_STEP = range(1, BAR + 1)

# key: (part, bar)
EXAMPLES = {
    "four-on-the-floor": {
        36: ("Part 1", bar([1, 5, 9, 13])),
        37: ("Part 6A", bar([3, 7, 11, 15], Level=100)),
        38: ("Part 2", bar([5, 13])),
        39: ("Part 6B", bar([5, 13], Level=110)),
        40: ("Part 3", bar([5, 8, 13, 16], Level=[127 if s in (5, 13) else 60 for s in
                                                  range(1, BAR + 1)])),
        41: ("Part 4", bar([11, 12, 14], Level=110)),
        42: ("Part 7A", bar([1, 3, 5, 7, 9, 11, 13, 15], Level=accents(110, 80, 4))),
        43: ("Part 5", bar([10, 14, 15], Level=100)),
        44: ("Part 7A", bar(EVERY_STEP, Level=accents(120, 60, 2))),
        45: ("Part 1", bar([1, 9])),
        46: ("Part 7B", bar([3, 7, 11, 15], Level=100)),
        47: ("Slice", bar([1, 4, 7, 11, 14], Level=100)),
    },
    "filter-and-pitch-sweeps": {
        48: ("Part 1", bar(EVERY_STEP, Filter=sweep(0, 127))),
        49: ("Part 1", bar(EVERY_STEP, Filter=sweep(127, 0))),
        50: ("Part 2", bar(EVERY_STEP, Pitch=sweep(40, 88))),
        51: ("Part 2", bar(EVERY_STEP, Pitch=sweep(88, 40))),
        52: ("Slice", bar(EVERY_STEP, Pitch=triangle(52, 76))),
        53: ("Part 3", bar(EVERY_STEP, Pan=sweep(0, 127), Filter=sweep(32, 127))),
        54: ("Part 5", bar(EVERY_STEP, Filter=triangle(16, 127))),
        55: ("Part 7A", bar(EVERY_STEP, Filter=sweep(24, 127), Level=accents(127, 80, 4))),
    },
    "audio-in-gate": {
        60: ("Audio In", bar(gate("x.x.x.x.x.x.x.x."))),
        61: ("Audio In", bar(gate("xx..xx..xx..xx.."))),
        62: ("Audio In", bar(gate("xxxx....xxxx...."))),
        63: ("Audio In", bar(gate("x.xx.xx.x.xx.x.x"))),
        64: ("Audio In", bar(gate("xxx.xxx.xxx.xxx."), Level=accents(127, 100, 4))),
        65: ("Audio In", bar(gate("x...x...x...x..."))),
        66: ("Audio In", bar(gate("xx.xx.xx.xx.x.x."))),
        67: ("Audio In", bar(gate("x..x..x...x..x.."))),
    },
}


def run(*arguments, **kwargs):
    return subprocess.run([CLI, *arguments], check=True, stdout=subprocess.PIPE, **kwargs).stdout


def paint(key, part, pattern):
    key["part"] = PARTS.index(part)
    key["bpm"] = BPM
    key["msPerStep"] = 60000 // (4 * BPM)
    steps = key["steps"]
    steps["StepOn"] = [1 if s % BAR + 1 in pattern["on"] else 0 for s in range(STEPS)]
    for name, value in pattern["values"].items():
        per_step = value if isinstance(value, list) else [value] * BAR
        assert len(per_step) == BAR, name
        steps[name] = [per_step[s % BAR] for s in range(STEPS)]


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        empty = os.path.join(work, "new.preset")
        open(empty, "wb").close()
        defaults = run("dump", empty, stderr=subprocess.DEVNULL)  # an empty file: File New
        for name, keys in EXAMPLES.items():
            document = json.loads(defaults)
            for number, (part, pattern) in keys.items():
                paint(document["keys"][number], part, pattern)
            source = os.path.join(work, name + ".json")
            preset = os.path.join(work, name + ".preset")
            with open(source, "w") as out:
                json.dump(document, out)
            run("build", source, "-o", preset)
            with open(os.path.join(OUT, name + ".json"), "wb") as out:
                out.write(run("dump", preset))
            print("Wrote src/keytrig/resources/examples/%s.json" % name)


if __name__ == "__main__":
    main()
