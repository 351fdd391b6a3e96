/*
 * Checks how a device's name becomes text fit to show: control characters are dropped, bytes that
 * are not valid UTF-8 are replaced, long names are cut and null gives an empty text.
 */
#include <gtest/gtest.h>

#include <string>

#include "keytrig/midi/port/DeviceName.h"

namespace keytrig::test {

using namespace midi;

namespace {

TEST(DisplayDeviceNameTest, MakesAnyNamePlainText) {
    // Each bad byte gets its own U+FFFD (\xef\xbf\xbd), so the cut sequence gives two and the
    // surrogate three. \xc2\x85 is valid UTF-8 but still a control character, so it is dropped.
    const struct {
        const char* name;
        std::string shown;
    } cases[] = {
        {"USB MIDI Interface", "USB MIDI Interface"},
        {"Caf\xc3\xa9 \xe2\x99\xab", "Caf\xc3\xa9 \xe2\x99\xab"},
        {"tab\there\nnewline\x7f", "tabherenewline"},
        {"c1 \xc2\x85 control", "c1  control"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
        {"cut \xe2\x99", "cut \xef\xbf\xbd\xef\xbf\xbd"},
        {"overlong \xc0\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayDeviceName(c.name), c.shown) << c.name;
    }
    EXPECT_EQ(DisplayDeviceName(nullptr), "");
}

TEST(DisplayDeviceNameTest, KeepsAtMost255Characters) {
    std::string name;
    for (int i = 0; i < 300; ++i) {
        name += "\xc3\xa9";  // two bytes, one character
    }
    const std::string shown = DisplayDeviceName(name.c_str());
    // The limit counts characters, not bytes: 255 two-byte letters make 510 bytes.
    EXPECT_EQ(shown.size(), 255u * 2);
    EXPECT_EQ(DisplayDeviceName(std::string(400, 'x').c_str()), std::string(255, 'x'));
}

}  // namespace

}  // namespace keytrig::test
