// The Open and Save As choosers: they never read the files they list, and Save As takes a
// device typed into it as the device it is.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "AppFixture.h"
#include "ModalWatcher.h"
#include "TempFolder.h"
#include "Wait.h"
#include "keytrig/app/FileDialogs.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::test {

namespace fs = std::filesystem;
using namespace resources;

namespace {

// Whether anything opened the file since the watch began: inotify sees every opening,
// whatever thread or library makes it.
class OpenWatch {
  public:
    explicit OpenWatch(const fs::path& file)
        : fd_(inotify_init1(IN_NONBLOCK)),
          watch_(inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS)) {}
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool Ok() const { return fd_ >= 0 && watch_ >= 0; }
    bool Opened() const {
        alignas(inotify_event) char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

  private:
    int fd_;
    int watch_;
};

// The chooser lists a folder with a file whose name says nothing of its type (as /proc/kmsg,
// whose read never returns): once the folder's model has the file's type, nothing has
// opened it. Qt's own provider would read the file's first bytes to guess.
TEST(FileDialogTest, TheChoosersTellFileTypesWithoutReadingTheFilesTheyList) {
    TempFolder folder;
    const fs::path file = folder / "kmsg";
    const std::string line = "<6>a line of the kernel's log\n";
    WriteWholeFile(file, {reinterpret_cast<const uint8_t*>(line.data()), line.size()});
    for (const bool save : {false, true}) {
        const OpenWatch watch(file);
        ASSERT_TRUE(watch.Ok());
        QString type;
        bool qtsOwn = false;
        ModalWatcher watcher([&](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            if (chooser == nullptr) {
                return false;
            }
            qtsOwn = chooser->testOption(QFileDialog::DontUseNativeDialog);
            chooser->selectNameFilter(QStringLiteral("All Files (*)"));
            auto* model = chooser->findChild<QFileSystemModel*>();
            if (model == nullptr) {
                return false;
            }
            WaitFor([&] {
                QCoreApplication::processEvents();
                type =
                    model->data(model->index(QString::fromStdString(file.string()), 2)).toString();
                return !type.isEmpty();
            });
            return false;  // closed
        });
        const QString where = QString::fromStdString(folder.path().string());
        const QString chosen = save ? app::PromptForSaveFileName(nullptr, where + "/x.preset")
                                    : app::PromptForOpenFileName(nullptr, where);
        EXPECT_TRUE(chosen.isEmpty());
        EXPECT_TRUE(qtsOwn) << save;
        EXPECT_FALSE(type.isEmpty()) << "the folder was listed";
        EXPECT_FALSE(watch.Opened()) << (save ? "Save As" : "Open") << " read " << file;
    }
}

class SaveAsDeviceTest : public AppFixture {
  protected:
    TempFolder folder;
};

// "/dev/full" typed into Save As is the device, as on the command line: the save writes
// into it (and says it is full), and no "/dev/full.preset" is made; a plain name typed
// without extension still gets ".preset".
TEST_F(SaveAsDeviceTest, ADeviceTypedIntoSaveAsIsTheDeviceAndAPlainNameGetsTheExtension) {
    ASSERT_FALSE(fs::exists("/dev/full.preset"));
    // The chooser is accepted outside the watcher's own look, so that the question it asks
    // about a name that is there is seen by the watcher too, and answered yes.
    const auto saveAs = [&](const QString& typed) {
        ModalWatcher watcher([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal);
                box != nullptr && box->text().contains("already exists")) {
                box->button(QMessageBox::Yes)->click();
                return true;
            }
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            if (chooser == nullptr) {
                return false;
            }
            // Typed into the name field, as a user does, and accepted.
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) {
                return false;
            }
            QTimer::singleShot(0, chooser, [chooser, name, typed] {
                name->setText(typed);
                static_cast<QDialog*>(chooser)->accept();
            });
            return true;
        });
        Trigger(kFileSaveAsCommand);
        return watcher.seen;
    };
    const std::vector<ModalWatcher::Seen> seen = saveAs("/dev/full");
    EXPECT_FALSE(fs::exists("/dev/full.preset"));
    ASSERT_EQ(seen.size(), 3u) << "Save As, the question, the failure";
    EXPECT_NE(seen[2].text.indexOf("/dev/full"), -1) << seen[2].text.toStdString();
    EXPECT_NE(seen[2].text.indexOf("No space left on device"), -1) << seen[2].text.toStdString();

    saveAs(QString::fromStdString((folder / "mine").string()));
    EXPECT_TRUE(fs::exists(folder / "mine.preset"));
}

}  // namespace
}  // namespace keytrig::test
