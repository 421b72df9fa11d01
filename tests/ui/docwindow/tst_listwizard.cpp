/*
 * Tests the list wizard, a grid dialog over a multi-row form. It covers three things:
 * ListWizardModel's columns taken from the form's row-header file, its checked writes into the row
 * table, and TListWizard's key handling on the grid and in the cell editor. DemoScreen builds a
 * real demo document with its formula engine and a presenter showing page 1 of a form. ShownWizard
 * opens the wizard over that screen, makes it the active window and focuses its grid so the QTest
 * keys land there. Each test drives keys and then checks the form's records and sheets, the
 * presenter's page, the prompts RecordingPrompts recorded and the wizard's changed flag.
 */
#include "ui/docwindow/listwizard.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwalk.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "formula/documentformulaengine.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "ui/views/elementviews.h"
#include "ui/views/showcontroler.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"
#include "viewfixture.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace orva;
using namespace orva::test;

namespace {

// A demo document with its formulas, shown in a presenter on page 1 of `formId`.
class DemoScreen
{
public:
    // The store is built on the temporary home's path and the document on the store, so the
    // members must keep their declared order. The engine is attached before the presenter exists.
    // The form is found by id and cast, so it is null when that form is not multi-row.
    DemoScreen(const QString &type, const QString &version, const QString &formId)
        : store(home.path())
        , document(store, type, version)
        , engine(document)
    {
        document.setFormulaEngine(&engine);
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        auto *layout = new QVBoxLayout(window.get());
        auto *host = new QWidget(window.get());
        layout->addWidget(host);
        presenter = new TShowControler(host, 1251, document, &prompts);
        form = dynamic_cast<MultiRowForm *>(document.FindForm(formId));
        presenter->SetForm(form);
        presenter->ShowPage(1);
        window->show();
    }
    ~DemoScreen()
    {
        // The views go before the document they observe.
        window.reset();
    }
    // Tags are looked up on the form's first page only. The one element serves every sheet and row
    // through the sheet and row passed to GetValue and SetValue.
    BaseElement &cell(const QString &tag) const { return *form->pages().first()->FindElement(tag); }
    // Fills row `row` (sheet by the row) with an invoice number.
    void fillRow(int row)
    {
        // Rows are counted from 1 across the whole form and the sheet is derived from the row, so
        // with N rows per sheet, row N+1 lands on sheet 2. The value INV-<row> is what
        // upOnEmptyLastRow reads back.
        cell(QStringLiteral("inv_no"))
            .SetValue(form->sheetOfRow(row), row, QStringLiteral("INV-%1").arg(row));
    }
    // Counts records in the form's row table over all sheets: two full sheets give 2 ×
    // rowsPerSheet.
    int records() const { return form->rowsetTable()->recordCount(); }

    TempHome home;
    TStore store;
    TDocumentData document;
    DocumentFormulaEngine engine;
    RecordingPrompts prompts;
    // Owns the top-level window; the layout and the host widget under it are deleted with it.
    std::unique_ptr<QWidget> window;
    TShowControler *presenter = nullptr;
    MultiRowForm *form = nullptr;
};

// A wizard shown and active over a demo screen.
class ShownWizard
{
public:
    // The wizard is parented to the screen's window and bound to its presenter and form, so the
    // screen must outlive it. If activation times out, only a warning is printed and the key tests
    // that follow may fail.
    explicit ShownWizard(DemoScreen &screen, const ListWizardOptions &options = {})
        : wizard(screen.window.get(), *screen.presenter, *screen.form, options)
    {
        wizard.show();
        QApplication::setActiveWindow(&wizard);
        if (!QTest::qWaitForWindowActive(&wizard))
            qWarning("the wizard did not become active");
        wizard.grid()->setFocus();
    }
    QTableView &grid() { return *wizard.grid(); }
    // Row and column are 0-based model indexes while form rows start at 1, so model row 0 is form
    // row 1, the cell read back with GetValue(1, 1).
    void go(int row, int column) { grid().setCurrentIndex(wizard.model().index(row, column)); }
    // Gives the first column bound to an element with this tag, or -1 when none is. elementAt may
    // give null, so it is checked before its tag is read.
    int column(const QString &tag)
    {
        for (int c = 0; c < wizard.model().columnCount(); ++c) {
            if (wizard.model().elementAt(c) && wizard.model().elementAt(c)->tag() == tag)
                return c;
        }
        return -1;
    }
    TListWizard wizard;
};

// The invoice list of the d300.00 version 20 demo; its row header gives the nn, inv_no, inv_date,
// partner, amount and vat columns used throughout.
const QString kInvoices = QStringLiteral("form_300_01");

} // namespace

class TestListWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Strings load from the bundled home, so GetString yields the same texts the code under
        // test shows and prompts can be compared against them.
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }

    // Columns come from the row header and bind, in order, to the cells of the form's pages.
    void columnsFollowRowHeader_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("formId");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("editable");
        // In the first demo the titles come from language strings, in the second they are written
        // out in the row header. In both, the nn line-number column is the only one that takes no
        // input.
        QTest::addRow("language strings")
            << "d300.00"
            << "20" << kInvoices
            << QStringList { "№", GetString(800045), GetString(800046), GetString(800049),
                   GetString(800047), GetString(800048) }
            << QStringList { "nn", "inv_no", "inv_date", "partner", "amount", "vat" }
            << QStringList { "inv_no", "inv_date", "partner", "amount", "vat" };
        QTest::addRow("literal titles")
            << "d700.00"
            << "15"
            << "form_700_01"
            << QStringList { "№", "Наименование объекта", "Инвентарный номер",
                   "Стоимость на начало года", "Стоимость на конец года" }
            << QStringList { "nn", "object", "inv_no", "cost_begin", "cost_end" }
            << QStringList { "object", "inv_no", "cost_begin", "cost_end" };
    }
    // The model needs only the document, with no presenter or window.
    void columnsFollowRowHeader()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, formId);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, editable);
        TempHome home;
        TStore store(home.path());
        TDocumentData document(store, type, version);
        auto *form = dynamic_cast<MultiRowForm *>(document.FindForm(formId));
        QVERIFY(form);
        QVERIFY(CanOpenListWizard(*form));
        ListWizardModel model(*form);
        QStringList seenTitles, seenTags, seenEditable;
        for (int c = 0; c < model.columnCount(); ++c) {
            seenTitles << model.headerData(c, Qt::Horizontal).toString();
            seenTags << model.elementAt(c)->tag();
            // Row 0's flags are taken as the flags of the whole column.
            if (model.flags(model.index(0, c)) & Qt::ItemIsEditable)
                seenEditable << model.elementAt(c)->tag();
        }
        QCOMPARE(seenTitles, titles);
        QCOMPARE(seenTags, tags);
        QCOMPARE(seenEditable, editable);
        // A document opened for viewing takes no input anywhere.
        document.SetReadOnly(true);
        // The same model is queried again without being rebuilt, so it must read the read-only
        // state on each flags call.
        for (int c = 0; c < model.columnCount(); ++c)
            QVERIFY(!(model.flags(model.index(0, c)) & Qt::ItemIsEditable));
    }

    // Work cells are never columns; after the first page, neither are fixed columns, which
    // repeat a column of the first page.
    void bindingSkipsWorkAndRepeatedCells()
    {
        // Page p1 holds a fixed line-number column, a name cell and a work cell; page p2 repeats a
        // fixed column as nn2 and adds city. Three row-header columns must bind to nn, name and
        // city, skipping tmp and nn2.
        FixtureForm form = listForm(QStringLiteral("f"), QStringLiteral("p1"),
            rowsetXml(
                { cell("numeric", "nn", 10, "linenbr=\"1\" fixed-column=\"true\"", "length=\"3\""),
                    cell("string", "name", 120), cell("string", "tmp", 230, "work=\"1\"") },
                3));
        form.pages.append({ QStringLiteral("p2"),
            rowsetXml({ cell("numeric", "nn2", 10, "fixed-column=\"true\"", "length=\"3\""),
                          cell("string", "city", 120) },
                3),
            {} });
        FixtureDocument doc({ form });
        // Written after the document is built and before the model is made, because the model
        // reads the row header while it is constructed.
        writeFile(doc->store().RowHeadPath(doc->type(), doc->version(), QStringLiteral("f")),
            "<rowhead><column name=\"N\"/><column name=\"Name\"/><column name=\"City\"/>"
            "</rowhead>");
        ListWizardModel model(static_cast<MultiRowForm &>(doc.form(QStringLiteral("f"))));
        QStringList tags;
        for (int c = 0; c < model.columnCount(); ++c)
            tags << model.elementAt(c)->tag();
        QCOMPARE(tags, (QStringList { "nn", "name", "city" }));
    }

    void rowHeaderErrors_data()
    {
        QTest::addColumn<QByteArray>("content"); // none: no file
        QTest::addColumn<int>("code");
        // A missing file expects one code; a foreign root, a foreign child and XML that is not
        // well formed all expect the other.
        QTest::addRow("missing") << QByteArray() << 1723;
        QTest::addRow("other root")
            << QByteArray("<columns><column name=\"a\"/></columns>") << 1724;
        QTest::addRow("other child")
            << QByteArray("<rowhead><column name=\"a\"/><col name=\"b\"/></rowhead>") << 1724;
        QTest::addRow("not well formed") << QByteArray("<rowhead><column name=\"a\">") << 1724;
    }
    void rowHeaderErrors()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        FixtureDocument doc({ listForm(QStringLiteral("f"), QStringLiteral("p"),
            rowsetXml({ cell("string", "name", 10) }, 3)) });
        const QString path
            = doc->store().RowHeadPath(doc->type(), doc->version(), QStringLiteral("f"));
        // A null array leaves the file unwritten; an empty but non-null array would write an empty
        // file instead.
        if (!content.isNull())
            writeFile(path, content);
        auto &form = static_cast<MultiRowForm &>(doc.form(QStringLiteral("f")));
        // Constructing the model must throw. The message must start with the resource string of
        // the same code and must contain the row-header path.
        try {
            ListWizardModel model(form);
            QFAIL("the row header was accepted");
        } catch (const OrvaError &error) {
            QCOMPARE(error.code(), code);
            QVERIFY2(error.message().startsWith(GetString(code)), qPrintable(error.message()));
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }

        // The entry point shows the error and opens nothing.
        QWidget window;
        RecordingPrompts prompts;
        TShowControler presenter(&window, 1251, doc.document(), &prompts);
        // The entry point meets the same error, shows it exactly once through the prompts and
        // returns false without opening a wizard.
        QVERIFY(!OpenListWizard(&window, presenter, form));
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(prompts.shown.first().startsWith(GetString(code)));
    }

    // Without a screen, the model takes a value through the element's checks: a refused
    // value stores nothing, an accepted one lands in the row table.
    void modelChecksWhatItStores_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored"); // empty: refused
        // partner is a fixed-width number. Twelve digits are kept as typed, fewer are padded with
        // leading zeros to twelve ("5" gives eleven zeros then 5), and letters or a thirteenth
        // digit are refused.
        QTest::addRow("letters in a number") << "partner"
                                             << "12345678901A" << QString();
        // Padded as the window's field pads it.
        QTest::addRow("short fixed number") << "partner"
                                            << "5" << QStringLiteral("000000000005");
        QTest::addRow("number") << "partner"
                                << "123456789012" << QStringLiteral("123456789012");
        QTest::addRow("number too long") << "partner"
                                         << "1234567890123" << QString();
        QTest::addRow("read-only line number") << "nn"
                                               << "3" << QString();
    }
    void modelChecksWhatItStores()
    {
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        const bool accepted = !stored.isEmpty();
        TempHome home;
        TStore store(home.path());
        TDocumentData document(store, QStringLiteral("d300.00"), QStringLiteral("20"));
        auto &form = static_cast<MultiRowForm &>(*document.FindForm(kInvoices));
        ListWizardModel model(form);
        // Finds the column by tag, not by position.
        int column = 0;
        while (model.elementAt(column)->tag() != tag)
            ++column;
        // Model row 0 is the first row. An accepted write creates its record, taking the table
        // from 0 to 1 records, and a refused one leaves the table empty.
        QCOMPARE(model.setData(model.index(0, column), value), accepted);
        QCOMPARE(model.data(model.index(0, column)).toString(), stored);
        QCOMPARE(form.rowsetTable()->recordCount(), accepted ? 1 : 0);
        // Each refusal except the one on nn leaves a message in lastError. Writing the read-only
        // line number fails without one.
        QCOMPARE(model.lastError().isEmpty(), accepted || tag == QLatin1String("nn"));
    }

    void onlyMultiRowForms()
    {
        TempHome home;
        TStore store(home.path());
        TDocumentData document(store, QStringLiteral("d300.00"), QStringLiteral("20"));
        QWidget window;
        RecordingPrompts prompts;
        TShowControler presenter(&window, 1251, document, &prompts);
        Form &main = *document.FindForm(QStringLiteral("form_300_00"));
        // The main form is not multi-row. The check and the entry point both refuse it, and unlike
        // a row-header error nothing is shown.
        QVERIFY(!CanOpenListWizard(main));
        QVERIFY(!OpenListWizard(&window, presenter, main));
        QVERIFY(prompts.shown.isEmpty());
    }

    // Down on the last row adds a row only when that row has a value.
    void downOnEmptyLastRowAddsNothing_data()
    {
        QTest::addColumn<int>("filled"); // rows filled before
        QTest::addRow("empty table") << 0;
        QTest::addRow("empty row after a filled one") << -1;
    }
    void downOnEmptyLastRowAddsNothing()
    {
        QFETCH(int, filled);
        DemoScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"), kInvoices);
        // With -1, row 1 is filled and an empty row 2 appended, so the last row is empty though
        // the table is not.
        if (filled < 0) {
            screen.fillRow(1);
            screen.form->AppendRow();
        }
        const int before = screen.records();
        ShownWizard shown(screen);
        // Column 1 is inv_no; the cursor starts on the last model row in both cases.
        shown.go(shown.wizard.model().rowCount() - 1, 1);
        QTest::keyClick(&shown.grid(), Qt::Key_Down);
        // Refusing to add shows exactly one message and leaves records, sheets and the changed
        // flag as they were.
        QCOMPARE(screen.prompts.shown, QStringList { GetString(1753) });
        QCOMPARE(screen.records(), before);
        QCOMPARE(screen.form->sheetCount(), 1);
        QVERIFY(!shown.wizard.changed());
    }

    // Down on the filled last row of a full sheet adds the row on a new sheet, which the
    // presenter shows, filled with the taxpayer data.
    void downFillingSheetAddsSheet()
    {
        DemoScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"), kInvoices);
        // Filling every row of sheet 1 leaves no room, so the row Down adds has to open sheet 2.
        const int perSheet = screen.form->rowsPerSheet();
        for (int row = 1; row <= perSheet; ++row)
            screen.fillRow(row);
        QList<int> refreshed;
        ListWizardOptions options;
        // Called with the form and the new sheet's number; recording it shows it ran once, for
        // sheet 2.
        options.taxpayerRefresh = [&refreshed](Form &, int sheet) { refreshed << sheet; };
        ShownWizard shown(screen, options);
        // perSheet - 2 is the second-to-last row of sheet 1 in 0-based model rows, so the first
        // Down only moves, to perSheet - 1, the last row.
        shown.go(perSheet - 2, 1);
        QTest::keyClick(&shown.grid(), Qt::Key_Down); // not on the last row: a move
        QCOMPARE(screen.records(), perSheet);
        QCOMPARE(shown.grid().currentIndex().row(), perSheet - 1);
        QTest::keyClick(&shown.grid(), Qt::Key_Down);
        QVERIFY(screen.prompts.shown.isEmpty());
        QCOMPARE(screen.form->sheetCount(), 2);
        QCOMPARE(refreshed, QList<int> { 2 });
        QCOMPARE(screen.presenter->CurrentPage(), 2);
        // Model row perSheet is form row perSheet + 1, the first row of sheet 2, and the cursor
        // keeps its column.
        QCOMPARE(shown.grid().currentIndex().row(), perSheet);
        QCOMPARE(shown.grid().currentIndex().column(), 1);
        QVERIFY(shown.wizard.model().isRowEmpty(perSheet));
        QVERIFY(shown.wizard.changed());
        // The new sheet carries its number.
        QCOMPARE(screen.cell(QStringLiteral("sheet_no")).GetValue(2, -1), QStringLiteral("002"));
    }

    // Up on the empty last row removes it; the last sheet goes once it has neither rows nor
    // values of its own, whichever sheet the presenter shows.
    void upOnEmptyLastRow_data()
    {
        QTest::addColumn<bool>("rowOnSheet2"); // the first row of sheet 2 holds a value
        QTest::addColumn<int>("shownSheet");
        QTest::addColumn<int>("sheetsAfter");
        QTest::addRow("sheet 1 shown") << false << 1 << 1;
        QTest::addRow("sheet 2 shown") << false << 2 << 1;
        QTest::addRow("sheet with a value kept") << true << 1 << 2;
    }
    void upOnEmptyLastRow()
    {
        QFETCH(bool, rowOnSheet2);
        QFETCH(int, shownSheet);
        QFETCH(int, sheetsAfter);
        DemoScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"), kInvoices);
        const int perSheet = screen.form->rowsPerSheet();
        for (int row = 1; row <= perSheet; ++row)
            screen.fillRow(row);
        // AppendRow and AddSheet(true) bring the table to two full sheets: perSheet filled rows on
        // sheet 1 and perSheet empty ones on sheet 2.
        screen.form->AppendRow();
        screen.form->AddSheet(true); // sheet 2 with its rows, all empty
        QCOMPARE(screen.records(), 2 * perSheet);
        if (rowOnSheet2)
            screen.fillRow(perSheet + 1);
        screen.presenter->ShowPage(shownSheet);
        ShownWizard shown(screen);
        // Up is pressed perSheet times, each time on whatever is then the last row. With, say, 10
        // rows per sheet there are 20 records. Without a value the ten Ups remove rows 20 down to
        // 11 and sheet 2 goes. With row 11 filled, nine rows go and the tenth Up finds the value
        // and only moves.
        for (int i = 0; i < perSheet; ++i) {
            shown.go(shown.wizard.model().rowCount() - 1, 2);
            QTest::keyClick(&shown.grid(), Qt::Key_Up);
        }
        QVERIFY(screen.prompts.shown.isEmpty());
        QCOMPARE(screen.form->sheetCount(), sheetsAfter);
        QCOMPARE(screen.records(), rowOnSheet2 ? perSheet + 1 : perSheet);
        // Sheet 1 keeps every row it had.
        for (int row = 1; row <= perSheet; ++row)
            QCOMPARE(screen.cell(QStringLiteral("inv_no")).GetValue(1, row),
                QStringLiteral("INV-%1").arg(row));
        // The presenter shows a sheet that exists, with its views.
        QVERIFY(screen.presenter->CurrentPage() <= screen.form->sheetCount());
        QVERIFY(!screen.presenter->views().isEmpty());
        // The Up that found a value moved up as usual.
        QCOMPARE(shown.grid().currentIndex().row(),
            shown.wizard.model().rowCount() - (rowOnSheet2 ? 2 : 1));
    }

    // A document opened for viewing keeps its rows: Down and Up on the last row only move.
    void readOnlyDocumentKeepsItsRows()
    {
        DemoScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"), kInvoices);
        screen.fillRow(1);
        screen.fillRow(2);
        screen.form->AppendRow();
        screen.document.SetReadOnly(true);
        ShownWizard shown(screen);
        // Model row 2 is the appended empty row, the kind Up removes in an editable document.
        shown.go(2, 1);
        QTest::keyClick(&shown.grid(), Qt::Key_Up);
        QCOMPARE(screen.records(), 3);
        QCOMPARE(shown.grid().currentIndex().row(), 1);
        shown.go(2, 1);
        // A value is put straight into the last row, so Down meets the case that adds a row when
        // the document is editable.
        screen.cell(QStringLiteral("inv_no")).SetValue(1, 3, QStringLiteral("X"));
        QTest::keyClick(&shown.grid(), Qt::Key_Down);
        QCOMPARE(screen.records(), 3);
        QCOMPARE(screen.form->sheetCount(), 1);
        QVERIFY(screen.prompts.shown.isEmpty());
        QVERIFY(!shown.wizard.changed());
    }

    // A key typed on a cell goes into the element's own view as input: its key filter
    // decides, and Enter runs its checks before anything is stored.
    void typedKeyGoesThroughTheView_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("stored");
        // The first key goes to the grid and must open the element's view as editor; the remaining
        // keys are typed into it. A key the view's filter refuses leaves nothing to store, so
        // changed stays false.
        QTest::addRow("letter in a number") << "partner"
                                            << "A"
                                            << "";
        QTest::addRow("digit in a number") << "partner"
                                           << "5"
                                           << "000000000005";
        QTest::addRow("letter in an amount") << "amount"
                                             << "A"
                                             << "";
        QTest::addRow("digits in an amount") << "amount"
                                             << "12"
                                             << "12";
        QTest::addRow("letters upper-cased") << "inv_no"
                                             << "ab"
                                             << "AB";
        QTest::addRow("date typed") << "inv_date"
                                    << "01022024"
                                    << "01.02.2024";
    }
    void typedKeyGoesThroughTheView()
    {
        QFETCH(QString, tag);
        QFETCH(QString, keys);
        QFETCH(QString, stored);
        DemoScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"), kInvoices);
        ShownWizard shown(screen);
        shown.go(0, shown.column(tag));
        // The first key is sent as a Latin-1 character, so every row must start with one.
        QTest::keyClick(&shown.grid(), keys.at(0).toLatin1());
        QVERIFY(shown.wizard.editor());
        QWidget *editor = &shown.wizard.editor()->widget();
        QVERIFY(editor->hasFocus());
        if (keys.size() > 1)
            QTest::keyClicks(editor, keys.mid(1));
        // Return runs the view's checks and stores. The editor is then gone, and the value is read
        // back from form row 1 on sheet 1 and from model cell (0, column).
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!shown.wizard.editor());
        QCOMPARE(screen.cell(tag).GetValue(1, 1), stored);
        QCOMPARE(shown.wizard.model().data(shown.wizard.model().index(0, shown.column(tag))),
            QVariant(stored));
        QCOMPARE(shown.wizard.changed(), !stored.isEmpty());
        QVERIFY(screen.prompts.shown.isEmpty());
    }

    // A value the view's checks refuse keeps the editor open, and the wizard cannot close
    // until the editor is closed; Escape closes it without storing.
    void editorMustBeClosedFirst()
    {
        DemoScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"), kInvoices);
        ShownWizard shown(screen);
        shown.go(0, shown.column(QStringLiteral("inv_date")));
        QTest::keyClick(&shown.grid(), Qt::Key_F2);
        QVERIFY(shown.wizard.editor());
        // Following the day.month.year layout the date row shows (01022024 becomes 01.02.2024),
        // this is day 31 of month 13, so the check refuses it and keeps the editor open.
        QTest::keyClicks(&shown.wizard.editor()->widget(), QStringLiteral("31132024"));
        QTest::keyClick(&shown.wizard.editor()->widget(), Qt::Key_Return);
        QCOMPARE(screen.prompts.shown.size(), 1); // the date check's refusal
        QVERIFY(shown.wizard.editor());

        // Closing is refused while the editor is open: the wizard stays visible and a second
        // prompt, the resource string 1725, is recorded.
        shown.wizard.close();
        QVERIFY(shown.wizard.isVisible());
        QCOMPARE(screen.prompts.shown.size(), 2);
        QCOMPARE(screen.prompts.shown.last(), GetString(1725));

        // Escape drops the typed text, so the cell stays empty and the next close goes through.
        QTest::keyClick(&shown.wizard.editor()->widget(), Qt::Key_Escape);
        QVERIFY(!shown.wizard.editor());
        QVERIFY(screen.cell(QStringLiteral("inv_date")).GetValue(1, 1).isEmpty());
        shown.wizard.close();
        QVERIFY(!shown.wizard.isVisible());
    }

    // Enter moves to the next column, from the last column to the next row, and on the last
    // cell of the last row adds a row. Read-only cells open no editor.
    void enterMovesOn()
    {
        DemoScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"), kInvoices);
        ShownWizard shown(screen);
        const int last = shown.wizard.model().columnCount() - 1;
        shown.go(0, 0); // the line number
        QTest::keyClick(&shown.grid(), Qt::Key_Return);
        QVERIFY(!shown.wizard.editor());
        shown.go(0, 1);
        // Return opens the editor on an editable cell; the second Return stores x1 and moves to
        // column 2 of the same row.
        QTest::keyClick(&shown.grid(), Qt::Key_Return);
        QTest::keyClicks(&shown.wizard.editor()->widget(), QStringLiteral("x1"));
        QTest::keyClick(&shown.wizard.editor()->widget(), Qt::Key_Return);
        QCOMPARE(shown.grid().currentIndex(), shown.wizard.model().index(0, 2));
        shown.go(0, last);
        // A typed key opens the editor with that key. On the last cell of the last row, Return
        // stores it, adds a record (2 in all) and moves to row 1 in the same column.
        QTest::keyClicks(&shown.grid(), QStringLiteral("7"));
        QTest::keyClick(&shown.wizard.editor()->widget(), Qt::Key_Return);
        QCOMPARE(screen.records(), 2);
        QCOMPARE(shown.grid().currentIndex(), shown.wizard.model().index(1, last));
        QVERIFY(screen.prompts.shown.isEmpty());
        // The line number of the filled row was set by the form.
        QCOMPARE(screen.cell(QStringLiteral("nn")).GetValue(1, 1), QStringLiteral("1"));
    }

    // Whatever the wizard changes marks the document modified; a refused key does not.
    void wizardChangesMarkTheDocument_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("modified");
        QTest::addRow("value typed") << "type 5" << true;
        QTest::addRow("key refused") << "type A" << false;
        QTest::addRow("row added") << "down" << true;
        QTest::addRow("row removed") << "up" << true;
    }
    void wizardChangesMarkTheDocument()
    {
        QFETCH(QString, action);
        QFETCH(bool, modified);
        DemoScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"), kInvoices);
        // Row 1 is filled and an empty row 2 appended. For "down", row 2 is filled too, so Down on
        // it adds a row, while Up on the empty row 2 removes it.
        screen.fillRow(1);
        screen.form->AppendRow();
        if (action == QLatin1String("down"))
            screen.fillRow(2);
        // Cleared after the setup so that only the wizard's own action can set the flag.
        screen.document.clearModified();
        ShownWizard shown(screen);
        shown.go(1, shown.column(QStringLiteral("partner")));
        if (action.startsWith(QLatin1String("type "))) {
            // The key is the last character of the action: 5 is accepted in partner, A is refused
            // by its filter, so Return stores nothing.
            QTest::keyClick(&shown.grid(), action.back().toLatin1());
            QTest::keyClick(&shown.wizard.editor()->widget(), Qt::Key_Return);
        } else {
            QTest::keyClick(
                &shown.grid(), action == QLatin1String("up") ? Qt::Key_Up : Qt::Key_Down);
        }
        QVERIFY(screen.prompts.shown.isEmpty());
        QCOMPARE(screen.document.isModified(), modified);
        QCOMPARE(shown.wizard.changed(), modified);
    }

    // The whole path from the document window's command: the value typed in the wizard is in
    // the document when it closes, and the answer says something changed.
    void editedValueReachesTheDocument()
    {
        DemoScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"), kInvoices);
        bool typed = false;
        // OpenListWizard is expected to return only after the wizard closes, so the typing is
        // queued on a zero timer that fires while the wizard is the active modal widget.
        QTimer::singleShot(0, [&typed]() {
            auto *wizard = qobject_cast<TListWizard *>(QApplication::activeModalWidget());
            // If no wizard is the active modal widget, nothing is typed and the check of typed
            // fails.
            if (!wizard)
                return;
            QApplication::setActiveWindow(wizard);
            wizard->grid()->setCurrentIndex(wizard->model().index(0, 1));
            // 'n' opens the editor and -17 follows. inv_no upper-cases letters, so the stored
            // value is N-17.
            QTest::keyClick(wizard->grid(), 'n');
            QTest::keyClicks(&wizard->editor()->widget(), QStringLiteral("-17"));
            QTest::keyClick(&wizard->editor()->widget(), Qt::Key_Return);
            typed = true;
            wizard->close();
        });
        QVERIFY(OpenListWizard(screen.window.get(), *screen.presenter, *screen.form));
        QVERIFY(typed);
        // Expected among the document's values with the form, its first page, inv_no, 1 and 1 for
        // sheet and row, and N-17.
        const DocumentFileValue expected { kInvoices, QStringLiteral("page_300_01_01"),
            QStringLiteral("inv_no"), 1, 1, QStringLiteral("N-17") };
        QVERIFY(documentFileValues(screen.document).contains(expected));
    }
};

ORVA_REGISTER_TEST(TestListWizard)
#include "tst_listwizard.moc"
