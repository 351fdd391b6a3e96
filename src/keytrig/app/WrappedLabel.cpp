/*
 * Breaks a label's text into lines by measuring words and does it again on each change of text or
 * size. The unbroken text is kept apart in text_, so that a wider label can join lines that a
 * narrower one had split.
 */
#include "keytrig/app/WrappedLabel.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace keytrig::app {

QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A word that is too wide by itself still goes on an empty line, so no blank line comes
        // before it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    lines.append(line);
    return lines.join(QLatin1Char('\n'));
}

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) {
    // Its width comes from where it stands, never from its text.
    setMinimumWidth(fontMetrics().averageCharWidth() * 12);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void WrappedLabel::SetFullText(const QString& text) {
    text_ = text;
    Wrap();
}

void WrappedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Wrap();
}

void WrappedLabel::Wrap() {
    const int room = contentsRect().width() - 2 * margin() - 2;
    const QString wrapped = WrapToWidth(text_, fontMetrics(), std::max(room, 1));
    // setText can make the layout resize the label, which leads back here; leaving an unchanged
    // text alone ends that circle.
    if (wrapped != text()) {
        setText(wrapped);
    }
}

}  // namespace keytrig::app
