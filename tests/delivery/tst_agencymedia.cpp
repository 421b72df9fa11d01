// Documents on media for an authorised agency, against a real orva-kortd and the agency desk
// of orva-authority: saved for the agency, answered, read back, and sent on.

#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/testpki.h"
#include "delivery/disp.h"
#include "document/documentdata.h"
#include "foundation/atomicsave.h"
#include "foundation/guid.h"
#include "foundation/textnum.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "inbox/agencyplugins.h"
#include "inbox/disppluginmanager.h"
#include "inbox/outdocmanager.h"
#include "media/partfiles.h"
#include "repository/referencebook.h"
#include "repository/store.h"
#include "session/documentsend.h"
#include "session/documentsession.h"
#include "session/signedmedia.h"
#include "users/passport.h"

#include "kortdprocess.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString kOwnNumber = QStringLiteral("600400123456");
// The agency of the demo home's payroll return.
const QString kAgency = QStringLiteral("C=KZ;O=FISKO3;CN=UO-CENTER");

class Prompts : public SignedMediaPrompts, public SendPrompts
{
public:
    QStringList shown;
    void information(const QString &text) override { shown << QStringLiteral("i:") + text; }
    void warning(const QString &text) override { shown << QStringLiteral("w:") + text; }
    void error(const QString &text) override { shown << QStringLiteral("e:") + text; }
    void inform(const QString &text) override { shown << QStringLiteral("d:") + text; }
    // The answer to a disk prompt; Cancel when not set.
    std::function<bool()> answerRetry;
    bool retry(const QString &text) override
    {
        shown << QStringLiteral("r:") + text;
        return answerRetry && answerRetry();
    }
    std::optional<qint64> askPartSize(const QString &, const QString &, qint64 preset) override { return preset; }
    std::optional<int> chooseAgency(const ReferenceTable &agencies) override { return agencies.locate("numericcode", "1"); }
};

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestAgencyMedia : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_daemon;
    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TDisp> m_disp;
    std::unique_ptr<TOutDocManager> m_registry;
    std::unique_ptr<TDispPluginManager> m_plugins;
    std::unique_ptr<PluginServices> m_services;
    std::unique_ptr<AgencyPluginServices> m_agencyServices;
    Prompts m_prompts;

    QString home() const { return m_home->path(); }
    QString path(const QString &relative) const { return m_home->filePath(relative); }

    SignedMediaContext context()
    {
        return { *m_disp, *m_registry, m_store->TempPath(), QStringLiteral("user-1"),
            [](const QString &) { return DriveKind::Fixed; }, { kAgency }, m_store->RootPath() };
    }

    int desk(const QStringList &extra)
    {
        QProcess process;
        process.start(QStringLiteral(ORVA_AUTHORITY),
            QStringList { "agency", "--home", home(), "--from", path("disk"), "--to", path("back") } + extra);
        if (!process.waitForFinished(60000))
            return -1;
        qInfo().noquote() << process.readAllStandardError();
        return process.exitCode();
    }

    // An answer as an agency (or whoever `signer` is) would write it on a disk.
    void writeAnswer(const QString &signer, const QString &type, const QString &id)
    {
        const QByteArray envelope = "<message><document type=\"" + type.toUtf8() + "\" id=\"" + id.toUtf8()
            + "\" version=\"1\">QUJD</document></message>";
        const QByteArray bytes = crypto::TestPki::signer(crypto::homeCryptoFolder(home()), signer).sign(envelope);
        writeFile(path("work/answer.ovz"), bytes);
        TDevideFileManager(kAgencyPartSignature, m_store->TempPath()).Split(path("work/answer.ovz"), path("back"), kMediaPartSize,
            DriveKind::Fixed);
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        for (const char *folder : { "disk", "back", "work" })
            QDir().mkpath(path(QLatin1String(folder)));
        QCOMPARE(StartLogging(home()), QString());
        KortdProcess::configure(home(), QStringLiteral("RegistrationNumber"), kOwnNumber);
        // Nothing listens there: what is sent waits in the outbox.
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("amqp://127.0.0.1:1"));
        m_daemon = std::make_unique<KortdProcess>(home());
        QVERIFY(m_daemon->start());

        m_store = std::make_unique<TStore>(home());
        TDispOptions options;
        options.homeFolder = home();
        options.serverName = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
        options.startDaemon = false;
        m_disp = std::make_unique<TDisp>(options);
        QVERIFY(m_disp->isLoaded());
        QVERIFY(m_disp->AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer")));
        m_registry = TOutDocManager::forStore(*m_store);
        m_registry->Refresh();
        m_plugins = std::make_unique<TDispPluginManager>(*m_disp);
        m_services = std::make_unique<PluginServices>(
            PluginServices { *m_disp, *m_registry, m_store->RootPath(), m_store->TempPath(), {} });
        m_agencyServices = std::make_unique<AgencyPluginServices>(
            AgencyPluginServices { *m_services, *m_store, [] { return QStringLiteral("user-1"); }, { kAgency } });
        registerAgencyPlugins(*m_plugins, *m_agencyServices);
        m_disp->setPluginFactory(m_plugins.get());
        m_prompts.shown.clear();
        m_prompts.answerRetry = {};
    }

    void cleanup()
    {
        m_plugins.reset();
        m_disp.reset();
        m_daemon.reset();
        m_registry.reset();
        m_store.reset();
        StopLogging();
        m_home.reset();
    }

    // Saved for the agency (state 17, parts), answered by the agency, read from the disk
    // (state 14 or 15), and an agency-signed document goes on to the authority as "uo-sign".
    void roundTrip_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("state");
        QTest::newRow("signed, then sent") << QString() << 14;
        QTest::newRow("refused") << QStringLiteral("Не заполнена строка 001") << 15;
    }
    void roundTrip()
    {
        QFETCH(QString, refusal);
        QFETCH(int, state);
        DocumentSession session(std::make_unique<TDocumentData>(*m_store, QStringLiteral("d200.00"), QStringLiteral("12")));
        TDocumentData &document = session.document();

        // The agency as the desktop program chooses it from the demo's book.
        const AuthAgencyChoice agency = SelectAuthAgency(*m_store, document.type(), document.version(), 3,
            [](const ReferenceTable &agencies) { return agencies.rowCount() == 1 ? std::optional<int>(0) : std::nullopt; });
        QCOMPARE(agency.error, QString());
        QCOMPARE(agency.address, kAgency);
        SignedMediaWriter writer(context(), m_prompts);
        const MediaSaveOutcome saved = writer.saveForAgency(document, path("disk/decl.ovz"), agency.address);
        QCOMPARE(saved.result, MediaSaveResult::Saved);
        QCOMPARE(filesIn(path("disk")), QStringList { "decl.ovz.part1" });
        // The archive copy, as of a document sent, under the id the agency got.
        const QString id = document.GetId();
        QVERIFY(isGuidText(id));
        const QString archive = QStringLiteral("%1/Save/%2/d200.00.12/%3")
                                    .arg(m_store->RootPath())
                                    .arg(Clock::current().today().year())
                                    .arg(id.mid(1, id.size() - 2));
        QVERIFY2(QFileInfo(archive).isFile(), qPrintable(archive));
        QCOMPARE(filesIn(m_store->TempPath()), QStringList());
        const TDocument *entry = m_registry->FindById(id);
        QVERIFY(entry);
        QCOMPARE(entry->state, int(outdocstate::PreparedForAgency));
        QCOMPARE(entry->recipclient, kAgency);
        QCOMPARE(entry->recipapp, QStringLiteral("is-authagency-client"));

        QCOMPARE(desk(refusal.isEmpty() ? QStringList() : QStringList { "--refuse", refusal }), 0);
        QCOMPARE(filesIn(path("back")), QStringList { "decl.ovz.part1" });

        const AgencyMediaOutcome received = receiveAgencyMedia(context(), path("back"));
        QCOMPARE(received.failures, QStringList());
        QCOMPARE(received.accepted, 1);
        entry = m_registry->FindById(id);
        QCOMPARE(entry->state, state);
        if (state == outdocstate::AgencyRefused) {
            QVERIFY(entry->PathOfMessage.authagencyrefuse.endsWith(id + QStringLiteral(".rfs")));
            QVERIFY(readFile(entry->PathOfMessage.authagencyrefuse).size() > 100);
            return;
        }
        QVERIFY(entry->PathOfMessage.authagencydocument.contains(QStringLiteral("/AuthAgency/200.00_12/")));
        QVERIFY(QFile::exists(entry->PathOfMessage.authagencydocument));

        TINI settings(m_store->RootPath(), home());
        DocumentSender sender(SendContext { *m_store, *m_disp, *m_registry, settings, QStringLiteral("user-1"), 3 }, m_prompts);
        const SendResult sent = sender.Send(document, false);
        QVERIFY2(sent == SendResult::Sent, qPrintable(m_prompts.shown.join(QLatin1Char('\n'))));
        QVERIFY(!sender.msgId().isEmpty());
        QCOMPARE(m_registry->FindById(id)->VKRTID, sender.msgId());
        QVERIFY(readFile(path("Log/Dispetcher.log")).contains("uo-sign"));
    }

    // A signed document saved to a disk opens again, from the file or from any part of its
    // own set (another set beside it is not taken); a damaged one opens nothing.
    void signedDocumentToMediaAndBack()
    {
        QStringList ids;
        QDir().mkpath(path("parts"));
        for (const char *name : { "a.ovz", "b.ovz" }) {
            DocumentSession session(std::make_unique<TDocumentData>(*m_store, QStringLiteral("d200.00"), QStringLiteral("12")));
            ids << session.document().GetId();
            const QString file = path("disk/") + QLatin1String(name);
            SignedMediaWriter writer(context(), m_prompts);
            const MediaSaveOutcome saved = writer.saveSignedDocument(session.document(), file);
            QVERIFY2(saved.result == MediaSaveResult::Saved, qPrintable(m_prompts.shown.join(QLatin1Char('\n'))));
            QCOMPARE(saved.files, QStringList { file });
            TDevideFileManager(kOwnPartSignature, m_store->TempPath()).Split(file, path("parts"), 1024, DriveKind::Fixed);
        }
        const auto opened = [this](const QString &file) -> QString {
            const SignedOpen open = openSignedDocument(*m_disp, m_store->TempPath(), file);
            if (open.documentFile.isEmpty())
                return QStringLiteral("failure: ") + open.failure;
            const auto session = DocumentSession::open(*m_store, open.documentFile, { .readOnly = true, .recalculate = false });
            QFile::remove(open.documentFile);
            return session->document().GetId();
        };
        QCOMPARE(opened(path("disk/a.ovz")), ids.at(0));
        QCOMPARE(opened(path("parts/b.ovz.part2")), ids.at(1));
        QCOMPARE(opened(path("parts/a.ovz.part1")), ids.at(0));

        QByteArray damaged = readFile(path("disk/a.ovz"));
        damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 1);
        writeFile(path("disk/a.ovz"), damaged);
        QVERIFY(opened(path("disk/a.ovz")).startsWith(QLatin1String("failure: ")));
        QVERIFY(opened(path("parts/missing.part1")).startsWith(QLatin1String("failure: ")));
        QCOMPARE(filesIn(m_store->TempPath()), QStringList());
    }

    // A signed document cut over two removable disks opens from a part of the first: the
    // second disk is asked for and put in. Cancelled at the prompt, nothing opens or stays.
    void signedDocumentOverTwoDisks_data()
    {
        QTest::addColumn<bool>("changeDisk");
        QTest::newRow("second disk put in") << true;
        QTest::newRow("cancelled") << false;
    }
    void signedDocumentOverTwoDisks()
    {
        QFETCH(bool, changeDisk);
        DocumentSession session(std::make_unique<TDocumentData>(*m_store, QStringLiteral("d200.00"), QStringLiteral("12")));
        const QString signedFile = path("work/decl.ovz");
        SignedMediaWriter writer(context(), m_prompts);
        QCOMPARE(writer.saveSignedDocument(session.document(), signedFile).result, MediaSaveResult::Saved);
        // Part 1 on the first disk, the rest on the second.
        const QString second = path("second");
        QDir().mkpath(second);
        const SplitOutcome split
            = TDevideFileManager(kOwnPartSignature, m_store->TempPath()).Split(signedFile, second, 1024, DriveKind::Fixed);
        QVERIFY(split.parts.size() >= 2);
        QVERIFY(QFile::rename(second + QStringLiteral("/decl.ovz.part1"), path("disk/decl.ovz.part1")));

        m_prompts.answerRetry = [this, second, changeDisk] {
            if (!changeDisk)
                return false;
            QDir(path("disk")).removeRecursively();
            return QFile::rename(second, path("disk"));
        };
        const SignedOpen open = openSignedDocument(*m_disp, m_store->TempPath(), path("disk/decl.ovz.part1"),
            { [](const QString &) { return DriveKind::Removable; }, &m_prompts });
        const QStringList asked = m_prompts.shown.filter(QStringLiteral("r:"));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("2")), qPrintable(asked.first()));
        QCOMPARE(open.cancelled, !changeDisk);
        if (changeDisk) {
            QVERIFY2(open.failure.isEmpty(), qPrintable(open.failure));
            const auto opened = DocumentSession::open(*m_store, open.documentFile, { .readOnly = true, .recalculate = false });
            QCOMPARE(opened->document().GetId(), session.document().GetId());
            QVERIFY(QFile::remove(open.documentFile));
        } else {
            QVERIFY(open.documentFile.isEmpty());
        }
        QCOMPARE(filesIn(m_store->TempPath()), QStringList());
    }

    // Only an agency's uo-sign or uo-refuse about a document id is taken from a disk.
    void refusedFromMedia_data()
    {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("reason");
        const QString guid = newGuidText();
        QTest::newRow("refs-sync from an agency") << "UO-CENTER" << "refs-sync" << guid << "refs-sync";
        QTest::newRow("uo-sign signed by a taxpayer") << kOwnNumber << "uo-sign" << guid << "не уполномоченным органом";
        QTest::newRow("id that climbs out") << "UO-CENTER" << "uo-sign" << "../../OutDocs.xml" << "не GUID";
    }
    void refusedFromMedia()
    {
        QFETCH(QString, signer);
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QString, reason);
        writeAnswer(signer, type, id);
        const QByteArray before = readFile(m_store->OutDocsPath());
        const AgencyMediaOutcome received = receiveAgencyMedia(context(), path("back"));
        QCOMPARE(received.accepted, 0);
        QCOMPARE(received.failures.size(), 1);
        QVERIFY2(received.failures.first().contains(reason), qPrintable(received.failures.first()));
        QCOMPARE(readFile(m_store->OutDocsPath()), before);
        QCOMPARE(filesIn(m_store->TempPath()), QStringList());
    }
};

ORVA_REGISTER_TEST(TestAgencyMedia)
#include "tst_agencymedia.moc"
