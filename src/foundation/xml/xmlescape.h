#pragma once
// Escaping of names, text and attribute values for the XML writers.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace orva {

enum class XmlEscape {
    // Element content: "&", "<", ">" and carriage returns become references.
    Text,
    // As Text, and white space at either end too: the own model's reader trims it away when
    // it stands raw, so a value that begins or ends with it would not read back the same.
    TrimmedText,
    // Attribute values: also quotes, tabs and line breaks, which readers normalise away.
    Attribute,
};

// Appends `text` as UTF-8 with the markup characters escaped. Answers false when the text holds
// a character XML cannot carry (a control character, an unpaired surrogate, U+FFFE, U+FFFF):
// no conforming reader would read such a file, and replacing the character would save other
// data than the caller holds; the caller refuses the save. `out` then holds a partial result.
bool appendEscapedXml(QByteArray &out, QStringView text, XmlEscape mode);

// The first character of `text` that XML cannot carry, as "U+0007"; empty when there is none.
QString firstCharacterXmlCannotCarry(QStringView text);

// Appends the UTF-8 form of a name that has been checked (no unpaired surrogates).
void appendUtf8(QByteArray &out, QStringView text);

} // namespace orva
