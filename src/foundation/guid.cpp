#include "foundation/guid.h"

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
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, hex digits of either case; checked by hand, as
    // every document read checks its id and a pattern would be compiled for it at run time.
    static constexpr char kShape[] = "{........-....-....-....-............}";
    constexpr qsizetype kLength = sizeof(kShape) - 1;
    if (text.size() != kLength)
        return std::nullopt;
    for (qsizetype i = 0; i < kLength; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool fits = kShape[i] == '.'
            ? (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')
            : c == char16_t(kShape[i]);
        if (!fits)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

bool isGuidText(const QString &text)
{
    return parseGuid(text).has_value();
}

} // namespace orva
