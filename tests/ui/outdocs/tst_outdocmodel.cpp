// The outgoing documents window without widgets: which rows a user sees, the stored filter,
// the colours, the cached confirmation test, and the commands (requests to the authority
// through the dispatcher over the in-process driver, deleting, the archived confirmation, the
// saved copy).

#include "delivery/disp.h"
#include "fakedriver.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlnode.h"
#include "inbox/outdocmanager.h"
#include "foundation/texts/resourcestr.h"
#include "temphome.h"
#include "outdochome.h"
#include "testfiles.h"
#include "testregistry.h"
#include "ui/outdocs/outdoctablemodel.h"

#include <QColor>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

// Runs against a fixed clock and one log folder set up once in initTestCase; each test builds its
// own OutDocHome, so no registry carries over from one test to the next.
class TestOutDocModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_logDir;
    FixedClock m_clock { QDateTime(QDate(2026, 12, 14), QTime(9, 30)) };

    // A dispatcher over the in-process driver; `driver` is set to it.
    std::unique_ptr<TDisp> dispatcher(const OutDocHome &home, FakeDriver *&driver)
    {
        TDispOptions options;
        options.homeFolder = home.dir.path();
        options.serverName = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
        // The factory ignores both arguments and writes into the caller's pointer through a
        // captured reference, so that pointer and home must still exist whenever the dispatcher
        // makes its driver; the pointer does not own the driver.
        options.driverFactory = [&driver, &home](int, const QString &) {
            auto made = std::make_unique<FakeDriver>();
            // Keeps the driver's temporary files inside the test's own folder.
            made->tempFolder = home.file(QStringLiteral("Temp"));
            driver = made.get();
            return made;
        };
        return std::make_unique<TDisp>(options);
    }

private slots:
    void initTestCase()
    {
        // Installed before anything else and removed last in cleanupTestCase, so the fixed time
        // 14.12.2026 09:30 holds for every test.
        Clock::setCurrent(&m_clock);
        // An empty string means logging started.
        QCOMPARE(StartLogging(m_logDir.path()), QString());
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
        // Texts load only after the folder and language are set; checking that one text is
        // non-empty keeps later comparisons against GetString from passing on two empty strings.
        QCOMPARE(GetString(kEntryNotDeletableText).isEmpty(), false);
    }
    void cleanupTestCase()
    {
        StopLogging();
        Clock::setCurrent(nullptr);
    }

    void visibleRows_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("item");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QList<int>>("shown");

        // Entries: 1 state 6 of u1, 2 state 2 of u2, 3 state 6 without owner, 4 state 0 of u1
        // sent in 2025, 5 state 6 of u1 sent in 2025.
        const QList<int> all { 1, 2, 3, 4, 5 };
        QTest::newRow("admin sees every entry") << "admin" << "a0" << 0 << QDate() << QDate() << all;
        // u1 keeps entries 1, 4 and 5; entry 2 belongs to u2 and entry 3 has no owner, which only
        // the admin rows show.
        QTest::newRow("a user sees only his own") << "buh1" << "u1" << 0 << QDate() << QDate() << QList<int> { 1, 4, 5 };
        QTest::newRow("item 0 ignores the dates")
            << "buh1" << "u1" << 0 << QDate(2026, 1, 1) << QDate(2026, 1, 2) << QList<int> { 1, 4, 5 };
        QTest::newRow("item 2 is state 6") << "admin" << "a0" << 2 << QDate() << QDate() << QList<int> { 1, 3, 5 };
        // Entries 1 and 3 are dated 15.03.2026, inside the range; entry 5 is in state 6 too but
        // dated 01.06.2025, so it drops out.
        QTest::newRow("item 2 within the dates")
            << "admin" << "a0" << 2 << QDate(2026, 3, 15) << QDate(2026, 12, 31) << QList<int> { 1, 3 };
        // From and to are both 01.06.2025 and entry 5 still shows, so the day range is closed at
        // both ends.
        QTest::newRow("both bounds included")
            << "admin" << "a0" << 2 << QDate(2025, 6, 1) << QDate(2025, 6, 1) << QList<int> { 5 };
        QTest::newRow("item 1 is state 0") << "buh1" << "u1" << 1 << QDate() << QDate() << QList<int> { 4 };
        QTest::newRow("item 5 asks for state 4, which nothing sets")
            << "admin" << "a0" << 5 << QDate() << QDate() << QList<int> {};
    }

    void visibleRows()
    {
        QFETCH(QString, login);
        QFETCH(QString, userId);
        QFETCH(int, item);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QList<int>, shown);
        // Entries are added in number order and the expected list is built in the same order, so
        // the proxy must keep source order as well as filter.
        OutDocHome home;
        home.add(1, 6);
        home.add(2, 2, QStringLiteral("u2"));
        home.add(3, 6, QString());
        home.add(4, 0, QStringLiteral("u1"), QStringLiteral("01.06.2025"));
        home.add(5, 6, QStringLiteral("u1"), QStringLiteral("01.06.2025"));
        OutDocTableModel table(*home.registry);
        OutDocFilterProxy proxy;
        proxy.setSourceModel(&table);
        proxy.setUser(login, userId);
        proxy.setFilter({ item, from, to });
        QStringList expected;
        for (const int n : shown)
            expected << guid(n);
        QCOMPARE(home.shownIds(proxy), expected);
    }

    void filterSurvivesRestart()
    {
        OutDocHome home;
        const QString ini = home.file(QStringLiteral("Repository/client.ini"));
        // With no ini file yet, read gives the default filter.
        QCOMPARE(OutDocFilter::read(ini), OutDocFilter {});
        // Item 3 with only a lower bound; the null upper date must survive the round trip as null.
        const OutDocFilter stored { 3, QDate(2026, 1, 1), QDate() };
        stored.write(ini);
        QCOMPARE(OutDocFilter::read(ini), stored);
        // Dates are written as day.month.year text under the key from.
        QVERIFY(readFile(ini).contains("from=01.01.2026"));
        // An item the dialog does not have, or a date that is none, reads as no filter.
        writeFile(ini, "[filtr]\nstate=9\nfrom=  .  .    \nto=31.02.2026\n");
        QCOMPARE(OutDocFilter::read(ini), OutDocFilter {});
    }

    void cells()
    {
        OutDocHome home;
        TDocument &refused = home.add(1, 3);
        // The refusal text has a line break, which the Error column shows as one space.
        refused.terror = QStringLiteral("Неверный\nпериод");
        home.add(2, 15);
        home.add(3, 102);
        home.add(4, 5);
        home.add(5, 2);
        OutDocTableModel table(*home.registry);
        QCOMPARE(table.rowCount(), 5);
        QCOMPARE(table.data(table.index(0, OutDocTableModel::Error)).toString(), QStringLiteral("Неверный период"));
        // Background and foreground of column 2 by state, row by row: 3 is red on white, 15 yellow
        // with navy text (0, 0, 128), 102 and 5 red on white, and 2 has no colour roles at all, so
        // data returns an invalid QVariant.
        const QColor red(252, 138, 147);
        const QColor yellow(243, 251, 149);
        const QList<std::pair<QVariant, QVariant>> looks {
            { red, QColor(Qt::white) }, { yellow, QColor(0, 0, 128) }, { red, QColor(Qt::white) },
            { red, QColor(Qt::white) }, { QVariant(), QVariant() } };
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(table.data(table.index(row, 2), Qt::BackgroundRole), looks.at(row).first);
            QCOMPARE(table.data(table.index(row, 2), Qt::ForegroundRole), looks.at(row).second);
        }
    }

    // A name that is a text id shows the text; one without a text is logged once and shown as
    // it is, and the other rows show as usual.
    void names()
    {
        OutDocHome home;
        // The name "352" is a text id, so the cell shows that text instead.
        home.add(1, 2).name = QStringLiteral("352");
        // No text has this id, so the cell falls back to the raw name.
        home.add(2, 2).name = QStringLiteral("8999999");
        home.add(3, 2);
        OutDocTableModel table(*home.registry);
        QCOMPARE(table.data(table.index(0, OutDocTableModel::Name)).toString(), GetString(352));
        // Read twice so the log check below shows that the missing text is logged once, not on
        // every read.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(table.data(table.index(1, OutDocTableModel::Name)).toString(), QStringLiteral("8999999"));
        QCOMPARE(table.data(table.index(2, OutDocTableModel::Name)).toString(), QStringLiteral("Декларация 3"));
        // Reads the first file in the log folder; the count of 1 assumes no earlier test in this
        // run asked for the same id.
        const QByteArray log = readFile(QDir(logFolder()).filePath(QDir(logFolder()).entryList(QDir::Files).value(0)));
        QCOMPARE(log.count("Ошибка подгрузки названия документа: Ресурс с номером 8999999 не зарегистрирован."), 1);
    }

    // The file test of "Уведомление" is made once and made again after the registry changes.
    void confirmationCellIsCached()
    {
        OutDocHome home;
        TDocument &entry = home.add(1, 2);
        const QString confirm = home.file(QStringLiteral("Repository/confirm.p7s"));
        entry.PathOfMessage.psrnconfirm = confirm;
        OutDocTableModel table(*home.registry);
        const QModelIndex cell = table.index(0, OutDocTableModel::Confirmation);
        // Taken before the file exists, this is the not-received text.
        const QString notReceived = table.data(cell).toString();
        writeFile(confirm, "signed");
        // The file now exists but the cell still shows the old result, so the check is cached.
        QCOMPARE(table.data(cell).toString(), notReceived);
        // The spy must exist before the save, or a reset fired during it would be missed.
        QSignalSpy reset(&table, &QAbstractItemModel::modelReset);
        QVERIFY(home.registry->SaveToFile());
        // QTRY_COMPARE spins the event loop, so a reset delivered after SaveToFile returns still
        // counts.
        QTRY_COMPARE(reset.size(), 1);
        // After the reset the file check runs again and sees the file.
        QVERIFY(table.data(table.index(0, OutDocTableModel::Confirmation)).toString() != notReceived);
    }

    void statusRequestNamesEachRow()
    {
        OutDocHome home;
        for (int n = 1; n <= 4; ++n)
            home.add(n, 6);
        FakeDriver *driver = nullptr;
        const auto disp = dispatcher(home, driver);
        OutDocRequests requests(*disp, *home.registry);
        // Selection order 3, 1, 4 differs from registry order; the ID nodes below must follow the
        // selection, with guid(3) as the current row.
        const QStringList selected { guid(3), guid(1), guid(4) };
        const OutDocOutcome outcome = requests.requestDocStatus(selected, guid(3), false);
        QCOMPARE(outcome.kind, OutDocOutcome::Done);
        // One request carries all three entries, so there is exactly one put.
        QCOMPARE(driver->puts.size(), 1);
        const TDSMessage &sent = driver->puts.first();
        QCOMPARE(outcome.msgId, sent.MsgID);
        QCOMPARE(sent.MsgType, QStringLiteral("request-doc-status"));
        QCOMPARE(sent.Version, QStringLiteral("2"));
        QCOMPARE(sent.DocID, QStringLiteral("1"));
        // The first address part is the serverName given in dispatcher().
        QCOMPARE(sent.To, (TAddress { "C=KZ;O=FISKO3;CN=REPORT", "is-orva-server", "s-otherreq", {} }));
        QVERIFY(sent.Sign);
        QVERIFY(!sent.Encrypt);
        TMSXMLDOMDocument2 body;
        body.loadXML(sent.Body());
        const TMSXMLDOMNode root = body.documentElement();
        QCOMPARE(root.getAttribute(QStringLiteral("type")), QStringLiteral("request-doc-status"));
        QCOMPARE(root.firstChildElement(QStringLiteral("rnn")).text(), QStringLiteral("600400123456"));
        // One ID node per selected entry, each carrying the entry's id as text and its VKRTID as
        // an attribute.
        const QList<TMSXMLDOMNode> ids = body.selectNodes(QStringLiteral("/document/ID"));
        QCOMPARE(ids.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const TDocument *entry = home.registry->FindById(selected.at(i));
            QCOMPARE(ids.at(i).text(), entry->id);
            QCOMPARE(ids.at(i).getAttribute(QStringLiteral("VKRTID")), entry->VKRTID);
        }

        // Nothing selected: text 375 and nothing sent; a failed put is an error.
        QCOMPARE(requests.requestDocStatus({}, {}, false).kind, OutDocOutcome::Refused);
        // From here the driver refuses puts; the driver's message must reach the outcome text, and
        // blocked stays false for a plain failure.
        driver->failPut = true;
        const OutDocOutcome failed = requests.requestDocStatus({ guid(2) }, guid(2), false);
        QCOMPARE(failed.kind, OutDocOutcome::Failed);
        QVERIFY(failed.text.contains(QStringLiteral("put refused")));
        QVERIFY(!failed.blocked);
        // Held back by the delivery client until the previous request is answered.
        driver->failPut = false;
        driver->blockPut = true;
        // A blocked put is also Failed, told apart only by the blocked flag.
        const OutDocOutcome blocked = requests.requestDocStatus({ guid(2) }, guid(2), false);
        QCOMPARE(blocked.kind, OutDocOutcome::Failed);
        QVERIFY(blocked.blocked);
        // Still one put: neither the failed nor the blocked request was recorded by the driver as
        // sent.
        QCOMPARE(driver->puts.size(), 1);
    }

    void confirmationRequest_data()
    {
        QTest::addColumn<QString>("referens");
        QTest::addColumn<bool>("confirmed"); // a confirmation file exists
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("textId"); // the first text told; 0 none

        QTest::newRow("sent") << "RN-2026-001" << false << int(OutDocOutcome::Done) << 0;
        QTest::newRow("without ServerReferens nothing is sent")
            << "  " << false << int(OutDocOutcome::Refused) << int(kNotRegisteredText);
        QTest::newRow("already confirmed") << "RN-2026-001" << true << int(OutDocOutcome::Refused)
                                           << int(kConfirmationReceivedText);
    }

    void confirmationRequest()
    {
        QFETCH(QString, referens);
        QFETCH(bool, confirmed);
        QFETCH(int, kind);
        QFETCH(int, textId);
        OutDocHome home;
        // A state 2 entry; its serverreferens decides whether a request may be sent.
        TDocument &entry = home.add(1, 2);
        entry.serverreferens = referens;
        if (confirmed) {
            entry.PathOfMessage.psrnconfirm = home.file(QStringLiteral("Repository/c.p7s"));
            writeFile(entry.PathOfMessage.psrnconfirm, "signed");
        }
        FakeDriver *driver = nullptr;
        const auto disp = dispatcher(home, driver);
        OutDocRequests requests(*disp, *home.registry);
        const OutDocOutcome outcome = requests.requestConfirmation(guid(1));
        QCOMPARE(int(outcome.kind), kind);
        // startsWith, because the outcome may add more after the text.
        if (textId != 0)
            QVERIFY2(outcome.text.startsWith(GetString(textId)), qPrintable(outcome.text));
        // A refused request must not reach the driver at all.
        if (kind != OutDocOutcome::Done) {
            QCOMPARE(driver->puts.size(), 0);
            return;
        }
        QCOMPARE(driver->puts.size(), 1);
        const TDSMessage &sent = driver->puts.first();
        QCOMPARE(sent.MsgType, QStringLiteral("rn-oper"));
        QCOMPARE(sent.Version, QStringLiteral("1"));
        // Unlike the status request, DocID here is the entry's own braced id.
        QCOMPARE(sent.DocID, guid(1));
        XMLDocument body;
        body.LoadFromBuffer(sent.Body());
        QCOMPARE(body.Root()->GetAttribute(QStringLiteral("type")), QStringLiteral("rn-oper"));
        const XMLNode *operation = body.Root()->ChildByName(QStringLiteral("operation"));
        QVERIFY(operation);
        QCOMPARE(operation->GetAttribute(QStringLiteral("id")), QStringLiteral("confirm-request"));
        // The operation points at the server referens, not the local id.
        QCOMPARE(operation->GetAttribute(QStringLiteral("docid")), referens);
        QCOMPARE(operation->GetAttribute(QStringLiteral("doctype")), referens);
    }

    void deleting_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("confirmationFile");
        QTest::addColumn<bool>("deleted");

        // Worked rows: states 2 and 6 stay, except state 2 with an existing confirmation file;
        // states 3, 5 and 102 are removed without one.
        QTest::newRow("state 2 whose confirmation file is gone") << 2 << false << false;
        QTest::newRow("state 6") << 6 << false << false;
        QTest::newRow("state 2 with its confirmation") << 2 << true << true;
        QTest::newRow("refused") << 3 << false << true;
        QTest::newRow("delivery error") << 5 << false << true;
        QTest::newRow("state 102") << 102 << false << true;
    }

    void deleting()
    {
        QFETCH(int, state);
        QFETCH(bool, confirmationFile);
        QFETCH(bool, deleted);
        OutDocHome home;
        // A second entry that must survive, so the check shows only the target is removed.
        home.add(1, 6);
        TDocument &entry = home.add(2, state);
        // The link is always set and only the file behind it varies, so the rule depends on the
        // file existing, not on the link.
        entry.PathOfMessage.psrnconfirm = home.file(QStringLiteral("Repository/c.p7s"));
        if (confirmationFile)
            writeFile(entry.PathOfMessage.psrnconfirm, "signed");
        // Saved first, so the reread below reflects what deleteEntry itself wrote to disk.
        QVERIFY(home.registry->SaveToFile());
        const OutDocOutcome outcome = deleteEntry(*home.registry, guid(2));
        QCOMPARE(outcome.kind, deleted ? OutDocOutcome::Done : OutDocOutcome::Refused);
        if (!deleted)
            QCOMPARE(outcome.text, GetString(kEntryNotDeletableText));
        // A fresh registry over the same file shows the change was saved, not only made in memory.
        TOutDocManager reread(home.registry->FileName(), home.dir.path() + QLatin1Char('/'));
        reread.Refresh();
        QCOMPARE(reread.Count(), deleted ? 1 : 2);
        QCOMPARE(reread.FindById(guid(2)) == nullptr, deleted);
        // Stored files stay.
        QCOMPARE(QFileInfo::exists(home.file(QStringLiteral("Repository/c.p7s"))), confirmationFile);
    }

    void archivedConfirmation_data()
    {
        QTest::addColumn<QString>("archived"); // relative to the repository; empty: none
        QTest::addColumn<bool>("found");

        // Entry 1 is dated 15.03.2026, so 2026 is its send year; the search also takes 2027,
        // braces or none, in any letter case.
        QTest::newRow("send year, without braces") << "Uved/2026/6F1E0C52-9A4B-4C1D-8E2F-000000000001" << true;
        QTest::newRow("the year after, with braces") << "Uved/2027/{6F1E0C52-9A4B-4C1D-8E2F-000000000001}" << true;
        QTest::newRow("another letter case") << "uved/2026/6f1e0c52-9a4b-4c1d-8e2f-000000000001" << true;
        // 2028 is two years after sending, outside the years searched.
        QTest::newRow("two years later") << "Uved/2028/6F1E0C52-9A4B-4C1D-8E2F-000000000001" << false;
        QTest::newRow("none") << "" << false;
    }

    void archivedConfirmation()
    {
        QFETCH(QString, archived);
        QFETCH(bool, found);
        OutDocHome home;
        TDocument &entry = home.add(1, 2);
        // The stored link points at a file that never exists, so the registry alone cannot find a
        // confirmation.
        entry.PathOfMessage.psrnconfirm = home.file(QStringLiteral("Repository/gone.p7s"));
        QVERIFY(home.registry->SaveToFile());
        if (!archived.isEmpty())
            writeFile(home.file(QStringLiteral("Repository/") + archived), "signed");
        const ConfirmationSource source = confirmationSourceOf(*home.registry, home.repository(), guid(1));
        QCOMPARE(source, found ? ConfirmationSource::Registry : ConfirmationSource::Missing);
        TOutDocManager reread(home.registry->FileName(), home.dir.path() + QLatin1Char('/'));
        reread.Refresh();
        // Read back from disk: when found, the link now names the archived file; when not, the old
        // link is kept.
        const QString linked = reread.FindById(guid(1))->PathOfMessage.psrnconfirm;
        if (found)
            QCOMPARE(QFileInfo(linked).canonicalFilePath(),
                QFileInfo(home.file(QStringLiteral("Repository/") + archived)).canonicalFilePath());
        else
            QVERIFY(linked.endsWith(QStringLiteral("gone.p7s")));

        // A prescription is shown as such.
        reread.FindById(guid(1))->PathOfMessage.prescriptionrefuse = home.file(QStringLiteral("p.p7s"));
        QCOMPARE(confirmationSourceOf(reread, home.repository(), guid(1)), ConfirmationSource::Prescription);
    }

    void savedCopy_data()
    {
        QTest::addColumn<QString>("saved"); // relative to the repository; empty: none
        QTest::addColumn<bool>("found");

        // The folder is Save/<send year>/<code>.<ver>/<id>; for these entries, code d101.06 and
        // version 5 give d101.06.5.
        QTest::newRow("Save, without braces") << "Save/2026/d101.06.5/6F1E0C52-9A4B-4C1D-8E2F-000000000001" << true;
        QTest::newRow("save, with braces") << "save/2026/d101.06.5/{6F1E0C52-9A4B-4C1D-8E2F-000000000001}" << true;
        // Entry 1 was sent in 2026, so a copy under 2025 is not found.
        QTest::newRow("another year") << "Save/2025/d101.06.5/6F1E0C52-9A4B-4C1D-8E2F-000000000001" << false;
        QTest::newRow("none") << "" << false;
    }

    void savedCopy()
    {
        QFETCH(QString, saved);
        QFETCH(bool, found);
        OutDocHome home;
        const TDocument &entry = home.add(1, 2);
        if (!saved.isEmpty())
            writeFile(home.file(QStringLiteral("Repository/") + saved), "<document/>");
        // An empty string means no copy.
        const QString copy = savedCopyOf(home.repository(), entry);
        QCOMPARE(!copy.isEmpty(), found);
        if (found)
            QCOMPARE(QFileInfo(copy).canonicalFilePath(),
                QFileInfo(home.file(QStringLiteral("Repository/") + saved)).canonicalFilePath());
        // With a code made of parent-folder steps the lookup gives an empty string.
        TDocument strange = entry;
        strange.code = QStringLiteral("../..");
        QCOMPARE(savedCopyOf(home.repository(), strange), QString());
    }
};

ORVA_REGISTER_TEST(TestOutDocModel)
#include "tst_outdocmodel.moc"
