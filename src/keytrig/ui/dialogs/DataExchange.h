#pragma once

#include <QString>
#include <cstdint>

namespace keytrig::ui {

class CTemplateDialog;

// Moves fields to controls (showing) or controls to fields (saving), by position: a list
// by the index of its selected item, a check box as 0/1, a text box by its text.
class CDataExchange {
  public:
    CDataExchange(const CTemplateDialog& dialog, bool saveAndValidate)
        : saveAndValidate(saveAndValidate), dialog_(dialog) {}

    // A field that the list cannot show leaves it without a selection, and a list without
    // a selection leaves its field as it was, so that the value stays what it was.
    void ListIndex(int id, int32_t& field) const;
    void Check(int id, int32_t& field) const;
    void Text(int id, QString& field) const;

    const bool saveAndValidate;

  private:
    const CTemplateDialog& dialog_;
};

}  // namespace keytrig::ui
