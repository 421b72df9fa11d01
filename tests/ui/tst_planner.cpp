/*
 * Tests PageLayoutPlanner on page descriptions built from viewfixture XML helpers. planPage takes
 * a page and a sheet number and returns a PlannedPage: its views (element, row, sheet, rect), the
 * problems found, a tab order of indexes into the views, and a canvas size. The cases check how
 * the rows of a list page are numbered across sheets and placed by slot, how working rows and
 * working cells drop views, and the order of the views. They also check that a cell missing a
 * position is reported, which sheet numbers count as valid, and that working elements stay out of
 * the tab order.
 */
#include "ui/views/pagelayout.h"

#include "document/baseelement.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"

#include "testregistry.h"
#include "viewfixture.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// A list page of 4 rows per sheet: the sheet number before the rows, "name" and "sum" in each
// row, "note" after them; optionally a working row and a working cell shown in some slots.
QByteArray listPage(int workRow, const QList<int> &workSlotsOfW)
{
    // "name" and "sum" sit in every row; the working cell "w" is added only when slots are asked
    // for, so rows with no working slot never contain it.
    QList<QByteArray> cells { cell("string", "name", 10), cell("numeric", "sum", 120) };
    if (!workSlotsOfW.isEmpty())
        cells.append(cell("string", "w", 240, "work=\"1\""));
    // The sheet number is above the rowset (top 10), and the note is below the last row (top 400
    // against 100 + 24 * 3 = 172), so both stay outside the row block.
    return field("numeric", "sheet_no", 10, 10, "page=\"1\"", "length=\"3\"")
        + rowsetXml(cells, 4, workRow, "w", workSlotsOfW) + field("string", "note", 10, 400);
}

// Collects the row of each view whose element has the given tag, in plan order, so the tests can
// compare which rows were laid out and in what sequence.
QList<int> rowsOf(const PlannedPage &plan, const QString &tag)
{
    QList<int> rows;
    for (const PlannedView &view : plan.views) {
        if (view.element->tag() == tag)
            rows.append(view.row);
    }
    return rows;
}

} // namespace

class TestPlanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows are numbered across sheets: sheet s holds rows (s - 1) * 4 + 1 to s * 4.
    void rowBlock_data()
    {
        QTest::addColumn<int>("workRow");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("no working row, sheet 1") << 0 << 1 << QList<int> { 1, 2, 3, 4 };
        QTest::newRow("no working row, sheet 2") << 0 << 2 << QList<int> { 5, 6, 7, 8 };
        // Marking the third row working drops it and the fourth slot as well on every sheet. That
        // leaves rows 1 and 2 on sheet 1 and rows 5 and 6 on sheet 2.
        QTest::newRow("working row 3, sheet 1") << 3 << 1 << QList<int> { 1, 2 };
        QTest::newRow("working row 3, sheet 2") << 3 << 2 << QList<int> { 5, 6 };
        // A working first row leaves no row at all, even on a later sheet.
        QTest::newRow("working row 1 hides all rows") << 1 << 2 << QList<int> {};
    }
    void rowBlock()
    {
        QFETCH(int, workRow);
        QFETCH(int, sheet);
        QFETCH(QList<int>, rows);
        FixtureDocument doc(
            { listForm(QStringLiteral("f"), QStringLiteral("p"), listPage(workRow, {})) });
        auto &form = static_cast<MultiRowForm &>(doc.form(QStringLiteral("f")));
        // A new list form has one sheet, so sheets are added until the requested one exists before
        // planning it.
        while (form.sheetCount() < sheet)
            form.AddSheet(false);
        const PlannedPage plan = PageLayoutPlanner::planPage(*form.pages().first(), sheet);
        QCOMPARE(rowsOf(plan, QStringLiteral("name")), rows);
        QCOMPARE(rowsOf(plan, QStringLiteral("sum")), rows);
        // Each row's cells sit at the position of its slot in the sheet.
        for (const PlannedView &view : plan.views) {
            // Fields outside the row block carry row -1, as the order test shows, so only row
            // cells are checked here.
            if (view.row > 0) {
                QCOMPARE(view.sheet, sheet);
                // rowsetXml puts slot r at top 100 + 24 * r. Row 6 on sheet 2 is the second row of
                // that sheet, so it is expected at 100 + 24 * slotOf(6, 2, 4).
                QCOMPARE(view.rect.top(), 100 + 24 * PageLayoutPlanner::slotOf(view.row, sheet, 4));
            }
        }
        // Every row gives a position for every cell, so the planner has nothing to report.
        QVERIFY(plan.problems.isEmpty());
    }

    void rowBlockStandsAfterTheFormElementsBeforeIt()
    {
        FixtureDocument doc(
            { listForm(QStringLiteral("f"), QStringLiteral("p"), listPage(0, {})) });
        const PlannedPage plan
            = PageLayoutPlanner::planPage(*doc.form(QStringLiteral("f")).pages().first(), 1);
        QStringList order;
        for (const PlannedView &view : plan.views)
            order.append(view.element->tag() + QString::number(view.row));
        // The tag is joined with the row, so "sheet_no-1" is the field sheet_no at row -1. The row
        // block sits between the element before it and the one after it, with each row's cells
        // kept in definition order.
        QCOMPARE(order,
            QStringList({ "sheet_no-1", "name1", "sum1", "name2", "sum2", "name3", "sum3", "name4",
                "sum4", "note-1" }));
    }

    // A working cell shows in the slots whose position is not marked working, counted within
    // its sheet, on every sheet.
    void workingCellBySlot_data()
    {
        // "w" is working in its definition and in slot 2, so on each sheet only slots 1 and 3 show
        // it.
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QList<int>>("rows");
        // "w" is working in its definition (slot 0) and in slot 2.
        QTest::newRow("sheet 1") << 1 << QList<int> { 2, 4 };
        // On sheet 2, slots 0 and 2 hold rows 5 and 7, which are dropped, so 6 and 8 remain.
        QTest::newRow("sheet 2") << 2 << QList<int> { 6, 8 };
        QTest::newRow("sheet 3") << 3 << QList<int> { 10, 12 };
    }
    void workingCellBySlot()
    {
        QFETCH(int, sheet);
        QFETCH(QList<int>, rows);
        FixtureDocument doc(
            { listForm(QStringLiteral("f"), QStringLiteral("p"), listPage(0, { 2 })) });
        auto &form = static_cast<MultiRowForm &>(doc.form(QStringLiteral("f")));
        while (form.sheetCount() < sheet)
            form.AddSheet(false);
        const PlannedPage plan = PageLayoutPlanner::planPage(*form.pages().first(), sheet);
        QCOMPARE(rowsOf(plan, QStringLiteral("w")), rows);
        for (const PlannedView &view : plan.views) {
            // Each row copies the left of the definition, so every shown "w" must keep 240
            // whatever its slot.
            if (view.element->tag() == QLatin1String("w"))
                QCOMPARE(view.rect.left(), 240);
        }
    }

    void cellWithoutAPositionIsLeftOutAndReported()
    {
        // The definition places "late" in the first row only; the other rows omit it.
        QByteArray rowset = "<rowset>\n<row>\n" + cell("string", "name", 10)
            + cell("string", "late", 200) + "</row>\n";
        // Rows 2 and 3 sit at tops 124 and 148 and define only "name".
        for (int r = 1; r < 3; ++r) {
            rowset += "<row><element tag=\"name\"><show left=\"10\" top=\""
                + QByteArray::number(100 + 24 * r) + "\" width=\"100\" height=\"20\"/>"
                + "</element></row>\n";
        }
        rowset += "</rowset>\n";
        FixtureDocument doc({ listForm(QStringLiteral("f"), QStringLiteral("p"),
            field("numeric", "sheet_no", 10, 10, "page=\"1\"", "length=\"3\"") + rowset) });
        const PlannedPage plan
            = PageLayoutPlanner::planPage(*doc.form(QStringLiteral("f")).pages().first(), 1);
        QCOMPARE(rowsOf(plan, QStringLiteral("name")), QList<int>({ 1, 2, 3 }));
        QCOMPARE(rowsOf(plan, QStringLiteral("late")), QList<int>({ 1 }));
        // Two problems are expected, one for each of the two rows that omit "late". The first one
        // must name the cell.
        QCOMPARE(plan.problems.size(), 2);
        QVERIFY(plan.problems.first().contains(QStringLiteral("late")));
    }

    // A simple page has only sheet 1. A list form accepts 1 up to its sheet count, and 0 is
    // refused.
    void sheetRange_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<bool>("valid");
        QTest::newRow("simple page 1") << false << 1 << 1 << true;
        QTest::newRow("simple page 2") << false << 1 << 2 << false;
        QTest::newRow("list sheet 0") << true << 2 << 0 << false;
        QTest::newRow("list last sheet") << true << 2 << 2 << true;
        QTest::newRow("list after the last") << true << 2 << 3 << false;
    }
    void sheetRange()
    {
        QFETCH(bool, list);
        QFETCH(int, sheets);
        QFETCH(int, sheet);
        QFETCH(bool, valid);
        const QByteArray body = field("string", "a", 10, 10);
        FixtureDocument doc(
            { list ? listForm(QStringLiteral("f"), QStringLiteral("p"), listPage(0, {}))
                   : simpleForm(QStringLiteral("f"), QStringLiteral("p"), body) });
        Form &form = doc.form(QStringLiteral("f"));
        // Only a list form has sheets to add; the simple form is planned as it is.
        if (auto *rows = dynamic_cast<MultiRowForm *>(&form)) {
            while (rows->sheetCount() < sheets)
                rows->AddSheet(false);
        }
        QCOMPARE(PageLayoutPlanner::isValidSheet(form, sheet), valid);
        // planForm returns nothing for a sheet that isSheetValid refuses, and something for a
        // valid one.
        QCOMPARE(PageLayoutPlanner::planForm(form, sheet).isEmpty(), !valid);
    }

    void workingElementsHaveNoViewAndTheOrderIsReadingOrder()
    {
        // "right" is declared before "left" on the same top, so the expected tab order proves the
        // views are sorted by position rather than by declaration. The working "hidden" field must
        // be missing from it.
        const QByteArray body = field("string", "right", 300, 10) + field("string", "left", 10, 10)
            + field("string", "hidden", 10, 40, "work=\"1\"") + field("string", "below", 10, 70)
            + "<element type=\"memo\" tag=\"m\" name=\"m\"><check length=\"1\"/><show left=\"10\" "
              "top=\"100\" "
              "width=\"200\" height=\"40\"/></element>\n";
        FixtureDocument doc({ simpleForm(QStringLiteral("f"), QStringLiteral("p"), body) });
        const PlannedPage plan
            = PageLayoutPlanner::planPage(*doc.form(QStringLiteral("f")).pages().first(), 1);
        QStringList tags;
        // tabOrder holds indexes into plan.views, not the views themselves.
        for (int index : plan.tabOrder)
            tags.append(plan.views.at(index).element->tag());
        // The memo is never stored, yet shown.
        QCOMPARE(tags, QStringList({ "left", "right", "below", "m" }));
        QCOMPARE(plan.canvasSize, QSize(1477, 1477));
    }
};

// Registers the class with the project's test registry. The moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
ORVA_REGISTER_TEST(TestPlanner)
#include "tst_planner.moc"
