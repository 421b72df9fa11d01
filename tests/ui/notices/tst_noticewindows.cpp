// The notice windows: what the warning does to the states, the checks and questions of the
// request window, the journal's request, report and advice view, and the advice's two grids.

#include "delivery/disp.h"
#include "fakedriver.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/remotenoticefile.h"
#include "inbox/remotenoticelist.h"
#include "report/report.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"
#include "ui/models/interfacelanguage.h"
#include "ui/notices/advicewindow.h"
#include "ui/notices/noticejournal.h"
#include "ui/notices/noticerequest.h"
#include "ui/notices/noticewarning.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace orva;
using namespace orva::test;

namespace {

const QString kOwn = QStringLiteral("600410112346");
const QString kOther = QStringLiteral("301900210015");

// The answers the windows get and what they were asked.
struct Recorder
{
    QStringList errors;
    QStringList warnings;
    QStringList infos;
    QStringList questions;
    QList<bool> answers; // to the next questions; OK when none is left
    QString openFile;
    QString saveFile;
    QStringList dialogs; // object names of the dialogs run
    std::function<int(QWidget *)> onDialog;
    std::optional<Report> previewed;

    WindowPrompts prompts()
    {
        WindowPrompts p;
        p.error = [this](QWidget *, const QString &text) { errors << text; };
        p.warning = [this](QWidget *, const QString &text) { warnings << text; };
        p.inform = [this](QWidget *, const QString &text) { infos << text; };
        p.ask = [this](QWidget *, const QString &text, const QString &, QMessageBox::StandardButtons) {
            questions << text;
            return answers.isEmpty() || answers.takeFirst() ? QMessageBox::Ok : QMessageBox::Cancel;
        };
        p.openFile = [this](QWidget *, const QString &, const QString &, const QString &) { return openFile; };
        p.saveFile = [this](QWidget *, const QString &, const QString &, const QString &) { return saveFile; };
        p.preview = [this](QWidget *, const Report &report, const QString &) { previewed = report; };
        p.runDialog = [this](QDialog &dialog) {
            dialogs << dialog.objectName();
            return onDialog ? onDialog(&dialog) : 0;
        };
        return p;
    }
};

TNotice notice(const QString &regnum, int state, const QString &rnn = kOwn)
{
    TNotice n;
    n.regnum = regnum;
    n.rnn = rnn;
    n.state = state;
    n.cc_taxperiod = QStringLiteral("2007");
    n.cc_date = QStringLiteral("15.01.2008");
    n.cc_number = QStringLiteral("77");
    n.cc_type = QStringLiteral("НДС");
    n.advice_date = QStringLiteral("20.03.2008");
    n.floppysaved_datetime = state == noticestate::AdviceFromMedia ? QStringLiteral("21.03.2008 10:00:00") : QString();
    return n;
}

} // namespace

class TestNoticeWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    FakeDriver *m_driver = nullptr;
    std::unique_ptr<TDisp> m_disp;
    std::unique_ptr<TRemoteNoticeList> m_list;
    Recorder m_prompts;

    QString file() const { return m_home->filePath(QStringLiteral("Repository/remotenotice.xml")); }

    // Plants the notices in the file, as the delivering component does, and reads the list.
    void plant(const QList<TNotice> &notices)
    {
        QList<NoticeAttributes> records;
        for (const TNotice &n : notices)
            records << remotenoticefile::fromNotice(n);
        writeFile(file(), remotenoticefile::write(records));
        m_list = std::make_unique<TRemoteNoticeList>(file(), kOwn);
        m_list->Refresh();
        m_list->setDispatcher(m_disp.get());
    }

    QString state(const QString &regnum) const
    {
        for (const NoticeAttributes &record : remotenoticefile::read(file()))
            if (remotenoticefile::value(record, QLatin1StringView("regnum")) == regnum)
                return remotenoticefile::value(record, QLatin1StringView("state"));
        return {};
    }

    // The attributes of the troubleitems of the last request, one "rnn|num" each.
    QStringList sentItems() const
    {
        if (m_driver->puts.isEmpty())
            return {};
        XMLDocument document;
        document.LoadFromBuffer(m_driver->puts.last().Body());
        QStringList items;
        for (const XMLNode *item : document.Root()->Children())
            items << item->GetAttribute(QStringLiteral("rnn")) + QLatin1Char('|')
                    + item->GetAttribute(QStringLiteral("notify_num"));
        return items;
    }

    NoticeJournalContext journalContext()
    {
        NoticeJournalContext context;
        context.list = m_list.get();
        context.disp = m_disp.get();
        context.homeFolder = m_home->path();
        context.repositoryFolder = m_home->filePath(QStringLiteral("Repository"));
        context.tempFolder = m_home->filePath(QStringLiteral("Temp"));
        context.userName = QStringLiteral("Иванов Иван");
        return context;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        TResourceStr::instance().setFolder(m_home->path());
        TResourceStr::instance().SetLanguage(1251);
        TDispOptions options;
        options.homeFolder = m_home->path();
        options.serverName = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
        options.driverFactory = [this](int, const QString &) {
            auto driver = std::make_unique<FakeDriver>();
            driver->tempFolder = m_home->filePath(QStringLiteral("Temp"));
            m_driver = driver.get();
            return driver;
        };
        m_disp = std::make_unique<TDisp>(options);
        m_prompts = {};
    }

    void cleanup()
    {
        m_list.reset();
        m_disp.reset();
        m_home.reset();
    }

    // Closing the warning without a request: new notices become shown and are saved; another
    // taxpayer's notice in the same file survives the save.
    void warningLaterMarksNewNoticesShown()
    {
        plant({ notice(QStringLiteral("600101022008000001"), noticestate::New),
            notice(QStringLiteral("600102022008000002"), noticestate::Shown),
            notice(QStringLiteral("600103022008000003"), noticestate::New, kOther) });
        const QList<TNotice *> shown = m_list->Select(0);
        QCOMPARE(shown.size(), 2);
        TfmNoticeWarning warning(*m_list, shown, m_prompts.prompts());
        QCOMPARE(warning.windowTitle(), QStringLiteral("Извещение"));
        QCOMPARE(warning.grid()->topLevelItemCount(), 2);
        QCOMPARE(warning.grid()->headerItem()->text(0), QStringLiteral("Налоговый период камерального контроля"));
        QCOMPARE(warning.grid()->topLevelItem(0)->text(3), QStringLiteral("01.02.2008 № 600101022008000001"));
        QCOMPARE(warning.laterButton()->text(), QStringLiteral("Позже"));
        warning.laterButton()->click();
        QCOMPARE(state(QStringLiteral("600101022008000001")), QStringLiteral("2"));
        QCOMPARE(state(QStringLiteral("600103022008000003")), QStringLiteral("1"));
        QVERIFY(m_driver->puts.isEmpty());
        QVERIFY(m_prompts.errors.isEmpty());
    }

    void warningRequestAsksForTheListedNotices()
    {
        plant({ notice(QStringLiteral("600101022008000001"), noticestate::New) });
        TfmNoticeWarning warning(*m_list, m_list->Select(0), m_prompts.prompts());
        warning.requestButton()->click();
        QCOMPARE(sentItems(), QStringList { kOwn + QStringLiteral("|600101022008000001") });
        QCOMPARE(state(QStringLiteral("600101022008000001")), QStringLiteral("2"));
        // The texts follow a language switch.
        TResourceStr::instance().SetLanguage(1252);
        applyInterfaceLanguage(1252);
        QCoreApplication::processEvents();
        QCOMPARE(warning.laterButton()->text(), GetString(162008));
        QVERIFY(warning.laterButton()->text() != QStringLiteral("Позже"));
        TResourceStr::instance().SetLanguage(1251);
        applyInterfaceLanguage(1251);
    }

    void requestWindowChecks_data()
    {
        QTest::addColumn<QString>("rnn");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("error"); // empty: the request goes out
        QTest::addColumn<int>("questions");
        QTest::newRow("no taxpayer") << QString() << "600101022008000001" << QList<bool>() << GetString(1119) << 0;
        QTest::newRow("no number") << kOwn << QString() << QList<bool>() << GetString(1777) << 0;
        QTest::newRow("short number") << kOwn << "60010102" << QList<bool>()
                                      << GetFormattedString(1659, { GetString(1449) }) << 0;
        QTest::newRow("unknown notice") << kOwn << "600109092008000009" << QList<bool>() << QString() << 0;
        QTest::newRow("electronic advice, asked again") << kOwn << "600103032008000003" << QList<bool> { true } << QString() << 1;
        QTest::newRow("electronic advice, not again") << kOwn << "600103032008000003" << QList<bool> { false } << "-" << 1;
        QTest::newRow("media advice, asked again") << kOwn << "600104042008000004" << QList<bool> { true } << QString() << 1;
    }
    void requestWindowChecks()
    {
        QFETCH(QString, rnn);
        QFETCH(QString, number);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, error);
        QFETCH(int, questions);
        plant({ notice(QStringLiteral("600103032008000003"), noticestate::AdviceReceived),
            notice(QStringLiteral("600104042008000004"), noticestate::AdviceFromMedia) });
        m_prompts.answers = answers;
        TfmNoticeRequest window(*m_list, m_prompts.prompts());
        QCOMPARE(window.rnnEdit()->text(), kOwn);
        window.rnnEdit()->setText(rnn);
        window.numberEdit()->setText(number);
        window.okCommand();
        QCOMPARE(m_prompts.questions.size(), questions);
        if (questions && number.endsWith(QLatin1Char('3')))
            QCOMPARE(m_prompts.questions.first(), GetFormattedString(984, { QStringLiteral("20.03.2008") }));
        if (questions && number.endsWith(QLatin1Char('4')))
            QCOMPARE(m_prompts.questions.first(), GetFormattedString(985, { QStringLiteral("21.03.2008") }));
        if (error.isEmpty()) {
            QCOMPARE(sentItems(), QStringList { rnn + QLatin1Char('|') + number });
            QCOMPARE(m_prompts.infos, QStringList { GetString(989) });
            QCOMPARE(window.result(), int(QDialog::Accepted));
        } else {
            QVERIFY(m_driver->puts.isEmpty());
            if (error != QLatin1String("-"))
                QCOMPARE(m_prompts.errors, QStringList { error });
        }
    }

    // The journal: no selection opens the request window; a selection is asked 993, an
    // electronic advice 984 (declined here), and what is left goes out in one request.
    void journalRequest()
    {
        plant({ notice(QStringLiteral("600101022008000001"), noticestate::Shown),
            notice(QStringLiteral("600103032008000003"), noticestate::AdviceReceived),
            notice(QStringLiteral("600105052008000005"), noticestate::New) });
        TfmNoticeJournal journal(journalContext(), m_prompts.prompts());
        QCOMPARE(journal.grid()->rowCount(), 3);
        QCOMPARE(journal.grid()->columnCount(), 10);
        QCOMPARE(journal.grid()->item(1, 8)->text(), GetString(385));
        QCOMPARE(journal.grid()->item(0, 3)->text(), QStringLiteral("6001"));
        QCOMPARE(journal.grid()->item(0, 4)->text(), QStringLiteral("77  15.01.2008"));

        journal.command("acRequest")->trigger();
        QCOMPARE(m_prompts.dialogs, QStringList { QStringLiteral("fmNoticeRequest") });
        QVERIFY(m_driver->puts.isEmpty());

        journal.grid()->selectAll();
        m_prompts.answers = { true, false };
        journal.command("acRequest")->trigger();
        QCOMPARE(m_prompts.questions.size(), 2);
        QCOMPARE(m_prompts.questions.at(0), GetString(993));
        // Two notices remain: one item, the taxpayer's, without a number.
        QCOMPARE(sentItems(), QStringList { kOwn + QLatin1Char('|') });
        QCOMPARE(m_prompts.infos, QStringList { GetString(989) });

        // Cancel on 993 opens the request window instead.
        m_prompts.answers = { false };
        journal.command("acRequest")->trigger();
        QCOMPARE(m_prompts.dialogs.size(), 2);
        QCOMPARE(m_driver->puts.size(), 1);
    }

    // The journal's report: the PDF as a reader sees it holds the columns and the footer with
    // the user and the computer; the CSV holds the rows.
    void journalReport()
    {
        plant({ notice(QStringLiteral("600101022008000001"), noticestate::Shown),
            notice(QStringLiteral("600104042008000004"), noticestate::AdviceFromMedia) });
        TfmNoticeJournal journal(journalContext(), m_prompts.prompts());
        journal.command("acPrint")->trigger();
        QVERIFY(m_prompts.previewed);
        const QString pdf = m_home->filePath(QStringLiteral("journal.pdf"));
        m_prompts.previewed->writePdf(pdf);
        QProcess reader;
        reader.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        QVERIFY(reader.waitForFinished(30000));
        const QString text = QString::fromUtf8(reader.readAllStandardOutput()).simplified();
        for (const QString &expected : { QStringLiteral("Журнал извещений и электронных уведомлений"),
                 QStringLiteral("600104042008000004"), QStringLiteral("21.03.2008 10:00:00"),
                 QStringLiteral("Иванов Иван"), QSysInfo::machineHostName(), QStringLiteral("на магнитном") })
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in: ") + text));
        QVERIFY(text.contains(QStringLiteral("Регистрационный")));

        m_prompts.saveFile = m_home->filePath(QStringLiteral("journal.csv"));
        journal.command("acExport")->trigger();
        QVERIFY(m_prompts.errors.isEmpty());
        const QString csv = QString::fromUtf8(readFile(m_prompts.saveFile));
        const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("600101022008000001,600410112346,НДС,6001")));
        QVERIFY(lines.at(2).contains(QStringLiteral("21.03.2008 10:00:00")));
    }

    // The advice view of a notice whose advice came electronically: its fields, the violations
    // and the details of the violation chosen; a missing file is said, not passed over.
    void journalViewsTheAdvice()
    {
        const QString advicePath = m_home->filePath(QStringLiteral("Repository/Notice/advice.xml"));
        writeFile(advicePath, R"(<message><document>
  <uvedprnum>600103032008000003</uvedprnum>
  <taxperiod type="1" kvartal="2" year="2007"/>
  <udate>05.02.2008</udate>
  <date from="01.04.2007" to="30.06.2007"/>
  <dekl_type>основная</dekl_type><doctype>300.00</doctype>
  <detail trouble_id="1" trouble_descript="Расхождение по НДС"/>
  <detail trouble_id="2" trouble_descript="Нет счёта-фактуры"/>
  <add_detail trouble_id="2" rnn="301920210019" sf_num="15"/>
  <add_detail trouble_id="2" rnn="301920210019" sf_num="16" sf_sum="10.00"/>
  <add_detail trouble_id="1" tax_org="6001"/>
</document></message>)");
        TNotice received = notice(QStringLiteral("600103032008000003"), noticestate::AdviceReceived);
        received.noticepath = advicePath;
        TNotice lost = notice(QStringLiteral("600104042008000004"), noticestate::AdviceFromMedia);
        lost.noticepath = m_home->filePath(QStringLiteral("Repository/Notice/gone"));
        plant({ received, lost });

        TfmNoticeJournal journal(journalContext(), m_prompts.prompts());
        m_prompts.onDialog = [this](QWidget *dialog) {
            auto *advice = qobject_cast<TfmAdvice *>(dialog);
            if (!advice)
                return 0;
            [&] {
                QCOMPARE(advice->windowTitle(), QStringLiteral("Уведомление"));
                QCOMPARE(advice->fieldText("edNumber"), QStringLiteral("600103032008000003"));
                QCOMPARE(advice->fieldText("edTaxPeriod"), QStringLiteral("1 2 квартал 2007"));
                QCOMPARE(advice->fieldText("edRange"), QStringLiteral("c 01.04.2007 по 30.06.2007"));
                QCOMPARE(advice->violations()->rowCount(), 2);
                QCOMPARE(advice->details()->rowCount(), 1);
                QCOMPARE(advice->details()->horizontalHeaderItem(0)->text(), QStringLiteral("tax_org"));
                advice->violations()->setCurrentCell(1, 0);
                QCOMPARE(advice->details()->rowCount(), 2);
                QCOMPARE(advice->details()->columnCount(), 3);
                QCOMPARE(advice->details()->item(1, 2)->text(), QStringLiteral("10.00"));
                advice->printCommand();
                QVERIFY(m_prompts.previewed);
                QCOMPARE(m_prompts.previewed->rows().size(), 2);
                QVERIFY(m_prompts.previewed->rows().at(1).at(2).contains(QStringLiteral("sf_num: 16")));
            }();
            return 1;
        };
        journal.grid()->setCurrentCell(0, 0);
        journal.command("acView")->trigger();
        QCOMPARE(m_prompts.dialogs, QStringList { QStringLiteral("fmAdvice") });
        journal.grid()->setCurrentCell(1, 0);
        journal.command("acView")->trigger();
        QCOMPARE(m_prompts.dialogs.size(), 1);
        QCOMPARE(m_prompts.errors.size(), 1);
        QVERIFY(m_prompts.errors.first().contains(QStringLiteral("gone")));
    }
};

ORVA_REGISTER_TEST(TestNoticeWindows)
#include "tst_noticewindows.moc"
