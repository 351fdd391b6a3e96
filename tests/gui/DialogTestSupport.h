#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ModelState.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"
#include "keytrig/model/StepParam.h"
#include "keytrig/ui/dialogs/EditingDialogs.h"

class QAbstractButton;
class QComboBox;

namespace keytrig::test {

// Every key with its own tempo, part and step values, all within the editors' ranges.
void FillVaried();

// A completed choice of the user: the index, then the list's activation.
void Choose(QComboBox* list, int index);
void ChooseText(QComboBox* list, const QString& text);
// A mouse click where the button takes it (a check box on its indicator).
void Click(QAbstractButton* button);

// The engine started on a virtual input (device 0) and output (device 1), neither
// opened, and the three dialogs. The commands really hold and release the engine.
class DialogTest : public ::testing::Test {
  protected:
    static constexpr int kInCommand = 33110;
    static constexpr int kOutCommand = 33111;

    void SetUp() override;
    void TearDown() override;

    // Runs the command; `whileOpen` runs inside its modal loop, after which the dialog is
    // closed with its close box if it is still open.
    void WhileOpen(int commandId, const std::function<void()>& whileOpen);

    std::unique_ptr<engine::VirtualMidiBackend> backend;
    std::unique_ptr<ui::CEditingDialogs> dialogs;
};

}  // namespace keytrig::test
