#pragma once
// Windows-1251, the 8-bit Cyrillic code page: the bytes the document checksum is computed over,
// and the encoding of settings files written by older installations.

#include <QByteArray>
#include <QString>

namespace orva {

// The Windows-1251 bytes of `text`; "?" for every character the code page lacks (one "?" per
// character, so a letter outside the Basic Multilingual Plane gives a single "?").
QByteArray toCp1251(const QString &text);

// The Windows-1251 byte of one UTF-16 unit, "?" for a unit the code page lacks (surrogates
// among them). From a table made by the compiler: no work at start, none per character.
char cp1251Byte(char16_t unit);

// Decodes Windows-1251 bytes. The one byte the code page leaves unassigned (0x98) becomes
// U+0098, so decoding never fails and encoding the result gives the same bytes back.
QString fromCp1251(const QByteArray &bytes);

// Text written either by this program (UTF-8) or by older installations (Windows-1251): the
// bytes as UTF-8 when they are valid UTF-8, else as Windows-1251. Cyrillic Windows-1251 text
// practically never forms valid UTF-8, so the guess is safe for the files and values at hand.
QString decodeUtf8OrCp1251(const QByteArray &bytes);

} // namespace orva
