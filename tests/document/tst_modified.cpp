/*
 * Checks the document's modified flag using a fixture with three forms: a simple form, a list form
 * with three rows a sheet, and a multi-sheet form. Each data-driven case builds the fixture, fills
 * it with fill and clears the flag. The no-change cases first write the document to bytes. Each
 * case then attaches a listener and applies one named change or non-change, so the flag and the
 * listener reflect only that step. Reading a document back, a successful save and a failed save
 * are checked on the same filled document. Only the successful save is expected to clear the flag
 * and to call the listener, with false.
 */
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "document/saxdocumentreader.h"
#include "foundation/guid.h"
#include "foundation/orvaerror.h"

#include "docfixture.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Page names shared by forms(), the helpers and the tests, because the fixture looks up an element
// by page name plus tag.
const QString kSimplePage = QStringLiteral("page_a");
const QString kRowPage = QStringLiteral("page_r");
const QString kSheetPage = QStringLiteral("page_s");

// A simple form, a multi-row form (3 rows a sheet) and a multi-sheet form.
QList<FixtureForm> forms()
{
    // The third element carries work="1". The "work field" case of noChangeKeepsFlag relies on it:
    // setting that element must not count as a change.
    FixtureForm simple;
    simple.id = QStringLiteral("form_a");
    simple.pages.append({ kSimplePage,
        element("string", "name", {}, "length=\"20\"")
            + element("numeric", "total", {}, "length=\"10\"")
            + element("string", "note", "work=\"1\"", "length=\"20\""),
        {} });
    // The multi-row form has three rows a sheet, and the true turns on its addsheet setting, as in
    // multiRowDocument of the sheets tests.
    return { simple, multiRowForm(QStringLiteral("form_r"), kRowPage, 3, true),
        multiSheetForm(QStringLiteral("form_s"), kSheetPage) };
}

MultiRowForm &rowForm(FixtureDocument &fixture)
{
    // A reference dynamic_cast throws std::bad_cast if form_r is not a MultiRowForm, so a wrong
    // fixture fails at once.
    return dynamic_cast<MultiRowForm &>(fixture.form(QStringLiteral("form_r")));
}

MultiSheetForm &sheetForm(FixtureDocument &fixture)
{
    return dynamic_cast<MultiSheetForm &>(fixture.form(QStringLiteral("form_s")));
}

// A document holding a value of every kind, saved and cleared.
void fill(FixtureDocument &fixture)
{
    // SetValue takes sheet, row and value. Row -1 addresses a form-level value, while the list
    // cells below use row numbers.
    fixture.element(kSimplePage, QStringLiteral("name")).SetValue(1, -1, QStringLiteral("x"));
    // Only rows 1 and 2 get names. "value below the last row" writes row 3, and "reading values"
    // expects it to read empty.
    fixture.element(kRowPage, QStringLiteral("name")).SetValue(1, 1, QStringLiteral("r1"));
    fixture.element(kRowPage, QStringLiteral("name")).SetValue(1, 2, QStringLiteral("r2"));
    fixture.element(kSheetPage, QStringLiteral("fio")).SetValue(1, -1, QStringLiteral("f"));
    // The second sheet gives "delete sheet" something to delete and "multi-sheet value" a sheet 2
    // to write into.
    sheetForm(fixture).AddSheet();
}

// Applies the change named `change` to a filled document.
void applyChange(FixtureDocument &fixture, const QString &change)
{
    // Each name matches a row of changeSetsFlag_data. Any other name fails the test rather than
    // passing with nothing changed.
    if (change == QLatin1String("simple value"))
        fixture.element(kSimplePage, QStringLiteral("name")).SetValue(1, -1, "y");
    else if (change == QLatin1String("simple value cleared"))
        fixture.element(kSimplePage, QStringLiteral("name")).SetValue(1, -1, {});
    else if (change == QLatin1String("list form-level value"))
        fixture.element(kRowPage, QStringLiteral("hdr")).SetValue(1, -1, "H2");
    else if (change == QLatin1String("list cell"))
        fixture.element(kRowPage, QStringLiteral("amount")).SetValue(1, 1, "5.00");
    else if (change == QLatin1String("value below the last row"))
        fixture.element(kRowPage, QStringLiteral("name")).SetValue(1, 3, "r3");
    else if (change == QLatin1String("multi-sheet value"))
        fixture.element(kSheetPage, QStringLiteral("income")).SetValue(2, -1, "7.00");
    else if (change == QLatin1String("add sheet"))
        rowForm(fixture).AddSheet(true);
    else if (change == QLatin1String("delete sheet"))
        sheetForm(fixture).DeleteSheet(2);
    else if (change == QLatin1String("add multi-sheet sheet"))
        sheetForm(fixture).AddSheet();
    else if (change == QLatin1String("append row"))
        rowForm(fixture).AppendRow();
    else if (change == QLatin1String("delete row"))
        rowForm(fixture).DeleteRow(1);
    else if (change == QLatin1String("new id"))
        fixture->setId(newGuidText());
    else if (change == QLatin1String("marked"))
        fixture->markModified();
    else
        QFAIL(qPrintable(QStringLiteral("unknown change ") + change));
}

// Things that change nothing.
void applyNoChange(FixtureDocument &fixture, const QString &action)
{
    // "x" is the value fill stored, so writing it again must leave the flag as it is.
    if (action == QLatin1String("same simple value")) {
        fixture.element(kSimplePage, QStringLiteral("name")).SetValue(1, -1, "x");
    } else if (action == QLatin1String("same cell value")) {
        fixture.element(kRowPage, QStringLiteral("name")).SetValue(1, 1, "r1");
    } else if (action == QLatin1String("work field")) {
        // Not written to the file.
        fixture.element(kSimplePage, QStringLiteral("note")).SetValue(1, -1, "w");
        // Reading the value back shows the write was stored, so the unchanged flag is not
        // explained by a dropped write.
        QCOMPARE(fixture.element(kSimplePage, QStringLiteral("note")).GetValue(1, -1), "w");
    } else if (action == QLatin1String("same id")) {
        // Setting the id it already has.
        fixture->setId(fixture->GetId());
    } else if (action == QLatin1String("reading values")) {
        const BaseElement &cell = fixture.element(kRowPage, QStringLiteral("name"));
        // Reads only: a stored cell, the empty row 3, a column sum ("0" for an empty amount
        // column), a sheet test and a row count. None of them may mark the document.
        QCOMPARE(cell.GetValue(1, 1), QStringLiteral("r1"));
        QCOMPARE(cell.GetValue(1, 3), QString());
        QCOMPARE(rowForm(fixture).ColumnSum(QStringLiteral("amount")), QStringLiteral("0"));
        QVERIFY(!sheetForm(fixture).IsSheetEmpty(1, true));
        rowForm(fixture).CountFilledRows();
    } else if (action == QLatin1String("delete a missing row")) {
        // Row 99 does not exist in the three-row list, so deleting it removes nothing.
        rowForm(fixture).DeleteRow(99);
    } else if (action == QLatin1String("written to bytes")) {
        // The same write as in noChangeKeepsFlag before the flag was cleared. It asks for the same
        // id again, so nothing changes.
        TDocumentWriter(fixture.document(), IdRenewal::OnChange).toBytes();
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
    }
}

} // namespace

// The document's modified flag: what sets it, what does not, and that only a successful save
// clears it.
class TestModified : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshDocumentIsUnmodified()
    {
        FixtureDocument fixture(forms());
        // Building a document from its forms does not count as a change.
        QVERIFY(!fixture->isModified());
    }

    void changeSetsFlag_data()
    {
        // One case per change name that applyChange knows.
        QTest::addColumn<QString>("change");
        for (const char *change :
            { "simple value", "simple value cleared", "list form-level value", "list cell",
                "value below the last row", "multi-sheet value", "add sheet", "delete sheet",
                "add multi-sheet sheet", "append row", "delete row", "new id", "marked" })
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void changeSetsFlag()
    {
        QFETCH(QString, change);
        FixtureDocument fixture(forms());
        fill(fixture);
        // Cleared after fill, so that only the change under test can set the flag.
        fixture->clearModified();
        QList<bool> flips;
        // The listener records every call with its new flag value.
        fixture->setModifiedListener([&](bool modified) { flips.append(modified); });
        applyChange(fixture, change);
        QVERIFY(fixture->isModified());
        // A second change does not flip it again.
        fixture->markModified();
        // Exactly one true: the listener is called when the flag turns on, not when it is set
        // again while already on.
        QCOMPARE(flips, QList<bool>({ true }));
    }

    void noChangeKeepsFlag_data()
    {
        QTest::addColumn<QString>("action");
        // One case per action name that applyNoChange knows.
        for (const char *action : { "same simple value", "same cell value", "work field", "same id",
                 "reading values", "delete a missing row", "written to bytes" })
            QTest::newRow(action) << QString::fromLatin1(action);
    }
    void noChangeKeepsFlag()
    {
        QFETCH(QString, action);
        FixtureDocument fixture(forms());
        fill(fixture);
        // Bytes written once give the id they call for, so writing them again changes nothing.
        TDocumentWriter(fixture.document(), IdRenewal::OnChange).toBytes();
        // Cleared after that write, so any id the write renewed is already in place.
        fixture->clearModified();
        bool called = false;
        // Any call at all, whatever its value, fails the case.
        fixture->setModifiedListener([&](bool) { called = true; });
        applyNoChange(fixture, action);
        QVERIFY(!fixture->isModified());
        QVERIFY(!called);
    }

    // A read document is unmodified, even when its checksum failed and it got a new id.
    void loadingIsNoChange_data()
    {
        // Each case reads back bytes written from the filled fixture. The second case also alters
        // the stored checksum first.
        QTest::addColumn<bool>("damageChecksum");
        QTest::newRow("checksum matches") << false;
        QTest::newRow("checksum differs, new id") << true;
    }
    void loadingIsNoChange()
    {
        QFETCH(bool, damageChecksum);
        FixtureDocument fixture(forms());
        fill(fixture);
        QByteArray bytes = TDocumentWriter(fixture.document(), IdRenewal::OnChange).toBytes();
        if (damageChecksum) {
            const QByteArray crc = "crc=\"";
            // Points just past the opening quote of the crc attribute. Inserting "1" there changes
            // the stored checksum without breaking the surrounding markup; for example, crc="abc"
            // becomes crc="1abc".
            const qsizetype at = bytes.indexOf(crc) + crc.size();
            bytes.insert(at, "1");
        }
        auto read = ReadDocumentBytes(fixture.store(), bytes, QStringLiteral("mem"));
        QVERIFY(read);
        // The read document gets a different id exactly when its checksum did not match.
        QCOMPARE(read->GetId() != fixture->GetId(), damageChecksum);
        QVERIFY(!read->isModified());
        // Row 2 of the list reads back as fill wrote it, so the read did load the values.
        QCOMPARE(read->FindElement(kRowPage, QStringLiteral("name"))->GetValue(1, 2),
            QStringLiteral("r2"));
    }

    void saveClearsFlag()
    {
        FixtureDocument fixture(forms());
        fill(fixture);
        // No clearModified here: fill alone has set the flag.
        QVERIFY(fixture->isModified());
        QList<bool> flips;
        fixture->setModifiedListener([&](bool modified) { flips.append(modified); });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.ovz"));
        // Writes into a fresh temporary directory, so the save is expected to succeed.
        TDocumentWriter(fixture.document(), IdRenewal::OnChange).SaveToFile(path);
        QVERIFY(!fixture->isModified());
        // A successful save clears the flag and calls the listener once, with false.
        QCOMPARE(flips, QList<bool>({ false }));
        // The id the save renewed is not a change of its own; saving again keeps it.
        const QString id = fixture->GetId();
        TDocumentWriter(fixture.document(), IdRenewal::OnChange).SaveToFile(path);
        QCOMPARE(fixture->GetId(), id);
        QVERIFY(!fixture->isModified());
        QCOMPARE(flips, QList<bool>({ false }));
    }

    // A save that throws must leave the flag set and must not call the listener.
    void failedSaveKeepsFlag()
    {
        FixtureDocument fixture(forms());
        fill(fixture);
        QTemporaryDir dir;
        // A path under a regular file fails whatever rights the test has.
        const QString blocker = dir.filePath(QStringLiteral("file"));
        writeFile(blocker, "x");
        // The parent of this path is a regular file, so no directory can be made there and the
        // save throws OrvaError.
        const QString path = blocker + QStringLiteral("/doc.ovz");
        bool called = false;
        fixture->setModifiedListener([&](bool) { called = true; });
        QVERIFY_THROWS_EXCEPTION(
            OrvaError, TDocumentWriter(fixture.document(), IdRenewal::OnChange).SaveToFile(path));
        QVERIFY(fixture->isModified());
        QVERIFY(!called);
    }
};

ORVA_REGISTER_TEST(TestModified)
#include "tst_modified.moc"
