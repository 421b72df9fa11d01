/*
 * Drives the orva-cli binary against a temporary home and checks its exit codes, its output and
 * the KORT section of Repository/client.ini. Before each case, init creates a fresh TempHome, and
 * cleanup drops it afterwards. The cli helper puts --home before every argument list, so a run
 * only ever addresses this case's home. The receive test starts orva-kortd, injects messages
 * through a raw KortClient Deliver call and reads the line receive prints for each one. The
 * version test is table driven: each row gives the arguments, the exit code, a text expected on
 * either stream, and the Version and ServiceIP stored afterwards.
 */
#include "delivery/kortclient.h"
#include "delivery/kortproto.h"
#include "foundation/guid.h"
#include "foundation/inifile.h"
#include "kortdprocess.h"
#include "clirun.h"
#include "temphome.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

// orva-cli receive and orva-cli delivery version, from the outside.
class TestReceiveCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

    QString home() const { return m_home->path(); }
    CliResult cli(QStringList arguments)
    {
        return runOrvaCli(QStringList { QStringLiteral("--home"), home() } + arguments);
    }
    // Reads a key from the KORT section of the home's Repository/client.ini, where the version
    // rows expect the delivery version command to leave its choice.
    QString stored(const QString &key) const
    {
        return IniFile(home() + QStringLiteral("/Repository/client.ini")).readString(QStringLiteral("KORT"), key);
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so each case starts from an
    // empty home; a home that could not be made fails the case at once.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
    }
    void cleanup() { m_home.reset(); }

    void receiveReportsEachMessage()
    {
        // Uplink is written before any daemon runs; with no daemon started, receive must exit with
        // 2 and name orva-kortd on stderr.
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("none"));
        CliResult none = cli({ QStringLiteral("receive") });
        QCOMPARE(none.exitCode, 2);
        QVERIFY2(none.err.contains(QLatin1String("orva-kortd")), qPrintable(none.err));

        KortdProcess daemon(home());
        QVERIFY(daemon.start());
        KortClient raw(home());
        // Puts a message with a fresh GUID as MsgID straight into the daemon through the Deliver
        // operation and returns that MsgID, so the expected output lines can be built from it.
        const auto deliver = [&](const QString &type, const QByteArray &body) {
            TDSMessage message;
            message.MsgID = newGuidText();
            message.MsgType = type;
            message.SetBody(body);
            kortproto::Frame frame;
            kortproto::putMessage(frame, message);
            raw.call(kortproto::Op::Deliver, frame);
            return message.MsgID;
        };
        const QString answer = deliver(QStringLiteral("CRYPTO_COMPLETE"), "<cryptoanswer/>");
        CliResult ok = cli({ QStringLiteral("receive") });
        QCOMPARE(ok.exitCode, 0);
        // Each handled message gives one tab-separated line: MsgID, type, outcome.
        QCOMPARE(ok.out, answer + QStringLiteral("\tCRYPTO_COMPLETE\tprocessed\n"));

        const QString stranger = deliver(QStringLiteral("RN-CONFIRM"), "<x/>");
        // A type the receiver does not know ends as set aside, with a reason as a fourth field,
        // and the run exits with 1.
        CliResult aside = cli({ QStringLiteral("receive"), QStringLiteral("--user"), QStringLiteral("admin") });
        QCOMPARE(aside.exitCode, 1);
        QVERIFY2(aside.out.startsWith(stranger + QStringLiteral("\tRN-CONFIRM\tset aside\t[Disp.ProcessingRecieve] Неизвестный тип сообщения: RN-CONFIRM")),
                 qPrintable(aside.out));
        // A second receive prints nothing: the message set aside is not offered again.
        QCOMPARE(cli({ QStringLiteral("receive") }).out, QString());

        // An unknown --user is a usage error with exit code 2, and stderr names that user.
        CliResult stranger2 = cli({ QStringLiteral("receive"), QStringLiteral("--user"), QStringLiteral("nobody") });
        QCOMPARE(stranger2.exitCode, 2);
        QVERIFY(stranger2.err.contains(QLatin1String("nobody")));
    }

    void versionChoice_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("show") << QStringList { "version" } << 0 << "3" << "127.0.0.1" << "(*) Использовать ВКРТ  версии 3";
        QTest::newRow("version 2") << QStringList { "version", "2" } << 0 << "2" << "127.0.0.1"
                                   << "(*) Использовать ВКРТ версии 2";
        // A non-loopback address is refused with exit code 2, and the output echoes it; the ::1
        // row shows that a loopback address is accepted and stored.
        QTest::newRow("another computer") << QStringList { "version", "3", "--address", "10.0.0.7" } << 2 << "3"
                                          << "127.0.0.1" << "10.0.0.7";
        QTest::newRow("loopback") << QStringList { "version", "3", "--address", "::1" } << 0 << "3" << "::1"
                                  << "Адрес службы ВКРТ: ::1";
        QTest::newRow("none") << QStringList { "version", "0" } << 0 << "0" << "127.0.0.1" << "(*) Не использовать ВКРТ";
        QTest::newRow("unknown version") << QStringList { "version", "5" } << 2 << "3" << "127.0.0.1" << "0, 2 или 3";
        // Without a subcommand the usage text names delivery version, and there is nothing stored
        // to check.
        QTest::newRow("no subcommand") << QStringList {} << 2 << "" << "" << "delivery version";
    }

    void versionChoice()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, version);
        QFETCH(QString, address);
        QFETCH(QString, message);
        const CliResult result = cli(QStringList { QStringLiteral("delivery") } + arguments);
        QCOMPARE(result.exitCode, exitCode);
        // The expected text may come on either stream, so both are searched together.
        QVERIFY2((result.out + result.err).contains(message), qPrintable(result.out + result.err));
        // A fresh home has both delivery clients: orva-kortd serves both interfaces.
        QVERIFY2(!result.out.contains(QLatin1String("не установлен")), qPrintable(result.out));
        if (!version.isEmpty()) {
            QCOMPARE(stored(QStringLiteral("Version")), version);
            QCOMPARE(stored(QStringLiteral("ServiceIP")), address);
        }
    }
};

ORVA_REGISTER_TEST(TestReceiveCli)
#include "tst_receivecli.moc"
