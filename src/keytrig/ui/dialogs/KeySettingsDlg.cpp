/*
 * Edits one key's tempo, part and eight steps at a time directly in the engine's model. A user
 * action copies the controls into the fields through UpdateData, and WriteBackPage copies the
 * fields into the key; LoadPage and a second UpdateData go the other way. keyIndex and
 * pageFirstStep choose what the fields stand for, so they may change only after the shown values
 * are written or when those may be dropped.
 */
#include "keytrig/ui/dialogs/KeySettingsDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <cstdio>

#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::ui {

using namespace model;
using namespace resources;

// Shared by all users of the dialog and also reset by CEditingDialogs. It must stay a multiple of
// 8 from 0 to 56, since the columns add up to 7 to it as an index into the steps.
int32_t pageFirstStep = 0;

CKeySettingsDlg::CKeySettingsDlg(engine::Engine& engine)
    : CTemplateDialog(KeySettingsTemplate()),
      keySettings(engine.model.keySettings),
      engine_(engine) {
    for (int i = 0; i < kPageCount; ++i) {
        const int id = kFirstPageButtonId + i;
        pageButtons[i] = qobject_cast<QPushButton*>(Button(id));
        connect(pageButtons[i], &QAbstractButton::clicked, this, [this, id] { OnPageButton(id); });
    }
    // `activated` and `clicked` fire on user actions only, so filling the controls with
    // UpdateData(false) does not write back to the model.
    connect(List(kKeyListId), &QComboBox::activated, this, [this] { OnKeyChanged(); });
    const auto valueChanged = [this] { OnValueChanged(); };
    connect(List(kBpmListId), &QComboBox::activated, this, valueChanged);
    connect(List(kPartListId), &QComboBox::activated, this, valueChanged);
    for (int c = 0; c < kPageColumns; ++c) {
        // Row 0 of a column is the check box for the step itself; row r from 1 on is the list for
        // sound parameter r - 1.
        connect(Button(StepControlId(c, 0)), &QAbstractButton::clicked, this, valueChanged);
        for (int r = 1; r < kGridRows; ++r) {
            connect(List(StepControlId(c, r)), &QComboBox::activated, this, valueChanged);
        }
    }
}

void CKeySettingsDlg::DoDataExchange(const CDataExchange& dx) {
    dx.ListIndex(kBpmListId, bpmIndex);
    dx.ListIndex(kKeyListId, keyIndex);
    dx.ListIndex(kPartListId, partIndex);
    for (int c = 0; c < kPageColumns; ++c) {
        dx.Check(StepControlId(c, 0), pageStepOn[c]);
        for (int p = 0; p < kSoundParamCount; ++p) {
            dx.ListIndex(StepControlId(c, p + 1), pageValues[c][p]);
        }
    }
    dx.Text(kCaptionBoxId, captionText);
}

void CKeySettingsDlg::LoadPage() {
    const KeySetting& key = keySettings[keyIndex];
    // In 64 bits: a stored bpm near the 32-bit minimum must not wrap to a large index.
    const int64_t index = static_cast<int64_t>(key.bpm) - kMinBpm;
    // A tempo below the minimum shows as the first entry: with a minimum of 20, a bpm of 120 gives
    // index 100 and a bpm of 0 gives index 0.
    bpmIndex = index < 0 ? 0 : static_cast<int32_t>(index);
    partIndex = key.part;
    for (int c = 0; c < kPageColumns; ++c) {
        pageStepOn[c] = key.steps[ParamIndex(StepParam::StepOn)][pageFirstStep + c];
        for (int p = 0; p < kSoundParamCount; ++p) {
            pageValues[c][p] = key.steps[p][pageFirstStep + c];
        }
    }
}

// A playing key goes on from its current step at a new tempo.
void CKeySettingsDlg::WriteBackPage() {
    KeySetting& key = keySettings[keyIndex];
    const PatternSettings& settings = engine_.model.patternSettings;
    engine_.EditBetweenPasses([&] {
        // Taken before msPerStep is overwritten, because KeepCurrentStepAtNewLength needs the old
        // length beside the new one in the key.
        const int32_t oldMsPerStep = key.msPerStep;
        key.bpm = bpmIndex + kMinBpm;
        key.msPerStep = MsPerStepFromBpm(key.bpm);
        KeepCurrentStepAtNewLength(key, oldMsPerStep, settings.startStep, settings.endStep);
        key.part = partIndex;
        for (int c = 0; c < kPageColumns; ++c) {
            key.steps[ParamIndex(StepParam::StepOn)][pageFirstStep + c] = pageStepOn[c];
            for (int p = 0; p < kSoundParamCount; ++p) {
                key.steps[p][pageFirstStep + c] = pageValues[c][p];
            }
        }
    });
}

// The format is chosen by the key's place within twelve, and steps are shown from 1: key 61 on the
// second page takes format 1 with the values 61, 5, 9 and 16. snprintf cuts a text longer than 63
// characters.
void CKeySettingsDlg::FormatCaption() {
    char text[64];
    std::snprintf(text, sizeof text, kKeyCaptionFormats[keyIndex % 12], keyIndex, keyIndex / 12,
                  pageFirstStep + 1, pageFirstStep + 8);
    captionText = QString::fromLatin1(text);
}

// No WriteBackPage here: after UpdateData keyIndex already names the new key while the other
// fields still hold the old key's values, which would be copied onto the new one. Nothing is lost,
// as OnValueChanged has written each edit when it was made.
void CKeySettingsDlg::OnKeyChanged() {
    UpdateData(true);
    LoadPage();
    FormatCaption();
    UpdateData(false);
}

void CKeySettingsDlg::OnPageButton(int buttonId) {
    UpdateData(true);
    // Must run while pageFirstStep still names the page on screen, or these eight steps would land
    // on the page being opened.
    WriteBackPage();
    const int page = buttonId - kFirstPageButtonId;
    // The third button, page 2, gives first step 16; an id outside the page buttons only reloads
    // the current page.
    if (page >= 0 && page < kPageCount) {
        pageFirstStep = kPageColumns * page;
    }
    LoadPage();
    FormatCaption();
    UpdateData(false);
}

// Writes the whole page whichever control changed, so all fields have to be current first.
void CKeySettingsDlg::OnValueChanged() {
    UpdateData(true);
    WriteBackPage();
}

}  // namespace keytrig::ui
