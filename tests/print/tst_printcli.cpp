// orva-cli print as a batch user runs it: a saved document into a PDF whose values stand where
// the print layout puts them; failures name the cause, exit with 2 and leave no PDF.

#include "clirun.h"
#include "pdftext.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include "document/documentdata.h"
#include "document/saxdocumentreader.h"
#include "print/printplan.h"
#include "repository/store.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Every run is pointed at the test's temporary home through --home.
CliResult cli(const QString &home, const QStringList &arguments)
{
    return runOrvaCli(QStringList { QStringLiteral("--home"), home } + arguments);
}

} // namespace

class PrintCliTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The test needs ORVA_CLI to name the built command; without it nothing else runs.
        QVERIFY2(!qEnvironmentVariableIsEmpty("ORVA_CLI"), "ORVA_CLI names the built orva-cli");
        QVERIFY(m_home.isValid());
        m_document = m_home.filePath(QStringLiteral("d110.ovz"));
        // One document is made once, with field values on two of its pages, and every test
        // function reuses it.
        const CliResult made = cli(m_home.path(),
            { QStringLiteral("new"), QStringLiteral("d110.00"), QStringLiteral("18"),
                QStringLiteral("-o"), m_document, QStringLiteral("page_110_00_01.fio=Иванов Иван"),
                QStringLiteral("page_110_00_01.app_110_01=1"),
                QStringLiteral("page_110_00_02.income=1234567.5") });
        // The command's error output becomes the failure message.
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    }

    void documentIntoPdf_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<PrintMode>("mode");
        QTest::addColumn<QString>("form");
        // Rows: default form printing of every form, the blank mode, and one form alone in form
        // mode.
        QTest::newRow("form printing") << QStringList() << PrintMode::Form << QString();
        QTest::newRow("blank") << QStringList { "--blank" } << PrintMode::Blank << QString();
        QTest::newRow("one form") << QStringList { "--form", "form_110_01" } << PrintMode::Form
                                  << "form_110_01";
    }
    void documentIntoPdf()
    {
        QFETCH(QStringList, options);
        QFETCH(PrintMode, mode);
        QFETCH(QString, form);
        const QString pdf = m_home.filePath(QStringLiteral("out.pdf"));
        // A PDF left by an earlier row would otherwise be read even if this run wrote none.
        QFile::remove(pdf);
        const CliResult run = cli(m_home.path(),
            QStringList { QStringLiteral("print"), m_document, QStringLiteral("-o"), pdf }
                + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        // The same file laid out in this process at the command's 600 dpi.
        TStore store(m_home.path());
        // Opened read-only and without the checksum check, only to rebuild the plan the command
        // printed.
        const auto document = ReadDocumentFile(store, m_document, { .testChecksum = false, .readOnly = true });
        // An empty form column means every form, each accepted by the filter; otherwise only sheet
        // 1 of the named form.
        const QList<PrintItem> plan = form.isEmpty()
            ? planPrintAll(*document, [](const Form &, int) { return true; })
            : planPrintForm(*document->FindForm(form), 1);
        const QList<PrintedPage> pages = layoutPlan(plan, mode, DeviceResolution { 600, 600 });
        // The command reports its page count, which must match this layout's.
        QVERIFY(run.out.contains(QStringLiteral("Страниц: %1").arg(pages.size())));

        QString error;
        const QList<PdfWord> words = pdfWords(pdf, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int checked = 0;
        // Misses are measured against this process's layout, so the command's PDF must agree with
        // it within the 1.5 and 2.5 point tolerances.
        const QList<PdfMiss> misses = misplacedTexts(pages, words, stretchOf(mode), &checked);
        QVERIFY(checked > 0);
        QVERIFY2(misses.isEmpty(), qPrintable(describeMisses(misses, words)));
        const bool hasName = std::any_of(words.cbegin(), words.cend(),
            [](const PdfWord &w) { return w.text == QStringLiteral("Иванов"); });
        // The name is printed in both all-forms rows and is absent when only form_110_01 is
        // printed.
        QCOMPARE(hasName, form.isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no output") << QStringList { "print", "DOC" } << "-o";
        QTest::newRow("unknown form")
            << QStringList { "print", "DOC", "-o", "OUT", "--form", "nope" } << "nope";
        QTest::newRow("missing document")
            << QStringList { "print", "missing.ovz", "-o", "OUT" } << "missing.ovz";
        QTest::newRow("unknown option")
            << QStringList { "print", "DOC", "-o", "OUT", "--colour" } << "--colour";
    }
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const QString out = m_home.filePath(QStringLiteral("failed.pdf"));
        // An existing output with known content: a failing run must leave it exactly as it was,
        // which is checked at the end.
        writeFile(out, "kept");
        // The document and output appear in the arguments as DOC and OUT and are swapped for the
        // real paths here.
        arguments.replaceInStrings(QStringLiteral("DOC"), m_document);
        arguments.replaceInStrings(QStringLiteral("OUT"), out);
        const CliResult run = cli(m_home.path(), arguments);
        // Every failure row, from a missing -o to an unknown option, must exit with 2.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(readFile(out), QByteArray("kept"));
    }

private:
    // One temporary home for the whole class; m_document is set in initTestCase and reused by
    // every row.
    TempHome m_home;
    QString m_document;
};

ORVA_REGISTER_TEST(PrintCliTest)
#include "tst_printcli.moc"
