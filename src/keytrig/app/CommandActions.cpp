/*
 * Keeps actions and check marks in two maps under the same command id, so that either can arrive
 * first: SetChecked records a mark even without an action, and Add gives it to the new one. The
 * actions are not owned, so an entry must be removed before its QAction is deleted.
 */
#include "keytrig/app/CommandActions.h"

#include <QAction>

namespace keytrig::app {

using namespace resources;

void CommandActions::Add(int commandId, QAction* action) {
    actions_[commandId] = action;
    action->setChecked(IsChecked(commandId));
}

QAction* CommandActions::Find(int commandId) const {
    const auto found = actions_.find(commandId);
    return found != actions_.end() ? found->second : nullptr;
}

void CommandActions::Remove(int commandId) {
    actions_.erase(commandId);
    checked_.erase(commandId);
}

void CommandActions::SetChecked(int commandId, bool checked) {
    checked_[commandId] = checked;
    if (QAction* action = Find(commandId)) {
        action->setChecked(checked);
    }
}

bool CommandActions::IsChecked(int commandId) const {
    const auto found = checked_.find(commandId);
    return found != checked_.end() && found->second;
}

}  // namespace keytrig::app
