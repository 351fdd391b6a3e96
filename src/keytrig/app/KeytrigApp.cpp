/*
 * Carries the program from its command line to a running window, and carries out the file, undo
 * and editor commands from then on. The constructor parses the arguments and builds the engine,
 * settings, history and dialogs. InitInstance must follow: it makes the document and the frame,
 * which the commands use, and Run comes after it only when it returned true. A command that
 * replaces the document goes through SaveModified, records the change in the history as one step
 * with the old and new file name, and then refreshes the window through ShowDocumentChange. Files
 * from a later start wait in pendingOpen_ until no modal window is up.
 */
#include "keytrig/app/KeytrigApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "keytrig/app/AboutDlg.h"
#include "keytrig/app/ChangedOnlySetting.h"
#include "keytrig/app/ClockSetting.h"
#include "keytrig/app/CommandLine.h"
#include "keytrig/app/DeviceCommands.h"
#include "keytrig/app/ExampleFolder.h"
#include "keytrig/app/FatalErrorBox.h"
#include "keytrig/app/FileDialogs.h"
#include "keytrig/app/InstanceHandOver.h"
#include "keytrig/app/KeytrigDoc.h"
#include "keytrig/app/LastFolderSetting.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/MenuCommands.h"
#include "keytrig/app/NativePath.h"
#include "keytrig/app/RecentFileList.h"
#include "keytrig/app/RememberedDevices.h"
#include "keytrig/app/ScreenPresence.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/engine/edit/EditHistory.h"
#include "keytrig/midi/port/DeviceName.h"
#include "keytrig/midi/system/SystemPorts.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/ExampleResource.h"
#include "keytrig/resources/IconResource.h"
#include "keytrig/resources/ResourceIds.h"
#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/KeytrigView.h"
#include "keytrig/ui/ToQString.h"
#include "keytrig/ui/dialogs/EditingDialogs.h"
#include "keytrig/ui/editor/PatternEditor.h"
#include "keytrig/ui/editor/PatternGrid.h"

namespace keytrig::app {

using namespace model;
using namespace engine;
using namespace io;
using namespace resources;
using namespace ui;

namespace {
// Together with AppTitle() this names the place of the settings. Readers and writers must use the
// same pair, or a start does not find what the last one stored.
constexpr const char* kCompanyKey = "Local AppWizard-Generated Applications";

// Command ids, separated by commas, that the program carries out once its window is
// shown: the screenshot script opens windows with it.
constexpr const char* kStartCommandsVariable = "KEYTRIG_START_COMMANDS";
// The hand-over socket's name; set and empty, there is none (scripts and benchmarks that
// start the program beside a running one).
constexpr const char* kInstanceSocketVariable = "KEYTRIG_INSTANCE_SOCKET";

// A device option that names no device, or more than one.
constexpr int kDeviceOptionExitCode = 2;

// How often a file waiting for a modal window to close tries again.
constexpr int kPendingOpenRetryMs = 250;

QString AppTitle() {
    return ToQString(ResourceString(kAppTitleString));
}

void PrintError(const QString& text) {
    std::fprintf(stderr, "keytrig: %s\n", qPrintable(text));
}

// The history keeps document names in this form, with an empty text for an untitled document;
// RestoreDocumentName turns them back.
std::u16string PathText(const QString& path) {
    return path.toStdU16String();
}

// Starts at 1 to leave out the program's name. It reads argc and argv afresh on each call, which
// the constructor relies on: a call made after QApplication has removed its own options gives a
// shorter list.
QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(PathFromNativeBytes(QByteArray(argv[i])));
    }
    return arguments;
}
}  // namespace

// QApplication keeps a reference to argc and uses argv for its whole life, so both must outlive
// this object.
CKeytrigApp::CKeytrigApp(int& argc, char** argv, midi::MidiPorts* ports) {
    if (QApplication::instance() != nullptr) {
        command_ = ParseCommandLine(ArgumentsOf(argc, argv));  // the process's own took its options
    } else {
        // Whether a window is needed has to be known before QApplication exists, so this first
        // parse skips the toolkit's options itself. Help, version and malformed command lines stop
        // here and get no QApplication.
        bool platformChosen = false;
        command_ =
            ParseCommandLine(WithoutToolkitOptions(ArgumentsOf(argc, argv), &platformChosen));
        if (command_.action == CommandLineInfo::Action::FileNew ||
            command_.action == CommandLineInfo::Action::FileOpen) {
            // Has to come before the next line, because QApplication picks its platform while it
            // is constructed.
            noDisplay_ = ChooseOffscreenWithoutDisplay(platformChosen);
            ownApplication_ = std::make_unique<QApplication>(argc, argv);  // takes Qt's options
            // Parsed a second time, now that QApplication has taken its own options out of argc
            // and argv; this result is the one InitInstance acts on.
            command_ = ParseCommandLine(ArgumentsOf(argc, argv));
        }
    }
    if (ports == nullptr) {
        systemPorts_ = std::make_unique<midi::SystemPorts>();
        ports = &systemPorts_->Ports();
    }
    engine_ = std::make_unique<engine::Engine>(*ports);
    // Set but empty stores an empty name, which means no socket at all. Unset leaves
    // instanceSocket_ without a value, and InitInstance then fills in the default.
    if (qEnvironmentVariableIsSet(kInstanceSocketVariable)) {
        instanceSocket_ = qEnvironmentVariable(kInstanceSocketVariable);
    }
    recentFiles_ = std::make_unique<RecentFileList>(QString::fromLatin1(kCompanyKey), AppTitle());
    changedOnly_ =
        std::make_unique<ChangedOnlySetting>(QString::fromLatin1(kCompanyKey), AppTitle());
    clock_ = std::make_unique<ClockSetting>(QString::fromLatin1(kCompanyKey), AppTitle());
    lastFolder_ = std::make_unique<LastFolderSetting>(QString::fromLatin1(kCompanyKey), AppTitle());
    history_ = std::make_unique<EditHistory>(*engine_);
    dialogs_ = std::make_unique<CEditingDialogs>(*engine_);
    dialogs_->SetHistory(history_.get(), [this] { ShowModelChange(); });
    // Tells the dialogs which key the pattern editor is showing. There is no such key before the
    // editor is first opened or while its window is hidden.
    dialogs_->SetShownKey([this]() -> std::optional<int> {
        if (editor_ != nullptr && editor_->isVisible()) {
            return editor_->Key();
        }
        return std::nullopt;
    });
    pendingOpenTimer_ = std::make_unique<QTimer>();
    // Single shot, because OpenPendingFile starts the timer again itself for as long as a modal
    // window keeps the file waiting.
    pendingOpenTimer_->setSingleShot(true);
    QObject::connect(pendingOpenTimer_.get(), &QTimer::timeout, [this] { OpenPendingFile(); });
}

// The order matters. The server and the timer go first, since their callbacks use this object and
// its frame; the engine goes after the editor, frame, document and dialogs that work on it, and
// before the system ports it plays on. ownApplication_ is declared first among the members and so
// is destroyed last, after the widgets that need it.
CKeytrigApp::~CKeytrigApp() {
    instanceServer_.reset();
    pendingOpenTimer_.reset();
    editor_.reset();  // its frame timer reads the engine's model
    frame_.reset();   // closes the frame first: the engine stops before anything else goes
    document_.reset();
    dialogs_.reset();
    engine_.reset();
    systemPorts_.reset();
    RemoveFatalErrorBox();
}

// Each step that can end the start returns through EndAtStartUp, which sets the exit code and
// gives false. The hand-over comes before the frame is made, so a start that only passes on its
// file never starts the engine or touches a device.
bool CKeytrigApp::InitInstance() {
    const CommandLineInfo& command = command_;
    switch (command.action) {
        // These three actions are answered before any use of the application object, because the
        // constructor may not have made one for them.
        case CommandLineInfo::Action::ShowUsage:
            std::fputs(qPrintable(CommandLineUsage()), stdout);
            return EndAtStartUp(EXIT_SUCCESS);
        case CommandLineInfo::Action::ShowVersion:
            std::fputs(qPrintable(CommandLineVersion()), stdout);
            return EndAtStartUp(EXIT_SUCCESS);
        case CommandLineInfo::Action::Invalid:
            PrintError(command.error);
            std::fputs(qPrintable(CommandLineUsage()), stderr);
            return EndAtStartUp(EXIT_FAILURE);
        case CommandLineInfo::Action::FileNew:
        case CommandLineInfo::Action::FileOpen:
            break;
    }
    QApplication::setOrganizationName(QString::fromLatin1(kCompanyKey));
    QApplication::setApplicationName(AppTitle());
    QApplication::setWindowIcon(ResourceIcon(kMainFrameResource));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.keytrig.Keytrig"));
    InstallFatalErrorBox();
    // Made absolute against this process's working directory, since the running instance may have
    // another one: "a.preset" started in /tmp/x is handed over as /tmp/x/a.preset. An empty text
    // means that no file was named.
    const QString file = command.action == CommandLineInfo::Action::FileOpen
                             ? QFileInfo(command.fileName).absoluteFilePath()
                             : QString();

    // A name from SetInstanceSocketName or the environment variable stays, even when it is empty;
    // the default is for the case where neither was given.
    if (!instanceSocket_.has_value()) {
        instanceSocket_ = DefaultInstanceSocketName();
    }
    if (!instanceSocket_->isEmpty()) {
        switch (HandOverToRunningInstance(*instanceSocket_, file)) {
            case HandOverResult::HandedOver:
                // The message to the running instance carries a file name and nothing else, so
                // device and channel options have no effect there. That is reported, but the start
                // still counts as a success. A channel of 0 means the option was not given.
                if (command.inDevice || command.outDevice || command.inChannel != 0 ||
                    command.outChannel != 0 || command.noDevices) {
                    PrintError(
                        QStringLiteral("the running Keytrig keeps its devices and "
                                       "channels: only the file was handed over"));
                }
                return EndAtStartUp(EXIT_SUCCESS);
            case HandOverResult::Refused:
                ReportStartUpFailure(
                    QStringLiteral("the running Keytrig did not take the file name \"%1\"")
                        .arg(DisplayPath(file)));
                return EndAtStartUp(EXIT_FAILURE);
            case HandOverResult::NoAnswer:
                ReportStartUpFailure(
                    QStringLiteral("Keytrig is running but did not answer; try again"));
                return EndAtStartUp(EXIT_FAILURE);
            case HandOverResult::NoInstance:
                break;
        }
    }

    // Read before the frame is made, because CreateMainFrame puts the list into the menu.
    recentFiles_->ReadList();
    if (!CreateMainFrame()) {
        PrintError(QStringLiteral("cannot create the main window"));
        return EndAtStartUp(EXIT_FAILURE);
    }
    // Both settings need the engine and the frame's check marks, so they can be applied only once
    // CreateMainFrame has succeeded.
    ApplyChangedOnlySetting(*engine_, frame_->CheckMarks(), *changedOnly_);
    ApplyClockSetting(*engine_, frame_->CheckMarks(), *clock_);
    if (!OpenStartDevices(command)) {
        frame_.reset();
        return EndAtStartUp(kDeviceOptionExitCode);
    }
    if (noDisplay_) {
        return EndWithoutDisplay(file);
    }
    if (file.isEmpty()) {
        OnFileNew();
    } else if (!OpenDocumentFile(file, OpenOrigin::CommandLine)) {
        frame_.reset();
        return EndAtStartUp(EXIT_FAILURE);
    }
    history_->Clear();  // the start's New or Open is no step to undo
    history_->MarkSaved();
    frame_->UpdateUndoItems();
    ShowTitle();
    // Listens only after the start's own file is open and the undo history is cleared, so a
    // request from a later start finds a complete document and frame.
    StartInstanceServer();
    frame_->ShowAtStartUp();
    RunStartCommands();
    return true;
}

// After the engine has started: the channels, then the devices, each from its option or
// else from the store. A device option that matches no single device ends the start.
bool CKeytrigApp::OpenStartDevices(const CommandLineInfo& command) {
    // Read also with --no-devices: the read keeps a name of other bytes than UTF-8 safe
    // from the saves to come.
    const RememberedDevices stored =
        ReadRememberedDevices(QString::fromLatin1(kCompanyKey), AppTitle());
    // With --no-devices the stored names and channels count as empty. Options on the command line
    // still apply, as they are looked at first below.
    const RememberedDevices remembered = command.noDevices ? RememberedDevices{} : stored;
    const int inChannel = command.inChannel != 0 ? command.inChannel : remembered.inChannel;
    const int outChannel = command.outChannel != 0 ? command.outChannel : remembered.outChannel;
    // 0 here means neither an option nor a stored channel, and the engine's own channel stays.
    // Otherwise the menu command is carried out, so its check mark follows: channel 1 is the first
    // id of the range, channel 3 the first plus 2.
    if (inChannel != 0) {
        OnMidiInChannel(*engine_, frame_->CheckMarks(),
                        kMidiInChannelCommands.first + inChannel - 1);
    }
    if (outChannel != 0) {
        OnMidiOutChannel(*engine_, frame_->CheckMarks(),
                         kMidiOutChannelCommands.first + outChannel - 1);
    }

    const std::vector<midi::DeviceInfo>& devices = engine_->Devices();
    // Indexed by the bool `input`: false is 0, the output, and true is 1, the input. Both sides
    // are settled before a device is selected, so a bad --out does not leave the input already
    // opened.
    std::optional<midi::DeviceInfo> chosen[2];  // output, input
    for (const bool input : {true, false}) {
        const std::optional<QString>& option = input ? command.inDevice : command.outDevice;
        const std::string& name = input ? remembered.input : remembered.output;
        if (option.has_value()) {
            const DeviceMatch match =
                MatchDevice(option->toStdString(), input, devices, engine_->Ports().Problem());
            if (!match) {
                const QString error = QStringLiteral("%1: %2").arg(
                    QLatin1String(input ? "--in" : "--out"), QString::fromStdString(match.error));
                ReportStartUpFailure(error);
                return false;
            }
            chosen[input] = *match.device;
        } else if (!name.empty()) {
            // A stored name is only a wish: when its device is not present now, the side is left
            // without one and the start goes on, unlike with an option. The name is put into its
            // display form first, as RememberDevices does when it compares.
            if (const midi::DeviceInfo* found =
                    FindDeviceByName(midi::DisplayDeviceName(name.c_str()), input, 0, devices)) {
                chosen[input] = *found;
            }
        }
    }
    if (noDisplay_) {
        return true;  // the start ends after its checks: no device is opened for it
    }
    for (const std::optional<midi::DeviceInfo>& device : chosen) {
        if (device.has_value()) {
            frame_->SelectDeviceAtStartUp(*device);
        }
    }
    return true;
}

// Starts from what is stored and changes only the sides that have a device now, so a device
// unplugged for one session is not forgotten. The channels are written in any case.
void CKeytrigApp::RememberDevices() const {
    const QString organization = QString::fromLatin1(kCompanyKey);
    RememberedDevices devices = ReadRememberedDevices(organization, AppTitle());
    // A side keeps the name it has stored while its device is the one of that name, so a
    // name that is not UTF-8 keeps its bytes (the menus show it with U+FFFD).
    for (const bool input : {true, false}) {
        const midi::DeviceInfo* device = engine_->SelectedDevice(input);
        if (device == nullptr) {
            continue;
        }
        std::string& stored = input ? devices.input : devices.output;
        const std::string chosen = ItemName(*device);
        if (midi::DisplayDeviceName(stored.c_str()) != chosen) {
            stored = chosen;
        }
    }
    const MidiSetup& setup = engine_->model.midiSetup;
    devices.inChannel = setup.midiInChannel;
    devices.outChannel = setup.midiOutChannel;
    WriteRememberedDevices(organization, AppTitle(), devices);
}

int CKeytrigApp::Run() {
    return QApplication::exec();
}

// The fixed false lets InitInstance and its helpers set the exit code and leave in a single return
// statement.
bool CKeytrigApp::EndAtStartUp(int exitCode) {
    exitCode_ = exitCode;
    return false;
}

// The text goes to standard error in any case, so a start from a script sees it; the box is added
// only where somebody can see and close it, since ShowFileMessage waits for that.
void CKeytrigApp::ReportStartUpFailure(const QString& text) const {
    PrintError(text);
    if (BoxesCanBeSeen()) {
        ShowFileMessage(true, text);
    }
}

// Without a display the start goes through its checks and then ends, remembering nothing:
// the file named on the command line is read, so that a file that cannot be read is said.
bool CKeytrigApp::EndWithoutDisplay(const QString& file) {
    if (!file.isEmpty()) {
        // Calls the document directly instead of OpenDocumentFile, so neither the recent files nor
        // the last folder change. A file that reads well still ends in the failure below, because
        // there is no window to show.
        if (const Result<PresetFileDone> result = document_->OnOpenDocument(file); !result) {
            frame_.reset();
            ReportStartUpFailure(ToQString(result.error()));
            return EndAtStartUp(EXIT_FAILURE);
        }
    }
    frame_.reset();
    ReportStartUpFailure(
        QStringLiteral("no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY "
                       "is set (keytrig-cli plays presets without one)"));
    return EndAtStartUp(EXIT_FAILURE);
}

// The document is made first because the frame's caption is taken from it. On failure frame_ is
// empty again, which the other methods read as "no window".
bool CKeytrigApp::CreateMainFrame() {
    document_ = std::make_unique<CKeytrigDoc>(*engine_);
    document_->SetUntitled();
    frame_ = std::make_unique<CMainFrame>(*this);
    if (!frame_->OnCreate()) {
        frame_.reset();
        return false;
    }
    frame_->ShowRecentFiles(recentFiles_->Files());
    frame_->UpdateFrameTitle(document_->Title());
    return true;
}

// InitInstance has given instanceSocket_ a value by now, which the dereference needs. Failing to
// listen does not stop the program; it only means that later starts cannot hand over their files.
void CKeytrigApp::StartInstanceServer() {
    if (instanceSocket_->isEmpty()) {
        return;
    }
    instanceServer_ = std::make_unique<InstanceServer>();
    if (!instanceServer_->Listen(*instanceSocket_)) {
        PrintError(QStringLiteral("a later start will run on its own: cannot listen on %1: %2")
                       .arg(DisplayPath(*instanceSocket_), instanceServer_->ErrorString()));
        instanceServer_.reset();
        return;
    }
    QObject::connect(instanceServer_.get(), &InstanceServer::OpenRequested,
                     [this](const QString& path) { OpenWhenIdle(path); });
}

void CKeytrigApp::OnFileNew() {
    if (frame_ == nullptr || !SaveModified()) {
        return;
    }
    // Taken before the document changes, because the undo step needs the old name. The empty
    // second name in the step below stands for the untitled document that Redo brings back.
    const std::u16string before = PathText(document_->PathName());
    history_->Begin();
    if (!document_->OnNewDocument()) {
        // Closes the step opened by Begin without recording it, so a failed New leaves nothing to
        // undo.
        history_->Cancel();
        return;
    }
    document_->SetUntitled();
    history_->Commit("New", ModelChange::Document{before, {}});
    history_->MarkSaved();
    ShowDocumentChange();
}

void CKeytrigApp::OnFileOpen() {
    // Asked before the chooser opens. Edits saved or given up here are settled even if the chooser
    // is then cancelled, but the model itself stays until a file has been read.
    if (!SaveModified()) {
        return;
    }
    const QString chosen = PromptForOpenFileName(frame_.get(), lastFolder_->Folder());
    if (!chosen.isEmpty()) {
        lastFolder_->RememberFolderOf(chosen);
        OpenDocumentFile(chosen);
    }
}

bool CKeytrigApp::OnFileSave() {
    // New documents and opened examples have no path, so their first save asks for a name.
    if (document_->PathName().isEmpty()) {
        return OnFileSaveAs();
    }
    return DoSave(document_->PathName());
}

// A document with a file is proposed under that name; otherwise the proposal is the untitled name
// plus the preset extension, in the last used folder. A cancelled chooser returns false, and
// SaveModified passes this on, so the command that asked stops as well.
bool CKeytrigApp::OnFileSaveAs() {
    const QString current = document_->PathName();
    const QString suggested =
        !current.isEmpty()
            ? current
            : QDir(lastFolder_->Folder())
                  .filePath(document_->UntitledName() +
                            ToQString(DocumentTemplateField(DocumentField::FilterExtension)));
    const QString chosen = PromptForSaveFileName(frame_.get(), suggested);
    if (chosen.isEmpty()) {
        return false;
    }
    lastFolder_->RememberFolderOf(chosen);
    return DoSave(chosen);
}

bool CKeytrigApp::SaveModified() {
    if (frame_ == nullptr) {
        return true;
    }
    if (editor_ != nullptr) {
        editor_->Grid()->FinishTyping();  // a value being typed is an edit too
    }
    if (!history_->ChangedSinceSaved()) {
        return true;
    }
    // The question belongs to the window in use, which may be the pattern editor, and falls back
    // to the main frame when no window of the program is active.
    QWidget* owner =
        QApplication::activeWindow() != nullptr ? QApplication::activeWindow() : frame_.get();
    switch (saveQuestion_(owner, document_->Title())) {
        case SaveAnswer::Save:
            // A save that fails, or a Save As that is cancelled, returns false here and so keeps
            // the command from dropping the edits.
            return OnFileSave();
        case SaveAnswer::Discard:
            return true;
        case SaveAnswer::Cancel:
            break;
    }
    return false;
}

void CKeytrigApp::OnOpenRecentFile(int id) {
    // The ids are consecutive from 57616, so 57617 gives index 1. The list can be shorter than the
    // id range, hence the check against its size.
    const int index = id - kRecentFileCommands.first;
    if (index < 0 || index >= recentFiles_->Files().size()) {
        return;
    }
    const QString path = recentFiles_->Files()[index];  // a copy: opening changes the list
    if (SaveModified()) {
        OpenDocumentFile(path, OpenOrigin::RecentFile);
    }
}

void CKeytrigApp::OnOpenExample(int id) {
    const std::span<const ExamplePreset> examples = ExamplePresets();
    // An id below the range would wrap round to a huge index in this cast; the Contains check on
    // the next line refuses it. SaveModified comes last there, so a bad id asks no question.
    const auto index = static_cast<std::size_t>(id - kExampleCommands.first);
    if (!kExampleCommands.Contains(id) || index >= examples.size() || !SaveModified()) {
        return;
    }
    // Looked up at the first example and kept afterwards, unless SetExampleFolder has already
    // given a folder.
    if (!exampleFolder_.has_value()) {
        exampleFolder_ = FindExampleFolder(QCoreApplication::applicationDirPath());
    }
    const QString path = QDir(*exampleFolder_).filePath(ToQString(examples[index].fileName));
    const std::u16string before = PathText(document_->PathName());
    history_->Begin();
    const Result<PresetFileDone> result = document_->OnOpenDocument(path);
    if (!result) {
        history_->Cancel();
        ShowFileMessage(true, ToQString(result.error()));
        return;
    }
    // Takes away the path that opening has set and leaves the example's name as title, so Save
    // goes to Save As.
    document_->SetUntitled(ToQString(examples[index].name));
    history_->Commit("Open " + std::string(examples[index].fileName),
                     ModelChange::Document{before, {}});
    history_->MarkSaved();
    ShowDocumentChange();
}

bool CKeytrigApp::OpenDocumentFile(const QString& path) {
    return OpenDocumentFile(path, OpenOrigin::Chosen);
}

// Begin and Commit enclose the read, so that Undo can bring back the earlier model and file name;
// on failure Cancel drops the step. `origin` decides only how a failure is told: at the start also
// on standard error, and for a recent file by taking it off the list as well.
bool CKeytrigApp::OpenDocumentFile(const QString& path, OpenOrigin origin) {
    const std::u16string before = PathText(document_->PathName());
    history_->Begin();
    const Result<PresetFileDone> result = document_->OnOpenDocument(path);
    if (!result) {
        history_->Cancel();
        const QString message = ToQString(result.error());
        if (origin == OpenOrigin::CommandLine) {
            ReportStartUpFailure(message);
        } else if (origin == OpenOrigin::RecentFile) {
            ShowFileMessage(true,
                            message + QStringLiteral("\n\nIt is taken off the recent-file list."));
            recentFiles_->Remove(path);
            frame_->ShowRecentFiles(recentFiles_->Files());
        } else {
            ShowFileMessage(true, message);
        }
        return false;
    }
    history_->Commit("Open " + document_->Title().toStdString(),
                     ModelChange::Document{before, PathText(document_->PathName())});
    history_->MarkSaved();
    recentFiles_->Add(document_->PathName());
    lastFolder_->RememberFolderOf(document_->PathName());
    ShowDocumentChange();
    // An empty file counts as opened: the step, the name and the recent-file entry stand, and the
    // user gets a notice instead of an error.
    if (result->emptyFile) {
        ShowFileMessage(false, ToQString(result->message));
    }
    return true;
}

bool CKeytrigApp::DoSave(const QString& path) {
    const Result<PresetFileDone> result = document_->OnSaveDocument(path);
    if (!result) {
        ShowFileMessage(true, ToQString(result.error()));
        return false;
    }
    // Reached only after a successful write. After a failed one the document still counts as
    // changed, and SaveModified will ask again.
    history_->MarkSaved();
    recentFiles_->Add(document_->PathName());
    lastFolder_->RememberFolderOf(document_->PathName());
    ShowDocumentChange();
    return true;
}

void CKeytrigApp::OpenWhenIdle(const QString& path) {
    if (frame_ == nullptr) {
        return;
    }
    BringToFront();
    // One request is kept, not a queue: if b arrives while a still waits for a dialog to close,
    // only b is opened. The zero timeout lets the drop or socket handler return before a file is
    // opened or a question is asked.
    pendingOpen_ = path;  // the latest request wins
    pendingOpenTimer_->start(0);
}

// A modal window (an editing dialog, a file chooser, a message) finishes first.
void CKeytrigApp::OpenPendingFile() {
    if (!pendingOpen_.has_value() || frame_ == nullptr) {
        return;
    }
    if (QApplication::activeModalWidget() != nullptr) {
        pendingOpenTimer_->start(kPendingOpenRetryMs);
        return;
    }
    // The request is cleared before SaveModified can show its question. That question runs its own
    // event loop, so a new request may arrive meanwhile; it is stored afresh and waits for the
    // timer instead of being wiped out here.
    const QString path = *std::exchange(pendingOpen_, std::nullopt);
    if (!path.isEmpty() && SaveModified()) {
        OpenDocumentFile(path);
    }
}

void CKeytrigApp::BringToFront() {
    // Clears just the minimized bit, so a maximized window comes back maximized.
    frame_->setWindowState(frame_->windowState() & ~Qt::WindowMinimized);
    frame_->show();
    frame_->raise();
    frame_->activateWindow();
}

void CKeytrigApp::ShowDocumentChange() {
    frame_->ShowRecentFiles(recentFiles_->Files());
    ShowModelChange();
}

void CKeytrigApp::ShowTitle() {
    frame_->UpdateFrameTitle(document_->Title(), history_->ChangedSinceSaved());
}

void CKeytrigApp::ShowModelChange() {
    // The dialogs' callback can lead here when there is no frame, and then there is nothing to
    // refresh.
    if (frame_ == nullptr) {
        return;
    }
    frame_->View()->Refresh();
    frame_->UpdateUndoItems();
    ShowTitle();
    if (editor_ != nullptr) {
        editor_->ModelChanged();
    }
}

void CKeytrigApp::OnPatternEditor() {
    // The window is made once and kept, so opening it again only raises it. It holds on to the
    // engine and the history, which is why the destructor drops it before the engine.
    if (editor_ == nullptr) {
        PatternEditorHost host;
        host.undo = [this] { OnEditUndo(); };
        host.redo = [this] { OnEditRedo(); };
        // Does what ShowModelChange does except for telling the editor, as the change comes from
        // the editor itself.
        host.edited = [this] {
            frame_->View()->Refresh();
            frame_->UpdateUndoItems();
            ShowTitle();
        };
        host.command = [this](int id) {
            if (frame_ != nullptr) {
                frame_->OnCommand(id);
            }
        };
        editor_ = std::make_unique<CPatternEditor>(*engine_, *history_, std::move(host));
    }
    editor_->ShowAndRaise(frame_.get());
}

void CKeytrigApp::RecordChange(const std::string& name, const std::function<void()>& change) {
    // A value still being typed in the grid is stored before Begin, so it does not become part of
    // this named step.
    if (editor_ != nullptr) {
        editor_->Grid()->FinishTyping();
    }
    history_->Begin();
    change();
    history_->Commit(name);
    ShowModelChange();
}

void CKeytrigApp::RestoreDocumentName(const std::u16string& path) {
    if (path.empty()) {
        document_->SetUntitled();
    } else {
        document_->SetPathName(QString::fromStdU16String(path));
    }
}

void CKeytrigApp::OnEditUndo() {
    MoveInHistory(false);
}

void CKeytrigApp::OnEditRedo() {
    MoveInHistory(true);
}

void CKeytrigApp::MoveInHistory(bool redo) {
    // A value still being typed is an edit of its own and has to be in the history before the
    // history moves.
    if (editor_ != nullptr) {
        editor_->Grid()->FinishTyping();
    }
    const auto syncChecks = [] { SyncMenuChecks(); };
    const ModelChange* change = redo ? history_->Redo(syncChecks) : history_->Undo(syncChecks);
    if (change == nullptr) {
        return;
    }
    // Only New and the Open commands commit a step with file names. For an Open that went from a
    // to b, Undo restores a and Redo restores b; ordinary edits leave the name alone.
    if (change->document.has_value()) {
        RestoreDocumentName(redo ? change->document->after : change->document->before);
    }
    ShowDocumentChange();
}

void CKeytrigApp::ShowFileMessage(bool error, const QString& text) const {
    // Before the window is shown (a file named on the command line) the box stands alone.
    QWidget* parent = frame_ != nullptr && frame_->isVisible() ? frame_.get() : nullptr;
    QMessageBox box(error ? QMessageBox::Warning : QMessageBox::Information, AppTitle(), text,
                    QMessageBox::Ok, parent);
    // Runs until the box is closed, with its own event loop, so requests from a later start can
    // arrive meanwhile; OpenPendingFile holds them back while the box is up.
    box.exec();
}

void CKeytrigApp::OnAppAbout() {
    CAboutDlg about;
    about.DoModal(frame_.get());
}

void CKeytrigApp::RunStartCommands() {
    const QString commands = qEnvironmentVariable(kStartCommandsVariable);
    if (commands.isEmpty()) {
        return;
    }
    // Deferred until the event loop runs, so the commands find the window shown and InitInstance
    // finished. With the frame as context the call is dropped if the frame is destroyed first.
    QTimer::singleShot(0, frame_.get(), [this, commands] {
        // Spaces and empty parts do no harm: "57616, 57617," gives two commands. A part that is no
        // number is passed on as 0. The frame is checked each time round, since a command may have
        // closed it.
        for (const QString& id : commands.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (frame_ != nullptr) {
                frame_->OnCommand(id.trimmed().toInt());
            }
        }
    });
}

}  // namespace keytrig::app
