// orva-cli eval as a process: the language's reference cases, the three ways to pass a
// script, and its exit codes.

#include "clirun.h"
#include "edgecases.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Hands the arguments, and any bytes meant for standard input, straight to runOrvaCli; the input
// is empty unless a test reads its script from standard input.
CliResult runCli(const QStringList &arguments, const QByteArray &input = {})
{
    return runOrvaCli(arguments, input);
}

} // namespace

class TestEval : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each case here starts the program, so every test function is skipped when ORVA_CLI is
        // unset or empty.
        if (qEnvironmentVariableIsEmpty("ORVA_CLI"))
            QSKIP("ORVA_CLI is not set");
    }

    void edgeCases_data() { test::addLanguageEdgeCases(); }
    void edgeCases()
    {
        QFETCH(QString, script);
        QFETCH(QString, output);
        QFETCH(QString, error);
        const CliResult result = runCli({ "eval", script });
        // A reference row has an empty error when its script must succeed, so success means exit
        // code 0 and any expected error means exit code 2.
        QCOMPARE(result.exitCode, error.isEmpty() ? 0 : 2);
        QCOMPARE(result.out, output);
        // The parts of a message stand on lines of their own ("\r\n" is one line break).
        QString lines = error;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // A row error such as "Division by zero [line :0 pos: 9]\r\n  Res = 1 | 0" must reach
        // standard error as those two lines ending in "\n"; with no error, standard error stays
        // empty.
        QCOMPARE(result.err, error.isEmpty() ? QString() : lines + '\n');
    }

    void scriptFromStdinAndFile()
    {
        const QByteArray script = "a = 1\r\nIF a = 1 THEN b = 'да'\n(b)\n";
        const CliResult fromStdin = runCli({ "eval", "-" }, script);
        QCOMPARE(fromStdin.exitCode, 0);
        QCOMPARE(fromStdin.out, QStringLiteral("a=1\nb=да\n=да\n"));

        QTemporaryDir dir;
        const QString path = dir.filePath("script.txt");
        // The file copy starts with the UTF-8 byte order mark, yet its output must match the run
        // from standard input exactly.
        test::writeFile(path, "\xEF\xBB\xBF" + script);
        const CliResult fromFile = runCli({ "eval", "--file", path });
        QCOMPARE(fromFile.exitCode, 0);
        QCOMPARE(fromFile.out, fromStdin.out);

        // Lines keep their numbers: the error names line 1 of the file.
        test::writeFile(path, "a = 1\nb = a / 0\n");
        const CliResult failed = runCli({ "eval", "--file", path });
        QCOMPARE(failed.exitCode, 2);
        QCOMPARE(failed.out, QString());
        // Position 7 counts the characters of "b = a / 0" from 1 and lands on "/"; nothing reaches
        // standard output.
        QCOMPARE(failed.err, QStringLiteral("Division by zero [line :1 pos: 7]\n  b = a / 0\n"));
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no script") << QStringList { "eval" };
        QTest::newRow("two scripts") << QStringList { "eval", "a = 1", "b = 2" };
        QTest::newRow("missing file") << QStringList { "eval", "--file", "/nonexistent/f.txt" };
    }
    void badUsage()
    {
        QFETCH(QStringList, arguments);
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QString());
        QVERIFY(!result.err.isEmpty());
    }
};

ORVA_REGISTER_TEST(TestEval)
#include "tst_eval.moc"
