/*
 * Tests of the document file format. TDocumentWriter saves or serializes a TDocumentData, and
 * ReadDocumentFile and ReadDocumentBytes rebuild one from a TStore and those bytes.
 * DocumentChecksum is checked against a separate zlib Adler-32. Each test builds a Repo, adds a
 * fixture document type and creates a document, then sets values through BaseElement, writes it,
 * and reads it back or alters the file. valueLines flattens a document into text lines, so a round
 * trip is compared value by value and in order. Logging runs for the whole class; a test reads
 * what a call logged by slicing the log from its size before the call.
 */
#include "document/baseelement.h"
#include "document/documentchecksum.h"
#include "document/documentdata.h"
#include "document/documentwalk.h"
#include "document/documentwriter.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/recordtable.h"
#include "document/saxdocumentreader.h"
#include "foundation/atomicsave.h"
#include "foundation/cp1251.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/saxreader.h"

#include "docfixture.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <zlib.h>

using namespace orva;
using namespace orva::test;

namespace {

// Being negative, it cannot clash with the reader's codes; readErrors skips the code comparison
// for it but still checks the message and the place.
constexpr int kParserCode = -1; // in the read-error table: whatever code the XML parser gives

// readErrors and readAround copy or read their fixture files from here; ORVA_TEST_FIXTURES is a
// path fixed at build time.
const QString kFiles = QStringLiteral(ORVA_TEST_FIXTURES "/files");
// The default document type; Repo always writes and creates it as version "1".
const QString kType = QStringLiteral("t100.00");

// A simple form (a work element among its values), a multi-row form of three rows per sheet
// and a multi-sheet form: the repository the file fixtures are written for.
QList<FixtureForm> fileForms(int rows = 3)
{
    // page_s1 holds name, sum, the work element w and flag, in that order; the fixture files and
    // the tests below refer to these tags.
    FixtureForm simple;
    simple.id = QStringLiteral("form_s");
    simple.pages.append({ QStringLiteral("page_s1"),
        element("string", "name", {}, "length=\"40\"")
            + element("currency", "sum", {}, "length=\"15.2\"")
            + element("currency", "w", "work=\"1\"", "length=\"15.2\"")
            + element("check", "flag", {}, "length=\"1\""),
        {} });
    // form_r comes second, which is why unregisteredStructure reaches it as forms[1]; rows sets
    // its rows per sheet.
    return { simple, multiRowForm(QStringLiteral("form_r"), QStringLiteral("page_r"), rows, true) };
}

// A home whose repository holds document versions written for one test.
class Repo
{
public:
    // An empty home with a catalogue of its own: quicker than a copy of the demo home.
    Repo()
        : m_home(true)
    {
        // A catalogue with no entries and an empty crc; add writes each document version into this
        // home.
        writeFile(m_home.filePath(QStringLiteral("Repository/docs.xml")),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docs crc=\"\" v=\"1\"/>\n");
    }
    // Every type is written as version 1, the version create asks for.
    void add(const QString &type, const QList<FixtureForm> &forms)
    {
        writeDocument(m_home.path(), type, QStringLiteral("1"), forms);
    }
    // The store is made on first use, and every test here adds its documents before that.
    const TStore &store()
    {
        if (!m_store)
            m_store = std::make_unique<TStore>(m_home.path());
        return *m_store;
    }
    // Each call builds a new version-1 document from the shared store.
    std::unique_ptr<TDocumentData> create(const QString &type = kType)
    {
        return std::make_unique<TDocumentData>(store(), type, QStringLiteral("1"));
    }
    QString path(const QString &name) const { return m_home.filePath(name); }

private:
    TempHome m_home;
    std::unique_ptr<TStore> m_store;
};

// One line per value, formId/pageCode.tag@sheet:row=text, in the order documentFileValues yields
// them, so comparing lists compares order too.
QStringList valueLines(const TDocumentData &document)
{
    QStringList lines;
    for (const DocumentFileValue &v : documentFileValues(document)) {
        lines << v.formId + QLatin1Char('/') + v.pageCode + QLatin1Char('.') + v.tag
                + QLatin1Char('@') + QString::number(v.sheet) + QLatin1Char(':')
                + QString::number(v.rowInSheet) + QLatin1Char('=') + v.text;
    }
    return lines;
}

QString rootAttribute(const QByteArray &file, const char *name)
{
    const QRegularExpression pattern(
        QStringLiteral("<document [^>]*\\b%1=\"([^\"]*)\"").arg(QLatin1String(name)));
    return pattern.match(QString::fromUtf8(file)).captured(1);
}

// Adler-32 as zlib computes it over the bytes given, independently of the writer's walk.
quint32 adler(const QList<QByteArray> &pieces)
{
    // adler32 with a null buffer gives the initial value; each piece continues the running sum, so
    // the pieces count as one stream of bytes.
    uLong sum = adler32(0L, Z_NULL, 0);
    for (const QByteArray &piece : pieces)
        sum = adler32(sum, reinterpret_cast<const Bytef *>(piece.constData()), uInt(piece.size()));
    return quint32(sum);
}

// Throws instead of returning null, so a missing fixture element ends the test with an exception
// instead of a null dereference.
BaseElement &find(TDocumentData &document, const char *page, const char *tag)
{
    BaseElement *element = document.FindElement(QLatin1String(page), QLatin1String(tag));
    if (!element)
        throw std::runtime_error(std::string("no element ") + page + "." + tag);
    return *element;
}

} // namespace

// Document files: what the writer puts in them, what the reader makes of them, the checksum
// and the id it guards, and files that must not be read.
class TestDocumentFile : public QObject
{
    Q_OBJECT

    TempHome m_logHome { true };

    // The whole log file so far; tests note its size before a read and look only at what follows.
    QString logText() const
    {
        return QString::fromUtf8(
            readFile(logFolder() + QLatin1Char('/') + QString::fromLatin1(kDefaultLogName)));
    }

private Q_SLOTS:
    // The test requires StartLogging to return an empty string; the log goes under m_logHome for
    // the whole class.
    void initTestCase() { QCOMPARE(StartLogging(m_logHome.path()), QString()); }
    void cleanupTestCase() { StopLogging(); }

    // Values of every form kind, Kazakh letters and markup characters survive a save and a
    // reading; the id stays and the checksum is Adler-32 over the Windows-1251 bytes.
    void roundTrip_data()
    {
        // The rows cover Cyrillic, letters outside Windows-1251, markup characters and CR, LF and
        // tab, each of which must come back exactly after writing and reading.
        QTest::addColumn<QString>("name");
        QTest::newRow("Cyrillic") << QStringLiteral("Иванов И.И.");
        QTest::newRow("Kazakh letters") << QStringLiteral("Әлия Ғұмарқызы Өңірбек");
        QTest::newRow("reference text") << QStringLiteral("&#1040; <b> & \"q\" 'a'");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\tc");
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        Repo repo;
        QList<FixtureForm> forms = fileForms();
        forms.append(multiSheetForm(QStringLiteral("form_m"), QStringLiteral("page_m")));
        repo.add(kType, forms);
        auto doc = repo.create();
        // As a file of another program may hold them: longer than the field, over lines. The
        // writer and the reader must still carry them whole.
        const auto put = [](BaseElement &element, int sheet, int row, const QString &text) {
            if (element.storageKind() == StorageKind::InElement)
                element.SetRawValue(text);
            else
                element.form().writeValue(element, sheet, row, text);
        };
        // A row of -1 addresses a value that stands outside any row.
        put(find(*doc, "page_s1", "name"), 1, -1, name);
        find(*doc, "page_s1", "sum").SetValue(1, -1, QStringLiteral("1234.50"));
        find(*doc, "page_s1", "flag").SetValue(1, -1, QStringLiteral("1"));
        auto &rows = dynamic_cast<MultiRowForm &>(*doc->FindForm(QStringLiteral("form_r")));
        // A second sheet: with three rows per sheet, sheet 2 holds rows 4 to 6, so row 4 is its
        // first row.
        rows.AddSheet(true);
        put(find(*doc, "page_r", "name"), 2, 4, name);
        find(*doc, "page_r", "amount").SetValue(2, 4, QStringLiteral("7"));
        auto &sheets = dynamic_cast<MultiSheetForm &>(*doc->FindForm(QStringLiteral("form_m")));
        sheets.AddSheet();
        put(find(*doc, "page_m", "fio"), 2, -1, name);
        find(*doc, "page_m", "income").SetValue(2, -1, QStringLiteral("99.99"));
        // Taken before saving, so the document read back is compared with exactly what was
        // written.
        const QStringList before = valueLines(*doc);

        const QString path = repo.path(QStringLiteral("doc.ovz"));
        TDocumentWriter(*doc, IdRenewal::OnChange).SaveToFile(path);
        const QByteArray file = readFile(path);
        QVERIFY(file.startsWith("<?xml"));
        // The id attribute must equal the document's id as it stands after the save.
        QCOMPARE(rootAttribute(file, "id"), doc->GetId());

        // The checksum counts the values as written, in file order, blank ones not at all.
        QList<QByteArray> pieces { toCp1251(kType + QStringLiteral(".1")) };
        for (const DocumentFileValue &v : documentFileValues(*doc)) {
            if (!v.text.trimmed().isEmpty())
                pieces << toCp1251(v.text);
        }
        // The crc attribute is read as an unsigned decimal and compared with zlib's sum over the
        // same pieces.
        QCOMPARE(rootAttribute(file, "crc").toUInt(), adler(pieces));

        // Read with default options; the id and the stored checksum must come back unchanged.
        auto read = ReadDocumentFile(repo.store(), path);
        QCOMPARE(read->GetId(), doc->GetId());
        QCOMPARE(read->storedChecksum(), doc->storedChecksum());
        QCOMPARE(valueLines(*read), before);
        QCOMPARE(find(*read, "page_r", "name").GetValue(2, 4), name);
        QCOMPARE(find(*read, "page_m", "fio").GetValue(2, -1), name);
        // form_m started with one sheet and gained one, so two are read back.
        QCOMPARE(read->FindForm(QStringLiteral("form_m"))->sheetCount(), 2);

        // Saved again unchanged, the file is the same.
        const QString again = repo.path(QStringLiteral("again.ovz"));
        TDocumentWriter(*read, IdRenewal::OnChange).SaveToFile(again);
        // Byte-identical output shows the reader kept all that the writer puts in a file.
        QCOMPARE(readFile(again), file);
    }

    // A letter outside Windows-1251 counts as "?", as other programs count it.
    void checksumOfKazakhLetters()
    {
        // Seeded with "d1" and "2", which the checksum counts as "d1.2".
        DocumentChecksum sum(QStringLiteral("d1"), QStringLiteral("2"));
        // Ә has no Windows-1251 byte, so "Ә1" counts as "?1"; the blank value that follows adds
        // nothing.
        sum.addValue(QStringLiteral("Ә1"));
        sum.addValue(QStringLiteral("   "));
        QCOMPARE(sum.value(), adler({ QByteArray("d1.2"), QByteArray("?1") }));
    }

    // Blank values add nothing, judged on what the file holds: a control character the file
    // cannot carry is written as U+FFFD, so it is not blank and counts as "?".
    void checksumOfBlankValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("counted");
        // Tab, CR, LF, space and no-break space are blank and add no bytes.
        QTest::newRow("tab and line break") << QStringLiteral("\t\r\n ") << QByteArray();
        QTest::newRow("no-break space") << QStringLiteral("\u00A0") << QByteArray();
        // Once U+0001 is written as U+FFFD the value is not blank, so the leading space stays and
        // it counts as " ?".
        QTest::newRow("control character") << QStringLiteral(" \u0001") << QByteArray(" ?");
        // A lone surrogate counts as a single "?".
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
        // A line break inside text stays among the counted bytes.
        QTest::newRow("text with a line break") << QStringLiteral("a\nb") << QByteArray("a\nb");
    }
    void checksumOfBlankValues()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, counted);
        DocumentChecksum sum(QStringLiteral("d1"), QStringLiteral("2"));
        sum.addValue(value);
        // The expected sum always covers "d1.2" followed by the bytes the row says are counted.
        QCOMPARE(sum.value(), adler({ QByteArray("d1.2"), counted }));
    }

    // Values of a large document are summed in batches; the sum must be that of all their
    // bytes in order, whatever values the batches end in.
    void checksumOfManyValues()
    {
        DocumentChecksum sum(QStringLiteral("d1"), QStringLiteral("2"));
        QList<QByteArray> parts { "d1.2" };
        // 5000 values mixing Cyrillic with a letter outside Windows-1251, each followed by a blank
        // that must add nothing, cross many batch boundaries.
        for (int i = 0; i < 5000; ++i) {
            const QString value = QStringLiteral("Значение %1 Ә").arg(i);
            sum.addValue(value);
            parts.append(toCp1251(value));
            sum.addValue(QStringLiteral(" "));
        }
        QCOMPARE(sum.value(), adler(parts));
        // A value added after value() has been read must still extend the same sum.
        sum.addValue(QStringLiteral("x"));
        parts.append("x");
        QCOMPARE(sum.value(), adler(parts));
    }

    // The running sums are reduced only every few thousand bytes: values of the largest byte
    // ("я"), shorter than that, as long and longer, must not overflow them.
    void checksumOfLongValues_data()
    {
        // Lengths around 5552, the most bytes zlib's Adler-32 adds before it must reduce modulo
        // 65521 to stay within 32 bits.
        QTest::addColumn<int>("length");
        QTest::newRow("short") << 7;
        QTest::newRow("just under the reduction") << 5551;
        QTest::newRow("the reduction") << 5552;
        QTest::newRow("just past it") << 5553;
        QTest::newRow("several times it") << 20000;
    }
    void checksumOfLongValues()
    {
        QFETCH(int, length);
        DocumentChecksum sum(QStringLiteral("d1"), QStringLiteral("2"));
        QList<QByteArray> parts { "d1.2" };
        for (int i = 0; i < 3; ++i) {
            // я maps to byte 0xFF, the largest a byte can add; the two-letter values between
            // rounds shift where each reduction falls.
            sum.addValue(QString(length, QChar(0x044F)));
            parts.append(QByteArray(length, '\xFF'));
            sum.addValue(QStringLiteral("яя"));
            parts.append(QByteArray(2, '\xFF'));
        }
        QCOMPARE(sum.value(), adler(parts));
    }

    // Opening with the checksum test: an edited value gives a new id, an untouched file and a
    // value of blanks keep it. Without the test the file's id and checksum stay.
    void checksumTest_data()
    {
        // from and to patch the saved bytes, and an empty from leaves the file untouched; test
        // turns on the checksum test, and sameId is the outcome expected.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("test");
        QTest::addColumn<bool>("sameId");
        QTest::newRow("untouched")
            << QStringLiteral("Иванов") << QByteArray() << QByteArray() << true << true;
        QTest::newRow("value edited") << QStringLiteral("Иванов") << QByteArray("Иванов")
                                      << QByteArray("Петров") << true << false;
        QTest::newRow("value edited, not tested")
            << QStringLiteral("Иванов") << QByteArray("Иванов") << QByteArray("Петров") << false
            << true;
        // Putting 99999 before the crc digits gives a number beyond 32 bits, which must count as a
        // mismatch.
        QTest::newRow("checksum beyond 32 bits") << QStringLiteral("Иванов") << QByteArray("crc=\"")
                                                 << QByteArray("crc=\"99999") << true << false;
        // A name of blanks is left out of the checksum, and the file still matches.
        QTest::newRow("blanks") << QStringLiteral("   ") << QByteArray() << QByteArray() << true
                                << true;
    }
    void checksumTest()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, test);
        QFETCH(bool, sameId);
        Repo repo;
        repo.add(kType, fileForms());
        auto doc = repo.create();
        find(*doc, "page_s1", "name").SetValue(1, -1, name);
        const QString path = repo.path(QStringLiteral("doc.ovz"));
        TDocumentWriter(*doc, IdRenewal::OnChange).SaveToFile(path);
        QByteArray file = readFile(path);
        if (!from.isEmpty())
            file.replace(from, to);
        // Written back even when unchanged, so every row reads a file written the same way.
        writeFile(path, file);

        // The log's length now marks where this read's messages begin.
        const qsizetype logged = logText().size();
        auto read = ReadDocumentFile(repo.store(), path, { .testChecksum = test, .limits = {} });
        // The id survives only when the stored checksum matches or is not tested.
        QCOMPARE(read->GetId() == doc->GetId(), sameId);
        const QString log = logText().mid(logged);
        // With the test on, exactly one of the two log lines appears; with it off, neither does.
        QCOMPARE(log.contains(QStringLiteral("Контрольная сумма в документе отличается")),
            test && !sameId);
        QCOMPARE(log.contains(QStringLiteral("Контрольная сумма в документе совпадает")),
            test && sameId);
        // A replaced id is still a well-formed GUID.
        QVERIFY(isGuidText(read->GetId()));
        // Without the test the stored checksum is the file's own, even after an edit.
        if (!test)
            QCOMPARE(read->storedChecksum(), doc->storedChecksum());
        // Reading never rewrites the file, even when it gives the document a new id.
        QCOMPARE(readFile(path), file);
    }

    // Saving after a change: a new id with regeneration, the same id without.
    void regenerate_data()
    {
        // Whether the second save uses OnChange or Never, and whether a value changes between the
        // two saves.
        QTest::addColumn<bool>("regenerate");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("sameId");
        QTest::newRow("regenerate, changed") << true << true << false;
        QTest::newRow("regenerate, unchanged") << true << false << true;
        QTest::newRow("keep, changed") << false << true << true;
    }
    void regenerate()
    {
        QFETCH(bool, regenerate);
        QFETCH(bool, changed);
        QFETCH(bool, sameId);
        Repo repo;
        repo.add(kType, fileForms());
        auto doc = repo.create();
        const QString path = repo.path(QStringLiteral("doc.ovz"));
        // The first save settles the id that the second save is compared with.
        TDocumentWriter(*doc, IdRenewal::OnChange).SaveToFile(path);
        const QString id = doc->GetId();
        if (changed)
            find(*doc, "page_s1", "sum").SetValue(1, -1, QStringLiteral("5"));
        // Only OnChange together with a changed value gives a new id; either way the file's id
        // attribute matches the document afterwards.
        TDocumentWriter(*doc, regenerate ? IdRenewal::OnChange : IdRenewal::Never).SaveToFile(path);
        QCOMPARE(doc->GetId() == id, sameId);
        QCOMPARE(rootAttribute(readFile(path), "id"), doc->GetId());
    }

    void checkBoxValues_data()
    {
        // A check box is written empty, as 1 or as 0: the stored text "2" is written as 0.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("empty") << QString() << QByteArray("<flag/>");
        QTest::newRow("ticked") << QStringLiteral("1") << QByteArray("<flag>1</flag>");
        QTest::newRow("other") << QStringLiteral("2") << QByteArray("<flag>0</flag>");
    }
    void checkBoxValues()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, written);
        Repo repo;
        repo.add(kType, fileForms());
        auto doc = repo.create();
        find(*doc, "page_s1", "flag").SetRawValue(stored);
        // toBytes serializes without a file, so the written element can be searched for in memory.
        QVERIFY(TDocumentWriter(*doc, IdRenewal::Never).toBytes().contains(written));
    }

    // "rn-unreg-str" has no sheets and its first page's cells stand without row wrappers; it
    // reads back with the rows in their places.
    void unregisteredStructure()
    {
        Repo repo;
        const QString type = QStringLiteral("rn-unreg-str");
        QList<FixtureForm> forms = fileForms();
        // form_r gains a second page with a plain note and a three-row rowset of extra.
        forms[1].pages.append({ QStringLiteral("page_r2"),
            element("string", "note", {}, "length=\"20\"")
                + rowset({ element("string", "extra", {}, "length=\"20\"") }, 3),
            {} });
        repo.add(type, forms);
        auto doc = repo.create(type);
        auto &rows = dynamic_cast<MultiRowForm &>(*doc->FindForm(QStringLiteral("form_r")));
        rows.AddSheet(true);
        find(*doc, "page_r", "name").SetValue(1, 2, QStringLiteral("second"));
        find(*doc, "page_r", "name").SetValue(2, 4, QStringLiteral("fourth"));
        find(*doc, "page_r2", "extra").SetValue(2, 4, QStringLiteral("x4"));
        const QByteArray bytes = TDocumentWriter(*doc, IdRenewal::Never).toBytes();
        // No <sheet> wrappers are written for this type.
        QVERIFY(!bytes.contains("<sheet>"));
        // Only the second page keeps its wrappers: one rowset per sheet.
        QCOMPARE(bytes.count("<rowset>"), 2);
        // Two sheets of three rows give six <row> elements, all in page_r2's two rowsets.
        QCOMPARE(bytes.count("<row>"), 6);

        auto read = ReadDocumentBytes(repo.store(), bytes, QStringLiteral("mem"));
        // Without wrappers on page_r, row 2 of sheet 1 and row 4 of sheet 2 must still land where
        // they were.
        QCOMPARE(valueLines(*read), valueLines(*doc));
        QCOMPARE(find(*read, "page_r", "name").GetValue(2, 4), QStringLiteral("fourth"));
        QCOMPARE(find(*read, "page_r", "name").GetValue(1, 2), QStringLiteral("second"));
        // Saved with Never, the id comes back as written.
        QCOMPARE(read->GetId(), doc->GetId());
    }

    // Three rows written, one filled: the two empty ones are dropped on reading, except in
    // the documents that keep empty rows.
    void emptyRows_data()
    {
        // records is how many rowset records survive reading.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("records");
        QTest::newRow("ordinary") << kType << 1;
        // The two types on these rows keep all three written rows.
        QTest::newRow("d500.00 keeps them") << QStringLiteral("d500.00") << 3;
        QTest::newRow("d101.06 keeps them") << QStringLiteral("d101.06") << 3;
    }
    void emptyRows()
    {
        QFETCH(QString, type);
        QFETCH(int, records);
        Repo repo;
        repo.add(type, fileForms());
        auto doc = repo.create(type);
        // Only row 1 of the single three-row sheet holds text, yet all three rows are written.
        find(*doc, "page_r", "name").SetValue(1, 1, QStringLiteral("only"));
        const QByteArray bytes = TDocumentWriter(*doc, IdRenewal::Never).toBytes();
        QCOMPARE(bytes.count("<row>"), 3);
        auto read = ReadDocumentBytes(repo.store(), bytes, {});
        QCOMPARE(read->FindForm(QStringLiteral("form_r"))->rowsetTable()->recordCount(), records);
    }

    // Rows stay in the sheet they were written in when earlier rows were emptied.
    void rowsKeepTheirSheet()
    {
        Repo repo;
        // Five rows per sheet here.
        repo.add(kType, fileForms(5));
        auto doc = repo.create();
        auto &rows = dynamic_cast<MultiRowForm &>(*doc->FindForm(QStringLiteral("form_r")));
        BaseElement &name = find(*doc, "page_r", "name");
        for (int row = 1; row <= 5; ++row)
            name.SetValue(1, row, QStringLiteral("r%1").arg(row));
        // Sheet 2 holds rows 6 to 10; row 6 and the sheet's header are filled there.
        rows.AddSheet(true);
        name.SetValue(2, 6, QStringLiteral("r6"));
        find(*doc, "page_r", "hdr").SetValue(2, -1, QStringLiteral("sheet two"));
        // After rows 3 to 5 are emptied, sheet 1 keeps two filled rows, and r6 must still be read
        // into sheet 2, where it was written.
        for (int row = 3; row <= 5; ++row)
            name.SetValue(1, row, QString());

        auto read
            = ReadDocumentBytes(repo.store(), TDocumentWriter(*doc, IdRenewal::Never).toBytes(), {});
        auto &readRows = dynamic_cast<MultiRowForm &>(*read->FindForm(QStringLiteral("form_r")));
        // Still two sheets, with r6 and the header on the second.
        QCOMPARE(readRows.sheetCount(), 2);
        QCOMPARE(find(*read, "page_r", "name").GetValue(2, 6), QStringLiteral("r6"));
        QCOMPARE(find(*read, "page_r", "hdr").GetValue(2, -1), QStringLiteral("sheet two"));
        QCOMPARE(valueLines(*read), valueLines(*doc));
    }

    // A page whose rows come before all its other elements keeps them.
    void rowsetBeforeEverything()
    {
        Repo repo;
        FixtureForm form
            = multiRowForm(QStringLiteral("form_r"), QStringLiteral("page_r"), 2, true);
        // The page body puts the rowset first and a plain total after it.
        form.pages[0].body = rowset({ element("string", "name", {}, "length=\"20\"") }, 2)
            + element("string", "total", {}, "length=\"20\"");
        repo.add(kType, { form });
        auto doc = repo.create();
        find(*doc, "page_r", "name").SetValue(1, 1, QStringLiteral("kept"));
        find(*doc, "page_r", "total").SetValue(1, -1, QStringLiteral("t"));
        const QByteArray bytes = TDocumentWriter(*doc, IdRenewal::Never).toBytes();
        // The writer keeps page order: the rowset precedes total in the bytes.
        QVERIFY(bytes.indexOf("<rowset>") < bytes.indexOf("<total>"));
        auto read = ReadDocumentBytes(repo.store(), bytes, {});
        QCOMPARE(find(*read, "page_r", "name").GetValue(1, 1), QStringLiteral("kept"));
        QCOMPARE(find(*read, "page_r", "total").GetValue(1, -1), QStringLiteral("t"));
    }

    // Files that must not be read: the error code and what the message names; no document,
    // and the file stays as it was.
    void readErrors_data()
    {
        // named lists texts the error message must contain besides the file path.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("form out of place")
            << "form-out-of-place.ovz" << 99001 << QStringList { "form_s", "form_r" };
        QTest::newRow("extra form")
            << "extra-form.ovz" << 99001 << QStringList { "null", "form_x" };
        QTest::newRow("page out of place")
            << "page-out-of-place.ovz" << 99002 << QStringList { "page_s1", "page_zz" };
        QTest::newRow("element out of place") << "element-out-of-place.ovz" << 99003
                                              << QStringList { "name", "flag", "form_s.page_s1" };
        QTest::newRow("element after the last")
            << "element-after-last.ovz" << 99003 << QStringList { "null", "extra" };
        QTest::newRow("row beyond the sheet")
            << "row-beyond-sheet.ovz" << 99003 << QStringList { "page_r", "3" };
        QTest::newRow("markup in a value")
            << "element-in-value.ovz" << 99003 << QStringList { "name", "b" };
        QTest::newRow("value of the wrong type")
            << "value-not-a-number.ovz" << 99005
            << QStringList { "двенадцать", "form_s.page_s1.sum" };
        // A type naming a path is refused, and this row expects the error code 0.
        QTest::newRow("type naming a path")
            << "type-with-path.ovz" << 0 << QStringList { "../t100.00" };
        QTest::newRow("no version") << "no-version.ovz" << 99004 << QStringList {};
        QTest::newRow("other root") << "not-a-document.ovz" << 99004 << QStringList {};
        QTest::newRow("not well-formed")
            << "not-well-formed.ovz" << kParserCode << QStringList {};
    }
    void readErrors()
    {
        QFETCH(QString, file);
        QFETCH(int, code);
        QFETCH(QStringList, named);
        Repo repo;
        repo.add(kType, fileForms());
        const QString path = repo.path(file);
        // The fixture is copied into the home, so the path in the message and the unchanged-file
        // check both use the copy.
        QVERIFY(QFile::copy(kFiles + QLatin1Char('/') + file, path));
        const QByteArray before = readFile(path);
        try {
            ReadDocumentFile(repo.store(), path);
            // Reaching this line means the read threw nothing, which fails the row.
            QFAIL("the file was read");
        } catch (const OrvaError &error) {
            // Both the reader's own refusals and the parser's carry their place.
            if (code != kParserCode)
                QCOMPARE(error.code(), code);
            for (const QString &text : named)
                QVERIFY2(error.message().contains(text), qPrintable(error.message()));
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            // Every refusal carries a position, and its place names the file read.
            QVERIFY(error.place().hasPosition());
            QCOMPARE(error.place().file, path);
        }
        // A refused read leaves the file's bytes as they were.
        QCOMPARE(readFile(path), before);
    }

    // Files read as documents: a message around it, an envelope, a malformed id.
    void readAround_data()
    {
        // part is the document's part after reading; sameId tells whether the fixture's GUID is
        // kept.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("sameId");
        QTest::addColumn<int>("part");
        QTest::newRow("plain") << "valid.ovz" << true << 0;
        QTest::newRow("in a message") << "in-message.ovz" << true << 0;
        QTest::newRow("envelope") << "envelope.ovz" << true << 2;
        QTest::newRow("malformed id") << "malformed-id.ovz" << false << 0;
    }
    void readAround()
    {
        QFETCH(QString, file);
        QFETCH(bool, sameId);
        QFETCH(int, part);
        Repo repo;
        repo.add(kType, fileForms());
        // valid.ovz, read without the checksum test, is the reference each fixture must match
        // value for value.
        auto plain = ReadDocumentFile(repo.store(), kFiles + QStringLiteral("/valid.ovz"), { .testChecksum = false, .limits = {} });
        const qsizetype logged = logText().size();
        auto doc = ReadDocumentFile(repo.store(), kFiles + QLatin1Char('/') + file, { .testChecksum = false, .limits = {} });
        // Only the malformed-id fixture logs that its GUID abc will be replaced.
        QCOMPARE(logText().mid(logged).contains(
                     QStringLiteral("Некорректная структура GUID: abc. Значение будет заменено!")),
            !sameId);
        QCOMPARE(valueLines(*doc), valueLines(*plain));
        QCOMPARE(find(*doc, "page_s1", "name").GetValue(1, -1), QStringLiteral("Иванов"));
        // A kept id equals the fixture's GUID; a replaced one must still be a GUID.
        QCOMPARE(doc->GetId() == QStringLiteral("{11111111-2222-3333-4444-555555555555}"), sameId);
        QVERIFY(isGuidText(doc->GetId()));
        QCOMPARE(int(doc->part()), part);
    }

    // The envelope carries the inner document whole; reading it gives the same values.
    void envelope()
    {
        Repo repo;
        repo.add(kType, fileForms());
        auto doc = repo.create();
        // Part 3 must travel in the envelope and come back on reading.
        doc->setPart(3);
        find(*doc, "page_s1", "name").SetValue(1, -1, QStringLiteral("Ә"));
        const QByteArray bytes
            = TDocumentWriter(*doc, IdRenewal::OnChange).envelopeBytes(QStringLiteral("rn-doc"));
        // The envelope's root starts with the given type, the id and version 1, marks for_edit,
        // and has no XML declaration or line break.
        QVERIFY(bytes.startsWith(
            "<document type=\"rn-doc\" id=\"" + doc->GetId().toUtf8() + "\" version=\"1\""));
        QVERIFY(bytes.contains("for_edit=\"1\""));
        QVERIFY(!bytes.contains("<?xml"));
        QVERIFY(!bytes.contains('\n'));
        // ReadDocumentBytes takes the envelope and yields the inner document with the same id and
        // values.
        auto read = ReadDocumentBytes(repo.store(), bytes, {});
        QCOMPARE(read->GetId(), doc->GetId());
        QCOMPARE(int(read->part()), 3);
        QCOMPARE(valueLines(*read), valueLines(*doc));
    }

    // Files beyond the reading limits fail with a clear error instead of exhausting memory.
    void limits_data()
    {
        // Each row tightens one limit just below what the written document needs; named is a word
        // the error must contain.
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("named");
        QTest::newRow("file size") << "bytes"
                                   << "слишком велик";
        QTest::newRow("sheets") << "sheets"
                                << "листов";
        QTest::newRow("rows") << "rows"
                              << "строк";
        QTest::newRow("value length") << "value"
                                      << "длиннее";
        QTest::newRow("nesting") << "depth"
                                 << "Вложенность";
    }
    void limits()
    {
        QFETCH(QString, limit);
        QFETCH(QString, named);
        Repo repo;
        repo.add(kType, fileForms());
        auto doc = repo.create();
        auto &rows = dynamic_cast<MultiRowForm &>(*doc->FindForm(QStringLiteral("form_r")));
        rows.AddSheet(true);
        find(*doc, "page_r", "name").SetValue(2, 4, QStringLiteral("abcdef"));
        // The document has two sheets, six rows in form_r and a six-letter value; each limit below
        // is set one under that, or to a depth of five.
        const QByteArray bytes = TDocumentWriter(*doc, IdRenewal::Never).toBytes();
        DocumentReadLimits limits;
        if (limit == QLatin1String("bytes"))
            limits.maxFileBytes = bytes.size() - 1;
        else if (limit == QLatin1String("sheets"))
            limits.maxSheets = 1;
        else if (limit == QLatin1String("rows"))
            limits.maxRows = 3;
        else if (limit == QLatin1String("value"))
            limits.maxValueLength = 5;
        else
            limits.maxDepth = 5;
        // With default limits the same bytes are read, so a failure below comes from the limit
        // alone.
        QVERIFY(ReadDocumentBytes(repo.store(), bytes, {}));
        try {
            // The name big.ovz must appear in the message although no such file exists.
            ReadDocumentBytes(repo.store(), bytes, QStringLiteral("big.ovz"), { .limits = limits });
            QFAIL("read beyond the limit");
        } catch (const TSAXReadError &error) {
            QVERIFY2(error.message().contains(named), qPrintable(error.message()));
            QVERIFY2(
                error.message().contains(QLatin1String("big.ovz")), qPrintable(error.message()));
        }
    }

    // A failed save leaves the previous file as it was and reports the file and the cause;
    // the document takes nothing of it.
    void failedSaveKeepsFile_data()
    {
        // step is where the fault is injected and error the errno it reports; expected is the text
        // that errno gives in the message.
        QTest::addColumn<SaveStep>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("disk full")
            << SaveStep::Write << ENOSPC << QStringLiteral("на устройстве не осталось места");
        QTest::newRow("rename refused")
            << SaveStep::Rename << EACCES << QStringLiteral("нет прав на запись");
    }
    void failedSaveKeepsFile()
    {
        QFETCH(SaveStep, step);
        QFETCH(int, error);
        QFETCH(QString, expected);
        Repo repo;
        repo.add(kType, fileForms());
        auto doc = repo.create();
        const QString path = repo.path(QStringLiteral("doc.ovz"));
        TDocumentWriter(*doc, IdRenewal::OnChange).SaveToFile(path);
        const QByteArray before = readFile(path);
        const QString id = doc->GetId();
        find(*doc, "page_s1", "name").SetValue(1, -1, QStringLiteral("new"));
        // Injected after the first save, so only the second save fails.
        injectSaveFault(step, QStringLiteral("doc.ovz"), error);
        try {
            TDocumentWriter(*doc, IdRenewal::OnChange).SaveToFile(path);
            // Cleared before failing, so an armed fault does not outlive this row.
            clearSaveFaults();
            QFAIL("the save did not fail");
        } catch (const FileError &failure) {
            QVERIFY2(failure.message().contains(path), qPrintable(failure.message()));
            QVERIFY2(failure.message().contains(expected), qPrintable(failure.message()));
        }
        // The earlier file stays byte for byte.
        QCOMPARE(readFile(path), before);
        // The id that OnChange would renew is not taken, and the document stays modified because
        // nothing reached the disk.
        QCOMPARE(doc->GetId(), id);
        QVERIFY(doc->isModified());
    }
};

ORVA_REGISTER_TEST(TestDocumentFile)
#include "tst_documentfile.moc"
