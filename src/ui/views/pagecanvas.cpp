/*
 * Paints one page's text elements onto a fixed-size white widget: background fills, framed or
 * filled rectangles, and text. paintEvent clears the widget to white, then paintItems draws
 * whichever page it is given with the painter. Colours pass through colourOf, which substitutes a
 * fallback for a missing or system colour. Fonts pass through fontOf, which supplies a default
 * name and size.
 */
#include "ui/views/pagecanvas.h"

#include "document/colour.h"
#include "document/page.h"
#include "document/textelement.h"

#include <QPainter>

#include <optional>

namespace orva {

namespace {

// System colours (high byte set) are not resolved; the fallback stands in for them.
QColor colourOf(std::optional<quint32> value, const QColor &fallback)
{
    if (!value || (*value & 0xFF000000u))
        return fallback;
    return QColor(colourRed(*value), colourGreen(*value), colourBlue(*value));
}

QFont fontOf(const TextElement &item)
{
    QFont font(item.fontName().isEmpty() ? QStringLiteral("DejaVu Sans") : item.fontName());
    // A size of 0 or less falls back to 8 points.
    font.setPointSize(item.fontSize() > 0 ? item.fontSize() : 8);
    font.setBold(item.bold());
    font.setItalic(item.italic());
    return font;
}

} // namespace

PageCanvas::PageCanvas(const Page &page, QSize size, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("PageCanvas"));
    setFixedSize(size);
    // paintEvent fills the whole rect white first, so Qt need not erase the background before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    paintItems(painter, m_page);
}

void PageCanvas::paintItems(QPainter &painter, const Page &page)
{
    QPen pen(Qt::black);
    QBrush brush(Qt::white);
    // Elements paint in list order, so later ones cover earlier ones; each kind sets its own pen
    // and brush before drawing.
    for (const auto &item : page.textElements()) {
        const QRect box(item->left(), item->top(), item->width(), item->height());
        switch (item->kind()) {
        case TextElement::Kind::Background:
            brush = QBrush(colourOf(item->brushColour(), Qt::white));
            painter.setPen(Qt::NoPen);
            painter.setBrush(brush);
            painter.drawRect(box);
            break;
        case TextElement::Kind::Rectangle:
            // A rectangle without a brush is a frame: what lies under it stays visible.
            brush = item->brushColour() ? QBrush(colourOf(item->brushColour(), Qt::white))
                                        : QBrush(Qt::NoBrush);
            pen = QPen(colourOf(item->penColour(), Qt::black));
            painter.setPen(pen);
            painter.setBrush(brush);
            // A stroked rectangle is one pen width larger than its QRect, so shrinking it by one
            // keeps the frame inside the element's box.
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            break;
        case TextElement::Kind::Text: {
            painter.setFont(fontOf(*item));
            painter.setPen(colourOf(item->fontColour(), Qt::black));
            painter.setBrush(Qt::NoBrush);
            const QString &alignment = item->alignment();
            int flags = Qt::AlignTop;
            // Alignment is compared without regard to case; any other value, empty included, is
            // left-aligned.
            if (alignment.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
                flags |= Qt::AlignHCenter;
            else if (alignment.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
                flags |= Qt::AlignRight;
            else
                flags |= Qt::AlignLeft;
            // Translated texts differ in length, and a text placed with an alignment has a
            // box: both wrap inside it. A bare text is one line from its corner.
            if (box.width() > 0 && (page.isMultilang() || !alignment.isEmpty())) {
                painter.drawText(box, flags | Qt::TextWordWrap, item->text());
            } else {
                // The 4000-wide rect with a height of at least one pixel, together with
                // TextDontClip, lets a bare text run past its box rather than being cut off or
                // dropped for a zero size.
                painter.drawText(QRect(box.left(), box.top(), 4000, qMax(box.height(), 1)),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                    item->text());
            }
            break;
        }
        }
    }
}

} // namespace orva
