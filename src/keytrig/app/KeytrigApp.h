#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keytrig/app/CommandLine.h"
#include "keytrig/app/SaveChangesQuestion.h"

class QApplication;
class QTimer;

namespace keytrig::engine {
class EditHistory;
class Engine;
}  // namespace keytrig::engine
namespace keytrig::midi {
class MidiPorts;
class SystemPorts;
}  // namespace keytrig::midi
namespace keytrig::ui {
class CEditingDialogs;
class CPatternEditor;
}  // namespace keytrig::ui

namespace keytrig::app {

class ChangedOnlySetting;
class ClockSetting;
class CKeytrigDoc;
class CMainFrame;
class InstanceServer;
class LastFolderSetting;
class RecentFileList;

// The application: the Qt application object (made here unless the process already has
// one), the MIDI engine, the start-up, the document with its frame, and the file commands.
// Destroying it closes the frame, which stops the engine.
class CKeytrigApp {
  public:
    // Reads the command line. The application object is made only for a command line that
    // opens the window: --help, --version and a malformed command line are answered
    // without a window system. The engine plays on `ports`, or on the system's (PortMidi's
    // and JACK's) for nullptr.
    CKeytrigApp(int& argc, char** argv, midi::MidiPorts* ports = nullptr);
    ~CKeytrigApp();
    CKeytrigApp(const CKeytrigApp&) = delete;
    CKeytrigApp& operator=(const CKeytrigApp&) = delete;

    // The socket through which a later start hands its file to this one; empty for none.
    // The default is KEYTRIG_INSTANCE_SOCKET when that is set, else one per user. Takes
    // effect in InitInstance.
    void SetInstanceSocketName(const QString& name) { instanceSocket_ = name; }
    // The folder of the example presets; the default is found from the program's folder
    // (FindExampleFolder).
    void SetExampleFolder(const QString& folder) { exampleFolder_ = folder; }

    // Start-up: the command line, the hand-over to a running instance, the recent-file
    // list, the document with its frame (which starts the engine), File New or the file
    // named on the command line, and the main window shown. False when the program is to
    // end at once with ExitCode(): the help or version printed (0), the file handed over to
    // the running instance (0), or a start-up failure. A failure's message goes to standard
    // error, and into a box as well where one can be seen (BoxesCanBeSeen).
    bool InitInstance();
    int ExitCode() const { return exitCode_; }
    // The event loop, until the main window has closed.
    int Run();

    // The new-document command: the model's defaults, the check marks, the caption.
    void OnFileNew();
    // Open: the file chooser, in the folder last used, then OpenDocumentFile.
    void OnFileOpen();
    // Save: DoSave to the document's file; Save As for a document without one. Returns
    // whether the document was saved.
    bool OnFileSave();
    // Save As: always asks for the file name, proposing the document's own or "Untitled"
    // (an example's name) in the folder last used, then DoSave. Returns whether it saved.
    bool OnFileSaveAs();
    // Before a command drops unsaved edits (New, Open, a recent file, an example, a dropped
    // or handed-over file, Exit): asks whether to save them first. True when the command
    // may go on: nothing unsaved, the edits saved, or the answer to drop them.
    bool SaveModified();
    // The question SaveModified asks; AskToSaveChanges by default.
    void SetSaveQuestion(SaveQuestion question) { saveQuestion_ = std::move(question); }
    // One of the recent-file items 57616..57619. A file that cannot be read leaves the list.
    void OnOpenRecentFile(int id);
    // One of the "Open Example" items: the example's settings as a new untitled document,
    // so that no save ever replaces the example; neither the recent files nor the folder
    // last used take it.
    void OnOpenExample(int id);
    // Reads the preset file into the model; its folder becomes the one last used. On
    // failure the error box says why, and the model and the document's name stay as they
    // were.
    bool OpenDocumentFile(const QString& path);
    // Writes the model to the file; its folder becomes the one last used. On failure the
    // error box says why, and a file already there keeps its content.
    bool DoSave(const QString& path);
    // A dropped file or one handed over by a later start (empty: none): brings the main
    // window to the front and opens the file once no modal window is up.
    void OpenWhenIdle(const QString& path);
    // Shows the About box modally.
    void OnAppAbout();
    // "Pattern Editor": opens the editor window, or raises it.
    void OnPatternEditor();
    // Edit > Undo and Redo: the stored fields as before the last step (after the last undone
    // one), the check marks in line, and for a step that gave the document another file name,
    // that name and the caption back.
    void OnEditUndo();
    void OnEditRedo();
    // Runs `change` (an edit of the stored fields) as one undo step called `name`.
    void RecordChange(const std::string& name, const std::function<void()>& change);
    // After the stored fields changed: the editor, the view and the undo items follow.
    void ShowModelChange();
    // Stores the chosen devices (a side with none keeps its stored name) and both
    // channels in the settings store, for the next start.
    void RememberDevices() const;

    engine::Engine& Engine() const { return *engine_; }
    CMainFrame* MainFrame() const { return frame_.get(); }
    ui::CEditingDialogs& Dialogs() const { return *dialogs_; }
    engine::EditHistory& History() const { return *history_; }
    // The editor window once it has been opened, else nullptr.
    ui::CPatternEditor* PatternEditor() const { return editor_.get(); }
    CKeytrigDoc* Document() const { return document_.get(); }
    const RecentFileList& RecentFiles() const { return *recentFiles_; }
    const ChangedOnlySetting& ChangedOnly() const { return *changedOnly_; }
    const ClockSetting& Clock() const { return *clock_; }
    const LastFolderSetting& LastFolder() const { return *lastFolder_; }

  private:
    enum class OpenOrigin { Chosen, RecentFile, CommandLine };

    bool OpenDocumentFile(const QString& path, OpenOrigin origin);
    bool CreateMainFrame();
    void StartInstanceServer();
    void OpenPendingFile();
    void BringToFront();
    void ShowDocumentChange();
    // The caption: the document's title, marked while it has unsaved edits.
    void ShowTitle();
    void ShowFileMessage(bool error, const QString& text) const;
    bool EndAtStartUp(int exitCode);
    void ReportStartUpFailure(const QString& text) const;
    bool EndWithoutDisplay(const QString& file);
    bool OpenStartDevices(const CommandLineInfo& command);
    void RunStartCommands();
    void RestoreDocumentName(const std::u16string& path);
    // Undo (or, with `redo`, Redo) and what follows it in the window.
    void MoveInHistory(bool redo);

    std::unique_ptr<QApplication> ownApplication_;
    std::unique_ptr<midi::SystemPorts> systemPorts_;  // unless the caller gave ports
    std::unique_ptr<engine::Engine> engine_;
    CommandLineInfo command_;
    bool noDisplay_ = false;                 // on the offscreen platform for want of a display
    std::optional<QString> instanceSocket_;  // unset: the default
    std::optional<QString> exampleFolder_;   // unset: the default
    int exitCode_ = 0;
    std::unique_ptr<RecentFileList> recentFiles_;
    std::unique_ptr<ChangedOnlySetting> changedOnly_;
    std::unique_ptr<ClockSetting> clock_;
    std::unique_ptr<LastFolderSetting> lastFolder_;
    std::unique_ptr<engine::EditHistory> history_;
    std::unique_ptr<ui::CEditingDialogs> dialogs_;  // one of each for the whole run
    std::unique_ptr<ui::CPatternEditor> editor_;    // made when first opened
    std::unique_ptr<CKeytrigDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<InstanceServer> instanceServer_;
    std::unique_ptr<QTimer> pendingOpenTimer_;
    std::optional<QString> pendingOpen_;
    SaveQuestion saveQuestion_ = AskToSaveChanges;
};

}  // namespace keytrig::app
