#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "keytrig/app/CommandActions.h"
#include "keytrig/app/MenuBarBuilder.h"
#include "keytrig/engine/EngineCallbacks.h"
#include "keytrig/engine/tick/LeftOutReport.h"
#include "keytrig/midi/port/MidiPorts.h"

class QAction;
class QTimer;

namespace keytrig::ui {
class CKeytrigView;
}
namespace keytrig::ui {
class CWireLoadWindow;
}

namespace keytrig::app {

class CKeytrigApp;
class RecentFileMenu;
class StatusBarPanes;

// The main window: the menu bar built from resource 128, its accelerators, the status
// view as client and the status bar. Its creation starts the MIDI engine and its
// destruction stops it; it hears from the engine through its callbacks. A file dropped
// onto it is opened as Open opens one.
class CMainFrame : public QMainWindow, public engine::EngineCallbacks {
    Q_OBJECT

  public:
    explicit CMainFrame(CKeytrigApp& app);
    ~CMainFrame() override;

    // Becomes the main frame, starts the engine (which lists the devices in the menus),
    // then creates the view and the status bar. Returns false, and creates nothing, when
    // another frame is the main frame already or the repaint signal cannot be made.
    bool OnCreate();
    // The frame's own clean-up, then StopEngine. Runs once, when the window closes or is
    // destroyed.
    void OnDestroy();

    // Carries out a menu or accelerator command; ids without a handler do nothing.
    void OnCommand(int id);
    // The item with this id; builds the submenus not shown yet when it is in one of them.
    QAction* CommandAction(int id);
    MenuCheckMarks& CheckMarks() { return actions_; }

    // Shows the window at the platform's size for a new window, widened to the menu bar, no
    // larger than its screen has room for.
    void ShowAtStartUp();

    // Caption: the document's title, "*" while it has unsaved edits, a dash, and the window
    // title.
    void UpdateFrameTitle(const QString& documentTitle, bool unsavedEdits = false);
    // The recent-file items of the File menu, most recent first.
    void ShowRecentFiles(const QStringList& files);
    // The Edit menu's Undo and Redo named after the steps they would take, and enabled
    // only when there is one.
    void UpdateUndoItems();
    // "Wire Load...": shows the window with the figures of the model as it is now.
    void OnWireLoad();
    ui::CWireLoadWindow* WireLoadWindow() const { return wireLoad_; }

    CKeytrigApp& App() { return app_; }
    ui::CKeytrigView* View() const { return view_; }
    StatusBarPanes* StatusPanes() const { return statusPanes_; }

    // Rescan Devices: lists the devices anew and reopens the chosen ones; the status bar
    // names a chosen device that is gone.
    void OnRescanDevices();
    // Panic!!!: every pattern stops; the status bar says how many keys did.
    void OnPanic();
    // A device item: opens the device and remembers the choice.
    void OnSelectDevice(int commandId);
    // A device chosen at start-up (an option or a remembered one): opened, not remembered.
    void SelectDeviceAtStartUp(const midi::DeviceInfo& device);

    // The engine's news: a repaint (from the tick), a lost device (from any thread, even
    // a signal handler's), the device list read anew (on this thread).
    void RepaintWanted() noexcept override;
    void DeviceLost(const char* text) noexcept override;
    void DevicesChanged() override;
    void PortsChanged() noexcept override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    struct DeviceItem {
        bool input;
        int commandId;
        std::string name;
        QAction* action;
    };

    void OnMenuAction(QAction* action);
    void AppendDevice(bool input, const std::string& name, int commandId);
    void RemoveDevices();
    // The chosen device's item ticked in each menu, the others not.
    void SyncDeviceChecks();
    // Once a second: what a busy port left out, in the message pane while the count grows
    // and for 10 s after.
    void ShowLeftOut();
    // On this thread, after PortsChanged: JACK's ports listed anew (tried again shortly
    // while the engine is held or a device change runs).
    void RefreshPorts();
    // On this thread, after DeviceLost: the engine's text in a box and the message pane.
    void ShowDeviceLost();
    QMenu* MidiMenu(bool input) const;  // Midi In or Midi Out
    QAction* DeviceItemsEnd(bool input) const;
    void ShowEmptyDeviceMenus();
    void ConnectPrompts(QMenu* menu);
    void ConnectBarItemPrompts();
    void InstallAccelerators();

    CKeytrigApp& app_;
    CommandActions actions_;
    MenuBarBuilder* menus_ = nullptr;
    std::unique_ptr<RecentFileMenu> recentFiles_;
    std::vector<DeviceItem> devices_;
    std::vector<QAction*> noDeviceItems_;
    ui::CKeytrigView* view_ = nullptr;
    StatusBarPanes* statusPanes_ = nullptr;
    ui::CWireLoadWindow* wireLoad_ = nullptr;  // a child, made at first use
    QTimer* leftOutTimer_ = nullptr;
    engine::LeftOutReport leftOut_;
    std::atomic<bool> portsChangePending_{false};  // one refresh asked for and not yet run
    std::atomic<bool> deviceLostPending_{false};   // a loss reported and not yet shown
    bool created_ = false;
    bool firstPaintSeen_ = false;
    bool barPromptShown_ = false;  // a bar item's prompt is in the message pane
};

// The frame that RequestRepaint and SyncMenuChecks act on, or nullptr.
CMainFrame* MainFrame();

// SyncMenuChecks on the main frame's menus; nothing while there is no main frame.
void SyncMenuChecks();

}  // namespace keytrig::app
