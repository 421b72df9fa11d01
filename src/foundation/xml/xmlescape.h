#pragma once
// Escaping of text and attribute values for the XML writers.

#include <QByteArray>
#include <QString>

namespace orva {

// Appends `text` as UTF-8 with the markup characters escaped. In attribute values quotes,
// tabs and line breaks become references, and a carriage return does everywhere, because
// readers normalise them away when they stand raw. Characters XML cannot carry at all
// (control characters, unpaired surrogates, U+FFFE/U+FFFF) become U+FFFD: a file holding
// them raw would be rejected by every conforming reader. Answers how many were replaced.
int appendEscapedXml(QByteArray &out, const QString &text, bool attribute);

} // namespace orva
