// The Pattern Editor's costs in the window program, on Qt's offscreen platform and two
// virtual MIDI devices, the engine running on its own clock:
// 1. a full repaint of the grid (every cell of a key with varied values, one key playing),
//    painted into an image of the grid's size at the screen's pixel ratio;
// 2. Undo of New: all 128 keys put back under a hold, from the command to the engine
//    running again, and the whole command with the window's refresh after it.
// Prints the median, p99 and maximum of each.
//
//   keytrig_pattern_editor_bench [--seconds N]   (N: the time each measurement takes)
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "SecondsOption.h"
#include "keytrig/app/KeytrigApp.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/edit/EditHistory.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/ui/editor/PatternEditor.h"
#include "keytrig/ui/editor/PatternGrid.h"

namespace keytrig::bench {

namespace {

using namespace model;
using Clock = std::chrono::steady_clock;

struct Figures {
    double median = 0, p99 = 0, max = 0;
    std::size_t runs = 0;
};

Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    Figures f;
    f.runs = ms.size();
    if (ms.empty()) {
        return f;
    }
    f.median = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    f.max = ms.back();
    return f;
}

void Print(const char* what, const Figures& f) {
    std::printf("%-58s median %7.3f ms   p99 %7.3f ms   max %7.3f ms   (%zu runs)\n", what,
                f.median, f.p99, f.max, f.runs);
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every key with its own values in every row's range.
void FillVaried(engine::Engine& engine) {
    std::mt19937 draws(7);
    engine.EditWithEngineCleared([&] {
        for (KeySetting& key : engine.model.keySettings) {
            for (int p = 0; p < kStepParamCount; ++p) {
                std::uniform_int_distribution<int32_t> value(0, kStepParams[p].maxValue);
                for (int s = 0; s < kStepCount; ++s) {
                    key.steps[p][s] = value(draws);
                }
            }
        }
    });
}

int Run(int argc, char** argv) {
    const std::optional<int> seconds = ParseSecondsOption(argc, argv, 5);
    if (!seconds) {
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("KEYTRIG_INSTANCE_SOCKET", "");
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir settingsStore;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsStore.path());
    QApplication application(argc, argv);

    midi::VirtualPorts ports({{"Bench In", true}, {"Bench Out", false}}, 1'000'000);
    char name[] = "keytrig_pattern_editor_bench";
    char* args[] = {name, nullptr};
    int count = 1;
    app::CKeytrigApp keytrig(count, args, &ports);
    // Each New after an undo drops what the undo put back: it asks nobody.
    keytrig.SetSaveQuestion([](QWidget*, const QString&) { return app::SaveAnswer::Discard; });
    if (!keytrig.InitInstance()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    app::CMainFrame& frame = *keytrig.MainFrame();
    frame.OnCommand(resources::kDeviceCommands.first);
    frame.OnCommand(resources::kDeviceCommands.first + 1);
    engine::Engine& engine = keytrig.Engine();
    FillVaried(engine);
    keytrig.OnPatternEditor();
    ui::CPatternEditor& editor = *keytrig.PatternEditor();
    ui::PatternGrid& grid = *editor.Grid();
    editor.SelectKey(1);
    ports.Feed(0, midi::MakeMessage(0x90, 1, 100));  // the playhead moves meanwhile
    QCoreApplication::processEvents();
    std::printf("engine: %s; grid %d x %d at pixel ratio %.1f\n\n",
                engine.engineActive == 1 ? "running" : "not running", grid.width(), grid.height(),
                grid.devicePixelRatioF());

    const auto until = [&] { return Clock::now() + std::chrono::seconds(*seconds); };
    std::vector<double> paints;
    QImage image(grid.size() * grid.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(grid.devicePixelRatioF());
    for (const auto end = until(); Clock::now() < end;) {
        const auto start = Clock::now();
        grid.render(&image);
        paints.push_back(MsSince(start));
    }
    Print("full repaint of the grid (64 x 18 cells)", Summarise(paints));

    // The undo's own work with the check marks, as the command runs it: the engine runs
    // again when it returns.
    std::vector<double> toRunning;
    const auto before = std::make_unique<PresetImage>();
    const auto after = std::make_unique<PresetImage>();
    for (const auto end = until(); Clock::now() < end;) {
        CapturePreset(engine.model, *before);
        keytrig.OnFileNew();
        const auto start = Clock::now();
        keytrig.History().Undo([] { app::SyncMenuChecks(); });
        toRunning.push_back(MsSince(start));
        keytrig.ShowModelChange();
        CapturePreset(engine.model, *after);
        if (!(*before == *after) || engine.engineActive != 1) {
            std::fprintf(stderr, "Undo of New did not put the 128 keys back\n");
            return 1;
        }
        FillVaried(engine);  // the next New has all 128 keys to put back again
    }
    Print("Undo of New, from the command to the engine running again", Summarise(toRunning));

    std::vector<double> command;
    for (const auto end = until(); Clock::now() < end;) {
        keytrig.OnFileNew();
        const auto start = Clock::now();
        keytrig.OnEditUndo();
        command.push_back(MsSince(start));
        FillVaried(engine);
    }
    Print("Undo of New, the whole command with the window's refresh", Summarise(command));
    std::printf("\nengine still running: %s\n", engine.engineActive == 1 ? "yes" : "no");
    return 0;
}

}  // namespace

}  // namespace keytrig::bench

int main(int argc, char** argv) {
    return keytrig::bench::Run(argc, argv);
}
