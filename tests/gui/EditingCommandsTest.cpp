#include <gtest/gtest.h>

#include <cstddef>

#include "DialogTestSupport.h"
#include "Wait.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;

namespace {

class EditingCommandsTest : public DialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(EditingCommandsTest, EngineIsHeldWhileOpenAndRunsAfterwardsOnlyWithBothStreams) {
    const int command = GetParam();
    Select(kOut);
    ASSERT_EQ(engineActive, 0);
    WhileOpen(command, [&] { EXPECT_EQ(engineActive, 0); });
    EXPECT_EQ(engineActive, 0);

    Select(kIn);
    ASSERT_EQ(engineActive, 1);
    std::fill(std::begin(keySettings[1].steps[ParamIndex(StepParam::StepOn)]),
              std::end(keySettings[1].steps[ParamIndex(StepParam::StepOn)]), 1);
    keySettings[1].msPerStep = 2;
    ASSERT_TRUE(backend->Feed(kIn, midi::MakeMessage(0x90, 1, 100)));
    ASSERT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > 0; }));
    WhileOpen(command, [&] {
        EXPECT_EQ(engineActive, 0);
        const std::size_t written = backend->WrittenCount(1);
        ASSERT_TRUE(LetTicksPass(10));
        EXPECT_EQ(backend->WrittenCount(1), written);
    });
    EXPECT_EQ(engineActive, 1);
    const std::size_t written = backend->WrittenCount(1);
    EXPECT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > written; }));
}

INSTANTIATE_TEST_SUITE_P(Commands, EditingCommandsTest,
                         ::testing::Values(kKeySettingsCommand, kSetAllCommand,
                                           kRandomGeneratorCommand));

TEST_F(DialogTest, OtherCommandIdsAreNotTheDialogs) {
    EXPECT_FALSE(dialogs->OnCommand(34550, nullptr));
}

}  // namespace

}  // namespace keytrig::test
