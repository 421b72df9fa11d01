// orva-cli as a real process against hostile and special files and against other writers of
// the same file: every command ends with a clear error or the sound result, and nothing is
// changed that should not be.

#include "clirun.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using namespace orva::test;

namespace {

// Runs orva-cli on `home` with extra environment variables ("NAME=value").
CliResult cliWith(const QString &home, const QStringList &arguments, const QStringList &env = {})
{
    if (env.isEmpty())
        return runOrvaCli(QStringList { QStringLiteral("--home"), home } + arguments);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : env)
        environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("ORVA_CLI"), QStringList { "--home", home } + arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    CliResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// What stands at `path`: its type and bits, a link's target, a regular file's bytes. Never reads
// anything but a regular file.
QByteArray stateOf(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "<none>";
    QByteArray state = QByteArray::number(status.st_mode, 8);
    if (S_ISLNK(status.st_mode))
        state += " -> " + QFile::encodeName(QFileInfo(path).symLinkTarget());
    else if (S_ISREG(status.st_mode))
        state += ' ' + readFile(path);
    return state;
}

void makeSpecial(const QString &kind, const QString &path)
{
    if (kind != QLatin1String("readonly"))
        QFile::remove(path);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("utf7")) {
        writeFile(path, QByteArray("<?xml version=\"1.0\" encoding=\"utf-7\"?>\n<dpx/>\x82"));
    } else if (kind == QLatin1String("attributes")) {
        writeFile(path,
            "<?xml version=\"1.0\"?>\n<document type=\"d110.00\" version=\"19\""
                + QByteArray(" a=\"1\"").repeated(200000) + "/>\n");
    } else if (kind == QLatin1String("readonly")) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(path + QStringLiteral(".nowhere"), path));
    }
}

} // namespace

class TestHostileCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ORVA_CLI"))
            QSKIP("ORVA_CLI is not set");
    }

    // FILE is a valid document, SPECIAL the hostile thing made of the kind named; every row
    // exits with 2 and a message naming the file and the cause, and changes nothing.
    void hostileFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const QStringList readers[] = { { "dump", "SPECIAL" },
            { "set", "SPECIAL", "page_110_00_01.fio=X" }, { "calc", "SPECIAL" },
            { "check", "SPECIAL" }, { "merge", "FILE", "SPECIAL", "form_110_01" } };
        const std::pair<const char *, const char *> kinds[]
            = { { "utf7", "строка=2" }, { "fifo", "именованный канал" }, { "zero", "устройство" },
                  { "attributes", "больше 256 атрибутов" } };
        for (const auto &[kind, expected] : kinds) {
            for (const QStringList &arguments : readers) {
                QTest::addRow("%s %s", arguments.first().toLatin1().constData(), kind)
                    << QString::fromLatin1(kind) << arguments << QString::fromUtf8(expected);
            }
        }
        // Where the result is written.
        QTest::newRow("set -o fifo")
            << "fifo" << QStringList { "set", "FILE", "-o", "SPECIAL", "page_110_00_01.fio=X" }
            << "именованный канал";
        QTest::newRow("set -o link to /dev/zero")
            << "zero" << QStringList { "set", "FILE", "-o", "SPECIAL", "page_110_00_01.fio=X" }
            << "устройство";
        QTest::newRow("check --report link to /dev/zero")
            << "zero" << QStringList { "check", "FILE", "--report", "SPECIAL" } << "устройство";
        QTest::newRow("check --report dangling link")
            << "dangling" << QStringList { "check", "FILE", "--report", "SPECIAL" }
            << "которого нет";
        QTest::newRow("print -o fifo")
            << "fifo" << QStringList { "print", "FILE", "-o", "SPECIAL" } << "именованный канал";
        QTest::newRow("set read-only")
            << "readonly" << QStringList { "set", "FILE", "page_110_00_01.fio=X" }
            << "только для чтения";
        QTest::newRow("calc read-only")
            << "readonly" << QStringList { "calc", "FILE" } << "только для чтения";
    }
    void hostileFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        QCOMPARE(cliWith(home.path(), { "new", "d110.00", "19", "-o", file }).exitCode, 0);
        const QString special = kind == QLatin1String("readonly")
            ? file
            : home.filePath(QStringLiteral("special.ovz"));
        makeSpecial(kind, special);
        const QByteArray fileBefore = stateOf(file);
        const QByteArray specialBefore = stateOf(special);
        arguments.replaceInStrings(QStringLiteral("SPECIAL"), special);
        arguments.replaceInStrings(QStringLiteral("FILE"), file);

        const CliResult result = cliWith(home.path(), arguments);
        QVERIFY2(result.exitCode == 2,
            qPrintable(QStringLiteral("exit %1: %2").arg(result.exitCode).arg(result.err)));
        QVERIFY2(result.err.contains(QFileInfo(special).fileName()), qPrintable(result.err));
        QVERIFY2(result.err.contains(expected), qPrintable(result.err));
        QCOMPARE(stateOf(file), fileBefore);
        QCOMPARE(stateOf(special), specialBefore);
    }

    // Saving through links: the file linked to is written, the link stays.
    void savesThroughLinks_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("set") << QStringList { "set", "LINK", "page_110_00_01.fio=X" };
        QTest::newRow("check --report") << QStringList { "check", "FILE", "--report", "LINK" };
    }
    void savesThroughLinks()
    {
        QFETCH(QStringList, arguments);
        TempHome home;
        const QString file = home.filePath(QStringLiteral("docs/d.ovz"));
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("docs"))));
        QCOMPARE(cliWith(home.path(), { "new", "d110.00", "19", "-o", file }).exitCode, 0);
        const QString link = home.filePath(QStringLiteral("link.ovz"));
        QVERIFY(QFile::link(file, link));
        const QByteArray before = readFile(file);
        arguments.replaceInStrings(QStringLiteral("LINK"), link);
        arguments.replaceInStrings(QStringLiteral("FILE"), file);
        const CliResult result = cliWith(home.path(), arguments);
        QVERIFY2(result.exitCode == 0 || result.exitCode == 1, qPrintable(result.err));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), file);
        QVERIFY(readFile(file) != before);
    }

    // The save failure planted through the environment: the message says why, the file stays.
    void plantedSaveFailure()
    {
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        QCOMPARE(cliWith(home.path(), { "new", "d110.00", "19", "-o", file }).exitCode, 0);
        const QByteArray before = readFile(file);
        const CliResult result = cliWith(home.path(), { "set", file, "page_110_00_01.fio=X" },
            { QStringLiteral("ORVA_SAVE_FAULT=write:ENOSPC:*.ovz") });
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(QStringLiteral("на устройстве не осталось места")),
            qPrintable(result.err));
        QCOMPARE(readFile(file), before);
        QCOMPARE(
            QDir(home.path()).entryList({ "*.tmp" }, QDir::Files | QDir::Hidden), QStringList());
    }

    // Settings and profile files that are named pipes do not stop the commands that read them.
    void specialSettingsFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("locale.ini, repo list") << "locale.ini" << QStringList { "repo", "list" };
        QTest::newRow("locale.ini, dump") << "locale.ini" << QStringList { "dump", "FILE" };
        QTest::newRow("profile.xml, new --user")
            << "profile.xml" << QStringList { "new", "d110.00", "19", "-o", "OUT", "--user", "ip" };
    }
    void specialSettingsFiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, arguments);
        TempHome home;
        const QString document = home.filePath(QStringLiteral("d.ovz"));
        QCOMPARE(cliWith(home.path(), { "new", "d110.00", "19", "-o", document }).exitCode, 0);
        makeSpecial(QStringLiteral("fifo"), home.filePath(file));
        arguments.replaceInStrings(QStringLiteral("FILE"), document);
        arguments.replaceInStrings(QStringLiteral("OUT"), home.filePath(QStringLiteral("o.ovz")));
        const CliResult result
            = cliWith(home.path(), arguments, { QStringLiteral("ORVA_PASSWORD=ip123") });
        QVERIFY2(result.exitCode >= 0, "orva-cli did not finish");
        if (result.exitCode != 0)
            QVERIFY2(result.err.contains(file), qPrintable(result.err));
        struct stat status;
        QCOMPARE(::lstat(QFile::encodeName(home.filePath(file)).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    }

    // Twenty writers of one document at once: every value is there, or its writer failed.
    void concurrentSet()
    {
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        QCOMPARE(cliWith(home.path(), { "new", "d200.00", "12", "-o", file }).exitCode, 0);
        constexpr int kWriters = 20;
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int i = 1; i <= kWriters; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(qEnvironmentVariable("ORVA_CLI"),
                { "--home", home.path(), "set", file,
                    QStringLiteral("page_200_01_01.emp_fio@%1=W%1").arg(i) });
            writers.push_back(std::move(process));
        }
        QList<int> succeeded;
        for (int i = 1; i <= kWriters; ++i) {
            QProcess &process = *writers[size_t(i - 1)];
            QVERIFY(process.waitForFinished(300000));
            if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
                succeeded.append(i);
            else
                QVERIFY2(!process.readAllStandardError().isEmpty(), "failed without a word");
        }
        const QString dump = cliWith(home.path(), { "dump", file }).out;
        for (const int i : succeeded) {
            QVERIFY2(dump.contains(QStringLiteral("emp_fio@%1=W%1\n").arg(i)),
                qPrintable(QStringLiteral("writer %1 reported success, its value is lost").arg(i)));
        }
        QVERIFY2(succeeded.size() == kWriters,
            qPrintable(QStringLiteral("%1 of %2 writers failed")
                           .arg(kWriters - succeeded.size())
                           .arg(kWriters)));
    }

    // Ticks of the catalogue by writers at once, with a seal running meanwhile: each writer
    // ticks another entry, so every tick must be there at the end, and the seal must hold.
    void concurrentCatalogueWriters()
    {
        TempHome home;
        const CliResult listed = cliWith(home.path(), { "repo", "list" });
        QCOMPARE(listed.exitCode, 0);
        QList<QStringList> entries; // type, version
        for (const QString &line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            entries.append(line.split(QLatin1Char('\t')).mid(0, 2));
        QVERIFY(entries.size() >= 4);
        for (int round = 0; round < 4; ++round) {
            for (const QStringList &entry : entries)
                QCOMPARE(cliWith(home.path(), { "repo", "select", entry.at(0), entry.at(1), "off" })
                             .exitCode,
                    0);
            std::vector<std::unique_ptr<QProcess>> writers;
            for (qsizetype i = 0; i <= entries.size(); ++i) {
                auto process = std::make_unique<QProcess>();
                const QStringList arguments = i == entries.size()
                    ? QStringList { "repo", "seal" }
                    : QStringList { "repo", "select", entries.at(i).at(0), entries.at(i).at(1),
                          "on" };
                process->start(qEnvironmentVariable("ORVA_CLI"),
                    QStringList { "--home", home.path() } + arguments);
                writers.push_back(std::move(process));
            }
            for (auto &process : writers) {
                QVERIFY(process->waitForFinished(300000));
                QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                    process->readAllStandardError().constData());
            }
            const CliResult ticked = cliWith(home.path(), { "repo", "list", "--ticked" });
            QCOMPARE(ticked.out.count(QLatin1Char('\n')), entries.size());
            QCOMPARE(cliWith(home.path(), { "repo", "verify" }).exitCode, 0);
        }
    }
};

ORVA_REGISTER_TEST(TestHostileCli)
#include "tst_hostilecli.moc"
