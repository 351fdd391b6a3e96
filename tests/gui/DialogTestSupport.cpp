/*
 * Drives the editing dialogs as a user would, for the tests built on DialogTest. SetUp starts the
 * engine and then makes the dialogs on it; TearDown undoes this in reverse. WhileOpen runs a
 * test's callback inside a dialog's modal loop, and the callback uses Choose, ChooseText and Click
 * to work the controls.
 */
#include "DialogTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest/QTest>

#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;

void FillVaried(Model& model) {
    for (int k = 0; k < kKeyCount; ++k) {
        KeySetting& key = model.keySettings[k];
        key.part = k % kPartCount;
        key.bpm = 20 + 2 * k;
        key.msPerStep = MsPerStepFromBpm(key.bpm);
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int s = 0; s < kStepCount; ++s) {
                // The remainder keeps each value within 0 to the parameter's maximum: with a
                // maximum of 2, key 1, parameter 1, step 1 gives (1 + 3 + 1) % 3 = 2.
                key.steps[p][s] = (k + 3 * p + s) % (kStepParams[p].maxValue + 1);
            }
        }
    }
}

void Choose(QComboBox* list, int index) {
    ASSERT_GE(index, 0);
    ASSERT_LT(index, list->count());
    list->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so it is
    // sent by hand.
    emit list->activated(index);
}

void ChooseText(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << "no item " << text.toStdString();
    Choose(list, index);
}

void Click(QAbstractButton* button) {
    QPoint at = button->rect().center();
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
        QStyleOptionButton option;
        option.initFrom(box);
        at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

void DialogTest::SetUp() {
    engine->Start();
    dialogs = std::make_unique<CEditingDialogs>(*engine);
}

void DialogTest::TearDown() {
    dialogs.reset();
    engine->Stop();
}

void DialogTest::Select(int device) {
    const std::vector<midi::DeviceInfo>& devices = engine->Devices();
    // A negative number turns into a huge unsigned one and fails here as well.
    ASSERT_LT(static_cast<std::size_t>(device), devices.size());
    engine->SelectDevice(midi::DeviceInfo(devices[static_cast<std::size_t>(device)]));
}

void DialogTest::WhileOpen(int commandId, const std::function<void()>& whileOpen) {
    CTemplateDialog* dialog = nullptr;
    switch (commandId) {
        case kKeySettingsCommand:
            dialog = &dialogs->KeySettingsDlg();
            break;
        case kSetAllCommand:
            dialog = &dialogs->SetAllDlg();
            break;
        default:
            dialog = &dialogs->RandomGeneratorDlg();
            break;
    }
    bool ran = false;
    // Queued before OnCommand, which returns only once the dialog has closed.
    QTimer::singleShot(0, dialog, [&] {
        ran = true;
        whileOpen();
        // The callback may have closed the dialog itself, for instance with OK.
        if (dialog->isVisible()) {
            dialog->close();
        }
    });
    ASSERT_TRUE(dialogs->OnCommand(commandId, nullptr));
    // Without this, a command that returned without running its modal loop would skip the
    // callback's checks unnoticed.
    EXPECT_TRUE(ran);
}

}  // namespace keytrig::test
