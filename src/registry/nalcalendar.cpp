/*
 * Knows which days of the tax calendar are non-working: Saturdays and Sundays, plus the holidays
 * of a holiday file that repeat every year. The set of holidays is loaded on first need through
 * the shared reference-book cache and then kept in m_holidays. isHoliday, isNonWorking and
 * WorkingDaysShift all read that set. A missing or unreadable file leaves an empty set, so
 * weekends still count, and the problem is logged once per process.
 */
#include "registry/nalcalendar.h"

#include "foundation/logging/logging.h"
#include "repository/sprfile.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <optional>

namespace orva {

namespace {

const QString kLogName = QStringLiteral("reestr.log");

// A missing or broken holiday file is reported once per file and process, not once per
// amount line.
void logOnce(const QString &path, const QString &text)
{
    // Function-level statics are shared by every calendar and thread; the mutex guards the set,
    // and the log call stays outside the lock.
    static QMutex mutex;
    static QSet<QString> reported;
    {
        const QMutexLocker lock(&mutex);
        if (reported.contains(path))
            return;
        reported.insert(path);
    }
    AddLogMessage(text, kLogName, LogError);
}

std::optional<int> holidayKey(const QString &text)
{
    // Takes "dd.mm" and packs it as month * 100 + day. For example, "08.03" gives 308 and "31.12"
    // gives 1231. Any other number of parts, a non-number, or an impossible day gives nothing.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 2)
        return std::nullopt;
    bool dayOk = false;
    bool monthOk = false;
    const int day = parts.at(0).toInt(&dayOk);
    const int month = parts.at(1).toInt(&monthOk);
    // 29.02 is a holiday in the years that have it.
    if (!dayOk || !monthOk || !QDate(2000, month, day).isValid())
        return std::nullopt;
    return month * 100 + day;
}

} // namespace

NalCalendar::NalCalendar(QString holidayFile)
    : m_path(std::move(holidayFile))
{
}

NalCalendar NalCalendar::ofSprFolder(const QString &sprFolder)
{
    if (sprFolder.isEmpty())
        return NalCalendar();
    return NalCalendar(QDir(sprFolder).filePath(QStringLiteral("nc_holiday.xml")));
}

std::shared_ptr<const QSet<int>> NalCalendar::holidays() const
{
    // Once set, the set is never reloaded by this object; a calendar that found no file keeps the
    // shared empty set.
    if (m_holidays)
        return m_holidays;
    static const auto none = std::make_shared<const QSet<int>>();
    if (m_path.isEmpty() || !QFileInfo(m_path).isFile()) {
        logOnce(m_path,
            QStringLiteral("Нет файла праздничных дней %1: праздников нет, нерабочие дни - "
                           "суббота и воскресенье")
                .arg(QDir::toNativeSeparators(m_path)));
        return m_holidays = none;
    }
    try {
        // The cache entry is keyed by the "nc_holiday" kind and the file path, so calendars of the
        // same file share one parsed set.
        m_holidays = SprCache::instance().get<QSet<int>>(
            QStringLiteral("nc_holiday"), m_path, [this]() {
                auto days = std::make_shared<QSet<int>>();
                readSprFile(m_path, [&days, this](const SprRecord &record) {
                    if (!record.hasAttribute(QStringLiteral("date")))
                        return;
                    const QString text = record.attribute(QStringLiteral("date"));
                    if (const auto key = holidayKey(text))
                        days->insert(*key);
                    else
                        logOnce(m_path + QLatin1Char('\n') + text,
                            QStringLiteral("Файл праздничных дней %1: пропущена дата \"%2\"")
                                .arg(QDir::toNativeSeparators(m_path), text));
                });
                return std::shared_ptr<const QSet<int>>(std::move(days));
            });
    } catch (const SprFileError &error) {
        logOnce(m_path, error.message());
        m_holidays = none;
    }
    return m_holidays;
}

bool NalCalendar::isHoliday(const QDate &date) const
{
    return date.isValid() && holidays()->contains(date.month() * 100 + date.day());
}

bool NalCalendar::isNonWorking(const QDate &date) const
{
    return date.dayOfWeek() >= 6 || isHoliday(date);
}

int NalCalendar::WorkingDaysShift(int n, const QDate &date) const
{
    // For example, n = 1 from a Friday: Saturday and Sunday each give a day back, so the loop ends
    // on Monday. That is 3 days after the date, and 3 - 1 gives a shift of 2.
    if (n < 1 || !date.isValid())
        return 0;
    n = qMin(n, kMaxWorkingDays);
    const auto days = holidays();
    QDate day = date;
    int remaining = n;
    while (remaining > 0) {
        day = day.addDays(1);
        --remaining;
        if (day.dayOfWeek() >= 6)
            ++remaining;
        // Checked separately from the weekday test, so a holiday falling on a weekend gives back
        // two days.
        if (days->contains(day.month() * 100 + day.day()))
            ++remaining;
    }
    return int(date.daysTo(day)) - n;
}

} // namespace orva
