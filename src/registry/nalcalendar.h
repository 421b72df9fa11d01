#pragma once
// The tax calendar of due dates: which days are non-working (weekends, and the public holidays
// of the repository's holiday file) and how many extra days a count of working days needs.

#include <QDate>
#include <QSet>
#include <QString>

#include <memory>

namespace orva {

class NalCalendar
{
public:
    // The calendar of the holiday file at `holidayFile` (the same days every year, "dd.mm").
    // An empty path or a missing file is an empty holiday list: weekends still count.
    explicit NalCalendar(QString holidayFile = {});
    // The calendar of the holiday file of the reference-book folder `sprFolder`.
    static NalCalendar ofSprFolder(const QString &sprFolder);

    const QString &holidayFile() const { return m_path; }
    bool isHoliday(const QDate &date) const;
    bool isNonWorking(const QDate &date) const;

    // The days to add to `n` so that date + n + shift is the n-th working day after `date`:
    // the count starts on the day after `date`, and each weekend day and each holiday met
    // adds a day (a holiday on a weekend adds two). 0 for n < 1 or an invalid date. n is
    // capped, so that a typing error cannot make the count run for ages.
    int WorkingDaysShift(int n, const QDate &date) const;

    static constexpr int kMaxWorkingDays = 366;

private:
    // Holidays as month * 100 + day, read once per version of the file.
    std::shared_ptr<const QSet<int>> holidays() const;

    QString m_path;
    mutable std::shared_ptr<const QSet<int>> m_holidays;
};

} // namespace orva
