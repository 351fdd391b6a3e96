#include "AppFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>

#include "EngineFixture.h"
#include "KeytrigApp.h"
#include "MainFrame.h"
#include "RepaintRequest.h"

EventCounter::EventCounter(QObject* watched, int type) : type_(type) {
    watched->installEventFilter(this);
}

bool EventCounter::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == type_) {
        ++count;
    }
    return false;
}

void AppFixture::SetUp() {
    ResetGlobalsToProcessStart();
    backend = std::make_unique<VirtualMidiBackend>(
        std::vector<VirtualMidiBackend::Device>{{"Virtual In", true}, {"Virtual Out", false}});
    SetMidiBackend(backend.get());
    static int argc = 1;
    static char name[] = "keytrig_gui_tests";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<CKeytrigApp>(argc, argv);
    ASSERT_TRUE(app->InitInstance());
    frame = app->MainFrame();
    ASSERT_NE(frame, nullptr);
    repaintRequests = std::make_unique<EventCounter>(frame, RepaintEventType());
}

void AppFixture::TearDown() {
    repaintRequests.reset();
    app.reset();
    SetMidiBackend(nullptr);
    ResetGlobalsToProcessStart();
}

QAction* AppFixture::Action(int id) const {
    return frame->CommandAction(id);
}

void AppFixture::Trigger(int id) const {
    QAction* action = Action(id);
    ASSERT_NE(action, nullptr) << "no item " << id;
    action->trigger();
}

std::vector<int> AppFixture::Checked(CommandRange group) const {
    std::vector<int> ids;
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
    QCoreApplication::sendPostedEvents(frame, RepaintEventType());
    return repaintRequests->count - before;
}
