/*
 * Implements the widget-free rules: parsing a currency field's length, filtering currency edits,
 * rounding a field when it is left, finding the next month or quarter start, spotting a blank date
 * mask and turning a help link into a file path. afterEdit handles each currency edit: it moves a
 * minus to the front and keeps the edit when fits accepts it. Otherwise it drops a single typed
 * character or rebuilds a paste with cut.
 */
#include "ui/views/inputrules.h"

#include "document/decimaltext.h"
#include "foundation/safepath.h"
#include "foundation/textnum.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace orva {

CurrencyLength CurrencyLength::parse(const QString &text)
{
    CurrencyLength length;
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    bool ok = false;
    length.total = parts.value(0).toInt(&ok);
    // A non-number, a negative B or two dots return total 0. D must stay below B, so "15.2" gives
    // B 15 and D 2, but "15.15" is refused.
    if (!ok || length.total < 0 || parts.size() > 2)
        return {};
    if (parts.size() == 2) {
        length.decimals = parts.at(1).toInt(&ok);
        if (!ok || length.decimals < 0 || length.decimals >= length.total)
            return {};
    }
    return length;
}

int CurrencyLength::integerDigits() const
{
    // "15.2" gives 15 - 2 - 1 = 12, while "15" keeps all 15.
    return decimals > 0 ? total - decimals - 1 : total;
}

namespace currencyinput {

QString minusToFront(const QString &text)
{
    const qsizetype minus = text.indexOf(QLatin1Char('-'));
    // A minus that is missing (-1) or already first (0) leaves the text unchanged; only the first
    // minus moves.
    if (minus <= 0)
        return text;
    QString moved = text;
    moved.remove(minus, 1);
    return QLatin1Char('-') + moved;
}

bool fits(const QString &text, const CurrencyLength &length, bool digitsOnly)
{
    QString body = text;
    const bool negative = body.startsWith(QLatin1Char('-'));
    if (negative) {
        if (digitsOnly)
            return false;
        body.remove(0, 1);
    }
    const qsizetype separator = body.indexOf(QLatin1Char('.'));
    if (separator >= 0 && (digitsOnly || length.decimals == 0))
        return false;
    const QString integer = separator >= 0 ? body.left(separator) : body;
    const QString fraction = separator >= 0 ? body.mid(separator + 1) : QString();
    for (const QString &digits : { integer, fraction }) {
        for (QChar c : digits) {
            // Digits of other scripts pass isDigit but lie above '9', so only 0-9 count; a second
            // dot ends up in the fraction and fails here.
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        }
    }
    // Total 0 is a length that did not parse, so no limits apply.
    if (length.total <= 0)
        return true;
    // body has no minus, so with "15.2" the text "123456789012.34" fits at 12 integer digits, 2
    // decimals and 15 characters.
    return integer.size() <= length.integerDigits() && fraction.size() <= length.decimals
        && body.size() <= length.total;
}

QString cut(const QString &text, const CurrencyLength &length, bool digitsOnly)
{
    bool negative = false;
    bool separatorSeen = false;
    QString integer;
    QString fraction;
    for (QChar c : text.trimmed()) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            (separatorSeen ? fraction : integer).append(c);
        else if (digitsOnly)
            continue;
        else if (c == QLatin1Char('-'))
            negative = true;
        else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separatorSeen)
            separatorSeen = true;
    }
    // With "6.2", pasting "-12,3456" keeps "12" and cuts the fraction to "34", giving "-12.34";
    // without decimals the fraction stays whole for the rounding.
    if (length.total > 0) {
        integer.truncate(length.integerDigits());
        if (length.decimals > 0)
            fraction.truncate(length.decimals);
    }
    QString result = negative ? QStringLiteral("-") : QString();
    result += integer;
    if (separatorSeen)
        result += QLatin1Char('.') + fraction;
    return result;
}

QString afterEdit(
    const QString &previous, const QString &edited, const CurrencyLength &length, bool digitsOnly)
{
    const QString moved = minusToFront(edited);
    if (fits(moved, length, digitsOnly))
        return moved;
    // A text one character longer is taken as a key press and dropped; a paste or a replaced
    // selection goes to cut.
    if (edited.size() == previous.size() + 1)
        return previous;
    return cut(moved, length, digitsOnly);
}

QString normalized(const QString &text, const CurrencyLength &length)
{
    const QString trimmed = text.trimmed();
    if (!IsNumber(trimmed))
        return {};
    return decimal::rounded(trimmed, length.decimals).value_or(QString());
}

} // namespace currencyinput

QString nextPeriodStart(const QDate &date, int kind)
{
    if (!date.isValid())
        return {};
    QDate start;
    // For kind 2, (month - 1) / 3 * 3 + 1 is the quarter's first month: month 11 gives 10, and
    // October plus three months rolls into January of the next year. Other kinds leave start
    // invalid, so the result is empty.
    if (kind == 1)
        start = QDate(date.year(), date.month(), 1).addMonths(1);
    else if (kind == 2)
        start = QDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1).addMonths(3);
    return start.isValid() ? start.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

bool isEmptyDateText(const QString &text)
{
    // Only digits count, so a mask of blanks and dots, or an empty text, reads as empty.
    for (QChar c : text) {
        if (c.isDigit())
            return false;
    }
    return true;
}

std::optional<QString> helpTopicPath(
    const QString &helpFolder, const QString &helpFile, const QString &target)
{
    const QString topic = target.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    // The scheme pattern also catches a drive letter such as "C:".
    if (topic.isEmpty() || topic.startsWith(QLatin1Char('/')) || topic.startsWith(QLatin1Char('\\'))
        || scheme.match(topic).hasMatch())
        return std::nullopt;
    // A topic may carry an anchor; only the file part becomes a path.
    const QString file = topic.section(QLatin1Char('#'), 0, 0);
    QStringList parts = file.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    // helpFile goes through the same part checks, so the topic resolves below it.
    parts.prepend(helpFile);
    for (const QString &part : parts) {
        if (!isSafePathPart(part))
            return std::nullopt;
    }
    try {
        return safeChildPath(helpFolder, parts, QStringLiteral("help topic"));
    } catch (const UnsafePathError &) {
        return std::nullopt;
    }
}

} // namespace orva
