/*
 * Turns the engine's running loss counts into text. LeftOutReport::Next compares each count with
 * the one remembered from the previous call and speaks only of those that grew, while
 * LeftOutCounts keeps no state and lists them whatever their value.
 */
#include "keytrig/engine/tick/LeftOutReport.h"

#include "keytrig/engine/Engine.h"

namespace keytrig::engine {

namespace {
std::string Number(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Counted(uint64_t count, const char* one, const char* many) {
    return Number(count, one, many) + " left out";
}
}  // namespace

std::string LeftOutReport::Next(const Engine& engine) {
    const uint64_t steps = engine.StepsLeftOut();
    const uint64_t notes = engine.InputLeftOut();
    std::string text;
    // Growth only triggers the message; the number shown is the whole count. Going from 30 to 37
    // reports 37 steps, not 7.
    if (steps > steps_) {
        text = "Midi Out could not keep up: " + Counted(steps, "step", "steps");
    }
    if (notes > notes_) {
        // The separator appears only after earlier text. The std::string is needed because two
        // plain character pointers cannot be added.
        text += (text.empty() ? "" : "; ") + std::string("Midi In could not keep up: ") +
                Counted(notes, "note", "notes");
    }
    const midi::MidiOutput::LostPeriods lost = engine.OutputPeriodsLost();
    // Only more lost periods trigger this part. Two periods with no steps give "JACK lost 2
    // periods (no step was written into them)".
    if (lost.periods > periods_) {
        text += (text.empty() ? "" : "; ") + std::string("JACK lost ") +
                Number(lost.periods, "period", "periods") +
                (lost.steps == 0
                     ? std::string(lost.periods == 1 ? " (no step was written into it)"
                                                     : " (no step was written into them)")
                     : ": " + Number(lost.steps, "step", "steps") + " may not have arrived");
    }
    // Stored even when a count fell, so after a restart from 37 to 0 a later 2 is reported again.
    steps_ = steps;
    notes_ = notes;
    periods_ = lost.periods;
    return text;
}

std::string LeftOutCounts(const Engine& engine) {
    const midi::MidiOutput::LostPeriods lost = engine.OutputPeriodsLost();
    std::string counts = "steps left out " + std::to_string(engine.StepsLeftOut()) +
                         "  notes left out " + std::to_string(engine.InputLeftOut()) +
                         "  periods lost " + std::to_string(lost.periods) +
                         "  steps in lost periods " + std::to_string(lost.steps);
    if (engine.clockRuntime.shownMode == model::ClockModeValue(model::ClockMode::Follow)) {
        counts +=
            "  clock pulses ignored " +
            std::to_string(engine.clockRuntime.shownPulsesIgnored.load(std::memory_order_relaxed));
    }
    return counts;
}

}  // namespace keytrig::engine
