/*
 * Converts file names between raw bytes and QString without loss. Decoding copies runs of valid
 * UTF-8 and turns each other byte into one lone low surrogate; encoding finds those units again
 * and writes the bytes back. The two undo each other because valid UTF-8 never yields a lone
 * surrogate. DisplayPath is one-way: its result no longer names the file.
 */
#include "keytrig/app/NativePath.h"

namespace keytrig::app {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// A low surrogate after a high one is half of a real character: U+1F480 is D83D DC80, and its
// second unit must not be taken for the byte 0x80.
bool IsEscapedByte(const QString& path, qsizetype at) {
    const char16_t unit = path[at].unicode();
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF &&
           (at == 0 || !path[at - 1].isHighSurrogate());
}

// The length of the valid UTF-8 sequence at `at` (no overlong form, no surrogate, at
// most U+10FFFF), or 0.
int ValidSequenceLength(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is invalid; checking first also keeps the loop
    // below within the array.
    if (at + length > bytes.size()) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The bytes C0 AF decode to 0x2F, which is below 0x80 and so overlong. Accepting them would
    // bring back the single byte 2F instead of the two.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

QString PathFromNativeBytes(const QByteArray& bytes) {
    QString path;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = at;
        while (end < bytes.size()) {
            const int length = ValidSequenceLength(bytes, end);
            if (length == 0) {
                break;
            }
            end += length;
        }
        path += QString::fromUtf8(bytes.constData() + at, end - at);
        if (end < bytes.size()) {
            // Escapes just one byte, FF becoming U+DCFF, and the scan resumes at the next, so
            // valid text right after a bad byte is kept as text.
            path += QChar(kEscapeBase + static_cast<unsigned char>(bytes[end]));
            ++end;
        }
        at = end;
    }
    return path;
}

QByteArray NativeBytesOfPath(const QString& path) {
    QByteArray bytes;
    qsizetype at = 0;
    while (at < path.size()) {
        qsizetype end = at;
        while (end < path.size() && !IsEscapedByte(path, end)) {
            ++end;
        }
        bytes += QStringView(path).sliced(at, end - at).toUtf8();
        if (end < path.size()) {
            // Takes the base off again: U+DCE9 gives back the byte E9.
            bytes += static_cast<char>(path[end].unicode() - kEscapeBase);
            ++end;
        }
        at = end;
    }
    return bytes;
}

QString DisplayPath(const QString& path) {
    QString shown = path;
    for (qsizetype at = 0; at < shown.size(); ++at) {
        if (IsEscapedByte(path, at)) {
            shown[at] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

}  // namespace keytrig::app
