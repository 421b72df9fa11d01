#include "delivery/disp.h"
#include "fakedriver.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/xml/domdocument.h"
#include "inbox/refssyncrequest.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::FakeDriver;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

class ScriptedPrompts : public SyncRequestPrompts
{
public:
    std::optional<SyncPeriod> period;
    QStringList told;
    std::optional<SyncPeriod> askPeriod() override { return period; }
    void inform(const QString &text) override { told << text; }
};

} // namespace

// The requests for reference-book changes, as the dispatcher hands them to the delivery client.
class TestRefsSyncRequest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeDriver *m_driver = nullptr;
    std::unique_ptr<TDisp> m_disp;
    FixedClock m_clock { QDateTime(QDate(2026, 12, 14), QTime(9, 30)) };

    void makeHome(const QString &syncDate)
    {
        QDir(m_dir.path()).removeRecursively();
        writeFile(m_dir.filePath(QStringLiteral("Repository/spr/synchronizing.xml")),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><sync><menus/><sprs>"
                           "<spr sync_name=\"TaxOrg\" sync_date=\"%1\" sync_path=\"Repository/spr/taxorg.xml\" "
                           "Information_System_Directory_Owner=\"ISNA\"/></sprs></sync>")
                .arg(syncDate)
                .toUtf8());
        QCOMPARE(StartLogging(m_dir.path()), QString());
        TDispOptions options;
        options.homeFolder = m_dir.path();
        options.serverName = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
        options.driverFactory = [this](int, const QString &) {
            auto driver = std::make_unique<FakeDriver>();
            driver->tempFolder = m_dir.filePath(QStringLiteral("Temp"));
            m_driver = driver.get();
            return driver;
        };
        m_disp = std::make_unique<TDisp>(options);
    }

    QString logText() const
    {
        return QString::fromUtf8(readFile(QDir(logFolder()).filePath(QString::fromLatin1(TDisp::kLogFile))));
    }

private slots:
    void initTestCase() { Clock::setCurrent(&m_clock); }
    void cleanup()
    {
        m_disp.reset();
        StopLogging();
    }
    void cleanupTestCase() { Clock::setCurrent(nullptr); }

    void request_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("syncDate");
        QTest::addColumn<QDate>("from"); // the period of FROM_TO; invalid: the dialog closed
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("sentType"); // empty: nothing sent
        QTest::addColumn<QString>("dateFrom");
        QTest::addColumn<QString>("dateTo");
        QTest::addColumn<QString>("error");

        QTest::newRow("FULL") << "FULL" << "01.02.09" << QDate() << QDate() << "FULL" << "" << "" << "";
        QTest::newRow("BY_LAST") << "BY_LAST" << "01.02.09" << QDate() << QDate() << "BY_LAST"
                                 << "2009-02-01T00:00:00" << "" << "";
        QTest::newRow("BY_LAST without a date asks for everything")
            << "BY_LAST" << "" << QDate() << QDate() << "FULL" << "" << "" << "";
        QTest::newRow("BY_LAST with a bad date asks for everything")
            << "BY_LAST" << "31.02.09" << QDate() << QDate() << "FULL" << "" << "" << "";
        QTest::newRow("FROM_TO around the date")
            << "FROM_TO" << "01.02.09" << QDate(2009, 1, 1) << QDate(2009, 3, 31) << "FROM_TO"
            << "2009-01-01T00:00:00" << "2009-03-31T23:59:59" << "";
        QTest::newRow("FROM_TO after the date sends nothing")
            << "FROM_TO" << "01.02.09" << QDate(2009, 3, 1) << QDate(2009, 3, 31) << "" << "" << "" << "";
        QTest::newRow("FROM_TO dialog closed")
            << "FROM_TO" << "01.02.09" << QDate() << QDate() << "" << "" << "" << "Синхронизация отменена.";
        QTest::newRow("unknown mode") << "SOME" << "01.02.09" << QDate() << QDate() << "" << "" << ""
                                      << "Неизвестный режим синхронизации \"SOME\"";
    }

    void request()
    {
        QFETCH(QString, mode);
        QFETCH(QString, syncDate);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, sentType);
        QFETCH(QString, dateFrom);
        QFETCH(QString, dateTo);
        QFETCH(QString, error);
        makeHome(syncDate);
        ScriptedPrompts prompts;
        if (from.isValid())
            prompts.period = SyncPeriod { from, to };
        const SyncRequestOutcome outcome = RequestAll(*m_disp, m_dir.path(), mode, prompts);
        QCOMPARE(outcome.error, error);
        QCOMPARE(m_driver->puts.size(), sentType.isEmpty() ? 0 : 1);
        if (sentType.isEmpty()) {
            // A book outside the period is told and logged.
            const bool outside = error.isEmpty() && from.isValid();
            QCOMPARE(prompts.told.size(), outside ? 1 : 0);
            if (outside) {
                QVERIFY(prompts.told.first().startsWith(
                    QStringLiteral("Синхронизация за период C 01.03.2009 по 31.03.2009 не возможна.")));
                QVERIFY(logText().contains(QStringLiteral("справочника TaxOrg не в промежутке выбранных дат")));
                QCOMPARE(outcome.skipped, QStringList { QStringLiteral("TaxOrg") });
            }
            return;
        }
        const TDSMessage &message = m_driver->puts.first();
        QCOMPARE(message.MsgType, QStringLiteral("refs-sync-query"));
        QCOMPARE(message.Version, QStringLiteral("1"));
        QCOMPARE(message.From, (TAddress { m_driver->dsName, "is-orva-client", "s-tax-payer", {} }));
        QCOMPARE(message.To, (TAddress { "C=KZ;O=FISKO3;CN=REPORT", "is-orva-server", "s-isorvaserver", {} }));
        QCOMPARE(message.DateTime, QStringLiteral("20261214093000"));
        TMSXMLDOMDocument2 body;
        body.loadXML(message.Body());
        const TMSXMLDOMNode root = body.documentElement();
        QCOMPARE(root.getAttribute("type"), QStringLiteral("refs-sync-query"));
        QCOMPARE(root.getAttribute("id"), message.DocID);
        const TMSXMLDOMNode query = root.firstChildElement("query");
        QCOMPARE(query.getAttribute("query_id"), message.DocID);
        QCOMPARE(query.getAttribute("Agency_Directory_Owner"), QStringLiteral("TAX"));
        QCOMPARE(query.getAttribute("Information_System_Directory_Owner"), QStringLiteral("ISNA"));
        QCOMPARE(query.getAttribute("System_Directory_Name"), QStringLiteral("TaxOrg"));
        const TMSXMLDOMNode type = query.firstChildElement("sync_type");
        QCOMPARE(type.text(), sentType);
        QCOMPARE(type.getAttribute("date_from"), dateFrom);
        QCOMPARE(type.getAttribute("date_to"), dateTo);
        QCOMPARE(outcome.sent.size(), 1);
        QCOMPARE(outcome.sent.first().second, message.MsgID);
        QCOMPARE(logText().contains(QStringLiteral("запрашивается полная синхронизация")), sentType != mode);
        QVERIFY(logText().contains(QStringLiteral("Запрос на синхронизацию справочников, (%1) передан диспетчеру").arg(sentType)));
    }

    void failedSendIsTheErrorText()
    {
        makeHome(QStringLiteral("01.02.09"));
        m_driver->failPut = true;
        ScriptedPrompts prompts;
        const SyncRequestOutcome outcome = RequestAll(*m_disp, m_dir.path(), QStringLiteral("FULL"), prompts);
        QVERIFY2(outcome.error.startsWith(QStringLiteral("Ошибка отправки запроса на синхронизацию справочников!\r")),
            qPrintable(outcome.error));
        QVERIFY(outcome.sent.isEmpty());
        QVERIFY(logText().contains(QStringLiteral("Ошибка передачи запроса на синхронизацию справочников диспетчеру")));
    }
};

ORVA_REGISTER_TEST(TestRefsSyncRequest)
#include "tst_refssyncrequest.moc"
