/*
 * Keeps 31 day views, one per possible day, made for the current mode and made anew only when the
 * mode changes. showMonth and setMode go through refresh, which hands each view its placement from
 * MonthPlacement. layoutViews then places the views: grid cells by weekday column and week row, or
 * list rows stacked for the days with deadlines and scrolled by moving them against the scroll
 * bar. Each view's clicked signal comes to viewClicked, which passes only days with deadlines on
 * to the window's callback.
 */
#include "ui/calendar/monthview.h"

#include "calendar/monthlayout.h"
#include "ui/calendar/calendaricons.h"
#include "ui/calendar/eventsdetails.h"

#include <QDate>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace orva {

namespace {

const QColor kHoverGrey(128, 128, 128);
const QColor kGridLine(192, 192, 192);

} // namespace

TTransparentLabel::TTransparentLabel(QWidget *parent)
    : QLabel(parent)
{
    // Hover and presses over the day number then reach the cell under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TMonthDayRepresentation::TMonthDayRepresentation(QWidget *parent)
    : QWidget(parent)
{
}

void TMonthDayRepresentation::setPlacement(const DayPlacement &placement, int month)
{
    m_day = placement.day;
    m_weekday = placement.weekday;
    m_month = month;
    m_hasEvents = placement.hasEvents;
    m_events = placement.events;
}

void TMonthDayRepresentation::mousePressEvent(QMouseEvent *event)
{
    // Taken here, not passed on to the month view: the popup this press may open hides at any
    // press outside it, and would see the same press again on its way up.
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit clicked(this);
}

TCalendarCellRepresentation::TCalendarCellRepresentation(
    const CalendarIcons &icons, QWidget *parent)
    : TMonthDayRepresentation(parent)
    , m_icons(icons)
    , m_number(new TTransparentLabel(this))
{
    setAttribute(Qt::WA_Hover);
    m_number->move(3, 3);
    // Gives the number its black text before any hover.
    setHighlighted(false);
}

void TCalendarCellRepresentation::setPlacement(const DayPlacement &placement, int month)
{
    TMonthDayRepresentation::setPlacement(placement, month);
    m_number->setText(QString::number(placement.day));
    m_number->adjustSize();
    // Keeps the grey only when the new day also has deadlines, e.g. a hovered cell turns white
    // when the month changes under the mouse.
    setHighlighted(m_highlighted && m_hasEvents);
    update();
}

QString TCalendarCellRepresentation::numberText() const
{
    return m_number->text();
}

void TCalendarCellRepresentation::setHighlighted(bool on)
{
    m_highlighted = on;
    QPalette palette = m_number->palette();
    palette.setColor(QPalette::WindowText, on ? Qt::white : Qt::black);
    m_number->setPalette(palette);
    update();
}

void TCalendarCellRepresentation::enterEvent(QEnterEvent *event)
{
    // Only a day with deadlines turns grey under the mouse.
    if (m_hasEvents)
        setHighlighted(true);
    TMonthDayRepresentation::enterEvent(event);
}

void TCalendarCellRepresentation::leaveEvent(QEvent *event)
{
    setHighlighted(false);
    TMonthDayRepresentation::leaveEvent(event);
}

void TCalendarCellRepresentation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_highlighted ? kHoverGrey : QColor(Qt::white));
    for (qsizetype k = 0; k < m_events.size(); ++k) {
        // Icons take their positions from the event's index, drawn in event order; missing icons
        // leave their place empty.
        const QPixmap icon = m_icons.icon(m_events.at(k)->icon);
        if (!icon.isNull())
            painter.drawPixmap(cellIconPosition(int(k)), icon);
    }
}

TCalendarRowRepresentation::TCalendarRowRepresentation(
    const CalendarIcons &icons, const TResourceStr &texts, QWidget *parent)
    : TMonthDayRepresentation(parent)
    , m_texts(texts)
    , m_details(new TEventsDetailsRepresentation(icons, this))
{
}

void TCalendarRowRepresentation::setPlacement(const DayPlacement &placement, int month)
{
    // The row fills its details in arrange, once the month view knows the width.
    TMonthDayRepresentation::setPlacement(placement, month);
}

void TCalendarRowRepresentation::arrange(int width)
{
    // The width is set first so that fill wraps the texts for it; the row then takes the height
    // fill produced.
    m_details->setGeometry(0, 0, width, m_details->height());
    m_details->fill(m_texts, m_day, m_month, m_weekday, m_events, 0);
    resize(width, m_details->height());
}

TMonthRepresentation::TMonthRepresentation(const TCalendarYear &calendar,
    const CalendarIcons &icons, const TResourceStr &texts, QWidget *parent)
    : QWidget(parent)
    , m_calendar(calendar)
    , m_icons(icons)
    , m_texts(texts)
    , m_scroll(new QScrollBar(Qt::Vertical, this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    m_scroll->hide();
    connect(m_scroll, &QScrollBar::valueChanged, this, &TMonthRepresentation::scrollTo);
    createViews();
}

void TMonthRepresentation::createViews()
{
    // m_views starts all null, and deleting null does nothing, so the first call builds every
    // view.
    for (TMonthDayRepresentation *&view : m_views) {
        delete view;
        if (m_mode == ViewMode::Grid)
            view = new TCalendarCellRepresentation(m_icons, this);
        else
            view = new TCalendarRowRepresentation(m_icons, m_texts, this);
        // Each new view's click comes here; the old view's connection went with the deleted view.
        connect(view, &TMonthDayRepresentation::clicked, this, &TMonthRepresentation::viewClicked);
    }
    // The new views, created after the scroll bar, would otherwise lie above it.
    m_scroll->raise();
}

void TMonthRepresentation::showMonth(int year, int month)
{
    m_year = year;
    m_month = month;
    refresh();
}

void TMonthRepresentation::setMode(ViewMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    createViews();
    refresh();
}

void TMonthRepresentation::retranslate()
{
    if (m_mode == ViewMode::List)
        layoutViews();
}

void TMonthRepresentation::refresh()
{
    // Year 0 means no month was given yet; there is nothing to place.
    if (m_year == 0)
        return;
    // The views are reused from month to month; hidden while they change, so no half-filled
    // month is ever painted.
    const MonthPlacement placement(m_calendar, m_year, m_month, m_mode);
    // All 31 views get a placement even in short months; layoutViews hides the days past the
    // month's end.
    for (int d = 1; d <= 31; ++d) {
        TMonthDayRepresentation *view = dayView(d);
        view->hide();
        view->setPlacement(placement.day(d), m_month);
    }
    layoutViews();
}

void TMonthRepresentation::layoutViews()
{
    if (m_year == 0)
        return;
    const QDate first(m_year, m_month, 1);
    const int dayCount = first.daysInMonth();
    const int firstWeekday = first.dayOfWeek();
    m_stackedHeight = 0;
    m_scrollPosition = 0;
    // Blocked so that resetting the value does not call scrollTo and shift the views about to be
    // placed afresh.
    const QSignalBlocker blocker(m_scroll);
    m_scroll->setRange(0, 0);
    m_scroll->setValue(0);

    if (m_mode == ViewMode::Grid) {
        m_scroll->hide();
        for (int d = 1; d <= 31; ++d) {
            TMonthDayRepresentation *view = dayView(d);
            if (d > dayCount) {
                view->hide();
                continue;
            }
            // The week row counts from the first day's weekday: a month starting on Wednesday (3)
            // puts day 1 in row (2 + 0) / 7 = 0 and day 6 in row (2 + 5) / 7 = 1. A 31-day month
            // starting on Sunday reaches row (6 + 30) / 7 = 5, the sixth.
            const int row = (firstWeekday - 1 + d - 1) / 7;
            view->setGeometry(gridCellRect(size(), view->weekday() - 1, row));
            view->show();
        }
        update();
        return;
    }

    const int scrollWidth = m_scroll->sizeHint().width();
    m_scroll->setGeometry(width() - scrollWidth, 0, scrollWidth, height());
    m_scroll->show();
    const int rowWidth = width() - scrollWidth;
    for (int d = 1; d <= 31; ++d) {
        // The cast holds because in list mode createViews makes only row views.
        auto *row = static_cast<TCalendarRowRepresentation *>(dayView(d));
        if (d > dayCount || !row->hasEvents()) {
            row->hide();
            continue;
        }
        row->arrange(rowWidth);
        row->move(0, m_stackedHeight);
        // Rows are stacked with no gap, each as tall as its details.
        m_stackedHeight += row->height();
        row->show();
    }
    m_scroll->setRange(0, listScrollRange(m_stackedHeight, height()));
    m_scroll->setPageStep(height());
    update();
}

void TMonthRepresentation::scrollTo(int position)
{
    // Moving from 0 to 30 gives delta -30, so every shown row moves 30 pixels up.
    const int delta = m_scrollPosition - position;
    m_scrollPosition = position;
    for (TMonthDayRepresentation *view : m_views) {
        if (view->isVisible())
            view->move(view->x(), view->y() + delta);
    }
}

void TMonthRepresentation::resizeEvent(QResizeEvent *)
{
    // Laying out again also resets the list to its top.
    layoutViews();
}

void TMonthRepresentation::paintEvent(QPaintEvent *)
{
    if (m_mode != ViewMode::Grid)
        return;
    // The one-pixel lines after each column and row.
    QPainter painter(this);
    painter.setPen(kGridLine);
    // Starting at -1, each line lands just after its track, e.g. a first column of 35 pixels puts
    // the line at x 35 and the next column starts at 36.
    int x = -1;
    for (int width : gridTrackSizes(this->width(), kGridColumns)) {
        x += width + 1;
        painter.drawLine(x, 0, x, height() - 1);
    }
    int y = -1;
    for (int height : gridTrackSizes(this->height(), kGridRows)) {
        y += height + 1;
        painter.drawLine(0, y, width() - 1, y);
    }
}

void TMonthRepresentation::viewClicked(TMonthDayRepresentation *view)
{
    // A day without deadlines has nothing to show.
    if (!m_click || !view->hasEvents())
        return;
    // The year and month are the month view's; the view supplies day, weekday and events.
    m_click(view, view->day(), view->events(), m_year, m_month, view->weekday());
}

} // namespace orva
