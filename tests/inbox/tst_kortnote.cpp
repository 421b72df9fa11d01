#include "inbox/kortnoteplugin.h"

#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "inbox/disppluginmanager.h"
#include "inbox/outdocmanager.h"

#include "fakedriver.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>

using namespace orva;
using namespace orva::test;

namespace {

const QString kNode = QStringLiteral("C=KZ;O=FISKO3;CN=DELIVERY");
const QString kSent = QStringLiteral("{5E000000-0000-0000-0000-000000000001}");
const QString kDocId = QStringLiteral("{D0000000-0000-0000-0000-000000000001}");

// Verifies the "signatures" this test makes: "SIGNED-BY:<name>\n" before the content.
class SigningDriver : public FakeDriver
{
public:
    std::unique_ptr<TVerifyCryptoResultList> VerifySign(const QString &signedFile, const QString &outputFile) override
    {
        const QByteArray bytes = readFileWithCap(signedFile, 1 << 20);
        auto list = std::make_unique<TVerifyCryptoResultList>();
        auto result = std::make_unique<TVerifyCryptoResult>();
        const qsizetype end = bytes.indexOf('\n');
        if (bytes.startsWith("SIGNED-BY:") && end > 0) {
            result->Signer = QString::fromUtf8(bytes.mid(10, end - 10));
            saveFileAtomically(outputFile, bytes.mid(end + 1));
        } else {
            result->Failed = true;
            result->Code = 330;
            result->ErrorText = QStringLiteral("Файл не подписан");
        }
        list->Add(std::move(result));
        return list;
    }
};

QByteArray note(const QString &refer, const QString &result, const QString &errorText = {})
{
    return QStringLiteral("<?xml version=\"1.0\"?><notify datetime=\"20261213120000\"><refer_uuid>%1</refer_uuid>"
                          "<result>%2</result><error code=\"%3\">%4</error></notify>")
        .arg(refer, result, result == QLatin1String("3") ? QStringLiteral("3") : QStringLiteral("0"), errorText)
        .toUtf8();
}

QByteArray signedBy(const QString &signer, const QByteArray &content)
{
    return "SIGNED-BY:" + signer.toUtf8() + '\n' + content;
}

} // namespace

class TestKortNote : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TDisp> m_disp;
    std::unique_ptr<TOutDocManager> m_registry;
    std::unique_ptr<PluginServices> m_services;

    QString home() const { return m_home->path(); }
    QString registryFile() const { return home() + QStringLiteral("/Repository/OutDocs.xml"); }
    QString tempFolder() const { return home() + QStringLiteral("/Temp"); }

    // One entry of the sent message, in `state`.
    void writeEntry(int state)
    {
        auto entry = std::make_unique<TDocument>();
        entry->id = kDocId;
        entry->VKRTID = kSent;
        entry->code = QStringLiteral("d300.00");
        entry->ver = QStringLiteral("20");
        entry->state = state;
        entry->terror = QStringLiteral("earlier");
        m_registry->Add(std::move(entry));
        QVERIFY(m_registry->SaveToFile());
    }

    TDSMessage message(const QByteArray &body, const QString &msgId = newGuidText(), bool sign = true)
    {
        TDSMessage m;
        m.MsgID = msgId;
        m.MsgType = QStringLiteral("kort-note");
        m.DateTime = QStringLiteral("20261213120500");
        m.Sign = sign;
        m.SetBody(body);
        return m;
    }

    void run(const TDSMessage &m)
    {
        TDispPlugin_KORT_NOTE plugin(*m_services, m, QStringLiteral("Dispetcher.log"));
        plugin.Execute();
    }

    // The plugin's failure code; -1 when it ran through.
    int failureOf(const TDSMessage &m)
    {
        try {
            run(m);
        } catch (const EDispPluginException &failure) {
            return failure.Code();
        }
        return -1;
    }

    QStringList tempFiles() const { return QDir(tempFolder()).entryList(QDir::Files); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>(true);
        QVERIFY(m_home->isValid());
        QDir().mkpath(home() + QStringLiteral("/Repository"));
        QCOMPARE(StartLogging(home()), QString());
        TDispOptions options;
        options.homeFolder = home();
        options.startDaemon = false;
        options.driverFactory = [this](int, const QString &) {
            auto driver = std::make_unique<SigningDriver>();
            driver->tempFolder = tempFolder();
            return driver;
        };
        m_disp = std::make_unique<TDisp>(options);
        m_registry = std::make_unique<TOutDocManager>(registryFile(), home());
        m_registry->Refresh();
        m_services = std::make_unique<PluginServices>(PluginServices {
            *m_disp, *m_registry, home() + QStringLiteral("/Repository"), tempFolder(), { kNode } });
    }
    void cleanup()
    {
        clearSaveFaults();
        m_services.reset();
        m_registry.reset();
        m_disp.reset();
        m_home.reset();
    }

    void resultMovesTheEntry_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("path"); // the path element that names the copy, or none
        QTest::addColumn<QString>("terror");
        QTest::newRow("handed on") << 0 << "1" << 11 << "vkrtmessagesent" << "earlier";
        QTest::newRow("delivered") << 11 << "2" << 6 << "vkrtmessagedelivered" << "earlier";
        QTest::newRow("delivered from handed over") << 0 << "2" << 6 << "vkrtmessagedelivered" << "earlier";
        QTest::newRow("not delivered") << 0 << "3" << 5 << "" << "no route";
        QTest::newRow("late handed on keeps delivered") << 6 << "1" << 6 << "vkrtmessagesent" << "earlier";
        for (int final : { 2, 3, 14, 15, 20, 21, 100, 101, 102 }) {
            QTest::addRow("delivered keeps final %d", final) << final << "2" << final << "vkrtmessagedelivered"
                                                             << "earlier";
            QTest::addRow("not delivered keeps final %d", final) << final << "3" << final << "" << "earlier";
        }
    }
    void resultMovesTheEntry()
    {
        QFETCH(int, before);
        QFETCH(QString, result);
        QFETCH(int, after);
        QFETCH(QString, path);
        QFETCH(QString, terror);
        writeEntry(before);
        const TDSMessage m = message(signedBy(kNode, note(kSent, result, QStringLiteral("no route"))));
        run(m);

        TOutDocManager again(registryFile(), home());
        again.Refresh();
        const TDocument &entry = *again.Items(0);
        QCOMPARE(entry.state, after);
        QCOMPARE(entry.terror, terror);
        QCOMPARE(entry.date_time, m.DateTime);
        const QString copy = home() + QStringLiteral("/Repository/300.00_20/") + m.MsgID;
        QVERIFY(QFile::exists(copy));
        QCOMPARE(readFile(copy), m.Body());
        for (int i = 0; i < TPathOfMessage::kCount; ++i)
            QCOMPARE(entry.PathOfMessage.at(i), QLatin1String(TPathOfMessage::name(i)) == path ? copy : QString());
        QCOMPARE(tempFiles(), QStringList());
    }

    void refusedNotes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<int>("code");
        const QString id = newGuidText();
        QTest::newRow("no notify root") << signedBy(kNode, "<note><result>1</result></note>") << true << id << 5;
        QTest::newRow("not XML") << signedBy(kNode, "<notify><result>1</notify>") << true << id << 4;
        QTest::newRow("empty content") << signedBy(kNode, "") << true << id << 4;
        // The entity is not expanded into a reference: no entry is found.
        QTest::newRow("entity not expanded")
            << signedBy(kNode, "<!DOCTYPE notify [<!ENTITY x \"" + kSent.toUtf8() + "\">]><notify><refer_uuid>&x;</refer_uuid>"
                               "<result>2</result></notify>")
            << true << id << 0;
        QTest::newRow("unknown message") << signedBy(kNode, note(newGuidText(), "2")) << true << id << 0;
        QTest::newRow("no refer_uuid") << signedBy(kNode, "<notify><result>2</result></notify>") << true << id << 0;
        QTest::newRow("signed by another participant")
            << signedBy(QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), note(kSent, "2")) << true << id << 1;
        QTest::newRow("not signed") << note(kSent, "2") << false << id << 1;
        QTest::newRow("message id not a GUID") << signedBy(kNode, note(kSent, "2")) << true << "../../OutDocs.xml" << 5;
    }
    void refusedNotes()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, sign);
        QFETCH(QString, msgId);
        QFETCH(int, code);
        writeEntry(0);
        const QByteArray before = readFile(registryFile());
        QCOMPARE(failureOf(message(body, msgId, sign)), code);
        QCOMPARE(readFile(registryFile()), before);
        QVERIFY(!QDir(home() + QStringLiteral("/Repository/300.00_20")).exists()
            || QDir(home() + QStringLiteral("/Repository/300.00_20")).isEmpty());
        QCOMPARE(tempFiles(), QStringList());
    }

    void failedSaveFailsThePlugin()
    {
        writeEntry(0);
        const QByteArray before = readFile(registryFile());
        injectSaveFault(SaveStep::Rename, QStringLiteral("OutDocs.xml"), EIO);
        QVERIFY(failureOf(message(signedBy(kNode, note(kSent, "1")))) >= 0);
        QCOMPARE(readFile(registryFile()), before);
        QCOMPARE(tempFiles(), QStringList());
    }

    void sameNoteTwiceChangesNothing()
    {
        writeEntry(0);
        const TDSMessage m = message(signedBy(kNode, note(kSent, "2")));
        run(m);
        const QByteArray once = readFile(registryFile());
        run(m);
        QCOMPARE(readFile(registryFile()), once);
    }

    void routedByTheManager()
    {
        writeEntry(0);
        TDispPluginManager manager(*m_disp);
        QVERIFY(!manager.hasType(QStringLiteral("kort-note")));
        registerRegistryPlugins(manager, *m_services);
        const TDSMessage m = message(signedBy(kNode, note(kSent, "1")));
        manager.CreatePlugin(m, QStringLiteral("Dispetcher.log"))->Execute();
        QCOMPARE(m_registry->Items(0)->state, 11);
        QVERIFY(defaultDeliveryNodes().contains(kNode));
    }
};

ORVA_REGISTER_TEST(TestKortNote)
#include "tst_kortnote.moc"
