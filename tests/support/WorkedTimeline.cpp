/*
 * Tabulates what one key should send, and how its loop count should stand, at given milliseconds
 * under several pattern modes. The table is built on the first call and handed out by const
 * reference, so callers share one copy.
 */
#include "WorkedTimeline.h"

#include "ExpectedSteps.h"

namespace keytrig::test {

using namespace model;

const std::vector<TimelineCase>& WorkedTimelineCases() {
    static const std::map<int, std::vector<Input>> kDownUp = {{0, {{0x90, 1, 100}}},
                                                              {1000, {{0x80, 1, 0}}}};
    // Steps start 150 apart with the first and third on, so a loop lasts 600 and the key sends at
    // 0, 300, 600 and 900. The count rises as the fourth step starts, at 450, not at 600. In
    // LoopUntilPressedAgain the release and the zero-velocity note-on at 1000 leave it playing;
    // the press at 1300 stops it before the send due at 1500. In the last case a step's note ends
    // 150 after it began, but the release at 1000 cuts short the one begun at 900.
    static const std::vector<TimelineCase> cases = {
        TimelineCase{"LoopWhileHeld",
                     1,
                     PatternMode::LoopWhileHeld,
                     kDownUp,
                     {{0, {PlayedDefaultStep(1), 0}},
                      {150, {{}, 0}},
                      {300, {PlayedDefaultStep(1), 0}},
                      {450, {{}, 1}},
                      {600, {PlayedDefaultStep(1), 1}},
                      {900, {PlayedDefaultStep(1), 1}},
                      {1000, {{}, 0}}},
                     1700},
        TimelineCase{
            "PlayOnceWhileHeld",
            1,
            PatternMode::PlayOnceWhileHeld,
            kDownUp,
            {{0, {PlayedDefaultStep(1), 0}}, {300, {PlayedDefaultStep(1), 0}}, {450, {{}, 0}}},
            1700},
        TimelineCase{
            "LoopUntilPressedAgain",
            1,
            PatternMode::LoopUntilPressedAgain,
            {{0, {{0x90, 1, 100}}}, {1000, {{0x80, 1, 0}, {0x90, 1, 0}}}, {1300, {{0x90, 1, 90}}}},
            {{0, {PlayedDefaultStep(1), 0}},
             {300, {PlayedDefaultStep(1), 0}},
             {450, {{}, 1}},
             {600, {PlayedDefaultStep(1), 1}},
             {900, {PlayedDefaultStep(1), 1}},
             {1050, {{}, 2}},
             {1200, {PlayedDefaultStep(1), 2}}},
            1900},
        TimelineCase{"AudioInOnOffOnOffAndNoteOffAtKeyUp",
                     0,
                     PatternMode::LoopWhileHeld,
                     {{0, {{0x90, 0, 100}}}, {1000, {{0x90, 0, 0}}}},
                     {{0, {PlayedDefaultStep(0), {}}},
                      {150, {NoteOff(45), {}}},
                      {300, {PlayedDefaultStep(0), {}}},
                      {450, {NoteOff(45), {}}},
                      {600, {PlayedDefaultStep(0), {}}},
                      {750, {NoteOff(45), {}}},
                      {900, {PlayedDefaultStep(0), {}}},
                      {1000, {NoteOff(45), {}}}},
                     1700},
    };
    return cases;
}

// GoogleTest finds this by argument-dependent lookup and shows the name in place of a byte dump.
void PrintTo(const TimelineCase& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace keytrig::test
