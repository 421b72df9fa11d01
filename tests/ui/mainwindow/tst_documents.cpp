// The main window with the document window: creating and opening documents into it, the one
// document window at a time, auto-calculation after opening, and exit through the document's
// own close question.

#include "mainfixture.h"

#include "document/baseelement.h"
#include "formula/documentformulaengine.h"
#include "testregistry.h"
#include "ui/docwindow/browser.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// True only when the document's engine is a DocumentFormulaEngine with auto-recalculation on. Any
// other engine type gives false.
bool engineRecalculates(TfmBrowser &window)
{
    auto *engine = dynamic_cast<DocumentFormulaEngine *>(&window.document().engine());
    return engine && engine->autoRecalc();
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    // The item is the position in the new-document menu. Position 2 gives a d300.00 document of
    // version 20.
    void newDocumentMenuCreatesItsTypeAndVersion_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::newRow("named entry") << 0 << "d110.00"
                                     << "19";
        QTest::newRow("numbered name, two-digit version") << 2 << "d300.00"
                                                          << "20";
    }
    // Triggers the menu entry and expects exactly one document window, with no error shown. The
    // commands that would open a second document or switch the language are then disabled, and
    // Save, N9 and one window-list item are enabled.
    void newDocumentMenuCreatesItsTypeAndVersion()
    {
        QFETCH(int, item);
        QFETCH(QString, type);
        QFETCH(QString, version);
        MainFixture f;
        QVERIFY(f.start());
        f.window->newDocumentMenu()->actions().at(item)->trigger();
        TfmBrowser *window = f.window->browser();
        QVERIFY(window);
        QCOMPARE(window->document().type(), type);
        QCOMPARE(window->document().version(), version);
        QCOMPARE(f.window->mdiArea()->subWindowList().size(), 1);
        QVERIFY(f.prompts.texts(QStringLiteral("error")).isEmpty());
        // While it is open: no second document, no language switch; its commands are on.
        QVERIFY(!f.window->newDocumentMenu()->menuAction()->isEnabled());
        QVERIFY(!f.window->findChild<QAction *>("acOpen")->isEnabled());
        QVERIFY(!f.window->languageMenu()->menuAction()->isEnabled());
        QVERIFY(f.window->findChild<QAction *>("tbSave")->isEnabled());
        QVERIFY(f.window->findChild<QAction *>("N9")->isEnabled());
        QCOMPARE(f.window->findChildren<QAction *>("windowItem").size(), 1);
    }

    // Opens a document window from the menu, then tries a second menu entry, OpenDoc and a file
    // drop. None of them may add a window or replace the first.
    void oneDocumentWindowAtATime()
    {
        MainFixture f;
        QVERIFY(f.start());
        const QString file = f.writeDocument(QStringLiteral("a.ovz"));
        f.window->newDocumentMenu()->actions().at(0)->trigger();
        // The QPointer becomes null if the first window is deleted, so the last comparison also
        // catches a replaced window.
        QPointer<TfmBrowser> first = f.window->browser();
        QVERIFY(first);
        f.window->newDocumentMenu()->actions().at(1)->trigger();
        // OpenDoc reports false while a document window is open.
        QVERIFY(!f.window->OpenDoc(file, TfmMain::OpenMode::Edit));
        // The drop is answered with Open, so only the one-window rule can stop it.
        f.prompts.dropOperation = DropOperation::Open;
        f.window->handleDroppedFiles({ file });
        QCOMPARE(f.window->mdiArea()->subWindowList().size(), 1);
        QCOMPARE(f.window->browser(), first.data());
    }

    void checkCommandChecksTheActiveDocument()
    {
        MainFixture f;
        QVERIFY(f.start());
        // The window is shown so that a sub-window can be made active before N9 runs the check on
        // it.
        f.window->show();
        f.window->newDocumentMenu()->actions().at(0)->trigger();
        f.window->mdiArea()->setActiveSubWindow(f.window->mdiArea()->subWindowList().constFirst());
        f.window->findChild<QAction *>("N9")->trigger();
        // Exactly one report was recorded, and it is not empty.
        QCOMPARE(f.browserPrompts.reports.size(), 1);
        QVERIFY(!f.browserPrompts.reports.constFirst().isEmpty());
    }

    void closingTheDocumentGivesTheCommandsBack()
    {
        MainFixture f;
        QVERIFY(f.start());
        f.window->newDocumentMenu()->actions().at(0)->trigger();
        // Discard lets the close go through without saving.
        f.browserPrompts.closeAnswer = CloseAnswer::Discard; // a new document is unsaved
        QVERIFY(f.window->browser()->requestClose());
        // Runs pending deferred deletions so the closed window is actually destroyed before
        // browser() and the sub-window list are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.window->browser());
        QVERIFY(f.window->mdiArea()->subWindowList().isEmpty());
        QVERIFY(f.window->newDocumentMenu()->menuAction()->isEnabled());
        QVERIFY(f.window->findChild<QAction *>("acOpen")->isEnabled());
        QVERIFY(f.window->languageMenu()->menuAction()->isEnabled());
        QVERIFY(!f.window->findChild<QAction *>("tbSave")->isEnabled());
        QVERIFY(f.window->findChildren<QAction *>("windowItem").isEmpty());
    }

    // Filling in the taxpayer's data at creation is not the user's change.
    void newDocumentAsksOnlyWhenTypedInto_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("untouched: closes without the question") << false;
        QTest::newRow("typed into: asks") << true;
    }
    // A freshly created document is not modified even though creation filled it in. SetValue on
    // fio marks it modified, so closing asks once, and otherwise not at all.
    void newDocumentAsksOnlyWhenTypedInto()
    {
        QFETCH(bool, typed);
        MainFixture f;
        QVERIFY(f.start());
        f.window->newDocumentMenu()->actions().at(0)->trigger();
        TfmBrowser *window = f.window->browser();
        QVERIFY(window);
        QVERIFY(!window->document().isModified());
        if (typed)
            window->document()
                .FindElement(QStringLiteral("page_110_00_01"), QStringLiteral("fio"))
                ->SetValue(1, -1, QStringLiteral("ИВАНОВ"));
        f.browserPrompts.closeAnswer = CloseAnswer::Discard;
        QVERIFY(window->requestClose());
        QCOMPARE(f.browserPrompts.closeQuestions, typed ? 1 : 0);
    }

    void exitClosesTheDocumentThroughItsQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("exits");
        QTest::newRow("cancel keeps both") << int(CloseAnswer::Cancel) << false;
        QTest::newRow("discard ends the program") << int(CloseAnswer::Discard) << true;
    }
    // The document is marked modified so that exiting must ask. close() returns false on Cancel
    // and true on Discard, and the question is asked exactly once either way. On Cancel the same
    // document window and its window-list item remain.
    void exitClosesTheDocumentThroughItsQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, exits);
        MainFixture f;
        QVERIFY(f.start());
        f.window->show();
        f.window->newDocumentMenu()->actions().at(0)->trigger();
        QPointer<TfmBrowser> window = f.window->browser();
        QVERIFY(window);
        window->document().markModified();
        f.browserPrompts.closeAnswer = CloseAnswer(answer);
        QCOMPARE(f.window->close(), exits);
        QCOMPARE(f.browserPrompts.closeQuestions, 1);
        QCOMPARE(f.window->isVisible(), !exits);
        if (!exits) {
            QVERIFY(window);
            QCOMPARE(f.window->browser(), window.data());
            QCOMPARE(f.window->findChildren<QAction *>("windowItem").size(), 1);
        }
    }

    // The mode values are 1 edit, 3 view and 4 sent copy. Only mode 1 opens the window editable.
    void autoCalculationAfterOpening_data()
    {
        QTest::addColumn<bool>("autoOn");
        QTest::addColumn<int>("mode");
        QTest::newRow("edit, on") << true << 1;
        QTest::newRow("edit, off") << false << 1;
        QTest::newRow("view, on") << true << 3;
        QTest::newRow("view, off") << false << 3;
        QTest::newRow("sent copy, on") << true << 4;
        QTest::newRow("sent copy, off") << false << 4;
    }
    void autoCalculationAfterOpening()
    {
        QFETCH(bool, autoOn);
        QFETCH(int, mode);
        MainFixture f;
        QVERIFY(f.start());
        // Set before opening, so the document window starts with this setting.
        f.window->setAutoCalculation(autoOn);
        const QString file = f.writeDocument(QStringLiteral("a.ovz"));
        QVERIFY(f.window->OpenDoc(file, TfmMain::OpenMode(mode)));
        TfmBrowser *window = f.window->browser();
        QVERIFY(window);
        QCOMPARE(window->isViewOnly(), mode != 1);
        // A signed or sent document is looked at as it is; a sent return's saved copy and a
        // file opened for editing are recalculated first.
        QCOMPARE(window->session().recalculation().ran, mode != 3);
        QCOMPARE(f.window->currentUser().autoCalculation(), autoOn);
        QCOMPARE(f.window->autoCalculationAction()->isChecked(), autoOn);
        // The label shows resource string 55 when auto-calculation is on, and is empty when it is
        // off.
        QCOMPARE(window->findChild<QLabel *>("laAutoCalc")->text(),
            autoOn ? TResourceStr::instance().GetString(55) : QString());
        QCOMPARE(engineRecalculates(*window), autoOn);
    }

    // Opening for viewing must leave the file byte for byte as it was and create no .bak file,
    // even when the file holds a control byte.
    void viewingAnOldFileChangesNothing()
    {
        MainFixture f;
        QVERIFY(f.start());
        const QString file = f.writeDocument(QStringLiteral("old.ovz"));
        QByteArray old = readFile(file);
        // The literal is split so that the hex escape ends at 0x06 and does not take the following
        // B as another hex digit.
        old.replace("<fio/>", QByteArray("<fio>O\x06") + "BRIEN</fio>");
        // Confirms that the empty fio element was present and replaced.
        QVERIFY(old.contains('\x06'));
        writeFile(file, old);
        QVERIFY(f.window->OpenDoc(file, TfmMain::OpenMode::View));
        // Compares with the bytes written above, including the 0x06 byte.
        QCOMPARE(readFile(file), old);
        QVERIFY(!QFile::exists(file + QStringLiteral(".bak")));
    }
};

ORVA_REGISTER_TEST(TestDocuments)
#include "tst_documents.moc"
