// The main window's creation loads the outgoing registry; a registry file that does not read
// is kept aside and the newest backup offered, through the window's own message boxes.

#include "mainfixture.h"

#include "inbox/outdocmanager.h"
#include "testregistry.h"

using namespace orva;
using namespace orva::test;

namespace {

QByteArray registryOf(const QString &id)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<outdocs><document><id>" + id.toUtf8()
        + "</id></document></outdocs>";
}

} // namespace

class TestRegistryStep : public QObject
{
    Q_OBJECT

private slots:
    void creationLoadsTheRegistry()
    {
        MainFixture f;
        const QString file = f.store->OutDocsPath();
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(f.start());
        QVERIFY(f.window->outDocManager());
        QCOMPARE(f.window->outDocManager()->Count(), 0);
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(f.prompts.shown.isEmpty());
    }

    void unreadableRegistryOffersTheBackup_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("ready");

        QTest::newRow("backup taken") << QMessageBox::Yes << true;
        QTest::newRow("backup refused") << QMessageBox::No << false;
    }
    void unreadableRegistryOffersTheBackup()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, ready);
        MainFixture f;
        const QString file = f.store->OutDocsPath();
        const QByteArray cut = registryOf(QStringLiteral("lost")).left(50);
        writeFile(file, cut);
        writeFile(f.home.filePath(QStringLiteral("Backup/20260101090000_OutDocs.xml")),
            registryOf(QStringLiteral("kept")));
        f.prompts.answers = { answer };

        QCOMPARE(f.start(), ready);
        QCOMPARE(f.window->isReady(), ready);
        const QStringList errors = f.prompts.texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(GetString(448)), qPrintable(errors[0]));
        QVERIFY(errors[0].contains(file));
        const QStringList questions = f.prompts.texts(QStringLiteral("ask"));
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].contains(QStringLiteral("20260101090000_OutDocs.xml")));

        const QStringList aside = QFileInfo(file).dir().entryList(
            { QStringLiteral("OutDocs.unreadable-*.xml") }, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(QFileInfo(file).dir().filePath(aside[0])), cut);
        if (ready) {
            QCOMPARE(f.window->outDocManager()->Items(0)->id, QStringLiteral("kept"));
        } else {
            QCOMPARE(f.window->outDocManager(), nullptr);
            QVERIFY(!QFileInfo::exists(file));
        }
    }
};

ORVA_REGISTER_TEST(TestRegistryStep)
#include "tst_registrystep.moc"
