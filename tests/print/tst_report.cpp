/*
 * Checks report output built from an XML template in millimetres: fixed texts, a band whose
 * columns take appended rows and run onto further pages, a footer with page numbers, and a
 * background image read after a header. Most tests make a fresh temporary home with makeHome, load
 * the template, fill it through filledReport, and compare pages(), the PDF read back word by word,
 * or the CSV. Template faults are checked through the ReportError message, and the demo home's
 * templates, calendar files and the preview widget are checked against their own files.
 * filledReport and loadBackground expect makeHome to have run first on the same directory.
 */
#include "report/report.h"
#include "ui/report/reportpreview.h"

#include "foundation/cappedread.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"

#include "pdftext.h"
#include "temphome.h"
#include "testregistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::PdfWord;

namespace {

// A page of A4 with a title block, a band of three columns from 100 mm down to 250 mm (from
// 30 mm on later pages) with its column titles, and a footer; the background is the home's
// "bg.bin" after 8 header bytes.
const QByteArray kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<report name="journal" width="210" height="297">
  <background name="BackGround" file="bg.bin" skip="8"/>
  <text name="Title" left="20" top="20" width="170" height="10" size="14" bold="1" align="center">Журнал</text>
  <text name="RNN_Label" left="20" top="40" width="40" height="6">РНН</text>
  <text name="RNN_Value" left="70" top="40" width="60" height="6"/>
  <text name="Hidden" left="20" top="60" width="60" height="6">скрыто</text>
  <band name="Rows" top="100" bottom="250" next-top="30" row-height="7" header="1" size="9">
    <column name="n" title="N" left="20" width="15" align="right"/>
    <column name="text" title="Текст" left="35" width="110"/>
    <column name="sum" title="Сумма" left="145" width="45" align="right"/>
  </band>
  <footer>
    <text name="Footer" left="20" top="280" width="170" height="6" align="right">Лист [page] из [pages]</text>
  </footer>
</report>
)";

void writeFile(const QString &path, const QByteArray &bytes)
{
    // A file that cannot be opened or is written short stops the whole test run through qFatal,
    // not just the current test.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A home with the template and its background.
void makeHome(const QTemporaryDir &home)
{
    writeFile(home.filePath(QStringLiteral("journal.xml")), kTemplate);
    // A flat 210 by 297 pixel PNG, the same numbers as the page size in millimetres.
    QImage image(210, 297, QImage::Format_RGB32);
    image.fill(QColor(235, 240, 250));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The eight bytes put in front are the header that skip="8" in the template steps over before
    // the image data.
    writeFile(home.filePath(QStringLiteral("bg.bin")), QByteArray("ORVABG01") + png);
}

Report filledReport(const QTemporaryDir &home, int rows)
{
    // Loads the template and its background from the same home, so makeHome must have run on it.
    Report report(ReportTemplate::load(home.filePath(QStringLiteral("journal.xml"))));
    report.loadBackground(home.path());
    // A false return stops the run, since the later checks assume the value is placed.
    if (!report.setText(QStringLiteral("RNN_Value"), QStringLiteral("600100000017")))
        qFatal("no RNN_Value");
    // Hidden is switched off so the PDF test can show that its text is not drawn.
    report.setVisible(QStringLiteral("Hidden"), false);
    for (int i = 1; i <= rows; ++i) {
        // Every fifth row wraps onto three lines.
        const QString text = i % 5 == 0
            ? QStringLiteral("Строка%1 с длинным текстом, который не помещается в одну строку "
                             "колонки и переносится, и ещё раз переносится на третью строку")
                  .arg(i)
            : QStringLiteral("Строка%1").arg(i);
        // Cells are given by column name; the sum reads e.g. "7.50" for row 7.
        report.appendRow({ { QStringLiteral("n"), QString::number(i) },
            { QStringLiteral("text"), text }, { QStringLiteral("sum"), QStringLiteral("%1.50").arg(i) } });
    }
    return report;
}

// PDF positions are in points, 72 per inch, and the template is in millimetres, 25.4 per inch: 1
// mm is about 2.835 points, so 20.5 mm is about 58.1 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// Pages count from 0 here and the text must match a whole word; the first match wins and null
// means none. The pointer points into words, which must outlive it.
const PdfWord *findWord(const QList<PdfWord> &words, int page, const QString &text)
{
    for (const PdfWord &word : words) {
        if (word.page == page && word.text == text)
            return &word;
    }
    return nullptr;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows flow over the band of the first page and continue from the later pages' top; the
    // title stays on the first page, the footer numbers every page.
    void layoutFlowsOverPages()
    {
        QTemporaryDir home;
        makeHome(home);
        const Report report = filledReport(home, 40);
        const QList<ReportPage> pages = report.pages();
        // 40 rows must not fit in the band of one page.
        QVERIFY(pages.size() >= 2);
        int rows = 0;
        for (qsizetype p = 0; p < pages.size(); ++p) {
            const ReportPage &page = pages.at(p);
            // Each page's firstRow equals the rows on the pages before it, so no row is skipped or
            // laid out twice; the total is checked against 40 after the loop.
            QCOMPARE(page.firstRow, rows);
            rows += page.rowCount;
            double lastBottom = 0;
            // Only the number cells stand for the rows: each lies within the band, 100 to 250 mm
            // on the first page and from 30 mm on later ones, and starts no higher than the
            // previous one ends. The 1e-9 margin absorbs floating-point error.
            for (const ReportPlacedText &text : page.texts) {
                if (text.source != u"Rows.n")
                    continue;
                QVERIFY(text.box.top() >= (p == 0 ? 100.0 : 30.0) - 1e-9);
                QVERIFY(text.box.bottom() <= 250.0 + 1e-9);
                QVERIFY(text.box.top() >= lastBottom - 1e-9);
                lastBottom = text.box.bottom();
            }
            const auto footer = std::find_if(page.texts.cbegin(), page.texts.cend(),
                [](const ReportPlacedText &t) { return t.source == u"Footer"; });
            QVERIFY(footer != page.texts.cend());
            // [page] and [pages] are filled in per page, e.g. "Лист 2 из 2" on the second of two.
            QCOMPARE(footer->text, QStringLiteral("Лист %1 из %2").arg(p + 1).arg(pages.size()));
            const bool hasTitle = std::any_of(page.texts.cbegin(), page.texts.cend(),
                [](const ReportPlacedText &t) { return t.source == u"Title"; });
            QCOMPARE(hasTitle, p == 0);
        }
        QCOMPARE(rows, 40);
        // A wrapped row is taller than a plain one.
        const ReportPage &first = pages.first();
        QList<double> heights;
        // The header row is laid out in the text column too, which puts row n at index n and
        // column title at index 0.
        for (const ReportPlacedText &text : first.texts) {
            if (text.source == u"Rows.text")
                heights.append(text.box.height());
        }
        QVERIFY(heights.at(5) > heights.at(1) * 1.5); // row 5 after the header row
    }

    // What a PDF reader finds: each object at its place, the rows in order, page by page,
    // and the CSV holds the same rows.
    void pdfAndCsv()
    {
        QTemporaryDir home;
        makeHome(home);
        const Report report = filledReport(home, 40);
        const QList<ReportPage> pages = report.pages();
        // With this template 40 rows fill exactly two pages; the loops below assume that count.
        QCOMPARE(pages.size(), 2);
        const QString pdf = home.filePath(QStringLiteral("journal.pdf"));
        report.writePdf(pdf);
        QString error;
        const QList<PdfWord> words = test::pdfWords(pdf, &error);
        // QVERIFY2 prints the reader's error text when it is not empty.
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // Objects at their places: the left-aligned ones at their box's left edge plus the
        // inset, every text a little below its box's top.
        const auto near = [](const PdfWord *word, double xMm, double yMm) {
            return word && qAbs(word->x - xMm * kPointsPerMm) <= 2.0
                && word->y >= yMm * kPointsPerMm && word->y <= (yMm + 4) * kPointsPerMm;
        };
        // 20.5 is the box's left of 20 mm plus the half-millimetre inset.
        QVERIFY(near(findWord(words, 0, QStringLiteral("РНН")), 20.5, 40));
        QVERIFY(near(findWord(words, 0, QStringLiteral("600100000017")), 70.5, 40));
        const PdfWord *title = findWord(words, 0, QStringLiteral("Журнал"));
        // Centred in the title box from 20 to 190 mm, whose middle is 105, the word starts between
        // 90 and 105 mm.
        QVERIFY(title && title->x > 90 * kPointsPerMm && title->x < 105 * kPointsPerMm);
        // The hidden text is absent, the title stays on the first page and the column titles
        // repeat on both.
        QVERIFY(!findWord(words, 0, QStringLiteral("скрыто")));
        QVERIFY(!findWord(words, 1, QStringLiteral("Журнал")));
        QVERIFY(findWord(words, 0, QStringLiteral("Текст")) && findWord(words, 1, QStringLiteral("Текст")));
        for (int p = 0; p < 2; ++p) {
            // The page number filled into the footer's [page] appears on its own page.
            const PdfWord *page = findWord(words, p, QStringLiteral("%1").arg(p + 1));
            QVERIFY(page);
            const PdfWord *sheet = findWord(words, p, QStringLiteral("Лист"));
            // x is compared with itself, so only the footer's height of 280 mm is checked here.
            QVERIFY(near(sheet, sheet ? sheet->x / kPointsPerMm : 0, 280));
        }

        // Rows in order: page by page, each further down than the one before; each at the
        // place the layout gave it.
        int expected = 1;
        for (int p = 0; p < 2; ++p) {
            double lastY = 0;
            // Rows are looked up by their number word, the count running on across pages; 35.5 is
            // the text column's left of 35 mm plus the inset.
            for (int r = 0; r < pages.at(p).rowCount; ++r, ++expected) {
                const PdfWord *word = findWord(words, p, QStringLiteral("Строка%1").arg(expected));
                QVERIFY2(word, qPrintable(QStringLiteral("row %1 on page %2").arg(expected).arg(p + 1)));
                QVERIFY(word->y > lastY);
                lastY = word->y;
                QVERIFY(qAbs(word->x - 35.5 * kPointsPerMm) <= 2.0);
            }
        }
        // After 40 rows the counter stands one past the last.
        QCOMPARE(expected, 41);
        // The first row of page 2, numbered firstRow + 1, sits higher than any row of page 1
        // could.
        QVERIFY(findWord(words, 1, QStringLiteral("Строка%1").arg(pages.at(1).firstRow + 1))->y
            < 40 * kPointsPerMm); // the band continues from 30 mm

        const QByteArray csv = report.csv();
        // The CSV begins with the UTF-8 byte order mark, then the column titles, with CRLF line
        // ends.
        QVERIFY(csv.startsWith("\xEF\xBB\xBFN,Текст,Сумма\r\n"));
        // mid(3) skips the three bytes of the mark before splitting into lines.
        QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 42); // the titles, 40 rows and the empty rest after the last
        QCOMPARE(lines.at(1), QStringLiteral("1,Строка1,1.50"));
        // The long text holds commas, so the field is quoted; row 40 is a multiple of five and
        // quoted the same way.
        QVERIFY(lines.at(5).startsWith(QStringLiteral("5,\"Строка5 с длинным текстом,")));
        QCOMPARE(lines.at(40), QStringLiteral("40,\"") + report.rows().at(39).at(1)
                + QStringLiteral("\",40.50"));
    }

    void csvQuotes()
    {
        QTemporaryDir home;
        makeHome(home);
        Report report(ReportTemplate::load(home.filePath(QStringLiteral("journal.xml"))));
        // A row given as a list fills columns in order; the empty third cell still gets its
        // separator, which leaves the trailing comma.
        report.appendRow(QStringList { QStringLiteral("1"), QStringLiteral("a \"b\"\nc"), {} });
        // Splitting on '\n' alone keeps each CR in its part; dropping the title line and joining
        // again restores the newline inside the quoted field, whose inner quotes are doubled.
        QCOMPARE(report.csv().mid(3).split('\n').mid(1).join('\n'),
            QByteArray("1,\"a \"\"b\"\"\nc\",\r\n"));
        // A column name the template lacks is refused with ReportError.
        QVERIFY_THROWS_EXCEPTION(ReportError,
            report.appendRow(QHash<QString, QString> { { QStringLiteral("nope"), {} } }));
    }

    // Every fault of a template names the file, line and column.
    void malformedTemplates_data()
    {
        // line is the line the message must name; reason is a substring of it, and an empty reason
        // matches any message.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        // Malformed XML is reported where the parser stops, on the last line here.
        QTest::newRow("not XML") << QByteArray("<report>\n<text name=\"a\"\n</report>") << 3
                                 << QString();
        QTest::newRow("other root") << QByteArray("<form/>") << 1 << QStringLiteral("report");
        QTest::newRow("missing number")
            << QByteArray("<report>\n  <text name=\"a\" left=\"1\" top=\"1\" width=\"5\"/>\n</report>")
            << 2 << QStringLiteral("height");
        QTest::newRow("bad number") << QByteArray(
            "<report>\n\n  <text name=\"a\" left=\"x\" top=\"1\" width=\"5\" height=\"5\"/>\n</report>")
                                    << 3 << QStringLiteral("left");
        // left 90 plus width 20 reaches 110 mm on a page 100 wide.
        QTest::newRow("outside the page") << QByteArray(
            "<report width=\"100\">\n<text name=\"a\" left=\"90\" top=\"1\" width=\"20\" height=\"5\"/></report>")
                                          << 2 << QStringLiteral("пределы");
        QTest::newRow("unknown attribute") << QByteArray(
            "<report>\n<text name=\"a\" left=\"1\" top=\"1\" width=\"5\" height=\"5\" colour=\"red\"/></report>")
                                           << 2 << QStringLiteral("colour");
        QTest::newRow("name twice") << QByteArray(
            "<report>\n<text name=\"a\" left=\"1\" top=\"1\" width=\"5\" height=\"5\"/>\n"
            "<text name=\"a\" left=\"1\" top=\"9\" width=\"5\" height=\"5\"/></report>")
                                    << 3 << QStringLiteral("дважды");
        QTest::newRow("band without columns")
            << QByteArray("<report>\n<band name=\"b\" top=\"10\" bottom=\"50\">\n</band></report>") << 3
            << QStringLiteral("колонок");
        QTest::newRow("band too low") << QByteArray(
            "<report>\n<band name=\"b\" top=\"10\" bottom=\"500\"><column name=\"c\" left=\"1\" "
            "width=\"5\"/></band></report>") << 2
                                      << QStringLiteral("полоса");
        // The second band is reported on its own line, 2.
        QTest::newRow("two bands") << QByteArray(
            "<report><band name=\"b\" top=\"10\" bottom=\"50\"><column name=\"c\" left=\"1\" "
            "width=\"5\"/></band>\n<band name=\"d\" top=\"10\" bottom=\"50\"/></report>") << 2
                                   << QStringLiteral("одну");
        QTest::newRow("bad alignment") << QByteArray(
            "<report>\n<text name=\"a\" left=\"1\" top=\"1\" width=\"5\" height=\"5\" align=\"middle\"/></report>")
                                       << 2 << QStringLiteral("middle");
        QTest::newRow("entity") << QByteArray(
            "<!DOCTYPE report [<!ENTITY e \"x\">]>\n<report name=\"&e;\"/>") << 2 << QString();
    }

    void malformedTemplates()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, line);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.xml"));
        writeFile(path, xml);
        try {
            ReportTemplate::load(path);
            // Loading must throw; QFAIL marks a template that loads.
            QFAIL("loaded");
        } catch (const ReportError &error) {
            const QString message = error.message();
            // The message begins with the path and the line, then the position, whose value is not
            // checked.
            QVERIFY2(message.startsWith(QStringLiteral("Шаблон отчёта %1, строка %2, позиция ")
                                            .arg(path)
                                            .arg(line)),
                qPrintable(message));
            QVERIFY2(message.contains(reason), qPrintable(message));
        }
    }

    void missingBackgroundNamesTheFile()
    {
        QTemporaryDir home;
        makeHome(home);
        Report report(ReportTemplate::load(home.filePath(QStringLiteral("journal.xml"))));
        // The template itself loads; the missing background is only noticed by loadBackground.
        QFile::remove(home.filePath(QStringLiteral("bg.bin")));
        try {
            report.loadBackground(home.path());
            QFAIL("loaded");
        } catch (const ReportError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("bg.bin")), qPrintable(error.message()));
        }
        // A file with the right 8-byte header but no image after it is refused as well, on the
        // same report.
        writeFile(home.filePath(QStringLiteral("bg.bin")), "ORVABG01 not an image");
        QVERIFY_THROWS_EXCEPTION(ReportError, report.loadBackground(home.path()));
    }

    // The templates of the demo home load in both languages, take their texts from the
    // language files and print; the confirmation has its background.
    void demoTemplates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("language");
        // Five templates, each under two language values, give ten rows.
        for (const char *name : { "confirmation", "refusal", "prescription", "notices", "advice" }) {
            for (const int language : { 1251, 1252 })
                QTest::addRow("%s %d", name, language) << QString::fromLatin1(name) << language;
        }
    }

    void demoTemplates()
    {
        QFETCH(QString, name);
        QFETCH(int, language);
        const test::TempHome home;
        // The text source is one shared instance; its folder and language stay set after this test
        // ends.
        TResourceStr &texts = TResourceStr::instance();
        texts.setFolder(home.path());
        texts.SetLanguage(language);
        const QString path = home.filePath(QStringLiteral("Reports/%1.xml").arg(name));
        Report report(ReportTemplate::load(path));
        report.loadBackground(home.path());
        // Of the five, only the confirmation is expected to have a background.
        QCOMPARE(!report.background().isNull(), name == u"confirmation");
        // Every string id the template names is a text of this language.
        const QByteArray xml = readFileWithCap(path, 1 << 20);
        static const QRegularExpression ids(QStringLiteral("(?:text|title)-id=\"(\\d+)\""));
        for (auto it = ids.globalMatch(QString::fromUtf8(xml)); it.hasNext();) {
            const int id = it.next().captured(1).toInt();
            QVERIFY2(texts.hasString(id), qPrintable(QString::number(id)));
        }
        // A template with a band gets one row holding only its first cell, so the band is laid out
        // too.
        if (report.layout().hasBand)
            report.appendRow(QStringList { QStringLiteral("1") });
        // A PDF file begins with "%PDF".
        QVERIFY(report.pdf().startsWith("%PDF"));
    }

    // The other files of the demo home that have no reader yet load as XML, and every
    // calendar event has its icon.
    void demoHomeFiles()
    {
        const test::TempHome home;
        for (const char *file : { "Repository/spr/messages.xml", "Repository/spr/nc_holiday.xml",
                 "Repository/spr/synchronizing.xml", "Repository/spr/weblinks.xml",
                 "Repository/spr/taxorg.xml", "calendar.edb" }) {
            XMLDocument document;
            // No result of these loads is inspected.
            document.LoadFromFile(home.filePath(QString::fromLatin1(file)));
        }
        XMLDocument calendar;
        calendar.LoadFromFile(home.filePath(QStringLiteral("calendar.edb")));
        int events = 0;
        // Each child of the root is an event whose section value names its icon,
        // calendar/<section>.png, which must load as an image.
        for (const XMLNode *event : calendar.Root()->Children()) {
            const QString icon = home.filePath(QStringLiteral("calendar/%1.png")
                    .arg(event->ChildByName(QStringLiteral("section"))->GetValue()));
            QVERIFY2(!QImage(icon).isNull(), qPrintable(icon));
            ++events;
        }
        QVERIFY(events >= 12);
    }

    // The preview shows the pages the report lays out and steps through them.
    void preview()
    {
        QTemporaryDir home;
        makeHome(home);
        ReportPreview preview(filledReport(home, 40), QStringLiteral("Журнал"));
        preview.show();
        // QTRY_COMPARE keeps the event loop running until the count reaches 2 after show(); the
        // preview counts pages from 1.
        QTRY_COMPARE(preview.pageCount(), 2);
        QCOMPARE(preview.currentPage(), 1);
        preview.nextPage();
        QCOMPARE(preview.currentPage(), 2);
        // Stepping past the last page stays on it.
        preview.nextPage();
        QCOMPARE(preview.currentPage(), 2);
        preview.previousPage();
        QCOMPARE(preview.currentPage(), 1);
    }
};

ORVA_REGISTER_TEST(TestReport)
#include "tst_report.moc"
