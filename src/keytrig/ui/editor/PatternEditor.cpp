/*
 * Edits one key's tempo, part and steps in a window around the grid, and carries cells and whole
 * keys over the clipboard. The grid holds the selected key, and the fields above it are refreshed
 * from the engine's model by ShowKeyFields. The window's own edits finish typing in the grid, call
 * Begin on the history, change the model inside an engine edit, refresh the display and end in
 * Recorded, which commits the named entry and tells the host. Undo, redo, file commands and Panic
 * go to the host's callbacks. A timer follows played keys and moves the playhead.
 */
#include "keytrig/ui/editor/PatternEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "keytrig/engine/Engine.h"
#include "keytrig/engine/edit/EditHistory.h"
#include "keytrig/model/StatusTexts.h"
#include "keytrig/resources/AcceleratorResource.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/DialogTemplates.h"
#include "keytrig/resources/MenuResource.h"
#include "keytrig/ui/ScreenFit.h"
#include "keytrig/ui/ToQString.h"
#include "keytrig/ui/editor/PatternGrid.h"
#include "keytrig/ui/editor/PatternGridView.h"

namespace keytrig::ui {

using namespace model;
using namespace engine;
using namespace resources;

namespace {
constexpr int kNoteMs = 4000;

QString UndoText(const QString& verb, const std::string& name) {
    return name.empty() ? verb : verb + QLatin1Char(' ') + ToQString(name);
}

// Overwrites a key's tempo, part and steps with a copy. The copy's numbers come from the clipboard
// unchecked, so each is clamped here. Call it inside an engine edit, as the key may be playing.
void PutKeyCopy(const KeyCopy& copy, KeySetting& key, int32_t startStep, int32_t endStep) {
    // Read before msPerStep is replaced, because keeping the current step in place needs both the
    // old and the new length.
    const int32_t oldMsPerStep = key.msPerStep;
    key.bpm = std::clamp(copy.bpm, kMinBpm, kMaxBpm);
    key.msPerStep = MsPerStepFromBpm(key.bpm);
    key.part = std::clamp(copy.part, 0, kPartCount - 1);
    for (int row = 0; row < kEditorRows; ++row) {
        const int p = ParamOfRow(row);
        for (int step = 0; step < kStepCount; ++step) {
            // Copy and key use the same array index p; the row serves only to find the range.
            key.steps[p][step] = ClampToRow(row, copy.steps[p][step]);
        }
    }
    KeepCurrentStepAtNewLength(key, oldMsPerStep, startStep, endStep);
}

// Items are added in key order from 0, so an item's index is its key number and callers use the
// two interchangeably.
QComboBox* MakeKeyChooser(QWidget* parent) {
    auto* chooser = new QComboBox(parent);
    for (int key = 0; key < kKeyCount; ++key) {
        chooser->addItem(KeyItemText(key));
    }
    return chooser;
}
}  // namespace

// Widens a dialog so that its title is not cut, since a layout's minimum size knows nothing of the
// title. Call it once the title is set and the form is filled, as both are measured here. A title
// 100 pixels wide asks for 100 * 5 / 4 + 140 = 265 pixels.
void KeepTitleWhole(QWidget& dialog) {
    // The frame's own buttons and margins, and a title font a little larger than ours.
    constexpr int kFrameButtons = 140;
    QFont title = dialog.font();
    title.setBold(true);
    const int wanted =
        QFontMetrics(title).horizontalAdvance(dialog.windowTitle()) * 5 / 4 + kFrameButtons;
    dialog.setMinimumWidth(std::max(dialog.minimumSizeHint().width(), wanted));
}

// Drops the leading "Key Number " of the status text, which would repeat in every list item, and
// squeezes the runs of spaces left in the rest.
QString KeyItemText(int key) {
    const KeyStatusText text = KeyText(key);
    return QString::fromLatin1(text.data())
        .mid(static_cast<int>(std::strlen("Key Number ")))
        .simplified();
}

CPatternEditor::CPatternEditor(Engine& engine, EditHistory& history, PatternEditorHost host,
                               QWidget* parent)
    : QMainWindow(parent), engine_(engine), history_(history), host_(std::move(host)) {
    setWindowTitle(QStringLiteral("Pattern Editor"));
    setAttribute(Qt::WA_QuitOnClose, false);  // the program ends with its main window
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);  // every pixel across goes to the steps
    auto* fields = new QHBoxLayout;
    keyChooser_ = MakeKeyChooser(central);
    tempo_ = new QSpinBox(central);
    tempo_->setRange(kMinBpm, kMaxBpm);
    // With tracking off, typing 120 gives one change at the end instead of passing through 1 and
    // 12, each of which would be an edit with its own history entry.
    tempo_->setKeyboardTracking(false);
    tempo_->setSuffix(QStringLiteral(" BPM"));
    part_ = new QComboBox(central);
    for (const std::string_view name : kPartNames) {
        part_->addItem(ToQString(name));
    }
    follow_ = new QCheckBox(QStringLiteral("F&ollow Played Key"), central);
    const auto addField = [&](const QString& label, QWidget* field) {
        auto* text = new QLabel(label, central);
        // The buddy makes the label's underlined letter move the focus to the field.
        text->setBuddy(field);
        // Its own width rounds the text's down at some scales, cutting its last letter.
        const QString plain = QString(label).remove(QLatin1Char('&'));
        text->setMinimumWidth(
            static_cast<int>(std::ceil(QFontMetricsF(text->font()).horizontalAdvance(plain))) + 2);
        fields->addWidget(text);
        fields->addSpacing(8);  // the spin box draws no margin of its own
        fields->addWidget(field);
        fields->addSpacing(12);
    };
    addField(QStringLiteral("&Key"), keyChooser_);
    addField(QStringLiteral("&Tempo"), tempo_);
    addField(QStringLiteral("P&art"), part_);
    fields->addWidget(follow_);
    fields->addStretch();
    layout->addLayout(fields);

    grid_ = new PatternGrid(engine_, history_);
    gridView_ = new PatternGridView(grid_, central);
    layout->addWidget(gridView_, 1);
    setCentralWidget(central);
    statusBar();
    setTabOrder(keyChooser_, tempo_);
    setTabOrder(tempo_, part_);
    setTabOrder(part_, follow_);
    setTabOrder(follow_, grid_);

    // Also a choice by typing the key's number into the closed list.
    connect(keyChooser_, &QComboBox::currentIndexChanged, this, [this](int key) {
        if (!showingFields_) {
            SelectKey(key);
        }
    });
    connect(tempo_, &QSpinBox::valueChanged, this, [this](int bpm) {
        if (!showingFields_) {
            SetTempo(bpm);
        }
    });
    // activated comes only from the user's choice, never from setCurrentIndex, so no test of
    // showingFields_ is needed.
    connect(part_, &QComboBox::activated, this, [this](int part) { SetPart(part); });
    // The empty name makes Recorded skip the commit and only refresh the undo items and tell the
    // host.
    connect(grid_, &PatternGrid::Edited, this, [this] { Recorded({}); });
    connect(grid_, &PatternGrid::ContextMenuWanted, this, &CPatternEditor::FillContextMenu);
    connect(grid_, &PatternGrid::CursorMoved, this, [this](QRect cell) {
        // The margins are a full cell counted from the cell's centre, so the cell comes into view
        // whole with some of its neighbours.
        gridView_->ensureVisible(cell.center().x(), cell.center().y(), cell.width(), cell.height());
    });
    // Both calls need what was made above: the menus connect to the grid, and ShowKeyFields asks
    // the grid for its key and fills the fields.
    BuildMenus();
    ShowKeyFields();

    // Holds only until showEvent sets the interval from the screen's refresh rate.
    frameTimer_.setInterval(16);
    connect(&frameTimer_, &QTimer::timeout, this, &CPatternEditor::OnFrame);
    // Starts from the current count, so that a key played before the window was made does not
    // change the selection on the first frame.
    keyDownsSeen_ = engine_.runtime.keyDowns.load(std::memory_order_acquire);
}

CPatternEditor::~CPatternEditor() = default;

// File's commands that keep to the document, and Panic, as the main window has them.
void CPatternEditor::AddMainWindowItems() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    for (const int id : {kFileNewCommand, kFileOpenCommand, kFileSaveCommand, kFileSaveAsCommand}) {
        const MenuNode* item = FindMenuItem(id);
        // A command without an item in the main menu is left out here too.
        if (item == nullptr) {
            continue;
        }
        QAction* action = file->addAction(ToQString(item->text), this, [this, id] {
            // Typing in the grid is finished before the command runs, so that a save or a new
            // document does not meet a value still being typed.
            grid_->FinishTyping();
            // The host may leave a callback unset, and calling an empty std::function throws.
            if (host_.command) {
                host_.command(id);
            }
        });
        action->setShortcut(
            QKeySequence::fromString(ToQString(AcceleratorKeys(id)), QKeySequence::PortableText));
    }
    // A menu bar of its own in the corner lets Panic sit at the right edge as a direct button, one
    // click away, rather than inside a menu.
    auto* corner = new QMenuBar(menuBar());
    menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
    const QString keys = ToQString(AcceleratorKeys(kPanicCommand));
    QAction* panic = corner->addAction(QStringLiteral("Panic!!! (%1)").arg(keys));
    panic->setShortcut(QKeySequence::fromString(keys, QKeySequence::PortableText));
    connect(panic, &QAction::triggered, this, [this] {
        if (host_.command) {
            host_.command(kPanicCommand);
        }
    });
}

// Keeps undo_ and redo_ because UpdateUndoItems rewrites their texts and states. They must exist
// before it is called at the end.
void CPatternEditor::BuildMenus() {
    AddMainWindowItems();
    editMenu_ = menuBar()->addMenu(QStringLiteral("&Edit"));
    undo_ = editMenu_->addAction(QStringLiteral("&Undo"), this, [this] {
        grid_->FinishTyping();
        if (host_.undo) {
            host_.undo();
        }
    });
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = editMenu_->addAction(QStringLiteral("&Redo"), this, [this] {
        grid_->FinishTyping();
        if (host_.redo) {
            host_.redo();
        }
    });
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    editMenu_->addSeparator();
    editMenu_->addAction(QStringLiteral("&Copy"), this, &CPatternEditor::CopyCells)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    editMenu_->addAction(QStringLiteral("&Paste"), this, &CPatternEditor::PasteCells)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    editMenu_->addSeparator();
    editMenu_->addAction(QStringLiteral("Copy &Key"), this, &CPatternEditor::CopyWholeKey);
    editMenu_->addAction(QStringLiteral("Paste K&ey"), this, &CPatternEditor::PasteWholeKey);
    editMenu_->addAction(QStringLiteral("Paste Key &To Keys..."), this,
                         &CPatternEditor::AskPasteKeyToKeys);
    // The history is shared by reference and can change without this window's doing, so the items
    // are refreshed again whenever the menu opens.
    connect(editMenu_, &QMenu::aboutToShow, this, &CPatternEditor::UpdateUndoItems);
    UpdateUndoItems();
}

// Finds an item by its text without the mnemonic marks, or returns null. The match is exact: while
// an undo name is shown, the item reads "Undo" plus that name and plain "Undo" does not find it.
QAction* CPatternEditor::EditAction(const QString& text) const {
    for (QAction* action : editMenu_->actions()) {
        if (action->text().remove(QLatin1Char('&')) == text) {
            return action;
        }
    }
    return nullptr;
}

// The caller supplies the menu and the actions become its children, so nothing has to be removed
// afterwards.
void CPatternEditor::FillContextMenu(QMenu* menu) {
    menu->addAction(QStringLiteral("Set Value..."), this, [this] { AskValue(false); });
    menu->addAction(QStringLiteral("Set to Default"), grid_, &PatternGrid::SetTargetToDefault);
    menu->addAction(QStringLiteral("Random Values..."), this, [this] { AskValue(true); });
    menu->addAction(QStringLiteral("Copy First Step Across"), grid_,
                    &PatternGrid::CopyFirstStepAcross);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy"), this, &CPatternEditor::CopyCells);
    menu->addAction(QStringLiteral("Paste"), this, &CPatternEditor::PasteCells);
}

// One value, or the limits of random values, in the range of the target's first row.
void CPatternEditor::AskValue(bool random) {
    const GridRect target = grid_->Target();
    const int32_t max = RowMax(target.firstRow);
    QDialog dialog(this);
    dialog.setWindowTitle(random ? QStringLiteral("Random Values") : QStringLiteral("Set Value"));
    auto* form = new QFormLayout(&dialog);
    auto* low = new QSpinBox(&dialog);
    auto* high = new QSpinBox(&dialog);
    low->setRange(0, max);
    high->setRange(0, max);
    high->setValue(max);
    const int32_t now =
        engine_.model.keySettings[Key()].steps[ParamOfRow(target.firstRow)][target.firstStep];
    // Starts from the first cell of the target. A stored value outside the row's range is shown as
    // the nearest one inside.
    low->setValue(ClampToRow(target.firstRow, now));
    form->addRow(random ? QStringLiteral("Lowest") : QStringLiteral("Value"), low);
    if (random) {
        form->addRow(QStringLiteral("Highest"), high);
    } else {
        // The box exists in both modes but joins the form only for random values; hidden, its
        // value goes unused.
        high->hide();
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    KeepTitleWhole(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (random) {
        // A new seed for each call, so repeating the command on the same cells gives other values.
        grid_->RandomizeTarget(low->value(), high->value(), QRandomGenerator::global()->generate());
    } else {
        grid_->SetTargetTo(low->value());
    }
}

// Sets the frame timer to the refresh rate of the screen the window appears on.
void CPatternEditor::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    const QScreen* shown = screen();
    const double rate = shown != nullptr ? shown->refreshRate() : 60.0;
    // 60 Hz gives 1000 / 60 = 16.7, rounded to 17 ms, and 144 Hz gives 7 ms. The floor of 1.0
    // keeps a rate of 0 from dividing by zero, and the clamp holds the timer between 4 and 50 ms.
    frameTimer_.setInterval(
        std::clamp(static_cast<int>(std::lround(1000.0 / std::max(rate, 1.0))), 4, 50));
    frameTimer_.start();
}

void CPatternEditor::ShowAndRaise(const QWidget* beside) {
    // The model may have changed while the window was hidden, so the display is refreshed before
    // it appears.
    ModelChanged();
    // Placed only the first time; later calls leave the window where the user has put it.
    if (!placed_) {
        placed_ = true;
        if (beside != nullptr) {
            PlaceBeside(*this, *beside, sizeHint());
        } else {
            FitToScreen(*this, sizeHint());
        }
    }
    // Clears only the minimized bit, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Brings the whole window in line with the model after a change that may touch any field or step.
// It edits nothing and does not call the host.
void CPatternEditor::ModelChanged() {
    ShowKeyFields();
    grid_->update();
    UpdateUndoItems();
}

// Has to run after each change of the history and not only when the menu opens, because a disabled
// action does not answer its shortcut either.
void CPatternEditor::UpdateUndoItems() {
    undo_->setText(UndoText(QStringLiteral("&Undo"), history_.UndoName()));
    undo_->setEnabled(history_.CanUndo());
    redo_->setText(UndoText(QStringLiteral("&Redo"), history_.RedoName()));
    redo_->setEnabled(history_.CanRedo());
}

// The grid is the one holder of the selected key; the chooser only mirrors it.
int CPatternEditor::Key() const {
    return grid_->Key();
}

void CPatternEditor::SelectKey(int key) {
    // Also catches the -1 that a combo box reports for no selection.
    if (!IsKey(key)) {
        return;
    }
    grid_->SetKey(key);
    ShowKeyFields();
}

void CPatternEditor::SetFollowPlayedKey(bool on) {
    follow_->setChecked(on);
}

bool CPatternEditor::FollowsPlayedKey() const {
    return follow_->isChecked();
}

// A stored tempo or part outside the lists is shown as such: the tempo box in red with
// the stored value in its tip, the part chooser empty.
void CPatternEditor::ShowKeyFields() {
    // Setting the widgets below emits their change signals. Without this flag a stored tempo above
    // kMaxBpm, shown clamped, would come back through SetTempo and overwrite the stored value
    // merely by being displayed.
    showingFields_ = true;
    const KeySetting& key = engine_.model.keySettings[Key()];
    keyChooser_->setCurrentIndex(Key());
    const int32_t bpm = key.bpm;
    tempo_->setValue(std::clamp(bpm, kMinBpm, kMaxBpm));
    const bool bpmInRange = bpm >= kMinBpm && bpm <= kMaxBpm;
    tempo_->setStyleSheet(bpmInRange ? QString() : QStringLiteral("color: rgb(210, 30, 30)"));
    tempo_->setToolTip(bpmInRange ? QString() : QStringLiteral("Stored: %1 BPM").arg(bpm));
    const int32_t part = key.part;
    part_->setCurrentIndex(IsPart(part) ? part : -1);
    showingFields_ = false;
}

void CPatternEditor::Recorded(const std::string& name) {
    // A false Commit ends it here: the undo items stay as they are and the host is not told of an
    // edit.
    if (!name.empty() && !history_.Commit(name)) {
        return;
    }
    UpdateUndoItems();
    if (host_.edited) {
        host_.edited();
    }
}

// Changes the selected key's tempo as one history entry. Begin has to come before the model is
// touched and the commit in Recorded after it.
void CPatternEditor::SetTempo(int bpm) {
    grid_->FinishTyping();
    // Fixed once, so that the edit and the name of its history entry speak of the same key.
    const int key = Key();
    const PatternSettings& settings = engine_.model.patternSettings;
    history_.Begin();
    engine_.EditBetweenPasses([&] {
        KeySetting& setting = engine_.model.keySettings[key];
        // Needed below to find the current step's place at the new length, and lost once msPerStep
        // is written.
        const int32_t oldMsPerStep = setting.msPerStep;
        setting.bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
        setting.msPerStep = MsPerStepFromBpm(setting.bpm);
        KeepCurrentStepAtNewLength(setting, oldMsPerStep, settings.startStep, settings.endStep);
    });
    // Also takes away the red colour and the tip when the stored tempo was out of range before.
    ShowKeyFields();
    Recorded("Tempo, Key " + std::to_string(key));
}

void CPatternEditor::SetPart(int part) {
    grid_->FinishTyping();
    // Tested before Begin, so that an index of -1 leaves the history untouched.
    if (!IsPart(part)) {
        return;
    }
    const int key = Key();
    history_.Begin();
    engine_.EditBetweenPasses([&] { engine_.model.keySettings[key].part = part; });
    ShowKeyFields();
    // The part decides whether pitch is sent at all (see RowIsSent), so the cells are painted
    // again.
    grid_->update();
    Recorded("Part, Key " + std::to_string(key));
}

void CPatternEditor::ShowNote(const QString& text) {
    statusBar()->showMessage(text, kNoteMs);
}

// Puts the target on the clipboard in two forms: plain numbers that a spreadsheet can take, and
// the program's own form, which also remembers the first row.
void CPatternEditor::CopyCells() {
    grid_->FinishTyping();
    const GridRect target = grid_->Target();
    // Qualified with ui:: because the member function of the same name hides the free one.
    const CellBlock block = ui::CopyCells(engine_.model.keySettings[Key()], target.firstRow,
                                          target.lastRow, target.firstStep, target.lastStep);
    auto* data = new QMimeData;
    data->setText(ToQString(CellText(block)));
    data->setData(QString::fromLatin1(kCellsMimeType), QByteArray::fromStdString(CellData(block)));
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

// Tries the richest form first: cells in the program's own form, then a whole key, then plain
// text. The own form has to come before the text, because CopyCells and CopyWholeKey supply both
// and the text lacks the first row, the tempo and the part.
void CPatternEditor::PasteCells() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) {
        return;
    }
    const QString own = QString::fromLatin1(kCellsMimeType);
    if (data->hasFormat(own)) {
        const ClipboardCells cells = ParseCellData(data->data(own).toStdString());
        if (cells.cells.has_value()) {
            grid_->PasteCells(*cells.cells, false);
            return;
        }
        if (cells.key.has_value()) {
            // The ordinary Paste after Copy Key replaces the whole selected key, tempo and part
            // included, and not just the cells at the cursor.
            PasteWholeKey();
            return;
        }
    }
    // Also reached when the own form is there but does not parse.
    if (data->hasText()) {
        if (const std::optional<CellBlock> cells =
                ParseCellText(data->text().toStdString(), grid_->CursorRow())) {
            // Plain text names no row, so its block was given the cursor's row as its first.
            grid_->PasteCells(*cells, true);
            return;
        }
    }
    ShowNote(
        QStringLiteral("The clipboard holds no steps to paste: copy cells of the grid, or "
                       "numbers separated by tabs, a line for each row"));
}

// The plain text carries only the steps; tempo, part and key number travel in the own form alone.
// Another program can therefore take the grid of numbers, but pasting a key needs the own form.
void CPatternEditor::CopyWholeKey() {
    grid_->FinishTyping();
    const KeyCopy key = CopyKey(engine_.model.keySettings[Key()], Key());
    CellBlock block =
        ui::CopyCells(engine_.model.keySettings[Key()], 0, kEditorRows - 1, 0, kStepCount - 1);
    auto* data = new QMimeData;
    data->setText(ToQString(CellText(block)));
    data->setData(QString::fromLatin1(kCellsMimeType), QByteArray::fromStdString(KeyData(key)));
    QGuiApplication::clipboard()->setMimeData(data);
}

// Reads the program's own form only. Returns nothing when the clipboard is empty, holds other
// data, or holds cells rather than a key.
std::optional<KeyCopy> CPatternEditor::ClipboardKey() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString own = QString::fromLatin1(kCellsMimeType);
    if (data == nullptr || !data->hasFormat(own)) {
        return std::nullopt;
    }
    return ParseCellData(data->data(own).toStdString()).key;
}

void CPatternEditor::PasteWholeKey() {
    grid_->FinishTyping();
    const std::optional<KeyCopy> copy = ClipboardKey();
    // Checked before Begin, so a failed paste shows its note and leaves the history and the model
    // alone.
    if (!copy.has_value()) {
        ShowNote(QStringLiteral("The clipboard holds no key: use Copy Key first"));
        return;
    }
    const int key = Key();
    const PatternSettings& settings = engine_.model.patternSettings;
    history_.Begin();
    engine_.EditBetweenPasses([&] {
        PutKeyCopy(*copy, engine_.model.keySettings[key], settings.startStep, settings.endStep);
    });
    ModelChanged();
    Recorded("Paste Key, Key " + std::to_string(key));
}

// Pastes the copied key over a range of keys, both ends included, as a single engine edit and a
// single history entry, so one undo takes back the whole range.
void CPatternEditor::PasteKeyToKeys(int firstKey, int lastKey) {
    grid_->FinishTyping();
    const std::optional<KeyCopy> copy = ClipboardKey();
    if (!copy.has_value()) {
        ShowNote(QStringLiteral("The clipboard holds no key: use Copy Key first"));
        return;
    }
    // The ends may come in either order and are cut to the existing keys: 130 and 5 give keys 5 to
    // 127.
    const int first = std::clamp(std::min(firstKey, lastKey), 0, kKeyCount - 1);
    const int last = std::clamp(std::max(firstKey, lastKey), 0, kKeyCount - 1);
    history_.Begin();
    // Many keys change at once here, unlike the edits of one key, which use EditBetweenPasses.
    engine_.EditWithEngineCleared([&] {
        const PatternSettings& settings = engine_.model.patternSettings;
        for (int key = first; key <= last; ++key) {
            PutKeyCopy(*copy, engine_.model.keySettings[key], settings.startStep, settings.endStep);
        }
    });
    ModelChanged();
    // The escape is an en dash, so the entry reads like "Paste Key To Keys 3–10"; a single key
    // appears as both ends.
    Recorded("Paste Key To Keys " + std::to_string(first) + "\u2013" + std::to_string(last));
}

// The range starts as the key after the one copied, so that Enter pastes one key.
void CPatternEditor::AskPasteKeyToKeys() {
    // Read here to refuse early and to know the copied key's number; PasteKeyToKeys reads the
    // clipboard itself after OK.
    const std::optional<KeyCopy> copy = ClipboardKey();
    if (!copy.has_value()) {
        ShowNote(QStringLiteral("The clipboard holds no key: use Copy Key first"));
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Paste Key To Keys"));
    auto* form = new QFormLayout(&dialog);
    // The number is -1 when the clipboard's header had none or one that is no key.
    const int copied = IsKey(copy->key) ? copy->key : -1;
    form->addRow(QStringLiteral("Copied:"),
                 new QLabel(copied >= 0 ? QStringLiteral("Key ") + KeyItemText(copied)
                                        : QStringLiteral("A key of another window"),
                            &dialog));
    QComboBox* from = MakeKeyChooser(&dialog);
    QComboBox* to = MakeKeyChooser(&dialog);
    // Key 60 copied gives 61. The last key has none after it, so it is offered itself. Without a
    // known source the key after the selected one is offered.
    const int next = std::min((copied >= 0 ? copied : Key()) + 1, kKeyCount - 1);
    from->setCurrentIndex(next);
    to->setCurrentIndex(next);
    form->addRow(QStringLiteral("&From Key"), from);
    form->addRow(QStringLiteral("&To Key"), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    KeepTitleWhole(dialog);
    if (dialog.exec() == QDialog::Accepted) {
        PasteKeyToKeys(from->currentIndex(), to->currentIndex());
    }
}

// Runs at the timer's pace and only reads the engine's atomics. Comparing a count of key presses
// instead of the last key lets the same key, played twice, be noticed both times; of several keys
// pressed between two frames only the latest is selected.
void CPatternEditor::OnFrame() {
    const uint64_t keyDowns = engine_.runtime.keyDowns.load(std::memory_order_acquire);
    if (keyDowns != keyDownsSeen_) {
        // Updated even while following is off, so that ticking the box later does not jump to a
        // key played earlier.
        keyDownsSeen_ = keyDowns;
        if (follow_->isChecked()) {
            SelectKey(engine_.runtime.lastKeyDown.load(std::memory_order_relaxed));
        }
    }
    grid_->RefreshPlayhead();
}

}  // namespace keytrig::ui
