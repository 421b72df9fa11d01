#include "ui/confirmrequest/confirmrequestdialogs.h"
#include "ui/confirmrequest/confirmrequestwindow.h"

#include "delivery/authorityanswers.h"
#include "delivery/authorityfollowups.h"
#include "delivery/crypto/testpki.h"
#include "delivery/disp.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/domdocument.h"
#include "inbox/confirmdocument.h"
#include "inbox/confirmrequest.h"
#include "inbox/confirmrequeststore.h"
#include "inbox/confirmsplugins.h"
#include "inbox/disppluginmanager.h"
#include "inbox/kortnoteplugin.h"
#include "inbox/outdocmanager.h"
#include "inbox/pluginactions.h"
#include "repository/store.h"

#include "pkidriver.h"
#include "temphome.h"
#include "testfiles.h"
#include "testpkifixture.h"
#include "testregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace orva;
using namespace orva::test;

namespace {

const QString kRnn = QStringLiteral("600400123456");
const QString kOtherRnn = QStringLiteral("990140001234");
const QString kAuthority = QStringLiteral("REPORT");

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

QByteArray storeWith(const QString &requests)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<confirmrequest>" + requests + "</confirmrequest>\n").toUtf8();
}

QString requestElement(const QString &id, const QString &rnn, const QString &state, const QString &extra = {})
{
    const QString stateAttribute = state.isNull() ? QString() : QStringLiteral(" state=\"%1\"").arg(state);
    return QStringLiteral("<request kortid=\"{11111111-0000-0000-0000-000000000001}\" datetime=\"20261214100000\""
                          " rnn=\"%1\" requestbody=\"out\\%2\"%3%4>%2</request>")
        .arg(rnn, id, stateAttribute, extra);
}

ConfirmRequestCriteria criteria(const QString &rnn = kRnn)
{
    ConfirmRequestCriteria c;
    c.rnn = rnn;
    c.forms = { QStringLiteral("d300.00.20"), QStringLiteral("d101.06.5") };
    c.periods = { QStringLiteral("K1-2026") };
    c.offices = { QStringLiteral("0302") };
    c.kinds = { QStringLiteral("1") };
    c.ways = { 2 };
    return c;
}

} // namespace

// The confirmation requests: the request and its checks, the store, the answer plugins and
// the window, over the dispatcher with the in-process driver and the test PKI.
class TestConfirmRequest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PkiFixture> m_pki;
    std::unique_ptr<crypto::TrustStore> m_trust;
    std::map<QString, crypto::CmsSigner> m_signers;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TDisp> m_disp;
    PkiDriver *m_driver = nullptr;
    std::unique_ptr<TOutDocManager> m_registry;
    std::unique_ptr<PluginServices> m_services;
    std::unique_ptr<TDispPluginManager> m_manager;
    std::unique_ptr<StoreConfirmCrypto> m_crypto;
    QStringList m_errors;
    QStringList m_informs;
    QStringList m_dialogs;
    bool m_answerYes = true;

    QString home() const { return m_home->path(); }
    QString storeFolder() const { return home() + QStringLiteral("/ConfirmRequest"); }
    QString storeFile() const { return storeFolder() + QStringLiteral("/ConfirmRequestStore.xml"); }

    QByteArray signedBy(const QString &commonName, const QByteArray &content)
    {
        auto it = m_signers.find(commonName);
        if (it == m_signers.end())
            it = m_signers.emplace(commonName, crypto::TestPki::signer(m_pki->path(), commonName)).first;
        return it->second.sign(content);
    }

    // The authority's answer to the request put last, as orva-authority makes it.
    TDSMessage answerTo(const TDSMessage &request, const QString &type = QStringLiteral("answer-confirms"))
    {
        AnswerFacts facts { request.MsgID, request.DocID, request.MsgType, answerRvkid(request.MsgID),
                            QStringLiteral("14.12.2026 10:05:00"), request.Body() };
        facts.text = QStringLiteral("Нет данных");
        TDSMessage answer;
        answer.MsgID = newGuidText();
        answer.MsgType = type;
        answer.DocID = newGuidText();
        answer.DateTime = QStringLiteral("20261214100500");
        answer.Sign = true;
        answer.SetBody(signedBy(kAuthority, buildGeneratedAnswer(type, {}, facts)));
        return answer;
    }

    int failureOf(const TDSMessage &message)
    {
        try {
            m_manager->CreatePlugin(message, QLatin1String(TDisp::kLogFile))->Execute();
        } catch (const EDispPluginException &failure) {
            return failure.Code();
        }
        return -1;
    }

    WindowPrompts prompts()
    {
        WindowPrompts p;
        p.error = [this](QWidget *, const QString &text) { m_errors << text; };
        p.inform = [this](QWidget *, const QString &text) { m_informs << text; };
        p.ask = [this](QWidget *, const QString &, const QString &, QMessageBox::StandardButtons) {
            return m_answerYes ? QMessageBox::Yes : QMessageBox::No;
        };
        p.preview = [](QWidget *, const Report &, const QString &) {};
        p.runDialog = [this](QDialog &dialog) {
            m_dialogs << dialog.objectName();
            return int(QDialog::Accepted);
        };
        return p;
    }

    ConfirmRequestContext context()
    {
        return ConfirmRequestContext { *m_store, *m_disp, *m_crypto, home(), prompts() };
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pki = std::make_unique<PkiFixture>();
        m_trust = std::make_unique<crypto::TrustStore>(crypto::TrustStore::open(m_pki->path()));
        // One home for all: each test starts without a store.
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        QCOMPARE(StartLogging(home()), QString());
    }
    void cleanupTestCase()
    {
        StopLogging();
        m_home.reset();
        m_signers.clear();
        m_trust.reset();
        m_pki.reset();
    }

    void init()
    {
        QVERIFY(QDir(storeFolder()).removeRecursively());
        QVERIFY(QDir(home() + QStringLiteral("/Temp")).removeRecursively());
        TResourceStr::instance().setFolder(home());
        TResourceStr::instance().SetLanguage(1251);
        m_store = std::make_unique<TStore>(home());
        TDispOptions options;
        options.homeFolder = home();
        options.startDaemon = false;
        options.serverName = crypto::TestPki::participant(kAuthority);
        options.driverFactory = [this](int, const QString &) {
            auto driver = std::make_unique<PkiDriver>();
            driver->tempFolder = home() + QStringLiteral("/Temp");
            driver->store = crypto::TrustStore::open(m_pki->path());
            driver->dsName = QStringLiteral("C=KZ;O=FISKO3;CN=") + kRnn;
            m_driver = driver.get();
            return driver;
        };
        m_disp = std::make_unique<TDisp>(options);
        QVERIFY(m_disp->isLoaded());
        m_registry = std::make_unique<TOutDocManager>(m_store->OutDocsPath(), home());
        m_registry->Refresh();
        m_services = std::make_unique<PluginServices>(PluginServices { *m_disp, *m_registry, m_store->RootPath(),
                                                                       m_store->TempPath(), defaultDeliveryNodes() });
        m_services->authorityNames = defaultAuthorityNames();
        m_manager = std::make_unique<TDispPluginManager>(*m_disp);
        registerRegistryPlugins(*m_manager, *m_services);
        registerConfirmsPlugins(*m_manager, *m_services, m_store->ProgramPath());
        m_disp->setPluginFactory(m_manager.get());
        m_crypto = std::make_unique<StoreConfirmCrypto>(*m_trust);
        m_errors.clear();
        m_informs.clear();
        m_dialogs.clear();
        m_answerYes = true;
    }

    void cleanup()
    {
        m_crypto.reset();
        m_manager.reset();
        m_services.reset();
        m_registry.reset();
        m_disp.reset();
        m_store.reset();
    }

    // --- The request ---------------------------------------------------------------------------

    void periodChecks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("quarter");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        const QDate none;
        const QDate jan(2026, 1, 1);
        const QDate mar(2026, 3, 31);
        QTest::newRow("month") << 0 << "3" << "" << "2026" << none << none << "M03-2026" << "";
        QTest::newRow("quarter") << 0 << "" << "1" << "2026" << none << none << "K1-2026" << "";
        QTest::newRow("year") << 0 << "" << "" << "2026" << none << none << "Y2026" << "";
        QTest::newRow("range") << 1 << "" << "" << "" << jan << mar << "P01012026-31032026" << "";
        QTest::newRow("no period") << 2 << "" << "" << "" << none << none << "" << "";
        QTest::newRow("month 13") << 0 << "13" << "" << "2026" << none << none << "" << "Неверно указан месяц";
        QTest::newRow("quarter 5") << 0 << "" << "5" << "2026" << none << none << "" << "Неверно указан квартал";
        QTest::newRow("both") << 0 << "3" << "1" << "2026" << none << none << ""
                              << "Укажите либо квартал, либо месяц";
        QTest::newRow("no year") << 0 << "3" << "" << "" << none << none << "" << "Год должен быть заполнен!";
        QTest::newRow("year 2001") << 0 << "" << "" << "2001" << none << none << "" << "Год не может быть меньше 2002.";
        QTest::newRow("range without date") << 1 << "" << "" << "" << none << mar << "" << "Не указана дата.";
        QTest::newRow("range backwards") << 1 << "" << "" << "" << mar << jan << ""
                                         << "Дата окончания не может быть раньше даты начала.";
    }

    void periodChecks()
    {
        QFETCH(int, kind);
        QFETCH(QString, month);
        QFETCH(QString, quarter);
        QFETCH(QString, year);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, code);
        QFETCH(QString, error);
        const TaxPeriodCheck check
            = checkTaxPeriod({ TaxPeriodInput::Kind(kind), month, quarter, year, from, to });
        QCOMPARE(check.error, error);
        QCOMPARE(check.period.has_value(), error.isEmpty());
        if (check.period)
            QCOMPARE(check.period->code, code);
    }

    // The dialog shows a failed check and adds a period only once.
    void periodDialog()
    {
        TfmTaxPeriod dialog({});
        QStringList shown;
        dialog.showError = [&shown](QWidget *, const QString &text) { shown << text; };
        dialog.monthEdit()->setText(QStringLiteral("13"));
        dialog.yearEdit()->setText(QStringLiteral("2026"));
        QVERIFY(!dialog.addPeriod());
        QCOMPARE(shown, QStringList { QStringLiteral("Неверно указан месяц") });
        dialog.monthEdit()->setText(QStringLiteral("3"));
        QVERIFY(dialog.addPeriod());
        QVERIFY(dialog.addPeriod());
        dialog.noPeriodButton()->setChecked(true);
        QVERIFY(dialog.addPeriod());
        QCOMPARE(dialog.periods().size(), 2);
        QCOMPARE(dialog.periods().at(0).code, QStringLiteral("M03-2026"));
        QCOMPARE(dialog.periods().at(1).code, QString());
        QCOMPARE(dialog.list()->count(), 2);
    }

    void requestBody_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QList<int>>("ways");
        QTest::addColumn<QString>("doctypes");
        QTest::addColumn<QString>("deliverytype");
        QTest::newRow("основная and очередная") << QStringList { "2", "2" } << QList<int> {}
                                                << "<doctypes><doctype>2</doctype><doctype>2</doctype></doctypes>"
                                                << "<deliverytype/>";
        QTest::newRow("ways 2 and 5") << QStringList {} << QList<int> { 2, 5 } << "<doctypes/>"
                                      << "<deliverytype vkrt=\"1\" mail=\"1\"/>";
        QTest::newRow("terminal") << QStringList { "1" } << QList<int> { 3 } << "<doctypes><doctype>1</doctype></doctypes>"
                                  << "<deliverytype terminal=\"1\"/>";
    }

    void requestBody()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QList<int>, ways);
        QFETCH(QString, doctypes);
        QFETCH(QString, deliverytype);
        ConfirmRequestCriteria c = criteria();
        c.kinds = kinds;
        c.ways = ways;
        c.offices.clear();
        const QString body = QString::fromUtf8(confirmRequestBody(c, QStringLiteral("{D0000000-0000-0000-0000-000000000001}")));
        QVERIFY2(!body.startsWith(QLatin1String("<?xml")), qPrintable(body));
        QVERIFY2(body.startsWith(QLatin1String("<document type=\"request-confirms\" version=\"1\" "
                                               "id=\"{D0000000-0000-0000-0000-000000000001}\"><rnns><rnn>600400123456</rnn></rnns>"
                                               "<doccodes><doccode>d300.00.20</doccode><doccode>d101.06.5</doccode></doccodes>"
                                               "<taxperiods><taxperiod>K1-2026</taxperiod></taxperiods><taxcodes/>")),
                 qPrintable(body));
        QVERIFY2(body.contains(doctypes + deliverytype + QLatin1String("</document>")), qPrintable(body));
    }

    void mandatoryFields_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("text");
        QTest::newRow("rnn") << "rnn" << "Поле \"РНН\" не заполнено!";
        QTest::newRow("period") << "period" << "Поле \"Налоговый период\" не заполнено!";
        QTest::newRow("form") << "form" << "Поле \"Код налоговой отчетности\" не заполнено!";
    }

    void mandatoryFields()
    {
        QFETCH(QString, missing);
        QFETCH(QString, text);
        ConfirmRequestCriteria c = criteria();
        if (missing == QLatin1String("rnn"))
            c.rnn = QStringLiteral("  ");
        if (missing == QLatin1String("period"))
            c.periods.clear();
        if (missing == QLatin1String("form"))
            c.forms.clear();
        TConfirmRequestStore store(m_store->ProgramPath());
        const ConfirmRequestOutcome outcome = sendConfirmRequest(store, *m_disp, c);
        QCOMPARE(outcome.kind, ConfirmRequestOutcome::Refused);
        QCOMPARE(outcome.text, text);
        QVERIFY(m_driver->puts.isEmpty());
        QVERIFY(!store.exists());
    }

    // --- The store -----------------------------------------------------------------------------

    void canRequest_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("allowed");
        const QString id = QStringLiteral("{A0000000-0000-0000-0000-000000000001}");
        QTest::newRow("no store") << QByteArray() << true;
        QTest::newRow("another rnn in progress") << storeWith(requestElement(id, kOtherRnn, "19")) << true;
        QTest::newRow("own request in progress") << storeWith(requestElement(id, kRnn, "19")) << false;
        QTest::newRow("state not a number") << storeWith(requestElement(id, kRnn, "x")) << false;
        QTest::newRow("without state") << storeWith(requestElement(id, kRnn, QString())) << true;
        QTest::newRow("answered") << storeWith(requestElement(id, kRnn, "18")) << true;
    }

    void canRequest()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, allowed);
        if (!content.isEmpty())
            writeFile(storeFile(), content);
        TConfirmRequestStore store(m_store->ProgramPath());
        QCOMPARE(store.CanRequest(kRnn), allowed);
        const ConfirmRequestOutcome outcome = sendConfirmRequest(store, *m_disp, criteria());
        QCOMPARE(outcome.kind, allowed ? ConfirmRequestOutcome::Sent : ConfirmRequestOutcome::Refused);
        QCOMPARE(m_driver->puts.size(), allowed ? 1 : 0);
        if (!allowed) {
            QCOMPARE(outcome.text, QStringLiteral("Дождитесь ответа на предыдущий запрос!"));
            QCOMPARE(readFile(storeFile()), content);
            return;
        }
        // The put: signed, to the authority's other-requests session, keyed by the request's id.
        const TDSMessage &put = m_driver->puts.first();
        QCOMPARE(put.MsgType, QStringLiteral("request-confirms"));
        QVERIFY(put.Sign);
        QCOMPARE(put.To.Session, QStringLiteral("s-otherreq"));
        QCOMPARE(put.PutKey, put.DocID);
        const std::optional<ConfirmRequestEntry> entry = store.find(put.DocID);
        QVERIFY(entry);
        QCOMPARE(entry->kortid, put.MsgID);
        QCOMPARE(entry->state(), 19);
        QCOMPARE(entry->rnn, kRnn);
        QCOMPARE(readFile(storeFolder() + QStringLiteral("/out/") + put.DocID), put.Body());
    }

    void emptyStore()
    {
        TConfirmRequestStore store(m_store->ProgramPath());
        ConfirmRequestLists lists(store, *m_crypto, m_store->TempPath());
        lists.RefreshLists(kRnn);
        QVERIFY(lists.requests().isEmpty());
        QVERIFY(!store.DeleteRequest(QStringLiteral("{A0000000-0000-0000-0000-000000000001}")));
        QVERIFY(!store.exists());
    }

    // A failed send leaves neither entry nor body.
    void failedSendLeavesNothing()
    {
        m_driver->failPut = true;
        TConfirmRequestStore store(m_store->ProgramPath());
        const ConfirmRequestOutcome outcome = sendConfirmRequest(store, *m_disp, criteria());
        QCOMPARE(outcome.kind, ConfirmRequestOutcome::Failed);
        QVERIFY(store.entries().empty());
        QVERIFY(QDir(storeFolder() + QStringLiteral("/out")).entryList(QDir::Files).isEmpty());
        QVERIFY(store.CanRequest(kRnn));
    }

    // A damaged store is kept under another name; work goes on with an empty one.
    void damagedStoreIsKeptAside()
    {
        writeFile(storeFile(), "<confirmrequest><request>{A");
        TConfirmRequestStore store(m_store->ProgramPath());
        QVERIFY(store.entries().empty());
        QVERIFY2(store.warning().contains(QStringLiteral("повреждён")), qPrintable(store.warning()));
        const QStringList aside = QDir(storeFolder()).entryList({ QStringLiteral("ConfirmRequestStore.xml.damaged-*") });
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(storeFolder() + QLatin1Char('/') + aside.first()), QByteArray("<confirmrequest><request>{A"));
        QCOMPARE(sendConfirmRequest(store, *m_disp, criteria()).kind, ConfirmRequestOutcome::Sent);
        QCOMPARE(store.entries().size(), size_t(1));
    }

    // An entry left by an interrupted send is completed from the put key, or removed.
    void pendingEntriesAreSettled()
    {
        const QString committed = QStringLiteral("{A0000000-0000-0000-0000-000000000001}");
        const QString lost = QStringLiteral("{A0000000-0000-0000-0000-000000000002}");
        const QString unknown = QStringLiteral("{A0000000-0000-0000-0000-000000000003}");
        TConfirmRequestStore store(m_store->ProgramPath());
        for (const QString &id : { committed, lost, unknown })
            store.AppendPending(id, kRnn, QStringLiteral("20261214100000"), "<document/>");
        const int settled = store.SettlePending([&](const QString &id) -> std::optional<QString> {
            if (id == unknown)
                throw TDeliveryError(QStringLiteral("no link"), 7);
            if (id == committed)
                return QStringLiteral("{5E000000-0000-0000-0000-000000000009}");
            return std::nullopt;
        });
        QCOMPARE(settled, 2);
        QCOMPARE(store.find(committed)->kortid, QStringLiteral("{5E000000-0000-0000-0000-000000000009}"));
        QVERIFY(!store.find(lost));
        QVERIFY(!QFile::exists(storeFolder() + QStringLiteral("/out/") + lost));
        QVERIFY(store.find(unknown));
        QVERIFY(store.find(unknown)->kortid.isEmpty());
    }

    // Deleting touches only out/ and in/, whatever the stored paths say.
    void deleteStaysInItsFolders()
    {
        const QString id = QStringLiteral("{A0000000-0000-0000-0000-000000000001}");
        const QString registry = m_store->RootPath() + QStringLiteral("/Sentinel.xml");
        writeFile(registry, "<keep/>");
        writeFile(storeFolder() + QStringLiteral("/out/") + id, "<document/>");
        writeFile(storeFile(), storeWith(QStringLiteral("<request rnn=\"%1\" state=\"18\" requestbody=\"out\\..\\..\\Repository\\Sentinel.xml\""
                                                        " answerbody=\"in/../out/%2\">%2</request>")
                                             .arg(kRnn, id)));
        TConfirmRequestStore store(m_store->ProgramPath());
        QVERIFY(store.DeleteRequest(id));
        QVERIFY(QFile::exists(registry));
        QVERIFY(QFile::exists(storeFolder() + QStringLiteral("/out/") + id));
        QVERIFY(store.entries().empty());
    }

    // --- The answer plugins --------------------------------------------------------------------

    void hostileIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("up to the registry") << "..\\..\\Repository\\OutDocs.xml";
        QTest::newRow("up to the profile") << "../../profile.xml";
        QTest::newRow("empty") << "";
        QTest::newRow("long") << QString(300, QLatin1Char('A'));
    }

    void hostileIds()
    {
        QFETCH(QString, id);
        TConfirmRequestStore store(m_store->ProgramPath());
        store.AppendPending(QStringLiteral("{A0000000-0000-0000-0000-000000000001}"), kRnn, QStringLiteral("20261214100000"),
                            "<document/>");
        const QMap<QString, QByteArray> before = fileTree(home());
        for (const QString &type : { QStringLiteral("answer-confirms"), QStringLiteral("request-confirms-error") }) {
            TDSMessage answer;
            answer.MsgID = newGuidText();
            answer.MsgType = type;
            answer.Sign = true;
            answer.SetBody(signedBy(kAuthority, QStringLiteral("<document type=\"%1\" id=\"%2\"><confirms/></document>")
                                                    .arg(type, id.toHtmlEscaped())
                                                    .toUtf8()));
            QCOMPARE(failureOf(answer), int(EDispPluginException::XmlStructure));
        }
        QCOMPARE(fileTree(home()), before);
    }

    // An answer to a request that is not in the store files nothing.
    void answerWithoutRequest()
    {
        TDSMessage request;
        request.MsgID = newGuidText();
        request.DocID = newGuidText();
        request.MsgType = QStringLiteral("request-confirms");
        request.SetBody(confirmRequestBody(criteria(), request.DocID));
        TConfirmRequestStore store(m_store->ProgramPath());
        store.AppendPending(QStringLiteral("{A0000000-0000-0000-0000-000000000001}"), kRnn, QStringLiteral("20261214100000"),
                            "<document/>");
        const QMap<QString, QByteArray> before = fileTree(home());
        QCOMPARE(failureOf(answerTo(request)), -1);
        QCOMPARE(fileTree(home()), before);
    }

    // The error answer files its text; the request is processed and lists no documents.
    void errorAnswer()
    {
        TConfirmRequestStore store(m_store->ProgramPath());
        QCOMPARE(sendConfirmRequest(store, *m_disp, criteria()).kind, ConfirmRequestOutcome::Sent);
        const TDSMessage request = m_driver->puts.first();
        QCOMPARE(failureOf(answerTo(request, QStringLiteral("request-confirms-error"))), -1);
        const ConfirmRequestEntry entry = *store.find(request.DocID);
        QCOMPARE(entry.state(), 18);
        QCOMPARE(entry.note, QStringLiteral("Нет данных"));
        QCOMPARE(entry.receiveDate, QStringLiteral("20261214100500"));
        QCOMPARE(entry.answerBody, QStringLiteral("in\\") + request.DocID);
        ConfirmRequestLists lists(store, *m_crypto, m_store->TempPath());
        lists.RefreshLists(kRnn);
        QCOMPARE(lists.requests().size(), 1);
        QCOMPARE(lists.requests().first().stateDefine, QStringLiteral("ЗАПРОС ОБРАБОТАН"));
        QVERIFY(lists.confirmations().isEmpty());
    }

    // --- Reading answers -----------------------------------------------------------------------

    void storedAnswerVerification_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("listed");
        QTest::newRow("signed") << "signed" << 2;
        QTest::newRow("not signed: code 330") << "plain" << 2;
        QTest::newRow("tampered") << "tampered" << 0;
        QTest::newRow("revoked signer") << "revoked" << 0;
    }

    void storedAnswerVerification()
    {
        QFETCH(QString, how);
        QFETCH(int, listed);
        TConfirmRequestStore store(m_store->ProgramPath());
        QCOMPARE(sendConfirmRequest(store, *m_disp, criteria()).kind, ConfirmRequestOutcome::Sent);
        const TDSMessage request = m_driver->puts.first();
        QCOMPARE(failureOf(answerTo(request)), -1);
        const QString stored = storeFolder() + QStringLiteral("/in/") + request.DocID;
        const QByteArray content = m_crypto->verify(stored, stored + QStringLiteral(".plain")) ? readFile(stored + QStringLiteral(".plain")) : QByteArray();
        QFile::remove(stored + QStringLiteral(".plain"));
        QVERIFY(content.contains("answer-confirms"));
        if (how == QLatin1String("plain"))
            writeFile(stored, content);
        else if (how == QLatin1String("tampered"))
            writeFile(stored, tamperSigned(readFile(stored), content + "<!-- -->"));
        else if (how == QLatin1String("revoked"))
            writeFile(stored, crypto::TestPki::signer(m_pki->path(), crypto::TestPki::kRevoked).sign(content));
        ConfirmRequestLists lists(store, *m_crypto, m_store->TempPath());
        lists.RefreshLists(kRnn);
        QCOMPARE(lists.confirmations().size(), listed);
        QVERIFY(QDir(m_store->TempPath()).entryList(QDir::Files).isEmpty());
    }

    // Verified answers are kept per file until the file changes.
    void verificationCache()
    {
        TConfirmRequestStore store(m_store->ProgramPath());
        QCOMPARE(sendConfirmRequest(store, *m_disp, criteria()).kind, ConfirmRequestOutcome::Sent);
        const TDSMessage request = m_driver->puts.first();
        QCOMPARE(failureOf(answerTo(request)), -1);
        ConfirmRequestLists lists(store, *m_crypto, m_store->TempPath());
        lists.RefreshLists(kRnn);
        lists.RefreshLists(kRnn);
        QCOMPARE(lists.verifications(), 1);
        QCOMPARE(lists.confirmations().size(), 2);
        const QString stored = storeFolder() + QStringLiteral("/in/") + request.DocID;
        writeFile(stored, readFile(stored));
        lists.RefreshLists(kRnn);
        QCOMPARE(lists.verifications(), 2);
        lists.setCacheEnabled(false);
        lists.RefreshLists(kRnn);
        QCOMPARE(lists.verifications(), 3);
    }

    // --- The window ----------------------------------------------------------------------------

    // Send from the window; the answer arrives through the dispatcher and the window lists it;
    // a confirmation is shown; deleting removes both files and lets the next request go.
    void windowEndToEnd()
    {
        TfmConfirmRequest window(context());
        QCOMPARE(window.rnnEdit()->text(), kRnn);
        QCOMPARE(window.criterionBox(TfmConfirmRequest::Forms)->currentText(), QStringLiteral("<Нет выбранных элементов>"));
        window.setChosen(TfmConfirmRequest::Forms, { { QStringLiteral("d300.00.20"), QStringLiteral("ФНО 300.00") } });
        window.setChosen(TfmConfirmRequest::Periods, { { QStringLiteral("K1-2026"), QStringLiteral("1 квартал 2026") } });
        window.setChosen(TfmConfirmRequest::Ways, { { QStringLiteral("3"), QStringLiteral("через терминал") } });
        QCOMPARE(window.criterionBox(TfmConfirmRequest::Forms)->itemText(0), QStringLiteral("<Список выбранных деклараций>"));
        window.SendRequest();
        QCOMPARE(m_informs, QStringList { QStringLiteral("Запрос успешно отправлен!") });
        QCOMPARE(window.tree()->topLevelItemCount(), 1);
        QCOMPARE(window.tree()->topLevelItem(0)->text(1), QStringLiteral("ЗАПРОС ВЫПОЛНЯЕТСЯ"));
        window.SendRequest();
        QCOMPARE(m_informs.last(), QStringLiteral("Дождитесь ответа на предыдущий запрос!"));
        QCOMPARE(m_driver->puts.size(), 1);

        const TDSMessage request = m_driver->puts.first();
        QVERIFY(request.Body().contains("<deliverytype terminal=\"1\"/>"));
        m_driver->inbox.push_back(answerTo(request));
        m_disp->Receive();
        QTreeWidgetItem *item = window.tree()->topLevelItem(0);
        QCOMPARE(item->text(1), QStringLiteral("ЗАПРОС ОБРАБОТАН"));
        QCOMPARE(item->childCount(), 1);
        QCOMPARE(item->child(0)->text(1), QStringLiteral("300.00.20"));

        window.tree()->setCurrentItem(item->child(0));
        QVERIFY(window.showButton()->isEnabled());
        QVERIFY(!window.deleteButton()->isEnabled());
        window.ShowConfirmation();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(m_dialogs, QStringList { QStringLiteral("fmConfirmNP") });

        // Only a request row can be deleted.
        window.DeleteSelectedRequest();
        QCOMPARE(m_informs.last(), QStringLiteral("Выберите результат запроса!"));
        window.tree()->setCurrentItem(window.tree()->topLevelItem(0));
        m_answerYes = false;
        window.DeleteSelectedRequest();
        QCOMPARE(window.tree()->topLevelItemCount(), 1);
        m_answerYes = true;
        window.DeleteSelectedRequest();
        QCOMPARE(window.tree()->topLevelItemCount(), 0);
        QVERIFY(!QFile::exists(storeFolder() + QStringLiteral("/out/") + request.DocID));
        QVERIFY(!QFile::exists(storeFolder() + QStringLiteral("/in/") + request.DocID));
        window.SendRequest();
        QCOMPARE(m_driver->puts.size(), 2);
    }

    // The selection dialogs fill their boxes; a language change re-translates the window.
    void windowCriteriaAndLanguage()
    {
        TfmConfirmRequest window(context());
        window.dialogOpened = [](QDialog &dialog) {
            if (auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lbItems")))
                for (int row = 0; row < list->count(); ++row)
                    if (QStringList { QStringLiteral("основная"), QStringLiteral("очередная"), QStringLiteral("в НК по почте"),
                                      QStringLiteral("Через ВКРТ") }
                            .contains(list->item(row)->text())
                        || list->item(row)->text().startsWith(QLatin1String("0302 ")))
                        list->item(row)->setCheckState(Qt::Checked);
        };
        window.chooseCriterion(TfmConfirmRequest::Kinds);
        window.chooseCriterion(TfmConfirmRequest::Ways);
        window.chooseCriterion(TfmConfirmRequest::Offices);
        const ConfirmRequestCriteria chosen = window.criteria();
        QCOMPARE(chosen.kinds, (QStringList { "2", "2" }));
        QCOMPARE(chosen.ways, (QList<int> { 2, 5 }));
        QCOMPARE(chosen.offices, QStringList { "0302" });
        QCOMPARE(m_dialogs, (QStringList { "fmDocumentType", "fmDeliveryType", "fmNKCode" }));
        TResourceStr::instance().SetLanguage(1252);
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&window, &change);
        QCOMPARE(window.windowTitle(), QStringLiteral("Ұсынылған СЕН бойынша хабарламаларды сұрату"));
        QCOMPARE(window.sendButton()->text(), QStringLiteral("Сұрауды жіберу"));
        TResourceStr::instance().SetLanguage(1251);
    }
};

ORVA_REGISTER_TEST(TestConfirmRequest)
#include "tst_confirmrequest.moc"
