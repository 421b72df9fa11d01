// orva-cli convert on the demo home: an older file of d110.00 v19 through the demo's scripts,
// read back by the document reader; in place with its backup; errors with exit code 2 and
// nothing written.

#include "clirun.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QTest>

using namespace orva::test;

namespace {

CliResult cli(const TempHome &home, const QStringList &arguments)
{
    return runOrvaCli(QStringList { QStringLiteral("--home"), home.path() } + arguments);
}

// A file written against the revisions of version 18, as version 19 stood before its scripts.
QString olderFile(const TempHome &home)
{
    const QString file = home.filePath(QStringLiteral("older.xml"));
    const CliResult made = cli(home,
        { "new", "d110.00", "18", "-o", file, "page_110_00_01.fio=  Әлия Ғ",
            "page_110_01_01.foreign_tax=12.5" });
    if (made.exitCode != 0)
        return {};
    writeFile(file, readFile(file).replace("version=\"18\"", "version=\"19\""));
    return file;
}

} // namespace

class TestConvertCli : public QObject
{
    Q_OBJECT

private slots:
    void convertsTheDemoScriptsEndToEnd()
    {
        TempHome home;
        const QString input = olderFile(home);
        QVERIFY(!input.isEmpty());
        const QByteArray before = readFile(input);
        const QString output = home.filePath(QStringLiteral("converted.xml"));
        const CliResult result = cli(home, { "convert", input, "-o", output });
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.contains(output), qPrintable(result.out));
        QCOMPARE(readFile(input), before);
        const CliResult dump = cli(home, { "dump", output });
        QVERIFY2(dump.exitCode == 0, qPrintable(dump.err));
        for (const char *line : { "version=19", "form_110_00/page_110_00_01.fio=  Әлия Ғ",
                 "form_110_00/page_110_00_01.app_110_02=0",
                 "form_110_01/page_110_01_01.foreign_tax=12.5",
                 "form_110_01/page_110_01_01.pay_currency=",
                 "form_110_02/page_110_02_02.deduct_total=" })
            QVERIFY2(dump.out.contains(QString::fromUtf8(line) + QLatin1Char('\n')), line);
        // Converting the converted file changes nothing but the layout.
        const CliResult again
            = cli(home, { "convert", output, "-o", home.filePath(QStringLiteral("again.xml")) });
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(readFile(home.filePath(QStringLiteral("again.xml"))), readFile(output));
    }

    void inPlaceKeepsTheBackup()
    {
        TempHome home;
        const QString input = olderFile(home);
        QVERIFY(!input.isEmpty());
        const QByteArray before = readFile(input);
        const CliResult result = cli(home, { "convert", input, "--in-place" });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile(input + QStringLiteral(".bak")), before);
        QVERIFY(readFile(input).contains("<pay_currency/>"));
    }

    void failsWithNothingWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no output") << QStringList { "convert", "@in" } << "Использование: convert";
        QTest::newRow("both outputs") << QStringList { "convert", "@in", "-o", "@out",
            "--in-place" } << "Использование: convert";
        QTest::newRow("missing input")
            << QStringList { "convert", "@missing", "-o", "@out" } << "none.xml";
        QTest::newRow("unknown revision") << QStringList { "convert", "@in", "-o", "@out" } << "r0";
        QTest::newRow("unknown revision in place")
            << QStringList { "convert", "@in", "--in-place" } << "r0";
    }

    void failsWithNothingWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        TempHome home;
        const QString input = olderFile(home);
        QVERIFY(!input.isEmpty());
        const QByteArray broken
            = readFile(input).replace("formlist.xml,v 1.3", "formlist.xml,v r0");
        writeFile(input, broken);
        const QString output = home.filePath(QStringLiteral("out.xml"));
        arguments.replaceInStrings(QStringLiteral("@in"), input);
        arguments.replaceInStrings(QStringLiteral("@out"), output);
        arguments.replaceInStrings(
            QStringLiteral("@missing"), home.filePath(QStringLiteral("none.xml")));
        const CliResult result = cli(home, arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QVERIFY(!QFile::exists(output));
        QCOMPARE(readFile(input), broken);
    }
};

ORVA_REGISTER_TEST(TestConvertCli)
#include "tst_convertcli.moc"
