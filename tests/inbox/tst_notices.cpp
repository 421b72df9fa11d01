// The notice list: remotenotice.xml read for one taxpayer and written back without losing
// anyone else's notices, the selections, and the three requests as the authority gets them.

#include "delivery/disp.h"
#include "fakedriver.h"
#include "foundation/textnum.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/advice.h"
#include "inbox/remotenoticefile.h"
#include "inbox/remotenoticelist.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString kOwn = QStringLiteral("600400123456");
const QString kOther = QStringLiteral("301920210019");

const QByteArray kSharedFile = R"(<?xml version="1.0" encoding="utf-8"?>
<remotenoticelist>
  <remote_notice regnum="6001010220080000001" rnn="600400123456" name="ТОО Берёзка" noticepath="" advicepath="/n/1.xml" state="1" cc_taxperiod="2007" cc_date="15.01.2008" cc_number="77" advice_num="" advice_date="" isconfirmed="0" cc_type="НДС" advice_receivedate="" notice_receivedate="" floppysaved_datetime=""/>
  <remote_notice rnn="301920210019" regnum="6001020320080000002" state="1" future="kept" name="Другой"/>
  <remote_notice regnum="6001150320080000003" rnn="600400123456" name="ТОО Берёзка" noticepath="/a/3.xml" advicepath="" state="3" cc_taxperiod="2007" cc_date="" cc_number="" advice_num="" advice_date="20.03.2008" isconfirmed="0" cc_type="" advice_receivedate="" notice_receivedate="" floppysaved_datetime="" extra="x"/>
</remotenoticelist>
)";

QString regnumOf(const QString &ddmmyyyy, int serial)
{
    return QStringLiteral("6001") + ddmmyyyy + QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0'));
}

class TestNotices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeDriver *m_driver = nullptr;
    std::unique_ptr<TDisp> m_disp;

    QString file() const { return m_dir.filePath(QStringLiteral("Repository/remotenotice.xml")); }

    std::unique_ptr<TRemoteNoticeList> load(const QString &rnn = kOwn)
    {
        auto list = std::make_unique<TRemoteNoticeList>(file(), rnn);
        list->Refresh();
        return list;
    }

    // The remote_notice attribute lists of the file as it is now.
    QList<NoticeAttributes> records() { return remotenoticefile::read(file()); }

    void makeDispatcher()
    {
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

    // The troubleitem elements of the last request, as attribute lists.
    QList<NoticeAttributes> sentItems(QString *type = nullptr)
    {
        if (m_driver->puts.isEmpty())
            return {};
        const QByteArray body = m_driver->puts.last().Body();
        QList<NoticeAttributes> items;
        XMLDocument document;
        document.LoadFromBuffer(body);
        if (type)
            *type = document.Root()->GetAttribute(QStringLiteral("type"));
        for (const XMLNode *item : document.Root()->Children()) {
            NoticeAttributes attributes;
            for (const XMLAttribute &a : item->Attributes())
                attributes.append({ a.name, a.value });
            items.append(attributes);
        }
        return items;
    }

private slots:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.filePath(QStringLiteral("Repository")));
        m_disp.reset();
        m_driver = nullptr;
    }

    void noticeDate_data()
    {
        QTest::addColumn<QString>("regnum");
        QTest::addColumn<QString>("date");
        QTest::newRow("01022008") << QStringLiteral("600101022008000001") << QStringLiteral("01.02.2008");
        QTest::newRow("29.02 of a leap year") << regnumOf(QStringLiteral("29022008"), 1) << QStringLiteral("29.02.2008");
        QTest::newRow("30.02 is no date") << regnumOf(QStringLiteral("30022008"), 1) << QString();
        QTest::newRow("month 13") << regnumOf(QStringLiteral("01132008"), 1) << QString();
        QTest::newRow("letters") << QStringLiteral("60010102200A000001") << QString();
        QTest::newRow("too short") << QStringLiteral("60010102") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void noticeDate()
    {
        QFETCH(QString, regnum);
        QFETCH(QString, date);
        TNotice notice;
        notice.regnum = regnum;
        QCOMPARE(notice.noticeDateText(), date);
    }

    void missingFileIsCreatedEmpty()
    {
        auto list = load();
        QCOMPARE(list->Count(), 0);
        QVERIFY(QFile::exists(file()));
        QVERIFY(records().isEmpty());
        QVERIFY(readFile(file()).startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    }

    void refreshKeepsOnlyTheTaxpayersNotices()
    {
        writeFile(file(), kSharedFile);
        auto list = load();
        QCOMPARE(list->Count(), 2);
        const TNotice *first = list->Items(0);
        QCOMPARE(first->regnum, QStringLiteral("6001010220080000001"));
        QCOMPARE(first->name, QStringLiteral("ТОО Берёзка"));
        QCOMPARE(first->advicepath, QStringLiteral("/n/1.xml"));
        QCOMPARE(first->state, 1);
        QCOMPARE(first->cc_type, QStringLiteral("НДС"));
        QCOMPARE(list->Items(1)->noticepath, QStringLiteral("/a/3.xml"));
        QCOMPARE(list->FindByRegnum(QStringLiteral("6001150320080000003")), list->Items(1));
        QVERIFY(!list->FindByRegnum(QStringLiteral("6001020320080000002")));
        // The other taxpayer's file shows nothing that would warn.
        QVERIFY(load(QStringLiteral("999999999999"))->Select(0).isEmpty());
    }

    void saveWritesTheAttributeOrderAndKeepsOthers()
    {
        writeFile(file(), kSharedFile);
        auto list = load();
        list->Items(0)->state = noticestate::Shown;
        QVERIFY2(list->Save(), qPrintable(list->lastError()));
        const QList<NoticeAttributes> saved = records();
        QCOMPARE(saved.size(), 3);
        QStringList names;
        for (const auto &pair : saved.at(0))
            names << pair.first;
        QCOMPARE(names.join(QLatin1Char(' ')),
            QStringLiteral("regnum rnn name noticepath advicepath state cc_taxperiod cc_date cc_number "
                           "advice_num advice_date isconfirmed cc_type advice_receivedate "
                           "notice_receivedate floppysaved_datetime"));
        QCOMPARE(remotenoticefile::value(saved.at(0), QLatin1StringView("state")), QStringLiteral("2"));
        // Another taxpayer's notice goes back as it came, attribute for attribute.
        const NoticeAttributes other = { { QStringLiteral("rnn"), kOther },
            { QStringLiteral("regnum"), QStringLiteral("6001020320080000002") },
            { QStringLiteral("state"), QStringLiteral("1") }, { QStringLiteral("future"), QStringLiteral("kept") },
            { QStringLiteral("name"), QStringLiteral("Другой") } };
        QCOMPARE(saved.at(1), other);
        QCOMPARE(remotenoticefile::value(saved.at(2), QLatin1StringView("extra")), QStringLiteral("x"));
        // A second save of the same list writes the same bytes.
        const QByteArray once = readFile(file());
        QVERIFY(list->Save());
        QCOMPARE(readFile(file()), once);
    }

    void saveMergesWhatAnotherWriterAddedMeanwhile()
    {
        writeFile(file(), kSharedFile);
        auto list = load();
        // The delivering component adds a notice for each taxpayer and changes nothing else.
        {
            QList<NoticeAttributes> now = records();
            TNotice mine;
            mine.regnum = regnumOf(QStringLiteral("05042008"), 9);
            mine.rnn = kOwn;
            now.append(remotenoticefile::fromNotice(mine));
            TNotice theirs = mine;
            theirs.regnum = regnumOf(QStringLiteral("06042008"), 10);
            theirs.rnn = kOther;
            now.append(remotenoticefile::fromNotice(theirs));
            writeFile(file(), remotenoticefile::write(now));
        }
        list->Items(0)->state = noticestate::Shown;
        QVERIFY(list->Save());
        const QList<NoticeAttributes> saved = records();
        QCOMPARE(saved.size(), 5);
        QCOMPARE(remotenoticefile::value(saved.at(0), QLatin1StringView("state")), QStringLiteral("2"));
        QCOMPARE(remotenoticefile::value(saved.at(3), QLatin1StringView("regnum")), regnumOf(QStringLiteral("05042008"), 9));
        QCOMPARE(remotenoticefile::value(saved.at(4), QLatin1StringView("rnn")), kOther);
        // The taxpayer's new notice is in the list now, so a warning can show it.
        QVERIFY(list->FindByRegnum(regnumOf(QStringLiteral("05042008"), 9)));
        QCOMPARE(list->Count(), 3);
    }

    void unreadableFileIsKeptAsideAndTheListStartsEmpty()
    {
        const QByteArray damaged = "<?xml version=\"1.0\"?>\n<remotenoticelist>\n  <remote_notice regnum=\"1";
        writeFile(file(), damaged);
        OpenedNoticeList opened = openNoticeList(file(), kOwn);
        QVERIFY(opened.list);
        QCOMPARE(opened.list->Count(), 0);
        QVERIFY(opened.warning.contains(QStringLiteral("remotenotice.unreadable-")));
        QVERIFY(opened.warning.contains(QStringLiteral("line")) || opened.warning.contains(QStringLiteral("строк")));
        const QStringList aside = QDir(m_dir.filePath(QStringLiteral("Repository")))
                                      .entryList({ QStringLiteral("remotenotice.unreadable-*.xml") });
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("Repository/") + aside.first())), damaged);
        // The list works from there.
        auto notice = std::make_unique<TNotice>();
        notice->regnum = regnumOf(QStringLiteral("01022008"), 1);
        notice->rnn = kOwn;
        opened.list->Add(std::move(notice));
        QVERIFY(opened.list->Save());
        QCOMPARE(records().size(), 1);
    }

    void aFileThatDidNotReadIsNeverOverwritten()
    {
        const QByteArray damaged = "<remotenoticelist><remote_notice";
        writeFile(file(), damaged);
        TRemoteNoticeList list(file(), kOwn);
        QVERIFY_THROWS_EXCEPTION(NoticeReadError, list.Refresh());
        QVERIFY(!list.Save());
        QVERIFY(!list.lastError().isEmpty());
        QCOMPARE(readFile(file()), damaged);
        writeFile(file(), "<outdocs/>");
        QVERIFY_THROWS_EXCEPTION(NoticeReadError, list.Refresh());
    }

    void select_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("regnums");
        QTest::newRow("0: new and shown") << 0 << QStringLiteral("n1 n2");
        QTest::newRow("1: received, unconfirmed") << 1 << QStringLiteral("n3");
        QTest::newRow("2: all") << 2 << QStringLiteral("n1 n2 n3 n3c n4");
    }
    void select()
    {
        QFETCH(int, kind);
        QFETCH(QString, regnums);
        TRemoteNoticeList list(file(), kOwn);
        const struct
        {
            const char *regnum;
            int state;
            int confirmed;
        } notices[] = { { "n1", 1, 0 }, { "n2", 2, 0 }, { "n3", 3, 0 }, { "n3c", 3, 1 }, { "n4", 4, 0 } };
        for (const auto &n : notices) {
            auto notice = std::make_unique<TNotice>();
            notice->regnum = QString::fromLatin1(n.regnum);
            notice->state = n.state;
            notice->isconfirmed = n.confirmed;
            list.Add(std::move(notice));
        }
        QStringList found;
        for (const TNotice *notice : list.Select(kind))
            found << notice->regnum;
        QCOMPARE(found.join(QLatin1Char(' ')), regnums);
    }

    void requests_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("notices");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("items"); // each "rnn|notify_num|notify_date", "-" for absent
        const QString first = regnumOf(QStringLiteral("01022008"), 1);
        const QString second = regnumOf(QStringLiteral("03042008"), 2);
        QTest::newRow("one notice asks for its advice")
            << "advice" << 1 << "query_troublelist_notify" << QStringList { kOwn + "|" + first + "|01.02.2008" };
        QTest::newRow("two notices send one item with the first taxpayer")
            << "advice" << 2 << "query_troublelist_notify" << QStringList { kOwn + "|-|-" };
        QTest::newRow("by number: no date")
            << "number" << 0 << "query_troublelist_notify" << QStringList { kOwn + "|" + second + "|-" };
        QTest::newRow("confirmation: one item per notice")
            << "confirm" << 2 << "confirms_troublelist_notify"
            << QStringList { kOwn + "|" + first + "|01.02.2008", kOther + "|" + second + "|03.04.2008" };
    }
    void requests()
    {
        QFETCH(QString, request);
        QFETCH(int, notices);
        QFETCH(QString, type);
        QFETCH(QStringList, items);
        makeDispatcher();
        TRemoteNoticeList list(file(), kOwn);
        list.Refresh();
        list.setDispatcher(m_disp.get());
        QList<TNotice *> selected;
        for (int i = 0; i < notices; ++i) {
            auto notice = std::make_unique<TNotice>();
            notice->regnum = i == 0 ? regnumOf(QStringLiteral("01022008"), 1) : regnumOf(QStringLiteral("03042008"), 2);
            notice->rnn = i == 0 ? kOwn : kOther;
            notice->state = noticestate::AdviceReceived;
            selected << list.Add(std::move(notice));
        }
        TSendResult result;
        bool sent = false;
        if (request == QLatin1String("advice"))
            sent = list.GetNoticeToServer(selected, result);
        else if (request == QLatin1String("number"))
            sent = list.GetNoticeByNumber(kOwn, regnumOf(QStringLiteral("03042008"), 2), result);
        else
            sent = list.ConfirmNotices(selected, result);
        QVERIFY2(sent, qPrintable(result.Message));
        QCOMPARE(m_driver->puts.size(), 1);
        const TDSMessage &message = m_driver->puts.first();
        QVERIFY(message.MsgType.isEmpty());
        QVERIFY(message.Version.isEmpty());
        QVERIFY(message.DocID.isEmpty());
        QCOMPARE(message.Notify(), quint8(0));
        QCOMPARE(message.CompressLevel(), quint8(1));
        QVERIFY(message.Sign);
        QVERIFY(!message.Encrypt);
        QCOMPARE(message.DateTime.size(), 14);
        QCOMPARE(message.From, (TAddress { m_driver->dsName, "is-orva-client", "s-tax-payer", {} }));
        QCOMPARE(message.To, (TAddress { "C=KZ;O=FISKO3;CN=REPORT", "is-orva-server", "s-kkrvu", {} }));
        QString sentType;
        const QList<NoticeAttributes> body = sentItems(&sentType);
        QCOMPARE(sentType, type);
        QStringList got;
        for (const NoticeAttributes &item : body) {
            QStringList parts;
            for (const char *name : { "rnn", "notify_num", "notify_date" }) {
                bool present = false;
                for (const auto &pair : item)
                    present |= pair.first == QLatin1String(name);
                parts << (present ? remotenoticefile::value(item, QLatin1StringView(name)) : QStringLiteral("-"));
            }
            got << parts.join(QLatin1Char('|'));
        }
        QCOMPARE(got, items);
    }

    void emptyRequestsSendNothing()
    {
        makeDispatcher();
        TRemoteNoticeList list(file(), kOwn);
        list.Refresh();
        list.setDispatcher(m_disp.get());
        TSendResult result;
        QVERIFY(!list.GetNoticeToServer({}, result));
        QVERIFY(result.Failed);
        QVERIFY(!result.Message.isEmpty());
        QVERIFY(!list.ConfirmNotices({}, result));
        QVERIFY(!list.GetNoticeByNumber(kOwn, {}, result));
        QVERIFY(m_driver->puts.isEmpty());
        // Without a dispatcher nothing is sent either.
        TRemoteNoticeList alone(file(), kOwn);
        TNotice notice;
        QVERIFY(!alone.GetNoticeToServer({ &notice }, result));
        QVERIFY(result.Failed);
    }

    void confirmationsAreSavedAndSurviveARestart()
    {
        writeFile(file(), kSharedFile);
        makeDispatcher();
        {
            auto list = load();
            list->setDispatcher(m_disp.get());
            const QList<TNotice *> waiting = list->Select(1);
            QCOMPARE(waiting.size(), 1);
            m_driver->failPut = true;
            TSendResult result;
            QVERIFY(!list->ConfirmNotices(waiting, result));
            QCOMPARE(waiting.first()->isconfirmed, 0);
            m_driver->failPut = false;
            QVERIFY(list->ConfirmNotices(waiting, result));
        }
        auto restarted = load();
        QVERIFY(restarted->Select(1).isEmpty());
        QCOMPARE(restarted->FindByRegnum(QStringLiteral("6001150320080000003"))->isconfirmed, 1);
        // The other taxpayer's notice was not touched by that save.
        QCOMPARE(load(kOther)->Count(), 1);
    }

    void adviceFile_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("media file: one child per advice")
            << QByteArray("<document><advice rnn=\"600400123456\"><uvedprnum>A1</uvedprnum>"
                          "<tax_payer_name>ТОО</tax_payer_name><cc taxperiod=\"2007\" id=\"77\" name=\"НДС\"/>"
                          "<create_date>01.02.2008</create_date></advice><advice><uvedprnum>A2</uvedprnum>"
                          "</advice><advice/></document>")
            << QStringList { "A1", "A2", "" };
        QTest::newRow("one advice under message")
            << QByteArray("<message><document><uvedprnum>B1</uvedprnum><udate>02.02.2008</udate></document></message>")
            << QStringList { "B1" };
    }
    void adviceFile()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, numbers);
        const QList<TAdvice> advices = advicefile::parse(xml, QStringLiteral("test"));
        QStringList got;
        for (const TAdvice &advice : advices)
            got << advice.uvedprnum;
        QCOMPARE(got, numbers);
    }

    void adviceContent()
    {
        const QByteArray xml = R"(<document>
  <uvedprnum>600101022008000001</uvedprnum>
  <taxperiod type="1" kvartal="2" year="2007"/>
  <udate>05.02.2008</udate>
  <date><from>01.04.2007</from><to>30.06.2007</to></date>
  <dekl_type>основная</dekl_type><doctype>300.00</doctype>
  <details>
    <detail trouble_id="1" trouble_descript="Расхождение по НДС"/>
    <detail><trouble_id>2</trouble_id><trouble_descript>Нет счёта-фактуры</trouble_descript></detail>
  </details>
  <add_details>
    <add_detail trouble_id="2" rnn="301920210019" sf_num="15" sf_sum="1000.00"/>
    <add_detail trouble_id="2" rnn="301920210019" sf_num="16"/>
    <add_detail trouble_id="1"><tax_org>6001</tax_org></add_detail>
  </add_details>
</document>)";
        const QList<TAdvice> advices = advicefile::parse(xml);
        QCOMPARE(advices.size(), 1);
        const TAdvice &advice = advices.first();
        QCOMPARE(advice.periodText(), QStringLiteral("1 2 квартал 2007"));
        QCOMPARE(advice.rangeText(), QStringLiteral("c 01.04.2007 по 30.06.2007"));
        QCOMPARE(advice.violations.size(), 2);
        QCOMPARE(advice.violations.at(1).description, QStringLiteral("Нет счёта-фактуры"));
        QCOMPARE(advice.detailsOf(QStringLiteral("2")).size(), 2);
        const NoticeAttributes expected = { { QStringLiteral("tax_org"), QStringLiteral("6001") } };
        QCOMPARE(advice.detailsOf(QStringLiteral("1")).first().fields, expected);
        QVERIFY_THROWS_EXCEPTION(OrvaError, advicefile::parse("<outdocs/>", QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(OrvaError, advicefile::parse("<document>", QStringLiteral("x")));
    }
};

} // namespace

ORVA_REGISTER_TEST(TestNotices)
#include "tst_notices.moc"
