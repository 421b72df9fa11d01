#pragma once
// The deadline texts of one day under a header band with the day's date, each with its icon.
// Used in the popup and in the rows of the month view's list mode.

#include "calendar/accountancyevent.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace orva {

class CalendarIcons;
class TResourceStr;

class TEventsDetailsRepresentation : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 15;
    static constexpr int kTextLeft = 20;
    static constexpr int kFirstTextTop = 17;
    static constexpr int kTextSpacing = 5;
    static constexpr int kBottomMargin = 10;

    TEventsDetailsRepresentation(const CalendarIcons &icons, QWidget *parent = nullptr);

    // Shows the header "17 марта, понедельник" and one word-wrapped text per event, as wide as
    // the panel is less `rightMargin`, and takes the height they need.
    void fill(const TResourceStr &texts, int day, int month, int weekday,
        const TDayAccountancyEventList &events, int rightMargin);

    QString headerText() const;
    QStringList eventTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    const CalendarIcons &m_icons;
    QLabel *m_header;
    QList<QLabel *> m_texts;
    QList<int> m_textIcons;
    int m_rightMargin = 0;
    int m_shown = 0;
};

} // namespace orva
