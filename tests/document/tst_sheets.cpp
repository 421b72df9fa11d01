/*
 * Tests sheets and rows of list forms using fixtures that hold one multi-row form on page_r, or
 * one multi-sheet form on page_s. The helpers build the document, reach the form's rowset
 * RecordTable and read a column in id order. fillRows writes the name of rows first..last as
 * "r<row>" on the sheet that each row belongs to. Cases cover padding when a sheet is added and
 * when a sheet may be added. They also cover deleting sheets and rows, with sheet and line numbers
 * renumbered, where a value beyond the last row is stored, and exact column sums, including a
 * keyed sum across forms.
 */
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "document/recordtable.h"

#include "docfixture.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString kPage = QStringLiteral("page_r");
const QString kSheetPage = QStringLiteral("page_s");

// type becomes the fixture's document type. The line-number cases show that "d500.00" numbers
// sheet 2 differently from the default "t100.00".
FixtureDocument multiRowDocument(int rows, bool addsheet,
    const QString &type = QStringLiteral("t100.00"),
    const QString &formId = QStringLiteral("form_r"))
{
    return FixtureDocument({ multiRowForm(formId, kPage, rows, addsheet) }, type);
}

MultiRowForm &rowForm(FixtureDocument &fixture)
{
    // The first form. In keyedColumnSum, which has two, that is form_r.
    return dynamic_cast<MultiRowForm &>(*fixture->forms().first());
}

// The value of `tag` in every row of the rowset table, in id order ("" for empty).
QStringList column(FixtureDocument &fixture, const QString &tag)
{
    const BaseElement &element = fixture.element(kPage, tag);
    QStringList values;
    RecordTable *table = rowForm(fixture).rowsetTable();
    // Reads the raw table, so padding records appear as "" and the list shows exactly how many
    // records exist.
    for (const int id : table->ids())
        values << table->value(id, element.column());
    return values;
}

// Fills `name` of rows first..last with "r<id>".
void fillRows(FixtureDocument &fixture, int first, int last)
{
    MultiRowForm &form = rowForm(fixture);
    BaseElement &name = fixture.element(kPage, QStringLiteral("name"));
    // sheetOfRow gives the sheet of each row, so rows past the first sheet are written with the
    // sheet they fall on.
    for (int row = first; row <= last; ++row)
        name.SetValue(form.sheetOfRow(row), row, QStringLiteral("r") + QString::number(row));
}

} // namespace

// Sheets and rows of list forms: padding, adding and deleting sheets and rows, line numbers,
// where a value typed beyond the last row lands, and column sums.
class TestSheets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addSheetPadding_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("filled"); // rows filled before the last sheet is added
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("sheets");
        // Five records, three rows per sheet: one empty record completes sheet 2.
        QTest::newRow("5 records of 3-row sheets") << 3 << 5 << 6 << 3;
        QTest::newRow("full sheets need none") << 3 << 6 << 6 << 3;
        QTest::newRow("empty rows of sheet 1") << 3 << 0 << 6 << 3;
    }
    // For 3, 5: rows 1..3 are filled and AddSheet returns 2. Rows 4..5 are filled and AddSheet
    // returns 3 after padding one empty record, giving 6 records with last id 6. With nothing
    // filled, both sheets are still padded to their full 3 rows.
    void addSheetPadding()
    {
        QFETCH(int, rows);
        QFETCH(int, filled);
        QFETCH(int, records);
        QFETCH(int, sheets);
        FixtureDocument fixture = multiRowDocument(rows, true);
        MultiRowForm &form = rowForm(fixture);
        // qMin keeps the first fill on sheet 1, and the second fill starts on sheet 2. When filled
        // is at most rows, the second fill does nothing.
        fillRows(fixture, 1, qMin(filled, rows));
        QCOMPARE(form.AddSheet(true), 2);
        fillRows(fixture, rows + 1, filled);
        QCOMPARE(form.AddSheet(true), sheets);
        QCOMPARE(form.rowsetTable()->recordCount(), records);
        QCOMPARE(form.rowsetTable()->lastId(), records);
        BaseElement &sheetNo = fixture.element(kPage, QStringLiteral("sheet_no"));
        // The new sheet's number is written zero-padded to three digits, so sheet 3 reads "003".
        QCOMPARE(sheetNo.GetValue(sheets, -1),
            QString::number(sheets).rightJustified(3, QLatin1Char('0')));
        // The padding rows are empty and stay out of the count.
        QCOMPARE(form.CountFilledRows(), filled);
    }

    void canAddSheet_data()
    {
        QTest::addColumn<QString>("formId");
        QTest::addColumn<bool>("addsheet");
        QTest::addColumn<int>("filled");
        QTest::addColumn<bool>("zeroRow"); // one more row holding only "0"
        QTest::addColumn<bool>("expected");
        const QString plain = QStringLiteral("form_r");
        // This form's sheets are full at 29 rows whatever its pages hold.
        const QString special = QStringLiteral("form_500000100007");
        // Without addsheet a sheet may be added only once sheet 1's three rows are filled.
        QTest::newRow("2 of 3 rows") << plain << false << 2 << false << false;
        QTest::newRow("3 of 3 rows") << plain << false << 3 << false << true;
        // A row holding only "0" does not count as filled.
        QTest::newRow("2 rows and a row of zero") << plain << false << 2 << true << false;
        QTest::newRow("no rows") << plain << false << 0 << false << false;
        // With addsheet on, a sheet may be added even with no rows.
        QTest::newRow("addsheet, no rows") << plain << true << 0 << false << true;
        QTest::newRow("29-row form, 3 rows") << special << false << 3 << false << false;
        QTest::newRow("29-row form, 29 rows") << special << false << 29 << false << true;
    }
    void canAddSheet()
    {
        QFETCH(QString, formId);
        QFETCH(bool, addsheet);
        QFETCH(int, filled);
        QFETCH(bool, zeroRow);
        QFETCH(bool, expected);
        FixtureDocument fixture = multiRowDocument(3, addsheet, QStringLiteral("t100.00"), formId);
        fillRows(fixture, 1, filled);
        // The zero goes into the row just after the filled ones, in the amount column.
        if (zeroRow)
            fixture.element(kPage, QStringLiteral("amount"))
                .SetValue(1, filled + 1, QStringLiteral("0"));
        QCOMPARE(rowForm(fixture).CanAddSheet(), expected);
    }

    void deleteSecondOfFourSheetsMultiRow()
    {
        FixtureDocument fixture = multiRowDocument(3, false);
        MultiRowForm &form = rowForm(fixture);
        BaseElement &header = fixture.element(kPage, QStringLiteral("hdr"));
        // Builds four sheets with headers S1..S4 and names r1..r12, three rows each.
        for (int sheet = 1; sheet <= 4; ++sheet) {
            if (sheet > 1)
                form.AddSheet(false);
            header.SetValue(sheet, -1, QStringLiteral("S") + QString::number(sheet));
            fillRows(fixture, (sheet - 1) * 3 + 1, sheet * 3);
        }
        // Deleting sheet 2 removes its rows r4..r6 and its header. The sheet numbers are written
        // again as 001..003.
        form.DeleteSheet(2);
        QCOMPARE(form.sheetCount(), 3);
        BaseElement &sheetNo = fixture.element(kPage, QStringLiteral("sheet_no"));
        QStringList headers;
        QStringList numbers;
        for (int sheet = 1; sheet <= 3; ++sheet) {
            headers << header.GetValue(sheet, -1);
            numbers << sheetNo.GetValue(sheet, -1);
        }
        QCOMPARE(headers, QStringList({ "S1", "S3", "S4" }));
        QCOMPARE(numbers, QStringList({ "001", "002", "003" }));
        QCOMPARE(column(fixture, QStringLiteral("name")),
            QStringList({ "r1", "r2", "r3", "r7", "r8", "r9", "r10", "r11", "r12" }));
        // The rows that moved up a sheet are numbered for their new place.
        QCOMPARE(column(fixture, QStringLiteral("nn")),
            QStringList({ "1", "2", "3", "4", "5", "6", "7", "8", "9" }));
    }

    void deleteSecondOfFourSheetsMultiSheet()
    {
        FixtureDocument fixture({ multiSheetForm(QStringLiteral("form_s"), kSheetPage) });
        auto &form = dynamic_cast<MultiSheetForm &>(fixture.form(QStringLiteral("form_s")));
        BaseElement &fio = fixture.element(kSheetPage, QStringLiteral("fio"));
        BaseElement &income = fixture.element(kSheetPage, QStringLiteral("income"));
        for (int sheet = 1; sheet <= 4; ++sheet) {
            if (sheet > 1)
                QCOMPARE(form.AddSheet(), sheet);
            fio.SetValue(sheet, -1, QStringLiteral("P") + QString::number(sheet));
            income.SetValue(sheet, -1, QString::number(sheet * 100));
        }
        form.DeleteSheet(2);
        QCOMPARE(form.sheetCount(), 3);
        BaseElement &sheetNo = fixture.element(kSheetPage, QStringLiteral("sheet_no"));
        QStringList values;
        for (int sheet = 1; sheet <= 3; ++sheet)
            values << sheetNo.GetValue(sheet, -1) + QLatin1Char(' ') + fio.GetValue(sheet, -1)
                    + QLatin1Char(' ') + income.GetValue(sheet, -1);
        QCOMPARE(values, QStringList({ "001 P1 100", "002 P3 300", "003 P4 400" }));
        // The sum covers the sheets that remain: 100 + 300 + 400.
        QCOMPARE(form.ColumnSum(QStringLiteral("income")), QStringLiteral("800"));
        QVERIFY(!form.IsSheetEmpty(2, true));
        QCOMPARE(form.AddSheet(), 4);
        // With true the sheet number is left out of the check, so the new sheet counts as empty.
        // With false, its sheet number makes it non-empty.
        QVERIFY(form.IsSheetEmpty(4, true));
        QVERIFY(!form.IsSheetEmpty(4, false)); // its sheet number
        // A sheet number beyond the last sheet is not reported as empty.
        QVERIFY(!form.IsSheetEmpty(5, true)); // no such sheet
    }

    // The last sheet goes with its only row unless the user put values of its own on it.
    void deleteOnlyRowOfLastSheet_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("sheets");
        // "H" is the header's default. An emptied header counts the same way, and only a value of
        // its own keeps sheet 2.
        QTest::newRow("header at its default") << "H" << 1;
        QTest::newRow("header emptied") << "" << 1;
        QTest::newRow("header of its own") << "Филиал 2" << 2;
    }
    void deleteOnlyRowOfLastSheet()
    {
        QFETCH(QString, header);
        QFETCH(int, sheets);
        FixtureDocument fixture = multiRowDocument(3, false);
        MultiRowForm &form = rowForm(fixture);
        fillRows(fixture, 1, 3);
        QVERIFY(form.CanAddSheet());
        form.AddSheet(false);
        fillRows(fixture, 4, 4);
        fixture.element(kPage, QStringLiteral("hdr")).SetValue(2, -1, header);
        // Row 4 is the only row of sheet 2.
        form.DeleteRow(4);
        QCOMPARE(form.sheetCount(), sheets);
        QCOMPARE(column(fixture, QStringLiteral("name")), QStringList({ "r1", "r2", "r3" }));
    }

    void deleteRowRenumbers()
    {
        FixtureDocument fixture = multiRowDocument(3, false);
        fillRows(fixture, 1, 3);
        rowForm(fixture).DeleteRow(2);
        QCOMPARE(column(fixture, QStringLiteral("name")), QStringList({ "r1", "r3" }));
        QCOMPARE(column(fixture, QStringLiteral("nn")), QStringList({ "1", "2" }));
    }

    void lineNumbers_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kindTag"); // 0: none, else the kind set before filling
        QTest::addColumn<QStringList>("numbers");
        // Row 12 holds only "0" and gets no line number. Rows 11 and 13 keep numbers from their
        // row position, not from a count of filled rows.
        QTest::newRow("sheet 2 from 11") << "t100.00" << 0 << QStringList({ "11", "", "13" });
        // With this type, sheet 2 numbers its rows from 30.
        QTest::newRow("d500.00 sheet 2 from 30")
            << "d500.00" << 0 << QStringList({ "30", "", "32" });
        // The kind is set before any row is filled, and then no row gets a line number.
        QTest::newRow("additional document: none") << "t100.00" << 2 << QStringList({ "", "", "" });
    }
    void lineNumbers()
    {
        QFETCH(QString, type);
        QFETCH(int, kindTag);
        QFETCH(QStringList, numbers);
        FixtureDocument fixture = multiRowDocument(10, false, type);
        if (kindTag)
            fixture->setDocumentKind(DocumentKind(kindTag));
        MultiRowForm &form = rowForm(fixture);
        fillRows(fixture, 1, 10);
        form.AddSheet(false);
        BaseElement &name = fixture.element(kPage, QStringLiteral("name"));
        name.SetValue(2, 11, QStringLiteral("a"));
        fixture.element(kPage, QStringLiteral("amount")).SetValue(2, 12, QStringLiteral("0"));
        name.SetValue(2, 13, QStringLiteral("c"));
        // mid(10) skips sheet 1's ten rows.
        QCOMPARE(column(fixture, QStringLiteral("nn")).mid(10), numbers);
    }

    // An edit makes the line numbers of its whole sheet right, whatever changed the rows
    // beside the edited one: a number written over, ids moved, or the table replaced by a copy
    // saved before the sheet was last numbered.
    void lineNumbersAfterChangesBeside_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("editedRow");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("number written over") << 0 << 1 << QStringList({ "1", "2", "3", "4" });
        QTest::newRow("ids moved") << 1 << 2 << QStringList({ "2", "3", "4", "5" });
        QTest::newRow("table replaced by a saved copy") << 2 << 1 << QStringList({ "1", "2", "3" });
    }
    void lineNumbersAfterChangesBeside()
    {
        QFETCH(int, change);
        QFETCH(int, editedRow);
        QFETCH(QStringList, numbers);
        FixtureDocument fixture = multiRowDocument(10, false);
        RecordTable &table = *rowForm(fixture).rowsetTable();
        const int nn = fixture.element(kPage, QStringLiteral("nn")).column();
        fillRows(fixture, 1, 3);
        // The copy is taken after rows 1..3 were numbered. Blanking row 2's number in it gives the
        // replaced-table case a wrong number to fix.
        RecordTable saved = table;
        saved.setValue(2, nn, QString());
        fillRows(fixture, 4, 4);
        // Change 0 writes 7 over row 3's number. Change 1 moves ids 1..4 to 2..5, and the edit of
        // row 2 then numbers them 2..5. Change 2 puts back the three-row copy.
        if (change == 0)
            table.setValue(3, nn, QStringLiteral("7"));
        else if (change == 1)
            table.shiftIds(1, 1);
        else
            table = saved;
        // The edit on sheet 1 is what brings the whole sheet's numbers back in line.
        fixture.element(kPage, QStringLiteral("name"))
            .SetValue(1, editedRow, QStringLiteral("edited"));
        QCOMPARE(column(fixture, QStringLiteral("nn")), numbers);
    }

    void valueBeyondLastRow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("names");
        // Row 9 of an empty ten-row sheet creates one record, with no empty records padded before
        // it.
        QTest::newRow("row 9 of an empty table") << 10 << 9 << QStringList({ "x" });
        // Row 5 is on sheet 2. Sheet 1 is padded with three empty records, and the value goes into
        // the fourth record, the first row of sheet 2.
        QTest::newRow("sheet 2 leaves sheet 1 alone") << 3 << 5 << QStringList({ "", "", "", "x" });
    }
    void valueBeyondLastRow()
    {
        QFETCH(int, rows);
        QFETCH(int, row);
        QFETCH(QStringList, names);
        FixtureDocument fixture = multiRowDocument(rows, false);
        MultiRowForm &form = rowForm(fixture);
        fixture.element(kPage, QStringLiteral("name"))
            .SetValue(form.sheetOfRow(row), row, QStringLiteral("x"));
        QCOMPARE(column(fixture, QStringLiteral("name")), names);
    }

    // A form-level value of a sheet beyond the next one gets its own record; the records in
    // between hold the defaults.
    void formValueBeyondNextSheet()
    {
        FixtureDocument fixture = multiRowDocument(3, false);
        BaseElement &header = fixture.element(kPage, QStringLiteral("hdr"));
        // Writing sheet 3's header skips sheet 2. Sheet 2 still gets a record, holding the default
        // "H".
        header.SetValue(3, -1, QStringLiteral("third"));
        QCOMPARE(header.GetValue(1, -1), QStringLiteral("H"));
        QCOMPARE(header.GetValue(2, -1), QStringLiteral("H"));
        QCOMPARE(header.GetValue(3, -1), QStringLiteral("third"));
    }

    void columnSums()
    {
        FixtureDocument fixture = multiRowDocument(5, true);
        MultiRowForm &form = rowForm(fixture);
        BaseElement &amount = fixture.element(kPage, QStringLiteral("amount"));
        // Five rows a sheet. Sheet 1 sums to 0.1 + 0.2 + 1.5 + 0 - 0.05 = 1.75, with the comma in
        // "1,5" read as a decimal point. Sheet 2 holds the 10.
        const QStringList amounts { "0.1", "0.2", "1,5", "", "-0.05", "10" };
        for (int i = 0; i < amounts.size(); ++i)
            amount.SetValue(form.sheetOfRow(i + 1), i + 1, amounts.at(i));
        const Page &page = *fixture->FindPage(kPage);
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 1), QStringLiteral("1.75"));
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 2), QStringLiteral("10"));
        // Sheet -1 sums every sheet: 1.75 + 10 = 11.75.
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), -1), QStringLiteral("11.75"));
        QCOMPARE(form.ColumnSum(QStringLiteral("amount")), QStringLiteral("11.75"));
        // The header is a form-level value, not a list cell, so its sum is a null QString.
        QCOMPARE(page.ColumnSum(QStringLiteral("hdr"), -1), QString()); // not a cell
        // A tag the form does not have sums to "0".
        QCOMPARE(form.ColumnSum(QStringLiteral("missing")), QStringLiteral("0"));
    }

    // Ten thousand two-decimal amounts sum to the exact decimal total.
    void columnSumIsExact()
    {
        // A hundred rows a sheet, so the loop ends with 100 sheets.
        FixtureDocument fixture = multiRowDocument(100, true);
        MultiRowForm &form = rowForm(fixture);
        BaseElement &amount = fixture.element(kPage, QStringLiteral("amount"));
        for (int row = 1; row <= 10000; ++row) {
            // A sheet is added when the row passes the rows the current sheets hold, so sheetOfRow
            // can place it.
            if (row > form.sheetCount() * 100)
                form.AddSheet(true);
            amount.SetValue(form.sheetOfRow(row), row, QStringLiteral("0.07"));
        }
        // 10000 × 0.07 = 700 exactly. Adding 0.07 in binary floating point 10000 times would drift
        // from this.
        QCOMPARE(form.ColumnSum(QStringLiteral("amount")), QStringLiteral("700"));
    }

    // The first list form with the key page answers, even with a negative sum.
    void keyedColumnSum()
    {
        FixtureForm other
            = multiRowForm(QStringLiteral("form_o"), QStringLiteral("page_o"), 3, false);
        // form_o is listed second, so the sum for page_r must come from form_r.
        FixtureDocument fixture({ multiRowForm(QStringLiteral("form_r"), kPage, 3, false), other });
        MultiRowForm &form = rowForm(fixture);
        BaseElement &name = fixture.element(kPage, QStringLiteral("name"));
        BaseElement &amount = fixture.element(kPage, QStringLiteral("amount"));
        const QList<QPair<QString, QString>> rows { { "A", "-10.5" }, { "B", "4" },
            { "A", "2.25" } };
        for (int i = 0; i < rows.size(); ++i) {
            name.SetValue(form.sheetOfRow(i + 1), i + 1, rows.at(i).first);
            amount.SetValue(form.sheetOfRow(i + 1), i + 1, rows.at(i).second);
        }
        // Rows keyed "A" give -10.5 + 2.25 = -8.25. Row "B" is left out.
        QCOMPARE(fixture->KeyedColumnSum(QStringLiteral("@page_r.name"),
                     QStringLiteral("@page_r.amount"), QStringLiteral("A")),
            QStringLiteral("-8.25"));
        // A key that matches no row sums to "0".
        QCOMPARE(fixture->KeyedColumnSum(QStringLiteral("@page_r.name"),
                     QStringLiteral("@page_r.amount"), QStringLiteral("C")),
            QStringLiteral("0"));
        // A page that no list form has also gives "0".
        QCOMPARE(fixture->KeyedColumnSum(QStringLiteral("@page_x.name"),
                     QStringLiteral("@page_x.amount"), QStringLiteral("A")),
            QStringLiteral("0"));
    }
};

ORVA_REGISTER_TEST(TestSheets)
#include "tst_sheets.moc"
