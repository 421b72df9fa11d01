#include "printlayout.h"

#include "document/baseelement.h"
#include "document/currencyelement.h"
#include "document/dateelement.h"
#include "document/page.h"
#include "document/textelement.h"
#include "document/textelements.h"
#include "foundation/texts/resourcestr.h"
#include "repository/codetables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orva {

namespace {

// Device-dot shifts of the drawing rules; they stay dots at every resolution.
constexpr int kTextDrop = 10;
constexpr int kShapeShift = 10;
constexpr int kCellInset = 2;
constexpr int kCellInsetFar = 10;
// Comb cells of the blank are 19 layout units apart.
constexpr int kCombStep = 19;
constexpr quint32 kBlack = 0x000000;
constexpr quint32 kWhite = 0xFFFFFF;
const QString kEmptyDate = QStringLiteral("  .  .    ");
// A4 in layout units (100 per inch), and the margin kept free under the last row of a page.
constexpr int kA4Long = 1169;
constexpr int kA4Short = 827;
constexpr int kBottomMargin = 40;
// Layout units between a check box's edge and its mark.
constexpr int kMarkInset = 3;

int roundToDot(double value)
{
    return int(std::lround(value));
}

quint32 rgbOf(quint32 platformColour)
{
    // The page files keep blue-green-red.
    return ((platformColour & 0xFF) << 16) | (platformColour & 0xFF00)
        | ((platformColour >> 16) & 0xFF);
}

struct Box
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One element of one row to draw: where, with which value.
struct Placed
{
    const BaseElement *element = nullptr;
    Box box;
    QString value;
    QString source;
    int slot = 0; // the row slot of a cell, 0 for a form-level element
};

PrintFont elementFont(const BaseElement &element, bool ownSize)
{
    const ElementShow &show = element.show();
    PrintFont font;
    font.family = show.fontName;
    font.bold = show.bold;
    font.italic = show.italic;
    if (ownSize && show.fontSize > 0)
        font.pointSize = show.fontSize;
    return font;
}

QString printLongFormatOf(const BaseElement &element)
{
    if (element.elementType() == ElementType::Date)
        return static_cast<const DateElement &>(element).printLongFormat();
    if (element.elementType() == ElementType::Label)
        return static_cast<const LabelElement &>(element).printLongFormat();
    return {};
}

QString printMonthOf(const BaseElement &element)
{
    if (element.elementType() == ElementType::Date)
        return static_cast<const DateElement &>(element).printMonth();
    if (element.elementType() == ElementType::Label)
        return static_cast<const LabelElement &>(element).printMonth();
    return {};
}

// The long date text of `value` by the element's PrintLongFormat; the value itself when it
// is no date.
QString longDateText(const BaseElement &element, const QString &value)
{
    const QDate date = parseElementDate(value.trimmed());
    if (!date.isValid())
        return value;
    bool ok = false;
    const int spaces = printLongFormatOf(element).trimmed().toInt(&ok);
    return LongDateText(date, printMonthOf(element), ok ? spaces : 1);
}

// A date reformatted with the element's print format, written with day, month and year
// letters ("ddmmyyyy" when empty). The empty date and texts that are no date stay as they are.
QString blankDateText(const BaseElement &element, const QString &value)
{
    if (value == kEmptyDate)
        return value;
    const QDate date = parseElementDate(value.trimmed());
    if (!date.isValid())
        return value;
    QString format = element.options().printformat;
    if (format.isEmpty())
        format = QStringLiteral("ddmmyyyy");
    // Day-month-year letters: "m" is the month here, as there is no time in a date.
    format.replace(QLatin1Char('m'), QLatin1Char('M'));
    return date.toString(format);
}

// A currency value as the blank's comb cells take it: padded to the precision.
QString blankCurrencyText(const CurrencyElement &element, const QString &value)
{
    const int precision = element.precision();
    if (precision <= 0 || value.isEmpty())
        return value;
    QString text = value;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return text + QLatin1Char('.') + QString(precision, QLatin1Char('0'));
    const qsizetype decimals = text.size() - dot - 1;
    if (decimals < precision)
        text += QString(precision - decimals, QLatin1Char('0'));
    return text;
}

QString memoText(const BaseElement &element, const QString &value)
{
    const auto &memo = static_cast<const StaticMemoElement &>(element);
    if (!memo.translate())
        return value;
    bool ok = false;
    const int id = value.trimmed().toInt(&ok);
    return ok ? GetStringOr(id, value) : value;
}

class PageLayout
{
public:
    PageLayout(const Page &page, int sheet, PrintMode mode, const DeviceResolution &device,
        const BlankCalibration &calibration)
        : m_page(page)
        , m_sheet(sheet)
        , m_mode(mode)
        , m_device(device)
        , m_calibration(calibration)
    {
        m_result.pageCode = page.code();
        m_result.sheet = sheet;
        m_result.device = device;
        if (page.orient() == QLatin1String("portrait"))
            m_result.orientation = PageOrientation::Portrait;
        else if (page.orient() == QLatin1String("landscape"))
            m_result.orientation = PageOrientation::Landscape;
    }

    QList<PrintedPage> run()
    {
        const QList<Placed> elements = printedElements();
        QList<int> texts;
        if (m_mode == PrintMode::Form) {
            for (int i = 0; i < int(m_page.textElements().size()); ++i)
                texts.append(i);
        }
        const QList<Sheet> sheets = paginate(elements, texts);
        QList<PrintedPage> pages;
        pages.reserve(sheets.size());
        for (const Sheet &sheet : sheets) {
            PrintedPage page = m_result;
            for (const auto &[index, shift] : sheet.texts) {
                m_shiftY = shift;
                drawTextObject(index);
            }
            for (const auto &[index, shift] : sheet.elements) {
                m_shiftY = shift;
                if (m_mode == PrintMode::Form)
                    drawForm(elements.at(index));
                else
                    drawBlank(elements.at(index));
            }
            m_shiftY = 0;
            std::swap(page.ops, m_result.ops);
            pages.append(std::move(page));
        }
        return pages;
    }

private:
    // What one printed page holds: indices of text objects and placed elements, each with the
    // vertical shift (layout units) it is drawn with.
    struct Sheet
    {
        QList<QPair<int, int>> texts;
        QList<QPair<int, int>> elements;
    };

    // Where an item belongs when a sheet's rows run past the paper: above the rows (repeated on
    // every page of the sheet, column headings among them), with one row, or below the rows
    // (after the last row).
    enum class Band { Head, Row, Foot };

    // The lowest layout y that still lands on the paper, less `margin`: blank printing moves
    // and stretches the page (and prints it 50/49 taller).
    int paperBottom(int margin = 0) const
    {
        const int paper
            = (m_result.orientation == PageOrientation::Landscape ? kA4Short : kA4Long) - margin;
        if (m_mode == PrintMode::Form)
            return paper;
        return int(std::floor(paper / (m_calibration.yScale * 50.0 / 49.0)))
            - m_calibration.yOffset;
    }

    // Where the row slots of the layout lie, printed or not, and which of them print.
    struct RowSlots
    {
        static constexpr int kNone = std::numeric_limits<int>::max();
        int rows = 0;
        QList<int> top;
        QList<int> bottom;
        int firstTop = kNone;
        int rowsEnd = 0;
        int firstWork = 0;

        bool printed(int slot) const
        {
            return top[slot] != kNone && !(firstWork > 0 && slot >= firstWork);
        }
        // The band and, for a row, the slot of an item that starts at `itemTop`.
        Band bandOf(int itemTop, int *slot) const
        {
            if (itemTop < firstTop)
                return Band::Head;
            if (itemTop >= rowsEnd)
                return Band::Foot;
            int found = 1;
            for (int s = 1; s <= rows; ++s) {
                if (top[s] != kNone && top[s] <= itemTop)
                    found = s;
            }
            if (!printed(found))
                return Band::Foot;
            *slot = found;
            return Band::Row;
        }
    };

    RowSlots rowSlots() const
    {
        RowSlots lanes;
        lanes.rows = m_page.rowsCount();
        lanes.top = QList<int>(lanes.rows + 1, RowSlots::kNone);
        lanes.bottom = QList<int>(lanes.rows + 1, 0);
        for (const BaseElement *cell : m_page.cellElements()) {
            const QList<DisplayPosition> &at = cell->displayPositions();
            for (int slot = 1; slot <= lanes.rows && slot <= at.size(); ++slot) {
                lanes.top[slot] = std::min(lanes.top[slot], at.at(slot - 1).top);
                lanes.bottom[slot]
                    = std::max(lanes.bottom[slot], at.at(slot - 1).top + at.at(slot - 1).height);
            }
        }
        lanes.firstTop = lanes.top[1];
        for (int slot = 1; slot <= lanes.rows; ++slot)
            lanes.rowsEnd = std::max(lanes.rowsEnd, lanes.bottom[slot]);
        lanes.firstWork = m_page.firstWorkRow();
        return lanes;
    }

    // The sheet's items sorted into what stands above the rows, each row, and below them.
    struct Bands
    {
        Sheet head;
        QList<Sheet> rows;
        Sheet foot;
        int footTop = std::numeric_limits<int>::max();
        int footBottom = 0;

        void add(Band band, int slot, int index, bool text, int top, int height)
        {
            Sheet &sheet = band == Band::Head ? head : band == Band::Row ? rows[slot] : foot;
            (text ? sheet.texts : sheet.elements).append({ index, 0 });
            if (band == Band::Foot) {
                footTop = std::min(footTop, top);
                footBottom = std::max(footBottom, top + height);
            }
        }
    };

    Bands bands(const QList<Placed> &elements, const QList<int> &texts, const RowSlots &lanes) const
    {
        Bands bands;
        bands.rows.resize(lanes.rows + 1);
        const auto &objects = m_page.textElements();
        for (int index : texts) {
            const auto &object = *objects.at(index);
            int slot = 0;
            const Band band = lanes.bandOf(object.top(), &slot);
            bands.add(band, slot, index, true, object.top(), object.height());
        }
        for (int i = 0; i < int(elements.size()); ++i) {
            const Box &box = elements.at(i).box;
            // A cell belongs to its own row, wherever its box starts.
            int slot = elements.at(i).slot;
            const Band band = slot > 0 ? Band::Row : lanes.bandOf(box.top, &slot);
            bands.add(band, slot, i, false, box.top, box.height);
        }
        return bands;
    }

    // The sheet's content on as many pages as its rows need. A page whose content fits the paper
    // prints as laid out; otherwise the rows that do not fit continue on further pages under a
    // copy of everything above the first row.
    QList<Sheet> paginate(const QList<Placed> &elements, const QList<int> &texts) const
    {
        Sheet whole;
        int bottom = 0;
        const auto &objects = m_page.textElements();
        for (int index : texts) {
            whole.texts.append({ index, 0 });
            bottom = std::max(bottom, objects.at(index)->top() + objects.at(index)->height());
        }
        for (int i = 0; i < int(elements.size()); ++i) {
            whole.elements.append({ i, 0 });
            bottom = std::max(bottom, elements.at(i).box.top + elements.at(i).box.height);
        }
        if (bottom <= paperBottom() || m_page.rowsCount() <= 0 || m_page.cellElements().isEmpty())
            return { whole };
        const RowSlots lanes = rowSlots();
        if (lanes.firstTop == RowSlots::kNone)
            return { whole };
        return flow(bands(elements, texts, lanes), lanes);
    }

    // Rows go on the page while they fit above the bottom margin; each further page starts
    // with the head again, the rows moved up to where the first row stands.
    QList<Sheet> flow(const Bands &bands, const RowSlots &lanes) const
    {
        const int limit = paperBottom(kBottomMargin);
        QList<Sheet> pages { bands.head };
        int shift = 0;
        bool pageHasRows = false;
        const auto newPage = [&](int newShift) {
            pages.append(bands.head);
            shift = newShift;
            pageHasRows = false;
        };
        const auto place = [&](const Sheet &items) {
            Sheet &page = pages.last();
            for (const auto &item : items.texts)
                page.texts.append({ item.first, shift });
            for (const auto &item : items.elements)
                page.elements.append({ item.first, shift });
        };
        for (int slot = 1; slot <= lanes.rows; ++slot) {
            if (!lanes.printed(slot))
                continue;
            if (pageHasRows && lanes.bottom[slot] + shift > limit)
                newPage(lanes.firstTop - lanes.top[slot]);
            place(bands.rows.at(slot));
            pageHasRows = true;
        }
        if (!bands.foot.texts.isEmpty() || !bands.foot.elements.isEmpty()) {
            if (bands.footBottom + shift > paperBottom())
                newPage(lanes.firstTop - bands.footTop);
            place(bands.foot);
        }
        // Text objects are drawn before the values, as on a single page.
        for (Sheet &page : pages) {
            std::stable_sort(page.texts.begin(), page.texts.end(),
                [](const auto &a, const auto &b) { return a.first < b.first; });
            std::stable_sort(page.elements.begin(), page.elements.end(),
                [](const auto &a, const auto &b) { return a.first < b.first; });
        }
        return pages;
    }

    int mapX(double x) const
    {
        return m_mode == PrintMode::Form ? formX(x, m_device) : blankX(x, m_device, m_calibration);
    }
    int mapY(double y) const
    {
        y += m_shiftY;
        return m_mode == PrintMode::Form ? formY(y, m_device) : blankY(y, m_device, m_calibration);
    }

    QList<Placed> printedElements() const
    {
        QList<Placed> placed;
        for (const BaseElement *element : m_page.formElements()) {
            if (!isPrintable(*element))
                continue;
            const ElementShow &show = element->show();
            placed.append({ element, { show.left, show.top, show.width, show.height },
                element->GetValue(m_sheet, -1),
                m_page.code() + QLatin1Char('.') + element->tag() });
        }
        // Rows from the first work row on are the sheet's working area, never printed.
        const int rows = m_page.rowsCount();
        const int firstWork = m_page.firstWorkRow();
        for (int slot = 1; slot <= rows; ++slot) {
            if (firstWork > 0 && slot >= firstWork)
                break;
            const int row = (m_sheet - 1) * rows + slot;
            for (const BaseElement *cell : m_page.cellElements()) {
                if (!isPrintable(*cell) || cell->displayPositions().size() < slot)
                    continue;
                const DisplayPosition &at = cell->displayPositions().at(slot - 1);
                if (at.work)
                    continue;
                placed.append(
                    { cell, { at.left, at.top, at.width, at.height }, cell->GetValue(m_sheet, row),
                        m_page.code() + QLatin1Char('.') + cell->tag() + QLatin1Char('#')
                            + QString::number(row),
                        slot });
            }
        }
        return placed;
    }

    void add(DrawOp op) { m_result.ops.append(std::move(op)); }

    DrawOp text(int x, int y, const QString &value, const PrintFont &font, const QString &source,
        quint32 colour = kBlack) const
    {
        DrawOp op;
        op.kind = DrawOp::Kind::Text;
        op.x = x;
        op.y = y;
        op.text = value;
        op.font = font;
        op.colour = colour;
        op.source = source;
        return op;
    }

    DrawOp box(const Box &b, const QString &source) const
    {
        DrawOp op;
        op.kind = DrawOp::Kind::Box;
        op.x = mapX(b.left);
        op.y = mapY(b.top);
        op.width = mapX(b.left + b.width) - op.x;
        op.height = mapY(b.top + b.height) - op.y;
        op.source = source;
        return op;
    }

    // The square a check box or option is drawn in: as high as the element, at its left.
    static Box markBox(const Box &b)
    {
        const int side = std::max(1, std::min(b.width, b.height));
        return { b.left, b.top + (b.height - side) / 2, side, side };
    }

    static Box inset(const Box &b, int by)
    {
        if (b.width <= 2 * by || b.height <= 2 * by)
            return b;
        return { b.left + by, b.top + by, b.width - 2 * by, b.height - 2 * by };
    }

    void cross(const Box &b, const QString &source)
    {
        DrawOp line;
        line.kind = DrawOp::Kind::Line;
        line.pen = kBlack;
        line.source = source;
        line.x = mapX(b.left);
        line.y = mapY(b.top);
        line.x2 = mapX(b.left + b.width);
        line.y2 = mapY(b.top + b.height);
        add(line);
        line.y = mapY(b.top + b.height);
        line.y2 = mapY(b.top);
        add(line);
    }

    void drawTextObject(int index)
    {
        const bool multilang = m_page.isMultilang();
        const auto &object = m_page.textElements().at(index);
        {
            const QString source = QStringLiteral("text:") + QString::number(index);
            const Box b { object->left(), object->top(), object->width(), object->height() };
            switch (object->kind()) {
            case TextElement::Kind::Background: {
                DrawOp op = box(b, source);
                op.brush = rgbOf(object->brushColour().value_or(0xFFFFFF));
                add(op);
                break;
            }
            case TextElement::Kind::Rectangle: {
                DrawOp op = box(b, source);
                op.x += kShapeShift;
                op.width -= kShapeShift;
                op.pen = rgbOf(object->penColour().value_or(0));
                if (object->brushColour())
                    op.brush = rgbOf(*object->brushColour());
                add(op);
                break;
            }
            case TextElement::Kind::Text: {
                PrintFont font;
                font.family = object->fontName();
                font.bold = object->bold();
                font.italic = object->italic();
                const quint32 colour = rgbOf(object->fontColour().value_or(0));
                // As on screen: a translated text or one placed with an alignment wraps inside
                // its box; a bare text is one line from its corner.
                if ((!multilang && object->alignment().isEmpty()) || object->width() <= 0) {
                    add(text(mapX(b.left) + kShapeShift, mapY(b.top), object->text(), font, source,
                        colour));
                    break;
                }
                DrawOp op = box(b, source);
                op.kind = DrawOp::Kind::TextInRect;
                op.x += kShapeShift;
                op.text = object->text();
                op.font = font;
                op.colour = colour;
                op.wrap = true;
                // A right alignment is honoured rather than leaving the text out.
                if (object->alignment().compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
                    op.align = PrintAlign::Center;
                else if (object->alignment().compare(QLatin1String("right"), Qt::CaseInsensitive)
                    == 0)
                    op.align = PrintAlign::Right;
                add(op);
                break;
            }
            }
        }
    }

    void drawForm(const Placed &placed)
    {
        const BaseElement &element = *placed.element;
        const ElementType type = element.elementType();
        const Box &b = placed.box;
        const bool mark = type == ElementType::Check || type == ElementType::Radio
            || type == ElementType::ApplicationCheck;
        if (type != ElementType::Label && !element.options().printrestangled) {
            // A check box or option is its small box; its caption stands beside it.
            DrawOp op = box(mark ? markBox(b) : b, placed.source);
            op.pen = kBlack;
            add(op);
        }
        const PrintFont valueFont;
        const int px = mapX(b.left + element.options().printLeft);
        const int py = mapY(b.top + element.options().printTop) + kTextDrop;
        const auto shrunk = [&](const QString &value) {
            DrawOp op = box(b, placed.source);
            op.kind = DrawOp::Kind::TextInRect;
            op.x += kCellInset;
            op.y += kCellInset;
            op.width -= kCellInset + kCellInsetFar;
            op.height -= kCellInset + kCellInsetFar;
            op.text = value;
            op.font = valueFont;
            return op;
        };
        switch (type) {
        case ElementType::Numeric:
        case ElementType::String:
            add(text(px, py, placed.value, valueFont, placed.source));
            break;
        case ElementType::Currency: {
            DrawOp op = shrunk(placed.value);
            const QString &align = static_cast<const CurrencyElement &>(element).printAlignment();
            op.align = align == QLatin1String("left")
                ? PrintAlign::Left
                : (align == QLatin1String("center") ? PrintAlign::Center : PrintAlign::Right);
            add(op);
            break;
        }
        case ElementType::Date:
            if (!printLongFormatOf(element).isEmpty())
                add(text(px, py, longDateText(element, placed.value), elementFont(element, false),
                    placed.source));
            else
                add(text(px, py, placed.value, valueFont, placed.source));
            break;
        case ElementType::Check:
        case ElementType::Radio:
        case ElementType::ApplicationCheck:
            if (placed.value == QLatin1String("1"))
                cross(inset(markBox(b), kMarkInset), placed.source);
            break;
        case ElementType::ComboBox:
        case ElementType::LookupComboBox:
        case ElementType::ComboEdit:
            add(text(
                mapX(b.left), mapY(b.top) + kTextDrop, placed.value, valueFont, placed.source));
            break;
        case ElementType::StaticMemo: {
            DrawOp op = shrunk(memoText(element, placed.value));
            op.wrap = true;
            add(op);
            break;
        }
        case ElementType::Label: {
            const QString value = printLongFormatOf(element).isEmpty()
                ? placed.value
                : longDateText(element, placed.value);
            add(text(px, py, value, elementFont(element, false), placed.source));
            break;
        }
        }
    }

    // Writes `value` at (x, y), one character per comb cell when the element is spaced;
    // `firstCell` is the index of the first written character's cell.
    void write(const Placed &placed, int x, int y, const QString &value, const PrintFont &font,
        int firstCell = 0)
    {
        if (!placed.element->options().isspaces) {
            add(text(x, y, value, font, placed.source));
            return;
        }
        const double step = kCombStep * m_device.factorX() * m_calibration.xScale;
        int k = firstCell;
        for (const QChar c : value) {
            if (c == QLatin1Char('.'))
                continue;
            add(text(x + roundToDot(k * step), y, QString(c), font, placed.source));
            ++k;
        }
    }

    void drawBlank(const Placed &placed)
    {
        const BaseElement &element = *placed.element;
        const Box &b = placed.box;
        const PrintFont valueFont;
        const int bx = mapX(b.left + element.options().printLeft);
        const int by = mapY(b.top + element.options().printTop) + kTextDrop;
        const int qx = mapX(b.left);
        const int qy = mapY(b.top) + kTextDrop;
        switch (element.elementType()) {
        case ElementType::Numeric:
        case ElementType::String:
            write(placed, bx, by, placed.value, valueFont);
            break;
        case ElementType::Currency: {
            const auto &currency = static_cast<const CurrencyElement &>(element);
            const QString value = blankCurrencyText(currency, placed.value);
            bool ok = false;
            const double length = currency.lengthText().toDouble(&ok);
            const int firstCell = ok ? int(std::lround(length)) - int(value.size()) : 0;
            write(placed, qx + kCellInset, mapY(b.top) + kCellInset, value, valueFont, firstCell);
            break;
        }
        case ElementType::Date: {
            const bool longFormat = !printLongFormatOf(element).isEmpty();
            PrintFont font = longFormat ? elementFont(element, true) : valueFont;
            if (element.show().fontSize > 0)
                font.pointSize = element.show().fontSize;
            write(placed, bx, by,
                longFormat ? longDateText(element, placed.value)
                           : blankDateText(element, placed.value),
                font);
            break;
        }
        case ElementType::Check:
        case ElementType::Radio:
        case ElementType::ApplicationCheck:
            if (placed.value == QLatin1String("1"))
                cross(inset(markBox(b), kMarkInset), placed.source);
            break;
        case ElementType::ComboBox:
        case ElementType::LookupComboBox:
        case ElementType::ComboEdit:
            write(placed, qx, qy, placed.value, valueFont);
            break;
        case ElementType::Label: {
            const QString value = printLongFormatOf(element).isEmpty()
                ? placed.value
                : longDateText(element, placed.value);
            write(placed, qx, qy, value, elementFont(element, true));
            break;
        }
        case ElementType::StaticMemo:
            // Static texts are part of the pre-printed blank.
            break;
        }
    }

    const Page &m_page;
    int m_sheet;
    PrintMode m_mode;
    DeviceResolution m_device;
    BlankCalibration m_calibration;
    PrintedPage m_result;
    int m_shiftY = 0; // layout units added to every y: where a continued row lands
};

} // namespace

int formX(double layoutX, const DeviceResolution &device)
{
    return roundToDot(layoutX * device.factorX());
}

int formY(double layoutY, const DeviceResolution &device)
{
    return roundToDot(layoutY * device.factorY());
}

int blankX(double layoutX, const DeviceResolution &device, const BlankCalibration &calibration)
{
    return roundToDot((calibration.xOffset + layoutX) * device.factorX() * calibration.xScale);
}

int blankY(double layoutY, const DeviceResolution &device, const BlankCalibration &calibration)
{
    return roundToDot((calibration.yOffset + layoutY) * device.factorY() * calibration.yScale);
}

bool isPrintable(const BaseElement &element)
{
    if (element.options().print)
        return false;
    return !element.isWork() || element.options().lbshow == QLatin1String("3");
}

PrintedPage layoutFormPage(const Page &page, int sheet, const DeviceResolution &device)
{
    return layoutPage(page, sheet, PrintMode::Form, device);
}

PrintedPage layoutBlankPage(const Page &page, int sheet, const DeviceResolution &device,
    const BlankCalibration &calibration)
{
    return layoutPage(page, sheet, PrintMode::Blank, device, calibration);
}

PrintedPage layoutPage(const Page &page, int sheet, PrintMode mode, const DeviceResolution &device,
    const BlankCalibration &calibration)
{
    return layoutPages(page, sheet, mode, device, calibration).constFirst();
}

QList<PrintedPage> layoutPages(const Page &page, int sheet, PrintMode mode,
    const DeviceResolution &device, const BlankCalibration &calibration)
{
    QList<PrintedPage> pages = PageLayout(page, sheet, mode, device, calibration).run();
    for (int i = 0; i < int(pages.size()); ++i)
        pages[i].part = i + 1;
    return pages;
}

} // namespace orva
