// The script commands one by one, on small trees: each positional command at the first
// position, at the count, one past it and with a name nobody bears.

#include "foundation/orvaerror.h"
#include "foundation/xml/xmldocument.h"
#include "legacy/conversioncommands.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;

namespace {

enum class Level { Document, Form, Page };

std::unique_ptr<XMLNode> parse(const QByteArray &text)
{
    XMLDocument document;
    document.SetTextMode(XMLTextMode::Exact);
    document.LoadFromBuffer(text);
    return document.TakeRoot();
}

QString compact(const XMLNode &node)
{
    QByteArray out;
    node.WriteTo(out, 0, false, XMLTextMode::Exact);
    return QString::fromUtf8(out).remove(QStringLiteral("\r\n"));
}

// The tree after the command, or "!" + the message of its failure.
QString run(Level level, const QByteArray &tree, const QByteArray &command)
{
    const std::unique_ptr<XMLNode> node = parse(tree);
    const std::unique_ptr<XMLNode> script = parse(command);
    try {
        bool known = false;
        switch (level) {
        case Level::Document: known = convert::runDocumentCommand(*node, *script); break;
        case Level::Form: known = convert::runFormCommand(*node, *script); break;
        case Level::Page: known = convert::runPageCommand(*node, *script); break;
        }
        if (!known)
            return QStringLiteral("?unknown");
    } catch (const OrvaError &error) {
        return QLatin1Char('!') + error.message();
    }
    return compact(*node);
}

void check(Level level)
{
    QFETCH(QByteArray, tree);
    QFETCH(QByteArray, command);
    QFETCH(QString, expected);
    const QString result = run(level, tree, command);
    if (expected.startsWith(QLatin1Char('?')))
        QCOMPARE(result, expected);
    else if (expected.startsWith(QLatin1Char('!')))
        QVERIFY2(result.startsWith(expected), qPrintable(result));
    else
        QCOMPARE(result, compact(*parse(expected.toUtf8())));
}

void columns()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("expected");
}

const QByteArray kPage = "<p><a>1</a><b>2</b><c>3</c></p>";
const QByteArray kRows = "<p><h/><rowset><row><x>1</x><y>2</y></row><row><x>3</x><y>4</y></row>"
                         "<row><x>5</x><y>6</y></row></rowset></p>";
const QByteArray kForms = "<document><f1/><f2/><f3/></document>";
const QByteArray kSheets = "<document><f1/><fl><sheet><p1><rowset><row><a>1</a></row><row><a>2</a>"
                           "</row></rowset><z>9</z></p1></sheet><sheet><p1><rowset><row><a>3</a></row>"
                           "</rowset></p1></sheet></fl></document>";
const QByteArray kPages = "<form><p1><a>1</a><b>2</b></p1><p2><c>3</c></p2></form>";

} // namespace

class TestConversionCommands : public QObject
{
    Q_OBJECT

private slots:
    void pageElements_data()
    {
        columns();
        // add_element: 0-based insertion index.
        QTest::newRow("add_element at 0") << kPage << QByteArray("<add_element><item number=\"0\" tag=\"n\" value=\" v \"/></add_element>")
                                          << "<p><n> v </n><a>1</a><b>2</b><c>3</c></p>";
        QTest::newRow("add_element at count") << kPage << QByteArray("<add_element><item number=\"3\" tag=\"n\"/></add_element>")
                                              << "<p><a>1</a><b>2</b><c>3</c><n/></p>";
        QTest::newRow("add_element past count") << kPage << QByteArray("<add_element><item number=\"4\" tag=\"n\"/></add_element>")
                                                << "!При add_element позиция number=4 вне пределов 0..3";
        QTest::newRow("add_element after unknown tag") << kPage << QByteArray("<add_element><item after_tag=\"zz\" tag=\"n\"/></add_element>")
                                                       << "<p><n/><a>1</a><b>2</b><c>3</c></p>";
        QTest::newRow("add_element after tag") << kPage << QByteArray("<add_element><item after_tag=\"b\" tag=\"n\" value=\"0\"/></add_element>")
                                               << "<p><a>1</a><b>2</b><n>0</n><c>3</c></p>";
        QTest::newRow("add_element without position") << kPage << QByteArray("<add_element><item tag=\"n\"/></add_element>")
                                                      << "!При add_element в документе не найден тег";
        QTest::newRow("add_element empty tag") << kPage << QByteArray("<add_element><item number=\"0\" tag=\"\"/></add_element>")
                                               << "!При add_element атрибут tag должен иметь значение";
        QTest::newRow("add_element malformed tag") << kPage << QByteArray("<add_element><item number=\"0\" tag=\"1 x\"/></add_element>")
                                                   << "!При add_element недопустимое имя";
        // delete_element: 1-based position.
        QTest::newRow("delete_element first") << kPage << QByteArray("<delete_element><item number=\"1\"/></delete_element>")
                                              << "<p><b>2</b><c>3</c></p>";
        QTest::newRow("delete_element at count") << kPage << QByteArray("<delete_element><item number=\"3\"/></delete_element>")
                                                 << "<p><a>1</a><b>2</b></p>";
        QTest::newRow("delete_element past count") << kPage << QByteArray("<delete_element><item number=\"4\"/></delete_element>")
                                                   << "!При delete_element позиция number=4 вне пределов 1..3";
        QTest::newRow("delete_element zero") << kPage << QByteArray("<delete_element><item number=\"0\"/></delete_element>")
                                             << "!При delete_element позиция number=0";
        QTest::newRow("delete_element unknown tag") << kPage << QByteArray("<delete_element><item tag=\"zz\"/></delete_element>")
                                                    << QString::fromUtf8(kPage);
        // change_tags: 1-based position or name.
        QTest::newRow("change_tags first") << kPage << QByteArray("<change_tags><item number=\"1\" value=\"n\"/></change_tags>")
                                           << "<p><n>1</n><b>2</b><c>3</c></p>";
        QTest::newRow("change_tags at count") << kPage << QByteArray("<change_tags><item number=\"3\" value=\"n\"/></change_tags>")
                                              << "<p><a>1</a><b>2</b><n>3</n></p>";
        QTest::newRow("change_tags past count") << kPage << QByteArray("<change_tags><item number=\"4\" value=\"n\"/></change_tags>")
                                                << "!При change_tags в документе не найден тег либо по номеру 4 либо по имени ";
        QTest::newRow("change_tags unknown name") << kPage << QByteArray("<change_tags><item name=\"zz\" value=\"n\"/></change_tags>")
                                                  << "!При change_tags в документе не найден тег либо по номеру  либо по имени zz";
        QTest::newRow("change_tags empty value") << kPage << QByteArray("<change_tags><item name=\"a\" value=\"\"/></change_tags>")
                                                 << "!При change_tags аттрибут value должно иметь значение";
        // move_elements: from 1-based, to 0-based in the list without the moved child.
        QTest::newRow("move_elements first to end") << kPage << QByteArray("<move_elements><item><from number=\"1\"/><to number=\"2\"/></item></move_elements>")
                                                    << "<p><b>2</b><c>3</c><a>1</a></p>";
        QTest::newRow("move_elements last to 0") << kPage << QByteArray("<move_elements><item><from number=\"3\"/><to number=\"0\"/></item></move_elements>")
                                                 << "<p><c>3</c><a>1</a><b>2</b></p>";
        QTest::newRow("move_elements from past count") << kPage << QByteArray("<move_elements><item><from number=\"4\"/><to number=\"0\"/></item></move_elements>")
                                                       << "!При move_elements в документе не найден тег в from либо по номеру 4";
        QTest::newRow("move_elements to past end") << kPage << QByteArray("<move_elements><item><from number=\"1\"/><to number=\"3\"/></item></move_elements>")
                                                   << "!При move_elements в документе не найден тег в to либо по номеру 3";
        QTest::newRow("move_elements unknown tag") << kPage << QByteArray("<move_elements><item><from tag=\"zz\"/><to tag=\"a\"/></item></move_elements>")
                                                   << "!При move_elements в документе не найден тег в from либо по номеру  либо по имени zz";
        QTest::newRow("change_types leaves the tree") << kPage << QByteArray("<change_types><item number=\"1\"/></change_types>")
                                                      << QString::fromUtf8(kPage);
        QTest::newRow("unknown command") << kPage << QByteArray("<frobnicate/>") << "?unknown";
    }
    void pageElements() { check(Level::Page); }

    void pageRows_data()
    {
        columns();
        QTest::newRow("delete_row first two") << kRows << QByteArray("<delete_row number=\"0\" count=\"2\"/>")
                                              << "<p><h/><rowset><row><x>5</x><y>6</y></row></rowset></p>";
        QTest::newRow("delete_row none at count") << kRows << QByteArray("<delete_row number=\"3\" count=\"0\"/>")
                                                  << QString::fromUtf8(kRows);
        QTest::newRow("delete_row past the end") << kRows << QByteArray("<delete_row number=\"2\" count=\"2\"/>")
                                                 << "!При delete_row строки 2..3 вне пределов 0..2";
        QTest::newRow("delete_row without rowset") << kPage << QByteArray("<delete_row number=\"0\" count=\"1\"/>")
                                                   << "!При delete_row в документе отсутствует rowset";
        QTest::newRow("insert_row at 0") << kRows << QByteArray("<insert_row number=\"0\" count=\"1\"><x/><y>0</y></insert_row>")
                                         << "<p><h/><rowset><row><x/><y>0</y></row><row><x>1</x><y>2</y></row><row><x>3</x><y>4</y></row><row><x>5</x><y>6</y></row></rowset></p>";
        QTest::newRow("insert_row at count") << kRows << QByteArray("<insert_row number=\"3\" count=\"2\"/>")
                                             << "<p><h/><rowset><row><x>1</x><y>2</y></row><row><x>3</x><y>4</y></row><row><x>5</x><y>6</y></row><row/><row/></rowset></p>";
        QTest::newRow("insert_row past count") << kRows << QByteArray("<insert_row number=\"4\" count=\"1\"/>")
                                               << "!При insert_row позиция number=4 вне пределов 0..3";
        QTest::newRow("div_row five by two") << QByteArray("<p><rowset><row><a/><b/><c/><d/><e/></row><row><z/></row></rowset></p>")
                                             << QByteArray("<div_row row_number=\"1\" elements_count=\"2\"/>")
                                             << "<p><rowset><row><a/><b/></row><row><c/><d/><e/></row><row><z/></row></rowset></p>";
        QTest::newRow("div_row row 0") << kRows << QByteArray("<div_row row_number=\"0\" elements_count=\"1\"/>")
                                       << "!При div_row позиция row_number=0 вне пределов 1..3";
        QTest::newRow("div_row past the row") << kRows << QByteArray("<div_row row_number=\"3\" elements_count=\"3\"/>")
                                              << "!При div_row позиция elements_count=3 вне пределов 0..2";
        QTest::newRow("move_rowset 0 by 2") << QByteArray("<p><a/><b/><c/><d/></p>") << QByteArray("<move_rowset number=\"0\" count_rowset=\"2\"/>")
                                            << "<p><a/><rowset><row><b/><c/></row></rowset><d/></p>";
        QTest::newRow("move_rowset flattens rows") << kRows << QByteArray("<move_rowset tag=\"h\" count_rowset=\"1\"/>")
                                                   << "<p><h/><rowset><row><x>1</x></row></rowset><y>2</y></p>";
        QTest::newRow("move_rowset past count") << QByteArray("<p><a/><b/></p>") << QByteArray("<move_rowset number=\"2\" count_rowset=\"1\"/>")
                                                << "!При move_rowset в документе не найден тег";
        QTest::newRow("add_rowset first row keeps values") << QByteArray("<p><a/><b>1</b><c>2</c><d/></p>")
                                                           << QByteArray("<add_rowset tag=\"a\" count_row=\"2\" count_rowset=\"2\"/>")
                                                           << "<p><a/><rowset><row><b>1</b><c>2</c></row><row><b/><c/></row></rowset><d/></p>";
        QTest::newRow("add_rowset too few elements") << kPage << QByteArray("<add_rowset number=\"2\" count_row=\"2\" count_rowset=\"1\"/>")
                                                     << "!При add_rowset count_row=2 и count_rowset=1";
        QTest::newRow("add_rowset unknown anchor") << kPage << QByteArray("<add_rowset tag=\"zz\" count_row=\"1\" count_rowset=\"1\"/>")
                                                   << "!При add_rowset в документе не найден тег";
        QTest::newRow("add_row_element at 0") << kRows << QByteArray("<add_row_element><item number=\"0\" tag=\"n\" value=\"0\"/></add_row_element>")
                                              << "<p><h/><rowset><row><n>0</n><x>1</x><y>2</y></row><row><n>0</n><x>3</x><y>4</y></row><row><n>0</n><x>5</x><y>6</y></row></rowset></p>";
        QTest::newRow("add_row_element single row after tag") << kRows << QByteArray("<add_row_element><item after_tag=\"y\" tag=\"n\" single_row_index=\"2\"/></add_row_element>")
                                                              << "<p><h/><rowset><row><x>1</x><y>2</y></row><row><x>3</x><y>4</y><n/></row><row><x>5</x><y>6</y></row></rowset></p>";
        QTest::newRow("add_row_element past the row") << kRows << QByteArray("<add_row_element><item number=\"3\" tag=\"n\"/></add_row_element>")
                                                      << "!При add_row_element позиция 3 вне пределов 0..2 в row";
        QTest::newRow("add_row_element before the row") << kRows << QByteArray("<add_row_element><item number=\"-1\" tag=\"n\"/></add_row_element>")
                                                        << "!При add_row_element в документе не найден тег либо по номеру -1";
        QTest::newRow("add_row_element without rowset") << kPage << QByteArray("<add_row_element><item number=\"0\" tag=\"n\"/></add_row_element>")
                                                        << "!Нарушена структура ожидался rowset в документе";
        QTest::newRow("delete_row_element") << kRows << QByteArray("<delete_row_element><item number=\"1\"/></delete_row_element>")
                                            << "<p><h/><rowset><row><y>2</y></row><row><y>4</y></row><row><y>6</y></row></rowset></p>";
        QTest::newRow("delete_row_element without rowset") << kPage << QByteArray("<delete_row_element><item number=\"1\"/></delete_row_element>")
                                                           << "!При delete_row_element отсутствует rowset";
        QTest::newRow("change_row_tags") << kRows << QByteArray("<change_row_tags><item name=\"y\" value=\"w\"/></change_row_tags>")
                                         << "<p><h/><rowset><row><x>1</x><w>2</w></row><row><x>3</x><w>4</w></row><row><x>5</x><w>6</w></row></rowset></p>";
        QTest::newRow("change_row_tags without rowset") << kPage << QByteArray("<change_row_tags><item name=\"a\" value=\"w\"/></change_row_tags>")
                                                        << "!При change_row_tags в документе отсутствует rowset";
        QTest::newRow("move_into_rowset") << kRows << QByteArray("<move_into_rowset><item><from rownumber=\"1\" number=\"2\"/><to rownumber=\"3\" number=\"1\"/></item></move_into_rowset>")
                                          << "<p><h/><rowset><row><x>1</x></row><row><x>3</x><y>4</y></row><row><y>2</y><x>5</x><y>6</y></row></rowset></p>";
        QTest::newRow("move_into_rowset row past count") << kRows << QByteArray("<move_into_rowset><item><from rownumber=\"4\" number=\"1\"/><to rownumber=\"1\" number=\"1\"/></item></move_into_rowset>")
                                                         << "!При move_elements в документе не найден тег в from";
        QTest::newRow("structure adds missing") << kPage << QByteArray("<structure><e tag=\"a\"/><e tag=\"n\" value=\"0\"/></structure>")
                                                << "<p><a>1</a><n>0</n><b>2</b><c>3</c></p>";
        QTest::newRow("structure rows") << kRows << QByteArray("<structure><e tag=\"h\"/><rowset><row><e tag=\"x\"/><e tag=\"n\"/></row><row><e tag=\"x\"/></row><row><e tag=\"x\"/></row></rowset></structure>")
                                        << "<p><h/><rowset><row><x>1</x><n/><y>2</y></row><row><x>3</x><y>4</y></row><row><x>5</x><y>6</y></row></rowset></p>";
        QTest::newRow("structure fewer rows") << kRows << QByteArray("<structure><rowset><row><e tag=\"x\"/></row></rowset></structure>")
                                              << "!При structure в описании rowset строк меньше";
        QTest::newRow("structure past count") << QByteArray("<p/>") << QByteArray("<structure><e tag=\"a\"/><e tag=\"b\"/></structure>")
                                              << "<p><a/><b/></p>";
    }
    void pageRows() { check(Level::Page); }

    void documentForms_data()
    {
        columns();
        QTest::newRow("change_ids stops after a number") << kForms << QByteArray("<change_ids><item number=\"2\" value=\"x\"/><item id=\"f1\" value=\"y\"/></change_ids>")
                                                         << "<document><f1/><x/><f3/></document>";
        QTest::newRow("change_ids by id goes on") << kForms << QByteArray("<change_ids><item id=\"f1\" value=\"y\"/><item id=\"f3\" value=\"z\"/></change_ids>")
                                                  << "<document><y/><f2/><z/></document>";
        QTest::newRow("change_ids past count") << kForms << QByteArray("<change_ids><item number=\"4\" value=\"x\"/></change_ids>")
                                               << "!При change_ids позиция number=4 вне пределов 1..3";
        QTest::newRow("change_ids empty value") << kForms << QByteArray("<change_ids><item id=\"f1\" value=\"\"/></change_ids>")
                                                << "!При change_ids атрибут value должен иметь значение";
        QTest::newRow("add_forms at 0") << kForms << QByteArray("<add_forms><item number=\"0\" id=\"n\" type=\"simple\" cvsid=\"$Id: n 1 $\"><page code=\"p\" cvsid=\"$Id: p $\"><e tag=\"a\"/></page></item></add_forms>")
                                        << "<document><n cvsid=\"$: n 1 $\"><p cvsid=\"$: p $\"><a/></p></n><f1/><f2/><f3/></document>";
        QTest::newRow("add_forms list at count") << kForms << QByteArray("<add_forms><item number=\"3\" id=\"n\" type=\"list\"><s><page code=\"p\"><r><row><e tag=\"a\"/></row></r></page></s></item></add_forms>")
                                                 << "<document><f1/><f2/><f3/><n cvsid=\"\"><sheet><p cvsid=\"\"><rowset><row><a/></row></rowset></p></sheet></n></document>";
        QTest::newRow("add_forms past count") << kForms << QByteArray("<add_forms><item number=\"4\" id=\"n\" type=\"simple\"/></add_forms>")
                                              << "!При add_forms позиция number=4 вне пределов 0..3";
        QTest::newRow("add_forms after unknown id") << kForms << QByteArray("<add_forms><item after_id=\"zz\" id=\"n\" type=\"simple\"/></add_forms>")
                                                    << "<document><f1/><f2/><f3/><n cvsid=\"\"/></document>";
        QTest::newRow("add_forms without position") << kForms << QByteArray("<add_forms><item id=\"n\" type=\"simple\"/></add_forms>")
                                                    << "!При add_forms не указаны ни number, ни after_id";
        QTest::newRow("add_forms empty id") << kForms << QByteArray("<add_forms><item number=\"0\" id=\"\" type=\"simple\"/></add_forms>")
                                            << "!При add_forms атрибут id должен иметь значение";
        QTest::newRow("delete_forms first") << kForms << QByteArray("<delete_forms><item number=\"1\"/></delete_forms>")
                                            << "<document><f2/><f3/></document>";
        QTest::newRow("delete_forms at count") << kForms << QByteArray("<delete_forms><item number=\"3\"/></delete_forms>")
                                               << "<document><f1/><f2/></document>";
        QTest::newRow("delete_forms past count") << kForms << QByteArray("<delete_forms><item number=\"4\"/></delete_forms>")
                                                 << "!При delete_forms позиция number=4";
        QTest::newRow("delete_forms unknown id") << kForms << QByteArray("<delete_forms><item id=\"zz\"/></delete_forms>")
                                                 << QString::fromUtf8(kForms);
        QTest::newRow("move_forms 0 to last") << kForms << QByteArray("<move_forms><from number=\"0\"/><to number=\"2\"/></move_forms>")
                                              << "<document><f2/><f3/><f1/></document>";
        QTest::newRow("move_forms by id") << kForms << QByteArray("<move_forms><from id=\"f3\"/><to id=\"f1\"/></move_forms>")
                                          << "<document><f3/><f1/><f2/></document>";
        QTest::newRow("move_forms to count") << kForms << QByteArray("<move_forms><from number=\"0\"/><to number=\"3\"/></move_forms>")
                                             << "!При move_forms в to позиция number=3 вне пределов 0..2";
        QTest::newRow("move_forms unknown id") << kForms << QByteArray("<move_forms><from id=\"zz\"/><to number=\"0\"/></move_forms>")
                                               << "!При move_forms в from не найдена форма id=zz";
        QTest::newRow("change_form_types to simple") << kSheets << QByteArray("<change_form_types><item id=\"fl\" to=\"simple\"/></change_form_types>")
                                                     << "<document><f1/><fl><p1><a>1</a><z>9</z></p1></fl></document>";
        QTest::newRow("change_form_types to list") << QByteArray("<document><f>" + kPages + "</f></document>") << QByteArray("<change_form_types><item number=\"1\" to=\"multilist\"/></change_form_types>")
                                                   << "<document><f><sheet><form><p1><a>1</a><b>2</b></p1><p2><c>3</c></p2></form></sheet></f></document>";
        QTest::newRow("change_form_types other") << kForms << QByteArray("<change_form_types><item id=\"f1\" to=\"grid\"/></change_form_types>")
                                                 << QString::fromUtf8(kForms);
    }
    void documentForms() { check(Level::Document); }

    void formPages_data()
    {
        columns();
        QTest::newRow("add_pages at 0") << kPages << QByteArray("<add_pages><add_page number=\"0\" code=\"p0\" cvsid=\"$Id: x $\"><e tag=\"n\"/></add_page></add_pages>")
                                        << "<form><p0 cvsid=\"$: x $\"><n/></p0><p1><a>1</a><b>2</b></p1><p2><c>3</c></p2></form>";
        QTest::newRow("add_pages at count") << kPages << QByteArray("<add_pages><add_page number=\"2\" code=\"p3\"/></add_pages>")
                                            << "<form><p1><a>1</a><b>2</b></p1><p2><c>3</c></p2><p3 cvsid=\"\"/></form>";
        QTest::newRow("add_pages past count") << kPages << QByteArray("<add_pages><add_page number=\"3\" code=\"p3\"/></add_pages>")
                                              << "!При add_pages позиция number=3 вне пределов 0..2";
        QTest::newRow("add_pages unknown id") << kPages << QByteArray("<add_pages><add_page id=\"zz\" code=\"p3\"/></add_pages>")
                                              << "!Не найдена страница с number= и id=zz";
        QTest::newRow("add_pages other item name") << kPages << QByteArray("<add_pages><page number=\"0\" code=\"p3\"/></add_pages>")
                                                   << QString::fromUtf8(kPages);
        QTest::newRow("change_structure_tags") << kPages << QByteArray("<change_structure_tags><change_structure_tag from_tag=\"p2\" to_tag=\"q\"/></change_structure_tags>")
                                               << "<form><p1><a>1</a><b>2</b></p1><q><c>3</c></q></form>";
        QTest::newRow("change_structure_tags unknown") << kPages << QByteArray("<change_structure_tags><change_structure_tag from_tag=\"zz\" to_tag=\"q\"/></change_structure_tags>")
                                                       << "!Отсутствует тег zz в документе ";
        QTest::newRow("delete_pages at count") << kPages << QByteArray("<delete_pages><delete_page number=\"2\"/></delete_pages>")
                                               << "<form><p1><a>1</a><b>2</b></p1></form>";
        QTest::newRow("delete_pages past count") << kPages << QByteArray("<delete_pages><delete_page number=\"3\"/></delete_pages>")
                                                 << "!При delete_pages позиция number=3";
        QTest::newRow("move_form_elements") << kPages << QByteArray("<move_form_elements><move_form_element><from page_code=\"p1\" number=\"2\"/><to page_code=\"p2\" number=\"1\"/></move_form_element></move_form_elements>")
                                            << "<form><p1><a>1</a></p1><p2><b>2</b><c>3</c></p2></form>";
        QTest::newRow("move_form_elements before the first by id") << kPages << QByteArray("<move_form_elements><move_form_element><from page_code=\"p1\" id=\"a\"/><to page_code=\"p2\" id=\"c\"/></move_form_element></move_form_elements>")
                                                                   << "!В команде move_form_elements в секции to позиция вне страницы p2";
        QTest::newRow("move_form_elements unknown page") << kPages << QByteArray("<move_form_elements><move_form_element><from page_code=\"zz\" number=\"1\"/><to page_code=\"p2\" number=\"1\"/></move_form_element></move_form_elements>")
                                                         << "!В команде move_form_elements в секции from некорректный page_code";
        QTest::newRow("move_form_elements from past count") << kPages << QByteArray("<move_form_elements><move_form_element><from page_code=\"p1\" number=\"3\"/><to page_code=\"p2\" number=\"1\"/></move_form_element></move_form_elements>")
                                                            << "!При move_form_elements позиция number=3 вне пределов 1..2";
    }
    void formPages() { check(Level::Form); }
};

ORVA_REGISTER_TEST(TestConversionCommands)
#include "tst_conversioncommands.moc"
