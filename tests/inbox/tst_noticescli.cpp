// orva-cli notices list from the outside: what it prints, and the errors that change nothing.

#include "clirun.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace orva::test;

class TestNoticesCli : public QObject
{
    Q_OBJECT

    QString noticeFile(const TempHome &home) const { return home.filePath(QStringLiteral("Repository/remotenotice.xml")); }

    CliResult run(const TempHome &home, const QStringList &arguments)
    {
        return runOrvaCli(QStringList { QStringLiteral("--home"), home.path(), QStringLiteral("notices") } + arguments);
    }

private Q_SLOTS:
    void listShowsTheUsersNotices()
    {
        TempHome home;
        writeFile(noticeFile(home), R"(<?xml version="1.0" encoding="utf-8"?>
<remotenoticelist>
  <remote_notice regnum="600101022008000001" rnn="600410112346" state="2" notice_receivedate=""/>
  <remote_notice regnum="600103032008000002" rnn="301900210015" state="1"/>
  <remote_notice regnum="600105042008000003" rnn="600410112346" state="4" floppysaved_datetime="06.04.2008 10:11:12" isconfirmed="0"/>
</remotenoticelist>
)");
        const CliResult text = run(home, { QStringLiteral("list"), QStringLiteral("--user"), QStringLiteral("admin") });
        QCOMPARE(text.exitCode, 0);
        const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("600101022008000001\t2\tне получено\t01.02.2008")));
        QVERIFY(lines.at(1).contains(QStringLiteral("\t4\tна магнитном носителе\t05.04.2008\t\t06.04.2008 10:11:12")));

        const CliResult json = run(home, { QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--user"), QStringLiteral("buh") });
        QCOMPARE(json.exitCode, 0);
        const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(array.size(), 1);
        QCOMPARE(array.first().toObject().value(QStringLiteral("regnum")).toString(), QStringLiteral("600103032008000002"));
        QCOMPARE(array.first().toObject().value(QStringLiteral("state")).toInt(), 1);
    }

    void errorsChangeNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("file"); // empty: no file
        const QByteArray damaged = "<remotenoticelist><remote_notice regnum=";
        QTest::newRow("unknown user") << QStringList { "list", "--user", "nobody" } << QByteArray();
        QTest::newRow("no action") << QStringList { "--user", "admin" } << QByteArray();
        QTest::newRow("unknown action") << QStringList { "drop", "--user", "admin" } << QByteArray();
        QTest::newRow("request without number") << QStringList { "request", "600410112346", "--user", "admin" } << QByteArray();
        QTest::newRow("unreadable list") << QStringList { "list", "--user", "admin" } << damaged;
        QTest::newRow("unreadable list, import") << QStringList { "import", "x.p7s", "--user", "admin" } << damaged;
    }
    void errorsChangeNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, file);
        TempHome home;
        if (!file.isEmpty())
            writeFile(noticeFile(home), file);
        const CliResult result = run(home, arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(!result.err.isEmpty());
        if (file.isEmpty())
            QVERIFY(!QFile::exists(noticeFile(home)));
        else
            QCOMPARE(readFile(noticeFile(home)), file);
    }
};

ORVA_REGISTER_TEST(TestNoticesCli)
#include "tst_noticescli.moc"
