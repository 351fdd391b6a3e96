/*
 * Compares each key's state with the one kept from the last call and words the differences; the
 * kept states start as not playing, so the first call reports just the keys that are already
 * playing.
 */
#include "keytrig/cli/PlayingKeys.h"

#include "keytrig/model/KeySettings.h"
#include "keytrig/model/StatusTexts.h"

namespace keytrig::cli {

using namespace model;

std::vector<std::string> PlayingKeys::Update(const Model& model) {
    std::vector<std::string> lines;
    for (int k = 0; k < kKeyCount; ++k) {
        const KeySetting& key = model.keySettings[k];
        const bool playing = key.active == 1;
        if (playing == playing_[static_cast<std::size_t>(k)]) {
            continue;
        }
        playing_[static_cast<std::size_t>(k)] = playing;
        std::string line = KeyText(k).data();
        line += playing ? PatternText(key.part, key.bpm).data() : "   :::   Stopped";
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace keytrig::cli
