#include "keytrig/engine/tick/LeftOutReport.h"

#include "keytrig/engine/Engine.h"

namespace keytrig::engine {

namespace {
std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many) + " left out";
}
}  // namespace

std::string LeftOutReport::Next(const Engine& engine) {
    const uint64_t steps = engine.StepsLeftOut();
    const uint64_t notes = engine.InputLeftOut();
    std::string text;
    if (steps > steps_) {
        text = "Midi Out could not keep up: " + Counted(steps, "step", "steps");
    }
    if (notes > notes_) {
        text += (text.empty() ? "" : "; ") + std::string("Midi In could not keep up: ") +
                Counted(notes, "note", "notes");
    }
    steps_ = steps;
    notes_ = notes;
    return text;
}

std::string LeftOutCounts(const Engine& engine) {
    return "steps left out " + std::to_string(engine.StepsLeftOut()) + "  notes left out " +
           std::to_string(engine.InputLeftOut());
}

}  // namespace keytrig::engine
