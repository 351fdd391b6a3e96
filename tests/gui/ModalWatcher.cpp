#include "ModalWatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>

namespace keytrig::test {

ModalWatcher::ModalWatcher(std::function<bool(QWidget*)> answer) : answer_(std::move(answer)) {
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::Poll);
    timer_.start(5);
}

QStringList ModalWatcher::Titles() const {
    QStringList titles;
    for (const Seen& window : seen) {
        titles << window.title;
    }
    return titles;
}

void ModalWatcher::Poll() {
    // A window that has closed may come up again (the editing dialogs are made once).
    std::erase_if(handled_, [](const QPointer<QWidget>& window) {
        return window.isNull() || !window->isVisible();
    });
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr ||
        std::find(handled_.begin(), handled_.end(), QPointer<QWidget>(modal)) != handled_.end()) {
        return;
    }
    // Marked before the answer runs: an answer that spins another event loop would let the timer
    // fire again and meet the same window.
    handled_.emplace_back(modal);
    Seen window{modal->windowTitle(), {}, QMessageBox::NoIcon};
    if (const auto* box = qobject_cast<QMessageBox*>(modal)) {
        window.text = box->text();
        window.icon = box->icon();
    }
    seen.push_back(window);
    if (answer_ && answer_(modal)) {
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else {
        modal->close();
    }
}

std::function<bool(QWidget*)> ChooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (chooser == nullptr) {
            return false;
        }
        chooser->selectFile(path);  // its folder, and no file of the list selected
        // selectFile leaves the name field as it is while the field has the focus, which it
        // gets once the shown dialog's window is active: the name is typed in as a user types
        // it, so the file chosen is this one whatever the dialog has loaded.
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) {
            ADD_FAILURE() << "the file dialog has no name field";
            return false;
        }
        name->setText(QFileInfo(path).fileName());
        // QFileDialog::accept, as its button calls it (protected there, public in QDialog).
        static_cast<QDialog*>(chooser)->accept();
        return true;
    };
}

}  // namespace keytrig::test
