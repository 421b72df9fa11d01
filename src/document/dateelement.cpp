#include "document/dateelement.h"

#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"

#include <QRegularExpression>

namespace orva {

namespace {

constexpr StringId kBadDate = 1646;

bool isEmptyDate(const QString &text)
{
    return text.trimmed().isEmpty() || text == QLatin1String("  .  .    ");
}

} // namespace

QDate parseElementDate(const QString &text)
{
    // A date needs its year: the short forms the general parser accepts (a missing year taken
    // from today) would store a year nobody entered.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.(\\d{2}|\\d{4})$"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch())
        return {};
    return parseDate(t);
}

DateElement::DateElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : BaseElement(page, node, placement, ElementType::Date)
{
    m_printLongFormat = node.getAttribute(QStringLiteral("PrintLongFormat"));
    m_printMonth = node.getAttribute(QStringLiteral("PrintMonth"));
    if (!node.getAttribute(QStringLiteral("ptype")).isEmpty()) {
        m_setvalue = node.getAttribute(QStringLiteral("setvalue"));
        m_getvalue = node.getAttribute(QStringLiteral("getvalue"));
        m_ptype = qBound(0, node.getAttribute(QStringLiteral("ptype")).toInt(), 255);
    }
}

QString DateElement::Validate(const QString &text) const
{
    if (isEmptyDate(text))
        return {};
    return parseElementDate(text).isValid() ? QString() : GetString(kBadDate);
}

QString DateElement::normalizeLoaded(const QString &text, const QString &, bool)
{
    if (isEmptyDate(text))
        return {};
    const QDate date = parseElementDate(text);
    if (!date.isValid())
        throwMismatch(text);
    return formatDate(date);
}

} // namespace orva
