/*
 * Tests RecordTable, the id-keyed store behind the rows of list forms, both directly and through a
 * MultiRowForm fixture. keyedAccess walks the API by hand with small worked ids. Two randomized
 * tests with fixed seeds replay hundreds of operations. The first compares ids, values and the
 * changed-since query against a std::map model at every step; the second compares kept column sums
 * with a fresh recomputation and the table's own check. Data-driven cases set when a record counts
 * as empty. A fixture case shows rows inserted out of order staying on the sheet that their id
 * falls in.
 */
#include "document/baseelement.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "document/recordtable.h"

#include "docfixture.h"
#include "testregistry.h"

#include <QRandomGenerator>
#include <QTest>

#include <limits>
#include <map>
#include <vector>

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
        // Columns are numbered from 1 in the order they are added.
        QCOMPARE(table.addColumn(), 1);
        QCOMPARE(table.addColumn(), 2);
        // The duplicate 2 is still accepted, yet ids stay unique and sorted: {2, 5, 9}.
        for (const int id : { 5, 2, 9, 2 })
            QVERIFY(table.insert(id));
        // Id 0 is refused.
        QVERIFY(!table.insert(0));
        QCOMPARE(table.ids(), QList<int>({ 2, 5, 9 }));
        QCOMPARE(table.lastId(), 9);
        QVERIFY(table.setValue(5, 2, QStringLiteral("five")));
        // Setting a value on an id that is not present fails and creates no record.
        QVERIFY(!table.setValue(6, 1, QStringLiteral("none")));
        QCOMPARE(table.value(5, 2), QStringLiteral("five"));
        // An unset column of a present record, or any column of a missing id, reads as a null
        // QString.
        QCOMPARE(table.value(5, 1), QString());
        QCOMPARE(table.value(6, 2), QString());
        // Both ends are inclusive: the range 3..9 gives 5 and 9.
        QCOMPARE(table.idsInRange(3, 9), QList<int>({ 5, 9 }));
        // append uses the last id plus one: 9 + 1 = 10.
        QCOMPARE(table.append(), 10);
        // The range 4..9 removes 5 and 9 and returns the count, 2.
        QCOMPARE(table.removeRange(4, 9), 2);
        QCOMPARE(table.ids(), QList<int>({ 2, 10 }));
        // Ids from 10 upward move by -7, so 10 becomes 3.
        table.shiftIds(10, -7);
        QCOMPARE(table.ids(), QList<int>({ 2, 3 }));
        // renumber closes the gaps, numbering the records 1..n in their current order.
        table.renumber();
        QCOMPARE(table.ids(), QList<int>({ 1, 2 }));
    }

    // Every value stays with its record through inserts between records, removals, id moves
    // and columns added after values were stored, and the records changed since any moment
    // of the current layout are the ones written since: compared step by step with a map.
    void recordsKeepTheirValuesAndChanges()
    {
        RecordTable table;
        table.addColumn();
        struct Row
        {
            std::map<int, QString> values; // by column
            // Compared strictly with each moment: a record whose last write is at the moment's
            // count does not count as changed since then.
            std::uint64_t changedAt = 0; // the write count after its last change
        };
        std::map<int, Row> model; // by id
        // Each entry is the write count after a step. The list is cleared when the layout counter
        // moves, so changed-since is asked only within one layout.
        std::vector<std::uint64_t> moments; // write counts taken under the current layout
        std::uint64_t layout = table.layout();
        int columns = 1;
        QRandomGenerator random(7);
        // Checks the sorted ids. It checks every value, including column columns+1, which may
        // still be unwritten and must read empty. For every kept moment, it checks that
        // forEachChangedSince reports exactly the ids the model marks as written after it.
        const auto verify = [&](int step) {
            const QString where = QStringLiteral("step %1").arg(step);
            QList<int> ids;
            for (const auto &entry : model)
                ids.append(entry.first);
            QCOMPARE(table.ids(), ids);
            for (const auto &[id, row] : model) {
                for (int column = 1; column <= columns + 1; ++column) {
                    const auto found = row.values.find(column);
                    QVERIFY2(table.value(id, column)
                            == (found == row.values.end() ? QString() : found->second),
                        qPrintable(where + QStringLiteral(", id %1, column %2").arg(id).arg(column)));
                }
            }
            for (const std::uint64_t since : moments) {
                QList<int> changed;
                table.forEachChangedSince(
                    1, std::numeric_limits<int>::max(), since, [&](int id) { changed.append(id); });
                QList<int> expected;
                for (const auto &[id, row] : model) {
                    if (row.changedAt > since)
                        expected.append(id);
                }
                QVERIFY2(changed == expected,
                    qPrintable(where + QStringLiteral(", changed since %1").arg(since)));
            }
        };
        // Actions 0-2 insert, 3-5 set a value, 6 removes, 7 removes a range, 8 shifts ids, and 9
        // adds a column on every fifth step. The seed 7 makes each run identical.
        for (int step = 0; step < 400; ++step) {
            const int action = int(random.bounded(10));
            // Ids 1..15, because the upper bound of bounded is exclusive.
            const int id = int(random.bounded(1, 16));
            if (action < 3) {
                if (!model.count(id)) {
                    table.insert(id);
                    // An insert counts as a change of the new record at the write count it leaves.
                    model[id].changedAt = table.writeCount();
                }
            } else if (action < 6 && model.count(id)) {
                // Columns run up to one past the highest used so far. The test expects setValue to
                // accept that column even before addColumn has made it.
                const int column = int(random.bounded(1, columns + 2));
                const QString value = QString::number(step);
                QVERIFY(table.setValue(id, column, value));
                model[id].values[column] = value;
                model[id].changedAt = table.writeCount();
                columns = std::max(columns, column);
            } else if (action == 6) {
                table.remove(id);
                model.erase(id);
            } else if (action == 7) {
                table.removeRange(id, id + 3);
                // Inclusive bounds to match removeRange: for id 4, ids 4..7 go.
                model.erase(model.lower_bound(id), model.upper_bound(id + 3));
            } else if (action == 8 && (model.empty() || model.rbegin()->first < 60)) {
                table.shiftIds(id, 5);
                std::map<int, Row> moved;
                for (auto &[key, row] : model)
                    moved[key >= id ? key + 5 : key] = std::move(row);
                model = std::move(moved);
            } else if (action == 9 && step % 5 == 0) {
                // addColumn returns the new column's number, which may exceed the highest column
                // written so far.
                columns = std::max(columns, table.addColumn());
            }
            if (table.layout() != layout) {
                layout = table.layout();
                moments.clear();
            }
            // The last dozen moments: the ones an edit asks about and some further back.
            moments.push_back(table.writeCount());
            if (moments.size() > 12)
                moments.erase(moments.begin());
            verify(step);
            // Stops at the first failing step, so the report names it.
            if (QTest::currentTestFailed())
                return;
        }
        table.renumber();
        std::map<int, Row> renumbered;
        for (auto &entry : model)
            renumbered[int(renumbered.size()) + 1] = std::move(entry.second);
        model = std::move(renumbered);
        moments.clear();
        verify(-1);
    }

    void emptiness_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("zeroIsEmpty");
        QTest::addColumn<bool>("empty");
        // Column 2 is passed as the column to skip, so only column 1 decides emptiness. The "line
        // number skipped" row shows that a value in column 2 does not count.
        QTest::newRow("nothing") << QStringList({ "", "" }) << true << true;
        // A date made only of its separators counts as empty.
        QTest::newRow("date mask") << QStringList({ "  .  .    ", "" }) << false << true;
        // The same "0" is empty or filled depending on zeroIsEmpty.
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
        // A list form with three rows a sheet and addsheet off; with the two AddSheet calls it has
        // three sheets.
        FixtureDocument fixture(
            { multiRowForm(QStringLiteral("form_r"), QStringLiteral("page_r"), 3, false) });
        auto &form = dynamic_cast<MultiRowForm &>(fixture.form(QStringLiteral("form_r")));
        form.AddSheet(false);
        form.AddSheet(false);
        RecordTable &rows = *form.rowsetTable();
        BaseElement &amount = fixture.element(QStringLiteral("page_r"), QStringLiteral("amount"));
        // Inserted out of order with gaps. With three rows a sheet, ids 2, 5 and 8 fall on sheets
        // 1, 2 and 3.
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
        amount.SetValue(2, 6, QStringLiteral("6"));
        QCOMPARE(form.sheetOfRow(rows.idsInRange(4, 6).last()), 2);
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 2), QStringLiteral("11"));
        // Deleting sheet 1 drops id 2. The former sheets 2 and 3 become 1 and 2 and keep their
        // sums, 11 and 8.
        form.DeleteSheet(1);
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 1), QStringLiteral("11"));
        QCOMPARE(page.ColumnSum(QStringLiteral("amount"), 2), QStringLiteral("8"));
    }

    // Kept column sums follow every store, deletion, renumbering and emptying exactly as a
    // fresh sum of the values would, whatever the spelling or size of the values.
    void keptColumnSumsFollowEveryChange_data()
    {
        QTest::addColumn<QStringList>("values");
        // Each row is a pool of values that the steps below draw from at random.
        QTest::newRow("two-decimal amounts") << QStringList { "12.34", "0.01", "-5.5", "100" };
        QTest::newRow("spellings and non-numbers")
            << QStringList { "1,5", " 2 ", "x", "", "-0", "007.250", ".5", "  .  .    " };
        // Values with too many digits, or too fine a fraction, for a kept sum must still agree
        // with a fresh sum.
        QTest::newRow("too large or too fine for a kept sum")
            << QStringList { "1", "123456789012345678901234567890123456",
                   "0.0000000000000000001", "2.5" };
    }

    void keptColumnSumsFollowEveryChange()
    {
        QFETCH(QStringList, values);
        // Sums are taken over groups of four consecutive ids.
        constexpr int kGroupRows = 4;
        RecordTable table;
        table.addColumn();
        const int column = table.addColumn();
        QRandomGenerator random(29);
        const auto verify = [&](int step) {
            // Checks one group past the one holding the last id, so a sum left behind beyond the
            // records is caught.
            for (int group = 0; group <= table.lastId() / kGroupRows + 1; ++group) {
                QCOMPARE(table.columnSum(column, kGroupRows, group),
                    table.freshColumnSum(column, kGroupRows, group));
            }
            QString detail;
            // verifyColumnSums fills detail on failure, and the step number is added to the
            // message.
            QVERIFY2(table.verifyColumnSums(&detail), qPrintable(QString::number(step) + detail));
        };
        for (int step = 0; step < 600; ++step) {
            const int action = int(random.bounded(20));
            // Setting a value is most likely, and is forced on an empty table so that remove
            // always has an id to pick. Records are appended only below 30.
            if (action < 14 || table.isEmpty()) {
                if (table.recordCount() < 30)
                    table.append();
                const QList<int> ids = table.ids();
                const int id = ids.at(int(random.bounded(qsizetype(ids.size()))));
                table.setValue(id, column, values.at(int(random.bounded(qsizetype(values.size())))));
            } else if (action < 16) {
                const QList<int> ids = table.ids();
                table.remove(ids.at(int(random.bounded(qsizetype(ids.size())))));
            } else if (action < 17) {
                table.renumber();
            } else if (action < 18) {
                // Moves the last record up by 3, leaving a gap of 3 before it.
                table.shiftIds(table.lastId(), 3);
            } else if (action < 19) {
                // Leaves a gap of one id before the new record.
                table.insert(table.lastId() + 2);
            } else if (random.bounded(10) == 0) {
                table.clear();
            }
            if (step % 7 == 0)
                verify(step);
        }
        // A final check after the last step, which the every-seventh-step check may miss.
        verify(600);
    }
};

ORVA_REGISTER_TEST(TestRecordTable)
#include "tst_recordtable.moc"
