#pragma once

#include <unordered_map>

#include "keytrig/resources/DialogTemplates.h"

class QDialog;
class QWidget;

namespace keytrig::ui {

// Gives the dialog the template's caption, font and size, and creates the controls as
// its children in template order (which is the tab order), placed by dialog units.
// Returns the controls that have an id.
std::unordered_map<int, QWidget*> BuildDialog(QDialog& dialog,
                                              const resources::DialogTemplate& source);

}  // namespace keytrig::ui
