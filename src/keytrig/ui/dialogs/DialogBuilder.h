#pragma once

#include <unordered_map>

#include "keytrig/resources/DialogTemplates.h"

class QDialog;
class QWidget;

namespace keytrig::ui {

// Gives the dialog the template's caption, font and size, and creates the controls in
// template order (which is the tab order), placed by dialog units on a page of the
// template's size in a scroll area that fills the dialog: the dialog may be made smaller
// than the page, never larger. Returns the controls that have an id.
std::unordered_map<int, QWidget*> BuildDialog(QDialog& dialog,
                                              const resources::DialogTemplate& source);

}  // namespace keytrig::ui
