/*
 * Checks that PlayingKeys::Update compares the model with what it saw at the previous call and
 * returns a line for each key that started or stopped since.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keytrig/cli/PlayingKeys.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"

namespace keytrig::test {

using namespace model;
using namespace cli;

namespace {

using Lines = std::vector<std::string>;

TEST(PlayingKeysTest, WordsEachKeyThatStartsOrStopsInKeyOrder) {
    const auto model = std::make_unique<Model>();
    SetDefaultSettings(*model);
    auto& keySettings = model->keySettings;
    PlayingKeys keys;
    EXPECT_EQ(keys.Update(*model), Lines{});

    // Key 100 is set before key 5, so the expected order shows that lines go by key number. Its
    // default part is 100 % 11 = 1.
    keySettings[100].active = 1;
    keySettings[100].bpm = 120;
    keySettings[5].active = 1;
    keySettings[7].active = 2;  // not exactly 1: the status view does not list it
    EXPECT_EQ(keys.Update(*model),
              (Lines{"Key Number   5  (Note  F0)   :::   Sending a Pattern That Plays Part 5 at "
                     "100 BPM",
                     "Key Number 100  (Note  E8)   :::   Sending a Pattern That Plays Part 1 at "
                     "120 BPM"}));
    EXPECT_EQ(keys.Update(*model), Lines{}) << "nothing changed";

    keySettings[5].active = 0;
    // Key 100 plays on and gets no line.
    EXPECT_EQ(keys.Update(*model), Lines{"Key Number   5  (Note  F0)   :::   Stopped"});
}

}  // namespace

}  // namespace keytrig::test
