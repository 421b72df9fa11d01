#include "inbox/answerplugins.h"

#include "delivery/authorityanswers.h"
#include "delivery/authorityfollowups.h"
#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/truststore.h"
#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "inbox/disppluginmanager.h"
#include "inbox/kortnoteplugin.h"
#include "inbox/outdocmanager.h"
#include "inbox/pluginactions.h"

#include "pkidriver.h"
#include "temphome.h"
#include "testfiles.h"
#include "testpkifixture.h"
#include "testregistry.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <map>

using namespace orva;
using namespace orva::test;

namespace {

const QString kSent = QStringLiteral("{5E000000-0000-0000-0000-000000000001}");
const QString kDocId = QStringLiteral("{D0000000-0000-0000-0000-000000000001}");
const QString kDoc2 = QStringLiteral("{D0000000-0000-0000-0000-000000000002}");
const QString kAuthority = QStringLiteral("REPORT");
const QString kNode = QStringLiteral("DELIVERY");

class RecordingMonitor : public RequestMonitor
{
public:
    QStringList released;
    bool ReleaseRequest(const QString &answerType, const QString &linkType) override
    {
        released << answerType + QLatin1Char('>') + linkType;
        return true;
    }
};

QByteArray krtNote(const QString &result, const QString &refer = kSent)
{
    return QStringLiteral("<message><document><referdoc id=\"%1\"/><event result=\"%2\"/>"
                          "<error code=\"7\" text=\"Нет маршрута\"/></document></message>")
        .arg(refer, result)
        .toUtf8();
}

QByteArray rnRefuse(const QString &version, const QString &linkType = QStringLiteral("rn-doc"),
    const QString &linkId = kDocId)
{
    return QStringLiteral("<document type=\"rn-refuse\" version=\"%1\"><link type=\"%2\" id=\"%3\" date=\"13.12.2026\"/>"
                          "<error code=\"12\" text=\"Неверный период\"/></document>")
        .arg(version, linkType, linkId)
        .toUtf8();
}

QByteArray rnConfirm(const QString &linkId = kDocId)
{
    return QStringLiteral("<document type=\"rn-confirm\" version=\"2\"><link type=\"rn-doc\" id=\"%1\" rvkid=\"RVK7\""
                          " date=\"14.12.2026 10:00:00\"/></document>")
        .arg(linkId)
        .toUtf8();
}

QByteArray charge(const QString &version, const QString &result, const QString &id = kDocId)
{
    return QStringLiteral("<document version=\"%1\" id=\"%2\" makedate=\"14.12.2026\"><charge_doc referens=\"R-1\""
                          " rvkid=\"RV-1\" result=\"%3\"/></document>")
        .arg(version, id, result)
        .toUtf8();
}

QByteArray remoteStatus(const QString &vkrtid = kSent)
{
    return QStringLiteral("<document><request vkrtid=\"%1\" ordreferens=\"ORD-9\"/></document>").arg(vkrtid).toUtf8();
}

QByteArray confirmRemote(const QString &result, const QString &localId = {})
{
    return QStringLiteral("<document><request localid=\"%1\" ordreferens=\"ORD-1\" result=\"%2\" note=\"Отклонено\"/>"
                          "</document>")
        .arg(localId, result)
        .toUtf8();
}

QByteArray docList(const QList<QStringList> &items) // id, status, errortext
{
    QString text = QStringLiteral("<document><link id=\"{AAAA0000-0000-0000-0000-000000000001}\" type=\"request-doc-status\"/>");
    for (const QStringList &item : items)
        text += QStringLiteral("<document id=\"%1\" status=\"%2\" referens=\"SR-%2\" errortext=\"%3\" errorcod=\"9\"/>")
                    .arg(item.at(0), item.at(1), item.at(2));
    return (text + QStringLiteral("</document>")).toUtf8();
}

const QByteArray kOvd = "<document type=\"rn-ovd-send\"/>";
const QByteArray kComparison = "<reports><document vkrtid=\"{5E000000-0000-0000-0000-000000000001}\"/></reports>";

// Every file under `folder` but the logs, with its checksum.
QMap<QString, QByteArray> fileTree(const QString &folder)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (!relative.startsWith(QLatin1String("Log/")))
            tree.insert(relative, QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256));
    }
    return tree;
}

} // namespace

class TestAnswerPlugins : public QObject
{
    Q_OBJECT

    std::unique_ptr<PkiFixture> m_pki;
    std::map<QString, crypto::CmsSigner> m_signers;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TDisp> m_disp;
    PkiDriver *m_driver = nullptr;
    std::unique_ptr<TOutDocManager> m_registry;
    std::unique_ptr<PluginActionQueue> m_actions;
    RecordingMonitor m_monitor;
    std::unique_ptr<PluginServices> m_services;
    std::unique_ptr<TDispPluginManager> m_manager;

    QString home() const { return m_home->path(); }
    QString registryFile() const { return home() + QStringLiteral("/Repository/OutDocs.xml"); }
    QString documentFolder() const { return home() + QStringLiteral("/Repository/300.00_20"); }

    QByteArray signedBy(const QString &commonName, const QByteArray &content)
    {
        auto it = m_signers.find(commonName);
        if (it == m_signers.end())
            it = m_signers.emplace(commonName, crypto::TestPki::signer(m_pki->path(), commonName)).first;
        return it->second.sign(content);
    }

    TDocument *addEntry(const QString &id, int state, const QString &vkrtid = kSent)
    {
        auto entry = std::make_unique<TDocument>();
        entry->id = id;
        entry->VKRTID = vkrtid;
        entry->code = QStringLiteral("d300.00");
        entry->ver = QStringLiteral("20");
        entry->state = state;
        entry->terror = QStringLiteral("earlier");
        entry->orderreference = QStringLiteral("ORD-1");
        TDocument *added = m_registry->Add(std::move(entry));
        return added;
    }
    void writeEntry(int state)
    {
        addEntry(kDocId, state);
        QVERIFY(m_registry->SaveToFile());
    }

    // A message of `type` with `content`, signed by `signer` (none: unsigned).
    TDSMessage message(const QString &type, const QByteArray &content, const QString &signer = kAuthority)
    {
        TDSMessage m;
        m.MsgID = newGuidText();
        m.MsgType = type;
        m.DocID = kDocId;
        m.Version = QStringLiteral("2");
        m.DateTime = QStringLiteral("20261214100500");
        m.Sign = !signer.isEmpty();
        m.SetBody(signer.isEmpty() ? content : signedBy(signer, content));
        return m;
    }

    void run(const TDSMessage &m) { m_manager->CreatePlugin(m, QLatin1String(TDisp::kLogFile))->Execute(); }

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

    TDocument reloaded(const QString &id = kDocId) const
    {
        TOutDocManager again(registryFile(), home());
        again.Refresh();
        TDocument *entry = again.FindById(id);
        return entry ? *entry : TDocument();
    }

    QStringList logLines(const QString &contains, const char *level = "") const
    {
        QStringList lines;
        for (const QString &file : QDir(home() + QStringLiteral("/Log")).entryList({ QStringLiteral("*.log") }))
            for (const QString &line : QString::fromUtf8(readFile(home() + QStringLiteral("/Log/") + file)).split(QLatin1Char('\n')))
                if (line.contains(contains) && line.contains(QLatin1String(level)))
                    lines << line;
        return lines;
    }

    QStringList tempFiles() const { return QDir(home() + QStringLiteral("/Temp")).entryList(QDir::Files); }

private Q_SLOTS:
    void initTestCase() { m_pki = std::make_unique<PkiFixture>(); }
    void cleanupTestCase()
    {
        m_signers.clear();
        m_pki.reset();
    }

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
            auto driver = std::make_unique<PkiDriver>();
            driver->tempFolder = home() + QStringLiteral("/Temp");
            driver->store = crypto::TrustStore::open(m_pki->path());
            m_driver = driver.get();
            return driver;
        };
        m_disp = std::make_unique<TDisp>(options);
        m_registry = std::make_unique<TOutDocManager>(registryFile(), home());
        m_registry->Refresh();
        m_actions = std::make_unique<PluginActionQueue>();
        m_monitor.released.clear();
        m_services = std::make_unique<PluginServices>(PluginServices { *m_disp, *m_registry,
            home() + QStringLiteral("/Repository"), home() + QStringLiteral("/Temp"), defaultDeliveryNodes() });
        m_services->authorityNames = defaultAuthorityNames();
        m_services->actions = m_actions.get();
        m_services->monitor = &m_monitor;
        m_manager = std::make_unique<TDispPluginManager>(*m_disp);
        registerRegistryPlugins(*m_manager, *m_services);
    }
    void cleanup()
    {
        clearSaveFaults();
        m_manager.reset();
        m_services.reset();
        m_actions.reset();
        m_registry.reset();
        m_disp.reset();
        m_home.reset();
    }

    // Each type, signed as it must be, moves the entry and files the answer beside it.
    void answerMovesTheEntry_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("signer");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("path"); // the path element naming the filed copy
        QTest::addColumn<QString>("terror");
        const QString e = QStringLiteral("earlier");
        QTest::newRow("krt-note sent") << "krt-note" << kNode << krtNote("sent") << 0 << 11 << "vkrtmessagesent" << e;
        QTest::newRow("krt-note delivered before sent")
            << "krt-note" << kNode << krtNote("delivered") << 0 << 0 << "vkrtmessagedelivered" << e;
        QTest::newRow("krt-note delivered") << "krt-note" << kNode << krtNote("delivered") << 11 << 6
                                            << "vkrtmessagedelivered" << e;
        QTest::newRow("krt-note sent keeps delivered") << "krt-note" << kNode << krtNote("sent") << 6 << 6
                                                       << "vkrtmessagesent" << e;
        QTest::newRow("krt-note error") << "krt-note" << kNode << krtNote("error") << 11 << 5 << "" << "Нет маршрута";
        for (int final : { 2, 3, 14, 15, 20, 21, 100, 101, 102 })
            QTest::addRow("krt-note error keeps %d", final) << "krt-note" << kNode << krtNote("error") << final
                                                            << final << "" << e;
        QTest::newRow("rn-refuse 2") << "rn-refuse" << kAuthority << rnRefuse("2") << 6 << 3 << "psrnrefuse"
                                     << "Неверный период";
        QTest::newRow("rn-refuse 3") << "rn-refuse" << kAuthority << rnRefuse("3") << 6 << 3 << "prescriptionrefuse"
                                     << "Неверный период";
        QTest::newRow("rn-refuse 4") << "rn-refuse" << kAuthority << rnRefuse("4") << 6 << 3 << "psrnrefuse"
                                     << "Неверный период";
        QTest::newRow("rn-refuse of request-reg-data")
            << "rn-refuse" << kAuthority << rnRefuse("2", QStringLiteral("request-reg-data")) << 6 << 6 << "" << e;
        QTest::newRow("rn-confirm") << "rn-confirm" << kAuthority << rnConfirm() << 6 << 2 << "psrnconfirm" << e;
        QTest::newRow("rn-ovd-send") << "rn-ovd-send" << kAuthority << kOvd << 6 << 22 << "ovdsent" << e;
        for (int final : { 2, 3, 102 })
            QTest::addRow("rn-ovd-send keeps %d", final) << "rn-ovd-send" << kAuthority << kOvd << final << final
                                                         << "ovdsent" << e;
        QTest::newRow("charge delivered 2") << "charge-result-notify" << kAuthority << charge("2", "C") << 2 << 2
                                            << "chdelivered" << e;
        QTest::newRow("charge result 3") << "charge-result-notify" << kAuthority << charge("3.1", "G") << 2 << 2
                                         << "chresult" << e;
        QTest::newRow("charge without version") << "charge-result-notify" << kAuthority << charge("", "g") << 2 << 2
                                                << "chresult" << e;
        QTest::newRow("remote-reg-status") << "remote-reg-status" << kAuthority << remoteStatus() << 6 << 2
                                           << "remoteregstatus" << e;
        for (int kept : { 3, 20, 21, 102 })
            QTest::addRow("remote-reg-status keeps %d", kept) << "remote-reg-status" << kAuthority << remoteStatus()
                                                              << kept << kept << "remoteregstatus" << e;
        QTest::newRow("confirm-remote 0") << "confirm-remote-reg-status" << kAuthority << confirmRemote("0") << 6 << 3
                                          << "confirmremoteregstatus" << "Отклонено";
        QTest::newRow("confirm-remote 1") << "confirm-remote-reg-status" << kAuthority << confirmRemote("1") << 6
                                          << 21 << "confirmremoteregstatus" << e;
        QTest::newRow("confirm-remote 2 by local id")
            << "confirm-remote-reg-status" << kAuthority << confirmRemote("2", kDocId) << 6 << 2
            << "confirmremoteregstatus" << e;
        QTest::newRow("confirm-remote 3") << "confirm-remote-reg-status" << kAuthority << confirmRemote("3") << 6
                                          << 20 << "confirmremoteregstatus" << e;
        QTest::newRow("confirm-remote not a number keeps the state")
            << "confirm-remote-reg-status" << kAuthority << confirmRemote("2.5") << 6 << 6 << "confirmremoteregstatus"
            << e;
        QTest::newRow("confirm-remote empty result") << "confirm-remote-reg-status" << kAuthority << confirmRemote("")
                                                     << 6 << 6 << "confirmremoteregstatus" << e;
    }
    void answerMovesTheEntry()
    {
        QFETCH(QString, type);
        QFETCH(QString, signer);
        QFETCH(QByteArray, content);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QString, path);
        QFETCH(QString, terror);
        writeEntry(before);
        const TDSMessage m = message(type, content, signer);
        run(m);

        const TDocument entry = reloaded();
        QCOMPARE(entry.state, after);
        QCOMPARE(entry.terror, terror);
        for (int i = 0; i < TPathOfMessage::kCount; ++i) {
            const QString &value = entry.PathOfMessage.at(i);
            if (QLatin1String(TPathOfMessage::name(i)) != path) {
                QCOMPARE(value, QString());
                continue;
            }
            QCOMPARE(QFileInfo(value).absolutePath(), documentFolder());
            QCOMPARE(readFile(value), m.Body());
        }
        QCOMPARE(tempFiles(), QStringList());
        if (path.isEmpty() && type != QLatin1String("krt-note"))
            QVERIFY(!QDir(documentFolder()).exists() || QDir(documentFolder()).isEmpty());
    }

    // Answers must come signed by the authority, notes by the delivery node.
    void unsignedOrStrangerIsSetAside_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("signer");
        const QList<QPair<QString, QByteArray>> types = { { "krt-note", krtNote("sent") },
            { "rn-refuse", rnRefuse("2") }, { "rn-confirm", rnConfirm() }, { "rn-ovd-send", kOvd },
            { "rn-doc-list", docList({ { kDocId, "1", "" } }) }, { "charge-result-notify", charge("3", "G") },
            { "comparison-reg-data", kComparison }, { "remote-reg-status", remoteStatus() },
            { "confirm-remote-reg-status", confirmRemote("1") } };
        for (const auto &[type, content] : types) {
            QTest::addRow("%s unsigned", qPrintable(type)) << type << content << QString();
            const QString stranger = type == QLatin1String("krt-note") ? kAuthority : kNode;
            QTest::addRow("%s signed by %s", qPrintable(type), qPrintable(stranger)) << type << content << stranger;
        }
        QTest::newRow("rn-confirm signed by the taxpayer") << "rn-confirm" << rnConfirm() << kTaxpayer;
    }
    void unsignedOrStrangerIsSetAside()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, content);
        QFETCH(QString, signer);
        writeEntry(11);
        QSignalSpy waitClosed(m_disp.get(), &TDisp::waitClosed);
        const QMap<QString, QByteArray> before = fileTree(home());
        QCOMPARE(failureOf(message(type, content, signer)), int(EDispPluginException::SignatureFailed));
        QCOMPARE(fileTree(home()), before);
        QCOMPARE(m_registry->FindById(kDocId)->state, 11);
        QCOMPARE(m_actions->pending(), QList<PluginAction>());
        QCOMPARE(waitClosed.count(), 0);
    }

    // A name from a message that is not a GUID never becomes a path: code 5, nothing written.
    void hostileIds_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("id");
        const QStringList ids = { QStringLiteral("..\\..\\Repository\\OutDocs.xml"), QStringLiteral("../../profile.xml"),
            QString(), QString(300, QLatin1Char('A')) };
        const QStringList names = { "backslashes", "slashes", "empty", "300 characters" };
        const QStringList places = { "krt-note MsgID", "rn-refuse MsgID", "rn-refuse DocID", "rn-refuse Link_ID",
            "rn-confirm MsgID", "rn-confirm Link_ID", "rn-ovd-send MsgID", "rn-ovd-send DocID", "charge MsgID",
            "charge id", "remote-reg-status MsgID", "confirm-remote MsgID" };
        for (const QString &place : places)
            for (qsizetype i = 0; i < ids.size(); ++i)
                QTest::addRow("%s %s", qPrintable(place), qPrintable(names.at(i))) << place << ids.at(i);
    }
    void hostileIds()
    {
        QFETCH(QString, place);
        QFETCH(QString, id);
        writeEntry(6);
        const QString type = place.section(QLatin1Char(' '), 0, 0);
        const QString where = place.section(QLatin1Char(' '), 1);
        const bool inContent = where == QLatin1String("Link_ID") || where == QLatin1String("id");
        QByteArray content;
        if (type == QLatin1String("krt-note"))
            content = krtNote("sent");
        else if (type == QLatin1String("rn-refuse"))
            content = rnRefuse("3", QStringLiteral("rn-doc"), inContent ? id : kDocId);
        else if (type == QLatin1String("rn-confirm"))
            content = rnConfirm(inContent ? id : kDocId);
        else if (type == QLatin1String("rn-ovd-send"))
            content = kOvd;
        else if (type == QLatin1String("charge"))
            content = charge("3", "G", inContent ? id : kDocId);
        else if (type == QLatin1String("remote-reg-status"))
            content = remoteStatus();
        else
            content = confirmRemote("1");
        static const QHash<QString, QString> types = { { "charge", "charge-result-notify" },
            { "confirm-remote", "confirm-remote-reg-status" } };
        TDSMessage m = message(types.value(type, type), content, type == QLatin1String("krt-note") ? kNode : kAuthority);
        if (where == QLatin1String("MsgID"))
            m.MsgID = id;
        if (where == QLatin1String("DocID"))
            m.DocID = id;
        const QMap<QString, QByteArray> before = fileTree(home());
        QCOMPARE(failureOf(m), int(EDispPluginException::XmlStructure));
        QCOMPARE(fileTree(home()), before);
        QCOMPARE(m_registry->FindById(kDocId)->state, 6);
        QCOMPARE(m_actions->pending(), QList<PluginAction>());
    }

    void confirmationYear_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("year");
        QTest::newRow("signature time") << "2025-12-31 23:59:59" << "20261214100500" << "2025";
        QTest::newRow("no signature time") << "" << "20241214100500" << "2024";
        QTest::newRow("time without digits") << "ab-12-31" << "2023" << "2023";
        QTest::newRow("short date time") << "" << "202" << "2019";
        QTest::newRow("neither") << "" << "" << "2019";
    }
    void confirmationYear()
    {
        QFETCH(QString, time);
        QFETCH(QString, dateTime);
        QFETCH(QString, year);
        FixedClock clock(QDateTime(QDate(2019, 5, 1), QTime(12, 0)));
        Clock::setCurrent(&clock);
        const QString answer = orva::confirmationYear(time, dateTime);
        Clock::setCurrent(nullptr);
        QCOMPARE(answer, year);
    }

    void substringNeverFails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("part");
        QTest::newRow("version digit") << "3.0" << 1 << 1 << "3";
        QTest::newRow("empty version") << "" << 1 << 1 << "";
        QTest::newRow("past the end") << "20" << 2 << 4 << "0";
        QTest::newRow("before the start") << "2026" << 0 << 2 << "2";
        QTest::newRow("far outside") << "2026" << 100 << 4 << "";
        QTest::newRow("negative count") << "2026" << 1 << -1 << "";
    }
    void substringNeverFails()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(QString, part);
        QCOMPARE(substringFrom1(text, position, count), part);
    }

    // The archive copy of a confirmation lies under the year it was signed in, or of its
    // message when the crypto component reports no time.
    void confirmationArchiveCopy_data()
    {
        QTest::addColumn<bool>("reportTimes");
        QTest::addColumn<QString>("year");
        QTest::newRow("signing time") << true << QString::number(QDateTime::currentDateTimeUtc().date().year());
        QTest::newRow("message time") << false << "2026";
    }
    void confirmationArchiveCopy()
    {
        QFETCH(bool, reportTimes);
        QFETCH(QString, year);
        writeEntry(6);
        m_driver->reportTimes = reportTimes;
        TDSMessage m = message(QStringLiteral("rn-confirm"), rnConfirm());
        m.Version = QStringLiteral("1");
        run(m);
        const QString archive = home() + QStringLiteral("/Repository/Uved/") + year + QLatin1Char('/') + kDocId;
        QCOMPARE(readFile(archive), m.Body());
        QCOMPARE(reloaded().rvkid, QStringLiteral("RVK7"));
        QCOMPARE(m_monitor.released, QStringList { "rn-confirm>rn-doc" });
        QCOMPARE(m_actions->pending(), (QList<PluginAction> { { PluginAction::ShowConfirmation, kDocId } }));
        QCOMPARE(logLines(QStringLiteral("RN_CONFIRM: Link_Date : 20261214100500")).size(), 1);
    }

    void refusalQueuesItsWindow_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QList<PluginAction>>("actions");
        QTest::addColumn<int>("errorLines");
        QTest::newRow("2") << "2" << QList<PluginAction> { { PluginAction::PreviewRefusal, kDocId } } << 0;
        QTest::newRow("3") << "3" << QList<PluginAction> { { PluginAction::ShowPrescription, kDocId } } << 0;
        QTest::newRow("4") << "4" << QList<PluginAction> {} << 1;
    }
    void refusalQueuesItsWindow()
    {
        QFETCH(QString, version);
        QFETCH(QList<PluginAction>, actions);
        QFETCH(int, errorLines);
        writeEntry(6);
        run(message(QStringLiteral("rn-refuse"), rnRefuse(version)));
        QCOMPARE(m_actions->pending(), actions);
        QCOMPARE(m_monitor.released, QStringList { "rn-refuse>rn-doc" });
        QCOMPARE(logLines(QStringLiteral("RN_REFUSE: Неизвестная версия отказа"), "ERROR").size(), errorLines);
        QCOMPARE(logLines(QStringLiteral("RN_REFUSE: Завершение выполнения плагина.")).size(), 1);
    }

    void docListStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("terror");
        QTest::addColumn<int>("errorLines");
        QTest::newRow("refused") << "0" << 3 << "Нет подписи" << 0;
        QTest::newRow("accepted") << "1" << 2 << "earlier" << 0;
        QTest::newRow("100") << "100" << 100 << "earlier" << 0;
        QTest::newRow("101") << "101" << 101 << "earlier" << 0;
        QTest::newRow("102") << "102" << 102 << "Нет подписи" << 0;
        QTest::newRow("unknown code") << "77" << 2 << "earlier" << 1;
        QTest::newRow("empty code") << "" << 2 << "earlier" << 1;
    }
    void docListStatus()
    {
        QFETCH(QString, status);
        QFETCH(int, state);
        QFETCH(QString, terror);
        QFETCH(int, errorLines);
        writeEntry(6);
        run(message(QStringLiteral("rn-doc-list"), docList({ { kDocId, status, QStringLiteral("Нет подписи") } })));
        const TDocument entry = reloaded();
        QCOMPARE(entry.state, state);
        QCOMPARE(entry.terror, terror);
        QCOMPARE(entry.serverreferens, QStringLiteral("SR-") + status);
        QCOMPARE(entry.date_time, QStringLiteral("20261214100500"));
        QCOMPARE(logLines(QStringLiteral("Неизвестный код состояния"), "ERROR").size(), errorLines);
    }

    // Three documents, one of them unknown: two entries move, the unknown one is logged, and
    // the registry is written once.
    void docListSavesOnce()
    {
        addEntry(kDocId, 6);
        addEntry(kDoc2, 6, newGuidText());
        QVERIFY(m_registry->SaveToFile());
        QSignalSpy waitClosed(m_disp.get(), &TDisp::waitClosed);
        const qsizetype savesBefore = logLines(QStringLiteral("Запуск записи в OutDocs.xml")).size();
        const QString unknown = newGuidText();
        run(message(QStringLiteral("rn-doc-list"),
            docList({ { kDocId, "1", "" }, { unknown, "0", "x" }, { kDoc2, "0", "Ошибка" } })));
        QCOMPARE(logLines(QStringLiteral("Запуск записи в OutDocs.xml")).size(), savesBefore + 1);
        QCOMPARE(reloaded(kDocId).state, 2);
        QCOMPARE(reloaded(kDoc2).state, 3);
        QCOMPARE(reloaded(kDoc2).terror, QStringLiteral("Ошибка"));
        QCOMPARE(logLines(QStringLiteral("RN_DOC_LIST: Ссылка на документ не найдена в OutDocs.xml; Document_ID: ") + unknown,
                     "ERROR")
                     .size(),
            1);
        QCOMPARE(m_monitor.released, QStringList { "rn-doc-list>request-doc-status" });
        QCOMPARE(waitClosed.count(), 1);
    }

    void comparisonChangesNoEntry()
    {
        writeEntry(6);
        QSignalSpy waitClosed(m_disp.get(), &TDisp::waitClosed);
        const QMap<QString, QByteArray> before = fileTree(home());
        run(message(QStringLiteral("comparison-reg-data"), kComparison));
        QCOMPARE(fileTree(home()), before);
        QCOMPARE(waitClosed.count(), 1);
        QCOMPARE(logLines(QStringLiteral("COMPARISON_REG_DATA: Reports_vkrtid: ") + kSent).size(), 1);
        QCOMPARE(failureOf(message(QStringLiteral("comparison-reg-data"), "<document/>")),
            int(EDispPluginException::XmlStructure));
    }

    // The same charge result again, under its own id or another one, changes nothing; a new
    // result of version 3 after a filed one becomes the second result.
    void chargeResultTwice()
    {
        writeEntry(2);
        const TDSMessage first = message(QStringLiteral("charge-result-notify"), charge("3", "G"));
        run(first);
        const QByteArray once = readFile(registryFile());
        run(first);
        TDSMessage again = first;
        again.MsgID = newGuidText();
        run(again);
        QCOMPARE(readFile(registryFile()), once);
        QCOMPARE(reloaded().PathOfMessage.chresult1, QString());
        QCOMPARE(QDir(documentFolder()).entryList(QDir::Files).size(), 1);
        QCOMPARE(logLines(QStringLiteral("CHARGE_RESULT_NOTIFY: Результат начисления уже учтён")).size(), 2);

        const TDSMessage second = message(QStringLiteral("charge-result-notify"), charge("3", "E"));
        run(second);
        const TDocument entry = reloaded();
        QCOMPARE(entry.PathOfMessage.chresult1, documentFolder() + QLatin1Char('/') + second.MsgID);
        QCOMPARE(entry.chresult1Ver, QStringLiteral("3"));
        QCOMPARE(entry.status, QStringLiteral("E"));
    }

    // A registry that cannot be written fails the plugin: the entry in memory is as before,
    // the copy is gone, and the dispatcher sets the message aside with a level-1 line.
    void failedSaveSetsTheAnswerAside()
    {
        writeEntry(6);
        const QMap<QString, QByteArray> before = fileTree(home());
        injectSaveFault(SaveStep::Rename, QStringLiteral("OutDocs.xml"), EIO);
        m_disp->setPluginFactory(m_manager.get());
        TDSMessage m = message(QStringLiteral("rn-confirm"), rnConfirm());
        const TReceiveOutcome outcome = m_disp->ProcessingRecieve(m);
        QCOMPARE(outcome.kind, TReceiveOutcome::SetAside);
        QCOMPARE(fileTree(home()), before);
        QCOMPARE(m_registry->FindById(kDocId)->state, 6);
        QCOMPARE(m_registry->FindById(kDocId)->PathOfMessage.psrnconfirm, QString());
        QCOMPARE(m_actions->pending(), QList<PluginAction>());
        QVERIFY(!logLines(QStringLiteral("[Disp.ProcessingRecieve]"), "ERROR").isEmpty());
        QCOMPARE(tempFiles(), QStringList());
    }

    void routing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("code");
        QTest::newRow("rn-confirm") << "rn-confirm" << -1;
        QTest::newRow("capitals") << "RN-CONFIRM" << int(EDispPluginException::UnknownType);
        QTest::newRow("trailing blank") << "rn-confirm " << int(EDispPluginException::UnknownType);
    }
    void routing()
    {
        QFETCH(QString, type);
        QFETCH(int, code);
        writeEntry(6);
        QCOMPARE(failureOf(message(type, rnConfirm())), code);
    }

    // What orva-authority answers, in the order it answers a confirmed return, is taken by the
    // plugins, each answer moving the entry or filing its copy.
    void authorityAnswersAreTaken()
    {
        writeEntry(6);
        const AnswerFacts facts { kSent, kDocId, QStringLiteral("rn-doc"), answerRvkid(kSent),
            QStringLiteral("14.12.2026 10:00:00"), {} };
        ConfirmData confirm;
        confirm.linkType = facts.linkType;
        confirm.linkId = kDocId;
        confirm.rvkid = facts.rvkid;
        confirm.date = facts.date;
        const QList<std::tuple<QString, QString, int>> steps = { { "krt-note", "", 6 }, { "rn-ovd-send", "", 22 },
            { "rn-confirm", "", 2 }, { "rn-doc-list", "", 2 }, { "charge-result-notify", "2", 2 },
            { "charge-result-notify", "3", 2 }, { "comparison-reg-data", "", 2 }, { "remote-reg-status", "", 2 },
            { "confirm-remote-reg-status", "", 2 } };
        for (const auto &[type, version, state] : steps) {
            const QByteArray content = type == QLatin1String("rn-confirm") ? buildRnConfirm(confirm)
                                                                            : buildGeneratedAnswer(type, version, facts);
            TDSMessage m = message(type, content, signedByDeliveryNode(type) ? kNode : kAuthority);
            m.Version = version.isEmpty() ? QStringLiteral("2") : version;
            const int code = failureOf(m);
            QVERIFY2(code == -1, qPrintable(QStringLiteral("%1 failed with code %2").arg(type).arg(code)));
            QVERIFY2(m_registry->FindById(kDocId)->state == state, qPrintable(type));
        }
        const TDocument entry = reloaded();
        QCOMPARE(entry.rvkid, facts.rvkid);
        QCOMPARE(entry.orderreference, QStringLiteral("ORD-") + facts.rvkid);
        QCOMPARE(entry.serverreferens, answerRvkid(kDocId));
        QCOMPARE(entry.status, QStringLiteral("G"));
        for (const char *path : { "vkrtmessagedelivered", "ovdsent", "psrnconfirm", "chdelivered", "chresult",
                 "remoteregstatus", "confirmremoteregstatus" }) {
            int index = 0;
            while (QLatin1String(TPathOfMessage::name(index)) != QLatin1String(path))
                ++index;
            QVERIFY2(QFile::exists(entry.PathOfMessage.at(index)), path);
        }
        QCOMPARE(logLines(QStringLiteral("COMPARISON_REG_DATA: Reports_vkrtid: ") + kSent).size(), 1);
        QCOMPARE(m_monitor.released, (QStringList { "rn-confirm>rn-doc", "rn-doc-list>rn-doc" }));
    }

    // A confirmation that arrives while a receive runs queues its window, which opens only
    // when the loop has ended, once.
    void windowsRunAfterTheReceive()
    {
        writeEntry(6);
        addEntry(kDoc2, 6, newGuidText());
        QVERIFY(m_registry->SaveToFile());
        m_disp->setPluginFactory(m_manager.get());
        m_actions->runAfterReceive(*m_disp);
        QList<PluginAction> shown;
        QList<bool> receiving;
        m_actions->setHandler(PluginAction::ShowConfirmation, [&](const PluginAction &action) {
            shown << action;
            receiving << m_disp->isReceiving();
        });
        const auto deliver = [&](const QString &docId, bool notify) {
            TDSMessage &m = m_driver->deliver(QStringLiteral("rn-confirm"), signedBy(kAuthority, rnConfirm(docId)), notify);
            m.Sign = true;
            m.Version = QStringLiteral("2");
        };
        deliver(kDocId, false);
        // The second arrives during the first receive, with its notification.
        m_driver->duringGet = [&] { deliver(kDoc2, true); };
        // A repeated confirmation of the first document is shown once.
        deliver(kDocId, false);
        m_disp->Receive();
        QCOMPARE(shown, (QList<PluginAction> { { PluginAction::ShowConfirmation, kDocId },
                            { PluginAction::ShowConfirmation, kDoc2 } }));
        QCOMPARE(receiving, (QList<bool> { false, false }));
        QCOMPARE(m_actions->pending(), QList<PluginAction>());

        // Without a viewer the action is logged and dropped.
        m_actions->add({ PluginAction::AskRestart, {} });
        m_actions->run();
        QCOMPARE(m_actions->pending(), QList<PluginAction>());
        QCOMPARE(logLines(QStringLiteral("ask-restart")).size(), 1);
    }

    // refs-sync: a signed answer is applied and the restart question queued; an answer that
    // cannot be applied changes nothing and queues its error; an unsigned one is refused.
    void refsSyncAnswer_data()
    {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("action"); // -1: none
        QTest::addColumn<bool>("changed");
        const QByteArray change = "<Rec frCode=\"0302\" name=\"Иное\"/>";
        QTest::newRow("applied") << kAuthority << change << -1 << int(PluginAction::AskRestart) << true;
        QTest::newRow("unchanged") << kAuthority << QByteArray("<Rec frCode=\"0302\" name=\"УГД по Северному району\"/>")
                                   << -1 << -1 << false;
        QTest::newRow("error") << kAuthority << QByteArray("<Rec name=\"Без ключа\"/>") << -1
                               << int(PluginAction::ReportSyncError) << false;
        QTest::newRow("unsigned") << QString() << change << 1 << -1 << false;
        QTest::newRow("signed by the node") << kNode << change << 1 << -1 << false;
    }

    void refsSyncAnswer()
    {
        QFETCH(QString, signer);
        QFETCH(QByteArray, records);
        QFETCH(int, failure);
        QFETCH(int, action);
        QFETCH(bool, changed);
        const QStringList files = { "1251.gui", "1252.gui", "1251.fno", "1252.fno", "Repository/spr/taxorg.xml",
            "Repository/spr/synchronizing.xml" };
        for (const QString &file : files)
            writeFile(home() + QLatin1Char('/') + file, readFile(TempHome::bundledHome() + QLatin1Char('/') + file));
        const QByteArray taxOrg = readFile(home() + QStringLiteral("/Repository/spr/taxorg.xml"));
        const QByteArray ru = readFile(home() + QStringLiteral("/1251.gui"));

        const QByteArray answer = "<message><document type=\"refs-sync\"><Directory Synchronization_Type=\"FULL\" "
                                  "System_Directory_Name=\"TaxOrg\" keyAttr=\"frCode\"><Dir>"
            + records + "</Dir></Directory></document></message>";
        QCOMPARE(failureOf(message(QStringLiteral("refs-sync"), answer, signer)), failure);
        QCOMPARE(readFile(home() + QStringLiteral("/1251.gui")) != ru, changed);
        QCOMPARE(readFile(home() + QStringLiteral("/Repository/spr/taxorg.xml")), taxOrg);
        QCOMPARE(tempFiles(), QStringList());
        const QList<PluginAction> pending = m_actions->pending();
        QCOMPARE(pending.size(), action < 0 ? 0 : 1);
        if (action >= 0) {
            QCOMPARE(int(pending.first().kind), action);
            QVERIFY2(pending.first().text.contains(action == PluginAction::AskRestart ? "(TaxOrg)" : "не содержит ключа"),
                qPrintable(pending.first().text));
        }
        QCOMPARE(logLines(QStringLiteral("Ошибка синхронизации справочников")).size(),
            action == PluginAction::ReportSyncError ? 1 : 0);
    }
};

ORVA_REGISTER_TEST(TestAnswerPlugins)
#include "tst_answerplugins.moc"
