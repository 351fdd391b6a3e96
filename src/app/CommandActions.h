#pragma once

#include <unordered_map>

#include "MenuCheckMarks.h"

class QAction;

// The menu actions by command id; their check marks are the visible copy of the model.
class CommandActions final : public MenuCheckMarks {
  public:
    void Add(int commandId, QAction* action);
    QAction* Find(int commandId) const;  // nullptr when no item has the id

    void SetChecked(int commandId, bool checked) override;
    bool IsChecked(int commandId) const override;

  private:
    std::unordered_map<int, QAction*> actions_;
};
