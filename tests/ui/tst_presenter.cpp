/*
 * Tests TShowControler, the presenter that builds widgets for the pages of a document. Most cases
 * run through ViewScreen, which shows page 1 in an active window and records message boxes and
 * help requests in RecordingPrompts instead of showing them. The cases cover the navigation tree
 * read from tree.xml and the per-row lock that a lookup puts on a filled-in cell. They also cover
 * deleting and adding sheets, the delete-row button with its confirmation, ShowPage outside the
 * sheet range, committing an edit, the hint pane, and how help links are resolved for each
 * language.
 */
#include "ui/views/showcontroler.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "ui/views/elementviews.h"

#include "testfiles.h"
#include "testregistry.h"
#include "viewfixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

using namespace orva;
using namespace orva::test;

namespace {

const QString kPage = QStringLiteral("p");

// A list form of 4 rows per sheet: "cur" chooses a currency, and "cname" is filled from it
// and locked for that row while the currency is KZT.
FixtureForm currencyRows()
{
    // "cur" draws its values from the currency source; "cname" is the field the lookup fills and
    // locks.
    return listForm(QStringLiteral("f"), kPage,
        field("numeric", "sheet_no", 10, 10, "page=\"1\"", "length=\"3\"")
            + rowsetXml({ cell("lookupcombobox", "cur", 10,
                              "source=\"currency\" keyfield=\"literarycode\" initfield=\"cname\" "
                              "initcriteria=\"KZT\"",
                              "length=\"3\""),
                            cell("string", "cname", 120) },
                4));
}

// One string cell per row, four rows per sheet, with no lookups or working rows.
FixtureForm plainRows()
{
    return listForm(QStringLiteral("f"), kPage,
        field("numeric", "sheet_no", 10, 10, "page=\"1\"", "length=\"3\"")
            + rowsetXml({ cell("string", "name", 10) }, 4));
}

MultiRowForm &rowsOf(ViewScreen &screen)
{
    // The static_cast is valid only for a list form; every caller builds its screen from
    // currencyRows or plainRows.
    return static_cast<MultiRowForm &>(*screen.document().forms().first());
}

} // namespace

class TestPresenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The presenter reads its texts through TResourceStr, so the folder and language are set once
    // before any presenter is built.
    void initTestCase()
    {
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }

    void treeKeepsEveryLevel()
    {
        FixtureDocument doc({ simpleForm(QStringLiteral("f"), kPage, field("string", "a", 1, 1)) });
        // tree.xml is written into the document's own folder; it nests forms five levels deep
        // under Root and adds a second child, L2b, to Root.
        writeFile(doc->store().DocFolder(doc->type(), doc->version()) + QStringLiteral("/tree.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<form name=\"Root\" id=\"r\">"
            "<form name=\"L2\" id=\"f\"><form name=\"L3\" id=\"x3\"><form name=\"L4\" id=\"x4\">"
            "<form name=\"L5\" id=\"x5\"/></form></form></form><form name=\"L2b\" id=\"y\"/>"
            "</form>\n");
        QWidget host;
        RecordingPrompts prompts;
        // The tree is read as soon as the presenter is constructed; no page is shown before it is
        // inspected.
        TShowControler presenter(&host, 1251, doc.document(), &prompts);
        QTreeWidget *tree = presenter.tree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *item = tree->topLevelItem(0);
        QStringList path;
        // Follows the first child at each level, so the path must reach L5 without any level being
        // lost.
        while (item) {
            path.append(item->text(0));
            item = item->childCount() ? item->child(0) : nullptr;
        }
        QCOMPARE(path, QStringList({ "Root", "L2", "L3", "L4", "L5" }));
        QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("L2b"));
    }

    // The lock of a filled-in name follows its own row, on every sheet and over rebuilds.
    void lookupLocksExactlyItsRow_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::newRow("sheet 1") << 1;
        QTest::newRow("sheet 2") << 2;
    }
    void lookupLocksExactlyItsRow()
    {
        QFETCH(int, sheet);
        ViewScreen screen({ currencyRows() });
        MultiRowForm &rows = rowsOf(screen);
        if (sheet == 2)
            rows.AddSheet(false);
        // The first global row of the sheet: 1 on sheet 1, 5 on sheet 2.
        const int first = (sheet - 1) * 4 + 1;
        BaseElement &cur = screen.element(QStringLiteral("cur"));
        // Only the first row gets KZT; the second gets another currency and the third stays empty,
        // so just one row may be locked.
        cur.SetValue(sheet, first, QStringLiteral("KZT"));
        cur.SetValue(sheet, first + 1, QStringLiteral("USD"));
        screen.presenter->ShowPage(sheet);
        // The second pass runs after another ShowPage, which checks that the lock survives a
        // rebuild of the views.
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(!screen.view(QStringLiteral("cname"), first)->isEnabled());
            QVERIFY(screen.view(QStringLiteral("cname"), first + 1)->isEnabled());
            QVERIFY(screen.view(QStringLiteral("cname"), first + 2)->isEnabled());
            // The element itself stays editable; the lock is held by the view of one row only.
            QVERIFY(!screen.element(QStringLiteral("cname")).isReadOnly());
            screen.presenter->ShowPage(sheet);
        }
        // Choosing another currency releases the row.
        auto *lookup = screen.viewAs<LookupComboBoxView>(QStringLiteral("cur"), first);
        // QComboBox emits activated only on a user choice, not on setCurrentIndex, so the signal
        // is emitted here by hand.
        lookup->setCurrentIndex(1);
        Q_EMIT lookup->activated(1);
        QVERIFY(screen.view(QStringLiteral("cname"), first)->isEnabled());
    }

    void deleteNeverRemovesTheLastSheet()
    {
        ViewScreen screen({ plainRows() });
        MultiRowForm &rows = rowsOf(screen);
        screen.element(QStringLiteral("name")).SetValue(1, 1, QStringLiteral("ПЕРВЫЙ"));
        rows.AddSheet(false);
        screen.element(QStringLiteral("name")).SetValue(2, 5, QStringLiteral("ПЯТЫЙ"));
        // Sheet 2 is shown and then deleted, which must bring the presenter back to sheet 1 with
        // its own value still in place.
        screen.presenter->ShowPage(2);
        screen.presenter->DeletePage();
        QCOMPARE(rows.sheetCount(), 1);
        QCOMPARE(screen.presenter->CurrentPage(), 1);
        QCOMPARE(
            screen.viewAs<StringView>(QStringLiteral("name"), 1)->text(), QStringLiteral("ПЕРВЫЙ"));
        // Deleting the only sheet keeps one sheet and one tab but clears its rows, so row 1 comes
        // back empty and every view points at sheet 1.
        screen.presenter->DeletePage();
        QCOMPARE(rows.sheetCount(), 1);
        QCOMPARE(screen.presenter->CurrentPage(), 1);
        QCOMPARE(screen.presenter->tabs()->count(), 1);
        QCOMPARE(screen.viewAs<StringView>(QStringLiteral("name"), 1)->text(), QString());
        for (BoundView *view : screen.presenter->views())
            QVERIFY(view->sheet() == 1);
    }

    void deleteRowButtonDeletesItsRow_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void deleteRowButtonDeletesItsRow()
    {
        QFETCH(bool, answer);
        ViewScreen screen({ plainRows() });
        // The button is off by default and must be turned on before the page is shown.
        screen.presenter->setShowDeleteRowButton(true);
        screen.prompts.answer = answer;
        BaseElement &name = screen.element(QStringLiteral("name"));
        for (int row = 1; row <= 3; ++row)
            name.SetValue(1, row, QStringLiteral("СТРОКА %1").arg(row));
        screen.presenter->ShowPage(1);
        // The button is looked up under the parent of row 2's view, next to the focused cell.
        screen.focus(screen.view(QStringLiteral("name"), 2));
        auto *button = screen.view(QStringLiteral("name"), 2)
                           ->parentWidget()
                           ->findChild<QToolButton *>(QStringLiteral("DeleteRowButton"));
        QVERIFY(button);
        button->click();
        // The request is queued: the page is rebuilt only after the click has returned.
        QVERIFY(screen.prompts.shown.isEmpty());
        QTRY_COMPARE(screen.prompts.shown.size(), 1);
        // With a yes, row 3 moves up into row 2; with a no, the rows are left as they were.
        QCOMPARE(
            name.GetValue(1, 2), answer ? QStringLiteral("СТРОКА 3") : QStringLiteral("СТРОКА 2"));
        // The rebuilt view must show whatever the element now holds for row 2.
        QCOMPARE(screen.viewAs<StringView>(QStringLiteral("name"), 2)->text(), name.GetValue(1, 2));
    }

    void showPageOutOfRangeKeepsThePageShown()
    {
        ViewScreen screen({ plainRows() });
        QSignalSpy shown(screen.presenter, &TShowControler::OnPageShown);
        // plainRows has one sheet, so both 2 and 0 are out of range. They must neither emit
        // OnPageShown nor change the current page or drop the views.
        screen.presenter->ShowPage(2);
        screen.presenter->ShowPage(0);
        QCOMPARE(shown.count(), 0);
        QCOMPARE(screen.presenter->CurrentPage(), 1);
        QVERIFY(screen.view(QStringLiteral("name"), 1));
        // Showing the current sheet again still emits OnPageShown.
        screen.presenter->ShowPage(1);
        QCOMPARE(shown.count(), 1);
    }

    void addPage_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("added");
        // Appending adds sheet 2 and moves to it. Inserting while the only sheet still has free
        // rows is refused with a message and leaves one sheet.
        QTest::newRow("append") << true << true;
        QTest::newRow("insert while rows are free") << false << false;
    }
    void addPage()
    {
        QFETCH(bool, append);
        QFETCH(bool, added);
        ViewScreen screen({ plainRows() });
        screen.presenter->AddPage(append);
        QCOMPARE(rowsOf(screen).sheetCount(), added ? 2 : 1);
        QCOMPARE(screen.presenter->CurrentPage(), added ? 2 : 1);
        QCOMPARE(screen.prompts.shown.isEmpty(), added);
        if (added)
            QVERIFY(screen.view(QStringLiteral("name"), 5));
    }

    void commitMovesTheFocusOff()
    {
        ViewScreen screen({ plainRows() });
        QWidget *view = screen.view(QStringLiteral("name"), 1);
        screen.focus(view);
        QTest::keyClicks(view, "abc");
        // The typed text comes back in upper case, so the string view changes its input as it is
        // typed.
        QCOMPARE(static_cast<StringView *>(view)->text(), QStringLiteral("ABC"));
        // CommitEdit reports success, moves the focus off the edited view and stores the text in
        // sheet 1, row 1 of the element.
        QVERIFY(screen.presenter->CommitEdit());
        QVERIFY(QApplication::focusWidget() != view);
        QCOMPARE(screen.element(QStringLiteral("name")).GetValue(1, 1), QStringLiteral("ABC"));
    }

    void hintPaneShowsHelpWithLinks()
    {
        // The anchor in the help is escaped in the XML, so after parsing it becomes real markup in
        // the pane.
        ViewScreen screen({ simpleForm(QStringLiteral("f"), kPage,
            field("string", "a", 10, 10, {}, "length=\"20\"",
                "<help>Смотрите &lt;a href='st_12.htm'&gt;статью 12&lt;/a&gt; &amp; "
                "прочее</help>")) });
        screen.focus(screen.view(QStringLiteral("a")));
        QTextBrowser *pane = screen.presenter->hintPane();
        // The link text stays in the plain text and the &amp; entity becomes a single &.
        QCOMPARE(pane->toPlainText(), QStringLiteral("Смотрите статью 12 & прочее"));
        QVERIFY(pane->toHtml().contains(QStringLiteral("href=\"st_12.htm\"")));
        // The pane starts visible, so the first toggle hides it and the second shows it again.
        screen.presenter->ToggleHintPane();
        QVERIFY(!screen.presenter->isHintPaneVisible());
        screen.presenter->ToggleHintPane();
        QVERIFY(screen.presenter->isHintPaneVisible());
    }

    void helpLinks_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("opened"); // relative to Help/; empty: refused
        QTest::newRow("topic") << 1251 << "st_12.htm"
                               << "codex_nk_ru/st_12.htm";
        QTest::newRow("topic in a folder") << 1251 << "ch2/st_12.htm#p3"
                                           << "codex_nk_ru/ch2/st_12.htm";
        QTest::newRow("kazakh") << 1252 << "st_12.htm"
                                << "codex_nk_kz/st_12.htm";
        QTest::newRow("parent folder") << 1251 << "../secret.htm"
                                       << "";
        QTest::newRow("parent inside") << 1251 << "ch2/../../secret.htm"
                                       << "";
        QTest::newRow("absolute") << 1251 << "/etc/passwd"
                                  << "";
        QTest::newRow("scheme") << 1251 << "http://example.org/x.htm"
                                << "";
        QTest::newRow("file scheme") << 1251 << "file:st_12.htm"
                                     << "";
        QTest::newRow("backslash parent") << 1251 << "..\\secret.htm"
                                          << "";
        QTest::newRow("empty") << 1251 << ""
                               << "";
        QTest::newRow("other language") << 1049 << "st_12.htm"
                                        << "";
        QTest::newRow("user guide") << 1251 << "guide:fill.html"
                                    << "ru/fill.html";
        QTest::newRow("user guide, kazakh") << 1252 << "guide:fill.html#rows"
                                            << "kz/fill.html";
        QTest::newRow("user guide, parent folder") << 1251 << "guide:../secret.htm"
                                                   << "";
        QTest::newRow("user guide, scheme") << 1251 << "guide:http://example.org/"
                                            << "";
    }
    void helpLinks()
    {
        QFETCH(int, language);
        QFETCH(QString, target);
        QFETCH(QString, opened);
        FixtureDocument doc({ simpleForm(QStringLiteral("f"), kPage, field("string", "a", 1, 1)) });
        QWidget host;
        RecordingPrompts prompts;
        TShowControler presenter(&host, language, doc.document(), &prompts);
        // openHelpLink returns true exactly when a path is expected to be opened.
        QCOMPARE(presenter.openHelpLink(target), !opened.isEmpty());
        if (opened.isEmpty()) {
            QVERIFY(prompts.opened.isEmpty());
        } else {
            // An accepted link opens exactly one file: ProgramPath, then Help/, then the expected
            // relative path.
            QCOMPARE(prompts.opened,
                QStringList(doc->store().ProgramPath() + QStringLiteral("Help/") + opened));
        }
    }
};

// Registers the class with the test registry; the moc include serves the Q_OBJECT class declared
// here.
ORVA_REGISTER_TEST(TestPresenter)
#include "tst_presenter.moc"
