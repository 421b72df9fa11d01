/*
 * Checks the logging functions. StartLogging makes a Log folder under the given home and returns
 * an empty string on success or an error text. AddLogMessage writes one line per message with time
 * and level, and holds messages added before the start until it happens. Lines from two threads
 * stay whole, line breaks are escaped, and an unsafe log name falls back to the main log. The
 * whole-file mode, AddLogFile and MessageCopyPath, which gives each message copy a GUID-named file
 * under a day folder, are covered too.
 */
#include "foundation/logging/logging.h"

#include "foundation/guid.h"
#include "foundation/textnum.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

QList<QByteArray> logLines(const QString &path)
{
    // Dropping the empty piece after the last newline makes the count equal the lines written.
    QList<QByteArray> lines = readFile(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this after each test function, so every test starts logging afresh in its own
    // folder.
    void cleanup() { StopLogging(); }

    void twoThreadsKeepEveryLineWhole()
    {
        QTemporaryDir home;
        QCOMPARE(StartLogging(home.path()), QString());
        constexpr int kLines = 10000;
        // The payload is about 260 bytes in UTF-8 (13 bytes times 20), so a line split by the
        // other thread would show in the third capture.
        const QString payload = QStringLiteral("данные ").repeated(20);
        auto writer = [&](int thread) {
            for (int i = 0; i < kLines; ++i)
                AddLogMessage(QStringLiteral("T%1 L%2 %3").arg(thread).arg(i).arg(payload),
                    QStringLiteral("threads.log"), LogInfo);
        };
        std::thread first(writer, 1);
        std::thread second(writer, 2);
        first.join();
        second.join();

        const QList<QByteArray> lines = logLines(home.filePath("Log/threads.log"));
        QCOMPARE(lines.size(), 2 * kLines);
        // INFO is followed by two blanks, padded to the width of ERROR.
        const QRegularExpression shape(QStringLiteral("^\\S+ \\S+ INFO  T([12]) L(\\d+) (.*)$"));
        QSet<QString> seen;
        for (const QByteArray &line : lines) {
            const auto match = shape.match(QString::fromUtf8(line));
            QVERIFY2(match.hasMatch(), line.constData());
            QCOMPARE(match.captured(3), payload);
            seen.insert(match.captured(1) + QLatin1Char('/') + match.captured(2));
        }
        // 2 × 10000 distinct thread/line pairs show that no line was lost or written twice.
        QCOMPARE(seen.size(), 2 * kLines);
    }

    void linesBeforeStartAreKept()
    {
        // An empty log name goes to the main log, orva.log.
        AddLogMessage(QStringLiteral("Ошибка в TINI.Create: нет файла"), {}, LogError);
        // Without a level the message is logged as INFO.
        AddLogMessage(QStringLiteral("второй журнал"), QStringLiteral("Dispetcher.log"));
        QTemporaryDir home;
        QCOMPARE(StartLogging(home.path()), QString());
        const QByteArray main = readFile(home.filePath("Log/orva.log"));
        QVERIFY(main.contains("Загружена билиотека работы с логами версии"));
        QVERIFY(main.contains("ERROR Ошибка в TINI.Create: нет файла"));
        QVERIFY(readFile(home.filePath("Log/Dispetcher.log")).contains("INFO  второй журнал"));
        // Logs name taxpayers and logins: their owner's alone.
        const QFileDevice::Permissions owner
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFile::permissions(home.filePath("Log/orva.log")), owner);
        QCOMPARE(QFile::permissions(home.filePath("Log/Dispetcher.log")), owner);
    }

    void lineBreaksCannotForgeLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("CR LF") << "a\r\n2024-01-01 00:00:00.000 INFO  forged"
                               << QByteArray("a\\r\\n2024-01-01 00:00:00.000 INFO  forged");
        QTest::newRow("lone LF") << "a\nb" << QByteArray("a\\nb");
        // A backslash is doubled, so a text already holding backslash n differs in the log from an
        // escaped line feed.
        QTest::newRow("backslash stays readable") << "a\\nb" << QByteArray("a\\\\nb");
    }

    void lineBreaksCannotForgeLines()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QTemporaryDir home;
        QCOMPARE(StartLogging(home.path()), QString());
        AddLogMessage(text, QStringLiteral("x.log"), LogError);
        const QList<QByteArray> lines = logLines(home.filePath("Log/x.log"));
        // Escaped, the CR LF row stays one line instead of adding a second, made-up log line.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(" ERROR " + written));
    }

    void unsafeLogNameGoesToTheDefaultLog()
    {
        QTemporaryDir home;
        QCOMPARE(StartLogging(home.path()), QString());
        // A name with .. that would leave the Log folder is not refused: the call returns 0 and
        // the text goes to orva.log.
        QCOMPARE(AddLogMessage(QStringLiteral("escape"), QStringLiteral("../evil.log")), 0);
        QVERIFY(!QFile::exists(home.filePath("evil.log")));
        QVERIFY(readFile(home.filePath("Log/orva.log")).contains("escape"));
    }

    void wholeFileIsWrittenByteForByte()
    {
        QTemporaryDir home;
        const QString body = QStringLiteral("<?xml version=\"1.0\"?>\r\n<a>Қазақ\r\nтекст</a>\n");
        const QString path = home.filePath("body.xml");
        // LogWholeFile takes the name as a full path and writes the text as UTF-8 with its CR LF
        // ends untouched.
        QCOMPARE(AddLogMessage(body, path, LogWholeFile), 0);
        QCOMPARE(readFile(path), body.toUtf8());
        // The explicit length 7 keeps the bytes after the zero byte.
        const QByteArray bytes("\xcf\xf0\xe8\r\n\x00\x01", 7);
        QCOMPARE(AddLogFile(bytes, path), 0);
        // The second write replaces the file rather than appending to it.
        QCOMPARE(readFile(path), bytes);
        // A folder that does not exist gives a nonzero result instead of being created.
        QVERIFY(AddLogMessage(body, home.filePath("no/such/folder.xml"), LogWholeFile) != 0);
    }

    void startFailsWhenTheLogFolderCannotBeMade()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath("Log"));
        // A plain file named Log stops the folder from being made.
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QCOMPARE(StartLogging(home.path()), QStringLiteral(" Ошибка загрузки logs.dll "));
        QVERIFY(!isLoggingStarted());
    }

    void messageCopies_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("pathOnly");
        QTest::newRow("outgoing body") << false << false;
        QTest::newRow("incoming body") << true << false;
        QTest::newRow("path only") << true << true;
    }

    void messageCopies()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, pathOnly);
        QTemporaryDir home;
        FixedClock clock(QDateTime(QDate(2024, 2, 29), QTime(23, 59)));
        ScopedClock scoped(clock);
        const QString body = QStringLiteral("<msg>тело</msg>");
        // Before StartLogging no path is given.
        QCOMPARE(MessageCopyPath(body, incoming, pathOnly), QString()); // not started yet
        QCOMPARE(StartLogging(home.path()), QString());

        const QString path = MessageCopyPath(body, incoming, pathOnly);
        // The day folder is named after the fixed clock's date as year, month and day digits.
        const QString day = home.filePath(QStringLiteral("Log/") + QStringLiteral("20240229"));
        // Both In and Out are made, whichever way the message goes.
        QVERIFY(QDir(day + "/In").exists());
        QVERIFY(QDir(day + "/Out").exists());
        QCOMPARE(QFileInfo(path).absolutePath(), day + (incoming ? "/In" : "/Out"));
        QVERIFY(path.endsWith(".xml"));
        QVERIFY(isGuidText(QFileInfo(path).completeBaseName()));
        // With pathOnly the path is only named, and the file is not written.
        if (pathOnly)
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(readFile(path), body.toUtf8());
        // Each call takes a new GUID, so the same body gets a new path.
        QVERIFY(MessageCopyPath(body, incoming, pathOnly) != path);
    }
};

ORVA_REGISTER_TEST(TestLogging)
#include "tst_logging.moc"
