#pragma once

#include <QString>

// The one document. The model is global; the document adds only its title (and, later,
// reading and writing preset files).
class CKeytrigDoc {
  public:
    // File New: the defaults with the engine held, then the menu check marks.
    bool OnNewDocument();

    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

  private:
    QString title_;
};

// The title of a document that has no file.
inline constexpr const char* kUntitledTitle = "Untitled";
