/*
 * Renders a finished wire load report as an aligned text table with closing sentences, or as JSON.
 * Both forms walk the keys in order, turn 0-based steps into 1-based ones and add each key's clock
 * bytes to its message bytes. The loads, times and verdicts are taken from the report; only
 * shares, sums and the burst's cable time are worked out here.
 */
#include "keytrig/io/WireReportFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "keytrig/model/NumberText.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::io {

using namespace model;
using namespace engine;

namespace {

// Equal ends are valid and mean a single step.
bool ValidRange(int32_t startStep, int32_t endStep) {
    return IsStep(startStep) && IsStep(endStep) && startStep <= endStep;
}

std::string Thousands(long long number) {
    return WithThousands(std::to_string(number));
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// 6055.68 -> "6,055.68"
std::string FixedThousands(double value, int decimals) {
    return WithThousands(Fixed(value, decimals));
}

// The name table is indexed only after IsPart accepts the number; otherwise the number itself is
// shown, as in "none (-1)".
std::string PartCell(int32_t part) {
    return IsPart(part) ? std::string(kPartNames[static_cast<std::size_t>(part)])
                        : "none (" + std::to_string(part) + ")";
}

// For JSON: without the noise of binary fractions (0.32 * 138 is 44.160000000000004).
double Rounded(double value) {
    // Keeps six decimals: 44.160000000000004 becomes 44160000 after scaling and rounding, then
    // 44.16.
    return std::round(value * 1e6) / 1e6;
}

// A fraction, not a percentage: 44.16 ms of a 100 ms step is 0.4416. A step length of 0 gives 0
// rather than a division by zero.
double Share(double wireMs, double stepMs) {
    return stepMs > 0 ? wireMs / stepMs : 0;
}

// The same 0.4416 reads "44.2 %" here. Without a step length the cell is "-", so that it is not
// taken for a load of nothing.
std::string ShareCell(double wireMs, double stepMs) {
    return stepMs > 0 ? Fixed(100 * Share(wireMs, stepMs), 1) + " %" : "-";
}

// Under a clock: where the step lengths come from (nothing under Free).
std::string ClockLine(const WireClock& clock) {
    // A tempo of 0 or less stands for no clock; the JSON form tests the same value.
    if (clock.bpm <= 0) {
        return "";
    }
    std::string line = std::string("Under ") +
                       (clock.following ? "Follow MIDI Clock at the last tempo followed, "
                                        : "the Internal clock at ") +
                       Fixed(clock.bpm, 1) +
                       " BPM: a step lasts 720 / bpm clock pulses (ms/step rounded down)";
    line += clock.sendClock ? "; the clock's pulses, one byte each, count in its bytes.\n" : ".\n";
    return line;
}

// Columns two spaces apart, each as wide as its widest cell; the part column (1) is
// aligned left, the numbers right.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
    // The first row sets the number of columns: there must be one, and no later row may be longer,
    // or widths is read past its end.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // In a column 5 wide, "138" gets two spaces, put before a number and after a part
            // name.
            const std::string pad(widths[c] - row[c].size(), ' ');
            line += c == 0 ? "" : "  ";
            line += c == 1 ? row[c] + pad : pad + row[c];
        }
        // For a line of spaces alone the search gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

// Rounded down for display only: 107.9 shows as 107, while the share is taken from the exact
// length and so may differ slightly from what the printed columns give.
long long StepMsCell(const KeyWireLoad& key) {
    return static_cast<long long>(std::floor(key.stepMs));
}

std::string KeyList(const std::vector<int>& keys) {
    std::string list;
    for (int key : keys) {
        list += (list.empty() ? "" : ", ") + std::to_string(key);
    }
    return list;
}

}  // namespace

// An invalid step range changes only the opening sentence; the table, the list of late keys and
// the burst are still printed from the report.
std::string FormatWireReportText(const WireReport& report, int32_t startStep, int32_t endStep) {
    std::string out = "Wire load on a 5-pin MIDI cable (3,125 bytes a second, 320 µs a byte), ";
    // The range 0 to 15 is printed as "steps 1 to 16".
    if (ValidRange(startStep, endStep)) {
        out +=
            "steps " + std::to_string(startStep + 1) + " to " + std::to_string(endStep + 1) + ".\n";
    } else {
        out += "no steps: the preset's step range (startStep " + std::to_string(startStep) +
               ", endStep " + std::to_string(endStep) + ", 0-based) holds none.\n";
    }
    out +=
        "Per key its heaviest step under the send flags; rs: with running status (a repeated "
        "status byte left out).\n";
    // The clock line ends its own line or is empty, so this newline leaves one blank line before
    // the table either way.
    out += ClockLine(report.clock) + "\n";

    // These headings fix the 13 columns; a cell added to the rows below needs its heading here, at
    // the same place.
    std::vector<std::vector<std::string>> rows = {{"key", "part", "bpm", "ms/step", "step",
                                                   "messages", "bytes", "wire ms", "share",
                                                   "rs bytes", "rs wire ms", "rs share", "fits"}};
    for (int k = 0; k < kKeyCount; ++k) {
        const KeyWireLoad& key = report.keys[static_cast<std::size_t>(k)];
        // A negative heaviestStep means the key has none and prints "-". The clock bytes go into
        // both byte counts, as clock pulses take cable time with or without running status.
        rows.push_back({std::to_string(k), PartCell(key.part), std::to_string(key.bpm),
                        std::to_string(StepMsCell(key)),
                        key.heaviestStep >= 0 ? std::to_string(key.heaviestStep + 1) : "-",
                        std::to_string(key.heaviest.messages),
                        std::to_string(key.heaviest.bytes + key.clockBytes), Fixed(key.wireMs, 2),
                        ShareCell(key.wireMs, key.stepMs),
                        std::to_string(key.heaviest.runningStatusBytes + key.clockBytes),
                        Fixed(key.runningStatusWireMs, 2),
                        ShareCell(key.runningStatusWireMs, key.stepMs), key.fits ? "yes" : "NO"});
    }
    out += Table(rows);

    out +=
        "\nKeys whose heaviest step does not fit its step length on the cable (their steps "
        "drift behind and smear): ";
    const std::size_t late = report.keysThatDoNotFit.size();
    out += late == 0
               ? "none.\n"
               : Thousands(static_cast<long long>(late)) + (late == 1 ? " key: " : " keys: ") +
                     KeyList(report.keysThatDoNotFit) + ".\n";
    const StepLoad& burst = report.worstBurst;
    // The cable time comes straight from the byte count: 18,924 bytes at 320 µs each are 6,055.68
    // ms. Unlike in the table, no clock bytes are added to the burst here.
    out += "Worst tick, every key due at once: " + Thousands(burst.messages) + " messages, " +
           Thousands(burst.bytes) + " bytes (" + Thousands(burst.runningStatusBytes) +
           " with running status), " + FixedThousands(burst.bytes * kWireMsPerByte, 2) +
           " ms on the cable (" + FixedThousands(burst.runningStatusBytes * kWireMsPerByte, 2) +
           " ms with running status).\n";
    // The report's flag decides the wording, and the excess is a plain difference, so the flag
    // must be set only when the bytes exceed the buffer.
    if (report.burstOverflowsBuffer) {
        out += "It overflows the " + Thousands(kAlsaOutputBufferBytes) +
               "-byte output buffer of the ALSA MIDI bridge by " +
               Thousands(burst.bytes - kAlsaOutputBufferBytes) +
               " bytes, which are dropped without an error.\n";
    } else {
        out += "It fits the " + Thousands(kAlsaOutputBufferBytes) +
               "-byte output buffer of the ALSA MIDI bridge.\n";
    }
    return out;
}

// The ordered JSON type writes fields in the order they are assigned, so moving an assignment
// changes the output. Missing values are null where the text form shows "-" or "none".
std::string FormatWireReportJson(const WireReport& report, int32_t startStep, int32_t endStep) {
    using nlohmann::ordered_json;
    ordered_json document;
    document["wireMsPerByte"] = kWireMsPerByte;
    document["outputBufferBytes"] = kAlsaOutputBufferBytes;
    // The whole object is left out when no clock sets the step lengths, so a reader must test for
    // it.
    if (report.clock.bpm > 0) {
        document["clock"] = {{"source", report.clock.following ? "follow" : "internal"},
                             {"bpm", Rounded(report.clock.bpm)},
                             {"sendClock", report.clock.sendClock}};
    }
    if (ValidRange(startStep, endStep)) {
        document["steps"] = {{"first", startStep + 1}, {"last", endStep + 1}};
    } else {
        document["steps"] = nullptr;
    }
    ordered_json keys = ordered_json::array();
    for (int k = 0; k < kKeyCount; ++k) {
        const KeyWireLoad& key = report.keys[static_cast<std::size_t>(k)];
        ordered_json entry;
        entry["key"] = k;
        entry["part"] = key.part;
        // The raw part number above is written even when it has no name, so an unknown part can
        // still be told apart.
        entry["partName"] = IsPart(key.part)
                                ? ordered_json(kPartNames[static_cast<std::size_t>(key.part)])
                                : ordered_json(nullptr);
        entry["bpm"] = key.bpm;
        entry["msPerStep"] = key.msPerStep;
        // These two appear only together with the clock object, while the byte counts below
        // include clockBytes in either case.
        if (report.clock.bpm > 0) {
            entry["stepMs"] = Rounded(key.stepMs);
            entry["clockBytes"] = key.clockBytes;
        }
        entry["heaviestStep"] =
            key.heaviestStep >= 0 ? ordered_json(key.heaviestStep + 1) : ordered_json(nullptr);
        entry["messages"] = key.heaviest.messages;
        entry["bytes"] = key.heaviest.bytes + key.clockBytes;
        entry["wireMs"] = Rounded(key.wireMs);
        // A fraction of the step, where the text form prints a percentage; above 1 the step takes
        // longer on the cable than it lasts.
        entry["shareOfStep"] = Rounded(Share(key.wireMs, key.stepMs));
        entry["runningStatusBytes"] = key.heaviest.runningStatusBytes + key.clockBytes;
        entry["runningStatusWireMs"] = Rounded(key.runningStatusWireMs);
        entry["runningStatusShareOfStep"] = Rounded(Share(key.runningStatusWireMs, key.stepMs));
        entry["fits"] = key.fits;
        keys.push_back(std::move(entry));
    }
    document["keys"] = std::move(keys);
    // With no late keys this is an empty array, not null.
    document["keysThatDoNotFit"] = report.keysThatDoNotFit;
    const StepLoad& burst = report.worstBurst;
    document["worstBurst"] = {
        {"messages", burst.messages},
        {"bytes", burst.bytes},
        {"runningStatusBytes", burst.runningStatusBytes},
        {"wireMs", Rounded(burst.bytes * kWireMsPerByte)},
        {"runningStatusWireMs", Rounded(burst.runningStatusBytes * kWireMsPerByte)},
        {"overflowsBuffer", report.burstOverflowsBuffer}};
    return document.dump(2) + "\n";
}

}  // namespace keytrig::io
