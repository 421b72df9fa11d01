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
// The demo home every test of this file shares: copying a home is what takes time.
struct DemoHome
{
    TempHome home;
    TStore store { home.path() };
};
DemoHome *demo = nullptr;

// A new VAT return of the demo home with the register form at hand.
class VatReturn
{
public:
    VatReturn()
        : m_session(DocumentSession::create(demo->store, { "d300.00", "20", {}, {} }))
    {
    }
    TDocumentData &document() { return m_session->document(); }
    DocumentSession &session() { return *m_session; }
    MultiRowForm &form() { return rowFormOf(document().forms(), kRegister); }

    ImportReport import(const QByteArray &bytes, const QStringList &map = {}, bool append = false)
    {
        const RowFile file = parseRowFile(bytes);
        ImportOptions options;
        options.append = append;
        return importRows(document(), kRegister, file,
            mapColumns(file.columns, rowColumns(form()), map, CaptionBook::installed()), options);
    }
    QByteArray exported(RowFileFormat format = RowFileFormat::Csv)
    {
        return exportRows(form(), exportColumns(rowColumns(form()), {}), format);
    }

private:
    std::unique_ptr<DocumentSession> m_session;
};

BaseElement &cell(MultiRowForm &form, const QString &tag)
{
    for (BaseElement *element : rowColumns(form)) {
        if (element->tag() == tag)
            return *element;
    }
    qFatal("no cell %s", qPrintable(tag));
}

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

    // A value imported ends as the same value typed into the same cell: stored alike or
    // refused with the same message.
    void sameAsTyping_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("stored");
        QTest::newRow("amount in stored form") << "amount"
                                               << "12.50" << true;
        QTest::newRow("amount with comma") << "amount"
                                           << "1,5" << true;
        QTest::newRow("amount not a number") << "amount"
                                             << "12x.5" << false;
        QTest::newRow("date padded") << "inv_date"
                                     << "1.2.2024" << true;
        QTest::newRow("date that does not exist") << "inv_date"
                                                  << "31.02.2024" << false;
        QTest::newRow("partner of fixed length padded") << "partner"
                                                        << "123" << true;
        QTest::newRow("partner not digits") << "partner"
                                            << "12345678901x" << false;
        QTest::newRow("line break in a one-line field") << "inv_no"
                                                        << "a\nb" << false;
        QTest::newRow("formula-looking text kept as text")
            << "inv_no"
            << "=HYPERLINK(\"http://x\";\"y\")" << true;
        QTest::newRow("text longer than its field") << "inv_no" << QString(31, u'x') << false;
    }
    void sameAsTyping()
    {
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QFETCH(bool, stored);
        VatReturn typed;
        typed.form().AppendRow();
        const ValueEntry entry = cell(typed.form(), tag).EnterValue(1, 1, value);
        QCOMPARE(entry.stored(), stored);

        VatReturn imported;
        const ImportReport report = imported.import((tag + QStringLiteral(";other\r\n\"")
            + QString(value).replace(u'"', QLatin1String("\"\"")) + QStringLiteral("\";x\r\n"))
                                                        .toUtf8());
        QCOMPARE(report.imported(), stored);
        if (stored) {
            QCOMPARE(cell(imported.form(), tag).GetValue(1, 1), entry.value);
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

    // One refused value anywhere leaves the open document exactly as it was, in both modes;
    // the report names every refused cell.
    void refusedFileChangesNothing_data()
    {
        QTest::addColumn<bool>("append");
        QTest::newRow("replace") << false;
        QTest::newRow("append") << true;
    }
    void refusedFileChangesNothing()
    {
        QFETCH(bool, append);
        VatReturn vat;
        QVERIFY(vat.import(invoiceRows(7)).imported());
        vat.document().clearModified();
        const std::uint32_t checksum = computeDocumentChecksum(vat.document());
        const QByteArray before = vat.exported();
        const QString vatIn
            = vat.document().FindElement("page_300_00_02", "vat_in")->GetValue(1, -1);

        QMap<int, QString> bad;
        bad.insert(40, invoiceLine(39).replace(QLatin1String(".5;"), QLatin1String(".5x;")));
        bad.insert(60, invoiceLine(59).replace(QLatin1String(".2024"), QLatin1String(".20x4")));
        const ImportReport report = vat.import(invoiceRows(80, bad), {}, append);
        QVERIFY(!report.imported());
        QCOMPARE(report.refusedCount, 2);
        QCOMPARE(report.refused.at(0).line, 40);
        QCOMPARE(report.refused.at(0).position, 5);
        QCOMPARE(report.refused.at(0).tag, QStringLiteral("amount"));
        QCOMPARE(report.refused.at(0).element, QStringLiteral("Стоимость без НДС"));
        QCOMPARE(report.refused.at(1).line, 60);
        QCOMPARE(report.refused.at(1).tag, QStringLiteral("inv_date"));
        QVERIFY(report.text().contains(QStringLiteral("строка 40, столбец 5 «amount»")));

        QCOMPARE(vat.exported(), before);
        QCOMPARE(computeDocumentChecksum(vat.document()), checksum);
        QCOMPARE(vat.form().sheetCount(), 2);
        QVERIFY(!vat.document().isModified());
        QCOMPARE(vat.document().FindElement("page_300_00_02", "vat_in")->GetValue(1, -1), vatIn);
    }

    void appendAddsAfterLastFilledRow_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("sheets");
        QTest::newRow("replace") << false << 3 << 1;
        QTest::newRow("append") << true << 10 << 2;
    }
    void appendAddsAfterLastFilledRow()
    {
        QFETCH(bool, append);
        VatReturn vat;
        QVERIFY(vat.import(invoiceRows(7)).imported());
        const ImportReport report = vat.import(invoiceRows(3), {}, append);
        QVERIFY2(report.imported(), qPrintable(report.text()));
        QTEST(vat.form().sheetCount(), "sheets");
        const QList<QStringList> rows = rowValues(vat.form(), rowColumns(vat.form()));
        QTEST(int(rows.size()), "rows");
        // Line numbers run on over the appended rows.
        QCOMPARE(rows.last().first(), QString::number(rows.size()));
        QCOMPARE(rows.last().at(1), QStringLiteral("СФ-3"));
        QCOMPARE(report.lastRow, int(rows.size()));
        // The main form's total follows the register, recalculated once at the end.
        double sum = 0;
        for (const QStringList &row : rows)
            sum += row.last().toDouble();
        QCOMPARE(vat.document().FindElement("page_300_00_02", "vat_in")->GetValue(1, -1).toDouble(),
            sum);
    }

    void mapsColumns_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("map");
        QTest::addColumn<QString>("tags"); // per column; "-" ignored
        QTest::addColumn<QString>("error"); // part of the refusal; empty when it maps
        QTest::newRow("tags") << "inv_no;VAT;other" << QStringList {} << "inv_no,vat,-"
                              << "";
        QTest::newRow("captions in either language, case and blanks aside")
            << "  номер   СЧЕТА-фактуры;ҚҚС-сыз құны" << QStringList {} << "inv_no,amount"
            << "";
        QTest::newRow("line numbers are the form's") << "№;vat" << QStringList {} << "-,vat"
                                                     << "";
        QTest::newRow("map by name and number, empty tag ignores")
            << "Сумма;x;vat" << QStringList { "Сумма=amount", "2=inv_no", "vat=" }
            << "amount,inv_no,-"
            << "";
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
            const ColumnMapping mapping = mapColumns(
                header.split(u';'), rowColumns(vat.form()), map, CaptionBook::installed());
            QVERIFY2(error.isEmpty(), "mapped");
            QTEST(mappedTags(mapping), "tags");
        } catch (const ColumnMappingError &refusal) {
            QVERIFY2(!error.isEmpty() && refusal.message().contains(error),
                qPrintable(refusal.message()));
        }
    }

    // Imported, saved, opened again and exported: the very bytes imported, through CSV and
    // through JSON.
    void roundTrip()
    {
        QMap<int, QString> awkward;
        awkward.insert(
            5, QStringLiteral("4;\"СФ \"\"4\"\"; б\";05.05.2024;100000000004;400.5;4.25"));
        const QByteArray csv = invoiceRows(60, awkward);
        VatReturn vat;
        const ImportReport report = vat.import(csv);
        QVERIFY2(report.imported(), qPrintable(report.text()));
        QCOMPARE(vat.form().sheetCount(), 12);
        const QString file = demo->home.filePath(QStringLiteral("register.ovz"));
        vat.session().saveAs(file);
        const auto reopened = DocumentSession::open(demo->store, file, {});
        const MultiRowForm &form = rowFormOf(reopened->document().forms(), kRegister);
        QCOMPARE(exportRows(form, exportColumns(rowColumns(form), {})), csv);

        VatReturn again;
        QVERIFY(
            again.import(exportRows(form, exportColumns(rowColumns(form), {}), RowFileFormat::Json))
                .imported());
        QCOMPARE(again.exported(), csv);
    }

    void stoppedImportChangesNothing()
    {
        VatReturn vat;
        QVERIFY(vat.import(invoiceRows(3)).imported());
        const QByteArray before = vat.exported();
        const RowFile file = parseRowFile(invoiceRows(400));
        ImportOptions options;
        int calls = 0;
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
        if (qEnvironmentVariableIsEmpty("ORVA_CLI"))
            QSKIP("ORVA_CLI is not set");
        TempHome home;
        const QString doc = home.filePath(QStringLiteral("vat.ovz"));
        const QString rows = home.filePath(QStringLiteral("rows.csv"));
        const QString out = home.filePath(QStringLiteral("filled.ovz"));
        QCOMPARE(cli(home.path(), { "new", "d300.00", "20", "-o", doc }).exitCode, 0);
        const QByteArray document = readFile(doc);
        const QByteArray csv = invoiceRows(10000);
        writeFile(rows, csv);
        CliResult result = cli(home.path(), { "import", doc, kRegister, rows, "-o", out });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err + result.out));
        QVERIFY(cli(home.path(), { "check", out }).exitCode != 2);
        const QString back = home.filePath(QStringLiteral("back.csv"));
        QCOMPARE(cli(home.path(), { "export", out, kRegister, "-o", back }).exitCode, 0);
        QCOMPARE(readFile(back), csv);

        QMap<int, QString> bad;
        bad.insert(7345, invoiceLine(7344).replace(QLatin1String(".5;"), QLatin1String(".5x;")));
        writeFile(rows, invoiceRows(10000, bad));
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
        QCOMPARE(cli(home.path(), { "import", doc, kRegister, fifo }).exitCode, 2);
        writeFile(rows, "inv_no;amount\r\nx;1\r\n");
        result = cli(home.path(),
            { "import", doc, kRegister, rows, "--map", "inv_no=vat", "--map", "amount=vat" });
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(QStringLiteral("одному элементу")), qPrintable(result.err));
        QCOMPARE(readFile(doc), document);
    }
};

ORVA_REGISTER_TEST(TestRowImport)
#include "tst_rowimport.moc"
