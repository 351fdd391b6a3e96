#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineNames.h"
#include "keytrig/app/KeytrigApp.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/PresetImage.h"
#include "keytrig/resources/CommandIds.h"

class QAction;

namespace keytrig::app {
class CMainFrame;
}

namespace keytrig::test {

// Counts the events of one type that reach an object.
class EventCounter : public QObject {
  public:
    EventCounter(QObject* watched, int type);
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int type_;
};

// The program started as the user starts it, on two virtual MIDI devices ("Virtual In",
// device 0, and "Virtual Out", device 1), with an empty recent-file list and no hand-over
// socket; torn down after each test. Every start makes a new engine on new ports.
class AppFixture : public ::testing::Test {
  public:
    static constexpr int kInItem = resources::kDeviceCommands.first + 0;
    static constexpr int kOutItem = resources::kDeviceCommands.first + 1;

  protected:
    void SetUp() override;
    void TearDown() override;

    // Ends the running program (if any) and starts it again with these command-line
    // arguments and hand-over socket. Returns what InitInstance returned; `frame` is the
    // new main frame or nullptr.
    bool StartApp(const QStringList& arguments = {}, const QString& instanceSocket = {});
    // The same with the arguments as the bytes a shell passes, UTF-8 or not.
    bool StartAppWithBytes(const std::vector<std::string>& arguments,
                           const QString& instanceSocket = {});
    void StopApp();

    QAction* Action(int id) const;
    // Triggers the menu item with this id, as a click on it does.
    void Trigger(int id) const;
    // Types Ctrl+key into the main window, made active first (a closed modal window may
    // have left it inactive, and accelerators act only in the active window).
    void PressCtrl(Qt::Key key) const;
    // The ticked items among `group`.
    std::vector<int> Checked(resources::CommandRange group) const;
    // Every ticked item of the menu bar.
    std::vector<int> AllChecked() const;
    // Delivers the repaint request waiting, if any; returns how many arrived (0 or 1).
    int TakeRepaintRequests();

    // The running program's engine, and its model and flags under the names the tests
    // use; both valid until the next StartApp or StopApp.
    engine::Engine& Engine() const { return app->Engine(); }
    EngineNames Live() const { return EngineNames(app->Engine()); }
    // The menu text of the chosen device of a direction, "" for none.
    std::string ChosenName(bool input) const;

    // The devices the next StartApp makes.
    std::vector<midi::VirtualPorts::Device> startDevices{{"Virtual In", true},
                                                         {"Virtual Out", false}};
    std::unique_ptr<midi::VirtualPorts> backend;
    // When set, makes the ports the program plays on instead of `backend` itself, anew at
    // each start (after the previous program has ended); they may combine `backend` with
    // others. The test owns them.
    std::function<midi::MidiPorts*(midi::VirtualPorts&)> makePorts;
    std::unique_ptr<app::CKeytrigApp> app;
    app::CMainFrame* frame = nullptr;
    // The program asks no real question about unsaved edits: each one is recorded by the
    // document's title and gets this answer.
    QStringList saveQuestions;
    app::SaveAnswer saveAnswer = app::SaveAnswer::Discard;
    std::unique_ptr<EventCounter> repaintRequests;

  private:
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    int argc_ = 0;
};

// The model's defaults as a preset image, to change and write as a file.
std::unique_ptr<model::PresetImage> DefaultPreset();

// The per-user settings store that the program keeps its recent-file list in.
inline constexpr const char* kSettingsOrganization = "Local AppWizard-Generated Applications";
inline constexpr const char* kSettingsApplication = "Keytrig";

}  // namespace keytrig::test
