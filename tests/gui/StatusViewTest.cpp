/*
 * Checks the text the status view shows, its place and its ink, mostly without drawing anything. A
 * test starts from a snapshot of default settings, changes the fields it is about and compares the
 * draw list built from it. That list has a fixed order, twelve entries for devices, pattern and
 * the key heading and then the hints or the playing keys, so tests reach entries by index. The
 * last test paints a real engine's state into an image and measures pixels, to tie the list's rows
 * and columns to the screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"
#include "keytrig/ui/KeytrigView.h"
#include "keytrig/ui/StatusSnapshot.h"
#include "keytrig/ui/StatusViewLayout.h"

namespace keytrig::test {

using namespace model;
using namespace ui;

namespace {

using enum StatusColumn;
constexpr StatusInk kBand = StatusInk::WhiteOnBlack;
constexpr StatusInk kBelow = StatusInk::BlackOnWhite;

// Steps are stored from 0, so 0 and 63 are shown as 1 and 64, while the two channels are stored as
// shown. The fields left out, such as the clock's and whether a device is chosen, keep their
// defaults.
StatusSnapshot Defaults() {
    StatusSnapshot s{std::string(kNoInDeviceText),
                     std::string(kNoOutDeviceText),
                     1,
                     1,
                     ModeValue(PatternMode::LoopWhileHeld),
                     0,
                     63,
                     {}};
    for (int k = 0; k < kKeyCount; ++k) {
        // Active flag, part and tempo: no key plays, and the parts repeat in turn over the keys.
        s.keys[k] = {0, k % kPartCount, 100};
    }
    return s;
}

// The key rows only: everything after ":::Keys That Are Turned On:::".
std::vector<StatusText> KeyRows(const StatusSnapshot& s) {
    // Skips the twelve fixed entries. With no key playing the rest would be the hints, so callers
    // turn at least one key on.
    std::vector<StatusText> list = StatusViewDrawList(s);
    return {list.begin() + 12, list.end()};
}

TEST(StatusViewLayoutTest, DefaultsWithNoDeviceAndNoKeyPlaying) {
    const std::vector<StatusText> expected{
        {":::MIDI IN:::", "", 0, Left, kBand},
        {"DEVICE: ", "No Midi In Device Is Selected", 1, Left, kBand},
        {"CHANNEL: ", "1", 2, Left, kBand},
        {":::MIDI OUT:::", "", 0, Right, kBand},
        {"DEVICE: ", "No Midi Out Device Is Selected", 1, Right, kBand},
        {"CHANNEL: ", "1", 2, Right, kBand},
        {":::PATTERN SETTINGS:::", "", 4, Left, kBand},
        {"Start Step: ", "1", 5, Left, kBand},
        {"End Step: ", "64", 6, Left, kBand},
        {"Pattern Length: ", "64", 7, Left, kBand},
        {"Pattern Mode: ", "Loop While Key Is Pressed Down", 8, Left, kBand},
        {":::Keys That Are Turned On:::", "", 11, Left, kBelow},
        {"To begin, choose a device under Midi In and one under Midi Out,", "", 13, Left,
         StatusInk::HintOnWhite},
        {"then File > Open Example and play the keys it names on the Midi In device.", "", 14, Left,
         StatusInk::HintOnWhite},
    };
    EXPECT_EQ(StatusViewDrawList(Defaults()), expected);
}

// What to do first while no key plays: choose both devices, then play a key; the hint goes
// once a key plays.
TEST(StatusViewLayoutTest, AnEmptyListSaysWhatToDoFirst) {
    struct Case {
        bool in, out;
        int active;
        std::vector<std::string> hints;
    };
    const Case cases[] = {
        {false, true, 0, {std::string(kChooseDevicesHint), std::string(kOpenExampleHint)}},
        {true, false, 0, {std::string(kChooseDevicesHint), std::string(kOpenExampleHint)}},
        {true, true, 0, {std::string(kPlayAKeyHint)}},
        {false, false, 1, {}},
    };
    // Key 7 stands for any playing key. In the last case no device is chosen either, which shows
    // that a playing key alone is enough to remove the hints.
    for (const Case& c : cases) {
        StatusSnapshot s = Defaults();
        s.inDeviceChosen = c.in;
        s.outDeviceChosen = c.out;
        s.keys[7].active = c.active;
        std::vector<std::string> hints;
        for (const StatusText& text : StatusViewDrawList(s)) {
            if (text.ink == StatusInk::HintOnWhite) {
                hints.push_back(text.label);
            }
        }
        EXPECT_EQ(hints, c.hints) << c.in << c.out << c.active;
    }
}

// Under a clock a key plays bpm / 120 times the clock's tempo; its row keeps its own text.
TEST(StatusViewLayoutTest, UnderAClockAKeysRowNamesTheTempoItReallyPlays) {
    // `tempoMilli` is in thousandths of a BPM: 139'960 is 139.96 BPM, and a key at 100 then plays
    // 139.96 * 100 / 120 = 116.63, shown as 116.6.
    struct Case {
        int32_t clockMode, tempoMilli, bpm;
        const char* value;
    };
    const Case cases[] = {
        {2, 140'000, 120, "   :::   Plays 140.0 BPM On The Clock"},
        {1, 120'000, 60, "   :::   Plays 60.0 BPM On The Clock"},
        {2, 139'960, 100, "   :::   Plays 116.6 BPM On The Clock"},
        {1, 120'000, 0, "   :::   Plays 120.0 BPM On The Clock"},  // 0 plays as 120
        {2, 0, 120, "   :::   Waits For The Clock's Tempo"},
        {0, 140'000, 120, ""},  // Free: the key's own tempo is what plays
    };
    for (const Case& c : cases) {
        StatusSnapshot s = Defaults();
        s.clockMode = c.clockMode;
        s.clockTempoMilli = c.tempoMilli;
        s.keys[60] = {1, 1, c.bpm};
        const std::vector<StatusText> list = StatusViewDrawList(s);
        // Key 60 is the only one playing, so the last entry is the second text of its row, the one
        // that carries the clock's tempo as its value.
        const StatusText& row = list.back();
        // The label keeps the stored tempo even where another one plays: a key stored with 0 reads
        // "at 0 BPM" beside "Plays 120.0 BPM".
        EXPECT_EQ(row.label, "   :::   Sending a Pattern That Plays Part 1 at " +
                                 std::to_string(c.bpm) + " BPM");
        EXPECT_EQ(row.value, c.value) << c.clockMode << " " << c.tempoMilli << " " << c.bpm;
    }
}

TEST(StatusViewLayoutTest, PatternRowsFollowTheSettings) {
    struct Case {
        int32_t start, end, mode;
        const char *startText, *endText, *length, *modeText;
    };
    // Both ends count towards the length: steps 2 to 5 are shown as 3 and 6 and give 5 - 2 + 1 =
    // 4, and a pattern of one step has length 1. Mode 3 matches no pattern mode and must still
    // give a text.
    const Case cases[] = {
        {7, 7, ModeValue(PatternMode::LoopUntilPressedAgain), "8", "8", "1",
         "Loop Until Key Is Pressed Again"},
        {0, 63, ModeValue(PatternMode::PlayOnceWhileHeld), "1", "64", "64",
         "Play Once As Long As Key Is Held Down"},
        {2, 5, 3, "3", "6", "4", "No Loop Mode Is Selected"},
    };
    for (const Case& c : cases) {
        StatusSnapshot s = Defaults();
        s.startStep = c.start;
        s.endStep = c.end;
        s.patternMode = c.mode;
        s.midiInChannel = 16;
        // An ampersand marks a shortcut letter in many Qt texts; here it has to come through
        // unchanged.
        s.outDeviceText = "Out & About";
        const std::vector<StatusText> list = StatusViewDrawList(s);
        EXPECT_EQ(list[7].value, c.startText);
        EXPECT_EQ(list[8].value, c.endText);
        EXPECT_EQ(list[9].value, c.length);
        EXPECT_EQ(list[10].value, c.modeText);
        EXPECT_EQ(list[2].value, "16");
        EXPECT_EQ(list[4].value, "Out & About");
    }
}

TEST(StatusViewLayoutTest, PlayingKeysTakeRowsFrom13InKeyOrder) {
    StatusSnapshot s = Defaults();
    // Set out of order on purpose: key 5 must still come first. Key 60 between them takes no row
    // and leaves no gap, so key 100 follows on row 14.
    s.keys[100] = {1, 6, 120};
    s.keys[5] = {1, 10, 100};
    s.keys[60] = {2, 1, 100};  // not exactly 1: no row
    const std::vector<StatusText> expected{
        {"Key Number   5  (Note  F0)", "", 13, Left, kBelow},
        {"   :::   Sending a Pattern That Plays The Slice Part at 100 BPM", "", 13, KeyTail,
         kBelow},
        {"Key Number 100  (Note  E8)", "", 14, Left, kBelow},
        {"   :::   Sending a Pattern That Plays Part 6A at 120 BPM", "", 14, KeyTail, kBelow},
    };
    EXPECT_EQ(KeyRows(s), expected);
}

// The octave is key / 12 with nothing subtracted, so key 60 is C5 and key 127 is G10 (127 / 12 =
// 10, remainder 7). The number is padded to three places, and C and C# have one space after "Note"
// where the other notes tested have two. Parts outside the known range, -1 and 42 here, read "No
// Part" instead of failing.
TEST(StatusViewLayoutTest, KeyTextsUseTheirPitchClassFormatAndOctaveKeyOver12) {
    struct Case {
        int key, part;
        const char *left, *part_text;
    };
    const Case cases[] = {
        {60, 0, "Key Number  60  (Note C5)", "The Audio In Part"},
        {127, 42, "Key Number 127  (Note  G10)", "No Part"},
        {0, -1, "Key Number   0  (Note C0)", "No Part"},
        {13, 3, "Key Number  13  (Note C#1)", "Part 3"},
        {119, 9, "Key Number 119  (Note  B9)", "Part 7B"},
    };
    for (const Case& c : cases) {
        StatusSnapshot s = Defaults();
        s.keys[c.key] = {1, c.part, 95};
        const std::vector<StatusText> rows = KeyRows(s);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].label, c.left);
        EXPECT_EQ(rows[1].label, std::string("   :::   Sending a Pattern That Plays ") +
                                     c.part_text + " at 95 BPM");
    }
}

TEST(StatusViewLayoutTest, AllKeysPlayingFillRows13To140) {
    StatusSnapshot s = Defaults();
    for (auto& key : s.keys) {
        key.active = 1;
    }
    const std::vector<StatusText> rows = KeyRows(s);
    // 128 keys with two texts each make 256 entries but only 128 rows, 13 to 13 + 127 = 140.
    ASSERT_EQ(rows.size(), 256u);
    EXPECT_EQ(rows.front().row, 13);
    EXPECT_EQ(rows.back().row, 140);
    EXPECT_EQ(rows.back().label, "   :::   Sending a Pattern That Plays Part 6A at 100 BPM");
}

TEST(StatusViewLayoutTest, ColumnsSitAtZeroHalfTheWidthAndTheWidestKeyText) {
    // Half an odd width is rounded down, 801 / 2 = 400. The third argument is the width of the
    // widest key text, and only the key tail column uses it.
    EXPECT_EQ(StatusColumnX(Left, 801, 170), 0);
    EXPECT_EQ(StatusColumnX(Right, 801, 170), 400);
    EXPECT_EQ(StatusColumnX(Right, 800, 170), 400);
    EXPECT_EQ(StatusColumnX(KeyTail, 801, 170), 170);
}

// The leftmost x in rows [top, bottom) whose pixel is white, searching from `from`.
int FirstWhiteX(const QImage& image, int from, int top, int bottom) {
    // Goes column by column, so the first hit is the leftmost. Only pure white counts, which
    // passes over the grey edges of smoothed letters; -1 means there is none.
    for (int x = from; x < image.width(); ++x) {
        for (int y = top; y < bottom; ++y) {
            if (image.pixelColor(x, y) == Qt::white) {
                return x;
            }
        }
    }
    return -1;
}

TEST(StatusViewPaintTest, BandIsTenLinesHighAndTheRightColumnStartsAtHalfTheWidth) {
    const OwnEngine own;
    SetDefaultSettings(own.engine->model);
    constexpr int kWidth = 901;
    constexpr int kHeight = 400;
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const int h = metrics.height();

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Gray is a colour the view does not use here, so pixels it left alone can be told from its
    // black band.
    image.fill(Qt::gray);
    {
        // The inner scope ends the painter, and with it the drawing, before pixels are read.
        QPainter painter(&image);
        painter.setFont(font);
        CKeytrigView::OnDraw(painter, kWidth, *own.engine);
    }
    // Measured in the last pixel column, clear of the texts. The band covers y = 0 to 10 * h - 1,
    // and below it the gray shows that OnDraw fills no background there.
    EXPECT_EQ(image.pixelColor(kWidth - 1, 10 * h - 1), Qt::black);
    EXPECT_EQ(image.pixelColor(kWidth - 1, 10 * h), Qt::gray) << "the band ends at 10 lines";
    EXPECT_EQ(image.pixelColor(kWidth - 1, 0), Qt::black);

    // Where ":::MIDI OUT:::" shows its first white pixel when drawn at x = 0.
    QImage alone(kWidth, h, QImage::Format_RGB32);
    alone.fill(Qt::black);
    {
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(0, metrics.ascent(), QStringLiteral(":::MIDI OUT:::"));
    }
    // The gap between the point a text is drawn at and its first white pixel. It depends on the
    // font, so it is measured and added to the expected column.
    const int bearing = FirstWhiteX(alone, 0, 0, h);
    ASSERT_GE(bearing, 0);
    // The search for the right column has to start beyond the left one's white letters. The end is
    // estimated from the "Out" wording, a little longer than the "In" text really drawn there, and
    // the assertion makes sure that the search still starts left of the middle.
    const int leftTextsEnd = FirstWhiteX(image, 0, 0, 3 * h) +
                             metrics.horizontalAdvance("DEVICE: No Midi Out Device Is Selected");
    ASSERT_LT(leftTextsEnd, kWidth / 2);
    // For a width of 901 the column starts at 450, so the first white pixel lies at 450 plus the
    // gap.
    EXPECT_EQ(FirstWhiteX(image, leftTextsEnd, 0, h), kWidth / 2 + bearing);
}

}  // namespace

}  // namespace keytrig::test
