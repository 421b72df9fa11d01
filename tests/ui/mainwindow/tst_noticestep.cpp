// The main window and the notices of desk audits: the list made at creation (an unreadable
// file kept aside), the confirmations and the warning after the window first shows, and the
// journal command.

#include "fakedriver.h"
#include "inbox/remotenoticefile.h"
#include "inbox/remotenoticelist.h"
#include "mainfixture.h"
#include "testregistry.h"
#include "windowtest.h"
#include "ui/notices/noticejournal.h"

#include <QAction>

using namespace orva;
using namespace orva::test;

namespace {

const QString kBuh = QStringLiteral("301900210015");

TNotice planted(const QString &regnum, int state, const QString &rnn = kBuh)
{
    TNotice notice;
    notice.regnum = regnum;
    notice.rnn = rnn;
    notice.state = state;
    return notice;
}

} // namespace

class TestNoticeStep : public QObject
{
    Q_OBJECT

    FakeDriver *m_driver = nullptr;

    void useFakeDriver(MainFixture &f)
    {
        f.deliveryDriver = [this, &f](int, const QString &) {
            auto driver = std::make_unique<FakeDriver>();
            driver->tempFolder = f.home.filePath(QStringLiteral("Temp"));
            driver->dsName = QStringLiteral("C=KZ;O=FISKO3;CN=301900210015");
            m_driver = driver.get();
            return driver;
        };
    }

    static QString file(MainFixture &f) { return TRemoteNoticeList::fileNameOf(*f.store); }

    static void plant(MainFixture &f, const QList<TNotice> &notices)
    {
        QList<NoticeAttributes> records;
        for (const TNotice &notice : notices)
            records << remotenoticefile::fromNotice(notice);
        writeFile(file(f), remotenoticefile::write(records));
    }

    static QString attribute(MainFixture &f, const QString &regnum, const char *name)
    {
        for (const NoticeAttributes &record : remotenoticefile::read(file(f)))
            if (remotenoticefile::value(record, QLatin1StringView("regnum")) == regnum)
                return remotenoticefile::value(record, QLatin1StringView(name));
        return {};
    }

private slots:
    void unreadableListIsKeptAsideWithAWarning()
    {
        MainFixture f;
        writeFile(file(f), "<remotenoticelist><remote_notice regnum=");
        QVERIFY(f.start());
        QVERIFY(f.window->noticeList());
        QCOMPARE(f.window->noticeList()->Count(), 0);
        const QStringList warnings = f.prompts.texts(QStringLiteral("warning"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(QStringLiteral("remotenotice.unreadable-")));
    }

    // After login the window shows: the advice received is confirmed and saved, then the
    // warning lists the new notice; "Позже" leaves it shown. Another taxpayer's new notice
    // warns nobody here and survives the saves.
    void firstShowConfirmsThenWarns()
    {
        MainFixture f;
        useFakeDriver(f);
        plant(f, { planted(QStringLiteral("600101022008000001"), noticestate::New),
                     planted(QStringLiteral("600102022008000002"), noticestate::AdviceReceived),
                     planted(QStringLiteral("600103022008000003"), noticestate::New, QStringLiteral("600410112346")) });
        QStringList dialogs;
        f.prompts.dialog = [&dialogs](QDialog &dialog) {
            dialogs << dialog.objectName() + QLatin1Char(' ') + dialog.windowTitle();
            dialog.reject();
            return int(QDialog::Rejected);
        };
        QVERIFY(f.start());
        QVERIFY(dialogs.isEmpty());
        show(*f.window);
        QTRY_COMPARE(dialogs, QStringList { QStringLiteral("fmNoticeWarning Извещение") });
        QCOMPARE(attribute(f, QStringLiteral("600101022008000001"), "state"), QStringLiteral("2"));
        QCOMPARE(attribute(f, QStringLiteral("600102022008000002"), "isconfirmed"), QStringLiteral("1"));
        QCOMPARE(attribute(f, QStringLiteral("600103022008000003"), "state"), QStringLiteral("1"));
        QVERIFY(m_driver->puts.size() == 1);
        QVERIFY(m_driver->puts.first().Body().contains("confirms_troublelist_notify"));

        // The next start confirms nothing again; the shown notice still warns.
        f.resetContext();
        dialogs.clear();
        QVERIFY(f.start());
        show(*f.window);
        QTRY_COMPARE(dialogs.size(), 1);
        QCOMPARE(m_driver->puts.size(), 0);
    }

    void otherTaxpayersFileShowsNoWarning()
    {
        MainFixture f;
        plant(f, { planted(QStringLiteral("600101022008000001"), noticestate::New, QStringLiteral("600410112346")) });
        int dialogs = 0;
        f.prompts.dialog = [&dialogs](QDialog &dialog) {
            ++dialogs;
            dialog.reject();
            return int(QDialog::Rejected);
        };
        QVERIFY(f.start());
        show(*f.window);
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(dialogs, 0);
    }

    void journalIsReachedWithTheExchangeRight()
    {
        MainFixture f;
        f.setRights(QStringLiteral("buh"), QStringLiteral("I"));
        QVERIFY(f.start());
        QAction *journal = f.window->command("N17");
        QVERIFY(journal);
        QVERIFY(journal->isVisible());
        QVERIFY(!journal->isEnabled());
        f.setRights(QStringLiteral("buh"), QStringLiteral("IE"));
        f.resetContext();
        QVERIFY(f.start());
        journal = f.window->command("N17");
        QVERIFY(journal->isEnabled());
        QCOMPARE(journal->text(), GetString(162040));
        journal->trigger();
        QVERIFY(qobject_cast<TfmNoticeJournal *>(f.window->noticeJournal()));
        QWidget *first = f.window->noticeJournal();
        journal->trigger();
        QCOMPARE(f.window->noticeJournal(), first);
    }
};

ORVA_REGISTER_TEST(TestNoticeStep)
#include "tst_noticestep.moc"
