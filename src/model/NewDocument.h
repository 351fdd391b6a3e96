#pragma once

#include <functional>

namespace keytrig::model {

// The model half of File New: the defaults with the engine held by clearing engineActive
// and the engine lock taken. syncMenuChecks (may be empty) runs after the rewrite and
// before engineActive gets its earlier value back. Playing keys stop without note-offs;
// the MIDI set-up is left alone.
void ApplyNewDocumentDefaults(const std::function<void()>& syncMenuChecks);

}  // namespace keytrig::model
