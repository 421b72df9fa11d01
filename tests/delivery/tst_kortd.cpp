#include "delivery/kortclient.h"
#include "delivery/kortproto.h"
#include "foundation/xml/domdocument.h"
#include "kortdprocess.h"
#include "temphome.h"

#include "testregistry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orva;
using namespace orva::test;

namespace {

TDSMessage letter(const QString &type, const QByteArray &body = "<doc/>")
{
    TDSMessage m;
    m.MsgType = type;
    m.Version = QStringLiteral("1");
    m.DocID = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    m.From = { QStringLiteral("C=KZ;O=FISKO3;CN=600400123456"), QStringLiteral("is-orva-client"),
               QStringLiteral("s-tax-payer"), {} };
    m.To = { QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), QStringLiteral("is-orva-server"),
             QStringLiteral("s-isorvaserver-doc"), {} };
    m.SetBody(body);
    return m;
}

// The legal-entity demo user's registration number, from the demo profiles.
QString demoLegalEntityNumber(const QString &home)
{
    TMSXMLDOMDocument2 profiles;
    profiles.load(home + QStringLiteral("/profile.xml"));
    return profiles.selectSingleNode(QStringLiteral("//buh/rnn")).text().trimmed();
}

// Whether a raw connection gets closed by the daemon after sending `bytes`.
bool closedAfter(const QString &socketPath, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(bytes);
    socket.flush();
    QDeadlineTimer deadline(10000);
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        socket.readAll();
    }
    return socket.state() != QLocalSocket::ConnectedState;
}

QByteArray hello(qint64 version)
{
    kortproto::Frame frame(kortproto::Kind::Request, kortproto::Op::Hello, 1);
    frame.set("version", version);
    return kortproto::encodeFrame(frame);
}

} // namespace

class TestKortd : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_daemon;

    QString home() const { return m_home->path(); }

    std::unique_ptr<KortClient> client()
    {
        auto c = std::make_unique<KortClient>(home());
        c->setCallTimeoutMs(60000);
        return c;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        KortdProcess::configure(home(), QStringLiteral("RetryDelay"), QStringLiteral("0"));
        m_daemon = std::make_unique<KortdProcess>(home());
    }

    void cleanup()
    {
        m_daemon.reset();
        m_home.reset();
    }

    void statusOnFreshHome()
    {
        const KortdProcess::Result missing = KortdProcess::run(home(), { QStringLiteral("status") });
        QCOMPARE(missing.exitCode, 2);
        QVERIFY2(missing.err.contains(QLatin1String("cannot be reached")), qPrintable(missing.err));

        QVERIFY(m_daemon->start());
        const KortdProcess::Result status = KortdProcess::run(home(), { QStringLiteral("status") });
        QCOMPARE(status.exitCode, 0);
        const QString number = demoLegalEntityNumber(home());
        QVERIFY(!number.isEmpty());
        const QStringList lines = status.out.split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("Own name: C=KZ;O=FISKO3;CN=") + number), qPrintable(status.out));
        QVERIFY(lines.contains(QStringLiteral("Inbox: 0")));
        QVERIFY(lines.contains(QStringLiteral("Outbox: 0")));
        QVERIFY(lines.contains(QStringLiteral("Dead letters: 0")));
        QCOMPARE(client()->dsName(), QStringLiteral("C=KZ;O=FISKO3;CN=") + number);
    }

    void ownNameFromTheHome()
    {
        KortdProcess::configure(home(), QStringLiteral("RegistrationNumber"), QStringLiteral("600400123456"));
        QVERIFY(m_daemon->start());
        QCOMPARE(client()->dsName(), QStringLiteral("C=KZ;O=FISKO3;CN=600400123456"));
    }

    void acknowledgedPutSurvivesKill()
    {
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("none"));
        QVERIFY(m_daemon->start());
        auto c = client();
        TDSMessage message = letter(QStringLiteral("rn-doc"), QByteArray("<a>\0b</a>", 9));
        const QString msgId = c->put(message, QStringLiteral("put-1"));
        QVERIFY(!msgId.isEmpty());
        QCOMPARE(message.MsgID, msgId);
        QCOMPARE(message.DateTime.size(), 14);
        m_daemon->kill();

        QVERIFY(m_daemon->start());
        QCOMPARE(c->outboxCount(), 1);
        QCOMPARE(c->committedMsgId(QStringLiteral("put-1")), std::optional<QString>(msgId));
        QCOMPARE(c->committedMsgId(QStringLiteral("put-2")), std::nullopt);
        // The same key again: the first MsgID, no second message.
        TDSMessage again = letter(QStringLiteral("rn-doc"));
        QCOMPARE(c->put(again, QStringLiteral("put-1")), msgId);
        QCOMPARE(c->outboxCount(), 1);
    }

    void loopbackDeliversOnceWithBody()
    {
        QVERIFY(m_daemon->start());
        auto c = client();
        QSignalSpy arrived(c.get(), &KortClient::newMessage);
        TDSMessage message = letter(QStringLiteral("rn-doc"), QByteArray("\0\0<x/>\0", 7));
        message.Sign = true;
        message.SetNotify(3);
        const QString msgId = c->put(message, QStringLiteral("k"));
        QCOMPARE(c->put(message, QStringLiteral("k")), msgId);
        QTRY_VERIFY_WITH_TIMEOUT(arrived.count() > 0, 10000);
        QCOMPARE(c->inboxCount(), 1);
        QCOMPARE(c->outboxCount(), 0);
        const auto got = c->get();
        QVERIFY(got);
        QCOMPARE(got->MsgID, msgId);
        QCOMPARE(got->Body(), message.Body());
        QCOMPARE(got->To, message.To);
        QVERIFY(got->Sign);
        QCOMPARE(int(got->Notify()), 3);
        c->commitGet(msgId);
        QVERIFY(!c->get());
        QCOMPARE(c->inboxCount(), 0);
    }

    void visibleAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("rollback") << "rollback";
        QTest::newRow("disconnect") << "disconnect";
        QTest::newRow("restart") << "restart";
    }

    void visibleAgain()
    {
        QFETCH(QString, how);
        QVERIFY(m_daemon->start());
        auto c = client();
        TDSMessage message = letter(QStringLiteral("a"));
        const QString msgId = c->put(message, {});
        QTRY_COMPARE_WITH_TIMEOUT(c->inboxCount(), 1, 10000);
        QCOMPARE(c->get()->MsgID, msgId);
        QVERIFY(!c->get());
        auto other = client();
        QVERIFY(!other->get());
        if (how == QLatin1String("rollback")) {
            c->rollbackGet(msgId);
        } else if (how == QLatin1String("disconnect")) {
            c->disconnectFromDaemon();
        } else {
            m_daemon->kill();
            QVERIFY(m_daemon->start());
        }
        QTRY_VERIFY_WITH_TIMEOUT(other->inboxCount() == 1, 10000);
        const auto again = other->get();
        QVERIFY(again);
        QCOMPARE(again->MsgID, msgId);
        // The old holder's lease is gone: its commit is refused, the new holder's works.
        if (how != QLatin1String("rollback")) {
            QVERIFY_THROWS_EXCEPTION(TDeliveryError, c->commitGet(msgId));
        }
        other->commitGet(msgId);
        QCOMPARE(other->inboxCount(), 0);
    }

    void deadLetterIsAnnounced()
    {
        KortdProcess::configure(home(), QStringLiteral("DeadLetterAttempts"), QStringLiteral("2"));
        QVERIFY(m_daemon->start());
        auto c = client();
        QSignalSpy status(c.get(), &KortClient::statusEvent);
        TDSMessage bad = letter(QStringLiteral("bad"));
        const QString badId = c->put(bad, {});
        QTRY_COMPARE_WITH_TIMEOUT(c->inboxCount(), 1, 10000);
        TDSMessage good = letter(QStringLiteral("good"));
        const QString goodId = c->put(good, {});
        QTRY_COMPARE_WITH_TIMEOUT(c->inboxCount(), 2, 10000);
        for (int i = 0; i < 2; ++i) {
            const auto got = c->get();
            QCOMPARE(got->MsgID, badId);
            c->rollbackGet(badId);
        }
        QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, 10000);
        QCOMPARE(status.first().at(0).toInt(), 1);
        QVERIFY2(status.first().at(1).toString().contains(badId), qPrintable(status.first().at(1).toString()));
        // Set aside, not blocking: the next message comes.
        QCOMPARE(c->get()->MsgID, goodId);

        const KortStatus report = c->status();
        QCOMPARE(report.deadLetters.size(), 1);
        QCOMPARE(report.deadLetters.first().msgId, badId);
        QCOMPARE(report.deadLetters.first().msgType, QStringLiteral("bad"));
        const KortdProcess::Result printed = KortdProcess::run(home(), { QStringLiteral("status") });
        QCOMPARE(printed.exitCode, 0);
        QVERIFY(printed.out.contains(QLatin1String("Dead letters: 1")));
        QVERIFY(printed.out.contains(badId));

        // A program that connects later hears of it too.
        auto later = client();
        QSignalSpy laterStatus(later.get(), &KortClient::statusEvent);
        later->connectToDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(laterStatus.count(), 1, 10000);
    }

    // The event raised while the daemon handles a call is delivered after the call returns.
    void eventAfterSynchronousCall()
    {
        QVERIFY(m_daemon->start());
        auto c = client();
        TDSMessage message = letter(QStringLiteral("a"));
        const QString msgId = c->put(message, {});
        QTRY_COMPARE_WITH_TIMEOUT(c->inboxCount(), 1, 10000);
        QCOMPARE(c->get()->MsgID, msgId);
        QSignalSpy arrived(c.get(), &KortClient::newMessage);
        // The rollback makes the message visible, and the daemon announces it before it
        // answers: the announcement is on the wire while the call still waits.
        c->rollbackGet(msgId);
        QCOMPARE(arrived.count(), 0);
        QCOMPARE(c->inboxCount(), 1);
        QCOMPARE(arrived.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(arrived.count() >= 1, 10000);
        QCOMPARE(arrived.first().at(0).toInt(), 1);
    }

    void refusedConnectionsLeaveOthersServed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray oversized(4, '\0');
        qToBigEndian(quint32(kortproto::kMaxFrameSize + 1), oversized.data());
        QTest::newRow("garbage") << QByteArray("\x16\x03\x01\x02\x00 garbage that is no frame at all");
        QTest::newRow("oversized frame") << oversized + QByteArray(64, 'x');
        QTest::newRow("unknown version") << hello(99);
        QTest::newRow("request before the greeting")
            << kortproto::encodeFrame(kortproto::Frame(kortproto::Kind::Request, kortproto::Op::Get, 1));
        QTest::newRow("reply instead of request")
            << hello(1) + kortproto::encodeFrame(kortproto::Frame(kortproto::Kind::Reply, kortproto::Op::Get, 2));
    }

    void refusedConnectionsLeaveOthersServed()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(m_daemon->start());
        auto c = client();
        c->registerApplication(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        QCOMPARE(c->outboxCount(true), 0);
        QVERIFY(closedAfter(m_daemon->socketPath(), bytes));
        QVERIFY(m_daemon->isRunning());
        QCOMPARE(c->outboxCount(true), 0);
        QVERIFY(!c->dsName().isEmpty());
    }

    void foreignUserRefused()
    {
        if (geteuid() != 0)
            QSKIP("needs root to connect as another user");
        QVERIFY(m_daemon->start());
        auto c = client();
        QVERIFY(!c->dsName().isEmpty());
        // Even with the folder and the socket opened up, the peer check refuses the stranger.
        const QString socketPath = m_daemon->socketPath();
        const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).absolutePath());
        const QByteArray runtime = QFile::encodeName(QFileInfo(socketPath).absoluteDir().absolutePath() + QStringLiteral("/.."));
        struct stat before {};
        struct stat runtimeBefore {};
        QCOMPARE(stat(folder.constData(), &before), 0);
        QCOMPARE(stat(runtime.constData(), &runtimeBefore), 0);
        QCOMPARE(chmod(runtime.constData(), 0777), 0);
        QCOMPARE(chmod(folder.constData(), 0777), 0);
        QCOMPARE(chmod(QFile::encodeName(socketPath).constData(), 0777), 0);

        const QByteArray path = QFile::encodeName(socketPath);
        const pid_t child = fork();
        if (child == 0) {
            // 0: refused (closed without a greeting), 1: greeted, 2: could not connect.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                _exit(2);
            char buffer[64];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            _exit(n > 0 ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        chmod(folder.constData(), before.st_mode & 0777);
        chmod(runtime.constData(), runtimeBefore.st_mode & 0777);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(m_daemon->isRunning());
        QVERIFY(!c->dsName().isEmpty());
    }

    void socketFolderIsPrivate()
    {
        QVERIFY(m_daemon->start());
        struct stat info {};
        const QByteArray folder = QFile::encodeName(QFileInfo(m_daemon->socketPath()).absolutePath());
        QCOMPARE(stat(folder.constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
        QCOMPARE(info.st_uid, geteuid());
    }

    void fiftyMegabytesWithNulBytes()
    {
        QVERIFY(m_daemon->start());
        auto c = client();
        QByteArray body(50 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < body.size(); i += 4099)
            body[i] = char(i % 251 + 1);
        TDSMessage message = letter(QStringLiteral("big"), body);
        const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256);
        const QString msgId = c->put(message, {});
        message = TDSMessage();
        body.clear();
        QTRY_COMPARE_WITH_TIMEOUT(c->inboxCount(), 1, 30000);
        const auto got = c->get();
        QVERIFY(got);
        QCOMPARE(got->MsgID, msgId);
        QCOMPARE(got->BodyLength(), quint32(50 * 1024 * 1024));
        QCOMPARE(QCryptographicHash::hash(got->Body(), QCryptographicHash::Sha256), digest);
        c->commitGet(msgId);
    }

    void reconnectsAndRegistersAgain()
    {
        QVERIFY(m_daemon->start());
        auto c = client();
        QSignalSpy connection(c.get(), &KortClient::connectionEvent);
        c->registerApplication(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        TDSMessage message = letter(QStringLiteral("a"));
        message.From.Client = c->dsName();
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("none"));
        m_daemon->kill();
        QTRY_VERIFY_WITH_TIMEOUT(!connection.isEmpty(), 10000);
        QCOMPARE(connection.takeFirst().at(0).toInt(), int(ceError));
        QVERIFY(m_daemon->start());
        QTRY_VERIFY_WITH_TIMEOUT(!connection.isEmpty(), 20000);
        QCOMPARE(connection.takeFirst().at(0).toInt(), int(ceOpen));
        QVERIFY(c->isConnected());
        // Registered again without being asked: "only mine" needs the registration.
        c->put(message, {});
        QCOMPARE(c->outboxCount(true), 1);
    }

    void callAfterRestartReconnects()
    {
        QVERIFY(m_daemon->start());
        auto c = client();
        c->registerApplication(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        QCOMPARE(c->outboxCount(true), 0);
        m_daemon->kill();
        QVERIFY(m_daemon->start());
        // No event loop ran in between: the call itself notices and reconnects.
        QCOMPARE(c->outboxCount(true), 0);
    }

    void startsTheDaemonWhenAllowed()
    {
        KortClient c(home());
        QVERIFY_THROWS_EXCEPTION(TDeliveryError, c.dsName());
        c.setDaemonProgram(QStringLiteral(ORVA_KORTD));
        QVERIFY(!c.dsName().isEmpty());
        const qint64 pid = c.status().pid;
        QVERIFY(pid > 0);
        c.disconnectFromDaemon();
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
    }

    void initConnection()
    {
        QVERIFY(m_daemon->start());
        auto c = client();
        QSignalSpy connection(c.get(), &KortClient::connectionEvent);
        c->initConnection(2);
        QCOMPARE(connection.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(connection.count(), 1, 10000);
        QCOMPARE(connection.first().at(0).toInt(), int(ceOpen));
    }

    void initConnectionWithoutLinkFails()
    {
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("none"));
        QVERIFY(m_daemon->start());
        auto c = client();
        QSignalSpy connection(c.get(), &KortClient::connectionEvent);
        QVERIFY_THROWS_EXCEPTION(TDeliveryError, c->initConnection(2));
        QTRY_VERIFY_WITH_TIMEOUT(!connection.isEmpty(), 10000);
        QCOMPARE(connection.first().at(0).toInt(), int(ceError));
    }

    void serviceAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("IPv4 loopback") << "127.0.0.1" << true;
        QTest::newRow("other IPv4 loopback") << "127.0.0.2" << true;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("blank") << " " << true;
        QTest::newRow("LAN host") << "192.168.1.20" << false;
        QTest::newRow("any address") << "0.0.0.0" << false;
        QTest::newRow("host name") << "kort-server" << false;
    }

    void serviceAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        KortClient c(home());
        QCOMPARE(KortClient::isLoopbackAddress(address), accepted);
        if (accepted)
            c.setServiceIP(address);
        else
            QVERIFY_THROWS_EXCEPTION(TDeliveryError, c.setServiceIP(address));
    }

    void twoDaemonsOverLoopback()
    {
        TempHome other;
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("loopback:") + other.path());
        KortdProcess receiver(other.path());
        QVERIFY(receiver.start());
        QVERIFY(m_daemon->start());
        auto sender = client();
        KortClient inbox(other.path());
        QSignalSpy arrived(&inbox, &KortClient::newMessage);
        QCOMPARE(inbox.inboxCount(), 0);
        TDSMessage message = letter(QStringLiteral("rn-doc"));
        const QString msgId = sender->put(message, {});
        QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty(), 10000);
        QCOMPARE(inbox.get()->MsgID, msgId);
        QTRY_COMPARE_WITH_TIMEOUT(sender->outboxCount(), 0, 10000);
        QCOMPARE(sender->inboxCount(), 0);

        // The receiver is down: the message waits in the outbox and goes when it is back.
        receiver.kill();
        TDSMessage second = letter(QStringLiteral("rn-doc"));
        const QString secondId = sender->put(second, {});
        QCOMPARE(sender->outboxCount(), 1);
        QVERIFY(receiver.start());
        KortClient again(other.path());
        QTRY_COMPARE_WITH_TIMEOUT(again.inboxCount(), 2, 60000);
        // The receiver's inbox holds the message before its acknowledgement reaches the sender.
        QTRY_COMPARE_WITH_TIMEOUT(sender->outboxCount(), 0, 10000);
    }

    void damagedMailboxStopsTheDaemon()
    {
        const QString path = home() + QStringLiteral("/Kort/mailbox.db");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray content = QByteArray("not a mailbox\n").repeated(1000);
        file.write(content);
        file.close();
        QVERIFY(!m_daemon->start());
        QCOMPARE(m_daemon->waitForExit(), 1);
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }

    void secondDaemonForOneHomeRefused()
    {
        QVERIFY(m_daemon->start());
        const KortdProcess::Result second = KortdProcess::run(home(), {});
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(QLatin1String("Another orva-kortd")), qPrintable(second.err));
        // The same home through a symbolic link is the same home.
        QTemporaryDir links;
        const QString link = links.filePath(QStringLiteral("home-link"));
        QVERIFY(QFile::link(home(), link));
        const KortdProcess::Result linked = KortdProcess::run(link, {});
        QCOMPARE(linked.exitCode, 1);
        QVERIFY2(linked.err.contains(QLatin1String("Another orva-kortd")), qPrintable(linked.err));
        QCOMPARE(KortClient(link).dsName(), client()->dsName());
        QVERIFY(m_daemon->isRunning());
    }
};

ORVA_REGISTER_TEST(TestKortd)
#include "tst_kortd.moc"
