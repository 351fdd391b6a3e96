/*
 * Turns a dialog template into Qt widgets: each control is created by its kind, placed at a
 * position converted from dialog units to pixels, and entered by id in the map that is returned.
 * The font has to be set first, since the conversion is measured from it. The widgets belong to
 * the dialog through Qt's parent links, so the pointers in the map are valid only while the dialog
 * lives.
 */
#include "keytrig/ui/dialogs/DialogBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

#include "keytrig/resources/IconResource.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::ui {

using namespace model;
using namespace resources;

namespace {
// Eight dialog units are the height of one line of text, so a label of height 8 stays on one line
// and a label of 16 may wrap.
QLabel* MakeLabel(const DialogControl& control, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(ToQString(control.text), parent);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(control.rect.height > 8);
    return label;
}

// Push buttons in a QDialog are auto-default unless told otherwise, and one with the focus would
// then take the Enter key. Turning that off leaves Enter to the template's DefaultButton.
QPushButton* MakeButton(const DialogControl& control, QWidget* parent) {
    auto* button = new QPushButton(ToQString(control.text), parent);
    button->setAutoDefault(false);
    if (control.kind == ControlKind::DefaultButton) {
        button->setDefault(true);
    } else if (control.kind == ControlKind::FlatButton) {
        button->setFlat(true);
        // A flat face with a thin border, never drawn as pushed or checked.
        button->setStyleSheet(QStringLiteral(
            "QPushButton { border: 1px solid palette(dark); background: palette(button); }"
            "QPushButton:pressed { background: palette(midlight); }"));
    }
    return button;
}

// The items keep the template's order, because CDataExchange stores a selection as its position in
// the list.
QComboBox* MakeList(const DialogControl& control, QWidget* parent) {
    auto* list = new QComboBox(parent);
    QStringList items;
    items.reserve(static_cast<qsizetype>(control.items.size()));
    for (const auto& item : control.items) {
        items.append(ToQString(item));
    }
    list->addItems(items);
    // A longer list scrolls once its popup shows 16 entries.
    list->setMaxVisibleItems(16);
    return list;
}

// The box starts empty and gets its text later. Without wrapping and scroll bars a line that is
// too long is cut off instead of moving the lines below it, so the text has to fit the template's
// rectangle.
QTextEdit* MakeCaptionBox(QWidget* parent) {
    auto* box = new QTextEdit(parent);
    box->setReadOnly(true);
    box->setFrameShape(QFrame::Box);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QTextEdit::NoWrap);
    box->document()->setDocumentMargin(1);
    box->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    return box;
}

// An icon control shows its icon at the icon's own size, from the control's corner, in
// the largest drawing that fits the screen's pixels.
constexpr int kIconPixels = 32;

QLabel* MakeIcon(const DialogControl& control, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(ResourceIconPixmap(control.resource, kIconPixels, parent->devicePixelRatioF()));
    return icon;
}

// BuildDialog uses the result without testing it, so each ControlKind needs a case here. There is
// no default label, which lets the compiler warn when a new kind is missing.
QWidget* MakeControl(const DialogControl& control, QWidget* parent) {
    switch (control.kind) {
        case ControlKind::DefaultButton:
        case ControlKind::Button:
        case ControlKind::FlatButton:
            return MakeButton(control, parent);
        case ControlKind::DropDownList:
            return MakeList(control, parent);
        case ControlKind::CheckBox:
            return new QCheckBox(ToQString(control.text), parent);
        case ControlKind::Label:
            return MakeLabel(control, Qt::AlignLeft, parent);
        case ControlKind::RightLabel:
            return MakeLabel(control, Qt::AlignRight, parent);
        case ControlKind::CentredLabel:
            return MakeLabel(control, Qt::AlignHCenter, parent);
        case ControlKind::GroupBox:
            return new QGroupBox(ToQString(control.text), parent);
        case ControlKind::CaptionBox:
            return MakeCaptionBox(parent);
        case ControlKind::Icon:
            return MakeIcon(control, parent);
    }
    return nullptr;
}
}  // namespace

std::unordered_map<int, QWidget*> BuildDialog(QDialog& dialog, const DialogTemplate& source) {
    dialog.setWindowTitle(ToQString(source.caption));
    QFont font(ToQString(source.fontName), source.pointSize);
    dialog.setFont(font);
    // Modal frame with title bar and close box: no help, minimise or maximise button.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Read back after setFont, so the page and its controls are scaled by the font the dialog
    // really uses.
    const DialogBaseUnits units = BaseUnitsOf(dialog.font());
    const QSize size = ToPixels(source.width, source.height, units);
    // The controls stand on a page of the template's size, which scrolls in a dialog made
    // smaller than it (a small screen, a large scale).
    auto* page = new QWidget;
    page->setFixedSize(size);
    auto* scroll = new QScrollArea(&dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page was created without a parent; here the scroll area takes ownership of it, and with
    // it of the controls created on it below.
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    dialog.setMaximumSize(size);
    dialog.resize(size);

    std::unordered_map<int, QWidget*> controls;
    for (const DialogControl& control : source.controls) {
        QWidget* widget = MakeControl(control, page);
        QRect place = ToPixels(control.rect, units);
        if (control.kind == ControlKind::Icon) {
            place.setSize({kIconPixels, kIconPixels});
        }
        widget->setGeometry(place);
        // Controls with kStaticId share that one id, so they cannot be looked up and stay out of
        // the map. For any other id that occurs twice, emplace keeps the first widget.
        if (control.id != kStaticId) {
            controls.emplace(control.id, widget);
        }
    }
    return controls;
}

}  // namespace keytrig::ui
