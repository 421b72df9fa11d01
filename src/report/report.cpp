/*
 * Lays out a report template's fixed text objects, a band of data rows and footer objects into
 * pages measured in millimetres, then paints them on a paged device, into an in-memory PDF, or
 * writes the rows as CSV. Rows are collected by appendRow, and pages() decides where each text
 * goes. Band rows flow across pages under a repeated header, and footers get page numbers.
 * paintPage and print turn millimetres into device dots. Row heights are measured against a fixed
 * 600 dpi image, so layout does not depend on the target device.
 */
#include "report/report.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/safepath.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace orva {

namespace {

// Text keeps this distance from the edges of its box.
constexpr double kInsetMm = 0.5;
// Row heights are measured at print resolution, whatever device paints them later.
constexpr double kMeasureDpi = 600;
// The cap passed to readFileWithCap when loadBackground reads the background file; its error is
// rethrown as ReportError.
constexpr qint64 kMaxBackgroundBytes = 32 * 1024 * 1024;

QFont fontOf(const ReportTextStyle &style)
{
    QFont font(style.family);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    // The same glyph widths on every device, so a row measured once fits wherever it is drawn.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

int flagsOf(const ReportTextStyle &style)
{
    // Horizontal and vertical alignment bits plus word wrap; textHeightMm strips the vertical bits
    // again before measuring.
    return int(style.align | style.valign) | (style.wrap ? Qt::TextWordWrap : 0);
}

// The height in millimetres that `text` needs in a box `width` millimetres wide.
double textHeightMm(const ReportTextStyle &style, const QString &text, double width)
{
    // Built once: a 1×1 image set to 600 dpi, i.e. int(600 / 0.0254 + 0.5) = 23622 dots per metre,
    // used only as the metrics device.
    static const QImage reference = [] {
        QImage image(1, 1, QImage::Format_Mono);
        const int dotsPerMetre = int(kMeasureDpi / 0.0254 + 0.5);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    const double dotsPerMm = kMeasureDpi / 25.4;
    const QFontMetricsF metrics(fontOf(style), &reference);
    // Both insets are taken off, and the width is clamped to one dot so very narrow columns still
    // measure; a 10 mm column gives (10 − 1) × 23.62 ≈ 212.6 dots.
    const double innerWidth = std::max(1.0, (width - 2 * kInsetMm) * dotsPerMm);
    // Empty text is measured as one line, so it still gets a line's height.
    const QString measured = text.isEmpty() ? QStringLiteral("X") : text;
    // A practically unbounded height with vertical alignment removed makes the rectangle reflect
    // only the wrapped text's own height.
    const QRectF bounds = metrics.boundingRect(
        QRectF(0, 0, innerWidth, 1e7), flagsOf(style) & ~int(Qt::AlignVertical_Mask), measured);
    // Back to millimetres plus both insets; 200 dots of text gives 200 / 23.62 + 1 ≈ 9.47 mm.
    return bounds.height() / dotsPerMm + 2 * kInsetMm;
}

QString csvField(const QString &value)
{
    // Fields with a comma, quote, CR or LF are quoted with inner quotes doubled; a"b becomes
    // "a""b".
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n')
        && !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

Report::Report(ReportTemplate layout)
    : m_template(std::move(layout))
{
}

ReportTextObject *Report::object(const QString &name)
{
    // Body objects are searched before footer objects, so a name present in both resolves to the
    // body one.
    for (QList<ReportTextObject> *list : { &m_template.objects, &m_template.footer }) {
        for (ReportTextObject &candidate : *list) {
            if (candidate.name == name)
                return &candidate;
        }
    }
    return nullptr;
}

const ReportTextObject *Report::object(const QString &name) const
{
    // Reuses the non-const search; the pointer handed back is const.
    return const_cast<Report *>(this)->object(name);
}

bool Report::setText(const QString &name, const QString &text)
{
    ReportTextObject *target = object(name);
    if (!target)
        return false;
    target->text = text;
    return true;
}

QString Report::text(const QString &name) const
{
    const ReportTextObject *target = object(name);
    return target ? target->text : QString();
}

bool Report::setVisible(const QString &name, bool visible)
{
    ReportTextObject *target = object(name);
    if (!target)
        return false;
    target->visible = visible;
    return true;
}

void Report::setBackground(const QImage &image)
{
    m_background = image;
}

// Does nothing when the template has no background or no file name, leaving any image set earlier.
void Report::loadBackground(const QString &home)
{
    if (!m_template.hasBackground || m_template.background.file.isEmpty())
        return;
    const QString relative = m_template.background.file;
    QString path;
    try {
        // safeChildPath builds the path from home and the '/'-separated parts; its error is
        // reported with the template's file name.
        path = safeChildPath(home, relative.split(u'/'), QStringLiteral("файл фона отчёта"));
    } catch (const OrvaError &error) {
        throw ReportError(QStringLiteral("Шаблон отчёта %1: %2")
                              .arg(m_template.fileName, error.message()));
    }
    QByteArray bytes;
    try {
        bytes = readFileWithCap(path, kMaxBackgroundBytes);
    } catch (const OrvaError &error) {
        throw ReportError(error.message());
    }
    QImage image;
    // The first `skip` bytes are dropped before decoding; a shorter file or undecodable data
    // throws and m_background stays as it was.
    if (bytes.size() < m_template.background.skip
        || !image.loadFromData(bytes.mid(m_template.background.skip)))
        throw ReportError(QStringLiteral("Файл фона отчёта %1 не содержит изображения").arg(path));
    m_background = image;
}

void Report::appendRow(const QHash<QString, QString> &values)
{
    // Cells follow column order; a column missing from `values` gets an empty string.
    QStringList row;
    for (const ReportColumn &column : m_template.band.columns)
        row.append(values.value(column.name));
    // Any key that names no column throws, and the row is not appended.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const bool known = std::any_of(m_template.band.columns.cbegin(),
            m_template.band.columns.cend(),
            [&](const ReportColumn &column) { return column.name == it.key(); });
        if (!known)
            throw ReportError(QStringLiteral("В полосе данных шаблона %1 нет колонки \"%2\"")
                                  .arg(m_template.fileName, it.key()));
    }
    m_rows.append(row);
}

void Report::appendRow(const QStringList &values)
{
    const qsizetype columns = m_template.band.columns.size();
    // More values than columns throws; fewer are padded with empty cells below.
    if (values.size() > columns)
        throw ReportError(QStringLiteral("В полосе данных шаблона %1 %2 колонок, а в строке %3")
                              .arg(m_template.fileName)
                              .arg(columns)
                              .arg(values.size()));
    QStringList row = values;
    while (row.size() < columns)
        row.append(QString());
    m_rows.append(row);
}

QList<ReportPage> Report::pages() const
{
    // There is always at least one page, even with no rows; body objects appear only on the first.
    QList<ReportPage> pages(1);
    for (const ReportTextObject &object : m_template.objects) {
        if (object.visible && !object.text.isEmpty())
            pages.first().texts.append({ object.name, object.box, object.style, object.text });
    }

    if (m_template.hasBand) {
        const ReportBand &band = m_template.band;
        // A row is the band's rowHeight, raised to the tallest non-empty wrapped cell; header
        // cells are measured bold, as they are drawn.
        const auto heightOf = [&](const QStringList &cells, bool header) {
            double height = band.rowHeight;
            for (qsizetype c = 0; c < band.columns.size(); ++c) {
                ReportTextStyle style = band.columns.at(c).style;
                style.bold = style.bold || header;
                if (style.wrap && !cells.at(c).isEmpty())
                    height = std::max(height,
                        textHeightMm(style, cells.at(c), band.columns.at(c).width));
            }
            return height;
        };
        // Each cell becomes a text named band.column; all cells of a row share one height so their
        // frames line up.
        const auto place = [&](ReportPage &page, const QStringList &cells, double y, double height,
                               bool header) {
            for (qsizetype c = 0; c < band.columns.size(); ++c) {
                const ReportColumn &column = band.columns.at(c);
                ReportTextStyle style = column.style;
                style.bold = style.bold || header;
                page.texts.append({ band.name + u'.' + column.name,
                    QRectF(column.left, y, column.width, height), style, cells.at(c) });
            }
        };
        QStringList titles;
        for (const ReportColumn &column : band.columns)
            titles.append(column.title.isEmpty() ? column.name : column.title);
        // The header is measured once and reused on every page.
        const double headerHeight = band.header ? heightOf(titles, true) : 0;

        double y = band.top;
        // Repeats the header at the current y and moves y below it.
        const auto startBand = [&](ReportPage &page) {
            if (band.header) {
                place(page, titles, y, headerHeight, true);
                y += headerHeight;
            }
        };
        startBand(pages.last());
        for (qsizetype r = 0; r < m_rows.size(); ++r) {
            const QStringList &row = m_rows.at(r);
            const double height = heightOf(row, false);
            // A row that does not fit goes to the next page; one taller than a whole page
            // is placed all the same (and cut at the bottom) rather than never.
            if (y + height > band.bottom + 1e-6 && pages.last().rowCount > 0) {
                pages.append(ReportPage {});
                pages.last().firstRow = int(r);
                // Continuation pages start at nextTop rather than the band's first-page top.
                y = band.nextTop;
                startBand(pages.last());
            }
            place(pages.last(), row, y, height, false);
            y += height;
            ++pages.last().rowCount;
        }
    }

    // Footers are added after layout because the total page count is known only now.
    const QString total = QString::number(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        for (const ReportTextObject &object : m_template.footer) {
            if (!object.visible || object.text.isEmpty())
                continue;
            QString text = object.text;
            // [page] is one-based; [pages] is the total.
            text.replace(QStringLiteral("[page]"), QString::number(i + 1))
                .replace(QStringLiteral("[pages]"), total);
            pages[i].texts.append({ object.name, object.box, object.style, text });
        }
    }
    return pages;
}

void Report::paintPage(QPainter &painter, const ReportPage &page, double dotsPerMm) const
{
    // Scales a millimetre box to device dots.
    const auto toDots = [&](const QRectF &box) {
        return QRectF(box.x() * dotsPerMm, box.y() * dotsPerMm, box.width() * dotsPerMm,
            box.height() * dotsPerMm);
    };
    // The background is drawn first so texts lie on it, in the same box on every page.
    if (m_template.hasBackground && !m_background.isNull())
        painter.drawImage(toDots(m_template.background.box), m_background);
    QPen framePen(Qt::black);
    framePen.setWidthF(0.2 * dotsPerMm);
    for (const ReportPlacedText &text : page.texts) {
        const QRectF box = toDots(text.box);
        if (text.style.frame) {
            painter.setPen(framePen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box);
        }
        painter.setPen(Qt::black);
        painter.setFont(fontOf(text.style));
        const double inset = kInsetMm * dotsPerMm;
        // Text goes inside the box shrunk by the same inset textHeightMm allowed for.
        painter.drawText(box.adjusted(inset, inset, -inset, -inset), flagsOf(text.style), text.text);
    }
}

void Report::print(QPagedPaintDevice &device) const
{
    const QList<ReportPage> laidOut = pages();
    const QSizeF size(m_template.pageWidth, m_template.pageHeight);
    // Width greater than height means landscape; the page size is given in portrait form and the
    // orientation turns it back.
    const QPageLayout::Orientation orientation
        = size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    const QPageSize pageSize(orientation == QPageLayout::Landscape ? size.transposed() : size,
        QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // Zero margins, so template coordinates are measured from the paper's edge.
    device.setPageLayout(QPageLayout(pageSize, orientation, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("Не удалось начать печать отчёта %1").arg(m_template.name));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Logical X dpi is used for both axes.
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    for (qsizetype i = 0; i < laidOut.size(); ++i) {
        // A new page is started before each page after the first; failure throws.
        if (i > 0 && !device.newPage())
            throw ReportError(QStringLiteral("Печать отчёта прервана: новая страница не начата"));
        paintPage(painter, laidOut.at(i), dotsPerMm);
    }
    if (!painter.end())
        throw ReportError(QStringLiteral("Печать отчёта %1 не завершена").arg(m_template.name));
}

QByteArray Report::pdf() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // Matches the 600 dpi at which row heights were measured.
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("ORVA"));
        writer.setTitle(m_template.name);
        print(writer);
    }
    return buffer.data();
}

void Report::writePdf(const QString &path) const
{
    // The whole PDF is built in memory before saveFileAtomically gets it.
    saveFileAtomically(path, pdf());
}

QByteArray Report::csv() const
{
    QString text;
    QStringList fields;
    // The heading line uses titles, falling back to names, as the band header does.
    for (const ReportColumn &column : m_template.band.columns)
        fields.append(csvField(column.title.isEmpty() ? column.name : column.title));
    text += fields.join(u',') + QStringLiteral("\r\n");
    for (const QStringList &row : m_rows) {
        fields.clear();
        for (const QString &value : row)
            fields.append(csvField(value));
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    // EF BB BF is the UTF-8 byte order mark, put before the CRLF-separated text.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void Report::writeCsv(const QString &path) const
{
    saveFileAtomically(path, csv());
}

} // namespace orva
