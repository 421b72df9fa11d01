#include "delivery/disp.h"
#include "delivery/kortclient.h"
#include "delivery/messagemonitor.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/steadytime.h"
#include "foundation/textnum.h"
#include "kortdprocess.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString kOwnNumber = QStringLiteral("600400123456");
const QString kOwnName = QStringLiteral("C=KZ;O=FISKO3;CN=600400123456");

QByteArray table(const QString &rows, const QString &root = QStringLiteral("messages"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<%1>\n%2</%1>\n").arg(root, rows).toUtf8();
}

QString row(const QString &type, const QString &extra = {})
{
    return QStringLiteral("<request type=\"%1\" name_ru=\"Запрос %1\" %2/>\n").arg(type, extra);
}

TDSMessage message(const QString &type, const QByteArray &body)
{
    TDSMessage message;
    message.MsgType = type;
    message.DocID = newGuidText();
    message.From = { kOwnName, QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
    message.To = { kOwnName, QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
    message.Sign = false;
    message.SetBody(body);
    return message;
}

} // namespace

class TestMessageMonitor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString load(TMessageMonitor &monitor, const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("messages.xml"));
        writeFile(path, content);
        monitor.LoadIntervals(path);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(StartLogging(m_dir.path()), QString());
    }

    void cleanupTestCase() { StopLogging(); }

    void intervalIsClamped_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("logged");
        QTest::newRow("absent") << QString() << 0 << false;
        QTest::newRow("whole") << QStringLiteral("interval=\"45\"") << 45 << false;
        QTest::newRow("above an hour") << QStringLiteral("interval=\"7200\"") << 3600 << false;
        QTest::newRow("negative") << QStringLiteral("interval=\"-5\"") << 0 << false;
        QTest::newRow("beyond 64 bits") << QStringLiteral("interval=\"99999999999999999999999\"") << 3600 << false;
        QTest::newRow("fraction") << QStringLiteral("interval=\"1.5\"") << 0 << true;
        QTest::newRow("word") << QStringLiteral("interval=\"minute\"") << 0 << true;
    }

    void intervalIsClamped()
    {
        QFETCH(QString, attribute);
        QFETCH(int, interval);
        QFETCH(bool, logged);
        TMessageMonitor monitor;
        const QString log = m_dir.filePath(QStringLiteral("Log/orva.log"));
        const QByteArray before = QFile::exists(log) ? readFile(log) : QByteArray();
        load(monitor, table(row(QStringLiteral("refs-sync-query"), attribute)));
        QCOMPARE(monitor.Intervals().Count(), 1);
        QCOMPARE(monitor.Intervals().At(0).Interval, interval);
        const QByteArray added = readFile(log).mid(before.size());
        QCOMPARE(added.contains("не является целым числом"), logged);
    }

    void showFormFlag_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("showForm");
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("1") << QStringLiteral("show_form=\"1\"") << true;
        QTest::newRow("0") << QStringLiteral("show_form=\"0\"") << false;
        QTest::newRow("yes") << QStringLiteral("show_form=\"yes\"") << false;
        QTest::newRow("true") << QStringLiteral("show_form=\"true\"") << false;
    }

    // The flag decides whether a refusal opens the window.
    void showFormFlag()
    {
        QFETCH(QString, attribute);
        QFETCH(bool, showForm);
        TMessageMonitor monitor;
        int opened = 0;
        monitor.setWindowOpener([&opened] { ++opened; });
        load(monitor, table(row(QStringLiteral("refs-sync-query"), QStringLiteral("interval=\"60\" ") + attribute)));
        QCOMPARE(monitor.Intervals().At(0).ShowForm, showForm);
        monitor.ShowBlockedWindow(QStringLiteral("refs-sync-query"));
        QCOMPARE(opened, showForm ? 1 : 0);
        // A class without a row always shows it.
        monitor.ShowBlockedWindow(QStringLiteral("unwatched"));
        QCOMPARE(opened, showForm ? 2 : 1);
    }

    void tableFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("equal types: the first wins")
            << table(QStringLiteral("<request type=\"a\" name_ru=\"first\" interval=\"10\"/>"
                                    "<other type=\"b\"/><request type=\"a\" name_ru=\"second\" interval=\"20\"/>"
                                    "<request type=\"c\" name_ru=\"third\"/>"))
            << QStringList { "a", "c" } << QStringList { "first", "third" };
        QTest::newRow("another root") << table(row(QStringLiteral("a")), QStringLiteral("requests")) << QStringList()
                                      << QStringList();
        QTest::newRow("not XML") << QByteArray("<messages><request type=") << QStringList() << QStringList();
    }

    void tableFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, types);
        QFETCH(QStringList, names);
        TMessageMonitor monitor;
        load(monitor, content);
        QStringList gotTypes;
        QStringList gotNames;
        for (qsizetype i = 0; i < monitor.Intervals().Count(); ++i) {
            gotTypes << monitor.Intervals().At(i).Type;
            gotNames << monitor.Intervals().At(i).NameRu;
        }
        QCOMPARE(gotTypes, types);
        QCOMPARE(gotNames, names);
        if (!types.isEmpty())
            QCOMPARE(monitor.Intervals().Find(QStringLiteral("a"))->Interval, 10);
    }

    void missingFileLeavesNoRow()
    {
        TMessageMonitor monitor;
        QCOMPARE(monitor.LoadIntervals(m_dir.filePath(QStringLiteral("none.xml"))), 0);
        QVERIFY(!monitor.RegisterSentRequest(QStringLiteral("rn-oper-confirm-request")));
        QVERIFY(monitor.IsRequestAllowed(QStringLiteral("rn-oper-confirm-request")));
    }

    void requestClass_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("requestClass");
        QTest::newRow("operation") << "rn-oper" << QByteArray("<document><operation id=\"confirm-request\"/></document>")
                                   << "rn-oper-confirm-request";
        // Line breaks inside the tag stay separators.
        QTest::newRow("CR LF inside the tag")
            << "rn-oper" << QByteArray("<document>\r\n<operation\r\nid=\"confirm-request\"/></document>")
            << "rn-oper-confirm-request";
        QTest::newRow("deeper operation") << "rn-oper" << QByteArray("<document><a><operation id=\"x\"/></a></document>")
                                          << "rn-oper";
        QTest::newRow("no operation") << "request-doc-status" << QByteArray("<document/>") << "request-doc-status";
        QTest::newRow("not XML") << "rn-oper" << QByteArray("\x01\x02 binary") << "rn-oper";
    }

    void requestClass()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, body);
        QFETCH(QString, requestClass);
        TMessageMonitor monitor;
        QCOMPARE(monitor.RequestClassOf(message(type, body)), requestClass);
    }

    void formatSeconds_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00";
        QTest::newRow("59") << 59 << "00:59";
        QTest::newRow("75") << 75 << "01:15";
        QTest::newRow("3599") << 3599 << "59:59";
        QTest::newRow("3600") << 3600 << "60:00";
    }

    void formatSeconds()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(TMessageTypeClass::FormatSeconds(seconds), text);
    }

    void releaseRequest_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("answerType");
        QTest::addColumn<QString>("linkType");
        QTest::addColumn<bool>("released");
        QTest::newRow("link type is the class") << "request-doc-status" << "rn-doc-list" << "request-doc-status" << true;
        QTest::newRow("operation of the link type") << "rn-oper-confirm-request" << "rn-confirm" << "rn-oper" << true;
        QTest::newRow("by the answer's type") << "refs-sync-query" << "refs-sync" << "" << true;
        QTest::newRow("a prefix without dash") << "rn-operation" << "other" << "rn-oper" << false;
        QTest::newRow("another answer") << "refs-sync-query" << "rn-doc-list" << "rn-doc" << false;
        QTest::newRow("letter case") << "request-doc-status" << "RN-DOC-LIST" << "REQUEST-DOC-STATUS" << false;
    }

    void releaseRequest()
    {
        QFETCH(QString, pending);
        QFETCH(QString, answerType);
        QFETCH(QString, linkType);
        QFETCH(bool, released);
        ManualTime time;
        ScopedManualTime scoped(time);
        TMessageMonitor monitor;
        load(monitor, table(row(pending, QStringLiteral("interval=\"600\" responce=\"%1\"")
                                             .arg(pending == QLatin1String("refs-sync-query") ? QStringLiteral("refs-sync") : QStringLiteral("x")))
                            + row(QStringLiteral("other-request"), QStringLiteral("interval=\"600\""))));
        QVERIFY(monitor.RegisterSentRequest(pending));
        QVERIFY(monitor.RegisterSentRequest(QStringLiteral("other-request")));
        QVERIFY(!monitor.RegisterSentRequest(pending));
        QCOMPARE(monitor.ReleaseRequest(answerType, linkType), released);
        QCOMPARE(monitor.IsRequestAllowed(pending), released);
        QVERIFY(!monitor.IsRequestAllowed(QStringLiteral("other-request")));
    }

    // The edge of the interval on the monotonic clock; a class whose window never opens is
    // allowed again once its interval has passed, and the window is never asked for.
    void expiryWithoutTheWindow()
    {
        ManualTime time;
        ScopedManualTime scoped(time);
        TMessageMonitor monitor;
        int opened = 0;
        QStringList expired;
        monitor.setWindowOpener([&opened] { ++opened; });
        monitor.setExpiryListener([&expired](const QString &requestClass) { expired << requestClass; });
        load(monitor, table(row(QStringLiteral("rn-reg-order"), QStringLiteral("interval=\"2\" show_form=\"0\""))));
        QVERIFY(monitor.RegisterSentRequest(QStringLiteral("rn-reg-order")));
        QVERIFY(!monitor.IsRequestAllowed(QStringLiteral("rn-reg-order")));
        monitor.ShowBlockedWindow(QStringLiteral("rn-reg-order"));
        QCOMPARE(monitor.SecondsBlocked(QStringLiteral("rn-reg-order")), 2);
        QCOMPARE(monitor.GridRows().value(0).value(3), QStringLiteral("00:02"));
        time.advance(2000);
        QVERIFY(!monitor.IsRequestAllowed(QStringLiteral("rn-reg-order")));
        QCOMPARE(monitor.SecondsBlocked(QStringLiteral("rn-reg-order")), 0);
        QVERIFY(expired.isEmpty());
        time.advance(1);
        QCOMPARE(expired, QStringList { QStringLiteral("rn-reg-order") });
        QVERIFY(monitor.IsRequestAllowed(QStringLiteral("rn-reg-order")));
        QCOMPARE(opened, 0);
        QVERIFY(monitor.GridRows().isEmpty());
    }

    // An interval of 0 blocks nothing: the request is recorded and gone at the next question.
    void zeroIntervalNeverRefuses()
    {
        ManualTime time;
        ScopedManualTime scoped(time);
        TMessageMonitor monitor;
        load(monitor, table(row(QStringLiteral("a"), QStringLiteral("interval=\"0\""))));
        QVERIFY(monitor.RegisterSentRequest(QStringLiteral("a")));
        QCOMPARE(monitor.Requests().size(), size_t(1));
        time.advance(1);
        QVERIFY(monitor.IsRequestAllowed(QStringLiteral("a")));
    }

    // The latest request comes first in the window; the wall clock is shown, the steady clock counts.
    void gridRows()
    {
        ManualTime time;
        ScopedManualTime scoped(time);
        FixedClock wall(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
        ScopedClock scopedWall(wall);
        TMessageMonitor monitor;
        load(monitor, table(row(QStringLiteral("a"), QStringLiteral("interval=\"75\""))
                            + row(QStringLiteral("b"), QStringLiteral("interval=\"3600\""))));
        QVERIFY(monitor.RegisterSentRequest(QStringLiteral("a")));
        time.advance(10000);
        // A change of the wall clock moves nothing.
        wall.set(QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0)));
        QVERIFY(monitor.RegisterSentRequest(QStringLiteral("b")));
        const QList<QStringList> rows = monitor.GridRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), (QStringList { "Запрос b", "13.12.2026 09:00:00", "60:00", "60:00" }));
        QCOMPARE(rows.at(1), (QStringList { "Запрос a", "14.12.2026 10:00:00", "01:15", "01:05" }));
    }

    // Through the dispatcher and a real orva-kortd: a repeat within the interval fails as
    // blocked and only the first reaches the daemon; the answer's release lets the next go.
    void repeatFailsAsBlocked()
    {
        TempHome home;
        QVERIFY(home.isValid());
        StopLogging();
        QCOMPARE(StartLogging(home.path()), QString());
        KortdProcess::configure(home.path(), QStringLiteral("RegistrationNumber"), kOwnNumber);
        // Nothing listens there: what is sent waits in the outbox.
        KortdProcess::configure(home.path(), QStringLiteral("Uplink"), QStringLiteral("amqp://127.0.0.1:1"));
        KortdProcess daemon(home.path());
        QVERIFY(daemon.start());
        TMessageMonitor monitor;
        int opened = 0;
        monitor.setWindowOpener([&opened] { ++opened; });
        load(monitor, table(row(QStringLiteral("request-doc-status"),
                                QStringLiteral("interval=\"600\" responce=\"rn-doc-list\""))));
        TDispOptions options;
        options.homeFolder = home.path();
        options.serverName = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
        options.startDaemon = false;
        options.gate = &monitor;
        TDisp disp(options);
        QVERIFY(disp.isLoaded());
        QVERIFY(disp.AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer")));
        auto send = [&disp] {
            TDSMessage request = message(QStringLiteral("request-doc-status"), "<document/>");
            TSendResult result;
            disp.SendMessageDS(request, false, result);
            return result;
        };
        const TSendResult first = send();
        QVERIFY2(!first.Failed, qPrintable(first.Message));
        const TSendResult second = send();
        QVERIFY(second.Failed);
        QVERIFY(second.Message.contains(QLatin1String("request-doc-status")));
        QVERIFY(second.Message.contains(QLatin1String("10:00")) || second.Message.contains(QLatin1String("09:59")));
        QCOMPARE(opened, 1);
        QCOMPARE(disp.getOutBoxMessagesCount(false), 1);
        QVERIFY(readFile(home.filePath(QStringLiteral("Log/Dispetcher.log")))
                    .contains("Повторная отправка сообщения с типом 'request-doc-status' запрещена"));
        QVERIFY(monitor.ReleaseRequest(QStringLiteral("rn-doc-list"), QStringLiteral("request-doc-status")));
        const TSendResult third = send();
        QVERIFY2(!third.Failed, qPrintable(third.Message));
        QCOMPARE(disp.getOutBoxMessagesCount(false), 2);
        disp.StopPolling();
        StopLogging();
        QCOMPARE(StartLogging(m_dir.path()), QString());
    }
};

ORVA_REGISTER_TEST(TestMessageMonitor)
#include "tst_messagemonitor.moc"
