#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace keytrig::app {

enum class SaveAnswer { Save, Discard, Cancel };

// Asked before a command drops unsaved edits: save them first, drop them, or leave the
// command undone. Tests put their own in its place.
using SaveQuestion = std::function<SaveAnswer(QWidget* owner, const QString& documentTitle)>;

// The message box: "Save", "Discard" and "Cancel", Save the default and Esc Cancel.
SaveAnswer AskToSaveChanges(QWidget* owner, const QString& documentTitle);

}  // namespace keytrig::app
