#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keytrig/engine/offline/TimedMessage.h"

namespace keytrig::test {

// A reader for what the writer promises, written apart from both the writer and the
// program's reader: one header, one track, full status bytes, tempo and end-of-track.
struct WrittenFile {
    int format = -1, tracks = -1, division = -1;
    uint32_t tempo = 0;
    int64_t tempoTick = -1;
    int64_t endTick = -1;
    std::vector<engine::TimedMessage> messages;  // ms = absolute tick
};

// Parses the file, reporting with EXPECT what breaks the writer's promises.
WrittenFile ReadWrittenMidiFile(const std::vector<uint8_t>& bytes);

// Event text lines as written ("<ms> <status> <data1> <data2>", two lower-case digits a
// byte), parsed with sscanf rather than the program's parser.
std::vector<engine::TimedMessage> ParseTextLines(const std::string& text);

}  // namespace keytrig::test
