#pragma once
// The month view of the tax calendar: 31 day views, laid out as a 7 x 6 grid of cells or stacked
// as a list of the days that have deadlines, with the click that opens a day's details.

#include "calendar/monthplacement.h"

#include <QLabel>
#include <QWidget>

#include <array>
#include <functional>

class QScrollBar;

namespace orva {

class CalendarIcons;
class TEventsDetailsRepresentation;
class TResourceStr;

// A label that leaves mouse presses to the view under it.
class TTransparentLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TTransparentLabel(QWidget *parent = nullptr);
};

// One day of the month view.
class TMonthDayRepresentation : public QWidget
{
    Q_OBJECT

public:
    explicit TMonthDayRepresentation(QWidget *parent = nullptr);

    int day() const { return m_day; }
    int weekday() const { return m_weekday; }
    bool hasEvents() const { return m_hasEvents; }
    const TDayAccountancyEventList &events() const { return m_events; }

    // Takes what the month's placement gives this view.
    virtual void setPlacement(const DayPlacement &placement, int month);

signals:
    void clicked(TMonthDayRepresentation *view);

protected:
    void mousePressEvent(QMouseEvent *event) override;

    int m_day = 0;
    int m_weekday = 0;
    int m_month = 0;
    bool m_hasEvents = false;
    TDayAccountancyEventList m_events;
};

// A day of the grid: its number, an icon per deadline, grey while the mouse is over a day with
// deadlines.
class TCalendarCellRepresentation : public TMonthDayRepresentation
{
    Q_OBJECT

public:
    TCalendarCellRepresentation(const CalendarIcons &icons, QWidget *parent = nullptr);

    void setPlacement(const DayPlacement &placement, int month) override;
    bool isHighlighted() const { return m_highlighted; }
    QString numberText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHighlighted(bool on);

    const CalendarIcons &m_icons;
    TTransparentLabel *m_number;
    bool m_highlighted = false;
};

// A day of the list: the details of its deadlines, as tall as they need.
class TCalendarRowRepresentation : public TMonthDayRepresentation
{
    Q_OBJECT

public:
    TCalendarRowRepresentation(
        const CalendarIcons &icons, const TResourceStr &texts, QWidget *parent = nullptr);

    void setPlacement(const DayPlacement &placement, int month) override;
    // Fills the details for `width` and takes their height.
    void arrange(int width);
    TEventsDetailsRepresentation *details() const { return m_details; }

private:
    const TResourceStr &m_texts;
    TEventsDetailsRepresentation *m_details;
};

class TMonthRepresentation : public QWidget
{
    Q_OBJECT

public:
    // Called for a click on a day view that has deadlines.
    using ClickCallback = std::function<void(TMonthDayRepresentation *view, int day,
        const TDayAccountancyEventList &events, int year, int month, int weekday)>;

    TMonthRepresentation(const TCalendarYear &calendar, const CalendarIcons &icons,
        const TResourceStr &texts, QWidget *parent = nullptr);

    void showMonth(int year, int month);
    void setMode(ViewMode mode);
    ViewMode mode() const { return m_mode; }
    int year() const { return m_year; }
    int month() const { return m_month; }
    void setClickCallback(ClickCallback callback) { m_click = std::move(callback); }
    // Texts of the list rows in the current language.
    void retranslate();

    // Day view 1..31.
    TMonthDayRepresentation *dayView(int day) const { return m_views.at(size_t(day - 1)); }
    QScrollBar *scrollBar() const { return m_scroll; }
    // The height of the list's stacked rows (0 in grid mode).
    int stackedHeight() const { return m_stackedHeight; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createViews();
    void refresh();
    void layoutViews();
    void scrollTo(int position);
    void viewClicked(TMonthDayRepresentation *view);

    const TCalendarYear &m_calendar;
    const CalendarIcons &m_icons;
    const TResourceStr &m_texts;
    ViewMode m_mode = ViewMode::Grid;
    int m_year = 0;
    int m_month = 0;
    int m_stackedHeight = 0;
    int m_scrollPosition = 0;
    std::array<TMonthDayRepresentation *, 31> m_views {};
    QScrollBar *m_scroll;
    ClickCallback m_click;
};

} // namespace orva
