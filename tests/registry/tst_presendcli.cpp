// orva-cli presend on demo returns made with orva-cli new for their users: what may be sent,
// what is refused and why, the key's number, and files left byte for byte as they were.

#include "clirun.h"
#include "foundation/texts/resourcestr.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Runs the orva-cli executable's presend command on returns that the same executable's new command
// creates in a temporary home, and checks three things: the exit code, the line printed for each
// file, and that each file is left byte for byte as it was. initTestCase must run first. It skips
// the whole class when ORVA_CLI is empty, and otherwise creates the home that both cli and make
// pass through --home. make builds one return as a given demo login, demoReturns runs one presend
// per data row, and manyFilesAndFailures checks output order and the exit codes for several files
// and bad arguments. The two constants are the numbers given with --key-rnn: the buh returns pair
// with kBuh and the ip return with kIp.
const QString kBuh = QStringLiteral("301900210015");
const QString kIp = QStringLiteral("581011005124");

} // namespace

class TestPresendCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

    // Puts --home and the temporary home first so each run reads and writes only that home; m_home
    // is set only after initTestCase has passed its ORVA_CLI check.
    CliResult cli(const QStringList &arguments)
    {
        return runOrvaCli(QStringList { QStringLiteral("--home"), m_home->path() } + arguments);
    }

    // A return made by `login` with the values given; fails the test when it cannot be made.
    QString make(const QString &name, const QString &type, const QString &version,
        const QString &login, const QStringList &values)
    {
        // The return is written inside the temporary home, so cleanupTestCase removes it together
        // with the home.
        const QString file = m_home->filePath(name);
        // The field assignments go after the fixed options, and --user names the login that
        // creates the return; runOrvaCli also gets an empty second argument and the login followed
        // by "123" as a third.
        const CliResult created = runOrvaCli(
            QStringList { QStringLiteral("--home"), m_home->path(), QStringLiteral("new"), type,
                version, QStringLiteral("-o"), file, QStringLiteral("--user"), login }
                + values,
            {}, login + QStringLiteral("123"));
        // Printing the CLI's error output here shows why the caller's later check on an empty
        // result fails.
        if (created.exitCode != 0)
            qWarning("%s", qPrintable(created.err));
        // An empty string rather than a path means creation failed, so every caller checks isEmpty
        // before using the result.
        return created.exitCode == 0 ? file : QString();
    }

private slots:
    void initTestCase()
    {
        // QSKIP in initTestCase skips every test function of the class, so m_home is never
        // dereferenced while null.
        if (qEnvironmentVariableIsEmpty("ORVA_CLI"))
            QSKIP("ORVA_CLI is not set");
        m_home = std::make_unique<TempHome>();
        // The resource folder is pointed at the temporary home and the language set to 1251 before
        // any data function runs, because demoReturns_data builds expected lines with GetString.
        TResourceStr::instance().setFolder(m_home->path());
        TResourceStr::instance().SetLanguage(1251);
    }
    void cleanupTestCase() { m_home.reset(); }

    // Each row gives the type and version for new, the login that makes the return, its field
    // assignments, the key number for presend, and the expected exit code and text.
    void demoReturns_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line"); // after the file name and a tab
        // Shared by the d110.00 rows, including the refused one checked with the wrong key, so
        // only the key differs between that row and the accepted version 19 row.
        const QStringList income { "page_110_00_02.income=1000000",
            "page_110_00_02.deduct=100000" };
        QTest::newRow("d110.00 18") << "d110.00"
                                    << "18"
                                    << "buh" << income << kBuh << 0 << "ok";
        QTest::newRow("d110.00 19") << "d110.00"
                                    << "19"
                                    << "buh" << income << kBuh << 0 << "ok";
        QTest::newRow("d200.00 12 of an entrepreneur")
            << "d200.00"
            << "12"
            << "ip"
            << QStringList { "page_200_00_01.kv=1", "page_200_01_01.m_income@1=100000",
                   "page_200_01_01.m_ipn@1=10000", "page_200_01_01.m_so@1=3500" }
            << kIp << 0 << "ok";
        QTest::newRow("d300.00 20")
            << "d300.00"
            << "20"
            << "buh"
            << QStringList { "page_300_00_01.kv=2", "page_300_02_01.vat@1:1=12000",
                   "page_300_01_01.vat@1:1=5000" }
            << kBuh << 0 << "ok";
        QTest::newRow("d700.00 15") << "d700.00"
                                    << "15"
                                    << "buh"
                                    << QStringList { "page_700_01_01.cost_begin@1:1=1000000",
                                           "page_700_01_01.cost_end@1:1=2000000" }
                                    << kBuh << 0 << "ok";
        // A return whose year is set to 2015 is refused with exit code 1, and the reason is
        // resource string 439 followed by a full stop.
        QTest::newRow("d300.00 20 of a year before the version")
            << "d300.00"
            << "20"
            << "buh" << QStringList { "page_300_00_01.year=2015", "page_300_02_01.vat@1:1=12000" }
            << kBuh << 1 << GetString(439) + ".";
        // The same return that passes with kBuh is refused when kIp is given, so the key number is
        // checked against the return's taxpayer.
        QTest::newRow("d110.00 19 signed with another taxpayer's key")
            << "d110.00"
            << "19"
            << "buh" << income << kIp << 1 << GetString(106);
        // With no field assignments the return has no amount, and the expected reason is a literal
        // Russian text rather than a resource string.
        QTest::newRow("d110.00 19 without an amount")
            << "d110.00"
            << "19"
            << "buh" << QStringList {} << kBuh << 1
            << "Хотя бы одна строка к разноске должна быть заполнена.";
    }
    void demoReturns()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, login);
        QFETCH(QStringList, values);
        QFETCH(QString, key);
        // The data tag, with blanks replaced by underscores, names the file, so each row writes
        // its own file; "d110.00 18" becomes d110.00_18.ovz.
        const QString file = make(
            QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + QStringLiteral(".ovz"),
            type, version, login, values);
        QVERIFY(!file.isEmpty());
        // The bytes are taken before presend so that the final comparison covers accepted and
        // refused returns alike.
        const QByteArray before = readFile(file);
        const CliResult result
            = cli({ QStringLiteral("presend"), file, QStringLiteral("--key-rnn"), key });
        QTEST(result.exitCode, "exitCode");
        QFETCH(QString, line);
        // The output is one line: the path exactly as it was passed, a tab, then "ok" or the
        // reason; trimmed removes the trailing newline.
        QCOMPARE(result.out.trimmed(), file + QLatin1Char('\t') + line);
        QCOMPARE(readFile(file), before);
    }

    // Many files: one line each in order; the worst outcome decides the exit code.
    void manyFilesAndFailures()
    {
        // good has an income of 100 and passes; empty has no values and is refused like the
        // "without an amount" row.
        const QString good = make(QStringLiteral("good.ovz"), QStringLiteral("d110.00"),
            QStringLiteral("19"), QStringLiteral("buh"), { "page_110_00_02.income=100" });
        const QString empty = make(QStringLiteral("empty.ovz"), QStringLiteral("d110.00"),
            QStringLiteral("19"), QStringLiteral("buh"), {});
        QVERIFY(!good.isEmpty() && !empty.isEmpty());
        const QStringList key { QStringLiteral("--key-rnn"), kBuh };

        // One accepted and one refused file give exit code 1, with both files still reported.
        CliResult result = cli(QStringList { QStringLiteral("presend"), good, empty } + key);
        QCOMPARE(result.exitCode, 1);
        const QStringList lines = result.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), good + QStringLiteral("\tok"));
        // Only the prefix of the refused file's line is checked here, because demoReturns already
        // checks its reason.
        QVERIFY(lines.at(1).startsWith(empty + QLatin1Char('\t')));

        const QString missing = m_home->filePath(QStringLiteral("missing.ovz"));
        // A file that does not exist raises the exit code to 2, above the 1 of the refused file,
        // and the error stream names its path.
        result = cli(QStringList { QStringLiteral("presend"), empty, missing } + key);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(missing), qPrintable(result.err));

        // Neither a key number nor a delivery client to ask for one.
        result = cli({ QStringLiteral("presend"), good });
        QCOMPARE(result.exitCode, 2);
        // A usage error prints nothing to standard output, not even the line for good.
        QVERIFY(result.out.isEmpty());
        QVERIFY2(result.err.contains(QStringLiteral("--key-rnn")), qPrintable(result.err));

        // --key-rnn with no value after it and no file also ends with exit code 2.
        result = cli({ QStringLiteral("presend"), QStringLiteral("--key-rnn") });
        QCOMPARE(result.exitCode, 2);
    }
};

ORVA_REGISTER_TEST(TestPresendCli)

#include "tst_presendcli.moc"
