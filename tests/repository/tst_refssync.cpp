#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "repository/refssync.h"
#include "repository/seal.h"
#include "repository/weblinks.h"

#include "clirun.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cerrno>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

const QString kBook = QStringLiteral("Repository/spr/taxorg.xml");
const QString kList = QStringLiteral("Repository/spr/synchronizing.xml");
const QStringList kFiles = { QStringLiteral("1251.gui"), QStringLiteral("1252.gui"), kBook, kList };

QByteArray taxOrgAnswer(const QByteArray &records, const QByteArray &directory = "TaxOrg")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<message><document type=\"refs-sync\">"
           "<Directory Synchronization_Type=\"FULL\" System_Directory_Name=\""
        + directory + "\" keyAttr=\"frCode\"><Dir>" + records + "</Dir></Directory></document></message>";
}

QSet<QByteArray> linesOf(const QByteArray &content)
{
    QSet<QByteArray> lines;
    for (const QByteArray &line : content.split('\n'))
        if (!line.isEmpty())
            lines.insert(line);
    return lines;
}

// The part of a home that synchronisation reads and writes, copied from the bundled home
// without the rest (a whole home costs a second on a busy disk).
class SyncHome
{
public:
    SyncHome()
    {
        const QDir bundled(test::TempHome::bundledHome());
        for (const QString &file : kFiles + QStringList { "1251.fno", "1252.fno", "multilang.lng", "Repository/spr/kbk.xml", "Repository/spr/weblinks.xml" })
            writeFile(m_dir.filePath(file), readFile(bundled.filePath(file)));
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

// Without the white space between tags.
QByteArray squeezed(const QByteArray &xml)
{
    return QString::fromUtf8(xml).replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><")).toUtf8();
}

// The files an apply may change. The date of synchronisation is left out when `withDate` is
// false (another process applied it with its own clock).
QHash<QString, QByteArray> snapshot(const SyncHome &home, bool withDate = true)
{
    QHash<QString, QByteArray> files;
    for (const QString &file : kFiles)
        files.insert(file, readFile(home.filePath(file)));
    if (!withDate)
        files[kList] = QString::fromUtf8(files[kList])
                           .replace(QRegularExpression(QStringLiteral("sync_date=\"[^\"]*\"")), QString())
                           .toUtf8();
    return files;
}

QString writeAnswerIn(const QString &home, const QByteArray &answer)
{
    const QString path = QDir(home).filePath(QStringLiteral("answer.xml"));
    writeFile(path, answer);
    return path;
}

QString writeAnswer(const SyncHome &home, const QByteArray &answer)
{
    const QString path = home.filePath(QStringLiteral("answer.xml"));
    writeFile(path, answer);
    return path;
}

QStringList syncLogLines()
{
    const QByteArray log = readFile(QDir(logFolder()).filePath(QString::fromLatin1(kSyncLogFile)));
    return QString::fromUtf8(log).split(QLatin1Char('\n'));
}

} // namespace

class TestRefsSync : public QObject
{
    Q_OBJECT

private:
    FixedClock m_clock { QDateTime(QDate(2026, 12, 14), QTime(10, 0)) };
    QTemporaryDir m_logHome;

private slots:
    void initTestCase()
    {
        Clock::setCurrent(&m_clock);
        QVERIFY(m_logHome.isValid());
        QCOMPARE(StartLogging(m_logHome.path()), QString());
    }
    void cleanupTestCase()
    {
        StopLogging();
        Clock::setCurrent(nullptr);
    }

    void taxOrgRecords_data()
    {
        QTest::addColumn<QByteArray>("records");
        // Lines of 1251.gui / 1252.gui that are new; as many old lines go (none for an addition).
        QTest::addColumn<QStringList>("ruNew");
        QTest::addColumn<QStringList>("kzNew");
        QTest::addColumn<int>("ruGone");
        QTest::addColumn<QString>("bookContains"); // empty: the book stays byte-identical

        QTest::newRow("existing key, both names")
            << QByteArray("<Rec frCode=\"0302\" name=\"УГД по Северному району (новое)\" name_k=\"Солтүстік\"/>")
            << QStringList { "8100002\tУГД по Северному району (новое)" } << QStringList { "8100002\tСолтүстік" } << 1
            << QString();
        QTest::newRow("new key adds one id to both")
            << QByteArray("<Rec frCode=\"0999\" name=\"УГД новое\" name_k=\"Жаңа\" active=\"1\"/>")
            << QStringList { "9000000\tУГД новое" } << QStringList { "9000000\tЖаңа" } << 0
            << QStringLiteral("<org><code>0999</code><name>9000000</name><active>1</active></org>");
        QTest::newRow("line break in a name")
            << QByteArray("<Rec frCode=\"0305\" name=\"Заречный&#10;район&#9;№&#13;3\"/>")
            << QStringList { "8100003\tЗаречный район № 3" } << QStringList() << 1 << QString();
        QTest::newRow("key 101 pads to 0101") << QByteArray("<Rec frCode=\"101\" name=\"КГД\"/>")
                                              << QStringList { "8100001\tКГД" } << QStringList() << 1 << QString();
        QTest::newRow("key 0101 as given") << QByteArray("<Rec frCode=\"0101\" name=\"КГД\"/>")
                                           << QStringList { "8100001\tКГД" } << QStringList() << 1 << QString();
        QTest::newRow("unchanged name")
            << QByteArray("<Rec frCode=\"0311\" name=\"УГД по Степному району\"/>") << QStringList()
            << QStringList() << 0 << QString();
        // Ids 12 and 112 of a substring replace: only the one line whose id field matches.
        QTest::newRow("record without a name keeps it, other value changes")
            << QByteArray("<Rec frCode=\"0320\" active=\"0\"/>") << QStringList() << QStringList() << 0
            << QStringLiteral("<org>\n        <code>0320</code>\n        <name>8100005</name>\n        <active>0</active>");
        QTest::newRow("two new keys get consecutive ids")
            << QByteArray("<Rec frCode=\"7\" name=\"Один\"/><Rec frCode=\"8\" name=\"Два\"/>")
            << QStringList { "9000000\tОдин", "9000001\tДва" } << QStringList { "9000000\tОдин", "9000001\tДва" }
            << 0 << QStringLiteral("<code>0008</code><name>9000001</name>");
    }

    void taxOrgRecords()
    {
        QFETCH(QByteArray, records);
        QFETCH(QStringList, ruNew);
        QFETCH(QStringList, kzNew);
        QFETCH(int, ruGone);
        QFETCH(QString, bookContains);
        SyncHome home;
        QVERIFY(home.isValid());
        const auto before = snapshot(home);
        const QStringList logBefore = syncLogLines();

        const SyncApplyOutcome outcome = ApplyAnswer(home.path(), writeAnswer(home, taxOrgAnswer(records)));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.directory, QStringLiteral("TaxOrg"));
        const auto after = snapshot(home);

        const auto checkLanguage = [&](const QString &file, const QStringList &expectedNew, int gone) {
            const QSet<QByteArray> old = linesOf(before[file]);
            const QSet<QByteArray> now = linesOf(after[file]);
            QSet<QByteArray> expected;
            for (const QString &line : expectedNew)
                expected.insert(line.toUtf8());
            QCOMPARE(now - old, expected);
            QCOMPARE(int((old - now).size()), gone);
        };
        checkLanguage(QStringLiteral("1251.gui"), ruNew, ruGone);
        checkLanguage(QStringLiteral("1252.gui"), kzNew, kzNew.isEmpty() ? 0 : ruGone);
        if (bookContains.isEmpty())
            QCOMPARE(after[kBook], before[kBook]);
        else
            QVERIFY2(squeezed(after[kBook]).contains(squeezed(bookContains.toUtf8())), after[kBook].constData());
        QVERIFY(after[kList].contains("sync_date=\"14.12.26\""));
        QCOMPARE(outcome.booksChanged, !(ruNew.isEmpty() && ruGone == 0 && bookContains.isEmpty()));

        // Nothing replaced, nothing logged about it.
        const QStringList logAfter = syncLogLines();
        const QStringList added = logAfter.mid(logBefore.size() - 1);
        const bool replacedLogged = added.join(QLatin1Char('\n')).contains(QStringLiteral("Заменен ресурс"));
        QCOMPARE(replacedLogged, ruGone > 0);

        // The language files keep their order and rules.
        QProcess check;
        check.start(QStringLiteral("python3"),
            { QStringLiteral(ORVA_TEST_FIXTURES "/../../../scripts/check-language-files.py"), QStringLiteral("--synced"),
                home.path() });
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        QVERIFY(!QFileInfo::exists(home.filePath(QString::fromLatin1(kSyncJournalName))));
    }

    void failuresChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("listSpr"); // replaces the spr element; empty keeps it
        QTest::addColumn<QString>("error");

        const QByteArray change = "<Rec frCode=\"0302\" name=\"Другое\"/>";
        QTest::newRow("not XML") << QByteArray("<message><document>") << QByteArray() << QStringLiteral("не прочитан");
        QTest::newRow("no Directory") << QByteArray("<document type=\"refs-sync\"/>") << QByteArray()
                                      << QStringLiteral("Directory");
        QTest::newRow("unknown directory") << taxOrgAnswer(change, "Banks") << QByteArray()
                                           << QStringLiteral("\"Banks\" не описан");
        QTest::newRow("path outside the home")
            << taxOrgAnswer(change)
            << QByteArray("<spr sync_name=\"TaxOrg\" sync_date=\"01.01.24\" sync_path=\"../taxorg.xml\"/>")
            << QStringLiteral("выходит за пределы");
        QTest::newRow("absolute path")
            << taxOrgAnswer(change)
            << QByteArray("<spr sync_name=\"TaxOrg\" sync_date=\"01.01.24\" sync_path=\"/etc/passwd\"/>")
            << QStringLiteral("не относится");
        QTest::newRow("record without key")
            << taxOrgAnswer(change + "<Rec name=\"Без ключа\"/>") << QByteArray() << QStringLiteral("не содержит ключа");
        QTest::newRow("name that is not a string id")
            << taxOrgAnswer("<Rec frCode=\"0555\" name=\"Новое\"/>") << QByteArray()
            << QStringLiteral("не является кодом строки");
    }

    void failuresChangeNothing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, listSpr);
        QFETCH(QString, error);
        SyncHome home;
        QVERIFY(home.isValid());
        if (!listSpr.isEmpty()) {
            QByteArray list = readFile(home.filePath(kList));
            const qsizetype from = list.indexOf("<spr ");
            list.replace(from, list.indexOf("/>", from) + 2 - from, listSpr);
            writeFile(home.filePath(kList), list);
        }
        if (QByteArray(QTest::currentDataTag()) == "name that is not a string id") {
            QByteArray book = readFile(home.filePath(kBook));
            book.replace("<code>0101</code>\n        <name>8100001</name>", "<code>0555</code>\n        <name>КГД</name>");
            writeFile(home.filePath(kBook), book);
        }
        const auto before = snapshot(home);
        const SyncApplyOutcome outcome = ApplyAnswer(home.path(), writeAnswer(home, answer));
        QVERIFY2(outcome.error.contains(error), qPrintable(outcome.error));
        QVERIFY(!outcome.booksChanged);
        QCOMPARE(snapshot(home), before);
        const QStringList left = QDir(home.filePath(QStringLiteral("Repository/spr")))
                                     .entryList({ QStringLiteral("*.sync-new") }, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList());
    }

    void journalFailureKeepsOldFiles()
    {
        SyncHome home;
        QVERIFY(home.isValid());
        const auto before = snapshot(home);
        injectSaveFault(SaveStep::Rename, QString::fromLatin1(kSyncJournalName), EIO);
        const SyncApplyOutcome outcome = ApplyAnswer(
            home.path(), writeAnswer(home, taxOrgAnswer("<Rec frCode=\"0999\" name=\"Новое\"/>")));
        clearSaveFaults();
        QVERIFY(!outcome.error.isEmpty());
        QCOMPARE(snapshot(home), before);
        QVERIFY(QDir(home.path()).entryList({ QStringLiteral(".*.sync-new") }, QDir::Files | QDir::Hidden).isEmpty());
    }

    void otherDirectoryAdvancesDate()
    {
        SyncHome home;
        QVERIFY(home.isValid());
        QByteArray list = readFile(home.filePath(kList));
        list.replace("</sprs>",
            "<spr sync_name=\"Banks\" sync_date=\"01.01.24\" sync_path=\"Repository/spr/kbk.xml\"/></sprs>");
        writeFile(home.filePath(kList), list);
        const auto before = snapshot(home);
        const QByteArray bank = readFile(home.filePath(QStringLiteral("Repository/spr/kbk.xml")));
        const SyncApplyOutcome outcome
            = ApplyAnswer(home.path(), writeAnswer(home, taxOrgAnswer("<Rec frCode=\"1\" name=\"x\"/>", "Banks")));
        QCOMPARE(outcome.error, QString());
        QVERIFY(!outcome.booksChanged);
        QCOMPARE(readFile(home.filePath(QStringLiteral("Repository/spr/kbk.xml"))), bank);
        const QByteArray after = readFile(home.filePath(kList));
        QVERIFY(after.contains("sync_name=\"Banks\" sync_date=\"14.12.26\""));
        QVERIFY(after.contains("sync_name=\"TaxOrg\" sync_date=\"01.01.24\""));
        QCOMPARE(readFile(home.filePath(QStringLiteral("1251.gui"))), before[QStringLiteral("1251.gui")]);
    }

    // A kill between the renames: the next start finishes them, so every file is new; a kill
    // before the journal leaves every file old.
    void killBetweenRenames_data()
    {
        QTest::addColumn<int>("killAfter");
        QTest::newRow("after the first rename") << 1;
        QTest::newRow("after the second rename") << 2;
        QTest::newRow("after the third rename") << 3;
    }

    void killBetweenRenames()
    {
        QFETCH(int, killAfter);
        const QByteArray answer = taxOrgAnswer(
            "<Rec frCode=\"0999\" name=\"Новое\" name_k=\"Жаңа\"/><Rec frCode=\"0302\" name=\"Иное\"/>");
        SyncHome clean;
        QVERIFY(clean.isValid());
        QCOMPARE(ApplyAnswer(clean.path(), writeAnswer(clean, answer)).error, QString());
        const auto allNew = snapshot(clean, false);

        SyncHome home;
        QVERIFY(home.isValid());
        const auto allOld = snapshot(home, false);
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORVA_SYNC_KILL_AFTER_RENAMES"), QString::number(killAfter));
        environment.insert(QStringLiteral("ORVA_HOME"), home.path());
        cli.setProcessEnvironment(environment);
        cli.start(qEnvironmentVariable("ORVA_CLI"), { QStringLiteral("sync"), QStringLiteral("apply"), writeAnswer(home, answer) });
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        const auto mixed = snapshot(home, false);
        QVERIFY(mixed != allOld && mixed != allNew);
        QVERIFY(QFileInfo::exists(home.filePath(QString::fromLatin1(kSyncJournalName))));

        QVERIFY(finishInterruptedSync(home.path()));
        // The dates are today's in both, the rest must match byte for byte.
        QCOMPARE(snapshot(home, false), allNew);
        QVERIFY(!finishInterruptedSync(home.path()));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("applied") << QStringList { "sync", "apply" } << taxOrgAnswer("<Rec frCode=\"0302\" name=\"Иное\"/>") << 0;
        QTest::newRow("error text") << QStringList { "sync", "apply" } << taxOrgAnswer("<Rec name=\"Иное\"/>") << 1;
        QTest::newRow("not an answer") << QStringList { "sync", "apply" } << QByteArray("<x/>") << 2;
        QTest::newRow("no verb") << QStringList { "sync" } << QByteArray() << 2;
        QTest::newRow("request without mode") << QStringList { "sync", "request" } << QByteArray() << 2;
        QTest::newRow("FROM_TO without dates") << QStringList { "sync", "request", "FROM_TO" } << QByteArray() << 2;
        QTest::newRow("dates with FULL")
            << QStringList { "sync", "request", "FULL", "--from", "01.01.2009", "--to", "01.02.2009" } << QByteArray() << 2;
        QTest::newRow("from after to")
            << QStringList { "sync", "request", "FROM_TO", "--from", "01.03.2009", "--to", "01.02.2009" } << QByteArray() << 2;
        QTest::newRow("bad date") << QStringList { "sync", "request", "FROM_TO", "--from", "1.3", "--to", "x" } << QByteArray() << 2;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, answer);
        QFETCH(int, exitCode);
        SyncHome home;
        QVERIFY(home.isValid());
        const auto before = snapshot(home);
        if (!answer.isEmpty())
            arguments << writeAnswer(home, answer);
        const test::CliResult result = test::runOrvaCli(QStringList { "--home", home.path() } + arguments);
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.err + result.out));
        if (exitCode == 0)
            QVERIFY(result.out.startsWith(QStringLiteral("TaxOrg\t")));
        else
            QCOMPARE(snapshot(home), before);
    }

    void syncDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("this century") << "01.02.09" << QDate(2009, 2, 1);
        QTest::newRow("last century") << "31.12.80" << QDate(1980, 12, 31);
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("four-digit year") << "01.02.2009" << QDate();
        QTest::newRow("no such day") << "30.02.24" << QDate();
        QTest::newRow("letters") << "aa.bb.cc" << QDate();
    }

    void syncDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        QCOMPARE(parseSyncDate(text, QDate(2026, 12, 14)), expected);
    }

    // A list of web links, as read before a downloaded one may replace the file.
    void webLinkLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("items"); // -1: refused
        const QByteArray demo = readFile(test::TempHome::bundledHome() + QStringLiteral("/Repository/spr/weblinks.xml"));
        QTest::newRow("the demo list") << demo << 4;
        QTest::newRow("an HTML page") << QByteArray("<html><body>Not here</body></html>") << -1;
        QTest::newRow("truncated") << demo.left(demo.size() / 2) << -1;
        QTest::newRow("garbage") << QByteArray("\x89PNG\r\n") << -1;
        QTest::newRow("too large")
            << QByteArray("<menus><orva_menus>" + QByteArray(int(kMaxWebLinksBytes), ' ') + "</orva_menus></menus>") << -1;
    }
    void webLinkLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, items);
        try {
            const QList<TMenuItemsInfo> list = parseWebLinks(bytes, QStringLiteral("weblinks.xml"));
            QCOMPARE(list.size(), items);
            QCOMPARE(list.last().updateList, true);
            QVERIFY(isOpenableLink(list.first().url));
        } catch (const WebLinksError &error) {
            QVERIFY2(items < 0, qPrintable(error.message()));
        }
    }

    void openableLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://www.example.org/forms/" << true;
        QTest::newRow("http") << "http://www.example.com/faq" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "http:///x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openableLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(isOpenableLink(url), openable);
    }

    // The seal ignores the files synchronisation rewrites, so an apply never breaks it.
    void sealIgnoresRewrittenFiles()
    {
        test::TempHome home;
        QVERIFY(home.isValid());
        const QString repository = home.filePath(QStringLiteral("Repository"));
        QCOMPARE(RepositorySeal::verify(repository).status, RepositoryIntegrity::Intact);
        QCOMPARE(ApplyAnswer(home.path(),
                     writeAnswerIn(home.path(), taxOrgAnswer("<Rec frCode=\"0999\" name=\"Новое\"/><Rec frCode=\"0302\" active=\"0\"/>")))
                     .error,
            QString());
        writeFile(home.filePath(QStringLiteral("Repository/spr/weblinks.xml")), "<menus><orva_menus/></menus>");
        QCOMPARE(RepositorySeal::verify(repository).lines(), QStringList());
    }
};

ORVA_REGISTER_TEST(TestRefsSync)
#include "tst_refssync.moc"
