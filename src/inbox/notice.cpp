/*
 * Derives a notice's date from its registration number and maps notice states to the text shown
 * for the receiving method.
 */
#include "inbox/notice.h"

#include "foundation/texts/resourcestr.h"

namespace orva {

QDate noticeDateOfRegnum(const QString &regnum)
{
    if (regnum.size() < 12)
        return {};
    // Characters 4 to 11 must all be digits, read as day (4–5), month (6–7) and year (8–11).
    // Shorter strings or non-digits give a null date, and digits that form no real date give an
    // invalid one.
    const QString digits = regnum.mid(4, 8);
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    }
    return QDate(digits.mid(4, 4).toInt(), digits.mid(2, 2).toInt(), digits.left(2).toInt());
}

QString receivingMethod(int state)
{
    switch (state) {
    case noticestate::Shown:
        return GetStringOr(953, QStringLiteral("не получено"));
    case noticestate::AdviceReceived:
        return GetStringOr(385, QStringLiteral("в электронном виде"));
    case noticestate::AdviceFromMedia:
        return GetStringOr(1789, QStringLiteral("на магнитном носителе"));
    default:
        return {};
    }
}

QDate TNotice::noticeDate() const
{
    return noticeDateOfRegnum(regnum);
}

QString TNotice::noticeDateText() const
{
    const QDate date = noticeDate();
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString TNotice::floppySavedDate() const
{
    // Returns the text before the first space, or the whole string when there is none.
    return floppysaved_datetime.section(QLatin1Char(' '), 0, 0);
}

} // namespace orva
