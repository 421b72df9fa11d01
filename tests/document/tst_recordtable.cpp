#include "document/baseelement.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "document/recordtable.h"

#include "docfixture.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

// The record tables of list forms: records keyed by id whatever order or gaps they arrive in.
class TestRecordTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyedAccess()
    {
        RecordTable table;
        QCOMPARE(table.addColumn(), 1);
        QCOMPARE(table.addColumn(), 2);
        for (const int id : { 5, 2, 9, 2 })
            QVERIFY(table.insert(id));
        QVERIFY(!table.insert(0));
        QCOMPARE(table.ids(), QList<int>({ 2, 5, 9 }));
        QCOMPARE(table.lastId(), 9);
        QVERIFY(table.setValue(5, 2, QStringLiteral("five")));
        QVERIFY(!table.setValue(6, 1, QStringLiteral("none")));
        QCOMPARE(table.value(5, 2), QStringLiteral("five"));
        QCOMPARE(table.value(5, 1), QString());
        QCOMPARE(table.value(6, 2), QString());
        QCOMPARE(table.idsInRange(3, 9), QList<int>({ 5, 9 }));
        QCOMPARE(table.append(), 10);
        QCOMPARE(table.removeRange(4, 9), 2);
        QCOMPARE(table.ids(), QList<int>({ 2, 10 }));
        table.shiftIds(10, -7);
        QCOMPARE(table.ids(), QList<int>({ 2, 3 }));
        table.renumber();
        QCOMPARE(table.ids(), QList<int>({ 1, 2 }));
    }

    void emptiness_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("zeroIsEmpty");
        QTest::addColumn<bool>("empty");
        QTest::newRow("nothing") << QStringList({ "", "" }) << true << true;
        QTest::newRow("date mask") << QStringList({ "  .  .    ", "" }) << false << true;
        QTest::newRow("zero counted empty") << QStringList({ "0", "" }) << true << true;
        QTest::newRow("zero counted") << QStringList({ "0", "" }) << false << false;
        QTest::newRow("line number skipped") << QStringList({ "", "7" }) << false << true;
    }
    void emptiness()
    {
        QFETCH(QStringList, values);
        QFETCH(bool, zeroIsEmpty);
        QFETCH(bool, empty);
        RecordTable table;
        table.addColumn();
        table.addColumn();
        table.insert(1);
        table.setValue(1, 1, values.at(0));
        table.setValue(1, 2, values.at(1));
        QCOMPARE(table.isRecordEmpty(1, { 2 }, zeroIsEmpty), empty);
    }

    // Rows that arrive out of order and with gaps, as from a file, stay in their sheets.
    void sparseRowsStayInTheirSheets()
    {
        FixtureDocument fixture(
            { multiRowForm(QStringLiteral("form_r"), QStringLiteral("page_r"), 3, false) });
        auto &form = dynamic_cast<MultiRowForm &>(fixture.form(QStringLiteral("form_r")));
        form.AddSheet(false);
        form.AddSheet(false);
        RecordTable &rows = *form.rowsetTable();
        BaseElement &amount = fixture.element(QStringLiteral("page_r"), QStringLiteral("amount"));
        for (const auto &[id, value] :
            QList<QPair<int, QString>>({ { 8, "8" }, { 2, "2" }, { 5, "5" } })) {
            rows.insert(id);
            rows.setValue(id, amount.column(), value);
        }
        const Page &page = *fixture->FindPage(QStringLiteral("page_r"));
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 1), QStringLiteral("2"));
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 2), QStringLiteral("5"));
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 3), QStringLiteral("8"));
        // A value typed into an empty row of sheet 2 stays on sheet 2.
        amount.SetValue(2, 6, true, QStringLiteral("6"));
        QCOMPARE(form.sheetOfRow(rows.idsInRange(4, 6).last()), 2);
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 2), QStringLiteral("11"));
        form.DeleteSheet(1);
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 1), QStringLiteral("11"));
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 2), QStringLiteral("8"));
    }
};

ORVA_REGISTER_TEST(TestRecordTable)
#include "tst_recordtable.moc"
