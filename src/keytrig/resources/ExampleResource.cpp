/*
 * Holds the fixed table of example presets and hands it out as a read-only span, in menu order.
 */
#include "keytrig/resources/ExampleResource.h"

#include <array>

#include "keytrig/resources/CommandIds.h"

namespace keytrig::resources {

namespace {
// An entry's position decides its command id, so inserting one shifts the ids of those after it.
// The mnemonics F, S and A differ so that each key picks one item.
constexpr std::array kExamplePresets{
    ExamplePreset{"four-on-the-floor.preset", "Four on the Floor",
                  "&Four on the Floor (Keys 36 to 47)",
                  "A drum kit at 120 BPM, one part on each of the keys 36 to 47; hold several "
                  "together\nFour on the Floor"},
    ExamplePreset{"filter-and-pitch-sweeps.preset", "Filter and Pitch Sweeps",
                  "Filter and Pitch &Sweeps (Keys 48 to 55)",
                  "Filter, pitch and pan swept across 16 steps at 120 BPM, on the keys 48 to "
                  "55\nSweeps"},
    ExamplePreset{"audio-in-gate.preset", "Audio In Gate", "&Audio In Gate (Keys 60 to 67)",
                  "Gate patterns for the sampler's audio input at 120 BPM, on the keys 60 to "
                  "67\nAudio In Gate"},
};
// Every entry needs an id of its own within the reserved command range.
static_assert(kExamplePresets.size() <= static_cast<std::size_t>(kExampleCommands.Count()));
}  // namespace

std::span<const ExamplePreset> ExamplePresets() {
    return kExamplePresets;
}

}  // namespace keytrig::resources
