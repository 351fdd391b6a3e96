/*
 * Starts the program, runs its event loop and takes it down again. InitInstance sets the
 * application names, icon and error box, then relies on the new-document command to create the
 * document and the frame on its first call. After that the window is shown and any start commands
 * are queued, to run once Run has entered the event loop.
 */
#include "KeytrigApp.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <cstdlib>

#include "AboutDlg.h"
#include "EditingDialogs.h"
#include "FatalErrorBox.h"
#include "IconResource.h"
#include "KeytrigDoc.h"
#include "KeytrigView.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "StringResource.h"

namespace {
constexpr const char* kCompanyKey = "Local AppWizard-Generated Applications";

// Command ids, separated by commas, that the program carries out once its window is
// shown: the screenshot script opens windows with it.
constexpr const char* kStartCommandsVariable = "KEYTRIG_START_COMMANDS";

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

CKeytrigApp::CKeytrigApp(int& argc, char** argv) {
    if (QApplication::instance() == nullptr) {
        // Qt allows one application object per process. It keeps using argc and argv, so both must
        // outlive this object.
        ownApplication_ = std::make_unique<QApplication>(argc, argv);
    }
    dialogs_ = std::make_unique<CEditingDialogs>();
}

CKeytrigApp::~CKeytrigApp() {
    frame_.reset();  // closes the frame first: the engine stops before anything else goes
    document_.reset();
    dialogs_.reset();
    // The error box stays installed until the frame has gone, so an error raised while the frame
    // closes can still reach it.
    RemoveFatalErrorBox();
}

bool CKeytrigApp::InitInstance() {
    QApplication::setOrganizationName(QString::fromLatin1(kCompanyKey));
    QApplication::setApplicationName(Text(ResourceString(kAppTitleString)));
    QApplication::setWindowIcon(ResourceIcon(kMainFrameResource));
    InstallFatalErrorBox();

    OnFileNew();
    // OnFileNew returns nothing, so a frame that is still missing is the sign that its creation
    // failed.
    if (frame_ == nullptr) {
        return false;
    }
    frame_->ShowAtStartUp();
    RunStartCommands();
    return true;
}

int CKeytrigApp::Run() {
    return QApplication::exec();
}

void CKeytrigApp::OnFileNew() {
    if (frame_ == nullptr) {
        document_ = std::make_unique<CKeytrigDoc>();
        frame_ = std::make_unique<CMainFrame>(*this);
        // On failure the frame is dropped again, which both reports the failure to InitInstance
        // and lets a later call start afresh.
        if (!frame_->OnCreate()) {
            frame_.reset();
            return;
        }
    }
    if (!document_->OnNewDocument()) {
        return;
    }
    document_->SetTitle(QString::fromLatin1(kUntitledTitle));
    frame_->UpdateFrameTitle(document_->Title());
    frame_->View()->update();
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
    // A zero delay puts the commands off until the event loop runs. With the frame as context, the
    // call is dropped if the frame is destroyed first. The text "12, 40," yields 12 and then 40,
    // since empty parts are skipped and blanks trimmed.
    QTimer::singleShot(0, frame_.get(), [this, commands] {
        for (const QString& id : commands.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (frame_ != nullptr) {
                frame_->OnCommand(id.trimmed().toInt());
            }
        }
    });
}
