// orva-cli media save and open, run as a real process on an empty home.

#include "clirun.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::readFile;
using orva::test::runOrvaCli;
using orva::test::writeFile;

class TestMediaCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Resolves a name inside the temporary folder, which holds home, disk, out and the source
    // file.
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    test::CliResult cli(const QStringList &arguments) const
    {
        // Every run gets --home pointing at the test's own home, so the CLI's Temp folder is
        // home/Temp, which each test checks is empty afterwards.
        return runOrvaCli(QStringList { QStringLiteral("--home"), path(QStringLiteral("home")) } + arguments);
    }
    // Lists regular files by name only, so a part count is just the list's length.
    static QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

private slots:
    void init()
    {
        // Wipes whatever the previous test left before the three folders are made again.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(path(QStringLiteral("home")));
        QDir().mkpath(path(QStringLiteral("disk")));
        QDir().mkpath(path(QStringLiteral("out")));
        QByteArray content(40000, '\0');
        // The fixed seed gives the same 40000 bytes on every run, and random bytes barely
        // compress, so the part counts in the rows stay stable.
        QRandomGenerator generator(9);
        for (char &c : content)
            c = char(generator.bounded(256));
        writeFile(path(QStringLiteral("decl.ovz")), content);
    }

    void saveThenOpen_data()
    {
        QTest::addColumn<QStringList>("saveOptions");
        QTest::addColumn<QStringList>("openOptions");
        QTest::addColumn<int>("parts");
        QTest::newRow("one part") << QStringList() << QStringList() << 1;
        // A part of size L carries L + 22 data bytes, so about 40011 compressed bytes need four
        // parts of 10022 and two of 20022, while the default part size holds the whole stream in
        // one.
        QTest::newRow("parts of 10000") << QStringList { "--part-size", "10000" } << QStringList() << 4;
        QTest::newRow("agency signature") << QStringList { "--agency", "--part-size", "20000" } << QStringList { "--agency" } << 2;
    }
    void saveThenOpen()
    {
        QFETCH(QStringList, saveOptions);
        QFETCH(QStringList, openOptions);
        QFETCH(int, parts);
        const test::CliResult saved = cli(QStringList { "media", "save", path("decl.ovz"), path("disk") } + saveOptions);
        QVERIFY2(saved.exitCode == 0, qPrintable(saved.err));
        QCOMPARE(filesIn(path("disk")).size(), parts);
        // The save prints one line per part written.
        QCOMPARE(saved.out.trimmed().split(QLatin1Char('\n')).size(), parts);
        const test::CliResult opened
            = cli(QStringList { "media", "open", path("disk"), "-o", path("out/back.ovz") } + openOptions);
        QVERIFY2(opened.exitCode == 0, qPrintable(opened.err));
        // The open report names the set, followed by a tab.
        QVERIFY(opened.out.startsWith(QLatin1String("decl.ovz\t")));
        QCOMPARE(readFile(path("out/back.ovz")), readFile(path("decl.ovz")));
        QCOMPARE(filesIn(path("home/Temp")), QStringList());
    }

    // A set without its second part: exit 1, its message on the line, nothing written.
    void incompleteSet()
    {
        // A part size of 10000 gives four parts, so removing part 2 leaves a gap inside the set.
        QCOMPARE(cli({ "media", "save", path("decl.ovz"), path("disk"), "--part-size", "10000" }).exitCode, 0);
        QVERIFY(QFile::remove(path("disk/decl.ovz.part2")));
        const test::CliResult opened = cli({ "media", "open", path("disk"), "-o", path("out/back.ovz") });
        // Exit code 1 is the failed-set outcome, unlike the 2 of refused arguments; the report
        // must name the set and the missing number 2, and out must stay empty.
        QCOMPARE(opened.exitCode, 1);
        QVERIFY2(opened.out.contains(QLatin1String("decl.ovz\t")) && opened.out.contains(QLatin1String("2")), qPrintable(opened.out));
        QCOMPARE(filesIn(path("out")), QStringList());
        QCOMPARE(filesIn(path("home/Temp")), QStringList());
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("part size below 1024") << QStringList { "save", "decl.ovz", "disk", "--part-size", "1000" };
        QTest::newRow("part size not a number") << QStringList { "save", "decl.ovz", "disk", "--part-size", "big" };
        QTest::newRow("source missing") << QStringList { "save", "missing.ovz", "disk" };
        QTest::newRow("no such folder") << QStringList { "open", "nowhere" };
        QTest::newRow("no parts in the folder") << QStringList { "open", "disk" };
        QTest::newRow("no subcommand") << QStringList {};
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QStringList resolved { "media" };
        // Arguments with a dot, and the names disk and nowhere, become paths in the temporary
        // folder; option values such as 1000 and big pass unchanged.
        for (const QString &argument : arguments)
            resolved << (argument.contains(QLatin1Char('.')) || argument == QLatin1String("disk") || argument == QLatin1String("nowhere")
                    ? path(argument)
                    : argument);
        const test::CliResult result = cli(resolved);
        // Each refusal exits with 2 and explains itself on stderr, and neither disk nor home/Temp
        // receives a file.
        QCOMPARE(result.exitCode, 2);
        QVERIFY(!result.err.isEmpty());
        QCOMPARE(filesIn(path("disk")), QStringList());
        QCOMPARE(filesIn(path("home/Temp")), QStringList());
    }
};

ORVA_REGISTER_TEST(TestMediaCli)
#include "tst_mediacli.moc"
