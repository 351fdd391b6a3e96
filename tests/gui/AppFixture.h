#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <vector>

#include "CommandIds.h"
#include "VirtualMidiBackend.h"

#include "KeytrigApp.h"

class CMainFrame;
class QAction;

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
// device 0, and "Virtual Out", device 1); torn down and the globals reset after each test.
class AppFixture : public ::testing::Test {
  public:
    static constexpr int kInItem = kDeviceCommands.first + 0;
    static constexpr int kOutItem = kDeviceCommands.first + 1;

  protected:
    void SetUp() override;
    void TearDown() override;

    QAction* Action(int id) const;
    // Triggers the menu item with this id, as a click on it does.
    void Trigger(int id) const;
    // The ticked items among `group`.
    std::vector<int> Checked(CommandRange group) const;
    // Every ticked item of the menu bar.
    std::vector<int> AllChecked() const;
    // Delivers the repaint requests queued so far; returns how many arrived.
    int TakeRepaintRequests();

    std::unique_ptr<VirtualMidiBackend> backend;
    std::unique_ptr<CKeytrigApp> app;
    CMainFrame* frame = nullptr;
    std::unique_ptr<EventCounter> repaintRequests;
};
