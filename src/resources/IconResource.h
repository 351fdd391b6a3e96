#pragma once

#include <QIcon>

namespace keytrig::resources {

// Icon 128 (the application) or 129 (a preset document), at 16 and 32 pixels; an empty
// icon for other ids.
QIcon ResourceIcon(int id);

}  // namespace keytrig::resources
