// Xlib's macros (Status, Bool, None, Success, True, ...) come before the project's headers
// here, as in a file of the window program that talks to X11: the platform's, the core's,
// the file formats' and the commands' headers must still compile after them and mean the
// same.
// GoogleTest itself cannot follow Xlib, so it comes first.
#include <gtest/gtest.h>

#include <type_traits>

#include <X11/Xlib.h>

#include "keytrig/cli/PlayCommand.h"
#include "keytrig/cli/PlayingKeys.h"
#include "keytrig/cli/PresetCommands.h"
#include "keytrig/cli/RenderCommand.h"
#include "keytrig/cli/TestMidi.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/offline/Renderer.h"
#include "keytrig/engine/offline/WireLoad.h"
#include "keytrig/io/EventText.h"
#include "keytrig/io/PresetJson.h"
#include "keytrig/io/SmfReader.h"
#include "keytrig/io/SmfWriter.h"
#include "keytrig/io/WireReportFormat.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Result.h"
#include "keytrig/model/StepParam.h"
#include "keytrig/platform/EventWait.h"
#include "keytrig/platform/Files.h"
#include "keytrig/platform/PriorityMutex.h"
#include "keytrig/platform/RealtimeThread.h"
#include "keytrig/platform/Signals.h"
#include "keytrig/platform/Terminal.h"

namespace keytrig::test {
namespace {

TEST(X11HeadersTest, ProjectNamesLiveBesideXlibMacros) {
    static_assert(std::is_same_v<Status, int>);  // still Xlib's
    const model::Outcome failed = model::Outcome::Failure("no");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no");
    const model::Result<int> value = 7;
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 7);
    EXPECT_EQ(model::ParamIndex(model::StepParam::StepOn), model::kSoundParamCount);
    EXPECT_EQ(model::ModeValue(model::PatternMode::LoopUntilPressedAgain), 2);
}

}  // namespace
}  // namespace keytrig::test
