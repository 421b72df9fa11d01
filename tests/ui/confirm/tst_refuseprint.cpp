// The refusal prints: the authority's refusal of version 2 (its print data, verified again,
// and its PDF through the report layer, also from the receive queue) and an authorised
// agency's review protocol with its viewer.

#include "delivery/crypto/testpki.h"
#include "delivery/disp.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/confirmdocument.h"
#include "inbox/pluginactions.h"
#include "ui/confirm/confirmwindow.h"
#include "ui/confirm/refuseprint.h"
#include "ui/confirm/uorefusewindow.h"

#include "confirmfixture.h"
#include "pdfwords.h"
#include "pkidriver.h"
#include "temphome.h"
#include "testfiles.h"
#include "testpkifixture.h"
#include "testregistry.h"

#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString &kDocId = ConfirmFixture::kDocId;

QByteArray refusal(const QString &type = QStringLiteral("rn-refuse"), const QString &linkId = kDocId)
{
    return QStringLiteral("<document type=\"%1\" version=\"2\"><link type=\"rn-doc\" id=\"%2\"/>"
                          "<error code=\"12\" text=\"Неверно указан налоговый период\"/></document>")
        .arg(type, linkId)
        .toUtf8();
}

const QByteArray kProtocol = QByteArrayLiteral(
    "<document><uorefusedata uoname=\"Департамент экологии\" waterbasin=\"\" formname=\"870.00\" "
    "taxpayername=\"ТОО Ромашка\" rnn=\"301920210019\" taxperiod=\"2026\" authempl=\"Иванов И.И.\" "
    "refusedate=\"15.12.2026\"><uorefuseitem elementcode=\"870.00.001\" taxpayersum=\"100\" "
    "authagencysum=\"150\" differencesum=\"50\">3</uorefuseitem><uorefuseitem elementcode=\"870.00.002\" "
    "taxpayersum=\"10\" authagencysum=\"10\" differencesum=\"0\">4</uorefuseitem></uorefusedata></document>");

// Every log file of the home, one after another.
QByteArray logs()
{
    QByteArray all;
    const QDir folder(logFolder());
    for (const QString &name : folder.entryList(QDir::Files))
        all += readFile(folder.filePath(name));
    return all;
}

QStringList wordsOf(const Report &report, const QString &pdf)
{
    report.writePdf(pdf);
    QString error;
    QStringList words;
    for (const PdfWord &word : pdfWords(pdf, &error))
        words << word.text;
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return words;
}

} // namespace

class TestRefusePrint : public QObject
{
    Q_OBJECT

    std::unique_ptr<PkiFixture> m_pki;
    std::unique_ptr<crypto::TrustStore> m_trust;
    std::unique_ptr<TempHome> m_demo;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ConfirmFixture> m_fixture;
    QStringList m_errors;
    QList<Report> m_previews;
    int m_dialogs = 0;
    // Looks at a modal window while it is shown.
    std::function<void(QDialog &)> m_inspect;

    QString temp() const { return m_home->filePath(QStringLiteral("Temp")); }

    WindowPrompts prompts()
    {
        WindowPrompts p;
        p.error = [this](QWidget *, const QString &text) { m_errors << text; };
        p.inform = [this](QWidget *, const QString &text) { m_errors << text; };
        p.preview = [this](QWidget *, const Report &report, const QString &) { m_previews << report; };
        p.runDialog = [this](QDialog &dialog) {
            ++m_dialogs;
            if (m_inspect)
                m_inspect(dialog);
            return int(QDialog::Accepted);
        };
        return p;
    }

    void plantRefusal(const QByteArray &content, const QString &signer)
    {
        TDocument &entry = m_fixture->entry();
        entry.state = outdocstate::Refused;
        entry.period = QStringLiteral("Y2026");
        entry.NCode = QStringLiteral("6001");
        entry.PathOfMessage.psrnrefuse = m_fixture->store(QStringLiteral("refuse.p7s"), content, signer);
        m_fixture->save();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pki = std::make_unique<PkiFixture>();
        m_trust = std::make_unique<crypto::TrustStore>(crypto::TrustStore::open(m_pki->path()));
        m_demo = std::make_unique<TempHome>();
        QVERIFY(m_demo->isValid());
        TResourceStr::instance().setFolder(m_demo->path());
        TResourceStr::instance().SetLanguage(1251);
    }
    void init()
    {
        m_home = std::make_unique<TempHome>(true);
        QCOMPARE(StartLogging(m_home->path()), QString());
        m_fixture = std::make_unique<ConfirmFixture>(m_home->path(), m_pki->path());
        m_errors.clear();
        m_previews.clear();
        m_dialogs = 0;
        m_inspect = nullptr;
    }
    void cleanup()
    {
        StopLogging();
        m_fixture.reset();
        m_home.reset();
    }

    void refusalData_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("signer");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("logged"); // what the log says when not ready

        QTest::newRow("signed by the authority") << refusal() << ConfirmFixture::kAuthority << true << "";
        QTest::newRow("expired certificate is tolerated") << refusal() << crypto::TestPki::kExpired << true << "";
        QTest::newRow("revoked certificate") << refusal() << crypto::TestPki::kRevoked << false << "Ошибка проверки подписи";
        QTest::newRow("another type") << refusal(QStringLiteral("rn-confirm")) << ConfirmFixture::kAuthority << false
                                      << "ожидался тип сообщения rn-refuse";
        QTest::newRow("link to no entry")
            << refusal(QStringLiteral("rn-refuse"), QStringLiteral("{00000000-0000-0000-0000-000000000000}"))
            << ConfirmFixture::kAuthority << false << "не найдена запись в файле исходящих сообщений";
    }

    void refusalData()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, signer);
        QFETCH(bool, ready);
        QFETCH(QString, logged);
        plantRefusal(content, signer);
        StoreConfirmCrypto crypto(*m_trust);
        TRefusePrintData data(m_fixture->registry(), crypto, temp());
        QCOMPARE(data.Load(kDocId, QStringLiteral("ТОО Ромашка")), ready);
        QCOMPARE(data.ready(), ready);
        // The verified copy does not stay behind.
        QCOMPARE(QDir(temp()).entryList(QDir::Files), QStringList());
        if (!ready) {
            QVERIFY(logs().contains(logged.toUtf8()));
            return;
        }
        QCOMPARE(data.Text, QStringLiteral("Неверно указан налоговый период"));
        QCOMPARE(data.RNN, m_fixture->entry().RNN);
        QCOMPARE(data.Code, m_fixture->entry().code);
        QVERIFY(data.Sign.contains(signer));
        const QStringList words = wordsOf(data.report(m_demo->path()), m_home->filePath(QStringLiteral("refusal.pdf")));
        for (const QString &expected : { m_fixture->entry().RNN, QStringLiteral("Ромашка"), QStringLiteral("6001"),
                 m_fixture->entry().code, QStringLiteral("Неверно"), QStringLiteral("период") })
            QVERIFY2(words.contains(expected), qPrintable(expected + QStringLiteral(" in ") + words.join(' ')));
    }

    // A version 2 refusal received is previewed once the receive has ended.
    void queuePreviewsRefusal()
    {
        plantRefusal(refusal(), ConfirmFixture::kAuthority);
        TDispOptions options;
        options.homeFolder = m_home->path();
        options.startDaemon = false;
        options.driverFactory = [this](int, const QString &) {
            auto driver = std::make_unique<PkiDriver>();
            driver->tempFolder = temp();
            driver->store = crypto::TrustStore::open(m_pki->path());
            return driver;
        };
        TDisp disp(options);
        PluginActionQueue queue;
        ConfirmWindowContext context;
        context.registry = &m_fixture->registry();
        context.disp = &disp;
        context.homeFolder = m_demo->path();
        context.tempFolder = temp();
        context.prompts = prompts();
        context.organisationName = [] { return QStringLiteral("ТОО Ромашка"); };
        registerConfirmActions(queue, context);
        queue.add({ PluginAction::PreviewRefusal, kDocId });
        queue.run();
        QCOMPARE(m_previews.size(), 1);
        QCOMPARE(m_previews.first().text(QStringLiteral("Name")), QStringLiteral("ТОО Ромашка"));
        QCOMPARE(m_errors, QStringList());
    }

    void protocolViewer()
    {
        const QString file = m_fixture->store(QStringLiteral("uorefuse.p7s"), kProtocol, ConfirmFixture::kAuthority);
        StoreConfirmCrypto crypto(*m_trust);
        QStringList fields;
        QStringList firstRow;
        int rows = 0;
        m_inspect = [&](QDialog &dialog) {
            auto *window = qobject_cast<TfmUORefuse *>(&dialog);
            if (!window)
                return;
            fields << window->field("uoname")->text() << window->field("authempl")->text();
            rows = window->table()->rowCount();
            for (int column = 0; column < window->table()->columnCount(); ++column)
                firstRow << window->table()->item(0, column)->text();
        };
        QVERIFY(showUoRefuseProtocol(nullptr, crypto, file, temp(), m_demo->path(), prompts()));
        QCOMPARE(m_dialogs, 1);
        QCOMPARE(fields, (QStringList { QStringLiteral("Департамент экологии"), QStringLiteral("Иванов И.И.") }));
        QCOMPARE(rows, 2);
        QCOMPARE(firstRow, (QStringList { "3", "870.00.001", "100", "150", "50" }));
        QCOMPARE(QDir(temp()).entryList(QDir::Files), QStringList());

        // Its print, with the water basin's label gone for an empty basin.
        const UoRefuseProtocol protocol = UoRefuseProtocol::parse(kProtocol);
        const QStringList words = wordsOf(uoRefuseReport(protocol, m_demo->path()), m_home->filePath(QStringLiteral("p.pdf")));
        for (const QString &expected : { QStringLiteral("Иванов"), QStringLiteral("870.00.001"), QStringLiteral("150") })
            QVERIFY2(words.contains(expected), qPrintable(expected));
        QVERIFY(!words.contains(QStringLiteral("бассейн")));
    }

    void protocolErrors_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("signer");
        QTest::addColumn<QString>("logged");

        QTest::newRow("missing file") << QByteArray() << ConfirmFixture::kAuthority << "Отсутствует файл(";
        QTest::newRow("bad signature") << kProtocol << crypto::TestPki::kRevoked << "ReadRefuseData: ";
        QTest::newRow("no protocol") << QByteArray("<document><other/></document>") << ConfirmFixture::kAuthority
                                     << "Нарушена структура документа (ожидался узел \"uorefusedata\")";
        QTest::newRow("not XML") << QByteArray("<document") << ConfirmFixture::kAuthority << "ReadRefuseData: ";
    }

    void protocolErrors()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, signer);
        QFETCH(QString, logged);
        const QString file = content.isEmpty() ? m_home->filePath(QStringLiteral("none.p7s"))
                                               : m_fixture->store(QStringLiteral("uorefuse.p7s"), content, signer);
        StoreConfirmCrypto crypto(*m_trust);
        QVERIFY(!showUoRefuseProtocol(nullptr, crypto, file, temp(), m_demo->path(), prompts()));
        QCOMPARE(m_dialogs, 0);
        QCOMPARE(m_errors, QStringList { QStringLiteral("Ошибка при открытии протокола!") });
        QVERIFY2(logs().contains(logged.toUtf8()),
            qPrintable(logged));
    }
};

ORVA_REGISTER_TEST(TestRefusePrint)
#include "tst_refuseprint.moc"
