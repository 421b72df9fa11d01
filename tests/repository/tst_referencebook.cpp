/*
 * Tests the reference-book layer. It covers loading displayable books (column order, rows,
 * localised labels, declared encodings and every load failure), the item model over a loaded
 * table, and the look-ups by code, committee, KBK, checked form, registration attribute, RNN list
 * and authority address. initTestCase starts logging once into a temporary folder. init resets the
 * interface language and drains both log files, so each test's takeLog returns only what that test
 * wrote. Fixtures come from kSpr, and the shipped demo books from demoSpr(). Some tests write tiny
 * books into temporary folders to drive the reload and failure paths.
 */
#include "repository/referencebook.h"
#include "repository/referencetablemodel.h"
#include "repository/sprfile.h"

#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

// The fixture root comes from a compile-time define. kSpr holds hand-made books, including broken
// ones whose names say what is wrong with them, such as malformeddef, wrongroot or
// duplicatecolumn.
const QString kFixtures = QStringLiteral(ORVA_TEST_FIXTURES);
const QString kSpr = kFixtures + QStringLiteral("/spr");

// These are the books shipped with the bundled home, used where a test checks real demo content
// rather than an edge case.
QString demoSpr()
{
    return test::TempHome::bundledHome() + QStringLiteral("/Repository/spr");
}

// An unopenable file yields an empty string instead of a failure. takeLog can therefore be called
// before a log file exists and simply returns nothing.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Holds the temporary logging folder for the whole run, plus how much of each log file has already
// been handed out. Every test then sees only its own log lines.
class TestReferenceBook : public QObject
{
    Q_OBJECT

    QTemporaryDir m_logHome;
    // Maps a log file name to the number of characters already returned. For example, if the log
    // held 120 characters at the last call and now holds 180, the next call returns the last 60
    // and stores 180.
    QHash<QString, qsizetype> m_logSeen;

    // What the look-ups logged to `name` since the last call.
    QString takeLog(const QString &name = QString::fromLatin1(kDefaultLogName))
    {
        // The whole file is read again on each call. The offset counts decoded characters, not
        // bytes, so the tail stays aligned even though most messages are Cyrillic and take two
        // bytes a letter in UTF-8.
        const QString text = readText(logFolder() + QLatin1Char('/') + name);
        // A log not seen before starts at offset 0, so its first call returns the whole file.
        const qsizetype seen = m_logSeen.value(name, 0);
        m_logSeen.insert(name, text.size());
        return text.mid(seen);
    }

private Q_SLOTS:
    // Logging must be running before any look-up writes, because several tests assert on log text.
    // StartLogging signals success with an empty string.
    void initTestCase()
    {
        QVERIFY(m_logHome.isValid());
        QCOMPARE(StartLogging(m_logHome.path()), QString());
        // String-id names and localised labels resolve against the test texts rather than the
        // program's own resources.
        TResourceStr::instance().setFolder(kFixtures + QStringLiteral("/reftexts"));
    }

    void init()
    {
        // Language 1251 is the baseline the expected names are written in. columnsAndValues
        // switches to 1252, and resetting it here keeps later tests from inheriting that choice.
        TResourceStr::instance().SetLanguage(1251);
        // Both drains throw away whatever earlier tests or setup left behind. Without them, a
        // contains() or an isEmpty() check on the log could pass or fail because of another test's
        // output.
        takeLog();
        takeLog(QStringLiteral("FindbyKBKRnn.log"));
    }

    // Logging stops only after every test has run, since all tests share the one log folder.
    void cleanupTestCase() { StopLogging(); }

    // ---- loading a displayable book ----------------------------------------------------------

    void loadDemoBooks_data()
    {
        // Each row names a demo book and the columns its description declares, in declaration
        // order.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("ecology") << "ecology"
                                 << QStringList { "numericcode", "admsubordinate", "client",
                                        "client_kort3" };
        QTest::newRow("waterconservation") << "waterconservation"
                                           << QStringList { "numericcode", "admsubordinate",
                                                  "waterbasin", "client", "client_kort3" };
        // Currency is the one demo book here with a literal code column and no client columns.
        QTest::newRow("currency") << "currency"
                                  << QStringList { "numericcode", "literarycode", "name" };
    }

    // Checks that a demo book loads cleanly, opens at row 0, has at least one row, and that every
    // row carries a numericcode value.
    void loadDemoBooks()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, columns);
        ReferenceTable table;
        // LoadReferenceBook returns an empty string on success and a user-facing message
        // otherwise.
        QCOMPARE(ReferenceBooks(demoSpr()).LoadReferenceBook(table, name), QString());
        QVERIFY(table.isOpen());
        QStringList names;
        for (const TDefField &field : table.fields())
            names << field.fieldName;
        // The comparison is of ordered lists, so a reordered column set also fails.
        QCOMPARE(names, columns);
        QVERIFY(table.rowCount() > 0);
        QCOMPARE(table.currentRow(), 0);
        for (int row = 0; row < table.rowCount(); ++row)
            QVERIFY(!table.value(row, "numericcode").isEmpty());
    }

    // Each row has a book name, the message LoadReferenceBook must return, and a fragment that
    // must appear in the default log for that failure.
    void loadErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        // Both the returned message and the log quote the full file path, so the expected texts
        // are built on the fixture folder.
        const QString s = kSpr + "/";
        QTest::newRow("data file missing")
            << "absent"
            << "Не найден файл справочника " + s + "absent.xml"
            << "Ошибка! Не найден файл справочника (" + s + "absent.xml)!";
        // The data file exists but its description does not. The message must name the .def file,
        // not the .xml.
        QTest::newRow("description missing names the description")
            << "onlyxml"
            << "Не найден файл справочника " + s + "onlyxml.def"
            << "Ошибка! Не найден файл справочника (" + s + "onlyxml.def)!";
        // The returned message still shows the joined path, but the log line differs from the
        // missing-file case: the name itself is refused.
        QTest::newRow("name that is a path")
            << "../spr/onlyxml"
            << "Не найден файл справочника " + s + "../spr/onlyxml.xml"
            << "Недопустимое имя файла справочника";
        // Structural failures return one shared user message. The log tells them apart; here it
        // names the description file.
        QTest::newRow("description root is not def")
            << "wrongroot"
            << "Нарушена структура справочника"
            << "Нарушена структура справочника! " + s + "wrongroot.def";
        QTest::newRow("description without columns")
            << "nocolumns"
            << "Нарушена структура справочника"
            << "Нарушена структура справочника: отсутствуют атрибуты!";
        // The log names the missing numericcode column, which loadDemoBooks relies on being
        // present in every row.
        QTest::newRow("no numericcode column") << "nonumericcode"
                                               << "Нарушена структура справочника"
                                               << "нет поля numericcode";
        // The log quotes the column that is described twice.
        QTest::newRow("column described twice") << "duplicatecolumn"
                                                << "Нарушена структура справочника"
                                                << "«name»";
        // A description that is not well-formed gets its own user message naming the file. The log
        // carries the parser's line number.
        QTest::newRow("description not well-formed")
            << "malformeddef"
            << "Ошибка при загрузке описания справочника из файла: " + s + "malformeddef.def"
            << "строка=4";
        // A data file that is not well-formed falls under the shared structural message. The line
        // number still reaches the log.
        QTest::newRow("data not well-formed") << "malformedxml"
                                              << "Нарушена структура справочника"
                                              << "строка=4";
        // A data file with no root element is a structural error that names the .xml file.
        QTest::newRow("data without root")
            << "emptyxml"
            << "Нарушена структура справочника"
            << "Нарушена структура справочника! " + s + "emptyxml.xml";
    }

    // Loads the currency book first so the table is open and holds rows. The failing load must
    // then close it and leave zero rows, so an error never shows a previous book's records.
    void loadErrors()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        ReferenceTable table;
        QCOMPARE(ReferenceBooks(demoSpr()).LoadReferenceBook(table, "currency"), QString());
        // The third argument is passed for loads from the fixture folder, both here and in
        // columnsAndValues and itemModel.
        QCOMPARE(ReferenceBooks(kSpr).LoadReferenceBook(table, name, true), message);
        QVERIFY(!table.isOpen());
        QCOMPARE(table.rowCount(), 0);
        const QString log = takeLog();
        QVERIFY2(log.contains(logged), qPrintable(log));
    }

    // A value longer than its column's display width is kept whole: a cut code would be copied
    // into the document.
    void longValueKeptWhole()
    {
        // 300 letters go into a column of width 10, and 40 digits into a column of width 2.
        QTemporaryDir dir;
        const QString value = QString(300, QChar(u'ж'));
        writeFile(dir.filePath("long.def"),
            "<def><numericcode fieldwidth=\"2\"/><name fieldwidth=\"10\"/></def>");
        writeFile(dir.filePath("long.xml"),
            "<b><i numericcode=\"" + QByteArray(40, '7') + "\"><name>" + value.toUtf8()
                + "</name></i></b>");
        ReferenceTable table;
        QCOMPARE(ReferenceBooks(dir.path()).LoadReferenceBook(table, "long"), QString());
        QCOMPARE(table.value(0, "name"), value);
        QCOMPARE(table.value(0, "numericcode"), QString(40, QLatin1Char('7')));
        // The declared width survives and still reads 10, even though the stored value is 300
        // characters long. Width only governs display.
        QCOMPARE(table.displayWidth(1), 10);
    }

    // The multilang book has five rows: an empty first row, plain texts, a string id per language,
    // a name with no translation, and an id absent from the texts.
    void columnsAndValues()
    {
        ReferenceTable table;
        QCOMPARE(ReferenceBooks(kSpr).LoadReferenceBook(table, "multilang", true), QString());
        QCOMPARE(table.rowCount(), 5);
        QCOMPARE(table.value(0, "numericcode"), QString()); // the empty first row
        QCOMPARE(table.value(1, "numericcode"), "01");
        QCOMPARE(table.value(1, "literarycode"), "MF");
        QCOMPARE(table.value(1, "name"), "Минфин");
        QCOMPARE(table.value(1, "note"), "первая");
        QCOMPARE(table.value(2, "name"), "Департамент экологии");
        QCOMPARE(table.value(3, "name"), "Без перевода");
        QCOMPARE(table.value(3, "literarycode"), QString());
        QCOMPARE(table.value(4, "name"), "999999"); // an id the language lacks stays visible
        // locate returns the first row index holding the value. It returns -1 both for an unknown
        // value and for an unknown column.
        QCOMPARE(table.locate("literarycode", "EC"), 2);
        QCOMPARE(table.locate("literarycode", "XX"), -1);
        QCOMPARE(table.locate("nofield", "EC"), -1);

        // Labels come from the description and are resolved in the current interface language.
        QCOMPARE(table.displayLabel(0), "Код");
        QCOMPARE(table.displayLabel(1), "Буквенный код");
        // Visibility parses true in any letter case. Any other text leaves the column hidden.
        QCOMPARE(table.isVisible(0), true); // "TRUE"
        QCOMPARE(table.isVisible(1), true); // "true"
        QCOMPARE(table.isVisible(2), false); // "yes" is not a boolean: the default
        QCOMPARE(table.isVisible(3), false);
        // The name column declares width 30, which itemModel also reads through its
        // DisplayWidthRole.
        QCOMPARE(table.displayWidth(2), 30);

        // Localised texts follow the interface language.
        TResourceStr::instance().SetLanguage(1252);
        // The same book loaded again under 1252 gives other names and labels. init restores 1251
        // for the next test.
        QCOMPARE(ReferenceBooks(kSpr).LoadReferenceBook(table, "multilang"), QString());
        QCOMPARE(table.value(0, "name"), "Қаржы министрлігі");
        QCOMPARE(table.displayLabel(0), "Коды");
    }

    // Entities a document type declaration defines are never expanded.
    void documentTypeDeclarationNotApplied()
    {
        ReferenceTable table;
        // The load result is deliberately not checked. Either outcome passes, so long as the
        // declared entity's text never appears in a value.
        ReferenceBooks(kSpr).LoadReferenceBook(table, "dtd");
        QVERIFY(!table.value(0, "name").contains("xxxxxxxx"));
    }

    void declaredEncodingHonoured()
    {
        ReferenceTable table;
        // The cp1251 book must decode as its XML declaration says, both in its data (row 0's name)
        // and in its description (column 1's label).
        QCOMPARE(ReferenceBooks(kSpr).LoadReferenceBook(table, "cp1251"), QString());
        QCOMPARE(table.value(0, "name"), "Приозёрск");
        QCOMPARE(table.displayLabel(1), "Имя");
    }

    // A book is read again once it changed on disk.
    void reloadAfterChange()
    {
        QTemporaryDir dir;
        // The description is minimal: two bare column elements with no attributes, which is enough
        // for a load to succeed.
        writeFile(dir.filePath("b.def"), "<def><numericcode/><name/></def>");
        writeFile(dir.filePath("b.xml"), "<b><i numericcode=\"1\"><name>old</name></i></b>");
        ReferenceBooks books(dir.path());
        ReferenceTable table;
        // The first load fills whatever the books object keeps for b. The later loads check that
        // it is not served stale.
        QCOMPARE(books.LoadReferenceBook(table, "b"), QString());
        QCOMPARE(table.value(0, "name"), "old");
        writeFile(dir.filePath("b.xml"), "<b><i numericcode=\"1\"><name>newer</name></i></b>");
        ReferenceTable again;
        // The same ReferenceBooks object must see the rewritten data file and return the new
        // value.
        QCOMPARE(books.LoadReferenceBook(again, "b"), QString());
        QCOMPARE(again.value(0, "name"), "newer");
        QCOMPARE(table.value(0, "name"), "old"); // a table already loaded keeps its records
        // A root other than def is a structural error. Rewriting only the description shows that
        // its changes are picked up too, not only the data file's.
        writeFile(dir.filePath("b.def"), "<columns/>");
        QCOMPARE(books.LoadReferenceBook(again, "b"), "Нарушена структура справочника");
    }

    void itemModel()
    {
        ReferenceTable table;
        QCOMPARE(ReferenceBooks(kSpr).LoadReferenceBook(table, "multilang", true), QString());
        // The model presents the loaded table as a flat grid: one row per record and one column
        // per field, in description order.
        ReferenceTableModel model(table);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.data(model.index(1, 2)).toString(), "Минфин");
        // Column 2 is name, so row 0 (the empty first record) shows an empty string.
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString());
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), "Буквенный код");
        // Custom header roles expose each field's name, visibility and width. The values match
        // what columnsAndValues read straight from the table.
        QCOMPARE(model.headerData(2, Qt::Horizontal, ReferenceTableModel::FieldNameRole).toString(),
            "name");
        QCOMPARE(
            model.headerData(2, Qt::Horizontal, ReferenceTableModel::VisibleRole).toBool(), false);
        QCOMPARE(
            model.headerData(2, Qt::Horizontal, ReferenceTableModel::DisplayWidthRole).toInt(), 30);
        // Asking for children of a valid index gives 0, which keeps views from nesting the rows.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        // Setting an empty table leaves the model with no rows.
        model.setTable({});
        QCOMPARE(model.rowCount(), 0);
    }

    // ---- look-ups ------------------------------------------------------------------------------

    void elValueByCode_data()
    {
        // Each row has a code, the book file to search, and the expected name. An empty name means
        // not found or refused.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("first of two records") << "A1"
                                              << "codes.xml"
                                              << "Первый";
        QTest::newRow("string id") << "B2"
                                   << "codes.xml"
                                   << "Минфин";
        QTest::newRow("record without name") << "C3"
                                             << "codes.xml"
                                             << "";
        QTest::newRow("unknown code") << "Z9"
                                      << "codes.xml"
                                      << "";
        // File names match in any letter case.
        QTest::newRow("file in other letter case") << "A1"
                                                   << "CODES.XML"
                                                   << "Первый";
        QTest::newRow("missing file") << "A1"
                                      << "absent.xml"
                                      << "";
        // A file name carrying a path is refused and returns an empty name, unlike a plain file
        // name.
        QTest::newRow("file name that is a path") << "A1"
                                                  << "../spr/codes.xml"
                                                  << "";
        // For fnoname, the code is split into a lower-cased type and a version, which are passed
        // to the function given at construction. For example, D110.00.19 becomes d110.00 and 19,
        // and d700.00 5 splits at the blank.
        QTest::newRow("document name") << "D110.00.19"
                                       << "fnoname"
                                       << "d110.00|19";
        QTest::newRow("one-digit version") << "d700.00 5"
                                           << "fnoname"
                                           << "d700.00|5";
        // Without a third part, the split falls on the only dot: d700.00 becomes d700 and 00.
        QTest::newRow("no version") << "d700.00"
                                    << "fnoname"
                                    << "d700|00";
        // A code of digits alone yields an empty name.
        QTest::newRow("only digits") << "7"
                                     << "fnoname"
                                     << "";
    }

    void elValueByCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, file);
        QFETCH(QString, name);
        const ReferenceBooks books(
            kSpr, [](const QString &type, const QString &version) { return type + "|" + version; });
        QCOMPARE(books.GetElValueByCode(code, file), name);
    }

    // Names that are string ids follow the same rule as the catalogue's: positive integers
    // only. An id the language lacks shows as written and is logged; "0" is plain text.
    void stringIdNames_data()
    {
        // Each row has a code in codes.xml, the name expected back, and whether the unknown id
        // 999999 must be logged.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("logged");
        QTest::newRow("string id") << "B2"
                                   << "Минфин" << false;
        // A leading zero still resolves to the same text as B2's id.
        QTest::newRow("leading zero") << "F6"
                                      << "Минфин" << false;
        QTest::newRow("zero is text") << "D4"
                                      << "0" << false;
        // A minus sign makes the value plain text, so it is shown as written.
        QTest::newRow("signed number is text") << "G7"
                                               << "-800100" << false;
        QTest::newRow("unknown id stays") << "E5"
                                          << "999999" << true;
    }

    void stringIdNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, logged);
        QCOMPARE(ReferenceBooks(kSpr).GetElValueByCode(code, "codes.xml"), name);
        // The log must mention 999999 only for the unknown id. In every other row it must be
        // completely empty, so resolving a known id or plain text logs nothing.
        const QString log = takeLog();
        QVERIFY2(log.contains("999999") == logged, qPrintable(log));
        QVERIFY2(log.isEmpty() != logged, qPrintable(log));
    }

    void elValueByCodeLogsBrokenFile()
    {
        // A broken book yields an empty name. The log line records both the code and the file.
        QCOMPARE(ReferenceBooks(kSpr).GetElValueByCode("1", "malformedxml.xml"), QString());
        QVERIFY(takeLog().contains("Ошибка в GetElValueByCode при загрузке файла c code 1 c "
                                   "файлом malformedxml.xml ошибка "));
    }

    void commitiName_data()
    {
        // Each row has a committee code and the expected name. An empty name means no active
        // committee matches.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // The first 0101 record is skipped. A later record for the same code without the marking
        // is the one returned.
        QTest::newRow("0101 active is skipped, unmarked matches") << "0101"
                                                                  << "Комитет без отметки";
        QTest::newRow("first active record") << "0302"
                                             << "Северный район";
        // A committee marked closed yields an empty name.
        QTest::newRow("closed committee") << "0500"
                                          << "";
        QTest::newRow("string id") << "0600"
                                   << "Минфин";
        // Blanks around the code are trimmed before matching.
        QTest::newRow("blanks around") << " 0302 "
                                       << "Северный район";
        QTest::newRow("unknown") << "9999"
                                 << "";
    }

    void commitiName()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(ReferenceBooks(kSpr).GetCommitiNameByCode(code), name);
    }

    void commitiNameErrors()
    {
        // A code of blanks counts as empty after trimming. It is logged as such and returns an
        // empty name.
        QCOMPARE(ReferenceBooks(kSpr).GetCommitiNameByCode("  "), QString());
        QVERIFY(takeLog().contains("Ошибка в GetCommitiNameByCode пустой код НК"));
        QTemporaryDir empty;
        // A folder without the committee list logs a load failure that names the code.
        QCOMPARE(ReferenceBooks(empty.path()).GetCommitiNameByCode("0302"), QString());
        QVERIFY(takeLog().contains("Ошибка в GetCommitiNameByCode при загрузке файла c cod 0302"));
        // The demo list: the republic heading is never a committee.
        QCOMPARE(ReferenceBooks(demoSpr()).GetCommitiNameByCode("0101"), QString());
        QVERIFY(!ReferenceBooks(demoSpr()).GetCommitiNameByCode("0302").isEmpty());
    }

    void kbk_data()
    {
        // result follows these rows: 0 found, 1 a missing or unreadable list or an empty rnn, 2
        // rnn not listed, 3 rnn listed but no entry fits the type, version and residency.
        QTest::addColumn<bool>("resident");
        QTest::addColumn<QString>("rnn");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("kbk");
        // The list spells numeric types without their "d", as the registry asks for them.
        QTest::newRow("resident entry") << true << "100"
                                        << "110.00"
                                        << "19" << 0 << "111";
        QTest::newRow("type spelt with d") << true << "100"
                                           << "d110.00"
                                           << "19" << 0 << "111";
        QTest::newRow("non-resident entry") << false << "100"
                                            << "d110.00"
                                            << "19" << 0 << "222";
        // An entry with no rez attribute serves residents and non-residents alike.
        QTest::newRow("no rez, resident") << true << "100"
                                          << "d200.00"
                                          << "12" << 0 << "333";
        QTest::newRow("no rez, non-resident") << false << "100"
                                              << "d200.00"
                                              << "12" << 0 << "333";
        // A rez other than 0 or 1 matches neither kind of payer, so the result is 3 rather than a
        // KBK.
        QTest::newRow("rez neither 0 nor 1") << true << "100"
                                             << "d300.00"
                                             << "20" << 3 << "";
        // rnn 200 has an entry only for version 18. Asking for 19 gives 3, and asking for 18 gives
        // that entry's KBK.
        QTest::newRow("other version only") << true << "200"
                                            << "d110.00"
                                            << "19" << 3 << "";
        QTest::newRow("listed version") << true << "200"
                                        << "d110.00"
                                        << "18" << 0 << "555";
        QTest::newRow("rnn not listed") << true << "300"
                                        << "d110.00"
                                        << "19" << 2 << "";
        QTest::newRow("empty rnn") << true << ""
                                   << "d110.00"
                                   << "19" << 1 << "";
    }

    void kbk()
    {
        QFETCH(bool, resident);
        QFETCH(QString, rnn);
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(int, result);
        QFETCH(QString, kbk);
        // The default arguments are used: only residency, rnn, type and version are passed.
        const KbkLookup found = ReferenceBooks(kSpr).FindbyKBKRnn(resident, rnn, type, version);
        QCOMPARE(found.result, result);
        QCOMPARE(found.kbk, kbk);
        // This look-up logs to its own file. The error line must appear exactly when result is 1,
        // and never for 2 or 3.
        QCOMPARE(takeLog("FindbyKBKRnn.log").contains("Ошибка в FindbyKBKRnn при filename="),
            result == 1);
    }

    void kbkErrors()
    {
        // The folder is empty, so there is no srkbk.xml at all.
        QTemporaryDir dir;
        const ReferenceBooks books(dir.path());
        QCOMPARE(books.FindbyKBKRnn(true, "100", "d110.00", "19").result, 1);
        QVERIFY(takeLog("FindbyKBKRnn.log").contains("Ошибка в FindbyKBKRnn при filename="));
        // The t element is never closed, so the file fails to parse. This takes a different log
        // line from the missing file, yet still gives result 1.
        writeFile(dir.filePath("srkbk.xml"), "<srkbk><t rnn=\"100\"></srkbk>");
        QCOMPARE(books.FindbyKBKRnn(true, "100", "d110.00", "19").result, 1);
        QVERIFY(takeLog("FindbyKBKRnn.log")
                    .contains("Ошибка в FindbyKBKRnn при загрузке файла filename="));
        // The default log stays empty: this look-up's failures go only to FindbyKBKRnn.log.
        QCOMPARE(takeLog(), QString()); // only the look-up's own log
    }

    // Each row has a document code, a version and a book file, then the expected type, nalperiod
    // and five flags packed as digits.
    void checkedForm_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("nalperiod");
        // For example, 11100 means rnn, comitiicode and typeform are set, and currencycod and
        // uvedno are not.
        QTest::addColumn<QString>("flags"); // rnn, comitiicode, typeform, currencycod, uvedno
        // Two entries for d110.00 version 19 are merged into one answer.
        QTest::newRow("numeric type, entries merged") << "d110.00"
                                                      << "19"
                                                      << "checked.xml"
                                                      << "110.00" << 3 << "11100";
        QTest::newRow("numeric type, one entry") << "d110.00"
                                                 << "18"
                                                 << "checked.xml"
                                                 << "110.00" << 2 << "11111";
        QTest::newRow("numeric code without d") << "110.00"
                                                << "19"
                                                << "checked.xml"
                                                << "110.00" << 3 << "11100";
        // A numeric type must start with d or no letter at all. With x in front nothing matches,
        // and every field stays at its default.
        QTest::newRow("other letter before a numeric type") << "x110.00"
                                                            << "19"
                                                            << "checked.xml"
                                                            << "" << 0 << "00000";
        // A code beginning with letters is taken whole as the type. It loses no d and keeps any
        // letters after it.
        QTest::newRow("lettered code is the whole type") << "dform"
                                                         << "1"
                                                         << "checked.xml"
                                                         << "dform" << 0 << "00001";
        // A period that is not a number leaves nalperiod at 0, while the flags are still read.
        QTest::newRow("lettered code, period not a number") << "fno100"
                                                            << "2"
                                                            << "checked.xml"
                                                            << "fno100" << 0 << "00010";
        QTest::newRow("unknown version") << "d110.00"
                                         << "7"
                                         << "checked.xml"
                                         << "" << 0 << "00000";
        // A full path to the book works the same as a name in the folder.
        QTest::newRow("full path") << "d110.00"
                                   << "18" << kSpr + "/checked.xml"
                                   << "110.00" << 2 << "11111";
        // The empty-code, empty-file and missing-book rows all return the defaults.
        // checkedFormLogs shows which of them log.
        QTest::newRow("missing file") << "d110.00"
                                      << "18"
                                      << "absent.xml"
                                      << "" << 0 << "00000";
        QTest::newRow("empty code") << ""
                                    << "18"
                                    << "checked.xml"
                                    << "" << 0 << "00000";
        QTest::newRow("empty file") << "d110.00"
                                    << "18"
                                    << ""
                                    << "" << 0 << "00000";
    }

    void checkedForm()
    {
        QFETCH(QString, code);
        QFETCH(QString, version);
        QFETCH(QString, file);
        QFETCH(QString, type);
        QFETCH(int, nalperiod);
        QFETCH(QString, flags);
        const TDocumentChecked checked = ReferenceBooks(kSpr).ChecekedForm(code, version, file);
        QCOMPARE(checked.type, type);
        // A version is expected back only when a type was matched. Every failing row leaves both
        // fields empty.
        QCOMPARE(checked.version, type.isEmpty() ? QString() : version);
        QCOMPARE(checked.nalperiod, nalperiod);
        // The five flags are packed into a digit string in the same order as the data column, so
        // one compare covers them all.
        const QString got = QString("%1%2%3%4%5")
                                .arg(int(checked.rnn))
                                .arg(int(checked.comitiicode))
                                .arg(int(checked.typeform))
                                .arg(int(checked.currencycod))
                                .arg(int(checked.uvedno));
        QCOMPARE(got, flags);
    }

    void checkedFormLogs()
    {
        const ReferenceBooks books(kSpr);
        // Each failing call logs its own message: empty values, a book that is absent, and a load
        // error. takeLog between them keeps the checks separate.
        books.ChecekedForm("", "1", "checked.xml");
        QVERIFY(takeLog().contains("Ошибка в ChecekedForm пустые значения DocumentCode= "
                                   "Filename=checked.xml"));
        books.ChecekedForm("d110.00", "1", "absent.xml");
        QVERIFY(takeLog().contains("Ошибка в ChecekedForm отсутсвует справочник "
                                   "Filename=absent.xml"));
        books.ChecekedForm("d110.00", "1", "malformedxml.xml");
        QVERIFY(takeLog().contains("Ошибка в ChecekedForm при загрузке файла "
                                   "filename=malformedxml.xml"));
    }

    void regForm_data()
    {
        // Each row has a type, a version, an attribute name and whether IsRegForm must answer
        // true.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("answer");
        QTest::newRow("type without d") << "110.00"
                                        << "19"
                                        << "regoncontract" << true;
        // The type is accepted with or without its leading d.
        QTest::newRow("type with d") << "d110.00"
                                     << "19"
                                     << "regoncontract" << true;
        // An attribute holding 0 answers false.
        QTest::newRow("attribute 0") << "d200.00"
                                     << "12"
                                     << "regoncontract" << false;
        // Only the first element matching the type and version is consulted. The answer for other
        // depends on that element alone.
        QTest::newRow("first element of a name counts") << "110.00"
                                                        << "19"
                                                        << "other" << false;
        QTest::newRow("absent attribute") << "110.00"
                                          << "19"
                                          << "absent" << false;
        // No element exists for version 18, so the answer is false.
        QTest::newRow("absent element") << "110.00"
                                        << "18"
                                        << "regoncontract" << false;
        QTest::newRow("one letter d gets the prefix") << "x"
                                                      << "1"
                                                      << "regoncontract" << true;
    }

    void regForm()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, attribute);
        QFETCH(bool, answer);
        QCOMPARE(ReferenceBooks(kSpr).IsRegForm(type, version, attribute), answer);
    }

    void regFormMissingFile()
    {
        QTemporaryDir dir;
        // A folder without the book answers false and logs the load failure.
        QCOMPARE(ReferenceBooks(dir.path()).IsRegForm("110.00", "19", "regoncontract"), false);
        QVERIFY(takeLog().contains("Ошибка в IsRegForm при загрузке из файла "));
    }

    // A failed load is tried again on the next call, and a changed list is read again.
    void rnnSrRetriesAndReloads()
    {
        QTemporaryDir dir;
        const ReferenceBooks books(dir.path());
        // With no list file the answer is false and a load error is logged.
        QCOMPARE(books.isRnnSr("600100000017"), false);
        QVERIFY(takeLog().contains("Ошибка в isRnnSr: "));

        // The closing tag does not match, so the load fails again and is logged again. The earlier
        // failure was not remembered as a final answer.
        writeFile(dir.filePath("sr.xml"), "<sr><t rnn=\"600100000017\"/></s>");
        QCOMPARE(books.isRnnSr("600100000017"), false);
        QVERIFY(takeLog().contains("Ошибка в isRnnSr: "));

        // Once the file parses, membership follows its t elements by rnn.
        writeFile(dir.filePath("sr.xml"), "<sr><t rnn=\"600100000017\" name=\"a\"/></sr>");
        QCOMPARE(books.isRnnSr("600100000017"), true);
        QCOMPARE(books.isRnnSr("600100000028"), false);

        // After a rewrite, the answers follow the new content: the old rnn drops out and the new
        // one is found.
        writeFile(dir.filePath("sr.xml"), "<sr><t rnn=\"600100000028\" name=\"b\"/></sr>");
        QCOMPARE(books.isRnnSr("600100000017"), false);
        QCOMPARE(books.isRnnSr("600100000028"), true);
        // Successful look-ups after a repaired file log nothing.
        QCOMPARE(takeLog(), QString());
    }

    void authority_data()
    {
        // Each row has an address, then the admsubordinate, waterbasin and numericcode of the
        // authority expected for it. All empty means no match.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("admsubordinate");
        QTest::addColumn<QString>("waterbasin");
        QTest::addColumn<QString>("numericcode");
        QTest::newRow("ecology client") << "ECO_NORTH"
                                        << "Департамент экологии по Северной области"
                                        << ""
                                        << "7201";
        // Both plain names and kort3-style addresses resolve, matching the client and client_kort3
        // columns that loadDemoBooks lists for these books.
        QTest::newRow("ecology kort3 address") << "C=KZ;O=FISKO3;CN=ECO-SOUTH"
                                               << "Департамент экологии по Южной области"
                                               << ""
                                               << "7202";
        // Only water-conservation answers carry a waterbasin. Ecology rows leave it empty.
        QTest::newRow("water client") << "WATER_LAKE"
                                      << "Бассейновая инспекция Озёрного бассейна"
                                      << "Озёрный бассейн"
                                      << "7302";
        QTest::newRow("water kort3 address") << "C=KZ;O=FISKO3;CN=WATER-NORTH"
                                             << "Бассейновая инспекция Северного бассейна"
                                             << "Северный бассейн"
                                             << "7301";
        QTest::newRow("unknown") << "NOBODY"
                                 << ""
                                 << ""
                                 << "";
        // An empty address matches nothing and gives the default Authority.
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }

    void authority()
    {
        QFETCH(QString, address);
        QFETCH(QString, admsubordinate);
        QFETCH(QString, waterbasin);
        QFETCH(QString, numericcode);
        const Authority found = ReferenceBooks(demoSpr()).FindAuthority(address);
        QCOMPARE(found.admsubordinate, admsubordinate);
        QCOMPARE(found.waterbasin, waterbasin);
        QCOMPARE(found.numericcode, numericcode);
    }

    void authorityWithoutBooks()
    {
        QTemporaryDir dir;
        // With neither book present, the default Authority is returned. The log names both book
        // files.
        QCOMPARE(ReferenceBooks(dir.path()).FindAuthority("ECO_NORTH"), Authority());
        const QString log = takeLog();
        QVERIFY(log.contains("Ошибка в FindAuthority: "));
        QVERIFY(log.contains("ecology.xml"));
        QVERIFY(log.contains("waterconservation.xml"));
    }

    // The demo look-up books answer for the demo documents.
    void demoLookups()
    {
        // Every demo look-up must succeed and leave the default log empty.
        const ReferenceBooks books(demoSpr());
        // The registry asks with the type without its "d"; the document model with it.
        QCOMPARE(books.FindbyKBKRnn(true, "600100000017", "110.00", "19").kbk, "101201");
        QCOMPARE(books.FindbyKBKRnn(false, "600100000017", "d110.00", "19").kbk, "101202");
        // The type is passed with or without its d, since callers use both spellings.
        QCOMPARE(books.FindbyKBKRnn(true, "600100000028", "300.00", "20").kbk, "105101");
        QCOMPARE(books.FindbyKBKRnn(true, "600100000039", "110.00", "18").kbk, "101201");
        QVERIFY(books.ChecekedForm("d300.00", "20", "checked.xml").currencycod);
        QVERIFY(books.IsRegForm("d200.00", "12", "regoncontract"));
        QVERIFY(books.isRnnSr("600100000040"));
        QVERIFY(!books.GetElValueByCode("101201", "kbk.xml").isEmpty());
        QCOMPARE(takeLog(), QString());
    }
};

// Registers the class with the suite's test registry so the shared runner executes it.
ORVA_REGISTER_TEST(TestReferenceBook)
#include "tst_referencebook.moc"
