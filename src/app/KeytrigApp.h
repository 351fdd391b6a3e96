#pragma once

#include <memory>

class CEditingDialogs;
class CKeytrigDoc;
class CMainFrame;
class QApplication;

// The application: the Qt application object (made here unless the process already has
// one), the start-up, and the document with its frame. Destroying it closes the frame,
// which stops the engine.
class CKeytrigApp {
  public:
    CKeytrigApp(int& argc, char** argv);
    ~CKeytrigApp();
    CKeytrigApp(const CKeytrigApp&) = delete;
    CKeytrigApp& operator=(const CKeytrigApp&) = delete;

    // Start-up: settings store, the document with its frame (which starts the engine),
    // File New, and the main window shown. False when the frame cannot be created.
    bool InitInstance();
    // The event loop, until the main window has closed.
    int Run();

    // The new-document command: the model's defaults, the check marks, the caption.
    void OnFileNew();
    // Shows the About box modally.
    void OnAppAbout();

    CMainFrame* MainFrame() const { return frame_.get(); }
    CEditingDialogs& Dialogs() const { return *dialogs_; }
    CKeytrigDoc* Document() const { return document_.get(); }

  private:
    void RunStartCommands();

    std::unique_ptr<QApplication> ownApplication_;
    std::unique_ptr<CEditingDialogs> dialogs_;  // one of each for the whole run
    std::unique_ptr<CKeytrigDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
};
