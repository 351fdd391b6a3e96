#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "EngineFixture.h"
#include "EngineNames.h"
#include "ModelState.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/StepParam.h"
#include "keytrig/ui/dialogs/EditingDialogs.h"

class QAbstractButton;
class QComboBox;

namespace keytrig::test {

// Every key with its own tempo, part and step values, all within the editors' ranges.
void FillVaried(model::Model& model);

// A completed choice of the user: the index, then the list's activation.
void Choose(QComboBox* list, int index);
void ChooseText(QComboBox* list, const QString& text);
// A mouse click where the button takes it (a check box on its indicator).
void Click(QAbstractButton* button);

// An engine of the test's own started on its timer with a virtual input (device 0) and
// output (device 1), neither opened, and the three dialogs on it. The commands really
// hold and release the engine.
class DialogTest : public ::testing::Test, protected OwnEngine, protected EngineNames {
  protected:
    static constexpr int kIn = 0;
    static constexpr int kOut = 1;

    DialogTest() : EngineNames(*engine) {}
    void SetUp() override;
    void TearDown() override;

    // Opens the listed device of this number, as its menu item does.
    void Select(int device);
    // Every stored field and the play state of the engine's model.
    ModelSnapshot Snapshot() const { return TakeSnapshot(engine->model); }

    // Runs the command; `whileOpen` runs inside its modal loop, after which the dialog is
    // closed with its close box if it is still open.
    void WhileOpen(int commandId, const std::function<void()>& whileOpen);

    std::unique_ptr<ui::CEditingDialogs> dialogs;
};

}  // namespace keytrig::test
