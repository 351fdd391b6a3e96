/*
 * Runs the main window: menu items, shortcuts, drops and engine callbacks become commands and
 * engine calls, and their outcome shows in check marks, status bar and view. Menu items and
 * shortcuts meet in OnCommand, which looks up the handler by id. PortsChanged, RepaintWanted and
 * DeviceLost do no work themselves; they post it to the window's thread, where RefreshPorts and
 * event() carry it out. The constructor builds menus and shortcuts; OnCreate must follow to start
 * the engine and make the view and status panes, and OnDestroy takes the engine down again.
 */
#include "keytrig/app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "keytrig/app/ClockSetting.h"
#include "keytrig/app/CommandTable.h"
#include "keytrig/app/DeviceCommands.h"
#include "keytrig/app/DeviceLostBox.h"
#include "keytrig/app/KeytrigApp.h"
#include "keytrig/app/MenuCommands.h"
#include "keytrig/app/RecentFileMenu.h"
#include "keytrig/app/RepaintRequest.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/engine/devices/NoDevicesMessage.h"
#include "keytrig/engine/edit/EditHistory.h"
#include "keytrig/resources/AcceleratorResource.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/MenuResource.h"
#include "keytrig/resources/ResourceIds.h"
#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/KeytrigView.h"
#include "keytrig/ui/ScreenFit.h"
#include "keytrig/ui/ToQString.h"
#include "keytrig/ui/WireLoadWindow.h"

namespace keytrig::app {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;

namespace {
// Set by OnCreate and cleared by OnDestroy; null outside that span, so callers of MainFrame() have
// to expect null.
CMainFrame* mainFrame = nullptr;

// How long a notice stands in the message pane.
constexpr int64_t kRescanNoticeMs = 5'000;
constexpr int64_t kPanicNoticeMs = 5'000;
constexpr int64_t kLeftOutNoticeMs = 10'000;

// "Rescan: 3 inputs, 2 outputs".
QString RescanResult(const std::vector<midi::DeviceInfo>& devices) {
    const auto inputs = std::count_if(devices.begin(), devices.end(),
                                      [](const midi::DeviceInfo& d) { return d.input; });
    // A device that is not an input counts as an output: five devices with three inputs leave two
    // outputs.
    const auto outputs = static_cast<qsizetype>(devices.size()) - inputs;
    return QStringLiteral("Rescan: %1 input%2, %3 output%4")
        .arg(inputs)
        .arg(inputs == 1 ? "" : "s")
        .arg(outputs)
        .arg(outputs == 1 ? "" : "s");
}

// Set by the start-up benchmark and the screenshot script: printed on standard output at
// the first paint of the view.
constexpr const char* kFirstPaintMarkerVariable = "KEYTRIG_FIRST_PAINT_MARKER";

// "&" in a device name is text, not a mnemonic.
QString MenuText(const std::string& name) {
    return QString::fromStdString(name).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The file a drop opens: the first preset file among the local files, or the only file.
QString DroppedFile(const QMimeData* data) {
    if (data == nullptr) {
        return {};
    }
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    // QFileInfo::suffix() gives the extension without its dot, so the first character of the
    // resource's extension is dropped before comparing.
    const std::string_view extension = DocumentTemplateField(DocumentField::FilterExtension);
    const QString suffix = ToQString(extension.substr(1));
    for (const QString& file : files) {
        if (QFileInfo(file).suffix().compare(suffix, Qt::CaseInsensitive) == 0) {
            return file;
        }
    }
    // A single file is taken whatever its extension; of two files without the preset extension
    // neither is, and the empty name refuses the drop.
    return files.size() == 1 ? files.constFirst() : QString();
}
}  // namespace

CMainFrame* MainFrame() {
    return mainFrame;
}

// Does nothing while no window is registered, so the document code can call it at any time.
void SyncMenuChecks() {
    if (mainFrame != nullptr) {
        SyncMenuChecks(mainFrame->CheckMarks(), mainFrame->App().Engine().model);
    }
}

CMainFrame::CMainFrame(CKeytrigApp& app) : app_(app) {
    RecordResourceChecks(MainFrameMenu(), actions_);
    // The first callback enables an item only if its id has a handler and the clock settings allow
    // it; the second connects a menu to the message pane.
    menus_ = new MenuBarBuilder(
        *menuBar(), MainFrameMenu(), actions_,
        [this](int id) {
            return FindCommandHandler(id) != nullptr &&
                   ClockItemEnabled(id, app_.Engine().model.clockSettings);
        },
        [this](QMenu* menu) { ConnectPrompts(menu); });
    connect(menuBar(), &QMenuBar::triggered, this, &CMainFrame::OnMenuAction);
    if (QMenuBar* corner = menus_->Corner()) {
        connect(corner, &QMenuBar::triggered, this, &CMainFrame::OnMenuAction);
    }
    ConnectBarItemPrompts();
    // Needs the first recent-file item to be in actions_ already, so this has to come after the
    // menu bar is built.
    recentFiles_ =
        std::make_unique<RecentFileMenu>(*actions_.Find(kRecentFileCommands.first), actions_);
    InstallAccelerators();
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame() {
    OnDestroy();
}

bool CMainFrame::OnCreate() {
    // Only one window can be registered at a time. On failure nothing has been started, and
    // created_ stays false, so OnDestroy has nothing to undo.
    if (mainFrame != nullptr || !SetRepaintTarget(this)) {
        return false;
    }
    mainFrame = this;
    // The callbacks are in place before the engine starts, so what it reports while starting
    // reaches this window. The view and the status panes do not exist yet at that point, which is
    // why the handlers test them for null.
    app_.Engine().SetCallbacks(this);
    app_.Engine().Start();

    view_ = new CKeytrigView(app_.Engine());
    // Lets eventFilter see the view's first paint.
    view_->installEventFilter(this);
    auto* scroll = new QScrollArea(this);  // every playing key is listed, below the window too
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(view_);
    setCentralWidget(scroll);
    view_->Refresh();

    statusPanes_ = new StatusBarPanes(*statusBar(), app_.Engine().Timer());
    // Where a JACK server offers its ports, they are what there is to choose.
    const std::vector<midi::DeviceInfo>& devices = app_.Engine().Devices();
    const bool jackPortsOffered = std::any_of(
        devices.begin(), devices.end(),
        [](const midi::DeviceInfo& device) { return device.backend == midi::PortBackend::Jack; });
    if (!AlsaSequencerPresent() && !jackPortsOffered) {
        statusPanes_->PostNotice(NoticeKind::NoAlsaSequencer, ToQString(NoSequencerNotice()));
    }
    leftOutTimer_ = new QTimer(this);
    connect(leftOutTimer_, &QTimer::timeout, this, &CMainFrame::ShowLeftOut);
    // The timer repeats, so ShowLeftOut runs once a second for as long as the window lives.
    leftOutTimer_->start(1000);
    created_ = true;
    return true;
}

void CMainFrame::OnDestroy() {
    // Both closeEvent and the destructor come here; the flag makes the second call do nothing.
    if (!created_) {
        return;
    }
    created_ = false;
    SetRepaintTarget(nullptr);
    if (mainFrame == this) {
        mainFrame = nullptr;
    }
    // The callbacks are taken away only after Stop, so the engine has them for as long as it runs.
    app_.Engine().Stop();
    app_.Engine().SetCallbacks(nullptr);
}

void CMainFrame::OnCommand(int id) {
    // An id without a handler is ignored, as is the 0 that an action without data yields.
    if (CommandHandler handler = FindCommandHandler(id)) {
        handler(*this, id);
    }
}

void CMainFrame::OnMenuAction(QAction* action) {
    // Qt has already toggled a checkable item; the handlers alone move check marks.
    if (action->isCheckable()) {
        action->setChecked(!action->isChecked());
    }
    OnCommand(action->data().toInt());
}

void CMainFrame::ShowAtStartUp() {
    const QSize hint = sizeHint();
    // The menu bar may need more width than the contents: with hints of 600 and 720 the window
    // asks for 720.
    FitToScreen(*this, {std::max(hint.width(), menuBar()->sizeHint().width()), hint.height()});
    show();
}

void CMainFrame::UpdateFrameTitle(const QString& documentTitle, bool unsavedEdits) {
    // Qt would take a "[*]" in a file's name for its own mark: doubled, it is shown as it is.
    QString name = documentTitle;
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    // "Waltz" with unsaved edits reads "Waltz* - " followed by the window title from the resource.
    setWindowTitle(name + (unsavedEdits ? QStringLiteral("*") : QString()) + QStringLiteral(" - ") +
                   ToQString(DocumentTemplateField(DocumentField::WindowTitle)));
}

void CMainFrame::UpdateUndoItems() {
    const engine::EditHistory& history = app_.History();
    const struct {
        int id;
        const char* verb;
        std::string name;
        bool enabled;
        const char* keys;
    } items[] = {
        {kEditUndoCommand, "&Undo", history.UndoName(), history.CanUndo(), "\tCtrl+Z"},
        {kEditRedoCommand, "&Redo", history.RedoName(), history.CanRedo(), "\tCtrl+Shift+Z"},
    };
    for (const auto& item : items) {
        if (QAction* action = actions_.Find(item.id)) {
            QString text = QString::fromLatin1(item.verb);
            if (!item.name.empty()) {
                text += QLatin1Char(' ') + ToQString(item.name);
            }
            // An undo name of "Move" gives "&Undo Move", a tab and "Ctrl+Z". The part after the
            // tab is only shown in the shortcut column; the keys that work come from
            // InstallAccelerators.
            action->setText(text + QString::fromLatin1(item.keys));
            action->setEnabled(item.enabled);
        }
    }
}

void CMainFrame::ShowRecentFiles(const QStringList& files) {
    recentFiles_->Show(files);
}

void CMainFrame::InstallAccelerators() {
    for (const Accelerator& accelerator : MainFrameAccelerators()) {
        const QKeySequence sequence =
            QKeySequence::fromString(ToQString(accelerator.keys), QKeySequence::PortableText);
        // The shortcut belongs to the window and calls OnCommand directly, so it depends neither
        // on the menu item having been built nor on its being enabled.
        auto* shortcut = new QShortcut(sequence, this);
        const int id = accelerator.commandId;
        connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
    }
}

QAction* CMainFrame::CommandAction(int id) {
    // An action may be missing because its menu has not been built yet, so all menus are built
    // before the second look. The result is still null for an id that no menu holds.
    if (actions_.Find(id) == nullptr) {
        menus_->BuildAll();
    }
    return actions_.Find(id);
}

// The message pane follows the highlighted item while a menu is open, is empty while a
// menu opens, and says "Ready" once every menu has closed.
void CMainFrame::ConnectPrompts(QMenu* menu) {
    connect(menu, &QMenu::hovered, this, [this](QAction* action) {
        if (statusPanes_ == nullptr) {
            return;
        }
        // A status tip of its own comes first: the grayed "No Devices" item has no command id to
        // look a prompt up by.
        if (!action->statusTip().isEmpty()) {
            statusPanes_->ShowText(action->statusTip());
        } else {
            statusPanes_->ShowPrompt(action->data().toInt());
        }
    });
    connect(menu, &QMenu::aboutToShow, this, [this] {
        // Done at each opening, since the clock settings may have changed after the items were
        // built.
        EnableClockItems(actions_, app_.Engine().model.clockSettings);
        // No active popup means this is the first menu to open; a submenu opening from another
        // menu leaves the prompt standing.
        if (statusPanes_ != nullptr && QApplication::activePopupWidget() == nullptr) {
            statusPanes_->ShowPrompt(0);
        }
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // While a menu is about to hide it still counts as the active popup. The zero timer puts
        // the test off until it has gone, and by then a neighbouring menu may be open, in which
        // case "Ready" is not shown in between.
        QTimer::singleShot(0, this, [this] {
            if (statusPanes_ != nullptr && QApplication::activePopupWidget() == nullptr) {
                statusPanes_->ShowIdleMessage();
            }
        });
    });
}

// A command on the bar itself ("Pattern Editor") shows its prompt while the pointer is on
// it, until it leaves the bar; items without a prompt leave the pane as it is.
void CMainFrame::ConnectBarItemPrompts() {
    const auto hovered = [this](QAction* action) {
        // Bar items that open a menu are left to ConnectPrompts.
        if (statusPanes_ == nullptr || action->menu() != nullptr ||
            QApplication::activePopupWidget() != nullptr) {
            return;
        }
        const int id = action->data().toInt();
        if (!CommandPrompt(id).empty()) {
            statusPanes_->ShowPrompt(id);
            // Tells eventFilter that the text in the pane came from the bar, so that leaving the
            // bar resets only then.
            barPromptShown_ = true;
        }
    };
    connect(menuBar(), &QMenuBar::hovered, this, hovered);
    menuBar()->installEventFilter(this);
    if (QMenuBar* corner = menus_->Corner()) {
        connect(corner, &QMenuBar::hovered, this, hovered);
        corner->installEventFilter(this);
    }
}

void CMainFrame::OnRescanDevices() {
    const RescanOutcome outcome = app_.Engine().Rescan();
    // A refused rescan leaves check marks and notices as they were.
    if (outcome.refused) {
        return;
    }
    SyncDeviceChecks();
    QStringList lost;
    for (const auto& [name, menu] :
         {std::pair{outcome.lostInput, "Midi In"}, std::pair{outcome.lostOutput, "Midi Out"}}) {
        if (!name.empty()) {
            // Both names go into one arg() call, which replaces the markers in a single pass, so a
            // "%1" inside a device name stays text. Losing both devices reads: Midi In device "A"
            // and Midi Out device "B" not found after the rescan.
            lost.append(QStringLiteral("%1 device \"%2\"")
                            .arg(QLatin1String(menu), QString::fromStdString(name)));
        }
    }
    if (statusPanes_ != nullptr) {
        statusPanes_->PostNotice(NoticeKind::Rescan, RescanResult(app_.Engine().Devices()),
                                 kRescanNoticeMs);
        if (lost.isEmpty()) {
            statusPanes_->ClearNotice(NoticeKind::DeviceLost);
        } else {  // newer than the result: it stands until the next device choice
            statusPanes_->PostNotice(
                NoticeKind::DeviceLost,
                lost.join(QStringLiteral(" and ")) + QStringLiteral(" not found after the rescan"));
        }
        statusPanes_->ShowEngineTimer();  // the timer was started again
    }
}

void CMainFrame::OnSelectDevice(int commandId) {
    engine::Engine& engine = app_.Engine();
    if (const midi::DeviceInfo* device = DeviceOfCommand(commandId, engine.Devices())) {
        // Passes a copy, since the pointer may lead into the engine's own list and selecting a
        // device may change that list.
        engine.SelectDevice(midi::DeviceInfo(*device));
        SyncDeviceChecks();
    }
    if (statusPanes_ != nullptr) {
        statusPanes_->ClearNotice(NoticeKind::DeviceLost);
        statusPanes_->ClearNotice(NoticeKind::NoAlsaSequencer);
        statusPanes_->ShowEngineTimer();  // the timer was started again
    }
    app_.RememberDevices();
}

// Unlike OnSelectDevice this does not call RememberDevices, so a device selected at start-up is
// not written back as the user's choice, and a device-lost notice stays up.
void CMainFrame::SelectDeviceAtStartUp(const midi::DeviceInfo& device) {
    app_.Engine().SelectDevice(device);
    SyncDeviceChecks();
    if (statusPanes_ != nullptr) {
        statusPanes_->ClearNotice(NoticeKind::NoAlsaSequencer);
    }
}

QMenu* CMainFrame::MidiMenu(bool input) const {
    return menus_->TopLevel(input ? kMidiInMenuPosition : kMidiOutMenuPosition);
}

// The separator before Rescan Devices: device items go in front of it.
QAction* CMainFrame::DeviceItemsEnd(bool input) const {
    const QList<QAction*> items = MidiMenu(input)->actions();
    // Starts at 1 so that there is an item before the one tested: with Rescan Devices at index 5
    // the result is item 4. Without a Rescan item the result is null, and insertAction then
    // appends at the end.
    for (qsizetype i = 1; i < items.size(); ++i) {
        if (items[i]->data().toInt() == kRescanDevicesCommand) {
            return items[i - 1];
        }
    }
    return nullptr;
}

// Enters the item in three places, the menu, actions_ and devices_; RemoveDevices has to undo all
// three.
void CMainFrame::AppendDevice(bool input, const std::string& name, int commandId) {
    QMenu* menu = MidiMenu(input);
    auto* action = new QAction(MenuText(name), menu);
    action->setData(commandId);
    action->setCheckable(true);
    menu->insertAction(DeviceItemsEnd(input), action);
    actions_.Add(commandId, action);
    devices_.push_back({input, commandId, name, action});
}

void CMainFrame::RemoveDevices() {
    for (const DeviceItem& item : devices_) {
        // Taken out of actions_ before the delete, so that no lookup by id can return a deleted
        // action. Deleting the action also takes it out of its menu.
        actions_.Remove(item.commandId);
        delete item.action;
    }
    devices_.clear();
    qDeleteAll(noDeviceItems_);
    noDeviceItems_.clear();
}

// A grayed item in a menu without devices, whose prompt says why there are none.
void CMainFrame::ShowEmptyDeviceMenus() {
    for (const bool input : {true, false}) {
        // The two menus are judged separately: with inputs but no outputs only Midi Out gets the
        // grayed item.
        const bool listed =
            std::any_of(devices_.begin(), devices_.end(),
                        [&](const DeviceItem& item) { return item.input == input; });
        if (listed) {
            continue;
        }
        QMenu* menu = MidiMenu(input);
        auto* action =
            new QAction(AlsaSequencerPresent() ? QStringLiteral("No Devices")
                                               : QStringLiteral("No Devices: No ALSA Sequencer"),
                        menu);
        action->setEnabled(false);
        action->setStatusTip(QString::fromStdString(NoDevicesMessage()));
        menu->insertAction(DeviceItemsEnd(input), action);
        noDeviceItems_.push_back(action);
    }
}

void CMainFrame::SyncDeviceChecks() {
    const engine::Engine& engine = app_.Engine();
    for (const bool input : {true, false}) {
        const midi::DeviceInfo* chosen = engine.SelectedDevice(input);
        // Listed items have ids of 0 or more, so -1 matches none and clears every check mark of
        // that direction.
        const int chosenId = chosen != nullptr ? DeviceCommandId(*chosen, engine.Devices()) : -1;
        for (const DeviceItem& item : devices_) {
            if (item.input == input) {
                item.action->setChecked(item.commandId == chosenId);
            }
        }
    }
}

// Rebuilds the device items of both menus from the engine's list instead of comparing old and new.
// The check marks come last because the new actions start unchecked.
void CMainFrame::DevicesChanged() {
    RemoveDevices();
    const std::vector<midi::DeviceInfo>& devices = app_.Engine().Devices();
    for (const midi::DeviceInfo& device : devices) {
        // A device with a negative id has no command to select it and is left out of the menu.
        if (const int id = DeviceCommandId(device, devices); id >= 0) {
            AppendDevice(device.input, ItemName(device), id);
        }
    }
    ShowEmptyDeviceMenus();
    SyncDeviceChecks();
}

// Runs from the timer that OnCreate starts after making the status panes, so they exist here.
void CMainFrame::ShowLeftOut() {
    if (const std::string told = leftOut_.Next(app_.Engine()); !told.empty()) {
        statusPanes_->PostNotice(NoticeKind::LeftOut, ToQString(told), kLeftOutNoticeMs);
    }
    statusPanes_->RefreshIdleMessage();
}

void CMainFrame::OnPanic() {
    const int stopped = app_.Engine().Panic();
    if (statusPanes_ != nullptr) {
        statusPanes_->PostNotice(NoticeKind::Panic,
                                 stopped == 1
                                     ? QStringLiteral("Panic: 1 key stopped")
                                     : QStringLiteral("Panic: %1 keys stopped").arg(stopped),
                                 kPanicNoticeMs);
    }
}

void CMainFrame::PortsChanged() noexcept {
    // The first call sets the flag and queues one RefreshPorts; calls that find it set do nothing.
    // Ten changes in a burst thus cost one refresh.
    if (!portsChangePending_.exchange(true)) {
        QMetaObject::invokeMethod(this, &CMainFrame::RefreshPorts, Qt::QueuedConnection);
    }
}

void CMainFrame::RefreshPorts() {
    constexpr int kRetryMs = 200;
    // Cleared before the refresh, so a change reported while it runs queues another one instead of
    // being lost.
    portsChangePending_.store(false);
    if (!created_) {
        return;
    }
    // When the engine does not refresh now, another attempt follows after 200 ms. The flag is set
    // again for the wait, so changes reported meanwhile are covered by that attempt and queue
    // nothing.
    if (!app_.Engine().RefreshDevices()) {
        portsChangePending_.store(true);
        QTimer::singleShot(kRetryMs, this, &CMainFrame::RefreshPorts);
    }
}

void CMainFrame::RepaintWanted() noexcept {
    PostRepaintRequest();
}

// JACK's shutdown callback calls this, as a signal handler would: one flag and the repaint
// signal, and the text is read from the engine on this window's thread.
void CMainFrame::DeviceLost(const char*) noexcept {
    // Stored before the repaint is requested, so the event that follows finds the flag set. The
    // release pairs with the acquire in event().
    deviceLostPending_.store(true, std::memory_order_release);
    PostRepaintRequest();
}

void CMainFrame::ShowDeviceLost() {
    const std::string text = app_.Engine().DeviceLostText();
    if (text.empty()) {
        return;  // a device choice since then opened working devices
    }
    // The qualifier picks the free function that shows the box; without it the name would find
    // this member.
    app::ShowDeviceLost(ToQString(text));
    if (statusPanes_ != nullptr) {
        statusPanes_->PostNotice(NoticeKind::DeviceLost, ToQString(text));
    }
}

bool CMainFrame::event(QEvent* event) {
    if (event->type() == RepaintEventType()) {
        // A lost device travels with the repaint event. The exchange takes the flag, so one loss
        // is shown once however many repaint events follow.
        if (deviceLostPending_.exchange(false, std::memory_order_acq_rel)) {
            ShowDeviceLost();
        }
        update();
        if (view_ != nullptr) {
            view_->Refresh();
        }
        return true;
    }
    if (event->type() == QEvent::StatusTip) {
        return true;  // the message pane shows the prompts itself
    }
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == menuBar() || watched == menus_->Corner()) && event->type() == QEvent::Leave &&
        barPromptShown_) {
        barPromptShown_ = false;
        // If a menu has opened in the meantime, the pane belongs to that menu's prompts and is
        // left alone.
        if (statusPanes_ != nullptr && QApplication::activePopupWidget() == nullptr) {
            statusPanes_->ShowIdleMessage();
        }
    }
    // The filter sees the event before the view does, so the marker is printed just ahead of the
    // first drawing. The event then passes on as usual.
    if (watched == view_ && event->type() == QEvent::Paint && !firstPaintSeen_) {
        firstPaintSeen_ = true;
        if (const char* marker = std::getenv(kFirstPaintMarkerVariable)) {
            std::printf("%s\n", marker);
            // Standard output is buffered when it goes to a pipe; without the flush a waiting
            // reader would get the marker late.
            std::fflush(stdout);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // False means the window must stay open: the close is ignored and the engine keeps running.
    if (!app_.SaveModified()) {
        event->ignore();
        return;
    }
    OnDestroy();
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the drag was accepted here, so the same DroppedFile test
    // decides both and a refused drag shows as such before the button is released.
    if (!DroppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    app_.OpenWhenIdle(file);  // after the drop has finished
}

void CMainFrame::OnWireLoad() {
    // Made at first use and then kept, so later calls raise the same window; as its parent, the
    // main window deletes it.
    if (wireLoad_ == nullptr) {
        wireLoad_ = new CWireLoadWindow(app_.Engine(), this);
    }
    wireLoad_->Refresh();
    wireLoad_->ShowAndRaise();
}

}  // namespace keytrig::app
