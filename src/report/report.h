#pragma once
// A report filled from its template: objects set by name, rows appended to the data band,
// laid out into pages and painted on any paged device (printer, preview, PDF); the band also
// goes to CSV.

#include "report/reporttemplate.h"

#include <QImage>
#include <QList>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;

namespace orva {

// One piece of a laid-out page: a text in its box (millimetres) with its style.
struct ReportPlacedText
{
    QString source; // object name, or band name + "." + column name
    QRectF box;
    ReportTextStyle style;
    QString text;
};

struct ReportPage
{
    QList<ReportPlacedText> texts;
    // Rows of the band on this page, by index into rows().
    int firstRow = 0;
    int rowCount = 0;
};

class Report
{
public:
    explicit Report(ReportTemplate layout);

    const ReportTemplate &layout() const { return m_template; }

    // Sets the text of a text object (title or footer); false when the template has no
    // object of that name (the caller's data do not fit this template).
    bool setText(const QString &name, const QString &text);
    QString text(const QString &name) const;
    bool setVisible(const QString &name, bool visible);
    // The background picture; without one the template's file is read when it names one.
    void setBackground(const QImage &image);
    // Reads the template's background file from `home` (a relative path inside it; the
    // template's skip bytes are dropped first). Raises ReportError naming the file.
    void loadBackground(const QString &home);
    const QImage &background() const { return m_background; }

    // Appends one row to the band: values by column name (missing ones empty), or in column
    // order. A value for a column the band does not have raises ReportError.
    void appendRow(const QHash<QString, QString> &values);
    void appendRow(const QStringList &values);
    const QList<QStringList> &rows() const { return m_rows; }

    // The pages: the title objects on the first, the band's rows flowing down each page,
    // the footer on every page. Row heights grow with wrapped text, measured for the fonts.
    QList<ReportPage> pages() const;

    // Paints every page on `device`, starting a new page for each after the first (a
    // printer after its dialog, the preview's printer, a PDF writer).
    void print(QPagedPaintDevice &device) const;
    // The whole report as a PDF, without a display; written through the atomic save.
    void writePdf(const QString &path) const;
    QByteArray pdf() const;

    // The band as CSV (RFC 4180: comma, CR LF, quotes doubled): the column titles (or names)
    // then every row, in UTF-8 with a byte-order mark, which spreadsheet programs need to
    // read the letters right.
    QByteArray csv() const;
    void writeCsv(const QString &path) const;

private:
    ReportTextObject *object(const QString &name);
    const ReportTextObject *object(const QString &name) const;
    void paintPage(QPainter &painter, const ReportPage &page, double dotsPerMm) const;

    ReportTemplate m_template;
    QImage m_background;
    QList<QStringList> m_rows;
};

} // namespace orva
