#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

#include "keytrig/ui/editor/PatternCells.h"

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QSpinBox;

namespace keytrig::engine {
class Engine;
class EditHistory;
}  // namespace keytrig::engine

namespace keytrig::ui {

class PatternGrid;
class PatternGridView;

// What the editor asks of the program around it.
struct PatternEditorHost {
    std::function<void()> undo;        // the program's Undo and Redo, which also restore the
    std::function<void()> redo;        // document's name and the check marks
    std::function<void()> edited;      // after an edit the editor recorded
    std::function<void(int)> command;  // a command of the main window (File, Panic), by id
};

// "Pattern Editor": one key's 64 steps in a grid, with the key's tempo and part, while the
// engine plays. A non-modal window; single-key edits land between two passes, Paste Key To
// Keys under a hold.
class CPatternEditor : public QMainWindow {
    Q_OBJECT

  public:
    CPatternEditor(engine::Engine& engine, engine::EditHistory& history, PatternEditorHost host,
                   QWidget* parent = nullptr);
    ~CPatternEditor() override;

    // Shows the window, or raises it when it is shown. The first time it opens beside
    // `beside` (the main window) where the screen has room, else over it.
    void ShowAndRaise(const QWidget* beside = nullptr);
    // The model changed elsewhere (a dialog, a file, an undo): shows it anew.
    void ModelChanged();
    // The undo items' texts and states, from the history.
    void UpdateUndoItems();

    int Key() const;
    void SelectKey(int key);
    void SetFollowPlayedKey(bool on);
    bool FollowsPlayedKey() const;
    void SetTempo(int bpm);
    void SetPart(int part);

    void CopyCells();
    void PasteCells();
    void CopyWholeKey();
    void PasteWholeKey();
    // "Paste Key To Keys...": the copied key into keys first..last, under a hold.
    void PasteKeyToKeys(int firstKey, int lastKey);

    // At each frame: the playhead, and the key pressed last when following it.
    void OnFrame();
    int FrameIntervalMs() const { return frameTimer_.interval(); }

    PatternGrid* Grid() const { return grid_; }
    PatternGridView* GridView() const { return gridView_; }
    QComboBox* KeyChooser() const { return keyChooser_; }
    QSpinBox* TempoBox() const { return tempo_; }
    QComboBox* PartChooser() const { return part_; }
    QCheckBox* FollowBox() const { return follow_; }
    QAction* UndoAction() const { return undo_; }
    QAction* RedoAction() const { return redo_; }
    // The Edit menu's items, by their texts without "&".
    QAction* EditAction(const QString& text) const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildMenus();
    void AddMainWindowItems();
    void FillContextMenu(QMenu* menu);
    void AskPasteKeyToKeys();
    void AskValue(bool random);
    void ShowKeyFields();
    void Recorded(const std::string& name);
    void ShowNote(const QString& text);
    std::optional<KeyCopy> ClipboardKey() const;

    engine::Engine& engine_;
    engine::EditHistory& history_;
    PatternEditorHost host_;
    PatternGrid* grid_ = nullptr;
    PatternGridView* gridView_ = nullptr;
    QComboBox* keyChooser_ = nullptr;
    QSpinBox* tempo_ = nullptr;
    QComboBox* part_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QTimer frameTimer_;
    uint64_t keyDownsSeen_ = 0;
    bool showingFields_ = false;
    bool placed_ = false;  // opened once, where it was placed
};

// "60  (Note C5)": a key as the status view names its note.
QString KeyItemText(int key);

// A small dialog wide enough for its whole title in the window's frame.
void KeepTitleWhole(QWidget& dialog);

}  // namespace keytrig::ui
