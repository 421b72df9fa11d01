/*
 * Shows a frameless, non-activating window over a calendar day view. popUp grabs a picture of the
 * view, fills the details widget and chooses a position with placement, then masks the window to
 * the picture and details rectangles; makeFrame outlines that shape and paintEvent draws white,
 * the picture and the outline. While the popup is shown, an application-wide event filter hides it
 * on a left or right click in another window, on any key press or on application deactivation, and
 * hideEvent removes the filter again. retranslate refills the details from the day, month, weekday
 * and events stored by the last popUp.
 */
#include "ui/calendar/popupwindow.h"

#include "calendar/calendartexts.h"
#include "ui/calendar/eventsdetails.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace orva {

TPopupWindow::TPopupWindow(const CalendarIcons &icons, const TResourceStr &texts, QWidget *calendar)
    : QWidget(calendar,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint
            | Qt::X11BypassWindowManagerHint)
    , m_texts(texts)
    , m_calendar(calendar)
    , m_details(new TEventsDetailsRepresentation(icons, this))
{
    // Together with the window flags, this keeps show() from taking the focus away from the
    // calendar.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_details->resize(kDetailsWidth, m_details->height());
    // The two extra pixels are the frame's columns on either side; popUp moves the details to x =
    // 1.
    resize(kDetailsWidth + 2, height());
}

TPopupWindow::~TPopupWindow()
{
    // m_filtering records whether the filter is still installed, because hideEvent may already
    // have removed it.
    if (m_filtering)
        qApp->removeEventFilter(this);
}

QPoint TPopupWindow::placement(QRect view, QSize size, QRect screen, bool *below)
{
    QPoint at = view.topLeft();
    // QRect::right() is inclusive, hence the +1. Example: screen 0..1919, view x 1800..1899, width
    // 302: 2102 > 1920, so x = 1900 - 302 = 1598. Nothing keeps the popup inside the screen's left
    // or top edge.
    if (at.x() + size.width() > screen.right() + 1)
        at.setX(view.right() + 1 - size.width());
    const bool fitsBelow = at.y() + size.height() <= screen.bottom() + 1;
    if (!fitsBelow)
        at.setY(view.bottom() + 1 - size.height());
    if (below)
        *below = fitsBelow;
    return at;
}

void TPopupWindow::popUp(
    QWidget *view, int day, int month, int weekday, const TDayAccountancyEventList &events)
{
    m_day = day;
    m_month = month;
    m_weekday = weekday;
    m_events = events;
    m_image = view->grab();
    m_details->fill(m_texts, day, month, weekday, events, 5);
    // Never shown on the popup itself; for task lists, screen readers and window tools.
    setWindowTitle(calendarText(m_texts, kCalendarCaption) + QStringLiteral(": ")
        + m_details->headerText().trimmed());

    const QSize viewSize = view->size();
    // The picture and the details are stacked, with one pixel of frame around the details on each
    // side.
    const QSize size(m_details->width() + 2, viewSize.height() + m_details->height() + 2);
    const QRect viewOnScreen(view->mapToGlobal(QPoint(0, 0)), viewSize);
    // The primary screen is used when the view reports no screen.
    const QScreen *screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    bool below = true;
    const QPoint at = placement(viewOnScreen, size, screen->geometry(), &below);

    // The picture lies exactly over the view, whichever way the popup had to move.
    m_imageRect = QRect(viewOnScreen.topLeft() - at, viewSize);
    // Example above the view: view height 80, details height 318, size height 400. The details lie
    // at rows 1..318, detailsRect covers rows 0..319, and the picture starts at row 320.
    const int detailsTop = below ? viewSize.height() + 1 : 1;
    m_details->move(1, detailsTop);
    m_detailsRect = QRect(0, detailsTop - 1, size.width(), m_details->height() + 2);

    setGeometry(QRect(at, size));
    // The mask makes the window non-rectangular when the view is narrower than the details, so
    // pixels outside both parts neither draw nor take clicks.
    setMask(QRegion(m_imageRect) | QRegion(m_detailsRect));
    makeFrame();
    // popUp may run again while the popup is shown, so this keeps the filter from being installed
    // twice.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    show();
    // show() does nothing on a visible window, so the new picture still needs a repaint.
    update();
}

void TPopupWindow::retranslate()
{
    if (isVisible())
        m_details->fill(m_texts, m_day, m_month, m_weekday, m_events, 5);
}

void TPopupWindow::makeFrame()
{
    // A one-pixel black line along the inside of the shape: every pixel of the shape that has a
    // neighbour outside it.
    const QRegion shape = QRegion(m_imageRect) | QRegion(m_detailsRect);
    m_frame = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_frame.fill(Qt::transparent);
    // Every pixel of the shape is tested against four neighbours, so the cost grows with the area.
    // Pixels on the window's edge always qualify, and so do pixels along the step where the
    // picture is narrower than the details.
    for (const QRect &part : shape) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                if (!shape.contains(QPoint(x - 1, y)) || !shape.contains(QPoint(x + 1, y))
                    || !shape.contains(QPoint(x, y - 1)) || !shape.contains(QPoint(x, y + 1)))
                    m_frame.setPixel(x, y, qRgba(0, 0, 0, 255));
            }
        }
    }
}

void TPopupWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(m_imageRect.topLeft(), m_image);
    // The frame is drawn last, so it covers the outermost pixels of the picture.
    painter.drawImage(0, 0, m_frame);
}

bool TPopupWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress: {
        const auto *widget = qobject_cast<QWidget *>(watched);
        const auto *press = static_cast<QMouseEvent *>(event);
        const bool button = press->button() == Qt::LeftButton || press->button() == Qt::RightButton;
        // Clicks inside the popup's own window, and middle-button clicks, leave it open. Watched
        // objects that are not widgets are ignored.
        if (button && widget && widget->window() != this)
            hide();
        break;
    }
    case QEvent::KeyPress:
        hide();
        // Escape only closes the popup, not the window under it as well.
        return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    case QEvent::ApplicationDeactivate:
        hide();
        break;
    default:
        break;
    }
    // Clicks are never swallowed: the click that closes the popup also acts where it landed.
    return false;
}

void TPopupWindow::hideEvent(QHideEvent *event)
{
    // Every hide goes through here, including hides from eventFilter; the next popUp installs the
    // filter again.
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    QWidget::hideEvent(event);
}

void TPopupWindow::changeEvent(QEvent *event)
{
    // The popup never keeps the focus: the calendar window gets it back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_calendar)
        m_calendar->activateWindow();
    QWidget::changeEvent(event);
}

} // namespace orva
