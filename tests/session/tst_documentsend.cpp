#include "session/documentsend.h"

#include "delivery/disp.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/page.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/outdocmanager.h"
#include "repository/store.h"
#include "session/documentsession.h"

#include "docfixture.h"
#include "fakedriver.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <map>

using namespace orva;
using namespace orva::test;

Q_DECLARE_METATYPE(orva::DocumentKind)

namespace {

const QString kServer = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");

// The delivery client as the send sees it: puts are kept by their key as orva-kortd keeps
// them (a key seen before answers the first MsgID), and a put can be refused, blocked or
// lost after it was committed.
class KeyedDriver : public FakeDriver
{
public:
    std::map<QString, QString> committed;
    bool blockPut = false;
    bool loseAnswer = false; // the put is committed, its answer never arrives
    bool failName = false;

    QString GetDSName() override
    {
        if (failName)
            throw TDeliveryError(QStringLiteral("no key container"), 3);
        return FakeDriver::GetDSName();
    }
    QString PutMessage(TDSMessage &message) override
    {
        if (blockPut)
            throw TPutBlocked(message.MsgType, 75);
        if (const auto seen = committed.find(message.PutKey); seen != committed.end())
            return seen->second;
        const QString msgId = FakeDriver::PutMessage(message);
        committed[message.PutKey] = msgId;
        if (loseAnswer)
            throw TDeliveryError(QStringLiteral("answer lost"), 5);
        return msgId;
    }
    std::optional<QString> committedMsgId(const QString &key) override
    {
        calls << QStringLiteral("committedMsgId");
        const auto seen = committed.find(key);
        return seen == committed.end() ? std::nullopt : std::optional<QString>(seen->second);
    }
};

class RecordedSendPrompts : public SendPrompts
{
public:
    void information(const QString &text) override { shown << QStringLiteral("i:") + text; }
    void warning(const QString &text) override { shown << QStringLiteral("w:") + text; }
    void error(const QString &text) override { shown << QStringLiteral("e:") + text; }
    std::optional<int> chooseAgency(const ReferenceTable &) override { return std::nullopt; }
    QStringList shown;
};

QString text(int id)
{
    return TResourceStr::instance().GetString(id);
}

// A home with the d300.00 versions the send rules name (lines 022 and 023 on the page of the
// version) and a few forms that never go out.
class SendHome
{
public:
    SendHome()
    {
        writeBareRepository(home.path());
        const QList<std::pair<const char *, const char *>> d300 = { { "6", "page_300000200009" },
            { "5", "page_300000200000" }, { "1", "page_300000200004" } };
        for (const auto &[version, page] : d300) {
            FixtureForm form;
            form.id = QStringLiteral("form_300");
            form.pages.append({ QLatin1String(page),
                element("currency", "s_300.00.022", {}, "length=\"15\"")
                    + element("currency", "s_300.00.023", {}, "length=\"15\""),
                {} });
            writeDocument(home.path(), QStringLiteral("d300.00"), QLatin1String(version), { form });
        }
        FixtureForm other;
        other.id = QStringLiteral("form_x");
        other.pages.append({ QStringLiteral("page_x"), element("string", "name"), {} });
        // d300.00 version 7 has no lines page: no rule of the lines applies.
        for (const char *type : { "d302.00", "d322.00", "d332.00", "d312.00", "d392.00", "d337.00", "d300.00" })
            writeDocument(home.path(), QLatin1String(type), QStringLiteral("7"), { other });
        store = std::make_unique<TStore>(home.path());
        StartLogging(home.path());
    }

    std::unique_ptr<DocumentSession> document(const QString &type, const QString &version)
    {
        return std::make_unique<DocumentSession>(std::make_unique<TDocumentData>(*store, type, version));
    }

    TempHome home { true };
    std::unique_ptr<TStore> store;
};

// The send of one home: its registry, dispatcher and recorded prompts.
class SendBench
{
public:
    explicit SendBench(SendHome &h)
        : h(h)
        , settings(h.store->RootPath(), h.home.path())
        , registry(TOutDocManager::forStore(*h.store))
    {
        TDispOptions options;
        options.homeFolder = h.home.path();
        options.serverName = kServer;
        options.startDaemon = false;
        options.driverFactory = [this](int, const QString &) {
            auto made = std::make_unique<KeyedDriver>();
            made->tempFolder = this->h.home.filePath(QStringLiteral("Temp"));
            driver = made.get();
            return made;
        };
        disp = std::make_unique<TDisp>(options);
        registry->Refresh();
        sender = std::make_unique<DocumentSender>(
            SendContext { *h.store, *disp, *registry, settings, QStringLiteral("user-7"), 3 }, prompts);
    }

    QByteArray registryBytes() const { return readFile(h.store->OutDocsPath()); }

    SendHome &h;
    TINI settings;
    std::unique_ptr<TOutDocManager> registry;
    std::unique_ptr<TDisp> disp;
    KeyedDriver *driver = nullptr;
    RecordedSendPrompts prompts;
    std::unique_ptr<DocumentSender> sender;
};

} // namespace

class TestDocumentSend : public QObject
{
    Q_OBJECT

    // The rules only read documents: one home serves them all.
    std::unique_ptr<SendHome> m_rulesHome;

private Q_SLOTS:
    void initTestCase()
    {
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().LoadDefaultLanguage();
        m_rulesHome = std::make_unique<SendHome>();
    }
    void cleanupTestCase() { m_rulesHome.reset(); }

    void canSend_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<DocumentKind>("kind");
        QTest::addColumn<QString>("line022");
        QTest::addColumn<QString>("line023");
        QTest::addColumn<bool>("forMedia");
        QTest::addColumn<int>("textId"); // 0: may be sent

        const DocumentKind initial = DocumentKind::Initial;
        for (const char *type : { "d302.00", "d322.00", "d332.00", "d312.00", "d392.00" })
            QTest::newRow(type) << type << "7" << initial << "" << "" << false << 746;
        QTest::newRow("d337.00 sent") << "d337.00" << "7" << initial << "" << "" << false << 752;
        QTest::newRow("d337.00 to media") << "d337.00" << "7" << initial << "" << "" << true << 0;
        QTest::newRow("d302.00 to media") << "d302.00" << "7" << initial << "" << "" << true << 746;
        QTest::newRow("v6 both non-zero") << "d300.00" << "6" << initial << "3" << "4" << false << 32;
        QTest::newRow("v6 zero and negative") << "d300.00" << "6" << initial << "0" << "-5" << false << 761;
        QTest::newRow("v6 negative and zero") << "d300.00" << "6" << initial << "-5" << "0" << false << 761;
        QTest::newRow("v6 zero and positive") << "d300.00" << "6" << initial << "0" << "5" << false << 0;
        QTest::newRow("v6 one empty") << "d300.00" << "6" << initial << "" << "4" << false << 0;
        QTest::newRow("v5 its own page") << "d300.00" << "5" << initial << "3" << "4" << false << 32;
        QTest::newRow("v1 its own page") << "d300.00" << "1" << initial << "0.00" << "-1.5" << false << 761;
        QTest::newRow("v7 no lines page") << "d300.00" << "7" << initial << "3" << "4" << false << 0;
        QTest::newRow("additional is exempt") << "d300.00" << "6" << DocumentKind::Additional << "3" << "4" << false << 0;
        QTest::newRow("by notice is exempt") << "d300.00" << "6" << DocumentKind::ByNotice << "0" << "-5" << false << 0;
        QTest::newRow("regular is not") << "d300.00" << "6" << DocumentKind::Regular << "3" << "4" << false << 32;
    }
    void canSend()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(DocumentKind, kind);
        QFETCH(QString, line022);
        QFETCH(QString, line023);
        QFETCH(bool, forMedia);
        QFETCH(int, textId);
        const auto session = m_rulesHome->document(type, version);
        TDocumentData &document = session->document();
        for (Page *page : { document.FindPage(QStringLiteral("page_300000200009")),
                 document.FindPage(QStringLiteral("page_300000200000")),
                 document.FindPage(QStringLiteral("page_300000200004")) }) {
            if (!page)
                continue;
            document.FindElement(page->code(), QStringLiteral("s_300.00.022"))->SetValue(1, -1, line022);
            document.FindElement(page->code(), QStringLiteral("s_300.00.023"))->SetValue(1, -1, line023);
        }
        document.setDocumentKind(kind);
        const QString expected = textId ? text(textId) : QString();
        QVERIFY(textId == 0 || !expected.isEmpty());
        QCOMPARE(DocumentSender::CanSend(document, forMedia), expected);
    }

    void sendRecordsTheEntryAndTheMessage()
    {
        SendHome h;
        SendBench b(h);
        const auto session = h.document(QStringLiteral("d300.00"), QStringLiteral("6"));
        TDocumentData &document = session->document();
        QCOMPARE(b.sender->Send(document, false), SendResult::Sent);
        const QString id = document.GetId();

        QCOMPARE(b.driver->puts.size(), 1);
        const TDSMessage &put = b.driver->puts.first();
        QCOMPARE(put.MsgType, QStringLiteral("rn-doc"));
        QCOMPARE(put.DocID, id);
        QCOMPARE(put.To, (TAddress { kServer, "is-orva-server", "s-isorvaserver-doc", {} }));
        QCOMPARE(put.From.Application, QStringLiteral("is-orva-client"));
        QVERIFY(put.Sign);
        QCOMPARE(int(put.Notify()), 3);
        QCOMPARE(put.PutKey, DocumentSender::putKeyFor(id, QStringLiteral("rn-doc")));
        QVERIFY(put.Body().startsWith("<document type=\"rn-doc\""));

        // What the registry keeps, read back from its file.
        TOutDocManager again(h.store->OutDocsPath(), h.home.path());
        again.Refresh();
        QCOMPARE(again.Count(), 1);
        const TDocument &entry = *again.Items(0);
        QCOMPARE(entry.id, id);
        QCOMPARE(entry.state, 0);
        QCOMPARE(entry.VKRTID, put.MsgID);
        QCOMPARE(entry.ownerid, QStringLiteral("user-7"));
        QCOMPARE(entry.code, QStringLiteral("d300.00"));
        QCOMPARE(entry.ver, QStringLiteral("6"));
        QCOMPARE(entry.recipclient, kServer);
        QCOMPARE(entry.date, formatDate(Clock::current().today()));
        QCOMPARE(b.sender->msgId(), put.MsgID);
        QCOMPARE(b.prompts.shown, QStringList { QStringLiteral("i:") + text(387) });

        // The archive copy, under the id's short form.
        const QString archived = h.store->RootPath()
            + QStringLiteral("/Save/%1/d300.00.6/").arg(Clock::current().today().year()) + id.mid(1, 36);
        QVERIFY2(QFile::exists(archived), qPrintable(archived));

        // The same document again is refused, and nothing goes out.
        b.prompts.shown.clear();
        QCOMPARE(b.sender->Send(document, false), SendResult::AlreadyRegistered);
        QCOMPARE(b.prompts.shown, QStringList { QStringLiteral("e:") + text(58) + QLatin1Char('\r') + text(438) });
        QCOMPARE(b.driver->puts.size(), 1);
    }

    void refusedBeforeAnyRegistryChange_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("shown");
        QTest::newRow("id not a GUID")
            << "id" << "e:Неверный идентификатор документа. Сделайте копию документа и отправьте повторно. ";
        QTest::newRow("delivery client name Error") << "name" << "e:Проверьте параметры подключения.";
        QTest::newRow("no connection") << "connect" << "e:Проверьте параметры подключения.";
        QTest::newRow("paper form") << "paper" << "i:" + text(746);
    }
    void refusedBeforeAnyRegistryChange()
    {
        QFETCH(QString, fault);
        QFETCH(QString, shown);
        SendHome h;
        SendBench b(h);
        const auto session = fault == QLatin1String("paper") ? h.document(QStringLiteral("d302.00"), QStringLiteral("7"))
                                                             : h.document(QStringLiteral("d300.00"), QStringLiteral("6"));
        if (fault == QLatin1String("id"))
            session->document().setId(QStringLiteral("../../profile.xml"));
        b.driver->failName = fault == QLatin1String("name");
        b.driver->failConnect = fault == QLatin1String("connect");
        const QByteArray before = b.registryBytes();
        QCOMPARE(b.sender->Send(session->document(), false), SendResult::Refused);
        QCOMPARE(b.prompts.shown, QStringList { shown });
        QCOMPARE(b.registryBytes(), before);
        QCOMPARE(b.registry->Count(), 0);
        QVERIFY(b.driver->puts.isEmpty());
        if (fault == QLatin1String("id"))
            QVERIFY(!QDir(h.store->RootPath() + QStringLiteral("/Save")).exists());
    }

    void blockedSendIsAFailure()
    {
        SendHome h;
        SendBench b(h);
        b.driver->blockPut = true;
        const auto session = h.document(QStringLiteral("d300.00"), QStringLiteral("6"));
        QCOMPARE(b.sender->Send(session->document(), false), SendResult::Refused);
        QCOMPARE(b.prompts.shown.size(), 1);
        QVERIFY2(b.prompts.shown.first().startsWith(QLatin1String("e:")), qPrintable(b.prompts.shown.first()));
        QVERIFY(!b.prompts.shown.first().contains(text(387)));
        QVERIFY(b.sender->msgId().isEmpty());
        TOutDocManager again(h.store->OutDocsPath(), h.home.path());
        again.Refresh();
        QCOMPARE(again.Count(), 1);
        QCOMPARE(again.Items(0)->state, 0);
        QVERIFY(again.Items(0)->VKRTID.isEmpty());
    }

    // An attempt that ended between the entry's save and the put's answer: the next attempt
    // reuses the entry, and only one message ever reaches the delivery client.
    void retryReusesTheEntry_data()
    {
        QTest::addColumn<bool>("committedBefore");
        QTest::newRow("nothing went out") << false;
        QTest::newRow("the put went out, its answer was lost") << true;
    }
    void retryReusesTheEntry()
    {
        QFETCH(bool, committedBefore);
        SendHome h;
        SendBench b(h);
        const auto session = h.document(QStringLiteral("d300.00"), QStringLiteral("6"));
        b.driver->failPut = !committedBefore;
        b.driver->loseAnswer = committedBefore;
        QCOMPARE(b.sender->Send(session->document(), false), SendResult::Refused);
        QCOMPARE(b.registry->Count(), 1);
        QVERIFY(b.registry->Items(0)->VKRTID.isEmpty());
        QCOMPARE(int(b.driver->puts.size()), committedBefore ? 1 : 0);

        b.driver->failPut = false;
        b.driver->loseAnswer = false;
        b.prompts.shown.clear();
        QCOMPARE(b.sender->Send(session->document(), false), SendResult::Sent);
        QCOMPARE(b.driver->puts.size(), 1);
        QCOMPARE(b.registry->Count(), 1);
        QCOMPARE(b.registry->Items(0)->VKRTID, b.driver->puts.first().MsgID);
        QCOMPARE(b.sender->msgId(), b.driver->puts.first().MsgID);
        QCOMPARE(b.prompts.shown, QStringList { QStringLiteral("i:") + text(387) });
    }

    void agencySignedDocumentGoesOutAsUoSign_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state"); // afterwards
        QTest::newRow("sent") << "" << int(SendResult::Sent) << 0;
        QTest::newRow("put fails: state 14 kept") << "put" << int(SendResult::Refused) << 14;
        QTest::newRow("file missing") << "file" << int(SendResult::AgencyFileMissing) << 14;
        QTest::newRow("signing fails") << "sign" << int(SendResult::ResignFailed) << 14;
    }
    void agencySignedDocumentGoesOutAsUoSign()
    {
        QFETCH(QString, fault);
        QFETCH(int, result);
        QFETCH(int, state);
        SendHome h;
        SendBench b(h);
        const auto session = h.document(QStringLiteral("d300.00"), QStringLiteral("6"));
        const QString id = session->document().GetId();
        const QString agencyFile = h.home.filePath(QStringLiteral("agency-signed.bin"));
        if (fault != QLatin1String("file"))
            writeFile(agencyFile, QByteArray("AGENCY\0SIGNED", 13));
        auto entry = std::make_unique<TDocument>();
        entry->id = id;
        entry->code = QStringLiteral("d300.00");
        entry->ver = QStringLiteral("6");
        entry->state = outdocstate::AgencySigned;
        entry->PathOfMessage.authagencydocument = agencyFile;
        b.registry->Add(std::move(entry));
        QVERIFY(b.registry->SaveToFile());
        b.driver->failPut = fault == QLatin1String("put");
        b.driver->failSign = fault == QLatin1String("sign");

        QCOMPARE(int(b.sender->Send(session->document(), false)), result);
        QCOMPARE(b.registry->Count(), 1);
        TOutDocManager again(h.store->OutDocsPath(), h.home.path());
        again.Refresh();
        QCOMPARE(again.Items(0)->state, state);
        if (fault == QLatin1String("file"))
            QCOMPARE(b.prompts.shown, QStringList { QStringLiteral("w:") + text(150923) });
        if (fault == QLatin1String("sign"))
            QCOMPARE(b.prompts.shown, QStringList { QStringLiteral("w:") + text(150924) });
        if (fault.isEmpty() || fault == QLatin1String("put")) {
            // The next attempt after a failure takes the same way.
            b.driver->failPut = false;
            if (fault == QLatin1String("put"))
                QCOMPARE(b.sender->Send(session->document(), false), SendResult::Sent);
            QCOMPARE(b.driver->puts.size(), 1);
            const TDSMessage &put = b.driver->puts.first();
            QCOMPARE(put.MsgType, QStringLiteral("uo-sign"));
            XMLDocument body;
            body.LoadFromBuffer(put.Body());
            QCOMPARE(body.Root()->GetName(), QStringLiteral("document"));
            QCOMPARE(body.Root()->GetAttribute(QStringLiteral("type")), QStringLiteral("uo-sign"));
            QCOMPARE(body.Root()->GetAttribute(QStringLiteral("id")), id);
            QCOMPARE(body.Root()->GetAttribute(QStringLiteral("version")), QStringLiteral("1"));
            QVERIFY(!body.Root()->GetAttribute(QStringLiteral("clientversion")).isEmpty());
            QCOMPARE(QByteArray::fromBase64(body.Root()->GetValue().toLatin1()),
                QByteArray("SIGNED:") + QByteArray("AGENCY\0SIGNED", 13));
            QCOMPARE(b.registry->Count(), 1);
            QCOMPARE(b.registry->Items(0)->state, 0);
            QCOMPARE(b.registry->Items(0)->VKRTID, put.MsgID);
        } else {
            QVERIFY(b.driver->puts.isEmpty());
        }
    }

    void batchCountsFailuresAndStopsWhenCancelled()
    {
        const QStringList files { "sent", "refused", "unreadable", "sent too", "never" };
        QStringList progress;
        const SendBatchOutcome outcome = runSendBatch(
            files,
            [](const QString &file) {
                if (file == QLatin1String("unreadable"))
                    throw OrvaError(QStringLiteral("broken"));
                return file.startsWith(QLatin1String("sent"));
            },
            [&] { return progress.size() == 4; },
            [&](int done, int total) { progress << QStringLiteral("%1/%2").arg(done).arg(total); });
        QCOMPARE(outcome.sent, 2);
        QCOMPARE(outcome.failed, 2);
        QVERIFY(outcome.cancelled);
        QCOMPARE(progress, (QStringList { "1/5", "2/5", "3/5", "4/5" }));
    }

    void uoSignBody()
    {
        QCOMPARE(DocumentSender::MakeUoSignBody(QStringLiteral("{A}"), QStringLiteral("QUJD"), QStringLiteral("1.2"),
                     QStringLiteral("R&1")),
            QByteArray("<document type=\"uo-sign\" id=\"{A}\" version=\"1\" clientversion=\"1.2\" rvkid=\"R&amp;1\">QUJD</document>"));
        QCOMPARE(DocumentSender::MakeUoSignBody(QStringLiteral("{A}"), QStringLiteral("QUJD"), QStringLiteral("1.2")),
            QByteArray("<document type=\"uo-sign\" id=\"{A}\" version=\"1\" clientversion=\"1.2\">QUJD</document>"));
    }
};

ORVA_REGISTER_TEST(TestDocumentSend)
#include "tst_documentsend.moc"
