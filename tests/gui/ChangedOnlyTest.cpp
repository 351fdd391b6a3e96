#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <functional>
#include <string>

#include "AppFixture.h"
#include "TempFolder.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/devices/EngineLifecycle.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/ui/WireLoadWindow.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace {

constexpr PmDeviceID kOutDevice = 1;
constexpr std::size_t kFullDefaultStep = 3 * (2 + 14) + 2;
constexpr std::size_t kLeanDefaultStep = 3 * 2 + 2;

class ChangedOnlyTest : public AppFixture {
  public:
    using AppFixture::app;  // for the events of the table
    using AppFixture::Trigger;

  protected:
    // Key 1's first step with the engine held, so it lands between two of the timer's
    // passes; returns how many messages it wrote.
    std::size_t PlayKey1Step() {
        const std::size_t before = backend->WrittenCount(kOutDevice);
        HoldEngine();
        keySettings[1].currentStep = 0;
        PlayStep(1);
        ReleaseEngine();
        return backend->WrittenCount(kOutDevice) - before;
    }
};

TEST_F(ChangedOnlyTest, MenuItemEndsSendTheseParametersAndIsRememberedAcrossRuns) {
    QAction* item = Action(kSendChangedOnlyCommand);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Send Changed Values Only");
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    const QList<QAction*> menu = item->parentWidget()->actions();
    const auto at = menu.indexOf(item);
    ASSERT_GE(at, 1);
    EXPECT_TRUE(menu[at - 1]->isSeparator());
    EXPECT_EQ(menu[at - 2], Action(kSendParameterCommands.last));
    EXPECT_EQ(menu[at + 1], Action(kWireLoadCommand));
    item->hover();
    EXPECT_EQ(frame->StatusPanes()->Message(),
              "Leave out parameter values the sampler already holds; Panic sends everything "
              "again");

    Trigger(kSendChangedOnlyCommand);
    EXPECT_TRUE(Action(kSendChangedOnlyCommand)->isChecked());
    EXPECT_TRUE(SendChangedOnly());
    ASSERT_TRUE(StartApp());  // the globals go back to process start in between
    EXPECT_TRUE(Action(kSendChangedOnlyCommand)->isChecked());
    EXPECT_TRUE(SendChangedOnly());

    Trigger(kSendChangedOnlyCommand);
    ASSERT_TRUE(StartApp());
    EXPECT_FALSE(Action(kSendChangedOnlyCommand)->isChecked());
    EXPECT_FALSE(SendChangedOnly());
}

struct ForgetCase {
    std::string name;
    std::function<void(ChangedOnlyTest&, const TempFolder&)> event;
    std::size_t nextStep;
};

void PrintTo(const ForgetCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangedOnlyForgetTest : public ChangedOnlyTest,
                              public ::testing::WithParamInterface<ForgetCase> {};

TEST_P(ChangedOnlyForgetTest, NextStepSends) {
    TempFolder folder;
    ASSERT_TRUE(SavePresetFile(folder / "defaults.preset"));
    Trigger(kInItem);
    Trigger(kOutItem);
    Trigger(kSendChangedOnlyCommand);
    ASSERT_EQ(PlayKey1Step(), kFullDefaultStep);
    ASSERT_EQ(PlayKey1Step(), kLeanDefaultStep);
    GetParam().event(*this, folder);
    EXPECT_EQ(PlayKey1Step(), GetParam().nextStep);
}

INSTANTIATE_TEST_SUITE_P(
    Events, ChangedOnlyForgetTest,
    ::testing::Values(
        ForgetCase{"Nothing", [](ChangedOnlyTest&, const TempFolder&) {}, kLeanDefaultStep},
        ForgetCase{"SendParameterToggled",
                   [](ChangedOnlyTest& t, const TempFolder&) {
                       t.Trigger(kSendParameterCommands.first);
                       t.Trigger(kSendParameterCommands.first);
                   },
                   kLeanDefaultStep},
        ForgetCase{"DeviceSelection",
                   [](ChangedOnlyTest& t, const TempFolder&) { t.Trigger(AppFixture::kOutItem); },
                   kFullDefaultStep},
        ForgetCase{"OutputChannel",
                   [](ChangedOnlyTest& t, const TempFolder&) {
                       t.Trigger(kMidiOutChannelCommands.first + 1);
                   },
                   kFullDefaultStep},
        ForgetCase{"Panic", [](ChangedOnlyTest& t, const TempFolder&) { t.Trigger(kPanicCommand); },
                   kFullDefaultStep},
        ForgetCase{"New", [](ChangedOnlyTest& t, const TempFolder&) { t.Trigger(kFileNewCommand); },
                   kFullDefaultStep},
        ForgetCase{"PresetRead",
                   [](ChangedOnlyTest& t, const TempFolder& folder) {
                       ASSERT_TRUE(t.app->OpenDocumentFile(
                           QString::fromStdString((folder / "defaults.preset").string())));
                   },
                   kFullDefaultStep},
        ForgetCase{"SwitchedOffAndOn",
                   [](ChangedOnlyTest& t, const TempFolder&) {
                       t.Trigger(kSendChangedOnlyCommand);
                       t.Trigger(kSendChangedOnlyCommand);
                   },
                   kFullDefaultStep}),
    [](const auto& info) { return info.param.name; });

TEST_F(ChangedOnlyTest, WireLoadWindowFollowsTheModelWhenReopened) {
    Trigger(kWireLoadCommand);
    CWireLoadWindow* window = frame->WireLoadWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Figures().everyValue.keys[1].heaviest.bytes, 150);
    EXPECT_EQ(window->Figures().changedOnly.keys[1].heaviest.bytes, 24);
    EXPECT_FALSE(window->Figures().changedOnlyOn);
    EXPECT_FALSE(window->grab().isNull());

    window->close();
    Trigger(kSendParameterCommands.first + ParamIndex(StepParam::Level));
    Trigger(kSendChangedOnlyCommand);
    Trigger(kWireLoadCommand);
    EXPECT_EQ(frame->WireLoadWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Figures().everyValue.keys[1].heaviest.bytes, 150 - 9);
    EXPECT_TRUE(window->Figures().changedOnlyOn);
    EXPECT_TRUE(SendChangedOnly()) << "the analysis puts the setting back";
}

}  // namespace

}  // namespace keytrig::test
