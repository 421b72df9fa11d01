#pragma once
// The tax calendar window: the deadlines of the current year month by month, as a grid of days
// or a list, with a day's deadline texts in a popup. It stays on top of the program's windows.

#include "calendar/calendarfile.h"
#include "calendar/calendaryear.h"
#include "calendar/monthplacement.h"
#include "ui/calendar/calendaricons.h"

#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QToolButton;

namespace orva {

class TMonthRepresentation;
class TMonthDayRepresentation;
class TPopupWindow;
class TResourceStr;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 252;
    static constexpr int kClientHeight = 251;
    static constexpr int kHeaderHeight = 47;
    static constexpr int kWeekdayRowHeight = 13;
    static constexpr int kAreaHeight = 186;

    // Reads <home>/calendar.edb and the icons of <home>/calendar and shows today's month.
    TForm1(const QString &homeFolder, const TResourceStr &texts, QWidget *parent = nullptr);
    ~TForm1() override;

    int year() const { return m_year; }
    int month() const { return m_month; }
    void previousMonth();
    void nextMonth();
    void setViewMode(ViewMode mode);
    // All texts again, in the language now current.
    void retranslate();

    // Why the calendar file could not be read (empty when it was); the window then shows no
    // deadlines and says so when it opens.
    QString loadError() const { return m_file.error; }
    const CalendarFile &calendarFile() const { return m_file; }

    QString monthLabelText() const;
    TMonthRepresentation *monthView() const { return m_monthView; }
    TPopupWindow *popup() const { return m_popup; }
    QWidget *weekdayRow() const { return m_weekdayRow; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *gridButton() const { return m_gridButton; }
    QToolButton *listButton() const { return m_listButton; }
    QList<QLabel *> weekdayLabels() const { return m_weekdays; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildHeader();
    void buildViewButtons();
    void showMonth();
    void dayClicked(TMonthDayRepresentation *view, int day, const TDayAccountancyEventList &events,
        int year, int month, int weekday);

    const TResourceStr &m_texts;
    CalendarFile m_file;
    std::unique_ptr<TCalendarYear> m_calendar;
    CalendarIcons m_icons;
    int m_year = 0;
    int m_month = 0;
    bool m_errorShown = false;

    QWidget *m_header = nullptr;
    QLabel *m_monthLabel = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QWidget *m_weekdayRow = nullptr;
    QList<QLabel *> m_weekdays;
    QFrame *m_area = nullptr;
    TMonthRepresentation *m_monthView = nullptr;
    QToolButton *m_gridButton = nullptr;
    QToolButton *m_listButton = nullptr;
    TPopupWindow *m_popup = nullptr;
};

} // namespace orva
