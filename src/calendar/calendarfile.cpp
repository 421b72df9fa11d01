/*
 * Parses the calendar XML into a list of deadlines. The document is loaded from a path or from
 * bytes, then readRoot hands each child of the root to readEvent. readEvent checks the type
 * letter, then four whole-number fields against their ranges, then the day against the month. An
 * event that fails is logged and kept in `skipped`; the others are kept in file order. A load
 * failure becomes a CalendarFile that holds only its error, logged once by `failed`.
 */
#include "calendar/calendarfile.h"

#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/xmldocument.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace orva {

namespace {

const QString kLogPrefix = QStringLiteral("[Calendar.Load] ");

// Whole numbers as the file writes them: an optional "-" and up to nine digits, so that no
// value can overflow.
std::optional<int> wholeNumber(const QString &text)
{
    // A leading minus is not a digit, so "-" alone has zero digits and is rejected. Nine digits at
    // most keeps any value within ±999999999, inside int, so toInt cannot overflow: "1234567890"
    // has ten digits and gives nothing.
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = text.size() - digitsFrom;
    if (digits < 1 || digits > 9)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        // Only ASCII 0-9 pass: a "+", a space, a decimal point or any non-ASCII digit rejects the
        // whole text.
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toInt();
}

std::optional<RecurrenceClass> recurrenceOf(const QString &type)
{
    if (type.isEmpty())
        return std::nullopt;
    // Only the first character decides, so "M", "Monthly" and "N..." all give Monthly. Lowercase
    // letters and an empty type are rejected.
    switch (type.at(0).unicode()) {
    case 'M':
    case 'N':
        return RecurrenceClass::Monthly;
    case 'Q':
        return RecurrenceClass::Quarterly;
    case 'Y':
        return RecurrenceClass::Yearly;
    default:
        return std::nullopt;
    }
}

// Reads one <event>; an issue when it must be skipped.
std::optional<CalendarFileIssue> readEvent(const XMLNode &node, TAccountancyEvent &event)
{
    // Every issue carries the event's position, which readRoot sets before calling, so a message
    // can point at the element.
    const auto issue = [&event](const QString &field, const QString &value, const QString &why) {
        return CalendarFileIssue { event.position, field, value, why };
    };
    // A child that is not <event> is still counted and skipped, with its element name given as the
    // value.
    if (node.GetName() != QLatin1String("event"))
        return issue({}, node.GetName(), QStringLiteral("элемент не event"));

    const auto field = [&node](const char *name) -> std::optional<QString> {
        const XMLNode *child = node.ChildByName(QString::fromLatin1(name));
        if (!child)
            return std::nullopt;
        return child->GetValue();
    };
    struct NumberField
    {
        const char *name;
        int low;
        int high;
        int *target;
    };
    // Checked in this order after the type, so an event with several faults reports only the
    // first. The upper bound 999999999 is the most nine digits allow.
    const NumberField numbers[] = {
        { "day", 1, 31, &event.day },
        { "month", 1, 12, &event.month },
        { "content", 0, 999999999, &event.contentId },
        // Any whole number: one below 1 just has no icon.
        { "section", -999999999, 999999999, &event.icon },
    };

    const std::optional<QString> type = field("type");
    if (!type)
        return issue(QStringLiteral("type"), {}, QStringLiteral("поля нет"));
    const std::optional<RecurrenceClass> recurrence = recurrenceOf(*type);
    if (!recurrence)
        return issue(QStringLiteral("type"), *type, QStringLiteral("класс не M, N, Q или Y"));
    event.recurrence = *recurrence;

    // Fields that pass are written into `event` before a later field fails. readRoot then drops
    // the whole event, so the partial values are never used.
    for (const NumberField &number : numbers) {
        const QString name = QString::fromLatin1(number.name);
        const std::optional<QString> text = field(number.name);
        if (!text)
            return issue(name, {}, QStringLiteral("поля нет"));
        const std::optional<int> value = wholeNumber(*text);
        if (!value)
            return issue(name, *text, QStringLiteral("не целое число"));
        if (*value < number.low || *value > number.high) {
            return issue(
                name, *text, QStringLiteral("вне %1..%2").arg(number.low).arg(number.high));
        }
        *number.target = *value;
    }

    // 2000 is a leap year, so 29.02 passes and shows in the years that have it.
    if (!QDate::isValid(2000, event.month, event.day)) {
        // Checking against the year 2000 rejects 31.04 or 30.02 while keeping 29.02. Example:
        // month 4, day 31 fails here with the issue set on "day".
        return issue(QStringLiteral("day"), QString::number(event.day),
            QStringLiteral("такого дня в месяце %1 нет").arg(event.month));
    }
    return std::nullopt;
}

CalendarFile failed(const QString &error)
{
    // The error is logged here once. The result has no events and no skipped entries, so
    // isReadable() is false.
    AddLogMessage(kLogPrefix + error, {}, LogError);
    CalendarFile result;
    result.error = error;
    return result;
}

CalendarFile readRoot(const XMLNode &root, const QString &fileName)
{
    CalendarFile result;
    int position = 0;
    // `position` counts every child of the root, not only valid events, so numbers in messages
    // match the element's place in the file.
    for (const XMLNode *node : root.Children()) {
        TAccountancyEvent event;
        event.position = ++position;
        // A bad event skips only itself: its message is logged with the file name, and reading
        // goes on with the next child.
        if (std::optional<CalendarFileIssue> issue = readEvent(*node, event)) {
            AddLogMessage(kLogPrefix + fileName + QStringLiteral(": ") + issue->text()
                    + QStringLiteral("; событие пропущено"),
                {}, LogError);
            result.skipped.append(std::move(*issue));
            continue;
        }
        result.events.push_back(event);
    }
    return result;
}

} // namespace

QString CalendarFileIssue::text() const
{
    // Example: position 3, field "day", value "32" and a range reason give "событие 3: поле day =
    // "32": вне 1..31". With no field, the value, if any, is quoted alone.
    QString result = QStringLiteral("событие %1").arg(position);
    if (!field.isEmpty())
        result += QStringLiteral(": поле %1 = \"%2\"").arg(field, value);
    else if (!value.isEmpty())
        result += QStringLiteral(": \"%1\"").arg(value);
    return result + QStringLiteral(": ") + reason;
}

CalendarFile parseCalendar(const QByteArray &bytes, const QString &fileName)
{
    XMLDocument document;
    try {
        // An XMLError gets the file name through inFile; any other OrvaError is prefixed with it.
        // Either way nothing is thrown out of this function.
        document.LoadFromBuffer(bytes);
    } catch (const XMLError &error) {
        return failed(error.inFile(fileName).message());
    } catch (const OrvaError &error) {
        return failed(fileName + QStringLiteral(": ") + error.message());
    }
    return readRoot(*document.Root(), fileName);
}

CalendarFile readCalendarFile(const QString &path)
{
    // A missing path, or one that names a directory, fails before any load with its own message.
    if (!QFileInfo(path).isFile())
        return failed(QStringLiteral("Файл календаря не найден: ") + path);
    XMLDocument document;
    try {
        document.LoadFromFile(path);
    } catch (const OrvaError &error) {
        return failed(error.message());
    }
    // Messages for single events use the bare file name rather than the full path.
    return readRoot(*document.Root(), QFileInfo(path).fileName());
}

QString calendarFilePath(const QString &homeFolder)
{
    return QDir(homeFolder).filePath(QStringLiteral("calendar.edb"));
}

QString calendarIconPath(const QString &homeFolder, int icon)
{
    // Zero and negative numbers give an empty path. Larger numbers are not checked against any
    // icon count.
    if (icon < 1)
        return {};
    return QDir(homeFolder).filePath(QStringLiteral("calendar/%1.png").arg(icon));
}

} // namespace orva
