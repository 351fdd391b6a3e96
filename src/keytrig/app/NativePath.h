#pragma once

#include <QByteArray>
#include <QString>

namespace keytrig::app {

// File names as the file system holds them: bytes, not always UTF-8. A name goes into a
// QString losslessly (each byte that is not part of valid UTF-8 becomes the lone
// surrogate U+DC80 + its value, as Python's "surrogateescape" does) and comes back as the
// same bytes. QFile::decodeName would replace such bytes and name another file.
QString PathFromNativeBytes(const QByteArray& bytes);
QByteArray NativeBytesOfPath(const QString& path);

// The name for people to read: each byte that is not UTF-8 shown as U+FFFD.
QString DisplayPath(const QString& path);

}  // namespace keytrig::app
