#pragma once

#include <QString>
#include <string_view>

namespace keytrig::ui {

// Text of the core and the resources, which is UTF-8, for Qt. File paths are not text:
// NativePath converts those.
inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace keytrig::ui
