#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QWidget;

namespace keytrig::test {

// Deals with every modal window that comes up while it lives, also inside nested modal
// loops: records it, then hands it to `answer`, or closes it when there is no answer or
// the answer returns false. A test can thus run commands that show modal windows without
// hanging.
class ModalWatcher : public QObject {
  public:
    struct Seen {
        QString title;
        QString text;  // a message box's text, else empty
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    explicit ModalWatcher(std::function<bool(QWidget*)> answer = {});

    std::vector<Seen> seen;
    QStringList Titles() const;

  private:
    void Poll();

    std::function<bool(QWidget*)> answer_;
    std::vector<QPointer<QWidget>> handled_;
    QTimer timer_;
};

// An answer for ModalWatcher: the Open or Save As chooser goes to the folder of this
// absolute path, gets its file name typed in and is accepted; every other modal window is
// closed.
std::function<bool(QWidget*)> ChooseFile(const QString& path);

}  // namespace keytrig::test
