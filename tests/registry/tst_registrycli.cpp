// orva-cli registry on demo returns made with orva-cli new: the amount lines computed by hand,
// the file left byte for byte as it was, and the exit codes of failures.

#include "clirun.h"
#include "docfixture.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Runs orva-cli's registry command on returns made by its new command, plus one return built from
// a form that writeDocument writes. It checks the tab-separated amount lines after the header, the
// count of amounts in the JSON output, the file left byte for byte as it was, and the exit codes:
// 0 on success, 1 when a due date falls back to today, and 2 for bad arguments or files. Every run
// gives --today so that the printed dates do not depend on the clock. This helper puts --home
// first so that each run reads only the given home.
CliResult cli(const QString &home, const QStringList &arguments)
{
    return runOrvaCli(QStringList { QStringLiteral("--home"), home } + arguments);
}

// The lines after the header of the amounts.
QStringList amountLines(const QString &out)
{
    // SkipEmptyParts drops blank lines and the trailing newline, so the last element is never an
    // empty string.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header must match exactly; the eight column names give the order of every amount line.
    const qsizetype header = lines.indexOf(QStringLiteral(
        "KNO\tdate\tamounttype\telementcode\tkbk\tamount\toffice\tamountkind"));
    // A missing header yields the one-element list "no header", so QTEST shows a clear mismatch
    // instead of comparing against an empty list.
    return header < 0 ? QStringList { QStringLiteral("no header") } : lines.mid(header + 1);
}

} // namespace

class TestRegistryCli : public QObject
{
    Q_OBJECT

    // One home for every case: each makes a file of its own.
    std::unique_ptr<TempHome> m_home;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ORVA_CLI"))
            QSKIP("ORVA_CLI is not set");
        // One home for every case; each row writes its own file named after its type and version.
        m_home = std::make_unique<TempHome>();
    }
    void cleanupTestCase() { m_home.reset(); }

    // Today is 10.03.2008: "Y" is 2008 whatever the return's year; holidays of the demo.
    void demoReturns_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("lines");
        // Both d110.00 versions use these same values and expect the same single line.
        const QStringList income { "page_110_00_02.income=1000000", "page_110_00_02.deduct=100000" };
        QTest::newRow("d110.00 18: 10 April")
            << "d110.00" << "18" << income
            << QStringList { "0302\t10.04.2008\t\ttax\t101201\t90000\t0\t0" };
        QTest::newRow("d110.00 19") << "d110.00" << "19" << income
                                    << QStringList { "0302\t10.04.2008\t\ttax\t101201\t90000\t0\t0" };
        // This return gives two lines: ipn_total goes to office 0302 with office column 0, and
        // sn_total goes to office 0305 with office column 1.
        QTest::newRow("d200.00 12: ten working days after the quarter's last month, second office")
            << "d200.00" << "12"
            << QStringList { "page_200_00_01.kv=1", "page_200_01_01.m_income@1=100000",
                   "page_200_01_01.m_ipn@1=10000", "page_200_01_01.m_so@1=3500" }
            << QStringList { "0302\t17.03.2008\t\tipn_total\t101201\t10000\t0\t0",
                   "0305\t25.03.2008\t\tsn_total\t103101\t6000\t1\t0" };
        QTest::newRow("d300.00 20: quarter 2")
            << "d300.00" << "20"
            << QStringList { "page_300_00_01.kv=2", "page_300_02_01.vat@1:1=12000",
                   "page_300_01_01.vat@1:1=5000" }
            << QStringList { "0302\t25.06.2008\t\tvat_pay\t105101\t7000\t0\t0" };
        // The three instalments are printed with 3 in the amounttype column, from December back to
        // October.
        QTest::newRow("d700.00 15: three instalments")
            << "d700.00" << "15"
            << QStringList { "page_700_01_01.cost_begin@1:1=1000000",
                   "page_700_01_01.cost_end@1:1=2000000" }
            << QStringList { "0302\t25.12.2008\t3\ttax\t104101\t22500\t0\t0",
                   "0302\t25.11.2008\t3\ttax\t104101\t22500\t0\t0",
                   "0302\t25.10.2008\t3\ttax\t104101\t22500\t0\t0" };
    }
    void demoReturns()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QStringList, values);
        const TempHome &home = *m_home;
        // The file name is built from the type and version, for example d110.00-18.ovz.
        const QString file = home.filePath(type + QLatin1Char('-') + version + ".ovz");
        const CliResult created = cli(home.path(),
            QStringList { QStringLiteral("new"), type, version, QStringLiteral("-o"), file }
                + values);
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const QByteArray before = readFile(file);

        const CliResult result = cli(home.path(),
            { QStringLiteral("registry"), file, QStringLiteral("--today"),
                QStringLiteral("10.03.2008") });
        // A failed run prints the CLI's error output in the failure message.
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QTEST(amountLines(result.out), "lines");
        QCOMPARE(readFile(file), before);

        // The same file is run again with --json. The count of the amounts array must equal the
        // number of text lines, and registry.form is the type without its leading "d", for example
        // 110.00.
        const CliResult json = cli(home.path(),
            { QStringLiteral("registry"), file, QStringLiteral("--json"),
                QStringLiteral("--today"), QStringLiteral("10.03.2008") });
        QCOMPARE(json.exitCode, 0);
        const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QFETCH(QStringList, lines);
        QCOMPARE(root.value(QStringLiteral("amounts")).toArray().size(), lines.size());
        QCOMPARE(root.value(QStringLiteral("registry")).toObject().value(QStringLiteral("form")),
            QJsonValue(type.mid(1)));
    }

    // A due date that cannot be worked out: printed with today's date, reported, exit 1.
    void fallBackToToday()
    {
        const TempHome &home = *m_home;
        // The form has a single currency element whose paydate template "32.M.Y" names a day 32,
        // so no due date can be worked out for it.
        writeDocument(home.path(), QStringLiteral("d101.01"), QStringLiteral("1"),
            { { QStringLiteral("form_1"), "simple", {}, false, {}, {},
                { { QStringLiteral("page_1"),
                    element("currency", "s1",
                        "reestr=\"sum\" kbk=\"105101\" kno=\"0302\" paydate=\"32.M.Y\"",
                        "length=\"15.2\""),
                    {} } } } });
        const QString file = home.filePath(QStringLiteral("return.ovz"));
        // The return sets s1 to 5, which becomes the amount of the only line.
        QCOMPARE(cli(home.path(), { "new", "d101.01", "1", "-o", file, "page_1.s1=5" }).exitCode,
            0);
        const CliResult result
            = cli(home.path(), { QStringLiteral("registry"), file, "--today", "01.02.2009" });
        // The line is still printed, dated with the given today 01.02.2009, yet the exit code is
        // 1.
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(amountLines(result.out),
            QStringList { "0302\t01.02.2009\t\ts1\t105101\t5\t0\t0" });
        // The error output names the element's full path and the template it could not use.
        QVERIFY2(result.err.contains(QStringLiteral("form_1.page_1.s1"))
                && result.err.contains(QStringLiteral("32.M.Y")),
            qPrintable(result.err));
    }

    // Every row must end with exit code 2 and nothing on standard output: a missing file, an
    // impossible date (31.02.2008), --today with no value, no file at all, and an unknown option.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no such file") << QStringList { "registry", "missing.ovz" };
        QTest::newRow("not a date") << QStringList { "registry", "missing.ovz", "--today", "31.02.2008" };
        QTest::newRow("no date") << QStringList { "registry", "missing.ovz", "--today" };
        QTest::newRow("no file") << QStringList { "registry" };
        QTest::newRow("unknown option") << QStringList { "registry", "a.ovz", "--store" };
    }
    void failures()
    {
        QFETCH(QStringList, arguments);
        // None of the named files exists in the home, so these runs rely only on argument and file
        // checks.
        const CliResult result = cli(m_home->path(), arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.out.isEmpty());
        QVERIFY(!result.err.isEmpty());
    }
};

ORVA_REGISTER_TEST(TestRegistryCli)
#include "tst_registrycli.moc"
