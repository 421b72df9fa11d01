#pragma once
// GUIDs in the braced upper-case registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include <QString>
#include <QUuid>

#include <optional>

namespace orva {

// A fresh random GUID in registry form (38 characters).
QString newGuidText();

// The registry form of `uuid`.
QString guidText(const QUuid &uuid);

// Parses exactly the registry form (braces required, hexadecimal digits in either case);
// anything else answers nothing.
std::optional<QUuid> parseGuid(const QString &text);

// True when `text` is exactly a GUID in registry form.
bool isGuidText(const QString &text);

} // namespace orva
