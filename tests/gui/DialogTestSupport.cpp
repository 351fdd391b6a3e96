#include "DialogTestSupport.h"
#include "CommandIds.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest/QTest>

#include "EngineFixture.h"
#include "EngineLifecycle.h"
#include "KeySettings.h"
#include "PortTime.h"
#include "Wait.h"

ModelImage TakeModelImage() {
    ModelImage image{};
    for (int k = 0; k < kKeyCount; ++k) {
        const KeySetting& key = keySettings[k];
        KeyImage& out = image[k];
        out.active = key.active;
        out.tickCount = key.tickCount;
        out.loopCount = key.loopCount;
        out.heldAudioInNotes = key.heldAudioInNotes;
        out.part = key.part;
        out.currentStep = key.currentStep;
        out.bpm = key.bpm;
        out.msPerStep = key.msPerStep;
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int s = 0; s < kStepCount; ++s) {
                out.steps[p][s] = key.steps[p][s];
            }
        }
    }
    return image;
}

std::string FirstDifference(const ModelImage& actual, const ModelImage& expected) {
    for (int k = 0; k < kKeyCount; ++k) {
        const KeyImage& a = actual[k];
        const KeyImage& e = expected[k];
        const std::string key = "key " + std::to_string(k) + " ";
        const std::pair<const char*, std::pair<int32_t, int32_t>> fields[] = {
            {"active", {a.active, e.active}},
            {"tickCount", {a.tickCount, e.tickCount}},
            {"loopCount", {a.loopCount, e.loopCount}},
            {"heldAudioInNotes", {a.heldAudioInNotes, e.heldAudioInNotes}},
            {"part", {a.part, e.part}},
            {"currentStep", {a.currentStep, e.currentStep}},
            {"bpm", {a.bpm, e.bpm}},
            {"msPerStep", {a.msPerStep, e.msPerStep}},
        };
        for (const auto& [name, values] : fields) {
            if (values.first != values.second) {
                return key + name + ": " + std::to_string(values.first) + ", expected " +
                       std::to_string(values.second);
            }
        }
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int s = 0; s < kStepCount; ++s) {
                if (a.steps[p][s] != e.steps[p][s]) {
                    return key + std::string(kStepParams[p].name) + " of step " +
                           std::to_string(s) + ": " + std::to_string(a.steps[p][s]) +
                           ", expected " + std::to_string(e.steps[p][s]);
                }
            }
        }
    }
    return {};
}

void FillVaried() {
    for (int k = 0; k < kKeyCount; ++k) {
        KeySetting& key = keySettings[k];
        key.part = k % kPartCount;
        key.bpm = 20 + 2 * k;
        key.msPerStep = MsPerStepFromBpm(key.bpm);
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int s = 0; s < kStepCount; ++s) {
                key.steps[p][s] = (k + 3 * p + s) % (kStepParams[p].maxValue + 1);
            }
        }
    }
}

void Choose(QComboBox* list, int index) {
    ASSERT_GE(index, 0);
    ASSERT_LT(index, list->count());
    list->setCurrentIndex(index);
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
    ResetGlobalsToProcessStart();
    backend = std::make_unique<VirtualMidiBackend>(
        std::vector<VirtualMidiBackend::Device>{{"Virtual In", true}, {"Virtual Out", false}});
    SetMidiBackend(backend.get());
    StartEngine();
    dialogs = std::make_unique<CEditingDialogs>();
}

void DialogTest::TearDown() {
    dialogs.reset();
    StopEngine();
    SetMidiBackend(nullptr);
    ResetGlobalsToProcessStart();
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
    QTimer::singleShot(0, dialog, [&] {
        ran = true;
        whileOpen();
        if (dialog->isVisible()) {
            dialog->close();
        }
    });
    ASSERT_TRUE(dialogs->OnCommand(commandId, nullptr));
    EXPECT_TRUE(ran);
}

void DialogTest::LetTicksPass(int ms) {
    const PtTimestamp until = Pt_Time() + ms;
    ASSERT_TRUE(WaitFor([&] { return Pt_Time() >= until; }));
}
