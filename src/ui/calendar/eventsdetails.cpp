/*
 * Lays out one day's deadline panel by hand: a grey header band with the date, and below it one
 * word-wrapped label per event, with each event's icon painted left of its text. fill sets the
 * texts and calls arrange, which places the labels at the heights their wrapping needs and resizes
 * the panel to fit. A later change of width runs arrange again.
 */
#include "ui/calendar/eventsdetails.h"

#include "calendar/calendartexts.h"
#include "ui/calendar/calendaricons.h"

#include <QLabel>
#include <QPainter>

namespace orva {

namespace {

const QColor kHeaderGrey(128, 128, 128);

} // namespace

TEventsDetailsRepresentation::TEventsDetailsRepresentation(
    const CalendarIcons &icons, QWidget *parent)
    : QWidget(parent)
    , m_icons(icons)
    , m_header(new QLabel(this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    m_header->setAutoFillBackground(true);
    QPalette headerPalette = m_header->palette();
    headerPalette.setColor(QPalette::Window, kHeaderGrey);
    headerPalette.setColor(QPalette::WindowText, Qt::white);
    m_header->setPalette(headerPalette);
    m_header->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TEventsDetailsRepresentation::fill(const TResourceStr &texts, int day, int month, int weekday,
    const TDayAccountancyEventList &events, int rightMargin)
{
    m_rightMargin = rightMargin;
    m_header->setText(detailsHeader(texts, day, month, weekday));
    // The labels are kept for the next day; only their texts change.
    while (m_texts.size() < events.size()) {
        auto *label = new QLabel(this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_texts.append(label);
    }
    // Rebuilt so that icon i belongs to label i. paintEvent reads it by the same index.
    m_textIcons.clear();
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        QLabel *label = m_texts.at(i);
        if (i < events.size()) {
            label->setText(eventText(texts, *events.at(i)));
            label->show();
            m_textIcons.append(events.at(i)->icon);
        } else {
            label->hide();
        }
    }
    m_shown = int(events.size());
    arrange();
}

QString TEventsDetailsRepresentation::headerText() const
{
    return m_header->text();
}

QStringList TEventsDetailsRepresentation::eventTexts() const
{
    QStringList result;
    for (int i = 0; i < m_shown; ++i)
        result << m_texts.at(i)->text();
    return result;
}

void TEventsDetailsRepresentation::arrange()
{
    m_header->setGeometry(0, 0, width(), kHeaderHeight);
    // At least 1, so a panel narrower than the margins still has a positive text width.
    const int textWidth = std::max(1, width() - kTextLeft - m_rightMargin);
    int top = kFirstTextTop;
    int bottom = kHeaderHeight;
    for (int i = 0; i < m_shown; ++i) {
        QLabel *label = m_texts.at(i);
        // Labels stack from y 17. A label 28 pixels high ends at 44, so bottom is 45 and the next
        // label starts at 50. Without events the height is 15 + 10 = 25.
        label->setGeometry(kTextLeft, top, textWidth, label->heightForWidth(textWidth));
        bottom = label->geometry().bottom() + 1;
        top = bottom + kTextSpacing;
    }
    const int height = bottom + kBottomMargin;
    // The resize keeps the width, so resizeEvent finds the header already as wide and does not run
    // arrange again.
    if (this->height() != height)
        resize(width(), height);
    update();
}

void TEventsDetailsRepresentation::resizeEvent(QResizeEvent *)
{
    // Only a new width changes the wrapping; the height is the panel's own result.
    if (m_header->width() != width())
        arrange();
}

void TEventsDetailsRepresentation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < m_shown; ++i) {
        const QPixmap icon = m_icons.icon(m_textIcons.at(i));
        if (icon.isNull())
            continue;
        const QRect text = m_texts.at(i)->geometry();
        // The icon's right edge sits 3 pixels left of the text, e.g. a 16-pixel icon by text at x
        // 20 starts at x 1.
        painter.drawPixmap(text.left() - icon.width() - 3, text.top(), icon);
    }
}

} // namespace orva
