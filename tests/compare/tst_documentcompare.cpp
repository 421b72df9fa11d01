/*
 * Builds demo VAT and payroll returns in one shared home by importing generated rows and typing
 * values, then checks the comparison of each pair against one expected text. The JSON rendering,
 * rewritten as lines by jsonLines, must match the same text read through textLines, and orva-cli
 * diff must print the same text and JSON with matching exit codes. Other cases cover files the
 * command refuses and a list form without keys compared in memory. The shared home lives from
 * initTestCase to cleanupTestCase, and the _data functions save their files into it.
 */
#include "compare/documentcompare.h"

#include "bulkfill/listcolumns.h"
#include "bulkfill/rowfile.h"
#include "bulkfill/rowimport.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "session/documentsession.h"

#include "clirun.h"
#include "docfixture.h"
#include "invoicerows.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

using namespace orva;
using namespace orva::test;

namespace {

// The demo home every case shares: copying a home is what takes time.
struct DemoHome
{
    // Declared before the store, so the home exists and is copied before the store is built from
    // its path; members are initialised in declaration order.
    TempHome home;
    TStore store { home.path() };
};
// Set by initTestCase and deleted by cleanupTestCase; every helper below dereferences it, so they
// can run only between the two.
DemoHome *demo = nullptr;

struct Edit
{
    // Page and tag find the element through FindElement; value is the text typed into it.
    QString page;
    QString tag;
    QString value;
};

// A demo return of `type` with its list form filled from `rows`, a value of the main form
// typed, saved as `name` in the shared home.
QString demoReturn(const QString &name, const QString &type, const QString &version,
    const QString &listForm, const QByteArray &rows, const QList<Edit> &edits = {})
{
    // A new document of the given type and version, made in the shared store.
    auto session = DocumentSession::create(demo->store, { type, version, {}, {} });
    TDocumentData &document = session->document();
    // With empty rows, the list form stays as the new document has it.
    if (!rows.isEmpty()) {
        const RowFile file = parseRowFile(rows);
        Form &form = listFormOf(document.forms(), listForm);
        // The file's columns are matched to the form's row columns through the installed captions;
        // if nothing is imported, qFatal stops the whole run, because no expectation could hold.
        const ImportReport report = importRows(document, listForm, file,
            mapColumns(file.columns, rowColumns(form), {}, CaptionBook::installed()), {});
        if (!report.imported())
            qFatal("rows of %s not imported", qPrintable(name));
    }
    for (const Edit &edit : edits) {
        BaseElement *element = document.FindElement(edit.page, edit.tag);
        if (!element)
            qFatal("no element %s.%s", qPrintable(edit.page), qPrintable(edit.tag));
        // A missing element also stops the run, rather than letting the case compare an unedited
        // return.
        element->EnterValue(1, -1, edit.value);
    }
    // Changes are flushed before saving; the cases use the value returned by saveAs as the file's
    // path.
    document.FlushChanges();
    return session->saveAs(demo->home.filePath(name));
}

QString vatReturn(const QString &name, const QByteArray &rows, const QList<Edit> &edits = {})
{
    // The VAT return d300.00, version 20, with its invoice register form_300_01 as the list form.
    return demoReturn(name, "d300.00", "20", "form_300_01", rows, edits);
}

QString payroll(const QString &name, const QByteArray &rows)
{
    // The payroll return d200.00, version 12, with one sheet per employee in form_200_01.
    return demoReturn(name, "d200.00", "12", "form_200_01", rows);
}

// The invoices 1..count in the order given (an empty list: 1..count).
QByteArray invoices(const QList<int> &order, const QMap<int, QString> &replaced = {})
{
    // Same columns as the invoice header, but no byte-order mark is written here, unlike
    // invoiceRows.
    QStringList lines { QStringLiteral("nn;inv_no;inv_date;partner;amount;vat") };
    for (int i : order)
        lines << replaced.value(i, invoiceLine(i));
    // Records are joined with CR LF and one more is appended, so the last record ends like the
    // others.
    return lines.join(QLatin1String("\r\n")).toUtf8() + "\r\n";
}

QList<int> upTo(int count)
{
    // upTo(4) gives {1, 2, 3, 4}; zero or less gives an empty list.
    QList<int> list;
    for (int i = 1; i <= count; ++i)
        list << i;
    return list;
}

// The JSON of a comparison written back as the lines of the text, so that both renderings are
// held to one expectation.
QStringList jsonLines(const QByteArray &json)
{
    QStringList lines;
    // Without a "differences" array nothing is read, so the result is empty.
    const QJsonArray list = QJsonDocument::fromJson(json).object().value("differences").toArray();
    // Writes "@sheet:row" and keeps each part only when present: sheet 1, row 3 gives "@1:3", and
    // a sheet alone gives "@2", as on the sheet_no and payroll lines.
    auto place = [](const QJsonValue &value) {
        const QJsonObject object = value.toObject();
        QString text;
        if (!object.value("sheet").isNull())
            text += '@' + QString::number(object.value("sheet").toInt());
        if (!object.value("row").isNull())
            text += ':' + QString::number(object.value("row").toInt());
        return text;
    };
    for (const QJsonValue &value : list) {
        const QJsonObject d = value.toObject();
        const QString kind = d.value("kind").toString();
        // The sign follows the kind: "+ " for added, "- " for removed, "~ " for any other kind.
        QString line = (kind == "added" ? "+ " : kind == "removed" ? "- " : "~ ")
            + d.value("form").toString() + '/' + d.value("page").toString() + '.'
            + d.value("tag").toString();
        // Added shows the place after and removed the place before; a change shows one place if
        // the value stayed put and "before -> after" if it moved, as in "@1:3 -> @1:1".
        if (kind == "added")
            line += place(d.value("after"));
        else if (kind == "removed")
            line += place(d.value("before"));
        else if (place(d.value("before")) == place(d.value("after")))
            line += place(d.value("before"));
        else
            line += place(d.value("before")) + " -> " + place(d.value("after"));
        if (!d.value("key").isNull())
            line += " [" + d.value("key").toString() + ']';
        line += ": ";
        // The old value is quoted unless the difference was added, and the new one unless it was
        // removed; only a change shows both, joined by " -> ".
        if (kind != "added")
            line += '"' + d.value("old").toString() + '"';
        if (kind == "changed")
            line += " -> ";
        if (kind != "removed")
            line += '"' + d.value("new").toString() + '"';
        if (!d.value("delta").isNull())
            line += " (" + d.value("delta").toString() + ')';
        // Totals get a "total " prefix, the same marker textLines adds to lines under the totals
        // heading.
        lines << (d.value("total").toBool() ? "total " : "") + line;
    }
    return lines;
}

// The lines of the text after its headers, totals marked as jsonLines marks them.
QStringList textLines(const QString &text)
{
    QStringList lines;
    bool totals = false;
    // The first non-empty line, the summary, is dropped; skipping empty parts means the trailing
    // newline adds no line.
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts).mid(1)) {
        // The two heading lines only switch the marker and are not kept: "Итоги:" opens the totals
        // and "Значения:" opens the values.
        if (line == QStringLiteral("Итоги:"))
            totals = true;
        else if (line == QStringLiteral("Значения:"))
            totals = false;
        else
            lines << (totals ? "total " : "") + line;
    }
    return lines;
}

} // namespace

// Pairs of demo returns, the second an edit of the first: what the comparison lists, in the
// text and in the JSON, and what orva-cli diff answers.
class TestDocumentCompare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Made once here, so that a single copy of the home serves every case.
        demo = new DemoHome;
        // Text resources are loaded from the bundled home; 1251 is passed to SetLanguage as it
        // stands.
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }
    void cleanupTestCase()
    {
        delete demo;
        demo = nullptr;
    }

    void demoPairs_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("text");

        // Invoices 1..4; the expectations below show their VAT summing to 11 in vat_in, with
        // vat_pay at -11.
        const QString base = vatReturn("base.ovz", invoices(upTo(4)));
        QTest::newRow("the same rows") << base << vatReturn("same.ovz", invoices(upTo(4)))
                                       << "Документы d300.00 версии 20 совпадают\n";

        QMap<int, QString> changed;
        // Invoice 2's VAT goes from 2.25 to 7.75, +5.5 on the row; vat_in becomes 11 + 5.5 = 16.5
        // and vat_pay -16.5, giving 3 differences, 2 of them totals.
        changed.insert(2, invoiceLine(2).replace(";2.25", ";7.75"));
        QTest::newRow("one value changed")
            << base << vatReturn("changed.ovz", invoices(upTo(4), changed))
            << "Документы d300.00 версии 20 различаются: отличий 3, из них итогов 2\n"
               "Итоги:\n"
               "~ form_300_00/page_300_00_02.vat_in: \"11\" -> \"16.5\" (+5.5)\n"
               "~ form_300_00/page_300_00_02.vat_pay: \"-11\" -> \"-16.5\" (-5.5)\n"
               "Значения:\n"
               "~ form_300_01/page_300_01_01.vat@1:2 [inv_no=СФ-2]: \"2.25\" -> \"7.75\" (+5.5)\n";

        // Invoice 5 adds six values with VAT 5.25: 11 + 5.25 = 16.25, and 6 + 2 totals = 8
        // differences.
        QTest::newRow("a row added")
            << base << vatReturn("added.ovz", invoices(upTo(5)))
            << "Документы d300.00 версии 20 различаются: отличий 8, из них итогов 2\n"
               "Итоги:\n"
               "~ form_300_00/page_300_00_02.vat_in: \"11\" -> \"16.25\" (+5.25)\n"
               "~ form_300_00/page_300_00_02.vat_pay: \"-11\" -> \"-16.25\" (-5.25)\n"
               "Значения:\n"
               "+ form_300_01/page_300_01_01.nn@1:5 [inv_no=СФ-5]: \"5\"\n"
               "+ form_300_01/page_300_01_01.inv_no@1:5 [inv_no=СФ-5]: \"СФ-5\"\n"
               "+ form_300_01/page_300_01_01.inv_date@1:5 [inv_no=СФ-5]: \"06.06.2024\"\n"
               "+ form_300_01/page_300_01_01.partner@1:5 [inv_no=СФ-5]: \"100000000005\"\n"
               "+ form_300_01/page_300_01_01.amount@1:5 [inv_no=СФ-5]: \"500.5\" (+500.5)\n"
               "+ form_300_01/page_300_01_01.vat@1:5 [inv_no=СФ-5]: \"5.25\" (+5.25)\n";

        // Dropping invoice 3 removes its six values at its old place @1:3; 11 - 3.25 = 7.75.
        QTest::newRow("a row removed")
            << base << vatReturn("removed.ovz", invoices({ 1, 2, 4 }))
            << "Документы d300.00 версии 20 различаются: отличий 8, из них итогов 2\n"
               "Итоги:\n"
               "~ form_300_00/page_300_00_02.vat_in: \"11\" -> \"7.75\" (-3.25)\n"
               "~ form_300_00/page_300_00_02.vat_pay: \"-11\" -> \"-7.75\" (+3.25)\n"
               "Значения:\n"
               "- form_300_01/page_300_01_01.nn@1:3 [inv_no=СФ-3]: \"3\"\n"
               "- form_300_01/page_300_01_01.inv_no@1:3 [inv_no=СФ-3]: \"СФ-3\"\n"
               "- form_300_01/page_300_01_01.inv_date@1:3 [inv_no=СФ-3]: \"04.04.2024\"\n"
               "- form_300_01/page_300_01_01.partner@1:3 [inv_no=СФ-3]: \"100000000003\"\n"
               "- form_300_01/page_300_01_01.amount@1:3 [inv_no=СФ-3]: \"300.5\" (-300.5)\n"
               "- form_300_01/page_300_01_01.vat@1:3 [inv_no=СФ-3]: \"3.25\" (-3.25)\n";

        // The register is keyed by invoice number: a row in another place is the same row.
        QTest::newRow("a row moved") << base << vatReturn("moved.ovz", invoices({ 3, 1, 2, 4 }))
                                     << "Документы d300.00 версии 20 совпадают\n";

        // Invoice 3 moves to the front and its amount goes from 300.5 to 310.5. Only the amount
        // differs, shown at @1:3 -> @1:1 with +10; the VAT does not change, so no total does
        // either.
        QMap<int, QString> movedChanged;
        movedChanged.insert(3, invoiceLine(3).replace(";300.5;", ";310.5;"));
        QTest::newRow("a row moved and changed")
            << base << vatReturn("movedchanged.ovz", invoices({ 3, 1, 2, 4 }, movedChanged))
            << "Документы d300.00 версии 20 различаются: отличий 1, из них итогов 0\n"
               "Значения:\n"
               "~ form_300_01/page_300_01_01.amount@1:3 -> @1:1 [inv_no=СФ-3]: \"300.5\" -> "
               "\"310.5\" (+10)\n";

        // Sheet 2's sheet_no plus six values each for invoices 5 and 6 make 13, and two totals
        // make 15; VAT is 11 + 5.25 + 6.25 = 22.5.
        QStringList sheetAdded = { "Документы d300.00 версии 20 различаются: отличий 15, из них "
                                   "итогов 2\n"
                                   "Итоги:\n"
                                   "~ form_300_00/page_300_00_02.vat_in: \"11\" -> \"22.5\" "
                                   "(+11.5)\n"
                                   "~ form_300_00/page_300_00_02.vat_pay: \"-11\" -> \"-22.5\" "
                                   "(-11.5)\n"
                                   "Значения:\n"
                                   "+ form_300_01/page_300_01_01.sheet_no@2: \"002\"\n" };
        // These expectations put five rows on a sheet: i = 5 gives sheet 1, row 5, and i = 6 gives
        // sheet 2, row 1.
        for (int i = 5; i <= 6; ++i) {
            const int sheet = i <= 5 ? 1 : 2;
            const int row = i <= 5 ? i : i - 5;
            const QString place = QStringLiteral("@%1:%2 [inv_no=СФ-%3]").arg(sheet).arg(row).arg(i);
            // Fields in the header's order: nn, inv_no, inv_date, partner, amount, vat; amount and
            // vat also show their value as a + delta.
            const QStringList f = invoiceLine(i).split(';');
            sheetAdded << QStringLiteral("+ form_300_01/page_300_01_01.nn%1: \"%2\"\n").arg(place, f[0])
                       << QStringLiteral("+ form_300_01/page_300_01_01.inv_no%1: \"%2\"\n")
                              .arg(place, f[1])
                       << QStringLiteral("+ form_300_01/page_300_01_01.inv_date%1: \"%2\"\n")
                              .arg(place, f[2])
                       << QStringLiteral("+ form_300_01/page_300_01_01.partner%1: \"%2\"\n")
                              .arg(place, f[3])
                       << QStringLiteral("+ form_300_01/page_300_01_01.amount%1: \"%2\" (+%3)\n")
                              .arg(place, f[4], f[4])
                       << QStringLiteral("+ form_300_01/page_300_01_01.vat%1: \"%2\" (+%2)\n")
                              .arg(place, f[5]);
        }
        QTest::newRow("a sheet added")
            << base << vatReturn("sheet.ovz", invoices(upTo(6))) << sheetAdded.join(QString());

        // Typing 1000000.10 into the empty turnover total gives a single difference, a total,
        // shown as 1000000.1 with a delta from empty of +1000000.1.
        QTest::newRow("a total typed")
            << base
            << vatReturn("turnover.ovz", invoices(upTo(4)),
                   { { "page_300_00_02", "turnover", "1000000.10" } })
            << "Документы d300.00 версии 20 различаются: отличий 1, из них итогов 1\n"
               "Итоги:\n"
               "~ form_300_00/page_300_00_02.turnover: \"\" -> \"1000000.1\" (+1000000.1)\n";

        // A form of sheets keyed by the employee's IIN: one employee fewer is his sheet only,
        // not every sheet after it.
        const QString staff = payroll("staff.ovz", employeeRows(3));
        // The payroll header followed by employees 2 and 3 only, with CR LF as for invoices.
        QStringList withoutFirst;
        withoutFirst << QStringLiteral("sheet_no;iin;emp_fio;resident;m_income;m_ipn;m_so")
                     << employeeLine(2) << employeeLine(3);
        // Employee 1's sheet goes as seven values that have a sheet but no row part, keyed by IIN,
        // plus three totals: 10 in all. The later sheets pair by IIN and do not show as changed.
        QTest::newRow("an employee removed")
            << staff
            << payroll("staff2.ovz", withoutFirst.join(QLatin1String("\r\n")).toUtf8() + "\r\n")
            << "Документы d200.00 версии 12 различаются: отличий 10, из них итогов 3\n"
               "Итоги:\n"
               "~ form_200_00/page_200_00_02.ipn_total: \"30006\" -> \"20005\" (-10001)\n"
               "~ form_200_00/page_200_00_02.sn_total: \"13499.09\" -> \"8999.34\" (-4499.75)\n"
               "~ form_200_00/page_200_00_02.so_total: \"15006.75\" -> \"10005.5\" (-5001.25)\n"
               "Значения:\n"
               "- form_200_01/page_200_01_01.sheet_no@1 [iin=870000000001]: \"001\"\n"
               "- form_200_01/page_200_01_01.iin@1 [iin=870000000001]: \"870000000001\"\n"
               "- form_200_01/page_200_01_01.emp_fio@1 [iin=870000000001]: \"Работник 1\"\n"
               "- form_200_01/page_200_01_01.resident@1 [iin=870000000001]: \"1\"\n"
               "- form_200_01/page_200_01_01.m_income@1 [iin=870000000001]: \"100010.5\" "
               "(-100010.5)\n"
               "- form_200_01/page_200_01_01.m_ipn@1 [iin=870000000001]: \"10001\" (-10001)\n"
               "- form_200_01/page_200_01_01.m_so@1 [iin=870000000001]: \"5001.25\" (-5001.25)\n";
    }
    void demoPairs()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, text);
        const DocumentComparison comparison = compareDocumentFiles(demo->store, before, after);
        // Compared line by line, so a failure points at the first line that differs.
        QCOMPARE(comparisonText(comparison).split('\n'), text.split('\n'));
        // The JSON and the text must list the same differences in the same order.
        QCOMPARE(jsonLines(comparisonJson(comparison)), textLines(text));

        const CliResult cli = runOrvaCli({ "--home", demo->home.path(), "diff", before, after });
        // The command exits 0 when the documents are equal and 1 when they differ.
        QCOMPARE(cli.exitCode, comparison.equal() ? 0 : 1);
        QCOMPARE(cli.out, text);
        const CliResult json
            = runOrvaCli({ "--home", demo->home.path(), "diff", before, after, "--json" });
        QCOMPARE(json.exitCode, comparison.equal() ? 0 : 1);
        // The command's --json output must equal the library's JSON byte for byte.
        QCOMPARE(json.out.toUtf8(), comparisonJson(comparison));
    }

    // Files that cannot be compared: a clear message naming what is wrong, exit code 2, and
    // nothing written.
    void unreadable_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("message");

        const QString vat = vatReturn("vat.ovz", invoices(upTo(2)));
        const QString pay = payroll("pay.ovz", employeeRows(1));
        QTest::newRow("different types")
            << QStringList { vat, pay }
            << "Сравниваются документы одного типа и версии: d300.00 версии 20 и d200.00 версии 12";

        // Half the bytes of a valid return.
        const QString damaged = demo->home.filePath("damaged.ovz");
        QByteArray bytes = readFile(vat);
        writeFile(damaged, bytes.left(bytes.size() / 2));
        QTest::newRow("damaged file") << QStringList { vat, damaged } << "damaged.ovz";

        const QString fifo = demo->home.filePath("pipe.ovz");
        // A named pipe has a name but gives nothing to read; if mkfifo fails, QCOMPARE ends the
        // data function here.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QTest::newRow("named pipe") << QStringList { fifo, vat } << "pipe.ovz";
        QTest::newRow("missing file")
            << QStringList { vat, demo->home.filePath("none.ovz") } << "none.ovz";
        // With one file only, the message expected is the command's usage.
        QTest::newRow("one file only") << QStringList { vat } << "diff ФАЙЛ1 ФАЙЛ2";
        // The option diff does not take must be named in the error.
        QTest::newRow("unknown option") << QStringList { vat, vat, "--text" } << "--text";
    }
    void unreadable()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        const CliResult cli = runOrvaCli(QStringList { "--home", demo->home.path(), "diff" } + files);
        // Exit code 2 keeps a refusal apart from the 0 and 1 of a finished comparison.
        QCOMPARE(cli.exitCode, 2);
        QVERIFY2(cli.err.contains(message), qPrintable(cli.err));
        QVERIFY(cli.out.isEmpty());
    }

    // A list form without key columns pairs its rows by position: a row taken out shows as the
    // rows after it changed, and the last one removed. Quotes in a value stay readable.
    void positionalRows()
    {
        FixtureDocument fixture({ multiRowForm("form_rows", "page_rows", 3, true) });
        TDocumentData &before = fixture.document();
        // A second, untouched document of the same type and version, from the fixture's store.
        TDocumentData after(fixture.store(), "t100.00", "1");
        BaseElement &name = fixture.element("page_rows", "name");
        BaseElement *afterName = after.FindElement("page_rows", "name");
        QVERIFY(afterName);
        // Before holds "a" and "b" in rows 1 and 2, after holds only a quoted value in row 1. Row
        // 1 pairs with row 1 and shows as changed; row 2 exists only before, so it shows as
        // removed, its nn "2" included.
        name.SetValue(1, 1, "a");
        name.SetValue(1, 2, "b");
        afterName->SetValue(1, 1, "b \"x\"");
        // Inner quotes are shown escaped with a backslash.
        QCOMPARE(comparisonText(compareDocuments(before, after)).split('\n'),
            QStringLiteral("Документы t100.00 версии 1 различаются: отличий 3, из них итогов 0\n"
                           "Значения:\n"
                           "~ form_rows/page_rows.name@1:1: \"a\" -> \"b \\\"x\\\"\"\n"
                           "- form_rows/page_rows.nn@1:2: \"2\"\n"
                           "- form_rows/page_rows.name@1:2: \"b\"\n")
                .split('\n'));
    }
};

// Registered under the topic "documentcompare", taken from the file name.
ORVA_REGISTER_TEST(TestDocumentCompare)
#include "tst_documentcompare.moc"
