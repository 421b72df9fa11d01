#include "foundation/guid.h"

#include <QRegularExpression>

namespace orva {

QString newGuidText()
{
    return guidText(QUuid::createUuid());
}

QString guidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithBraces).toUpper();
}

std::optional<QUuid> parseGuid(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

bool isGuidText(const QString &text)
{
    return parseGuid(text).has_value();
}

} // namespace orva
