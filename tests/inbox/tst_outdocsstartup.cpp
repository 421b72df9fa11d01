// The outgoing registry at start-up: a file that does not read is kept aside and never
// overwritten, and the newest backup that reads is offered in its place.

#include "inbox/outdocmanager.h"
#include "inbox/outdocsstartup.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

QByteArray registryOf(const QString &id)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<outdocs><document><id>" + id.toUtf8()
        + "</id></document></outdocs>";
}

struct Startup
{
    QTemporaryDir dir;
    QStringList errors;
    QStringList questions;
    bool answer = true;

    QString file() const { return dir.filePath(QStringLiteral("Repository/OutDocs.xml")); }
    QString backups() const { return dir.filePath(QStringLiteral("Backup")); }
    void backup(const char *stamp, const QByteArray &content) const
    {
        writeFile(QDir(backups()).filePath(QString::fromLatin1(stamp) + "_OutDocs.xml"), content);
    }
    QStringList asideFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("Repository")))
            .entryList({ QStringLiteral("OutDocs.unreadable-*.xml") }, QDir::Files);
    }
    std::unique_ptr<TOutDocManager> open()
    {
        OutDocsStartupUi ui;
        ui.showError = [this](const QString &text) { errors << text; };
        ui.ask = [this](const QString &question) {
            questions << question;
            return answer;
        };
        return openOutgoingRegistry(file(), dir.path(), backups(), ui);
    }
};

} // namespace

class TestOutDocsStartup : public QObject
{
    Q_OBJECT

private slots:
    void readableFileOpens()
    {
        Startup s;
        writeFile(s.file(), registryOf(QStringLiteral("a")));
        const auto registry = s.open();
        QVERIFY(registry);
        QCOMPARE(registry->Count(), 1);
        QVERIFY(s.errors.isEmpty() && s.questions.isEmpty());
    }

    void wrongRootIsShownAndStartGoesOn()
    {
        Startup s;
        writeFile(s.file(), "<registry><document><id>a</id></document></registry>");
        const auto registry = s.open();
        QVERIFY(registry);
        QCOMPARE(registry->Count(), 1);
        QCOMPARE(s.errors, QStringList { outdocsfile::structureMessage() });
    }

    void truncatedFile_data()
    {
        QTest::addColumn<bool>("withBackup");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("goesOn");

        QTest::newRow("backup taken") << true << true << true;
        QTest::newRow("backup refused") << true << false << false;
        QTest::newRow("no backup") << false << true << false;
    }
    void truncatedFile()
    {
        QFETCH(bool, withBackup);
        QFETCH(bool, answer);
        QFETCH(bool, goesOn);
        Startup s;
        s.answer = answer;
        const QByteArray cut = registryOf(QStringLiteral("lost")).left(60);
        writeFile(s.file(), cut);
        if (withBackup) {
            s.backup("20260101090000", registryOf(QStringLiteral("older")));
            s.backup("20260102090000", registryOf(QStringLiteral("newest")));
        }
        // Start-up has just copied the file that does not read: the newest copy is no help.
        s.backup("20260103090000", cut);

        const auto registry = s.open();
        QCOMPARE(bool(registry), goesOn);
        // The parser's message under text 448 and the file's new name.
        QCOMPARE(s.errors.size(), 1);
        QVERIFY(s.errors[0].contains(s.file()));
        QVERIFY(s.errors[0].contains(QStringLiteral("строка=")));
        const QStringList aside = s.asideFiles();
        QCOMPARE(aside.size(), 1);
        QVERIFY(s.errors[0].contains(aside[0]));
        QCOMPARE(
            readFile(
                QDir(s.backups()).absoluteFilePath(QStringLiteral("../Repository/") + aside[0])),
            cut);

        QCOMPARE(s.questions.size(), withBackup ? 1 : 0);
        if (withBackup)
            QVERIFY(s.questions[0].contains(QStringLiteral("20260102090000_OutDocs.xml")));
        if (goesOn) {
            QCOMPARE(registry->Count(), 1);
            QCOMPARE(registry->Items(0)->id, QStringLiteral("newest"));
            QCOMPARE(readFile(s.file()), registryOf(QStringLiteral("newest")));
        } else {
            QVERIFY(!QFileInfo::exists(s.file()));
        }
    }
};

ORVA_REGISTER_TEST(TestOutDocsStartup)
#include "tst_outdocsstartup.moc"
