/*
 * Builds documents from repositories written into a temporary home and checks what TDocumentData
 * makes of them. It covers which form kind each type and servertype pair in formlist.xml yields,
 * how form and cell columns are numbered across pages, and which broken page descriptions stop
 * construction with which code, message and file. It also covers how rewritten page files are read
 * again, and how page attributes, localised names and appendix checkboxes come out. Each test
 * writes a fixture with writeDocument, opens a TStore on the home and constructs TDocumentData
 * from it. Construction then either succeeds and is inspected, or throws TDocError or TStoreError.
 */
#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "document/textelement.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"

#include "docfixture.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Folder of the fixture files, fixed when the tests are built through the ORVA_TEST_FIXTURES
// macro; brokenPage reads its page bodies from the broken subfolder under it.
const QString kFixtures = QStringLiteral(ORVA_TEST_FIXTURES);

// The element tags of every page, with their columns, for comparing two builds.
QStringList layoutOf(const TDocumentData &document)
{
    // Each page contributes its code and row count, then its form elements, then its cells
    // prefixed with "cell ", so a form element and a cell with the same tag and column stay
    // distinct and a change in rows also changes the list.
    QStringList layout;
    for (const Form *form : document.forms()) {
        for (const Page *page : form->pages()) {
            layout << page->code() + QStringLiteral(" rows ") + QString::number(page->rowsCount());
            for (const BaseElement *element : page->formElements())
                layout << element->tag() + QLatin1Char(':') + QString::number(element->column());
            for (const BaseElement *element : page->cellElements())
                layout << QStringLiteral("cell ") + element->tag() + QLatin1Char(':')
                        + QString::number(element->column());
        }
    }
    return layout;
}

} // namespace

// Building documents from the repository: form kinds, the page grammar, column numbering,
// and broken page descriptions that must stop construction with their code and file.
class TestStructure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every test of the class: resource strings are taken from the bundled home
    // and language 1251 is selected, so texts looked up by id, as in localisedNames, resolve from
    // that folder.
    void initTestCase()
    {
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }

    // Each row pairs the type and servertype written for the form with the kind expected: a list
    // form becomes MultiSheet only with servertype multilist, while list or an empty servertype
    // gives MultiRow, and type table is refused.
    void formKinds_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("servertype");
        QTest::addColumn<int>("kind"); // -1: construction fails with 10001
        QTest::newRow("simple") << QByteArray("simple") << QByteArray() << int(FormKind::Simple);
        QTest::newRow("list, multilist")
            << QByteArray("list") << QByteArray("multilist") << int(FormKind::MultiSheet);
        QTest::newRow("list, list")
            << QByteArray("list") << QByteArray("list") << int(FormKind::MultiRow);
        QTest::newRow("list, no servertype")
            << QByteArray("list") << QByteArray() << int(FormKind::MultiRow);
        QTest::newRow("table") << QByteArray("table") << QByteArray() << -1;
    }
    void formKinds()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, servertype);
        QFETCH(int, kind);
        TempHome home;
        FixtureForm form;
        form.id = QStringLiteral("form_1");
        form.type = type;
        form.servertype = servertype;
        // One page with a form element and a two-row rowset, so every kind is built from both
        // form-level and row-level elements.
        form.pages.append({ QStringLiteral("page_1"),
            element("string", "a") + rowset({ element("string", "c") }, 2), {} });
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), { form });
        TStore store(home.path());
        // Rows with a negative kind expect construction to throw; the message must start with the
        // fixed text and name formlist.xml, the file that holds the form type.
        if (kind < 0) {
            try {
                TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
                QFAIL("a form of an unknown type was built");
            } catch (const TDocError &error) {
                QCOMPARE(error.docCode(), DocErrorCode::UnknownFormType);
                QVERIFY(error.message().startsWith(QStringLiteral(
                    "Нарушена структура описания документа! Неизвестный тип формы!")));
                QVERIFY2(error.message().contains(QStringLiteral("formlist.xml")),
                    qPrintable(error.message()));
            }
            return;
        }
        // The kind is compared as an int so that the data table can hold -1 beside the real
        // FormKind values.
        TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
        QCOMPARE(document.forms().size(), 1);
        QCOMPARE(int(document.forms().first()->kind()), kind);
    }

    void newMultiRowForm()
    {
        // A new form from multiRowForm with three rows per sheet starts with one sheet, an empty
        // rowset table and one form record, and that record already holds values: sheet_no reads
        // 001 and hdr reads H.
        TempHome home;
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"),
            { multiRowForm(QStringLiteral("form_r"), QStringLiteral("page_r"), 3, false) });
        TStore store(home.path());
        TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
        auto *form = dynamic_cast<MultiRowForm *>(document.FindForm(QStringLiteral("form_r")));
        QVERIFY(form);
        QCOMPARE(form->sheetCount(), 1);
        QCOMPARE(form->rowsPerSheet(), 3);
        QCOMPARE(form->rowsetTable()->recordCount(), 0);
        QCOMPARE(form->formTable()->recordCount(), 1);
        QCOMPARE(document.FindElement(QStringLiteral("page_r"), QStringLiteral("sheet_no"))
                     ->GetValue(1, -1),
            QStringLiteral("001"));
        QCOMPARE(
            document.FindElement(QStringLiteral("page_r"), QStringLiteral("hdr"))->GetValue(1, -1),
            QStringLiteral("H"));
    }

    // Form-level columns run across the pages of a form; the cells of a page follow the cells
    // of the pages before it.
    void columnNumbering()
    {
        // page_1 comes from multiRowForm with two rows; page_2 adds form element b1, a two-row
        // rowset of c1 and c2, then form element b2, so its row count matches page_1.
        TempHome home;
        FixtureForm form
            = multiRowForm(QStringLiteral("form_r"), QStringLiteral("page_1"), 2, false);
        form.pages.append({ QStringLiteral("page_2"),
            element("string", "b1")
                + rowset({ element("string", "c1"), element("string", "c2") }, 2)
                + element("string", "b2"),
            {} });
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), { form });
        TStore store(home.path());
        TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
        // Worked numbering: page_1 has sheet_no and hdr at form columns 1 and 2 and cells nn,
        // name, amount at 1 to 3; page_2 continues form columns with b1 at 3 and b2 at 4, and
        // cells with c1 at 4 and c2 at 5.
        QCOMPARE(layoutOf(document),
            QStringList({ "page_1 rows 2", "sheet_no:1", "hdr:2", "cell nn:1", "cell name:2",
                "cell amount:3", "page_2 rows 2", "b1:3", "b2:4", "cell c1:4", "cell c2:5" }));
        const Page *page2 = document.FindPage(QStringLiteral("page_2"));
        // Only b1 stands before the rowset in page_2; b2 after it still counts as a form element
        // but not as one before the rowset.
        QCOMPARE(page2->formElementsBeforeRowset(), 1);
        // Five cell columns in all across both pages, so the shared rowset table of the form has 5
        // columns.
        QCOMPARE(document.FindForm(QStringLiteral("form_r"))->rowsetTable()->columnCount(), 5);
    }

    // Comments, processing instructions and blank text around elements change nothing.
    void commentsInStructure()
    {
        const QByteArray body = element("string", "a") + rowset({ element("string", "c") }, 2);
        // The commented variant adds a comment and a processing instruction before the first
        // element, a comment before the rowset, and a comment at the start of every row.
        const QByteArray commented = "  <!-- header -->\n  <?note x?>\n" + element("string", "a")
            + "  <!-- rows -->\n"
            + rowset({ element("string", "c") }, 2).replace("<row>", "<row><!-- r -->");
        QStringList layouts;
        // Each variant gets its own home and store, so the second build cannot reuse anything from
        // the first.
        for (const QByteArray &text : { body, commented }) {
            TempHome home;
            FixtureForm form;
            form.id = QStringLiteral("form_r");
            form.type = "list";
            form.pages.append({ QStringLiteral("page_1"), text, {} });
            writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), { form });
            TStore store(home.path());
            TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
            layouts << layoutOf(document).join(QLatin1Char(','));
        }
        // Layouts are joined into single strings so a mismatch prints both in full.
        QCOMPARE(layouts.at(1), layouts.at(0));
    }

    // Each row names a fixture from the broken folder, whether it replaces text.xml rather than
    // structure.xml, the expected code and the start of the message. Codes seen here: 10002 for
    // element grammar faults, 10005 for missing or wrong lengths, 10006 for a missing check tag,
    // 10003 for text.xml faults and 0 for a lookup element without its source.
    void brokenPage_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("textFile");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Several grammar faults share only this prefix, so for them only the prefix is checked.
        const QString broken = QStringLiteral("Нарушена структура документа!");
        QTest::newRow("unknown element type")
            << "unknown-type.xml" << false << 10002
            << "Нарушена структура документа! Неизвестный тип элемента!";
        QTest::newRow("no check child")
            << "missing-check.xml" << false << 10006
            << "Нарушена структура репозитория!\rОтсутствует тег <check> на странице page_1";
        QTest::newRow("no length")
            << "missing-length.xml" << false << 10005
            << "Ошибка в структуре репозитория!\rНе указана длина элемента: page_1.count";
        // Lengths are checked per element type: 33 digits is refused for numeric and currency
        // elements, and length 2 for a check element.
        QTest::newRow("numeric of 33 digits") << "numeric-too-long.xml" << false << 10005
                                              << "Ошибка в структуре репозитория!\rУказана "
                                                 "некорректная длина элемента: page_1.account";
        QTest::newRow("check of length 2")
            << "check-length-two.xml" << false << 10005
            << "Ошибка в структуре репозитория!\rУказана некорректная длина элемента: page_1.agree";
        QTest::newRow("currency of 33 digits")
            << "currency-too-long.xml" << false << 10005
            << "Ошибка в структуре репозитория!\rУказана некорректная длина элемента: page_1.sum";
        QTest::newRow("show position not a number")
            << "show-not-integer.xml" << false << 10002 << broken;
        QTest::newRow("no show child") << "missing-show.xml" << false << 10002 << broken;
        QTest::newRow("rowset without rows")
            << "rowset-without-rows.xml" << false << 10002 << broken;
        QTest::newRow("two rowsets") << "two-rowsets.xml" << false << 10002 << broken;
        QTest::newRow("row with an extra cell")
            << "row-with-extra-cell.xml" << false << 10002 << broken;
        // With code 0 the message is not required to name the page file; see the check at the end
        // of brokenPage.
        QTest::newRow("lookup without source")
            << "lookup-without-source.xml" << false << 0
            << "Для элемента выбора из справочника не указан справочник или ключевое поле.";
        QTest::newRow("text.xml not well-formed") << "text-not-well-formed.xml" << true << 10003
                                                  << "Ошибка при подгрузке файла text.xml!";
        QTest::newRow("text.xml unknown shape")
            << "text-unknown-kind.xml" << true << 10003 << "Ошибка при подгрузке файла text.xml!";
    }
    void brokenPage()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, textFile);
        QFETCH(int, code);
        QFETCH(QString, message);
        TempHome home;
        const QByteArray content = readFile(kFixtures + QStringLiteral("/broken/") + fixture);
        FixtureForm form;
        form.id = QStringLiteral("form_r");
        form.type = "list";
        // For a text.xml fixture the structure is a single valid string element so that only
        // text.xml is at fault; otherwise the fixture is the structure and text.xml gets no
        // content.
        form.pages.append({ QStringLiteral("page_1"), textFile ? element("string", "a") : content,
            textFile ? content : QByteArray() });
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), { form });
        TStore store(home.path());
        try {
            TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
            QFAIL("a broken page was built");
        } catch (const TDocError &error) {
            QCOMPARE(int(error.docCode()), code);
            QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
            // Any nonzero code must name the offending file as page folder plus file name, so the
            // message leads to the file to repair.
            const QString file = textFile ? QStringLiteral("page_1/text.xml")
                                          : QStringLiteral("page_1/structure.xml");
            if (code != 0)
                QVERIFY2(error.message().contains(file), qPrintable(error.message()));
        }
    }

    // Pages of one multi-row form share their rows, so they must have as many.
    void pagesWithDifferentRowCounts()
    {
        // page_1 has 3 rows and page_2 a rowset of 4; construction fails with the
        // UnknownElementType code and the message names page_2.
        TempHome home;
        FixtureForm form
            = multiRowForm(QStringLiteral("form_r"), QStringLiteral("page_1"), 3, false);
        form.pages.append({ QStringLiteral("page_2"), rowset({ element("string", "c1") }, 4), {} });
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), { form });
        TStore store(home.path());
        try {
            TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
            QFAIL("pages of different row counts were accepted");
        } catch (const TDocError &error) {
            QCOMPARE(error.docCode(), DocErrorCode::UnknownElementType);
            QVERIFY2(
                error.message().contains(QStringLiteral("page_2")), qPrintable(error.message()));
        }
    }

    void missingStructureFile()
    {
        // Deleting page_1/structure.xml makes construction fail with TStoreError; the path shows
        // the layout Repository, then type.version, then form, then page.
        TempHome home;
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"),
            { multiRowForm(QStringLiteral("form_r"), QStringLiteral("page_1"), 3, false) });
        QVERIFY(QFile::remove(
            home.filePath(QStringLiteral("Repository/t100.00.1/form_r/page_1/structure.xml"))));
        TStore store(home.path());
        QVERIFY_THROWS_EXCEPTION(
            TStoreError, TDocumentData(store, QStringLiteral("t100.00"), QStringLiteral("1")));
    }

    // Page files are parsed once while they stay the same: a page file rewritten between two
    // openings, even to the same size, is read anew, and a damaged one fails every opening.
    void pageFileRewrittenBetweenOpenings()
    {
        TempHome home;
        FixtureForm form;
        form.id = QStringLiteral("form_s");
        form.pages.append({ QStringLiteral("page_1"), element("string", "aa"), {} });
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), { form });
        const QString path
            = home.filePath(QStringLiteral("Repository/t100.00.1/form_s/page_1/structure.xml"));
        TStore store(home.path());
        // Every call builds a fresh TDocumentData on the same store, so anything the store keeps
        // between openings is what decides the result.
        const auto open = [&] {
            return layoutOf(TDocumentData(store, QStringLiteral("t100.00"), QStringLiteral("1")));
        };
        const auto rewrite = [&](const QByteArray &from, const QByteArray &to) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray text = file.readAll();
            file.close();
            QVERIFY(text.contains(from));
            text.replace(from, to);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(text), text.size());
        };
        // Layout lines read tag:column and are joined with spaces, so " aa:" matches the element
        // and not the page line.
        QVERIFY(open().join(u' ').contains(QStringLiteral(" aa:")));
        // aa and bb have the same length, so the file keeps its size and the new tag must still be
        // picked up.
        rewrite("\"aa\"", "\"bb\"");
        const QString renamed = open().join(u' ');
        QVERIFY2(renamed.contains(QStringLiteral(" bb:")), qPrintable(renamed));
        QVERIFY(!renamed.contains(QStringLiteral(" aa:")));
        // A stray "<" inside the root start tag makes the file unparseable; opening twice shows
        // the failed parse is not kept as a good result and the second opening fails as well.
        rewrite("<structure", "<structure <");
        for (int i = 0; i < 2; ++i)
            QVERIFY_THROWS_EXCEPTION(TStoreError, open());
    }

    // Page attributes, display positions of rows, work rows and texts.
    void pageAttributes()
    {
        TempHome home;
        FixtureForm form;
        form.id = QStringLiteral("form_r");
        form.type = "list";
        QByteArray rows = rowset({ element("string", "c") }, 3);
        // QByteArray::replace changes every match, but only the row whose cell shows at top 40,
        // the third of three, matches; it and its cell become work rows, so firstWorkRow is 3 and
        // the third display position is flagged work.
        rows.replace("    <row>\n      <element tag=\"c\"><show left=\"10\" top=\"40\"",
            "    <row work=\"1\">\n      <element tag=\"c\" work=\"1\"><show left=\"10\" "
            "top=\"40\"");
        // pageCount="7" on element a comes back as "a=7" in pageCountList. In text.xml the
        // background element's width and height become the page background size, and the text
        // element's style bi reads as bold and italic, its colour $000000FF as 0xFF.
        form.pages.append(
            { QStringLiteral("page_1"), element("string", "a", "pageCount=\"7\"") + rows,
                "<?xml version=\"1.0\"?>\n<text>\n"
                "  <element type=\"background\" left=\"0\" top=\"0\" width=\"794\" height=\"1123\" "
                "brushcolor=\"clWhite\"/>\n"
                "  <element type=\"text\" left=\"5\" top=\"6\" fontcolor=\"$000000FF\" "
                "fontstyle=\"bi\">Итого</element>\n"
                "</text>\n" });
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), { form });
        TStore store(home.path());
        TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
        const Page *page = document.FindPage(QStringLiteral("page_1"));
        QCOMPARE(page->pageCountList(), QStringList { QStringLiteral("a=7") });
        QCOMPARE(page->firstWorkRow(), 3);
        QCOMPARE(page->backgroundWidth(), 794);
        QCOMPARE(page->backgroundHeight(), 1123);
        const BaseElement *cell = page->FindElement(QStringLiteral("c"), true);
        QCOMPARE(cell->displayPositions().size(), 3);
        QCOMPARE(cell->displayPositions().at(1).top, 20);
        QVERIFY(cell->displayPositions().at(2).work);
        // Both text.xml elements, the background included, are text elements, so the label sits at
        // index 1.
        QCOMPARE(int(page->textElements().size()), 2);
        const TextElement &text = *page->textElements().at(1);
        QCOMPARE(text.text(), QStringLiteral("Итого"));
        QVERIFY(text.bold() && text.italic());
        QCOMPARE(*text.fontColour(), 0xFFu);
    }

    // On a multilingual page names that are string ids show their text; line labels and
    // texts stay as written.
    void localisedNames_data()
    {
        // Only 800045 resolves to a text; one digit, a leading zero pair, a dotted line label,
        // Cyrillic text and the unknown id 799999 are shown as written.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("string id") << QByteArray("800045") << "Номер счёта-фактуры";
        QTest::newRow("one digit") << QByteArray("1") << "1";
        QTest::newRow("zero and digit") << QByteArray("05") << "05";
        QTest::newRow("line label") << QByteArray("100.1") << "100.1";
        QTest::newRow("Cyrillic text") << QByteArray("Сумма") << "Сумма";
        QTest::newRow("unknown id") << QByteArray("799999") << "799999";
    }
    void localisedNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        TempHome home;
        FixtureForm form;
        form.id = QStringLiteral("form_1");
        QByteArray body = element("string", "a");
        // The name attribute that element() writes is swapped for the row's name.
        body.replace("name=\"a\"", "name=\"" + name + "\"");
        // The text.xml label 1800001 is also an id and always shows as the declaration title,
        // whatever name element a gets.
        form.pages.append({ QStringLiteral("page_1"), body,
            "<?xml version=\"1.0\"?>\n<text><element type=\"text\" left=\"1\" top=\"1\" "
            "fontsize=\"8\">1800001</element></text>\n" });
        // Unlike the other tests, writeDocument gets a final true here; the id lookups checked
        // below depend on it.
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), { form }, true);
        TStore store(home.path());
        TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
        QCOMPARE(
            document.FindElement(QStringLiteral("page_1"), QStringLiteral("a"))->name(), shown);
        QCOMPARE(document.FindPage(QStringLiteral("page_1"))->textElements().front()->text(),
            QStringLiteral("Декларация по налогу на добавленную стоимость (форма 300.00)"));
    }

    // The appendix checkbox names an element of another form; a reference to nothing reads "0".
    void checkboxValue()
    {
        TempHome home;
        FixtureForm main;
        main.id = QStringLiteral("form_m");
        // The main form has an app-check element of length 1, which form_x's checkbox will point
        // to.
        main.pages.append(
            { QStringLiteral("page_m"), element("app-check", "app", {}, "length=\"1\""), {} });
        FixtureForm appendix
            = multiRowForm(QStringLiteral("form_x"), QStringLiteral("page_x"), 2, false);
        FixtureForm orphan
            = multiRowForm(QStringLiteral("form_o"), QStringLiteral("page_o"), 2, false);
        writeDocument(home.path(), QStringLiteral("t100.00"), QStringLiteral("1"),
            { main, appendix, orphan });
        // writeDocument leaves each form's checkbox attribute empty; formlist.xml is patched so
        // form_x points at page_m.app and form_o at page_m.gone, an element that does not exist.
        const QString list = home.filePath(QStringLiteral("Repository/t100.00.1/formlist.xml"));
        QByteArray xml = readFile(list);
        xml.replace("name=\"form_x\" checkbox=\"\"", "name=\"form_x\" checkbox=\"page_m.app\"");
        xml.replace("name=\"form_o\" checkbox=\"\"", "name=\"form_o\" checkbox=\"page_m.gone\"");
        writeFile(list, xml);
        TStore store(home.path());
        TDocumentData document(store, QStringLiteral("t100.00"), QStringLiteral("1"));
        // Before anything is set the referenced element reads "0"; after it is set to "1" through
        // page_m, form_x reads "1", while form_o, whose reference finds nothing, stays "0".
        QCOMPARE(
            document.FindForm(QStringLiteral("form_x"))->GetCheckboxValue(), QStringLiteral("0"));
        document.FindElement(QStringLiteral("page_m"), QStringLiteral("app"))
            ->SetValue(1, -1, QStringLiteral("1"));
        QCOMPARE(
            document.FindForm(QStringLiteral("form_x"))->GetCheckboxValue(), QStringLiteral("1"));
        QCOMPARE(
            document.FindForm(QStringLiteral("form_o"))->GetCheckboxValue(), QStringLiteral("0"));
    }
};

// The moc include below is needed because a Q_OBJECT class is declared in this source file.
ORVA_REGISTER_TEST(TestStructure)
#include "tst_structure.moc"
