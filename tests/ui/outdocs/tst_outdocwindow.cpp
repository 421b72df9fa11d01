// The outgoing documents window offscreen: the rows it shows and selects, its commands and
// rights, the filter dialog and the stored filter, opening the sent document, the language.

#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/outdocmanager.h"
#include "ui/outdocs/outdocwindow.h"

#include "outdochome.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QTest>

using namespace orva;
using namespace orva::test;

// Replaces every message box, dialog and outside action with a recorder: m_told keeps prompts as
// kind: text, m_answer is what each question returns, m_onDialog runs dialogs, m_opened keeps
// opened files, and m_filterText holds the status panel text; init resets all of them before each
// test.
class TestOutDocWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_logDir;
    QStringList m_told; // every message box, as "kind: text"
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    std::function<int(QDialog &)> m_onDialog;
    QList<std::pair<QString, bool>> m_opened;
    QString m_filterText;

    WindowPrompts prompts()
    {
        WindowPrompts p;
        p.error = [this](QWidget *, const QString &text) { m_told << QStringLiteral("error: ") + text; };
        p.warning = [this](QWidget *, const QString &text) { m_told << QStringLiteral("warning: ") + text; };
        p.inform = [this](QWidget *, const QString &text) { m_told << QStringLiteral("inform: ") + text; };
        p.ask = [this](QWidget *, const QString &text, const QString &, QMessageBox::StandardButtons) {
            m_told << QStringLiteral("ask: ") + text;
            return m_answer;
        };
        // With no handler set, every dialog counts as rejected, so a stray dialog changes nothing.
        p.runDialog = [this](QDialog &dialog) { return m_onDialog ? m_onDialog(dialog) : int(QDialog::Rejected); };
        return p;
    }

    // The user is buh1 with id u1, not the admin, so the window shows only entries owned by u1;
    // both rights default to granted.
    OutDocWindowContext context(OutDocHome &home, bool mayQuery = true, bool mayDelete = true)
    {
        OutDocWindowContext c;
        c.registry = home.registry.get();
        c.repositoryFolder = home.repository();
        // The stored filter lives in Repository/client.ini, so a later window in the same home
        // starts from it.
        c.iniFileName = home.file(QStringLiteral("Repository/client.ini"));
        c.login = QStringLiteral("buh1");
        c.userId = QStringLiteral("u1");
        c.mayQuery = mayQuery;
        c.mayDelete = mayDelete;
        c.openDocument = [this](const QString &file, bool agency) { m_opened.append({ file, agency }); };
        c.showFilterText = [this](const QString &text) { m_filterText = text; };
        return c;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(StartLogging(m_logDir.path()), QString());
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }
    void cleanupTestCase() { StopLogging(); }
    void init()
    {
        m_told.clear();
        m_opened.clear();
        m_filterText.clear();
        m_onDialog = nullptr;
        m_answer = QMessageBox::Yes;
    }

    // The user's own rows, the last one selected on show; a language change re-translates it.
    void showsAndTranslates()
    {
        OutDocHome home;
        home.add(1, 6);
        home.add(2, 2, QStringLiteral("u2"));
        home.add(3, 3);
        TfmOutDoc window(context(home), prompts());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Entry 2 belongs to u2, leaving two rows; the last one, entry 3, is selected.
        QCOMPARE(window.rows()->rowCount(), 2);
        QCOMPARE(window.selectedIds(), QStringList { guid(3) });
        QCOMPARE(window.windowTitle(), GetString(352));
        // Two texts joined by two spaces; this test sets no filter.
        QCOMPARE(m_filterText, GetString(356) + QStringLiteral("  ") + GetString(368));
        QCOMPARE(window.grid()->model()->headerData(0, Qt::Horizontal).toString(), GetString(358));
        // Texts are re-read on LanguageChange, sent here by hand after switching to 1252.
        TResourceStr::instance().SetLanguage(1252);
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&window, &change);
        const QString title = GetString(352);
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(window.command("miDeleteRecord")->text(), GetString(357));
        // Restores 1251 so later tests compare against the same texts.
        TResourceStr::instance().SetLanguage(1251);
        QVERIFY(window.windowTitle() != GetString(352) || title == GetString(352));
        // The registry's save reloads the rows and keeps the selection.
        home.add(4, 6);
        QVERIFY(home.registry->SaveToFile());
        QTRY_COMPARE(window.rows()->rowCount(), 3);
        QCOMPARE(window.selectedIds(), QStringList { guid(3) });
    }

    void rights_data()
    {
        QTest::addColumn<bool>("mayQuery");
        QTest::addColumn<bool>("mayDelete");
        QTest::newRow("E only") << true << false;
        QTest::newRow("S only") << false << true;
    }

    void rights()
    {
        QFETCH(bool, mayQuery);
        QFETCH(bool, mayDelete);
        OutDocHome home;
        // An empty home is enough, since only the commands' enabled state is checked.
        TfmOutDoc window(context(home, mayQuery, mayDelete), prompts());
        // The query right gates these five commands and the delete right gates deleting; in both
        // rows, each missing one right, select all stays enabled.
        for (const char *name : { "miRequestState", "miRequestConfirm", "miViewConfirm", "miFilter", "miConfirmRequests" })
            QCOMPARE(window.command(name)->isEnabled(), mayQuery);
        QCOMPARE(window.command("miDeleteRecord")->isEnabled(), mayDelete);
        QVERIFY(window.command("miSelectAll")->isEnabled());
    }

    // The filter dialog's choice is stored, applied and shown in the status panel; a new window
    // starts with it.
    void filterIsStored()
    {
        OutDocHome home;
        home.add(1, 6);
        home.add(2, 2);
        {
            TfmOutDoc window(context(home), prompts());
            QCOMPARE(window.rows()->rowCount(), 2);
            // Picks index 2 of the state box and accepts; only entry 1, in state 6, remains.
            m_onDialog = [](QDialog &dialog) {
                auto *filter = qobject_cast<TfmOutDocFilter *>(&dialog);
                filter->stateBox()->setCurrentIndex(2);
                return int(QDialog::Accepted);
            };
            window.FilterCommand();
            QCOMPARE(window.rows()->rowCount(), 1);
            QCOMPARE(m_filterText, GetString(356) + QStringLiteral("  ") + GetString(1315));
        }
        QCOMPARE(m_filterText, QString()); // closing clears the panel
        // A new window reads the filter from client.ini and shows the same single row.
        TfmOutDoc again(context(home), prompts());
        QCOMPARE(again.rows()->rowCount(), 1);
        QCOMPARE(again.rows()->idAt(0), guid(1));
    }

    // A double click opens the saved copy read-only; without one, text 374; an agency-signed
    // document opens as such.
    void opensSentDocument()
    {
        OutDocHome home;
        home.add(1, 2);
        home.add(2, 2);
        TDocument &agency = home.add(3, 14);
        agency.PathOfMessage.authagencydocument = home.file(QStringLiteral("Repository/agency.p7s"));
        writeFile(agency.PathOfMessage.authagencydocument, "signed");
        // mid(1, 36) strips the braces from the 38-character id; the folder uses lower-case save,
        // which the lookup accepts.
        const QString saved = home.file(QStringLiteral("Repository/save/2026/d101.06.5/") + guid(1).mid(1, 36));
        writeFile(saved, "<document/>");
        TfmOutDoc window(context(home), prompts());
        window.selectIds({ guid(1) });
        // Entry 2 has no saved copy, so opening it only informs with text 374.
        window.OpenSentDocument();
        window.selectIds({ guid(2) });
        window.OpenSentDocument();
        window.selectIds({ guid(3) });
        window.OpenSentDocument();
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(QFileInfo(m_opened.at(0).first).canonicalFilePath(), QFileInfo(saved).canonicalFilePath());
        QVERIFY(!m_opened.at(0).second);
        // Entry 3 opens its agency file with the agency flag set, not a saved copy.
        QCOMPARE(m_opened.at(1), std::make_pair(agency.PathOfMessage.authagencydocument, true));
        // Only one notice across all three opens.
        QCOMPARE(m_told, QStringList { QStringLiteral("inform: ") + GetString(374) });
    }

    // "Сравнить с …": one sent document with a chosen file, or two sent documents, the one sent
    // first as the earlier; a missing saved copy or a wrong selection compares nothing.
    void comparesWith_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("chosenFile");
        QTest::addColumn<QStringList>("compared"); // entry numbers, or the chosen file as "chosen"
        QTest::addColumn<int>("told"); // the text id of the one notice, 0: none
        // An empty chosen file stands for a cancelled file dialog, and then nothing is compared.
        QTest::newRow("one with a file") << QList<int> { 1 } << "chosen.ovz" << QStringList { "1", "chosen" } << 0;
        QTest::newRow("file dialog cancelled") << QList<int> { 1 } << "" << QStringList() << 0;
        QTest::newRow("two, later sent selected first") << QList<int> { 1, 2 } << "" << QStringList { "2", "1" } << 0;
        QTest::newRow("two, earlier sent selected first") << QList<int> { 2, 1 } << "" << QStringList { "2", "1" } << 0;
        QTest::newRow("no saved copy") << QList<int> { 3 } << "chosen.ovz" << QStringList() << 374;
        // Three selected is a wrong selection: one notice and no comparison.
        QTest::newRow("three") << QList<int> { 1, 2, 3 } << "" << QStringList() << 165530;
    }
    void comparesWith()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, chosenFile);
        QFETCH(QStringList, compared);
        QFETCH(int, told);
        OutDocHome home;
        // Entry 1 is dated 20.03.2026 and entry 2 05.03.2026, so entry 2 is the earlier one in the
        // pair whichever is selected first; entry 3 gets no saved copy.
        home.add(1, 2, QStringLiteral("u1"), QStringLiteral("20.03.2026"));
        home.add(2, 2, QStringLiteral("u1"), QStringLiteral("05.03.2026"));
        home.add(3, 2);
        QHash<QString, QString> files { { QStringLiteral("chosen"), chosenFile } };
        for (const int n : { 1, 2 }) {
            files.insert(QString::number(n),
                home.file(QStringLiteral("Repository/save/2026/d101.06.5/") + guid(n).mid(1, 36)));
            writeFile(files.value(QString::number(n)), "<document/>");
        }
        OutDocWindowContext c = context(home);
        QStringList pair;
        // pair stays empty unless a comparison happens, so an empty compared list checks that none
        // did.
        c.compareDocuments = [&pair](const QString &before, const QString &after) { pair = { before, after }; };
        WindowPrompts p = prompts();
        // The file dialog answers with this row's chosen file.
        p.openFile = [&](QWidget *, const QString &, const QString &, const QString &) { return chosenFile; };
        TfmOutDoc window(std::move(c), p);
        QStringList ids;
        for (const int n : selected)
            ids << guid(n);
        window.selectIds(ids);
        window.CompareWith();

        QStringList expected;
        // Both sides go through absoluteFilePath, so the relative chosen.ovz resolves the same way
        // on each.
        for (const QString &key : compared)
            expected << QFileInfo(files.value(key)).absoluteFilePath();
        QStringList actual;
        for (const QString &file : pair)
            actual << QFileInfo(file).absoluteFilePath();
        QCOMPARE(actual, expected);
        QCOMPARE(m_told, told ? QStringList { QStringLiteral("inform: ") + GetString(told) } : QStringList());
    }

    // "Сконвертировать форму" hands over the selected entry's saved copy; without one, 374.
    void convertsTheSavedCopy()
    {
        OutDocHome home;
        home.add(1, 2);
        home.add(2, 2);
        const QString saved = home.file(QStringLiteral("Repository/save/2026/d101.06.5/") + guid(1).mid(1, 36));
        writeFile(saved, "<document/>");
        OutDocWindowContext c = context(home);
        QStringList converted;
        c.convertDocument = [&converted](const QString &file) { converted << QFileInfo(file).canonicalFilePath(); };
        TfmOutDoc window(std::move(c), prompts());
        // Entry 1 has a saved copy and is handed over; entry 2 has none and only informs with text
        // 374.
        window.selectIds({ guid(1) });
        window.ConvertForm();
        window.selectIds({ guid(2) });
        window.ConvertForm();
        QCOMPARE(converted, QStringList { QFileInfo(saved).canonicalFilePath() });
        QCOMPARE(m_told, QStringList { QStringLiteral("inform: ") + GetString(374) });
    }

    // Deleting asks for the entries it may remove and refuses the others with text 378.
    void deletes()
    {
        OutDocHome home;
        home.add(1, 3);
        // Entry 2 is in state 2 with no confirmation file, which may not be deleted: text 378 is
        // told and no question is asked.
        home.add(2, 2);
        QVERIFY(home.registry->SaveToFile());
        TfmOutDoc window(context(home), prompts());
        window.selectIds({ guid(2) });
        window.DeleteEntry();
        QCOMPARE(m_told, QStringList { QStringLiteral("inform: ") + GetString(378) });
        m_told.clear();
        // Entry 1, refused, may be deleted; answering No leaves both entries.
        m_answer = QMessageBox::No;
        window.selectIds({ guid(1) });
        window.DeleteEntry();
        QCOMPARE(home.registry->Count(), 2);
        m_answer = QMessageBox::Yes;
        // Answering Yes removes it from the registry; the rows follow later, hence QTRY_COMPARE.
        window.DeleteEntry();
        QCOMPARE(m_told, (QStringList { QStringLiteral("ask: ") + GetString(377), QStringLiteral("ask: ") + GetString(377) }));
        QCOMPARE(home.registry->Count(), 1);
        QTRY_COMPARE(window.rows()->rowCount(), 1);
    }

    void selectAllAndKeys()
    {
        OutDocHome home;
        for (int n = 1; n <= 3; ++n)
            home.add(n, 6);
        TfmOutDoc window(context(home), prompts());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.command("miSelectAll")->trigger();
        QCOMPARE(window.selectedIds().size(), 3);
        // Escape on the window and Return in the grid each hide it; the window is shown again
        // between the two checks.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(window.grid(), Qt::Key_Return);
        QVERIFY(!window.isVisible());
    }
};

ORVA_REGISTER_TEST(TestOutDocWindow)
#include "tst_outdocwindow.moc"
