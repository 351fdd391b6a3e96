#pragma once

#include <QString>

namespace keytrig::app {

// Where the example presets are, for a program in `programFolder`: share/keytrig/examples
// beside its bin folder (an installed program), else the folder examples beside the
// program (the build tree). The installed place when neither is there, so that a missing
// example is reported where it belongs.
QString FindExampleFolder(const QString& programFolder);

}  // namespace keytrig::app
