/*
 * Writes timed MIDI messages with SmfWriter and reads them back to prove that neither times nor
 * bytes change. Messages go in through Add in time order and Finish then closes the track at a
 * given end time. One test feeds a render to the file writer and the text writer at once and
 * compares the results; the others check exact bytes, escaped clock messages, gaps too long for
 * one delta time, and refusals. A refusal is remembered: later Adds fail too, and Finish reports
 * the first error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "IndependentMidiReader.h"
#include "WorkedTimeline.h"
#include "keytrig/engine/offline/Renderer.h"
#include "keytrig/io/EventText.h"
#include "keytrig/io/SmfReader.h"
#include "keytrig/io/SmfWriter.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

namespace {

using Bytes = std::vector<uint8_t>;

// The streams hold char, which may be signed; converting to uint8_t keeps the bit pattern, so a
// status such as 0x90 compares as 0x90 and not as a negative number.
Bytes BytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Hands each message of one render to both writers, so that any difference between the outputs
// comes from the writing and not from two separate renders.
class BothWriters final : public TimedMessageSink {
  public:
    BothWriters(std::ostream& midi, std::ostream& text) : smf(midi), lines(text) {}
    bool Add(int64_t ms, midi::MessageWord message) override {
        // The file writer goes first, and && stops there if it refuses: the text then lacks that
        // message too, and the false result tells the caller of the sink.
        return smf.Add(ms, message) && lines.Add(ms, message);
    }
    // Left public because Add does not complete either output; the test calls Finish on each once
    // the render is over.
    SmfWriter smf;
    EventTextWriter lines;
};

// A render written as a MIDI file and as text: the file's ticks are the text's
// milliseconds, message for message.
TEST(SmfWriterTest, RenderedFileTicksEqualTheTextMilliseconds) {
    const auto model = std::make_unique<Model>();
    SetDefaultSettings(*model);
    const TimelineCase& c = WorkedTimelineCases()[2];  // loops on past the key up
    // The default settings switch on a single step per key, so the timeline's second sounding step
    // has to be switched on here.
    model->keySettings[c.key].steps[ParamIndex(StepParam::StepOn)][kTimelineSecondOnStep] = 1;
    std::vector<TimedMessage> input;
    // Inputs that share a millisecond are added in their listed order, which keeps the list in
    // time order for the render.
    for (const auto& [ms, inputs] : c.inputs) {
        for (const Input& i : inputs) {
            input.push_back({ms, midi::MakeMessage(i.status, i.key, i.velocity)});
        }
    }
    RenderOptions options;
    options.patternMode = ModeValue(c.mode);
    options.endStep = kTimelineEndStep;
    constexpr int64_t kDuration = 3000;

    std::stringstream midi;
    std::ostringstream text;
    BothWriters writers(midi, text);
    const Result<RenderSummary> summary = Render(*model, input, options, kDuration, writers);
    ASSERT_TRUE(summary) << summary.error();
    // The file gets the render's length as its end time, since the last message may come earlier
    // than 3000 ms; the end tick is compared with it below.
    ASSERT_TRUE(writers.smf.Finish(kDuration));
    ASSERT_TRUE(writers.lines.Finish());

    const Bytes bytes = BytesOf(midi.str());
    const WrittenFile file = ReadWrittenMidiFile(bytes);
    EXPECT_EQ(file.format, 0);
    EXPECT_EQ(file.tracks, 1);
    // 1000 ticks to a quarter note and 1,000,000 microseconds to a quarter note make one tick
    // exactly one millisecond, so ticks and milliseconds can be compared without conversion.
    EXPECT_EQ(file.division, 1000);
    EXPECT_EQ(file.tempo, 1'000'000u);
    EXPECT_EQ(file.tempoTick, 0);
    EXPECT_EQ(file.endTick, kDuration);
    const std::vector<TimedMessage> lines = ParseTextLines(text.str());
    // Comparing the two outputs alone would not notice a message missing from both, so the count
    // is also held against the renderer's own.
    EXPECT_EQ(lines.size(), summary->messages);
    EXPECT_EQ(file.messages, lines);

    const Result<SmfSequence> back = ReadSmf(bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(ToTimedMessages(*back), lines) << "the program's own reader agrees";
}

// Pins the layout byte by byte. Delta times are in groups of seven bits, high group first, with
// the top bit set on all but the last byte: 300 - 5 = 295 = 2 * 128 + 39 gives 82 27, and 1000 -
// 300 = 700 = 5 * 128 + 60 gives 85 3C. The C5 and DF messages take one data byte, so their unused
// third byte must not reach the file.
TEST(SmfWriterTest, WritesTheExactBytes) {
    std::stringstream out;
    SmfWriter writer(out);
    ASSERT_TRUE(writer.Add(0, midi::MakeMessage(0x90, 0x3C, 0x7F)));
    ASSERT_TRUE(writer.Add(5, midi::MakeMessage(0xC5, 0x05, 0x00)));
    ASSERT_TRUE(writer.Add(300, midi::MakeMessage(0x80, 0x3C, 0x40)));
    ASSERT_TRUE(writer.Add(300, midi::MakeMessage(0xDF, 0x11, 0x00)));
    ASSERT_TRUE(writer.Finish(1000));
    const Bytes expected = {
        'M',  'T',  'h',  'd',  0,    0,    0,    6,
        0,    0,    0,    1,    0x03, 0xE8,            // format 0, 1 track, 1000
        'M',  'T',  'r',  'k',  0,    0,    0,    27,  // 27 track bytes
        0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,      // 1,000,000 µs
        0x00, 0x90, 0x3C, 0x7F,                        //
        0x05, 0xC5, 0x05,                              // one data byte
        0x82, 0x27, 0x80, 0x3C, 0x40,                  // delta 295
        0x00, 0xDF, 0x11,                              //
        0x85, 0x3C, 0xFF, 0x2F, 0x00,                  // end at 1000: delta 700
    };
    EXPECT_EQ(BytesOf(out.str()), expected);
}

// Clock messages go in as escapes, and the reader gives them back.
TEST(SmfWriterTest, ClockMessagesRoundTripAsEscapes) {
    std::stringstream out;
    SmfWriter writer(out);
    // Two messages share time 0, so the round trip also shows that equal times keep their order.
    // The last one, F2, carries two data bytes, where the other clock messages carry none.
    const std::vector<TimedMessage> messages = {{0, midi::MakeMessage(0xFA, 0, 0)},
                                                {0, midi::MakeMessage(0xF8, 0, 0)},
                                                {20, midi::MakeMessage(0x90, 0x3C, 0x7F)},
                                                {21, midi::MakeMessage(0xFC, 0, 0)},
                                                {30, midi::MakeMessage(0xF2, 0x10, 0x01)}};
    for (const TimedMessage& m : messages) {
        ASSERT_TRUE(writer.Add(m.ms, m.message));
    }
    ASSERT_TRUE(writer.Finish(100));
    const std::string bytes = out.str();
    // Delta 0, the escape F7, a length of 1, then the message byte FA. The explicit count of 4 is
    // needed because the leading zero byte would otherwise end the literal.
    EXPECT_NE(bytes.find(std::string("\x00\xF7\x01\xFA", 4)), std::string::npos);
    const Result<SmfSequence> back = ReadSmf(BytesOf(bytes));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(ToTimedMessages(*back), messages);
}

// A gap longer than one delta time holds (0x0FFFFFFF ticks) is written as a chain of deltas
// joined by empty text events, which the reader passes over: the times come back exactly.
TEST(SmfWriterTest, GapsLongerThanADeltaTimeReadBack) {
    constexpr int64_t kMaxDelta = 0x0FFF'FFFF;
    const std::vector<TimedMessage> messages = {
        {kMaxDelta, midi::MakeMessage(0x90, 1, 100)},        // fits one delta: no chain
        {2 * kMaxDelta + 1, midi::MakeMessage(0x80, 1, 0)},  // one chained delta, then 1
        {5 * kMaxDelta + 7, midi::MakeMessage(0xC0, 3, 0)},  // three, then 6
    };
    // The gap from the last message is 2 * kMaxDelta - 4, so the end of the track needs a chained
    // delta just as a message does.
    const int64_t endMs = 7 * kMaxDelta + 3;  // one, then kMaxDelta - 4
    std::stringstream out;
    SmfWriter writer(out);
    for (const TimedMessage& m : messages) {
        ASSERT_TRUE(writer.Add(m.ms, m.message));
    }
    // The streamed part is evaluated only if the assertion fails, so the second Finish is not
    // called on a track that closed properly.
    ASSERT_TRUE(writer.Finish(endMs)) << writer.Finish().error();

    const std::string bytes = out.str();
    // FF FF FF 7F is the largest delta time, and FF 01 00 is a text event of length zero. The
    // count of 7 keeps the final zero byte in the search string.
    const std::string emptyText("\xFF\xFF\xFF\x7F\xFF\x01\x00", 7);
    std::size_t chained = 0;
    for (std::size_t at = bytes.find(emptyText); at != std::string::npos;
         at = bytes.find(emptyText, at + 1)) {
        ++chained;
    }
    // One link before the second message, three before the third and one before the end; the first
    // message's delta is just as large but leads straight to the note, so it does not match.
    EXPECT_EQ(chained, 1u + 3u + 1u);

    const Result<SmfSequence> read =
        ReadSmf({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(ToTimedMessages(*read), messages);
    const WrittenFile file = ReadWrittenMidiFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(file.endTick, endMs);
}

// A stream buffer that takes bytes but cannot seek, like a pipe.
class PipeBuffer final : public std::streambuf {
  protected:
    // Returning anything but eof reports success. The seek functions are left as std::streambuf
    // has them, and those always fail, so writing works here and positioning does not.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Each case follows a valid message at 10 ms. The first goes back in time to 5 ms; the rest stay
// at 10 ms, which is allowed, so that the message itself is what gets refused.
TEST(SmfWriterTest, RefusesWhatItCannotWrite) {
    struct Case {
        int64_t ms;
        midi::MessageWord message;
        std::string error;
    };
    const std::vector<Case> cases = {
        {5, midi::MakeMessage(0x90, 1, 1), "message at 5 ms after one at 10 ms"},
        {10, midi::MakeMessage(0xF1, 0, 0), "status f1 is not a channel message"},
        {10, midi::MakeMessage(0xF2, 0x80, 0), "song position 80 00 has a data byte above 7f"},
        {10, midi::MakeMessage(0x3C, 0, 0), "status 3c is not a channel message"},
        {10, midi::MakeMessage(0x90, 0x80, 0), "message 90 80 00 has a data byte above 7f"},
        {10, midi::MakeMessage(0xB0, 0x07, 0xFF), "message b0 07 ff has a data byte above 7f"},
    };
    for (const Case& c : cases) {
        std::stringstream out;
        SmfWriter writer(out);
        ASSERT_TRUE(writer.Add(10, midi::MakeMessage(0x90, 1, 1)));
        EXPECT_FALSE(writer.Add(c.ms, c.message));
        // This message would be fine by itself; it is refused because the writer has already
        // failed, and Finish must still give the earlier error.
        EXPECT_FALSE(writer.Add(20, midi::MakeMessage(0x90, 1, 1))) << "the first failure stays";
        EXPECT_EQ(writer.Finish().error(), c.error);
    }

    PipeBuffer pipe;
    std::ostream unseekable(&pipe);
    SmfWriter writer(unseekable);
    // An output without positions is refused at the first message already, not just when the track
    // is closed.
    EXPECT_FALSE(writer.Add(0, midi::MakeMessage(0x90, 1, 1)));
    EXPECT_EQ(writer.Finish().error(),
              "the output cannot be written to a position (it is not a seekable file)");
}

}  // namespace

}  // namespace keytrig::test
