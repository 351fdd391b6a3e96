/*
 * Checks the text form of timed MIDI messages, one message per line, in both directions.
 * ParseEventText turns text into a list ordered by time, FormatEventLine gives the text of a
 * single message, and EventTextWriter has to put the same text on a stream in bulk. The tests play
 * these against each other, so a change to the line format has to reach the parser and the writer
 * together. Failures come back as values inside Result, which is why a test asserts success before
 * it dereferences one.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "keytrig/io/EventText.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

namespace {

TEST(EventTextTest, ParsesCommentsBlankLinesAndEveryByteSpelling) {
    const std::string text =
        "# a performance\n"
        "\n"
        "0 90 3c 64\n"
        "  0\t90  3C\t7f   # same time: file order\r\n"
        "   \t\n"
        "1500 0080 3c 0\n"
        "1500 b0 0 00#no space before the comment\n"
        "86400000 FF 00 7F";  // no newline at the end; a real-time message has no data bytes
    const Result<std::vector<TimedMessage>> events = ParseEventText(text);
    ASSERT_TRUE(events) << events.error();
    // Comparing whole vectors also pins the order: the two messages at time 0 differ only in their
    // last byte, 64 before 7f. Leading zeros and single digits are accepted, so 0080 reads as 80
    // and 0 as 00.
    EXPECT_EQ(*events, (std::vector<TimedMessage>{{0, midi::MakeMessage(0x90, 0x3C, 0x64)},
                                                  {0, midi::MakeMessage(0x90, 0x3C, 0x7F)},
                                                  {1500, midi::MakeMessage(0x80, 0x3C, 0)},
                                                  {1500, midi::MakeMessage(0xB0, 0, 0)},
                                                  {86'400'000, midi::MakeMessage(0xFF, 0, 0)}}));
    EXPECT_TRUE(ParseEventText("")) << "no events at all";
}

// A real-time line's data bytes are read and dropped, so that what is read is what the
// writer writes back.
TEST(EventTextTest, ReadsClockLinesWithTheStatusByteAlone) {
    // f2 is the contrast here: it lies below f8, so it is not a real-time message and keeps its
    // data bytes 10 and 01.
    const Result<std::vector<TimedMessage>> events =
        ParseEventText("1000 f8\n2000 FA # start\n2000 fb 00 00\n3000 fc 01 7f\n3000 f2 10 01\n");
    ASSERT_TRUE(events) << events.error();
    EXPECT_EQ(*events, (std::vector<TimedMessage>{{1000, midi::MakeMessage(0xF8, 0, 0)},
                                                  {2000, midi::MakeMessage(0xFA, 0, 0)},
                                                  {2000, midi::MakeMessage(0xFB, 0, 0)},
                                                  {3000, midi::MakeMessage(0xFC, 0, 0)},
                                                  {3000, midi::MakeMessage(0xF2, 0x10, 1)}}));
    EXPECT_EQ(FormatEventLine(1000, midi::MakeMessage(0xF8, 0, 0)), "1000 f8\n");
    EXPECT_EQ(FormatEventLine(3000, midi::MakeMessage(0xF2, 0x10, 1)), "3000 f2 10 01\n");
    const Result<std::vector<TimedMessage>> back = ParseEventText("0 f8 01 00\n");
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(FormatEventLine(back->front().ms, back->front().message), "0 f8\n");
}

TEST(EventTextTest, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        std::string text;
        // Only the start of the expected message; the loop compares that many characters, so a
        // case may stop before the end.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"0 90 3c", "line 1: expected <ms> <status> <data1> <data2>, found 3 fields"},
        {"# x\n\n0 90 3c 64 00", "line 3: expected <ms> <status> <data1> <data2>, found 5 fields"},
        {"1", "line 1: expected <ms> <status> <data1> <data2>, found 1 field"},
        {"-5 90 3c 64",
         "line 1: time '-5' is not a whole number of milliseconds from 0 to 1000000000000"},
        {"1.5 90 3c 64", "line 1: time '1.5' is not a whole number"},
        {"1000000000001 90 3c 64", "line 1: time '1000000000001' is not a whole number"},
        {"99999999999999999999999999 90 3c 64",
         "line 1: time '999999999999999999999999...' is not"},
        {"0 0x90 3c 64", "line 1: status '0x90' is not a hexadecimal byte (00 to ff)"},
        {"0 90 3g 64", "line 1: data1 '3g' is not a hexadecimal byte"},
        {"0 90 3c 100", "line 1: data2 '100' is not a hexadecimal byte"},
        {"0 90 3c \x01", "line 1: data2 with a character that is not printable is not"},
        {"0 7f 3c 64", "line 1: status '7f' is below 80, so it is not a status byte"},
        {"0 90 80 64", "line 1: data1 '80' is above 7f, so it is not a data byte"},
        {"0 90 3c ff", "line 1: data2 'ff' is above 7f, so it is not a data byte"},
        {"0 f8 00", "line 1: expected <ms> <status> for a real-time message, found 3 fields"},
        {"0 f2", "line 1: expected <ms> <status> <data1> <data2>, found 2 fields"},
        {"0 f8\n5 f2 80 00", "line 2: data1 '80' is above 7f, so it is not a data byte"},
        {"10 90 3c 64\n# back in time\n5 80 3c 00",
         "line 3: time 5 ms is before the previous event's 10 ms"},
    };
    for (const Case& c : cases) {
        const Result<std::vector<TimedMessage>> events = ParseEventText(c.text);
        ASSERT_FALSE(events) << c.text;
        // substr clamps its length, so an actual message shorter than the expected one fails the
        // comparison instead of throwing.
        EXPECT_EQ(events.error().substr(0, c.error.size()), c.error);
    }
}

TEST(EventTextTest, WritesTwoLowerCaseHexDigitsPerByte) {
    EXPECT_EQ(FormatEventLine(0, midi::MakeMessage(0x90, 0x3C, 0x64)), "0 90 3c 64\n");
    EXPECT_EQ(FormatEventLine(1'234'567, midi::MakeMessage(0xB0, 6, 0)), "1234567 b0 06 00\n");

    std::ostringstream out;
    EventTextWriter writer(out);
    std::string expected;
    for (int i = 0; i < 5000; ++i) {  // more than one buffer's worth
        // The remainders keep every byte in range, and the rising times satisfy the parser's order
        // check below. For i = 20 the line is "60 84 14 0c".
        const midi::MessageWord m = midi::MakeMessage(0x80 + i % 16, i % 128, (i * 7) % 128);
        ASSERT_TRUE(writer.Add(i * 3, m));
        expected += FormatEventLine(i * 3, m);
    }
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(out.str(), expected);

    const Result<std::vector<TimedMessage>> back = ParseEventText(out.str());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->size(), 5000u);
    // The last pass, i = 4999, gives time 14997 and bytes 87 07 31.
    EXPECT_EQ(back->back(), (TimedMessage{4999 * 3, midi::MakeMessage(0x80 + 4999 % 16, 4999 % 128,
                                                                      (4999 * 7) % 128)}));
}

TEST(EventTextTest, FailedStreamIsReported) {
    std::ostringstream out;
    // With badbit set beforehand, insertions fail without throwing, as stream exceptions are off
    // by default. Add's result is ignored because the test requires the failure from Finish.
    out.setstate(std::ios::badbit);
    EventTextWriter writer(out);
    writer.Add(0, midi::MakeMessage(0x90, 1, 2));
    EXPECT_EQ(writer.Finish().error(), "writing the event text failed");
}

TEST(EventTextTest, FileErrorsNameTheFile) {
    const std::string missing = ::testing::TempDir() + "/no-such-file.txt";
    // The ending is the system's own text for a missing file, so this expectation depends on the
    // platform's wording.
    EXPECT_EQ(ReadEventTextFile(missing).error(),
              "cannot read '" + missing + "': No such file or directory");
}

}  // namespace

}  // namespace keytrig::test
