// The drawing operations of form and blank printing: coordinate mapping, which elements are
// printed, comb cells of amounts, check marks and the blank's calibration.

#include "docfixture.h"
#include "printfixture.h"
#include "testregistry.h"

#include "document/baseelement.h"
#include "document/page.h"
#include "print/printlayout.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Every fixture page uses this code, so operation sources read "p1.<tag>".
const QString kPage = QStringLiteral("p1");

// The source of an element's operations (page code, dot, tag), in the form that opsOf matches.
QString src(const char *tag)
{
    return kPage + QLatin1Char('.') + QLatin1String(tag);
}

// A form f1 with one page p1 that holds `body` and has no text objects.
FixtureForm simpleForm(const QByteArray &body)
{
    FixtureForm form;
    form.id = QStringLiteral("f1");
    form.pages.append({ kPage, body, {} });
    return form;
}

} // namespace

// Each slot lays out a one-page fixture form and checks its operations by source and kind through
// opsOf.
class PrintLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<PrintMode>("mode");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // A string at left 100, top 50; the value is written 10 dots below its point.
        QTest::newRow("form 600") << 600 << PrintMode::Form << 600 << 310;
        // Blank x is left plus 16 units, times dpi/100 and 1.037: 116 × 6 × 1.037 = 721.8, so 722.
        // Blank y of top 50 is 440 dots at 600 dpi, plus the same 10.
        QTest::newRow("blank 600") << 600 << PrintMode::Blank << 722 << 450;
        // Form mode is left × dpi/100, and top × dpi/100 plus 10: at 300 dpi that gives 100 × 3 =
        // 300 and 50 × 3 + 10 = 160.
        QTest::newRow("form 300") << 300 << PrintMode::Form << 300 << 160;
        // The blank y point here is 220, half of 600's 440: a fixed 73.3 hundredths of an inch
        // down, plus 10 dots.
        QTest::newRow("blank 300") << 300 << PrintMode::Blank << 361 << 230;
        // The 10-dot drop does not scale with dpi: at 360 dpi, 50 × 3.6 + 10 = 190.
        QTest::newRow("form 360 full size") << 360 << PrintMode::Form << 360 << 190;
        QTest::newRow("blank 360 full size") << 360 << PrintMode::Blank << 433 << 274;
        QTest::newRow("form 150 full size") << 150 << PrintMode::Form << 150 << 85;
        QTest::newRow("blank 150 full size") << 150 << PrintMode::Blank << 180 << 120;
        QTest::newRow("form 720 full size") << 720 << PrintMode::Form << 720 << 370;
    }
    void mapping()
    {
        QFETCH(int, dpi);
        QFETCH(PrintMode, mode);
        QFETCH(int, x);
        QFETCH(int, y);
        // A string element s at (100, 50) holding "abc" on sheet 1.
        FixtureDocument doc({ simpleForm(placedElement("string", "s", 100, 50)) });
        doc.element(kPage, QStringLiteral("s")).SetValue(1, -1, QStringLiteral("abc"));
        // layoutPage chooses form or blank by mode; the same page is laid out in each mode and at
        // each dpi.
        const PrintedPage page
            = layoutPage(*doc->FindPage(kPage), 1, mode, DeviceResolution { dpi, dpi });
        const QList<DrawOp> texts = opsOf(page, src("s"), DrawOp::Kind::Text);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().text, QStringLiteral("abc"));
        // Coordinates are whole dots after rounding and are compared exactly.
        QCOMPARE(texts.first().x, x);
        QCOMPARE(texts.first().y, y);
    }

    void printedElements_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("value");
        // The columns give the expected box and value in form mode; blank mode expects the same
        // value and never a box.
        QTest::newRow("plain field: box and value") << QByteArray() << true << true;
        QTest::newRow("print 0 suppresses") << QByteArray("print=\"0\"") << false << false;
        // Any value of the print attribute suppresses the element, not only 0.
        QTest::newRow("any print value suppresses") << QByteArray("print=\"no\"") << false << false;
        QTest::newRow("work field not printed") << QByteArray("work=\"1\"") << false << false;
        // lbshow 3 lets a work field print; lbshow 1 does not.
        QTest::newRow("work field with lbshow 3 printed")
            << QByteArray("work=\"1\" lbshow=\"3\"") << true << true;
        QTest::newRow("work field with lbshow 1 not printed")
            << QByteArray("work=\"1\" lbshow=\"1\"") << false << false;
        QTest::newRow("printrestangled drops the box")
            << QByteArray("printrestangled=\"1\"") << false << true;
    }
    void printedElements()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(bool, box);
        QFETCH(bool, value);
        // A numeric field n at (40, 40) with the row's attributes and the value 42.
        FixtureDocument doc({ simpleForm(placedElement("numeric", "n", 40, 40, attributes)) });
        doc.element(kPage, QStringLiteral("n")).SetValue(1, -1, QStringLiteral("42"));
        const PrintedPage form
            = layoutFormPage(*doc->FindPage(kPage), 1, DeviceResolution { 600, 600 });
        QCOMPARE(opsOf(form, src("n"), DrawOp::Kind::Box).size(), box ? 1 : 0);
        QCOMPARE(opsOf(form, src("n"), DrawOp::Kind::Text).size(), value ? 1 : 0);
        // The blank prints the same fields, without boxes.
        const PrintedPage blank
            = layoutBlankPage(*doc->FindPage(kPage), 1, DeviceResolution { 600, 600 }, {});
        // The fourth argument of layoutBlankPage is a default calibration.
        QCOMPARE(opsOf(blank, src("n"), DrawOp::Kind::Box).size(), 0);
        QCOMPARE(opsOf(blank, src("n"), DrawOp::Kind::Text).size(), value ? 1 : 0);
    }

    void currencyCells_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<int>("firstCell");
        // Digits fill 14 cells, right-aligned, with the value padded to two decimals and the
        // decimal point taking no cell: "1234" becomes "123400" from cell 8, and 8 + 6 = 14.
        QTest::newRow("whole amount padded with decimals") << "1234"
                                                           << "123400" << 8;
        QTest::newRow("one decimal padded") << "15.2"
                                            << "1520" << 10;
        QTest::newRow("full decimals") << "7.05"
                                       << "705" << 11;
        // The minus sign takes a cell of its own: "-300" starts at cell 10.
        QTest::newRow("negative keeps its sign in a cell") << "-3"
                                                           << "-300" << 10;
    }
    void currencyCells()
    {
        QFETCH(QString, value);
        QFETCH(QString, digits);
        QFETCH(int, firstCell);
        // With isspaces the amount is printed one character per cell on the blank.
        FixtureDocument doc({ simpleForm(
            placedElement("currency", "c", 100, 50, "isspaces=\"1\"", "length=\"15.2\"")) });
        doc.element(kPage, QStringLiteral("c")).SetValue(1, -1, value);
        const DeviceResolution device { 600, 600 };
        const PrintedPage page = layoutBlankPage(*doc->FindPage(kPage), 1, device, {});
        const QList<DrawOp> texts = opsOf(page, src("c"), DrawOp::Kind::Text);
        // One Text operation per printed character, sign included.
        QCOMPARE(texts.size(), digits.size());
        // Cells 19 layout units apart from the blank point of (left, top), 2 dots in.
        const int x0 = 722 + 2;
        // One cell is 19 units of 6 dots at 600 dpi, scaled by 1.037, about 118.2 dots; cell 8
        // starts at 724 + 946 = 1670.
        const double cell = 19 * 6 * 1.037;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QCOMPARE(texts.at(i).text, QString(digits.at(i)));
            // Cell i lies at firstCell + i, each one rounded from its own total so rounding errors
            // do not add up.
            QCOMPARE(texts.at(i).x, x0 + qRound((firstCell + i) * cell));
            // y is the blank point of top 50 (440) plus 2 dots; a plain string gets 10 there
            // instead.
            QCOMPARE(texts.at(i).y, 440 + 2);
        }
    }

    void spacedString()
    {
        FixtureDocument doc({ simpleForm(placedElement("string", "s", 0, 0, "isspaces=\"1\"")) });
        // At 300 dpi with isspaces, a string also goes into cells.
        doc.element(kPage, QStringLiteral("s")).SetValue(1, -1, QStringLiteral("AB.C"));
        const PrintedPage page
            = layoutBlankPage(*doc->FindPage(kPage), 1, DeviceResolution { 300, 300 }, {});
        const QList<DrawOp> texts = opsOf(page, src("s"), DrawOp::Kind::Text);
        QCOMPARE(texts.size(), 3); // the separator takes no cell
        QCOMPARE(texts.at(2).text, QStringLiteral("C"));
        // "C" sits two cells after "A": qRound(2 × 19 × 3 × 1.037) = 118 dots.
        QCOMPARE(texts.at(2).x - texts.at(0).x, qRound(2 * 19 * 3 * 1.037));
    }

    void currencyInBox_data()
    {
        QTest::addColumn<QByteArray>("print");
        QTest::addColumn<PrintAlign>("align");
        // Without a print node the amount aligns right; with one, its alignment attribute decides.
        QTest::newRow("right by default") << QByteArray() << PrintAlign::Right;
        QTest::newRow("left") << QByteArray("<print alignment=\"left\"/>\n") << PrintAlign::Left;
        QTest::newRow("center") << QByteArray("<print alignment=\"center\"/>\n")
                                << PrintAlign::Center;
    }
    void currencyInBox()
    {
        QFETCH(QByteArray, print);
        QFETCH(PrintAlign, align);
        // Without isspaces, form mode draws the amount once, as TextInRect inside its box.
        FixtureDocument doc(
            { simpleForm(placedElement("currency", "c", 100, 50, {}, "length=\"15.2\"", print)) });
        doc.element(kPage, QStringLiteral("c")).SetValue(1, -1, QStringLiteral("99.5"));
        const PrintedPage page
            = layoutFormPage(*doc->FindPage(kPage), 1, DeviceResolution { 600, 600 });
        const QList<DrawOp> texts = opsOf(page, src("c"), DrawOp::Kind::TextInRect);
        QCOMPARE(texts.size(), 1);
        const DrawOp &op = texts.first();
        QCOMPARE(op.text, QStringLiteral("99.5"));
        QCOMPARE(op.align, align);
        // The box 600,300 - 1080,420 shrunk by 2 dots at left and top, 10 at right and bottom.
        QCOMPARE(
            QList<int>({ op.x, op.y, op.width, op.height }), QList<int>({ 602, 302, 468, 108 }));
    }

    void checkMarks_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<PrintMode>("mode");
        QTest::addColumn<int>("lines");
        // A ticked check draws a cross of two lines in either mode; a clear one draws nothing.
        QTest::newRow("ticked check, form") << QByteArray("check") << "1" << PrintMode::Form << 2;
        QTest::newRow("ticked check, blank") << QByteArray("check") << "1" << PrintMode::Blank << 2;
        QTest::newRow("clear check") << QByteArray("check") << "0" << PrintMode::Form << 0;
        // app-check elements are crossed in the same way.
        QTest::newRow("appendix check") << QByteArray("app-check") << "1" << PrintMode::Blank << 2;
    }
    void checkMarks()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, value);
        QFETCH(PrintMode, mode);
        QFETCH(int, lines);
        // A check of length 1 at (100, 50); the value 1 ticks it.
        FixtureDocument doc({ simpleForm(placedElement(type, "k", 100, 50, {}, "length=\"1\"")) });
        doc.element(kPage, QStringLiteral("k")).SetValue(1, -1, value);
        const PrintedPage page
            = layoutPage(*doc->FindPage(kPage), 1, mode, DeviceResolution { 600, 600 });
        const QList<DrawOp> cross = opsOf(page, src("k"), DrawOp::Kind::Line);
        QCOMPARE(cross.size(), lines);
        if (lines == 0)
            return;
        // Corner to corner inside the element's small square (100,50 - 120,70, 3 units in),
        // both ways; the caption beside the square is not crossed out.
        const DeviceResolution device { 600, 600 };
        // Expected x goes through the same mapping the layout uses, formX or blankX with the
        // default calibration.
        const auto x = [&](int layoutX) {
            return mode == PrintMode::Form ? formX(layoutX, device) : blankX(layoutX, device, {});
        };
        QCOMPARE(cross.at(0).x, x(103));
        QCOMPARE(cross.at(1).x, x(103));
        QCOMPARE(cross.at(0).x2, x(117));
        // The two lines run along opposite diagonals: one line's start y is the other's end y.
        QCOMPARE(cross.at(0).y, cross.at(1).y2);
        QCOMPARE(cross.at(0).y2, cross.at(1).y);
        // The first line runs downward from left to right.
        QVERIFY(cross.at(0).y2 > cross.at(0).y);
    }

    void calibrationMovesEveryValue()
    {
        // A string, a cell-printed amount and a check, all moved by the same calibration.
        FixtureDocument doc({ simpleForm(placedElement("string", "s", 10, 10)
            + placedElement("currency", "c", 200, 300, "isspaces=\"1\"", "length=\"15.2\"")
            + placedElement("check", "k", 400, 500, {}, "length=\"1\"")) });
        doc.element(kPage, QStringLiteral("s")).SetValue(1, -1, QStringLiteral("x"));
        doc.element(kPage, QStringLiteral("c")).SetValue(1, -1, QStringLiteral("12"));
        doc.element(kPage, QStringLiteral("k")).SetValue(1, -1, QStringLiteral("1"));
        const DeviceResolution device { 600, 600 };
        BlankCalibration moved;
        // Three layout units added to the default horizontal offset.
        moved.xOffset += 3;
        const PrintedPage before = layoutBlankPage(*doc->FindPage(kPage), 1, device, {});
        const PrintedPage after = layoutBlankPage(*doc->FindPage(kPage), 1, device, moved);
        // The calibration must not change the number of operations.
        QCOMPARE(after.ops.size(), before.ops.size());
        // At least the string, the amount's cells and the cross's lines, so every kind is
        // compared.
        QVERIFY(before.ops.size() >= 6);
        // Three layout units on the blank: 3 x 6 x 1.037 = 18.7 dots, give or take rounding.
        for (qsizetype i = 0; i < before.ops.size(); ++i) {
            QVERIFY2(qAbs(after.ops.at(i).x - before.ops.at(i).x - 18.666) <= 1.0,
                qPrintable(before.ops.at(i).source));
            // Only x changes; each y matches.
            QCOMPARE(after.ops.at(i).y, before.ops.at(i).y);
        }
    }

    void textObjects()
    {
        // Text objects: a background, a rectangle and a caption with its own font colour.
        const QByteArray text
            = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<text>\n"
              "  <element type=\"background\" left=\"0\" top=\"0\" width=\"500\" height=\"700\" "
              "brushcolor=\"$00F0F0F0\"/>\n"
              "  <element type=\"rectangle\" left=\"10\" top=\"20\" width=\"30\" height=\"40\"/>\n"
              "  <element type=\"text\" left=\"50\" top=\"60\" width=\"100\" height=\"20\" "
              "fontcolor=\"$000000FF\">Caption</element>\n</text>\n";
        FixtureForm form = simpleForm(placedElement("string", "s", 10, 10));
        // The page's text objects replace the empty ones of simpleForm.
        form.pages.first().text = text;
        FixtureDocument doc({ form });
        const PrintedPage page
            = layoutFormPage(*doc->FindPage(kPage), 1, DeviceResolution { 600, 600 });
        // Text objects are named "text:<n>" by their order in the file, counted from 0: the
        // rectangle is text:1, the caption text:2.
        const QList<DrawOp> shapes = opsOf(page, QStringLiteral("text:1"), DrawOp::Kind::Box);
        QCOMPARE(shapes.size(), 1);
        // The rectangle's left edge 10 dots to the right, its right edge kept.
        QCOMPARE(shapes.first().x, 70);
        QCOMPARE(shapes.first().x + shapes.first().width, 240);
        const QList<DrawOp> captions = opsOf(page, QStringLiteral("text:2"), DrawOp::Kind::Text);
        QCOMPARE(captions.size(), 1);
        QCOMPARE(captions.first().text, QStringLiteral("Caption"));
        // Caption left 50 × 6 = 300, plus the same 10 dots as the rectangle.
        QCOMPARE(captions.first().x, 310);
        QCOMPARE(captions.first().colour, 0xFF0000u); // blue-green-red in the file
        // The blank has them printed already.
        const PrintedPage blank
            = layoutBlankPage(*doc->FindPage(kPage), 1, DeviceResolution { 600, 600 }, {});
        // Blank mode draws no text objects.
        QCOMPARE(opsOf(blank, QStringLiteral("text:2"), DrawOp::Kind::Text).size(), 0);
    }

    void dates_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<PrintMode>("mode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("printed");
        QTest::newRow("form keeps the date") << QByteArray() << PrintMode::Form << "05.03.2024"
                                             << "05.03.2024";
        // The blank drops the dots unless printformat gives another format.
        QTest::newRow("blank default format") << QByteArray() << PrintMode::Blank << "05.03.2024"
                                              << "05032024";
        QTest::newRow("blank own format")
            << QByteArray("printformat=\"dd.mm.yy\"") << PrintMode::Blank << "05.03.2024"
            << "05.03.24";
        // A date holding only its mask is printed as it stands, spaces and dots included.
        QTest::newRow("blank empty date unchanged")
            << QByteArray() << PrintMode::Blank << "  .  .    "
            << "  .  .    ";
    }
    void dates()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(PrintMode, mode);
        QFETCH(QString, value);
        QFETCH(QString, printed);
        FixtureDocument doc({ simpleForm(placedElement("date", "d", 10, 10, attributes)) });
        // As a file holds it: the empty mask included.
        doc.element(kPage, QStringLiteral("d")).SetRawValue(value);
        const PrintedPage page
            = layoutPage(*doc->FindPage(kPage), 1, mode, DeviceResolution { 600, 600 });
        const QList<DrawOp> texts = opsOf(page, src("d"), DrawOp::Kind::Text);
        QCOMPARE(texts.size(), 1);
        // Exactly one Text operation, with the reformatted string.
        QCOMPARE(texts.first().text, printed);
    }
};

ORVA_REGISTER_TEST(PrintLayoutTest)
#include "tst_printlayout.moc"
