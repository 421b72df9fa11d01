/*
 * Runs the startup probe program as a child process against a home folder, then checks its stdout
 * lines, its exit code, and the files it leaves behind: the log, client.ini and the Backup folder.
 * startProbe sets XDG_RUNTIME_DIR to this test's temporary folder and starts the probe with --home
 * plus any extra flags. runProbe closes stdin, waits for the end and returns the stdout lines. A
 * crash is reported as exit code -1. The tests cover a fresh home, the background integrity check,
 * refusal of a second instance while the first is held, and each way startup can stop.
 */
#include "foundation/inifile.h"
#include "startup/startup.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using orva::test::readFile;
using orva::test::writeFile;

// Lets StartupExit be a column type in the startupStops data rows, read back with QFETCH.
Q_DECLARE_METATYPE(orva::StartupExit)

class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Each test gets its own runtime folder, so its instance lock meets only its own processes.
    QTemporaryDir m_runtime;

    void startProbe(QProcess &process, const QString &home, const QStringList &extra = {})
    {
        // Starting from the system environment keeps everything else the probe needs; only
        // XDG_RUNTIME_DIR is overridden.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process.setProcessEnvironment(environment);
        // Keeping stderr separate means sanitizer or error text never mixes into the stdout lines
        // the tests compare.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(ORVA_STARTUP_PROBE),
            QStringList { QStringLiteral("--home"), home } + extra);
        // QVERIFY inside a void helper returns only from this helper, so the caller goes on and a
        // failed start shows up later as a wrong output.
        QVERIFY(process.waitForStarted());
    }

    // Runs the probe to its end; answers its stdout lines.
    QStringList runProbe(const QString &home, int *exitCode, const QStringList &extra = {})
    {
        QProcess process;
        startProbe(process, home, extra);
        // Closing stdin is the same step that lets the --hold probe in secondInstanceIsRefused
        // finish, so no probe is left waiting for input.
        process.closeWriteChannel();
        // On timeout the single line TIMEOUT makes the caller's line comparison fail with a
        // readable value, and *exitCode stays as the caller set it.
        if (!process.waitForFinished(60000))
            return { QStringLiteral("TIMEOUT") };
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // A probe that crashed or failed says why on its error output (sanitizer reports too).
        if (*exitCode != 0)
            qWarning().noquote() << "probe error output:" << process.readAllStandardError();
        // SkipEmptyParts drops the empty piece after the final newline, so output "LOOP\n" yields
        // just "LOOP".
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void init()
    {
        // init runs before each test function; the folder gets owner-only read, write and execute,
        // the 0700 mode the XDG Base Directory spec requires of a runtime directory.
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(
            m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void freshHomeStartsAndLogs()
    {
        QTemporaryDir parent;
        // The home path does not exist yet inside the temporary parent, so the probe itself must
        // create it.
        const QString home = parent.filePath(QStringLiteral("home"));
        int exitCode = -1;
        const QStringList lines = runProbe(home, &exitCode);
        QCOMPARE(exitCode, 0);
        // The expected order is: splash with the version, main window ready, splash closed, event
        // loop entered.
        QCOMPARE(
            lines, (QStringList { "SPLASH " ORVA_VERSION, "READY 1251", "SPLASH CLOSED", "LOOP" }));
        const QByteArray log = readFile(home + QStringLiteral("/Log/orva.log"));
        // The log line carries the version and the probe's own path exactly as it was started, and
        // ends with a newline.
        const QByteArray started
            = QStringLiteral("INFO  Запущено приложение ORVA версии %1 (%2)\n")
                  .arg(QStringLiteral(ORVA_VERSION), QStringLiteral(ORVA_STARTUP_PROBE))
                  .toUtf8();
        QVERIFY2(log.contains(started), log.constData());
        // The demo home names the version 3 delivery client, orva-kortd, beside the program:
        // found there, the version stays 3; a program without it beside detects 0.
        const bool clientBeside = QFileInfo(QFileInfo(QStringLiteral(ORVA_STARTUP_PROBE)).absolutePath()
            + QStringLiteral("/orva-kortd")).isFile();
        const orva::IniFile settings(home + QStringLiteral("/Repository/client.ini"));
        QCOMPARE(settings.readString(QStringLiteral("KORT"), QStringLiteral("Version")),
            clientBeside ? QStringLiteral("3") : QStringLiteral("0"));
        // The demo home has no outgoing registry yet; the backup folder is made all the same.
        QVERIFY(QFileInfo(home + QStringLiteral("/Backup")).isDir());
    }

    // The integrity check starts only after the main window is ready, runs in the background,
    // its outcome reaches the main thread's event loop, and the main window's pointer to it
    // turns null once it has deleted itself.
    void repositoryCheckAfterStart_data()
    {
        QTest::addColumn<QString>("damagedFile");
        QTest::addColumn<QString>("outcome");
        // An empty damagedFile leaves the demo home untouched, so that row must report an intact
        // repository.
        QTest::newRow("untouched") << QString() << "CHECK intact";
        QTest::newRow("page file changed")
            << "Repository/d700.00.15/form_700_00/page_700_00_01/structure.xml"
            << "CHECK damaged";
    }

    void repositoryCheckAfterStart()
    {
        QFETCH(QString, damagedFile);
        QFETCH(QString, outcome);
        orva::test::TempHome home;
        if (!damagedFile.isEmpty()) {
            QByteArray content = readFile(home.filePath(damagedFile));
            // XOR 1 flips the lowest bit of the middle byte and keeps the size; for a 1000-byte
            // file, byte 500 changes.
            content[content.size() / 2] = content[content.size() / 2] ^ 1;
            writeFile(home.filePath(damagedFile), content);
        }
        int exitCode = -1;
        const QStringList lines
            = runProbe(home.path(), &exitCode, { QStringLiteral("--wait-check") });
        QCOMPARE(exitCode, 0);
        // The outcome comes after LOOP, and CHECK GONE comes last, once the check object has
        // deleted itself.
        QCOMPARE(lines,
            (QStringList { "SPLASH " ORVA_VERSION, "READY 1251", "SPLASH CLOSED", "LOOP", outcome,
                "CHECK GONE" }));
        const QByteArray log = readFile(home.filePath(QStringLiteral("Log/orva.log")));
        const QByteArray damageLine = "Нарушена целостность репозитория";
        if (damagedFile.isEmpty()) {
            QVERIFY2(!log.contains(damageLine), log.constData());
        } else {
            QVERIFY2(log.contains(damageLine), log.constData());
            // The damage message must also name the changed file by its path within the
            // repository.
            QVERIFY2(log.contains("page_700_00_01/structure.xml"), log.constData());
        }
    }

    void secondInstanceIsRefused()
    {
        orva::test::TempHome home;
        QVERIFY(home.isValid());
        QProcess first;
        startProbe(first, home.path(), { QStringLiteral("--hold") });
        QByteArray firstOutput;
        // One readyRead may carry part of a line or several lines, so output accumulates until
        // LOOP has come; each wait may take up to 60 seconds.
        while (!firstOutput.contains("LOOP\n")) {
            QVERIFY2(first.waitForReadyRead(60000), firstOutput.constData());
            firstOutput += first.readAllStandardOutput();
        }
        // Snapshots taken while the first probe holds the lock, to show that the refused start
        // writes to neither file.
        const QString clientIni = home.filePath(QStringLiteral("Repository/client.ini"));
        const QByteArray before = readFile(clientIni);
        QVERIFY(!before.isEmpty());
        const QByteArray logBefore = readFile(home.filePath(QStringLiteral("Log/orva.log")));

        int exitCode = 0;
        const QStringList lines = runProbe(home.path(), &exitCode);
        // The probe's exit code is an int, so the enum is cast before comparing.
        QCOMPARE(exitCode, int(orva::StartupExit::AlreadyRunning));
        // The refused start prints only this one line, in the same ERROR|title|text form used by
        // the startupStops rows.
        QCOMPARE(lines, QStringList { QStringLiteral("ERROR|Ошибка|Клиент VAZUZU уже запущен!") });
        QCOMPARE(readFile(clientIni), before);
        QCOMPARE(readFile(home.filePath(QStringLiteral("Log/orva.log"))), logBefore);

        // Closing the held probe's stdin lets it end; it must exit normally with 0.
        first.closeWriteChannel();
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);

        // Once the first has ended, the next start goes ahead.
        const QStringList again = runProbe(home.path(), &exitCode);
        // With the first instance gone, the lock is free again and the probe reaches its event
        // loop.
        QCOMPARE(exitCode, 0);
        QVERIFY(again.contains(QStringLiteral("LOOP")));
    }

    void startupStops_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<orva::StartupExit>("exit");
        // Log is made a plain file so the log folder cannot be created; the expected text keeps
        // its exact surrounding spaces.
        QTest::newRow("log folder cannot be made")
            << "log-is-a-file" << QStringList()
            << QStringList { "ERROR|Ошибка| Ошибка загрузки logs.dll " }
            << orva::StartupExit::NoLog;
        // %1 is replaced in startupStops with the path of the home's registry.ini, which that row
        // deletes.
        QTest::newRow("no server name")
            << "no-server-name" << QStringList()
            << QStringList { QStringLiteral(
                   "ERROR|Ошибка|Не удалось определить имя сервера системы "
                   "доставки: значение не найдено (файл \"%1\", раздел "
                   "[SOFTWARE\\ORVA\\Delivery], ключ ServerName). Работа "
                   "программы будет завершена.") }
            << orva::StartupExit::NoServerName;
        // --window-fails stops startup after the splash line and before READY.
        QTest::newRow("main window not ready")
            << "" << QStringList { "--window-fails" } << QStringList { "SPLASH " ORVA_VERSION }
            << orva::StartupExit::MainWindowNotReady;
        // %2 is replaced with the home-folder message built from the file path passed as --home.
        QTest::newRow("home is a file")
            << "home-is-a-file" << QStringList() << QStringList { "ERROR|Ошибка|%2" }
            << orva::StartupExit::HomeUnusable;
    }

    void startupStops()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, extra);
        QFETCH(QStringList, lines);
        QFETCH(orva::StartupExit, exit);
        orva::test::TempHome home;
        // By default the probe gets the TempHome folder; only the home-is-a-file row swaps in a
        // plain file.
        QString programFolder = home.path();
        if (setup == QLatin1String("log-is-a-file"))
            writeFile(home.filePath(QStringLiteral("Log")), "not a folder");
        if (setup == QLatin1String("no-server-name"))
            QVERIFY(QFile::remove(home.filePath(QStringLiteral("registry.ini"))));
        if (setup == QLatin1String("home-is-a-file")) {
            programFolder = home.filePath(QStringLiteral("file"));
            writeFile(programFolder, "not a folder");
        }
        // arg fills the inner %1 of the home message before that message replaces %2, so the two
        // placeholders never collide.
        for (QString &line : lines) {
            line.replace(QStringLiteral("%1"), home.filePath(QStringLiteral("registry.ini")));
            line.replace(QStringLiteral("%2"),
                QStringLiteral("Не удалось подготовить домашнюю папку \"%1\": это файл, а не папка")
                    .arg(programFolder));
        }
        int exitCode = 0;
        QCOMPARE(runProbe(programFolder, &exitCode, extra), lines);
        QCOMPARE(exitCode, int(exit));
        // No stop may log the started line; the log is read from TempHome even when --home pointed
        // at a file.
        QVERIFY(!readFile(home.filePath(QStringLiteral("Log/orva.log"))).contains("Запущено"));
    }
};

ORVA_REGISTER_TEST(TestStartup)
#include "tst_startup.moc"
