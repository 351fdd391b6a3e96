#pragma once

#include <QLabel>
#include <QString>

namespace keytrig::app {

// A label whose text breaks between words onto as many lines as its width needs, so that
// nothing is cut at its edge; its height follows. Unlike QLabel's word wrap it keeps one
// line's height wherever the text fits on one line.
class WrappedLabel : public QLabel {
  public:
    explicit WrappedLabel(QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    const QString& FullText() const { return text_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Wrap();

    QString text_;
};

// `text` broken between words into lines no wider than `width` in `metrics` (a word wider
// than that keeps a line of its own).
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace keytrig::app
