// Opens one editing dialog through its command, on the engine with no MIDI devices, and
// captures the screen area of the dialog with ImageMagick's import. Run under Xvfb.
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <string>

#include "EditingDialogs.h"
#include "EngineLifecycle.h"
#include "VirtualMidiBackend.h"

namespace {
struct Shot {
    const char* name;
    int command;
};
constexpr Shot kShots[] = {
    {"key-settings", CEditingDialogs::kKeySettingsCommand},
    {"set-all", CEditingDialogs::kSetAllCommand},
    {"random-generator", CEditingDialogs::kRandomGeneratorCommand},
};

// The last command falls to the default, so the command must be one of those in kShots.
CTemplateDialog& DialogOf(CEditingDialogs& dialogs, int command) {
    switch (command) {
        case CEditingDialogs::kKeySettingsCommand:
            return dialogs.keySettingsDlg;
        case CEditingDialogs::kSetAllCommand:
            return dialogs.setAllDlg;
        default:
            return dialogs.randomGeneratorDlg;
    }
}

// Polls until the dialog's window is exposed and painted, then captures and closes it.
void CaptureWhenShown(CTemplateDialog& dialog, const QString& path, int* status) {
    // There is no window handle until the native window exists, so null counts as not yet shown.
    // Each retry is a new single shot 20 ms later, which leaves the modal loop free to show the
    // dialog.
    if (dialog.windowHandle() == nullptr || !dialog.windowHandle()->isExposed()) {
        QTimer::singleShot(20, &dialog,
                           [&dialog, path, status] { CaptureWhenShown(dialog, path, status); });
        return;
    }
    // Painting is forced and pending events are handled before another process reads the screen.
    dialog.repaint();
    QApplication::processEvents();
    // The frame rectangle takes in the window manager's border and title bar; import expects it as
    // WIDTHxHEIGHT+X+Y on the root window.
    const QRect frame = dialog.frameGeometry();
    const QString crop =
        QString("%1x%2+%3+%4").arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y());
    *status = QProcess::execute("import", {"-window", "root", "-crop", crop, path});
    // Closing ends the modal loop, which lets OnCommand in main return.
    dialog.close();
}
}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const Shot* shot = nullptr;
    for (const Shot& candidate : kShots) {
        if (argc == 3 && std::strcmp(argv[1], candidate.name) == 0) {
            shot = &candidate;
        }
    }
    if (shot == nullptr) {
        std::fprintf(stderr, "usage: %s key-settings|set-all|random-generator OUTPUT.png\n",
                     argv[0]);
        return 2;
    }
    VirtualMidiBackend noDevices({});
    SetMidiBackend(&noDevices);
    StartEngine();
    // Stays a failure unless the capture runs and import returns 0.
    int status = 1;
    {
        // This scope destroys the dialogs before the engine stops.
        CEditingDialogs dialogs;
        CTemplateDialog& dialog = DialogOf(dialogs, shot->command);
        const QString path = QString::fromLocal8Bit(argv[2]);
        // Queued before the command because OnCommand blocks in the dialog's modal loop, and that
        // loop is what fires the timer.
        QTimer::singleShot(0, &dialog, [&] { CaptureWhenShown(dialog, path, &status); });
        dialogs.OnCommand(shot->command, nullptr);
    }
    StopEngine();
    SetMidiBackend(nullptr);
    if (status != 0) {
        std::fprintf(stderr, "import failed for %s\n", argv[2]);
    }
    // QProcess::execute gives negative values when import cannot start or crashes; they become 1
    // too, while 2 is kept for wrong arguments.
    return status == 0 ? 0 : 1;
}
