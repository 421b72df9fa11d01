#include "document/dateelement.h"

#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"

#include <QRegularExpression>

#include <optional>

namespace orva {

namespace {

constexpr StringId kBadDate = 1646;

bool isEmptyDate(const QString &text)
{
    return text.trimmed().isEmpty() || text == QLatin1String("  .  .    ");
}

struct DateFields
{
    int day = 0;
    int month = 0;
    int year = 0;
};

// The stored form "dd.mm.yyyy", read without the general parser: nearly every date a document
// holds has it. Nothing when the text has another shape.
std::optional<DateFields> storedDateFields(const QString &text)
{
    if (text.size() != 10 || text.at(2) != QLatin1Char('.') || text.at(5) != QLatin1Char('.'))
        return std::nullopt;
    int fields[3] = { 0, 0, 0 };
    const int starts[3] = { 0, 3, 6 };
    const int ends[3] = { 2, 5, 10 };
    for (int f = 0; f < 3; ++f) {
        for (int i = starts[f]; i < ends[f]; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            fields[f] = fields[f] * 10 + (c - u'0');
        }
    }
    return DateFields { fields[0], fields[1], fields[2] };
}

std::optional<QDate> storedDate(const QString &text)
{
    const std::optional<DateFields> fields = storedDateFields(text);
    if (!fields)
        return std::nullopt;
    // Year 0 is no year; QDate(0, m, d) is invalid, as parseDate answers.
    return QDate(fields->year, fields->month, fields->day);
}

// QDate(year, month, day).isValid() for the four-digit years of the stored form, without the
// calendar's conversion.
bool isValidStoredDate(const DateFields &date)
{
    static constexpr int kDays[12] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1
        || date.day > kDays[date.month - 1])
        return false;
    const bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
    return date.month != 2 || date.day <= 28 || leap;
}

} // namespace

QDate parseElementDate(const QString &text)
{
    if (const std::optional<QDate> date = storedDate(text))
        return *date;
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
    return parseElementDate(text).isValid()
        ? QString()
        : GetStringOr(kBadDate, QStringLiteral("Неверный формат даты (дд.мм.гггг)."));
}

StoredValue DateElement::storedForm(const QString &text) const
{
    if (isEmptyDate(text))
        return {};
    const QDate date = parseElementDate(text);
    if (!date.isValid())
        return { {}, GetStringOr(kBadDate, QStringLiteral("Неверный формат даты (дд.мм.гггг).")) };
    return { formatDate(date), {} };
}

bool DateElement::loadsAsStored(const QString &text)
{
    const std::optional<DateFields> fields = storedDateFields(text);
    return fields && isValidStoredDate(*fields);
}

QString DateElement::normalizeLoaded(const QString &text, const QString &, bool)
{
    // A valid date in the stored form is its own formatted text.
    if (const std::optional<QDate> date = storedDate(text); date && date->isValid())
        return text;
    if (isEmptyDate(text))
        return {};
    const QDate date = parseElementDate(text);
    if (!date.isValid())
        throwMismatch(text);
    return formatDate(date);
}

} // namespace orva
