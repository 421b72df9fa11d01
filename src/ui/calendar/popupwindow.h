#pragma once
// The borderless popup that shows a day's deadlines next to its day view: a picture of the view
// with the details below it (or above it at the bottom of the screen), framed in black. It is
// shown without taking the focus and goes away at the next click elsewhere, key press or when
// the application loses the focus.

#include "calendar/accountancyevent.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace orva {

class CalendarIcons;
class TEventsDetailsRepresentation;
class TResourceStr;

class TPopupWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDetailsWidth = 300;

    // `calendar` is the window the popup belongs to (and hands the focus back to).
    TPopupWindow(const CalendarIcons &icons, const TResourceStr &texts, QWidget *calendar);
    ~TPopupWindow() override;

    // Shows the details of `view`'s day at the view.
    void popUp(
        QWidget *view, int day, int month, int weekday, const TDayAccountancyEventList &events);
    // Fills the details again in the current language when shown.
    void retranslate();

    TEventsDetailsRepresentation *details() const { return m_details; }
    // Where the picture of the day view and the details lie in the popup.
    QRect imageRect() const { return m_imageRect; }
    QRect detailsRect() const { return m_detailsRect; }

    // Where a popup of `size` goes for a view at `view` (screen coordinates) on `screen`:
    // at the view's left and top, moved left to end at the view's right edge when it would pass
    // the screen's right edge, and up to end at the view's bottom when it would pass the
    // screen's bottom. `below` tells whether the details lie below the picture.
    static QPoint placement(QRect view, QSize size, QRect screen, bool *below = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void makeFrame();

    const TResourceStr &m_texts;
    QWidget *m_calendar;
    TEventsDetailsRepresentation *m_details;
    QPixmap m_image;
    QImage m_frame;
    QRect m_imageRect;
    QRect m_detailsRect;
    int m_day = 0;
    int m_month = 0;
    int m_weekday = 0;
    TDayAccountancyEventList m_events;
    bool m_filtering = false;
};

} // namespace orva
