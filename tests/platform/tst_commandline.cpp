// orva-cli's command line, driven as a real process.

#include "testregistry.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each row runs the command-line program once, in a fresh temporary folder. It checks four things:
// the exit code, the start of standard output, a fragment of standard error, and whether the home
// folder now exists.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "HOME" in an argument stands for a home folder that does not exist yet. Only a command
    // that needs the home may create it; a mistake on the command line touches nothing.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // the start of stdout; empty: nothing on stdout
        QTest::addColumn<QString>("error"); // expected in stderr
        QTest::addColumn<bool>("homeMade");

        // The help rows expect this usage line at the start of stdout. The usage-error rows must
        // instead show the usage text in stderr, as the check for exit code 2 requires.
        const QString usage = QStringLiteral("Использование: orva-cli [--home ПАПКА]");
        QTest::newRow("help") << QStringList { "--help" } << 0 << usage << "" << false;
        QTest::newRow("short help") << QStringList { "-h" } << 0 << usage << "" << false;
        // The version row is given a home, yet it expects no folder to be made. Naming a home does
        // not create it unless the command needs it.
        QTest::newRow("version") << QStringList { "--home", "HOME", "--version" } << 0
                                 << "ORVA " ORVA_VERSION "\n"
                                 << "" << false;
        // Only "info" and "repo verify" need the home, so these two are the only rows with
        // homeMade true.
        QTest::newRow("home given")
            << QStringList { "--home", "HOME", "info" } << 0 << "ORVA " ORVA_VERSION "\n"
            << "" << true;
        QTest::newRow("home joined")
            << QStringList { "--home=HOME", "repo", "verify" } << 0 << "Репозиторий "
            << "" << true;
        // Every usage error expects empty stdout, so a rejected command line may write nothing
        // there.
        QTest::newRow("unknown option")
            << QStringList { "--home", "HOME", "--frobnicate", "info" } << 2 << ""
            << "Неизвестный параметр \"--frobnicate\"" << false;
        QTest::newRow("home without folder") << QStringList { "--home" } << 2 << ""
                                             << "После --home не указана папка" << false;
        QTest::newRow("home empty") << QStringList { "--home=", "info" } << 2 << ""
                                    << "После --home не указана папка" << false;
        QTest::newRow("home twice")
            << QStringList { "--home", "HOME", "--home", "HOME", "info" } << 2 << ""
            << "--home указан несколько раз" << false;
        QTest::newRow("home after the command")
            << QStringList { "repo", "verify", "--home", "HOME" } << 2 << ""
            << "--home указывается перед командой" << false;
        QTest::newRow("unknown command")
            << QStringList { "--home", "HOME", "frobnicate" } << 2 << ""
            << "Неизвестная команда \"frobnicate\"" << false;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, error);
        QFETCH(bool, homeMade);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString home = dir.filePath(QStringLiteral("home"));
        // Every occurrence of HOME is replaced, including inside "--home=HOME". The test itself
        // never creates the folder; only the program can.
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("HOME"), home);

        QProcess cli;
        // A home chosen by default would land here, never in the user's own folders.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The last check requires this folder to stay absent. So no row, including the error rows,
        // may fall back to the default home.
        environment.insert(QStringLiteral("ORVA_HOME"), dir.filePath(QStringLiteral("default")));
        cli.setProcessEnvironment(environment);
        // The program's path comes from the test environment, not from a fixed location.
        cli.start(qEnvironmentVariable("ORVA_CLI"), arguments);
        QVERIFY(cli.waitForFinished(60000));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        // The program's stdout and stderr form the failure message, so a wrong exit code shows
        // what it printed.
        QVERIFY2(cli.exitCode() == exitCode, qPrintable(out + err));
        // An empty expected output means stdout must be empty. Without this branch, startsWith("")
        // would accept any output.
        QVERIFY2(output.isEmpty() ? out.isEmpty() : out.startsWith(output), qPrintable(out));
        QVERIFY2(err.contains(error), qPrintable(err));
        // A usage error must repeat the usage text in stderr, not just the specific message.
        if (exitCode == 2)
            QVERIFY2(err.contains(QStringLiteral("Использование:")), qPrintable(err));
        // Compared both ways: the home must exist when expected, and must be absent when it is
        // not.
        QCOMPARE(QFileInfo::exists(home), homeMade);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("default"))));
    }
};

ORVA_REGISTER_TEST(TestCommandLine)
#include "tst_commandline.moc"
