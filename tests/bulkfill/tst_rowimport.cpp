/*
 * Tests importRows, mapColumns and exportRows against the two demo list forms in kLists: the VAT
 * return's invoice register, a form of rows, and the payroll return's employees, a form of sheets.
 * Every in-process test opens new documents through ListDocument on the one DemoHome store made in
 * initTestCase, and imports bytes parsed by parseRowFile and mapped through the installed
 * CaptionBook. Results are judged by exports, checksums, sheet counts, the modified flag and the
 * main form's total. The two orva-cli tests run only when ORVA_CLI is set, and each uses its own
 * TempHome.
 */
#include "bulkfill/rowimport.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "document/multirowform.h"
#include "document/recordtable.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "session/documentsession.h"

#include "clirun.h"
#include "invoicerows.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

using namespace orva;
using namespace orva::test;

namespace {

const QString kRegister = QStringLiteral("form_300_01");
const QString kEmployees = QStringLiteral("form_200_01");
// The demo home every test of this file shares: copying a home is what takes time.
struct DemoHome
{
    // Declared before store on purpose: members are built in declaration order, so the store is
    // made from an existing home's path.
    TempHome home;
    TStore store { home.path() };
};
// Created in initTestCase and deleted in cleanupTestCase; ListDocument dereferences it, so
// documents can only be made between the two.
DemoHome *demo = nullptr;

// The demo list forms: the VAT return's register of invoices (a form of rows) and the payroll
// return's employees (a form of sheets, one per employee).
struct DemoList
{
    QString type;
    QString version;
    QString formId;
    QByteArray (*rows)(int count, const QMap<int, QString> &replaced);
    QString (*line)(int i);
    // The main form's total that follows the list, and the column of the list it sums.
    QString totalPage;
    QString totalTag;
    QString summedTag;
};

// The register's vat column is summed into vat_in, and the employees' m_ipn into ipn_total.
const DemoList kLists[] = {
    { "d300.00", "20", kRegister, invoiceRows, invoiceLine, "page_300_00_02", "vat_in", "vat" },
    { "d200.00", "12", kEmployees, employeeRows, employeeLine, "page_200_00_02", "ipn_total",
        "m_ipn" },
};

// An unknown form id ends the whole run through qFatal.
const DemoList &demoList(const QString &formId)
{
    for (const DemoList &list : kLists) {
        if (list.formId == formId)
            return list;
    }
    // qFatal does not return, so the function never ends without a list.
    qFatal("no demo list %s", qPrintable(formId));
}

// A new document of the demo home with one of its list forms at hand.
class ListDocument
{
public:
    // By default this is the VAT register; each object starts a new document of the list's type
    // and version in the shared store.
    explicit ListDocument(const DemoList &list = kLists[0])
        : m_list(list)
        , m_session(DocumentSession::create(demo->store, { list.type, list.version, {}, {} }))
    {
    }
    TDocumentData &document() { return m_session->document(); }
    DocumentSession &session() { return *m_session; }
    Form &list() { return listFormOf(document().forms(), m_list.formId); }
    // The same form seen as a MultiRowForm, for calls such as AppendRow.
    MultiRowForm &form() { return rowFormOf(document().forms(), m_list.formId); }
    // The row to enter a typed value at: row 1, or in a form of sheets the first sheet's.
    int firstRow() { return list().kind() == FormKind::MultiSheet ? -1 : 1; }
    // Reads the main form's total element, which the import recalculates.
    QString total()
    {
        return document().FindElement(m_list.totalPage, m_list.totalTag)->GetValue(1, -1);
    }

    // Parses with format detection and maps the file's columns to the list's row columns, taking
    // any COLUMN=TAG entries in map into account. append false replaces the list's rows; true adds
    // after the last filled row.
    ImportReport import(const QByteArray &bytes, const QStringList &map = {}, bool append = false)
    {
        const RowFile file = parseRowFile(bytes);
        ImportOptions options;
        options.append = append;
        return importRows(document(), m_list.formId, file,
            mapColumns(file.columns, rowColumns(list()), map, CaptionBook::installed()), options);
    }
    QByteArray exported(RowFileFormat format = RowFileFormat::Csv)
    {
        // Exports every row column with default names, so byte comparisons of two exports show any
        // change in the rows.
        return exportRows(list(), exportColumns(rowColumns(list()), {}), format);
    }

private:
    // A reference into kLists, which lives for the whole program.
    const DemoList &m_list;
    std::unique_ptr<DocumentSession> m_session;
};
using VatReturn = ListDocument;

// Finds a row column by tag, and stops the run through qFatal if the form has none.
BaseElement &cell(const Form &form, const QString &tag)
{
    for (BaseElement *element : rowColumns(form)) {
        if (element->tag() == tag)
            return *element;
    }
    qFatal("no cell %s", qPrintable(tag));
}

// Gives one tag per file column, with "-" where the column maps to nothing.
QString mappedTags(const ColumnMapping &mapping)
{
    QStringList tags;
    for (const BaseElement *element : mapping.targets)
        tags << (element ? element->tag() : QStringLiteral("-"));
    return tags.join(u',');
}

CliResult cli(const QString &home, const QStringList &arguments)
{
    return runOrvaCli(QStringList { QStringLiteral("--home"), home } + arguments);
}

} // namespace

// Rows of the demo VAT return's invoice register filled from files: every value as if typed,
// all or nothing, the report's places, the mapping, and the round trip through an export.
class TestRowImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Resource strings are pointed at the bundled home and given language 1251 before any test
    // compares the Russian messages.
    void initTestCase()
    {
        demo = new DemoHome;
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }
    void cleanupTestCase()
    {
        delete demo;
        demo = nullptr;
    }

    // A value imported ends as the same value typed into the same cell (in a form of sheets,
    // the same element of the first sheet): stored alike or refused with the same message.
    void sameAsTyping_data()
    {
        QTest::addColumn<QString>("formId");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("stored");
        QTest::newRow("amount in stored form") << kRegister << "amount"
                                               << "12.50" << true;
        QTest::newRow("amount with comma") << kRegister << "amount"
                                           << "1,5" << true;
        QTest::newRow("amount not a number") << kRegister << "amount"
                                             << "12x.5" << false;
        QTest::newRow("date padded") << kRegister << "inv_date"
                                     << "1.2.2024" << true;
        QTest::newRow("date that does not exist") << kRegister << "inv_date"
                                                  << "31.02.2024" << false;
        QTest::newRow("partner of fixed length padded") << kRegister << "partner"
                                                        << "123" << true;
        QTest::newRow("partner not digits") << kRegister << "partner"
                                            << "12345678901x" << false;
        QTest::newRow("line break in a one-line field") << kRegister << "inv_no"
                                                        << "a\nb" << false;
        QTest::newRow("formula-looking text kept as text")
            << kRegister << "inv_no"
            << "=HYPERLINK(\"http://x\";\"y\")" << true;
        QTest::newRow("text longer than its field")
            << kRegister << "inv_no" << QString(31, u'x') << false;
        QTest::newRow("sheets: IIN padded") << kEmployees << "iin"
                                            << "123" << true;
        QTest::newRow("sheets: IIN not digits") << kEmployees << "iin"
                                                << "12345678901x" << false;
        QTest::newRow("sheets: name with a line break") << kEmployees << "emp_fio"
                                                        << "a\nb" << false;
        QTest::newRow("sheets: formula-looking name kept") << kEmployees << "emp_fio"
                                                           << "=1+2" << true;
        QTest::newRow("sheets: tick") << kEmployees << "resident"
                                      << "0" << true;
        QTest::newRow("sheets: table amount with comma") << kEmployees << "m_income"
                                                         << "1,5" << true;
        QTest::newRow("sheets: table amount not a number") << kEmployees << "m_income"
                                                           << "12x.5" << false;
    }
    void sameAsTyping()
    {
        QFETCH(QString, formId);
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QFETCH(bool, stored);
        ListDocument typed(demoList(formId));
        // A form of rows needs a row appended before typing into row 1; a form of sheets already
        // has its first sheet.
        if (typed.list().kind() == FormKind::MultiRow)
            typed.form().AppendRow();
        // Typing gives the reference result: whether the value is stored, the stored value and the
        // refusal message.
        const ValueEntry entry = cell(typed.list(), tag).EnterValue(1, typed.firstRow(), value);
        QCOMPARE(entry.stored(), stored);

        ListDocument imported(demoList(formId));
        const ImportReport report = imported.import((tag + QStringLiteral(";other\r\n\"")
            + QString(value).replace(u'"', QLatin1String("\"\"")) + QStringLiteral("\";x\r\n"))
                                                        .toUtf8());
        QCOMPARE(report.imported(), stored);
        if (stored) {
            // The import must store the value exactly as typing stored it, for instance "1,5" or a
            // padded date.
            QCOMPARE(cell(imported.list(), tag).GetValue(1, imported.firstRow()), entry.value);
        } else {
            QCOMPARE(report.refusedCount, 1);
            const ImportedCell &refused = report.refused.first();
            QCOMPARE(refused.message, entry.refusal);
            QCOMPARE(refused.line, 2);
            QCOMPARE(refused.position, 1);
            QCOMPARE(refused.tag, tag);
            QCOMPARE(refused.value, value);
        }
    }

    // One refused value anywhere leaves the open document exactly as it was, in both modes and
    // in both kinds of list; the report names every refused cell.
    void refusedFileChangesNothing_data()
    {
        QTest::addColumn<QString>("formId");
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("amountTag"); // spoilt on line 40, the file's column 5
        QTest::addColumn<QString>("amountName");
        QTest::addColumn<QStringList>("line60"); // what is spoilt on line 60: from, to
        QTest::addColumn<QString>("tag60");
        QTest::addColumn<int>("position60");
        QTest::addColumn<int>("sheets"); // with the 7 rows imported first
        // Each pair is from and to: ".2024" becomes ".20x4" to spoil a date, and ";870" becomes
        // ";8x70" to spoil an IIN.
        const QStringList date { ".2024", ".20x4" };
        const QStringList iin { ";870", ";8x70" };
        QTest::newRow("rows, replace") << kRegister << false << "amount"
                                       << "Стоимость без НДС" << date << "inv_date" << 3 << 2;
        QTest::newRow("rows, append") << kRegister << true << "amount"
                                      << "Стоимость без НДС" << date << "inv_date" << 3 << 2;
        QTest::newRow("sheets, replace") << kEmployees << false << "m_income"
                                         << "Доход за месяц" << iin << "iin" << 2 << 7;
        QTest::newRow("sheets, append") << kEmployees << true << "m_income"
                                        << "Доход за месяц" << iin << "iin" << 2 << 7;
    }
    void refusedFileChangesNothing()
    {
        QFETCH(QString, formId);
        QFETCH(bool, append);
        QFETCH(QStringList, line60);
        const DemoList &list = demoList(formId);
        ListDocument doc(list);
        // Seven rows are imported first. Clearing the modified flag makes the later isModified
        // check meaningful, and the checksum, export and total are taken as the picture to compare
        // against.
        QVERIFY(doc.import(list.rows(7, {})).imported());
        doc.document().clearModified();
        const std::uint32_t checksum = computeDocumentChecksum(doc.document());
        const QByteArray before = doc.exported();
        const QString total = doc.total();

        QMap<int, QString> bad;
        bad.insert(40, list.line(39).replace(QLatin1String(".5;"), QLatin1String(".5x;")));
        bad.insert(60, list.line(59).replace(line60.first(), line60.last()));
        // 80 rows with two bad lines: both refusals are reported, in line order, and nothing is
        // imported.
        const ImportReport report = doc.import(list.rows(80, bad), {}, append);
        QVERIFY(!report.imported());
        QCOMPARE(report.refusedCount, 2);
        QCOMPARE(report.refused.at(0).line, 40);
        QCOMPARE(report.refused.at(0).position, 5);
        QTEST(report.refused.at(0).tag, "amountTag");
        QTEST(report.refused.at(0).element, "amountName");
        QCOMPARE(report.refused.at(1).line, 60);
        QTEST(report.refused.at(1).tag, "tag60");
        QTEST(report.refused.at(1).position, "position60");
        // The report text names the refused cell by line, column and tag.
        QVERIFY(report.text().contains(
            QStringLiteral("строка 40, столбец 5 «%1»").arg(report.refused.at(0).tag)));

        // Every measure taken before must be unchanged, whether the import replaced or appended.
        QCOMPARE(doc.exported(), before);
        QCOMPARE(computeDocumentChecksum(doc.document()), checksum);
        QTEST(doc.list().sheetCount(), "sheets");
        QVERIFY(!doc.document().isModified());
        QCOMPARE(doc.total(), total);
    }

    // Replaced or appended after the last filled row (sheet): the rows, the sheets, the line
    // or sheet numbers and the main form's total, recalculated once at the end.
    void appendAddsAfterLastFilledRow_data()
    {
        QTest::addColumn<QString>("formId");
        QTest::addColumn<int>("before"); // rows imported first
        QTest::addColumn<int>("count"); // rows in the file
        QTest::addColumn<bool>("append");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<bool>("ticked"); // the main form includes the list
        QTest::newRow("rows, replace") << kRegister << 7 << 3 << false << 3 << 1 << false;
        QTest::newRow("rows, append") << kRegister << 7 << 3 << true << 10 << 2 << true;
        QTest::newRow("sheets, replace") << kEmployees << 7 << 3 << false << 3 << 3 << true;
        QTest::newRow("sheets, append") << kEmployees << 7 << 3 << true << 10 << 10 << false;
        // A new form's one sheet is empty: the first row fills it.
        QTest::newRow("sheets, append to a new form")
            << kEmployees << 0 << 3 << true << 3 << 3 << false;
        QTest::newRow("sheets, replace by none")
            << kEmployees << 7 << 0 << false << 0 << 1 << false;
    }
    void appendAddsAfterLastFilledRow()
    {
        QFETCH(QString, formId);
        QFETCH(int, before);
        QFETCH(int, count);
        QFETCH(bool, append);
        const DemoList &list = demoList(formId);
        ListDocument doc(list);
        QFETCH(bool, ticked);
        if (before > 0)
            QVERIFY(doc.import(list.rows(before, {})).imported());
        // The list's checkbox is given as page.tag, and setting it to 1 makes the main form
        // include the list.
        if (ticked) {
            const QStringList tick = doc.list().checkbox().split(u'.');
            doc.document().FindElement(tick.first(), tick.last())->SetValue(1, -1, "1");
        }
        const ImportReport report = doc.import(list.rows(count, {}), {}, append);
        QVERIFY2(report.imported(), qPrintable(report.text()));
        // Rows in an appendix the main form leaves out: the report says so.
        QCOMPARE(report.notes.size(), !ticked && count > 0 ? 1 : 0);
        QTEST(doc.list().sheetCount(), "sheets");
        const ExportColumns columns = exportColumns(rowColumns(doc.list()), {});
        const QList<QStringList> rows = rowValues(doc.list(), columns.elements);
        QTEST(int(rows.size()), "rows");
        // The report's lastRow must equal the number of exported rows.
        QCOMPARE(report.lastRow, int(rows.size()));
        // Line (sheet) numbers run on over the appended rows; the last is the file's last.
        if (count > 0) {
            // The first export column is the line or sheet number, rewritten to run on: after 7
            // rows plus 3 appended, the last shows 10. The other fields equal data row count of
            // the file.
            QCOMPARE(rows.last().first().toInt(), int(rows.size()));
            QCOMPARE(rows.last().mid(1), list.line(count).split(u';').mid(1));
        }
        // The total, recalculated once at the end, must equal the sum of the summed column over
        // all exported rows.
        double sum = 0;
        const qsizetype summed = columns.names.indexOf(list.summedTag);
        for (const QStringList &row : rows)
            sum += row.at(summed).toDouble();
        QCOMPARE(doc.total().toDouble(), sum);
    }

    void mapsColumns_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("map");
        QTest::addColumn<QString>("tags"); // per column; "-" ignored
        QTest::addColumn<QString>("error"); // part of the refusal; empty when it maps
        // Tags match without regard to case ("VAT" maps to vat), and an unknown header such as
        // "other" is ignored.
        QTest::newRow("tags") << "inv_no;VAT;other" << QStringList {} << "inv_no,vat,-"
                              << "";
        QTest::newRow("captions in either language, case and blanks aside")
            << "  номер   СЧЕТА-фактуры;ҚҚС-сыз құны" << QStringList {} << "inv_no,amount"
            << "";
        // The "№" column is the form's own line number and is ignored on import.
        QTest::newRow("line numbers are the form's") << "№;vat" << QStringList {} << "-,vat"
                                                     << "";
        // Map entries name a column by header or by 1-based number ("2=inv_no" maps x), and an
        // empty tag makes a column ignored.
        QTest::newRow("map by name and number, empty tag ignores")
            << "Сумма;x;vat" << QStringList { "Сумма=amount", "2=inv_no", "vat=" }
            << "amount,inv_no,-"
            << "";
        // A tag and a caption naming the same element are refused as two columns for one element.
        QTest::newRow("two columns for one element")
            << "amount;Стоимость без НДС" << QStringList {} << ""
            << "одному элементу";
        QTest::newRow("a column mapped twice") << "a;b" << QStringList { "a=vat", "a=amount" } << ""
                                               << "сопоставлен дважды";
        QTest::newRow("map to a tag that is not a cell")
            << "a" << QStringList { "a=vat_total" } << ""
            << "нет элемента «vat_total»";
        QTest::newRow("map from a column that is not there") << "a" << QStringList { "b=vat" } << ""
                                                             << "нет столбца «b»";
        QTest::newRow("malformed map") << "a" << QStringList { "vat" } << ""
                                       << "СТОЛБЕЦ=ТЕГ";
        QTest::newRow("nothing maps") << "x;y" << QStringList {} << ""
                                      << "Ни один столбец";
    }
    void mapsColumns()
    {
        QFETCH(QString, header);
        QFETCH(QStringList, map);
        QFETCH(QString, error);
        VatReturn vat;
        try {
            // mapColumns throws ColumnMappingError on refusal; reaching the next line while an
            // error was expected fails the row.
            const ColumnMapping mapping = mapColumns(
                header.split(u';'), rowColumns(vat.form()), map, CaptionBook::installed());
            QVERIFY2(error.isEmpty(), "mapped");
            QTEST(mappedTags(mapping), "tags");
        } catch (const ColumnMappingError &refusal) {
            QVERIFY2(!error.isEmpty() && refusal.message().contains(error),
                qPrintable(refusal.message()));
        }
    }

    // Imported, saved, opened again and exported: the very bytes imported; and the same again
    // through a JSON and a TSV export imported into a new document.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("formId");
        QTest::addColumn<QString>("awkward"); // line 5: quotes and separators in a value
        QTest::addColumn<int>("sheets"); // for 60 rows
        QTest::newRow("rows") << kRegister
                              << "4;\"СФ \"\"4\"\"; б\tв\";05.05.2024;100000000004;400.5;4.25"
                              << 12;
        QTest::newRow("sheets") << kEmployees
                                << "004;870000000004;\"Иванова \"\"Б\"\", в;г\tд\";1;1.5;2;3" << 60;
    }
    void roundTrip()
    {
        QFETCH(QString, formId);
        QFETCH(QString, awkward);
        const DemoList &list = demoList(formId);
        QMap<int, QString> replaced;
        replaced.insert(5, awkward);
        const QByteArray csv = list.rows(60, replaced);
        ListDocument doc(list);
        const ImportReport report = doc.import(csv);
        QVERIFY2(report.imported(), qPrintable(report.text()));
        QTEST(doc.list().sheetCount(), "sheets");
        const QString file = demo->home.filePath(QStringLiteral("roundtrip.ovz"));
        // The export after saving and reopening must be the imported CSV byte for byte.
        doc.session().saveAs(file);
        const auto reopened = DocumentSession::open(demo->store, file, {});
        const Form &form = listFormOf(reopened->document().forms(), formId);
        const ExportColumns columns = exportColumns(rowColumns(form), {});
        QCOMPARE(exportRows(form, columns), csv);

        // JSON and TSV exports must be detected as their own format, import into a fresh document,
        // and export again both as the original CSV and, byte for byte, as themselves.
        for (const RowFileFormat format : { RowFileFormat::Json, RowFileFormat::Tsv }) {
            const QByteArray bytes = exportRows(form, columns, format);
            QCOMPARE(parseRowFile(bytes).format, format);
            ListDocument again(list);
            QVERIFY(again.import(bytes).imported());
            QCOMPARE(again.exported(), csv);
            QCOMPARE(again.exported(format), bytes);
        }
    }

    void stoppedImportChangesNothing()
    {
        VatReturn vat;
        // Three rows go in first, so the stopped import has existing rows to leave alone.
        QVERIFY(vat.import(invoiceRows(3)).imported());
        const QByteArray before = vat.exported();
        const RowFile file = parseRowFile(invoiceRows(400));
        ImportOptions options;
        int calls = 0;
        // Returning false stops the import. With a total of 400, the first call with done at 100
        // or more stops it; more than one call proves progress ran before the stop.
        options.progress = [&](int done, int total) {
            ++calls;
            return done < total / 4;
        };
        const ImportReport report = importRows(vat.document(), kRegister, file,
            mapColumns(file.columns, rowColumns(vat.form()), {}), options);
        QVERIFY(report.cancelled);
        QVERIFY(calls > 1);
        QCOMPARE(vat.exported(), before);
    }

    // orva-cli: a 10,000-row register imported, checked and exported gives the same file; one
    // bad cell on line 7,345 refuses it all and the report names it; hostile inputs refused.
    void cliImportExport()
    {
        // Runs only when ORVA_CLI is set in the environment.
        if (qEnvironmentVariableIsEmpty("ORVA_CLI"))
            QSKIP("ORVA_CLI is not set");
        TempHome home;
        const QString doc = home.filePath(QStringLiteral("vat.ovz"));
        const QString rows = home.filePath(QStringLiteral("rows.csv"));
        const QString out = home.filePath(QStringLiteral("filled.ovz"));
        QCOMPARE(cli(home.path(), { "new", "d300.00", "20", "-o", doc }).exitCode, 0);
        // The new document's bytes are kept to prove that neither import writes to it.
        const QByteArray document = readFile(doc);
        const QByteArray csv = invoiceRows(10000);
        writeFile(rows, csv);
        CliResult result = cli(home.path(), { "import", doc, kRegister, rows, "-o", out });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err + result.out));
        // Any exit code but 2 is accepted from check.
        QVERIFY(cli(home.path(), { "check", out }).exitCode != 2);
        const QString back = home.filePath(QStringLiteral("back.csv"));
        QCOMPARE(cli(home.path(), { "export", out, kRegister, "-o", back }).exitCode, 0);
        QCOMPARE(readFile(back), csv);

        QMap<int, QString> bad;
        bad.insert(7345, invoiceLine(7344).replace(QLatin1String(".5;"), QLatin1String(".5x;")));
        writeFile(rows, invoiceRows(10000, bad));
        // Without -o, the --json report goes to stdout and the exit code is 1.
        result = cli(home.path(), { "import", doc, kRegister, rows, "--json" });
        QCOMPARE(result.exitCode, 1);
        const QJsonObject report = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QCOMPARE(report.value("refusedCount").toInt(), 1);
        const QJsonObject refused = report.value("refused").toArray().first().toObject();
        QCOMPARE(refused.value("line").toInt(), 7345);
        QCOMPARE(refused.value("column").toInt(), 5);
        QCOMPARE(refused.value("tag").toString(), QStringLiteral("amount"));
        QVERIFY(!refused.value("message").toString().isEmpty());
        QCOMPARE(readFile(doc), document);

        // A pipe is refused before anything is read; a column mapped twice before anything
        // is imported.
        const QString fifo = home.filePath(QStringLiteral("pipe.csv"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A pipe as the rows file gives exit code 2.
        QCOMPARE(cli(home.path(), { "import", doc, kRegister, fifo }).exitCode, 2);
        writeFile(rows, "inv_no;amount\r\nx;1\r\n");
        // Two --map entries onto vat are refused with exit code 2 before anything is imported.
        result = cli(home.path(),
            { "import", doc, kRegister, rows, "--map", "inv_no=vat", "--map", "amount=vat" });
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(QStringLiteral("одному элементу")), qPrintable(result.err));
        QCOMPARE(readFile(doc), document);
    }

    // orva-cli on a form of sheets, one employee a sheet: imported and exported again as CSV
    // and through TSV (found by its content), the same bytes; a refused value refuses it all.
    void cliSheets()
    {
        if (qEnvironmentVariableIsEmpty("ORVA_CLI"))
            QSKIP("ORVA_CLI is not set");
        TempHome home;
        const QString doc = home.filePath(QStringLiteral("payroll.ovz"));
        const QString rows = home.filePath(QStringLiteral("employees.csv"));
        const QString out = home.filePath(QStringLiteral("filled.ovz"));
        const QString back = home.filePath(QStringLiteral("back.csv"));
        const QString tsv = home.filePath(QStringLiteral("back.txt"));
        QCOMPARE(cli(home.path(), { "new", "d200.00", "12", "-o", doc }).exitCode, 0);
        const QByteArray document = readFile(doc);
        const QByteArray csv = employeeRows(40);
        writeFile(rows, csv);
        CliResult result = cli(home.path(), { "import", doc, kEmployees, rows, "-o", out });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err + result.out));
        // The report of a form of sheets names the sheets filled, 1 to 40.
        QVERIFY2(result.out.contains(QStringLiteral("листы 1–40")), qPrintable(result.out));
        QCOMPARE(cli(home.path(), { "export", out, kEmployees, "-o", back }).exitCode, 0);
        QCOMPARE(readFile(back), csv);
        // The TSV export goes to a .txt file, so importing it back relies on detection by content.
        QCOMPARE(
            cli(home.path(), { "export", out, kEmployees, "-o", tsv, "--format", "tsv" }).exitCode,
            0);
        QVERIFY(readFile(tsv).contains("sheet_no\tiin\t"));
        result = cli(home.path(), { "import", doc, kEmployees, tsv, "-o", out });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err + result.out));
        QCOMPARE(cli(home.path(), { "export", out, kEmployees, "-o", back }).exitCode, 0);
        QCOMPARE(readFile(back), csv);
        // --json together with --format tsv gives exit code 2.
        QCOMPARE(
            cli(home.path(), { "export", out, kEmployees, "--json", "--format", "tsv" }).exitCode,
            2);

        QMap<int, QString> bad;
        bad.insert(31, employeeLine(30).replace(QLatin1String(";870"), QLatin1String(";8x70")));
        writeFile(rows, employeeRows(40, bad));
        // The import targets the filled document; after the refusal its export must still equal
        // the CSV, and the new document must be untouched.
        result = cli(home.path(), { "import", out, kEmployees, rows, "--json" });
        QCOMPARE(result.exitCode, 1);
        const QJsonObject refused = QJsonDocument::fromJson(result.out.toUtf8())
                                        .object()
                                        .value("refused")
                                        .toArray()
                                        .first()
                                        .toObject();
        QCOMPARE(refused.value("line").toInt(), 31);
        QCOMPARE(refused.value("column").toInt(), 2);
        QCOMPARE(refused.value("tag").toString(), QStringLiteral("iin"));
        QCOMPARE(cli(home.path(), { "export", out, kEmployees, "-o", back }).exitCode, 0);
        QCOMPARE(readFile(back), csv);
        QCOMPARE(readFile(doc), document);
    }
};

ORVA_REGISTER_TEST(TestRowImport)
#include "tst_rowimport.moc"
