/*
 * Drives the document window TfmBrowser through BrowserScreen. Each test opens a new demo document
 * in a new home, changes it through its views as a user would, and checks what the window asked of
 * the recording host and prompts. Closing is tested as a table of changes, close answers and save
 * answers. Saving covers the window's own file, Save As, a file changed on disk or read-only, and
 * a failed write. Sheets, recalculation, going to a page, the wizard, appendices, keys and
 * language use the multi-row d300.00 or the simple d700.00.
 */
#include "ui/docwindow/browser.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "foundation/inifile.h"
#include "foundation/texts/resourcestr.h"
#include "ui/docwindow/choiceappdialog.h"
#include "ui/docwindow/listwizard.h"
#include "ui/docwindow/pagedialog.h"
#include "ui/views/elementviews.h"
#include "ui/waitwindow.h"

#include "browserfixture.h"
#include "testfiles.h"
#include "testregistry.h"
#include "viewhelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

using namespace orva;
using namespace orva::test;

// Lets QTest data columns hold these enum types.
Q_DECLARE_METATYPE(orva::CloseAnswer)
Q_DECLARE_METATYPE(orva::test::RecordingHost::SaveAnswer)

namespace {

using SaveAnswer = RecordingHost::SaveAnswer;

const QString kSimple = QStringLiteral("d700.00"); // first page: strings, dates, checks, radios
const QString kSimpleVersion = QStringLiteral("15");
// Used wherever a refused value is needed: a date typed into this field's first enabled date view.
const QString kDated = QStringLiteral("d110.00"); // a date field open for input on page 1
const QString kDatedVersion = QStringLiteral("18");

// Makes the change the row names, through the views of the page shown.
void change(BrowserScreen &screen, const QString &how)
{
    // Each branch works on the page the presenter shows now. An empty how makes no change, which
    // the "untouched" row relies on.
    TShowControler &presenter = screen.window().presenter();
    if (how == QLatin1String("typed")) {
        // Focus comes first so the keys land in the field. Typing leaves the value in the editor
        // until it is committed.
        BoundView *view = enabledView(presenter, ElementType::String);
        QVERIFY(view);
        focusView(view->widget());
        typeText(view->widget(), QStringLiteral("abc"));
    } else if (how == QLatin1String("check box")) {
        BoundView *view = enabledView(presenter, ElementType::Check);
        QVERIFY(view);
        // On the box itself: a wide check box has no text under its middle.
        QTest::mouseClick(
            &view->widget(), Qt::LeftButton, {}, QPoint(6, view->widget().height() / 2));
    } else if (how == QLatin1String("sheet added")) {
        // Shows page 1 of the second form so addSheet works on it. The new sheet must give two.
        presenter.SetForm(screen.document().forms().at(1));
        presenter.ShowPage(1);
        screen.window().addSheet();
        QCOMPARE(screen.document().forms().at(1)->sheetCount(), 2);
    }
}

// savePath is written only by Save As with SaveAnswer::Write, so in a new home its existence means
// a save happened.
bool wasWritten(const QString &path)
{
    return QFile::exists(path);
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensRegisteredOnItsFirstPage()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        QCOMPARE(screen.host->windows, QStringList { screen.document().name() });
        QCOMPARE(screen.host->calls, QStringList { QStringLiteral("opened") });
        QCOMPARE(screen.window().presenter().CurrentPage(), 1);
        QVERIFY(!screen.window().presenter().views().isEmpty());
        QVERIFY(screen.window().windowTitle().startsWith(screen.document().name()));
        QVERIFY(!screen.window().isWindowModified());
    }

    // The close question comes exactly when something changed, and the window goes only
    // when the answer and the save let it.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<CloseAnswer>("answer");
        QTest::addColumn<SaveAnswer>("save");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("errorShown");

        QTest::newRow("untouched: closes unasked")
            << "" << CloseAnswer::Cancel << SaveAnswer::Write << false << true << false << false;
        QTest::newRow("typed, Cancel: stays open")
            << "typed" << CloseAnswer::Cancel << SaveAnswer::Write << true << false << false
            << false;
        QTest::newRow("typed, No: closes unsaved")
            << "typed" << CloseAnswer::Discard << SaveAnswer::Write << true << true << false
            << false;
        QTest::newRow("typed, Yes: saves and closes")
            << "typed" << CloseAnswer::Save << SaveAnswer::Write << true << true << true << false;
        QTest::newRow("check box click alone asks")
            << "check box" << CloseAnswer::Cancel << SaveAnswer::Write << true << false << false
            << false;
        QTest::newRow("added sheet asks") << "sheet added" << CloseAnswer::Cancel
                                          << SaveAnswer::Write << true << false << false << false;
        QTest::newRow("Yes, save dialog cancelled: stays open")
            << "typed" << CloseAnswer::Save << SaveAnswer::Cancel << true << false << false
            << false;
        QTest::newRow("Yes, save failed: stays open and says why")
            << "typed" << CloseAnswer::Save << SaveAnswer::Fail << true << false << false << true;
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(CloseAnswer, answer);
        QFETCH(SaveAnswer, save);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(bool, written);
        QFETCH(bool, errorShown);
        // Sheets are added to the invoice register, which takes any number.
        const bool sheets = how == QLatin1String("sheet added");
        // Only the "sheet added" row needs d300.00 version 20; every other row uses the simple
        // form.
        BrowserScreen screen(sheets ? QStringLiteral("d300.00") : kSimple,
            sheets ? QStringLiteral("20") : kSimpleVersion);
        change(screen, how);
        screen.prompts.closeAnswer = answer;
        screen.host->saveAnswer = save;
        // Cleared after the change, so the checks below see only what requestClose did.
        screen.prompts.shown.clear();
        screen.host->calls.clear();

        // requestClose answers whether the window closed.
        QCOMPARE(screen.window().requestClose(), closed);
        QCOMPARE(screen.prompts.closeQuestions, asked ? 1 : 0);
        // When asked, the first box is the close question, resource string 99.
        if (asked)
            QCOMPARE(screen.prompts.shown.first(), GetString(99));
        QCOMPARE(screen.window().isClosed(), closed);
        QCOMPARE(wasWritten(screen.host->savePath), written);
        // Any box after the question is the save error, which names savePath from the thrown
        // FileError.
        QCOMPARE(screen.prompts.shown.size() > 1, errorShown);
        if (errorShown)
            QVERIFY(screen.prompts.shown.last().contains(screen.host->savePath));
        if (closed) {
            QVERIFY(screen.host->windows.isEmpty());
            const QStringList tearDown { QStringLiteral("RemoveWindow"), QStringLiteral("closed"),
                QStringLiteral("UpdateRightsMenus") };
            // A closed window must end its host calls with these three, in this order.
            QCOMPARE(screen.host->calls.mid(screen.host->calls.size() - 3), tearDown);
            QVERIFY(!screen.window().isVisible());
        } else {
            // Still listed in "Окна", the main window still in its document state.
            QCOMPARE(screen.host->windows, QStringList { screen.document().name() });
            QVERIFY(!screen.host->calls.contains(QStringLiteral("closed")));
            QVERIFY(!screen.host->calls.contains(QStringLiteral("RemoveWindow")));
            // A window that stays open keeps the modified mark on both the document and the
            // caption.
            QVERIFY(screen.document().isModified());
            QVERIFY(screen.window().isWindowModified());
        }
    }

    void closeButtonOfTheWindowAsksToo()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        change(screen, QStringLiteral("typed"));
        screen.prompts.closeAnswer = CloseAnswer::Cancel;
        // QWidget::close goes through the same question: false on Cancel, true on Discard, two
        // questions in all.
        QVERIFY(!screen.window().close());
        QVERIFY(screen.window().isVisible());
        screen.prompts.closeAnswer = CloseAnswer::Discard;
        QVERIFY(screen.window().close());
        QCOMPARE(screen.prompts.closeQuestions, 2);
    }

    // As the main window holds it: closing the sub-window runs the window's own close, and a
    // close the window agrees to takes the sub-window (and the window) with it.
    void insideMdiSubWindow()
    {
        // Built by hand instead of through BrowserScreen, because here the window must belong to
        // the MDI sub-window and not to a unique_ptr.
        TempHome home;
        TResourceStr::instance().setFolder(home.path());
        TResourceStr::instance().SetLanguage(1251);
        TStore store(home.path());
        RecordingHost host(home.path(), store.RootPath());
        RecordingBrowserPrompts prompts;
        QMdiArea area;
        area.resize(1000, 700);
        // QPointer turns null when its widget is deleted, which is how the test sees the
        // sub-window take the window with it.
        QPointer<TfmBrowser> window
            = new TfmBrowser(host, std::make_unique<TDocumentData>(store, kSimple, kSimpleVersion),
                1251, nullptr, &prompts);
        QPointer<QMdiSubWindow> sub = area.addSubWindow(window);
        // With WA_DeleteOnClose, a sub-window that closes is deleted once deferred deletes run.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->showMaximized();
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        window->makeCopy(); // a change
        QVERIFY(sub->windowTitle().startsWith(window->document().name()));

        prompts.closeAnswer = CloseAnswer::Cancel;
        // The sub-window's close is refused through the window's own close question. On Cancel
        // both stay alive and the window stays listed.
        QVERIFY(!sub->close());
        QVERIFY(sub && window && sub->isVisible());
        QCOMPARE(host.windows.size(), 1);

        prompts.closeAnswer = CloseAnswer::Discard;
        QVERIFY(window->requestClose());
        // Objects freed through deleteLater go only when DeferredDelete events are sent, so the
        // QPointers are checked after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!sub);
        QVERIFY(!window);
        QVERIFY(host.windows.isEmpty());
        QCOMPARE(host.calls.count(QStringLiteral("closed")), 1);
        QCOMPARE(prompts.closeQuestions, 2);
    }

    void cancelledSaveThenCloseAsksAgain()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        change(screen, QStringLiteral("typed"));
        screen.host->saveAnswer = SaveAnswer::Cancel;
        // A cancelled Save As leaves the document modified, so the close that follows still asks.
        QVERIFY(!screen.window().saveCommand());
        screen.prompts.closeAnswer = CloseAnswer::Cancel;
        QVERIFY(!screen.window().requestClose());
        QCOMPARE(screen.prompts.closeQuestions, 1);
    }

    void saveWritesOwnFileAndClearsTheMark()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        change(screen, QStringLiteral("typed"));
        // The caption marks the change once the value is stored: when the field is left.
        QVERIFY(!screen.window().isWindowModified());
        QVERIFY(screen.window().presenter().CommitEdit());
        QVERIFY(screen.window().isWindowModified());
        // No file yet: Save asks like Save As.
        QVERIFY(screen.window().saveCommand());
        QCOMPARE(screen.host->saveAsCount, 1);
        QCOMPARE(screen.window().filePath(), screen.host->savePath);
        QVERIFY(!screen.window().isWindowModified());
        // Then Save writes there, unasked; Save As always asks.
        change(screen, QStringLiteral("check box"));
        QVERIFY(screen.window().isWindowModified());
        // Removing the file shows that the next Save writes it again, without going through Save
        // As.
        QFile::remove(screen.host->savePath);
        QVERIFY(screen.window().saveCommand());
        QCOMPARE(screen.host->saveAsCount, 1);
        QVERIFY(wasWritten(screen.host->savePath));
        QVERIFY(!screen.document().isModified());
        // Save As asks even with an own file, counted as the second call.
        QVERIFY(screen.window().saveAsCommand());
        QCOMPARE(screen.host->saveAsCount, 2);
        // Closing after the save asks nothing.
        QVERIFY(screen.window().requestClose());
        QCOMPARE(screen.prompts.closeQuestions, 0);
    }

    // Save does not silently replace a file another program wrote after it was opened, nor a
    // read-only file: it asks, and writes only on Yes (for a read-only file: to another file).
    void saveAsksBeforeReplacingWhatItShouldNot_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("answer");
        QTest::newRow("changed on disk, No") << "changed" << false;
        QTest::newRow("changed on disk, Yes") << "changed" << true;
        QTest::newRow("read-only, No") << "read-only" << false;
        QTest::newRow("read-only, Yes: Save As") << "read-only" << true;
    }
    void saveAsksBeforeReplacingWhatItShouldNot()
    {
        QFETCH(QString, file);
        QFETCH(bool, answer);
        BrowserScreen screen(kSimple, kSimpleVersion);
        const QString path = screen.home.filePath(QStringLiteral("own.ovz"));
        // The file exists before setFilePath makes it the window's own. The test then either
        // rewrites it or makes it read-only.
        test::writeFile(path, "<old/>");
        screen.window().setFilePath(path);
        if (file == QLatin1String("changed")) {
            // Waits 5 ms before rewriting, so the rewrite comes after setFilePath.
            QTest::qWait(5);
            test::writeFile(path, "<written by another program/>");
        } else {
            // ReadOwner alone drops write permission. A Yes then goes to Save As, which is counted
            // in saveAsCount.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        }
        const QByteArray before = test::readFile(path);
        change(screen, QStringLiteral("typed"));
        screen.prompts.confirmAnswer = answer;
        // In all four rows Save answers what the confirmation answered. QVERIFY2 prints the last
        // box if it doesn't name the file.
        QCOMPARE(screen.window().saveCommand(), answer);
        QVERIFY2(screen.prompts.shown.last().contains(QStringLiteral("own.ovz")),
            qPrintable(screen.prompts.shown.last()));
        // The own file changes only for "changed" with Yes. For a read-only file, Yes writes
        // through Save As to savePath, so the own file stays as it was.
        const bool replaced = test::readFile(path) != before;
        QCOMPARE(replaced, answer && file == QLatin1String("changed"));
        QCOMPARE(screen.host->saveAsCount, answer && file == QLatin1String("read-only") ? 1 : 0);
    }

    void failedWriteOfOwnFileKeepsTheMark()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        change(screen, QStringLiteral("typed"));
        // A path inside a folder that doesn't exist makes the write fail. The document keeps its
        // mark and the box names the file.
        const QString missingFolder = screen.home.filePath(QStringLiteral("gone/doc.ovz"));
        screen.window().setFilePath(missingFolder);
        QVERIFY(!screen.window().saveCommand());
        QVERIFY(screen.document().isModified());
        QVERIFY(screen.prompts.shown.last().contains(QStringLiteral("doc.ovz")));
    }

    // A field whose value is refused keeps the window open and asks nothing.
    void refusedFieldKeepsTheWindow()
    {
        BrowserScreen screen(kDated, kDatedVersion);
        BoundView *date = enabledView(screen.window().presenter(), ElementType::Date);
        QVERIFY(date);
        focusView(date->widget());
        // The typed date is left in the field uncommitted.
        typeText(date->widget(), QStringLiteral("32132020"));
        screen.prompts.closeAnswer = CloseAnswer::Discard;
        // requestClose refuses the value before any close question is asked, even with Discard
        // ready. The window stays registered with the host.
        QVERIFY(!screen.window().requestClose());
        QCOMPARE(screen.prompts.closeQuestions, 0);
        QVERIFY(!screen.window().isClosed());
        QVERIFY(screen.host->calls.indexOf(QStringLiteral("RemoveWindow")) < 0);
    }

    void pageUpCommitsTheFieldFirst()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        TfmBrowser &window = screen.window();
        Form *rows = screen.document().forms().at(1);
        window.presenter().SetForm(rows);
        window.presenter().ShowPage(1);
        // addSheet shows the new sheet, so the current page becomes 2.
        window.addSheet();
        QCOMPARE(window.presenter().CurrentPage(), 2);
        BoundView *view = enabledView(window.presenter(), ElementType::String);
        QVERIFY(view);
        // Element, sheet and row are copied out before pageUp, and the value is read from the
        // element and not from the view.
        BaseElement &element = view->element();
        const int sheet = view->sheet();
        const int row = view->row();
        focusView(view->widget());
        typeText(view->widget(), QStringLiteral("xyz"));
        // pageUp must store the typed value before it leaves the page; stored letters are
        // capitals.
        window.pageUp();
        QCOMPARE(window.presenter().CurrentPage(), 1);
        QCOMPARE(element.GetValue(sheet, row), QStringLiteral("XYZ"));
    }

    void sheetCommands()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        TfmBrowser &window = screen.window();
        Form *rows = screen.document().forms().at(1);
        window.presenter().SetForm(rows);
        window.presenter().ShowPage(1);
        QCOMPARE(rows->sheetCount(), 1);
        // With a single sheet the delete action starts disabled.
        QVERIFY(!window.action(QStringLiteral("btnDelete"))->isEnabled());

        // The only sheet is never deleted.
        window.deleteSheet();
        // Deleting the last sheet only shows string 31 and leaves the count at 1.
        QCOMPARE(screen.prompts.shown.last(), GetString(31));
        QCOMPARE(rows->sheetCount(), 1);

        // No to "add a sheet?" adds nothing.
        screen.prompts.confirmAnswer = false;
        window.addSheet();
        QCOMPARE(screen.prompts.shown.last(), GetString(30));
        QCOMPARE(rows->sheetCount(), 1);
        QVERIFY(!screen.document().isModified());

        screen.prompts.confirmAnswer = true;
        window.addSheet();
        QCOMPARE(rows->sheetCount(), 2);
        // On the second of two sheets the counter reads 2/2: up is enabled, down is not, and
        // delete is enabled.
        QCOMPARE(window.navigation().pageInfo, QStringLiteral("2/2"));
        QVERIFY(window.action(QStringLiteral("btnUp"))->isEnabled());
        QVERIFY(!window.action(QStringLiteral("btnDown"))->isEnabled());
        QVERIFY(window.action(QStringLiteral("btnDelete"))->isEnabled());
        QVERIFY(screen.document().isModified());

        window.deleteSheet();
        QCOMPARE(rows->sheetCount(), 1);
        // Deleting the second sheet brings the counter back to 1/1.
        QCOMPARE(window.navigation().pageInfo, QStringLiteral("1/1"));
    }

    // A deleted sheet's rows leave totals anywhere in the document: Yes to the recalculation
    // question recalculates all of it, No leaves the values as they were.
    void deleteSheetRecalculatesOnYes_data()
    {
        QTest::addColumn<bool>("recalculate");
        QTest::addColumn<QString>("vatIn");
        QTest::newRow("yes") << true << "100";
        QTest::newRow("no") << false << "150";
    }
    void deleteSheetRecalculatesOnYes()
    {
        QFETCH(bool, recalculate);
        QFETCH(QString, vatIn);
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        TfmBrowser &window = screen.window();
        Form *rows = screen.document().forms().at(1);
        window.presenter().SetForm(rows);
        window.presenter().ShowPage(1);
        window.addSheet();
        QCOMPARE(rows->sheetCount(), 2);
        BaseElement *vat = rows->FindElement(QStringLiteral("page_300_01_01"), "vat", true);
        QVERIFY(vat);
        // Sheet 1 row 1 gets 100 and sheet 2 row 6 gets 50, so recalculation totals them as 150 on
        // page_300_00_02.
        vat->SetValue(1, 1, QStringLiteral("100"));
        vat->SetValue(2, 6, QStringLiteral("50"));
        window.recalculate();
        BaseElement *total = screen.document().FindElement(
            QStringLiteral("page_300_00_02"), QStringLiteral("vat_in"));
        QVERIFY(total);
        QCOMPARE(total->GetValue(1, -1), QStringLiteral("150"));

        // Showing page 2 makes sheet 2 the one deleted.
        window.presenter().ShowPage(2);
        // The answers are used in order: Yes to the delete question, then the row's value to
        // recalculation question 892.
        screen.prompts.confirmAnswers = { true, recalculate };
        window.deleteSheet();
        QCOMPARE(rows->sheetCount(), 1);
        QCOMPARE(screen.prompts.shown.last(), GetString(892));
        // Yes recalculates to sheet 1's 100 alone; No leaves the 150 that included the deleted
        // sheet.
        QCOMPARE(total->GetValue(1, -1), vatIn);
    }

    // The delete-row button shows over a row's cell exactly when the setting asks for it, and
    // deletes that row.
    void deleteRowFollowsItsSetting_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void deleteRowFollowsItsSetting()
    {
        QFETCH(bool, setting);
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        // The setting goes into the host's ini file before the save and reopen; the window checked
        // is the reopened one.
        IniFile(screen.host->ini.fileName())
            .writeBool(QStringLiteral("Servis"), QStringLiteral("ShowDeleteRowPopupButton"), setting);
        Form *rows = screen.document().forms().at(1);
        BaseElement *invoice = rows->FindElement(QStringLiteral("page_300_01_01"), "inv_no", true);
        QVERIFY(invoice);
        // Sheet 1 rows 1 to 3 get invoice numbers, so deleting row 2 moves row 3's value up.
        for (int row = 1; row <= 3; ++row)
            invoice->SetValue(1, row, QStringLiteral("СФ-%1").arg(row));
        // With no own file yet this Save goes through Save As to savePath, which reopen then
        // reads.
        QVERIFY(screen.window().saveCommand());
        screen.reopen(screen.host->savePath);
        // After reopen the form and element belong to a new document, so both are looked up again.
        rows = screen.document().forms().at(1);
        invoice = rows->FindElement(QStringLiteral("page_300_01_01"), "inv_no", true);
        TShowControler &presenter = screen.window().presenter();
        presenter.SetForm(rows);
        presenter.ShowPage(1);
        BoundView *second = nullptr;
        // Picks the view bound to the invoice element on row 2.
        for (BoundView *view : presenter.views()) {
            if (&view->element() == invoice && view->row() == 2)
                second = view;
        }
        QVERIFY(second);
        // The cell's tab is shown and the cell gets focus. The button is looked for among the
        // children of the cell's parent.
        showTabOf(presenter, second->widget());
        focusView(second->widget());
        auto *button = second->widget().parentWidget()->findChild<QToolButton *>(
            QStringLiteral("DeleteRowButton"));
        QCOMPARE(button != nullptr, setting);
        if (!button)
            return;
        button->click();
        // QTRY_COMPARE polls until its timeout for row 2 to hold row 3's former value; the delete
        // then shows string 938.
        QTRY_COMPARE(invoice->GetValue(1, 2), QStringLiteral("СФ-3"));
        QCOMPARE(screen.prompts.shown.last(), GetString(938));
        QVERIFY(screen.document().isModified());
    }

    // Until the tax code can be shown, the greeting sends the user to the guide's page on
    // filling in a document, in the interface language.
    void greetingLinksToTheUserGuide_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("page");
        QTest::newRow("russian") << 1251 << "Help/ru/fill.html";
        QTest::newRow("kazakh") << 1252 << "Help/kz/fill.html";
    }
    void greetingLinksToTheUserGuide()
    {
        QFETCH(int, language);
        QFETCH(QString, page);
        BrowserScreen screen(kSimple, kSimpleVersion, language);
        // The first href in the hint pane's HTML is opened through the presenter. The prompts
        // record the full path, which must be the program path plus the row's page and must exist.
        const QString html = screen.window().presenter().hintPane()->toHtml();
        static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
        const QRegularExpressionMatch link = href.match(html);
        QVERIFY2(link.hasMatch(), qPrintable(html));
        QVERIFY(screen.window().presenter().openHelpLink(link.captured(1)));
        const QString opened = screen.document().store().ProgramPath() + page;
        QCOMPARE(screen.prompts.helpOpened, QStringList { opened });
        QVERIFY(QFile::exists(opened));
    }

    void simpleFormHidesSheetCommands()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        TfmBrowser &window = screen.window();
        // None of the sheet actions shows on the simple form, nor does the page counter.
        for (const char *button :
            { "btnAdd", "btnDelete", "btnUp", "btnDown", "btnGoToSheet", "btnMaster" })
            QVERIFY2(!window.action(QString::fromLatin1(button))->isVisible(), button);
        QVERIFY(!window.findChild<QLabel *>(QStringLiteral("PageInfo"))->isVisible());
        // On the simple form the wizard command only shows string 54.
        window.openWizard();
        QCOMPARE(screen.prompts.shown.last(), GetString(54));
    }

    // The wizard opens on a multi-row form; rows it adds show on the page afterwards.
    void wizardOpensOnRowList()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        TfmBrowser &window = screen.window();
        window.presenter().SetForm(screen.document().forms().at(1));
        window.presenter().ShowPage(1);
        bool opened = false;
        // The wizard is modal, so this zero-delay timer runs inside its event loop. It rejects the
        // wizard only if the wizard is the active modal widget, and otherwise opened stays false.
        QTimer::singleShot(0, &window, [&opened]() {
            if (auto *wizard = qobject_cast<TListWizard *>(QApplication::activeModalWidget())) {
                opened = true;
                wizard->reject();
            }
        });
        window.openWizard();
        QVERIFY(opened);
        QCOMPARE(window.presenter().CurrentPage(), 1);
        QVERIFY(!window.presenter().views().isEmpty());
    }

    // Appendices come from a file the host's open dialog names, through the chooser.
    void addAppendicesFromAnotherFile()
    {
        // The source gets a second sheet with a typed cell and is saved through Save As to its own
        // savePath. Page code, tag and row find the same cell in the target later.
        BrowserScreen source(QStringLiteral("d300.00"), QStringLiteral("20"));
        source.window().presenter().SetForm(source.document().forms().at(1));
        source.window().presenter().ShowPage(1);
        source.window().addSheet();
        BoundView *cell = enabledView(source.window().presenter(), ElementType::String);
        QVERIFY(cell);
        focusView(cell->widget());
        typeText(cell->widget(), QStringLiteral("abc"));
        const QString pageCode = cell->element().page().code();
        const QString tag = cell->element().tag();
        const int row = cell->row();
        QVERIFY(source.window().saveAsCommand());

        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        screen.window().addAppendices(); // the open dialog cancelled
        // The empty chosenFile leaves the target untouched.
        QVERIFY(!screen.document().isModified());

        screen.host->chosenFile = source.host->savePath;
        const QString formId = screen.document().forms().at(1)->id();
        bool chosen = false;
        // Runs inside the chooser's modal loop. It ticks each entry whose form id matches the
        // target's second form, then presses Add even if none matched.
        QTimer::singleShot(0, &screen.window(), [&]() {
            auto *chooser = qobject_cast<TfmChoiceApp *>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            for (int i = 0; i < chooser->choice().count(); ++i) {
                if (chooser->choice().entry(i).formId == formId) {
                    chooser->formBox(i)->click();
                    chosen = true;
                }
            }
            chooser->addButton()->click();
        });
        screen.window().addAppendices();
        QVERIFY(chosen);
        QCOMPARE(screen.document().forms().at(1)->sheetCount(), 2);
        // The copied sheet becomes sheet 2 of the target, and the typed text arrives in capitals.
        QCOMPARE(
            screen.document().FindElement(pageCode, tag)->GetValue(2, row), QStringLiteral("ABC"));
        QVERIFY(screen.document().isModified());
        // After adding, the chooser asks its recalculation question.
        QVERIFY(screen.prompts.shown.contains(TfmChoiceApp::recalcQuestion()));
        QVERIFY(!screen.window().presenter().views().isEmpty());
    }

    void viewOnlyHidesEditing()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        TfmBrowser &window = screen.window();
        // In view-only mode the editing actions are hidden, and Save returns false without calling
        // Save As.
        window.setViewOnly();
        for (const char *name : { "mmRecalc", "mmiSave", "mmiSaveAs", "ToolButton6", "mmiAdd" })
            QVERIFY2(!window.action(QString::fromLatin1(name))->isVisible(), name);
        QVERIFY(!window.saveCommand());
        QCOMPARE(screen.host->saveAsCount, 0);
    }

    void goToPage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inEdit");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty: refused, stays open") << ""
                                                    << "" << 1 << true;
        // The edit refuses letters, so nothing reaches it and the entry stays empty.
        QTest::newRow("letters never get in") << "ab"
                                              << "" << 1 << true;
        QTest::newRow("a number goes there") << "2"
                                             << "2" << 2 << false;
    }
    void goToPage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, inEdit);
        QFETCH(int, page);
        QFETCH(bool, refused);
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        TfmBrowser &window = screen.window();
        window.presenter().SetForm(screen.document().forms().at(1));
        window.presenter().ShowPage(1);
        // Adding a sheet moves to page 2 and pageUp returns to 1, so a go-to that works lands on
        // 2.
        window.addSheet();
        window.pageUp();
        screen.prompts.shown.clear();
        QPointer<TfmPage> dialog = window.openGoToPage();
        QVERIFY(dialog);
        QCOMPARE(window.openGoToPage(), dialog.data()); // one at a time
        QTest::keyClicks(dialog->edit(), typed);
        QCOMPARE(dialog->edit()->text(), inEdit);
        QTest::keyClick(dialog->edit(), Qt::Key_Return);
        // Lets the dialog's handling of Return finish before the page is checked.
        QApplication::processEvents();
        QCOMPARE(window.presenter().CurrentPage(), page);
        if (refused) {
            // A refused entry shows only string 1694, and the dialog stays open.
            QCOMPARE(screen.prompts.shown, QStringList { GetString(1694) });
            QVERIFY(dialog && dialog->isVisible());
            QTest::keyClick(dialog->edit(), Qt::Key_Escape);
            // qWait(0) lets the Escape close be processed before the deferred deletes free the
            // dialog.
            QTest::qWait(0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            QVERIFY(screen.prompts.shown.isEmpty());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(!dialog); // closed and freed
    }

    void goToPageWithRefusedFieldStaysOpen()
    {
        BrowserScreen screen(kDated, kDatedVersion);
        BoundView *date = enabledView(screen.window().presenter(), ElementType::Date);
        QVERIFY(date);
        focusView(date->widget());
        typeText(date->widget(), QStringLiteral("32132020"));
        TfmPage *dialog = screen.window().openGoToPage();
        dialog->edit()->setText(QStringLiteral("1"));
        // With the refused date still in its field, OK keeps the go-to dialog open.
        dialog->okClicked();
        QVERIFY(dialog->isVisible());
    }

    // Letters become capitals as they are typed, Cyrillic and Kazakh ones too, and Enter goes
    // on to the next field, storing the value.
    void keys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("latin") << "abc"
                               << "ABC";
        QTest::newRow("yo") << "ёж"
                            << "ЁЖ";
        QTest::newRow("kazakh") << "әғқңөұүһі"
                                << "ӘҒҚҢӨҰҮҺІ";
    }
    void keys()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        BrowserScreen screen(kSimple, kSimpleVersion);
        BoundView *view = enabledView(screen.window().presenter(), ElementType::String);
        QVERIFY(view);
        focusView(view->widget());
        typeText(view->widget(), typed);
        // Return stores the value and moves focus to another widget inside the window;
        // processEvents lets the focus change happen.
        QTest::keyClick(&view->widget(), Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(view->element().GetValue(view->sheet(), view->row()), stored);
        QVERIFY(QApplication::focusWidget() != &view->widget());
        QVERIFY(screen.window().isAncestorOf(QApplication::focusWidget()));
    }

    void recalculationLeavesNoWaitBehind()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        screen.window().recalculate();
        // Recalculation must remove its override cursor and leave no wait window visible before it
        // returns.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TfrmWait *>(widget) || !widget->isVisible());
    }

    void checkShowsTheReport()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        screen.window().runDocumentCheck();
        // The check report reaches prompts.reports once and starts with string 82.
        QCOMPARE(screen.prompts.reports.size(), 1);
        QVERIFY(screen.prompts.reports.first().startsWith(GetString(82)));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void autoCalculationSwitch()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        auto *label = screen.window().findChild<QLabel *>(QStringLiteral("laAutoCalc"));
        QVERIFY(label->text().isEmpty());
        // Each toggle flips the user's autoCalc between "1" and "0" and shows or clears string 55
        // in the label. It also tells the host and saves the user options.
        screen.window().toggleAutoCalculation();
        QCOMPARE(screen.host->user.autoCalc, QStringLiteral("1"));
        QCOMPARE(label->text(), GetString(55));
        QCOMPARE(screen.host->autoCalc, QList<bool> { true });
        QVERIFY(screen.host->calls.contains(QStringLiteral("saveUserOptions")));
        screen.window().toggleAutoCalculation();
        QCOMPARE(screen.host->user.autoCalc, QStringLiteral("0"));
        QVERIFY(label->text().isEmpty());
    }

    void copyGetsNewIdentity()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        const QString before = screen.document().GetId();
        // A copy gets a new id and counts as a change.
        screen.window().makeCopy();
        QVERIFY(screen.document().GetId() != before);
        QVERIFY(screen.document().isModified());
    }

    void statusBarShowsPresenterMessages()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        screen.window().presenter().showTextMessage(QStringLiteral("не больше 98"));
        QCOMPARE(screen.window().statusBar()->currentMessage(), QStringLiteral("не больше 98"));
        // An empty message clears the status bar.
        screen.window().presenter().showTextMessage(QString());
        QVERIFY(screen.window().statusBar()->currentMessage().isEmpty());
    }

    void captionsFollowTheLanguage()
    {
        BrowserScreen screen(kSimple, kSimpleVersion);
        QAction *add = screen.window().action(QStringLiteral("mmiAdd"));
        QCOMPARE(add->text(), GetString(41));
        const QString russian = add->text();
        TResourceStr::instance().SetLanguage(1252);
        // LoadMenu_InLang rereads the captions after the language switch. String 41 must differ
        // between the two languages, and 1251 is restored for the tests that follow.
        screen.window().LoadMenu_InLang();
        QCOMPARE(add->text(), GetString(41));
        QVERIFY(add->text() != russian);
        TResourceStr::instance().SetLanguage(1251);
    }
};

ORVA_REGISTER_TEST(TestBrowser)
#include "tst_browser.moc"
