#pragma once
// The layout of a printed report (confirmations, notices, refusals, registries) as a template
// file of the home describes it: named text objects, an optional background image, one data
// band whose rows flow over as many pages as they need, and a page footer.

#include "foundation/orvaerror.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace orva {

// A template that cannot be read or used; the message names the file, line and column.
class ReportError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// How a piece of text is drawn in its box.
struct ReportTextStyle
{
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft;
    Qt::Alignment valign = Qt::AlignTop;
    bool wrap = true;
    bool frame = false; // a thin box around the object
};

// A text object: a box on the page (millimetres from the top left) and its default text.
struct ReportTextObject
{
    QString name;
    QRectF box;
    ReportTextStyle style;
    QString text;
    bool visible = true;
};

// One column of the data band: its box across the page and its style.
struct ReportColumn
{
    QString name;
    QString title;
    double left = 0;
    double width = 0;
    ReportTextStyle style;
};

// The data band: rows are placed from `top` down to `bottom` on the first page and from
// `nextTop` on the following ones; a row is at least `rowHeight` high and grows with wrapped
// text. With `header` the column titles head the band on every page.
struct ReportBand
{
    QString name;
    double top = 0;
    double nextTop = 0;
    double bottom = 0;
    double rowHeight = 6;
    bool header = false;
    QList<ReportColumn> columns;
};

struct ReportBackground
{
    QString name;
    QRectF box;
    // An image file of the home (relative to it) and the bytes before the image in it.
    QString file;
    qint64 skip = 0;
};

struct ReportTemplate
{
    QString fileName;
    QString name;
    double pageWidth = 210; // millimetres
    double pageHeight = 297;
    bool hasBackground = false;
    ReportBackground background;
    QList<ReportTextObject> objects; // on the first page
    bool hasBand = false;
    ReportBand band;
    QList<ReportTextObject> footer; // on every page; "[page]" and "[pages]" are replaced

    // Reads a template file. Everything wrong with it raises ReportError with file, line and
    // column: malformed XML, an unknown element or attribute, a missing or bad number, a
    // name used twice, a box outside the page.
    static ReportTemplate load(const QString &path);
    static ReportTemplate parse(const QByteArray &bytes, const QString &fileName);
};

} // namespace orva
