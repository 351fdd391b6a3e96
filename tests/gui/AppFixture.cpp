/*
 * Runs the whole program inside a test process, on virtual MIDI ports, and lets a test end and
 * restart it. A start first ends the program before it, then builds new ports, a lasting argument
 * list and the application, and hooks in the socket name and the save answer before InitInstance
 * runs. The settings store is cleared once per test and not at a restart, so a test can check what
 * the program remembers from one run to the next.
 */
#include "AppFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

#include "keytrig/app/KeytrigApp.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/RepaintRequest.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/model/Model.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace app;

EventCounter::EventCounter(QObject* watched, int type) : type_(type) {
    watched->installEventFilter(this);
}

bool EventCounter::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == type_) {
        ++count;
    }
    // False lets the event go on to the watched object, so counting does not change what the
    // program does.
    return false;
}

void AppFixture::SetUp() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, kSettingsOrganization,
              kSettingsApplication)
        .clear();
    ASSERT_TRUE(StartApp());
    ASSERT_NE(frame, nullptr);
}

void AppFixture::TearDown() {
    StopApp();
}

bool AppFixture::StartApp(const QStringList& arguments, const QString& instanceSocket) {
    std::vector<std::string> bytes;
    for (const QString& argument : arguments) {
        bytes.push_back(argument.toStdString());
    }
    return StartAppWithBytes(bytes, instanceSocket);
}

bool AppFixture::StartAppWithBytes(const std::vector<std::string>& arguments,
                                   const QString& instanceSocket) {
    StopApp();
    backend = std::make_unique<midi::VirtualPorts>(startDevices);
    midi::MidiPorts* ports = makePorts ? makePorts(*backend) : backend.get();
    arguments_ = {"keytrig_gui_tests"};
    arguments_.insert(arguments_.end(), arguments.begin(), arguments.end());
    argv_.clear();
    // The pointers lead into the strings of arguments_, so that vector must be complete before the
    // first one is taken and stay unchanged while the program runs.
    for (std::string& argument : arguments_) {
        argv_.push_back(argument.data());
    }
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(arguments_.size());
    app = std::make_unique<CKeytrigApp>(argc_, argv_.data(), ports);
    app->SetInstanceSocketName(instanceSocket);
    app->SetSaveQuestion([this](QWidget* /*owner*/, const QString& title) {
        saveQuestions.push_back(title);
        return saveAnswer;
    });
    const bool started = app->InitInstance();
    frame = app->MainFrame();
    // A refused start leaves no frame to watch, but app stays, so a test can still read its exit
    // code.
    if (frame != nullptr) {
        repaintRequests = std::make_unique<EventCounter>(frame, RepaintEventType());
    }
    return started;
}

void AppFixture::StopApp() {
    // The counter goes before the frame it watches, and the program before the ports it plays on.
    repaintRequests.reset();
    app.reset();
    frame = nullptr;
    backend.reset();
}

std::string AppFixture::ChosenName(bool input) const {
    const midi::DeviceInfo* device = Engine().SelectedDevice(input);
    return device != nullptr ? ItemName(*device) : std::string();
}

QAction* AppFixture::Action(int id) const {
    return frame->CommandAction(id);
}

void AppFixture::Trigger(int id) const {
    QAction* action = Action(id);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE(action, nullptr) << "no item " << id;
    action->trigger();
}

void AppFixture::PressCtrl(Qt::Key key) const {
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, key, Qt::ControlModifier);
}

std::vector<int> AppFixture::Checked(CommandRange group) const {
    std::vector<int> ids;
    // Both ends count, and an id in the range without a menu item is passed over.
    for (int id = group.first; id <= group.last; ++id) {
        if (QAction* action = Action(id); action != nullptr && action->isChecked()) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<int> AppFixture::AllChecked() const {
    return Checked({kSendParameterCommands.first, kAppExitCommand});
}

int AppFixture::TakeRepaintRequests() {
    const int before = repaintRequests->count;
    QCoreApplication::processEvents();  // the repaint signal's notifier, if it is readable
    return repaintRequests->count - before;
}

std::unique_ptr<PresetImage> DefaultPreset() {
    const auto defaults = std::make_unique<Model>();
    SetDefaultSettings(*defaults);
    auto image = std::make_unique<PresetImage>();
    CapturePreset(*defaults, *image);
    return image;
}

}  // namespace keytrig::test
