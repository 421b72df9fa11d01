/*
 * Prints one month of the tax calendar. parseOptions turns the arguments into a month, a year and
 * a JSON flag, with today's month and year as defaults. runCalendarCommand loads the texts, reads
 * the calendar file from the home folder and reports skipped entries on err. printMonth then walks
 * every day of the month through a MonthPlacement and writes each event as a tab-separated line,
 * or gathers all events into one JSON object. A failure to load the texts is reported but does not
 * stop the command.
 */
#include "calendarcommand.h"
#include "tabcell.h"

#include "calendar/calendarfile.h"
#include "calendar/calendartexts.h"
#include "calendar/monthplacement.h"
#include "foundation/textnum.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace orva::cli {

namespace {

// Only two codes exist: success, and every kind of failure.
enum CalendarExit { kDone = 0, kFailed = 2 };

const char kUsage[] = "Использование: calendar [--month M] [--year ГГГГ] [--json]";

// One-letter recurrence code used in both the text and the JSON output; Yearly, and any value
// outside the three listed cases, fall through to "Y".
const char *recurrenceName(RecurrenceClass recurrence)
{
    switch (recurrence) {
    case RecurrenceClass::Monthly:
        return "M";
    case RecurrenceClass::Quarterly:
        return "Q";
    case RecurrenceClass::Yearly:
        break;
    }
    return "Y";
}

// Returns the value only when the text parses as an int within [low, high] inclusive. Example:
// "13" with bounds 1..12 gives nullopt, as does "abc".
std::optional<int> numberIn(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// month and year always start from today's date before the arguments overwrite them.
struct CalendarOptions
{
    int month = 0;
    int year = 0;
    bool json = false;
};

// The options, or a message for the user.
std::optional<CalendarOptions> parseOptions(const QStringList &arguments, QTextStream &err)
{
    const QDate today = Clock::current().today();
    // When --month or --year is repeated, the last value wins.
    CalendarOptions options { today.month(), today.year(), false };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--json")) {
            options.json = true;
            continue;
        }
        // Anything other than --json, --month or --year is rejected here, before its value is
        // looked for.
        const bool isMonth = argument == QLatin1String("--month");
        if (!isMonth && argument != QLatin1String("--year")) {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl
                << kUsage << Qt::endl;
            return std::nullopt;
        }
        // An option given as the last argument has no value and stops parsing with the usage text.
        if (i + 1 >= arguments.size()) {
            err << QStringLiteral("После %1 нужно указать значение").arg(argument) << Qt::endl
                << kUsage << Qt::endl;
            return std::nullopt;
        }
        const QString value = arguments.at(++i);
        const std::optional<int> number
            = isMonth ? numberIn(value, 1, 12) : numberIn(value, 1, 9999);
        if (!number) {
            err << QStringLiteral("Неверное значение %1: \"%2\" (%3)")
                       .arg(argument, value,
                           isMonth ? QStringLiteral("месяц от 1 до 12")
                                   : QStringLiteral("год от 1 до 9999"))
                << Qt::endl;
            return std::nullopt;
        }
        (isMonth ? options.month : options.year) = *number;
    }
    return options;
}

// One JSON entry: date is the day the calendar shows the event on, while due is the event's own
// day and month.
QJsonObject deadlineObject(
    const TAccountancyEvent &event, const QString &shownOn, const QString &due, const QString &text)
{
    return QJsonObject {
        { QStringLiteral("date"), shownOn },
        { QStringLiteral("due"), due },
        { QStringLiteral("type"), QString::fromLatin1(recurrenceName(event.recurrence)) },
        { QStringLiteral("icon"), event.icon },
        { QStringLiteral("textId"), event.contentId },
        { QStringLiteral("text"), text },
    };
}

// The month's deadlines, a line each or one JSON object.
void printMonth(const TCalendarYear &calendar, const CalendarOptions &options, QTextStream &out)
{
    TResourceStr &texts = TResourceStr::instance();
    // The Grid placement decides which day of the month each event appears on; the loop below
    // covers days 1 through dayCount.
    const MonthPlacement placement(calendar, options.year, options.month, ViewMode::Grid);
    const QString label = monthLabel(texts, options.year, options.month).trimmed();
    QJsonArray deadlines;
    // Text output starts with the label line; JSON carries the label as a field instead.
    if (!options.json)
        out << label << Qt::endl;
    for (int d = 1; d <= placement.dayCount(); ++d) {
        const QString shownOn = formatDate(QDate(options.year, options.month, d));
        for (const TAccountancyEvent *event : placement.day(d).events) {
            // Two-digit day and month with no year. Example: day 5, month 3 gives "05.03".
            const QString due = QStringLiteral("%1.%2")
                                    .arg(event->day, 2, 10, QLatin1Char('0'))
                                    .arg(event->month, 2, 10, QLatin1Char('0'));
            const QString text = eventText(texts, *event);
            if (options.json) {
                deadlines.append(deadlineObject(*event, shownOn, due, text));
            } else {
                // Only the text goes through tabCell; the other fields are written as they are.
                out << shownOn << '\t' << due << '\t' << recurrenceName(event->recurrence) << '\t'
                    << event->icon << '\t' << tabCell(text) << Qt::endl;
            }
        }
    }
    if (options.json) {
        const QJsonObject result {
            { QStringLiteral("year"), options.year },
            { QStringLiteral("month"), options.month },
            { QStringLiteral("label"), label },
            { QStringLiteral("deadlines"), deadlines },
        };
        out << QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Indented));
    }
}

} // namespace

int runCalendarCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const std::optional<CalendarOptions> options = parseOptions(arguments, err);
    if (!options)
        return kFailed;

    TResourceStr &texts = TResourceStr::instance();
    try {
        // Texts that fail to load are reported and the command carries on.
        texts.setFolder(homeFolder);
        texts.LoadDefaultLanguage();
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
    }

    const CalendarFile file = readCalendarFile(calendarFilePath(homeFolder));
    // An unreadable file exits with 2, while skipped events are only warnings and leave the exit
    // code at 0.
    if (!file.isReadable()) {
        err << file.error << Qt::endl;
        return kFailed;
    }
    for (const CalendarFileIssue &issue : file.skipped)
        err << QStringLiteral("calendar.edb: ") << issue.text() << QStringLiteral("; пропущено")
            << Qt::endl;
    // The calendar year is built only from the events the file read accepted.
    printMonth(TCalendarYear(file.events), *options, out);
    return kDone;
}

} // namespace orva::cli
