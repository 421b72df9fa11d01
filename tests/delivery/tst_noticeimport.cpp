// Advices brought on removable media and advice requests, through orva-cli and a real
// orva-kortd that verifies the signatures: what is taken, what is skipped, and that a file
// that fails changes nothing.

#include "delivery/authorityanswers.h"
#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/testpki.h"
#include "foundation/logging/logging.h"
#include "inbox/remotenoticefile.h"
#include "clirun.h"
#include "kortdprocess.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QTest>

using namespace orva;
using namespace orva::crypto;
using namespace orva::test;

namespace {

const QString kAdminNumber = QStringLiteral("600410112346"); // the demo profile's admin

QByteArray advice(const QString &number, const QString &rnn)
{
    QByteArray xml = "<advice rnn=\"" + rnn.toUtf8() + "\">";
    if (!number.isEmpty())
        xml += "<uvedprnum>" + number.toUtf8() + "</uvedprnum>";
    xml += "<tax_payer_name>ТОО Берёзка</tax_payer_name><cc taxperiod=\"2007\" id=\"77\" name=\"НДС\"/>"
           "<create_date>15.01.2008</create_date></advice>";
    return xml;
}

QByteArray mediaFile(const QList<QByteArray> &advices)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><document>";
    for (const QByteArray &item : advices)
        xml += item;
    return xml + "</document>";
}

} // namespace

class TestNoticeImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_daemon;

    QString home() const { return m_home->path(); }
    QString noticeFile() const { return home() + QStringLiteral("/Repository/remotenotice.xml"); }
    QStringList copies() const
    {
        return QDir(home() + QStringLiteral("/Repository/Notice")).entryList(QDir::Files);
    }

    // The advice file signed by the authority, as the media bring it.
    QString signedFile(const QByteArray &content, const QString &name = QStringLiteral("advice.p7s"))
    {
        const QString path = home() + QStringLiteral("/media/") + name;
        writeFile(path, TestPki::signer(homeCryptoFolder(home()), QStringLiteral("REPORT")).sign(content));
        return path;
    }

    CliResult cli(const QStringList &arguments)
    {
        return runOrvaCli(QStringList { QStringLiteral("--home"), home(), QStringLiteral("notices") } + arguments
            + QStringList { QStringLiteral("--user"), QStringLiteral("admin") });
    }

    QList<NoticeAttributes> notices() { return remotenoticefile::read(noticeFile()); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        KortdProcess::configure(home(), QStringLiteral("RegistrationNumber"), kAdminNumber);
        m_daemon = std::make_unique<KortdProcess>(home());
        QVERIFY(m_daemon->start());
    }

    void cleanup()
    {
        m_daemon.reset();
        m_home.reset();
    }

    void twoAdvicesGiveTwoNoticesAndOneCopy()
    {
        const QString file = signedFile(mediaFile({ advice(QStringLiteral("600115012008000001"), kAdminNumber),
            advice(QStringLiteral("600115012008000002"), kAdminNumber) }));
        const CliResult result = cli({ QStringLiteral("import"), file });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(copies().size(), 1);
        const QList<NoticeAttributes> saved = notices();
        QCOMPARE(saved.size(), 2);
        for (const NoticeAttributes &notice : saved) {
            QCOMPARE(remotenoticefile::value(notice, QLatin1StringView("state")), QStringLiteral("4"));
            QCOMPARE(remotenoticefile::value(notice, QLatin1StringView("cc_type")), QStringLiteral("НДС"));
            QVERIFY(remotenoticefile::value(notice, QLatin1StringView("noticepath")).endsWith(copies().first()));
            QCOMPARE(remotenoticefile::value(notice, QLatin1StringView("floppysaved_datetime")).size(), 19);
        }
        // The copy is the signed file as it came.
        QCOMPARE(readFile(home() + QStringLiteral("/Repository/Notice/") + copies().first()), readFile(file));
        const CliResult listed = cli({ QStringLiteral("list") });
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out.count(QStringLiteral("\t4\t")), 2);
    }

    void anAdviceWithoutNumberIsSkippedAndAnotherTaxpayersIsWarned()
    {
        const QString file = signedFile(mediaFile({ advice({}, kAdminNumber),
            advice(QStringLiteral("600115012008000003"), QStringLiteral("301900210015")) }));
        const CliResult result = cli({ QStringLiteral("import"), file });
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("301900210015")), qPrintable(result.err));
        QCOMPARE(copies().size(), 1);
        QCOMPARE(notices().size(), 1);
    }

    void aFileThatFailsChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not signed") << "unsigned";
        QTest::newRow("altered after signing") << "tampered";
        QTest::newRow("missing") << "missing";
    }
    void aFileThatFailsChangesNothing()
    {
        QFETCH(QString, kind);
        const QByteArray content = mediaFile({ advice(QStringLiteral("600115012008000004"), kAdminNumber) });
        QString file = home() + QStringLiteral("/media/bad.p7s");
        if (kind == QLatin1String("unsigned"))
            writeFile(file, content);
        else if (kind == QLatin1String("tampered"))
            writeFile(file, tamperSigned(readFile(signedFile(content)), content));
        writeFile(noticeFile(), remotenoticefile::write({}));
        const QByteArray before = readFile(noticeFile());
        const CliResult result = cli({ QStringLiteral("import"), file });
        QCOMPARE(result.exitCode, 2);
        QVERIFY(!result.err.isEmpty());
        QCOMPARE(readFile(noticeFile()), before);
        QVERIFY(copies().isEmpty());
    }

    void requestByNumberGoesToTheDeliveryClient()
    {
        const CliResult bad = cli({ QStringLiteral("request"), kAdminNumber, QStringLiteral("12345") });
        QCOMPARE(bad.exitCode, 2);
        const CliResult result = cli({ QStringLiteral("request"), kAdminNumber, QStringLiteral("600115012008000001") });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QByteArray log = readFile(home() + QStringLiteral("/Log/Dispetcher.log"));
        QVERIFY(log.contains("Передача сообщения TDSMessage в ProcessingSend (в GetNoticeByNumber)"));
        QVERIFY(log.contains("s-kkrvu"));
    }
};

ORVA_REGISTER_TEST(TestNoticeImport)
#include "tst_noticeimport.moc"
