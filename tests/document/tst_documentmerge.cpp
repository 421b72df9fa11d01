#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "document/mergedocreader.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/recordtable.h"
#include "document/saxdocumentreader.h"
#include "foundation/orvaerror.h"

#include "docfixture.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString kType = QStringLiteral("t100.00");
const QString kSimple = QStringLiteral("form_a");
const QString kRows = QStringLiteral("form_r");
const QString kSheets = QStringLiteral("form_s");
const QString kSimplePage = QStringLiteral("page_a");
const QString kRowPage = QStringLiteral("page_r");
const QString kSheetPage = QStringLiteral("page_s");
constexpr int kRowsPerSheet = 3;

// A simple form with amounts and a text, a multi-row form of 3-row sheets and a multi-sheet
// form.
QList<FixtureForm> forms()
{
    FixtureForm simple;
    simple.id = kSimple;
    simple.pages.append({ kSimplePage,
        element("currency", "sum", {}, "length=\"15.2\"")
            + element("currency", "own", "value=\"@passport.uves\"", "length=\"15.2\"")
            + element("currency", "fixed", "addingonmerge=\"0\"", "length=\"15.2\"")
            + element("string", "name", {}, "length=\"20\""),
        {} });
    return { simple, multiRowForm(kRows, kRowPage, kRowsPerSheet, true),
        multiSheetForm(kSheets, kSheetPage) };
}

BaseElement &find(TDocumentData &doc, const QString &page, const QString &tag)
{
    BaseElement *element = doc.FindElement(page, tag);
    if (!element)
        throw std::runtime_error(("no element " + page + "." + tag).toStdString());
    return *element;
}

// Fills a list form from descriptions "header:row,row,..." per sheet: the header is "hdr" of
// the multi-row form or "fio" of the multi-sheet form, rows are "name" values of the multi-row
// form ("" for an empty row).
void fillList(TDocumentData &doc, const QString &formId, const QStringList &sheets)
{
    Form &form = *doc.FindForm(formId);
    for (int sheet = 1; sheet <= sheets.size(); ++sheet) {
        const QStringList parts = sheets.at(sheet - 1).split(QLatin1Char(':'));
        if (auto *rows = dynamic_cast<MultiRowForm *>(&form)) {
            if (sheet > 1)
                rows->AddSheet(true);
            find(doc, kRowPage, QStringLiteral("hdr")).SetValue(sheet, -1, parts.at(0));
            const QStringList names = parts.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (int k = 1; k <= names.size(); ++k) {
                find(doc, kRowPage, QStringLiteral("name"))
                    .SetValue(sheet, (sheet - 1) * kRowsPerSheet + k, names.at(k - 1));
            }
        } else {
            auto &multi = dynamic_cast<MultiSheetForm &>(form);
            if (sheet > 1)
                multi.AddSheet();
            find(doc, kSheetPage, QStringLiteral("fio")).SetValue(sheet, -1, parts.at(0));
        }
    }
}

// The list form as "sheet number|header:row,row" per sheet, rows as "line number=name".
QStringList describe(TDocumentData &doc, const QString &formId)
{
    Form &form = *doc.FindForm(formId);
    QStringList result;
    const bool multiRow = form.kind() == FormKind::MultiRow;
    const QString page = multiRow ? kRowPage : kSheetPage;
    const BaseElement &number = find(doc, page, QStringLiteral("sheet_no"));
    const BaseElement &header
        = find(doc, page, multiRow ? QStringLiteral("hdr") : QStringLiteral("fio"));
    for (int sheet = 1; sheet <= form.sheetCount(); ++sheet) {
        QString text = number.GetValue(sheet, -1) + QLatin1Char('|') + header.GetValue(sheet, -1);
        if (multiRow) {
            QStringList rows;
            RecordTable &table = *form.rowsetTable();
            const BaseElement &nn = find(doc, kRowPage, QStringLiteral("nn"));
            const BaseElement &name = find(doc, kRowPage, QStringLiteral("name"));
            for (const int id :
                table.idsInRange((sheet - 1) * kRowsPerSheet + 1, sheet * kRowsPerSheet))
                rows << nn.GetValue(sheet, id) + QLatin1Char('=') + name.GetValue(sheet, id);
            text += QLatin1Char(':') + rows.join(QLatin1Char(','));
        }
        result << text;
    }
    return result;
}

// The file the document would be saved as; equal bytes mean an equal document.
QByteArray saved(TDocumentData &doc)
{
    return TDocumentWriter(doc, IdRenewal::OnChange).toBytes();
}

// A target and a source document of the same type and version in one test home.
class MergeFixture
{
public:
    MergeFixture()
        : m_fixture(forms(), kType)
        , m_source(std::make_unique<TDocumentData>(m_fixture.store(), kType, QStringLiteral("1")))
    {
    }
    TDocumentData &target() { return m_fixture.document(); }
    TDocumentData &source() { return *m_source; }
    // Saves the source and answers its path.
    QString sourceFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("source.ovz"));
        TDocumentWriter(*m_source, IdRenewal::OnChange).SaveToFile(path);
        return path;
    }
    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        writeFile(path, content);
        return path;
    }

private:
    FixtureDocument m_fixture;
    std::unique_ptr<TDocumentData> m_source;
    QTemporaryDir m_dir;
};

// Fills every form of `doc` with something.
void fillAll(TDocumentData &doc)
{
    find(doc, kSimplePage, QStringLiteral("sum")).SetValue(1, -1, QStringLiteral("100"));
    find(doc, kSimplePage, QStringLiteral("name")).SetValue(1, -1, QStringLiteral("t"));
    fillList(doc, kRows, { QStringLiteral("T1:a,b,c"), QStringLiteral("T2:d") });
    fillList(doc, kSheets, { QStringLiteral("S1"), QStringLiteral("S2") });
}

// Runs the merge and answers the error it threw.
std::optional<TSAXReadError> mergeError(
    TDocumentData &doc, const QString &path, const QList<TMergeForms> &chosen)
{
    try {
        MergeDocumentFile(doc, path, chosen);
    } catch (const TSAXReadError &error) {
        return error;
    } catch (const OrvaError &error) {
        return TSAXReadError(error.code(), error.message());
    }
    return std::nullopt;
}

QList<TMergeForms> everyForm()
{
    return { { kSimple, false }, { kRows, false }, { kSheets, false } };
}

} // namespace

Q_DECLARE_METATYPE(QList<TMergeForms>)

// Taking forms of another file into an open document: amounts that add up, replacing and
// appending sheets and rows, and that a merge which fails changes nothing.
class TestDocumentMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void simpleFormValues_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("amounts add up") << "sum"
                                        << "100"
                                        << "50"
                                        << "150";
        QTest::newRow("empty file amount keeps") << "sum"
                                                 << "100"
                                                 << ""
                                                 << "100";
        QTest::newRow("both empty give 0") << "sum"
                                           << ""
                                           << ""
                                           << "0";
        QTest::newRow("taxpayer's amount replaced") << "own"
                                                    << "100"
                                                    << "50"
                                                    << "50";
        QTest::newRow("amount marked not to add replaced") << "fixed"
                                                           << "100"
                                                           << "50"
                                                           << "50";
        QTest::newRow("text replaced") << "name"
                                       << "a"
                                       << "b"
                                       << "b";
        QTest::newRow("text replaced by empty") << "name"
                                                << "a"
                                                << ""
                                                << "";
    }
    void simpleFormValues()
    {
        QFETCH(QString, tag);
        QFETCH(QString, target);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        MergeFixture fixture;
        find(fixture.target(), kSimplePage, tag).SetValue(1, -1, target);
        find(fixture.source(), kSimplePage, tag).SetValue(1, -1, file);
        fixture.target().clearModified();
        MergeDocumentFile(fixture.target(), fixture.sourceFile(), { { kSimple, false } });
        QCOMPARE(find(fixture.target(), kSimplePage, tag).GetValue(1, -1), expected);
        QVERIFY(fixture.target().isModified());
    }

    void listForms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("append");
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("expected");
        // Multi-sheet: "fio" per sheet.
        QTest::newRow("sheets: replace drops the file's empty sheet")
            << kSheets << false << QStringList { "T1", "T2" } << QStringList { "F1", "" }
            << QStringList { "001|F1" };
        QTest::newRow("sheets: append after two sheets")
            << kSheets << true << QStringList { "T1", "T2" } << QStringList { "F1" }
            << QStringList { "001|T1", "002|T2", "003|F1" };
        QTest::newRow("sheets: append to an untouched form")
            << kSheets << true << QStringList { "" } << QStringList { "F1", "F2" }
            << QStringList { "001|F1", "002|F2" };
        // Multi-row: "hdr:name,..." per sheet, 3 rows a sheet.
        QTest::newRow("rows: replace")
            << kRows << false << QStringList { "T1:a,b,c", "T2:d" }
            << QStringList { "F1:x,y", "F2:z" } << QStringList { "001|F1:1=x,2=y", "002|F2:4=z" };
        QTest::newRow("rows: replace keeps a file sheet of values without rows")
            << kRows << false << QStringList { "T1:a" } << QStringList { "F1:x", "F2:", "H:" }
            << QStringList { "001|F1:1=x", "002|F2:" };
        QTest::newRow("rows: append follows the rows and spills into a new sheet")
            << kRows << true << QStringList { "T1:a,b" } << QStringList { "F1:x,y", "F2:z" }
            << QStringList { "001|F1:1=a,2=b,3=x", "002|H:4=y", "003|F2:7=z" };
        QTest::newRow("rows: append keeps the sheet's text where the file has none")
            << kRows << true << QStringList { "T1:a" } << QStringList { ":x" }
            << QStringList { "001|T1:1=a,2=x" };
        QTest::newRow("rows: append to an untouched form")
            << kRows << true << QStringList { "H:" } << QStringList { "F1:x", "F2:y" }
            << QStringList { "001|F1:1=x", "002|F2:4=y" };
    }
    void listForms()
    {
        QFETCH(QString, form);
        QFETCH(bool, append);
        QFETCH(QStringList, target);
        QFETCH(QStringList, file);
        QFETCH(QStringList, expected);
        MergeFixture fixture;
        fillList(fixture.target(), form, target);
        fillList(fixture.source(), form, file);
        const QString path = fixture.sourceFile();
        MergeDocumentFile(fixture.target(), path, { { form, append } });
        QCOMPARE(describe(fixture.target(), form), expected);
        // The merged document saves and reads back as it is.
        const QByteArray bytes = saved(fixture.target());
        auto read = ReadDocumentBytes(fixture.target().store(), bytes, QStringLiteral("m"));
        QCOMPARE(saved(*read), bytes);
    }

    // Forms left out of the choice, and files that cannot be merged, change nothing.
    void nothingChanged_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: the saved source
        QTest::addColumn<QList<TMergeForms>>("chosen");
        QTest::addColumn<int>("code"); // 0: no error
        QTest::addColumn<QString>("message");
        const QList<TMergeForms> all = everyForm();
        QTest::newRow("no form chosen") << QByteArray() << QList<TMergeForms>() << 0 << QString();
        QTest::newRow("other type")
            << QByteArray("<document type=\"t200.00\" version=\"1\"><form_a/></document>") << all
            << 99004 << "другого типа";
        QTest::newRow("other version")
            << QByteArray("<document type=\"t100.00\" version=\"2\"><form_a/></document>") << all
            << 99004 << "другой версии";
        QTest::newRow("no type") << QByteArray("<document version=\"1\"><form_a/></document>")
                                 << all << 99004 << "другого типа";
        QTest::newRow("no version") << QByteArray("<document type=\"t100.00\"><form_a/></document>")
                                    << all << 99004 << "другой версии";
        QTest::newRow("chosen form at another position")
            << QByteArray("<document type=\"t100.00\" version=\"1\"><form_a/><form_s/></document>")
            << QList<TMergeForms> { { kSheets, false } } << 99001 << "Ожидалась форма form_r";
        QTest::newRow("page out of place") << QByteArray(
            "<document type=\"t100.00\" version=\"1\"><form_a><page_r/></form_a>"
            "</document>") << all << 99002 << "Ожидался узел page_a";
        QTest::newRow("value no element carries")
            << QByteArray("<document type=\"t100.00\" version=\"1\"><form_a><page_a><name>x</name>"
                          "<sum>5</sum></page_a></form_a></document>")
            << all << 99003 << "sum";
        QTest::newRow("amount of the wrong type")
            << QByteArray("<document type=\"t100.00\" version=\"1\"><form_a><page_a><sum>x</sum>"
                          "</page_a></form_a></document>")
            << all << 99005 << "строка=1";
        QTest::newRow("content after the document")
            << QByteArray("<document type=\"t100.00\" version=\"1\"><form_a><page_a><sum>5</sum>"
                          "</page_a></form_a></document>x")
            << all << -1 << "source.ovz";
        QTest::newRow("not well-formed")
            << QByteArray("<document type=\"t100.00\" version=\"1\"><form_a>") << all << -1
            << "source.ovz";
    }
    void nothingChanged()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<TMergeForms>, chosen);
        QFETCH(int, code);
        QFETCH(QString, message);
        MergeFixture fixture;
        fillAll(fixture.target());
        fillAll(fixture.source());
        find(fixture.source(), kSimplePage, QStringLiteral("name"))
            .SetValue(1, -1, QStringLiteral("other"));
        const QString path = file.isEmpty() ? fixture.sourceFile()
                                            : fixture.file(QStringLiteral("source.ovz"), file);
        const QByteArray before = saved(fixture.target());
        fixture.target().clearModified();
        bool flipped = false;
        fixture.target().setModifiedListener([&](bool) { flipped = true; });
        const auto error = mergeError(fixture.target(), path, chosen);
        if (code == 0) {
            QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        } else {
            QVERIFY(error);
            if (code > 0)
                QCOMPARE(error->code(), code);
            QVERIFY2(error->message().contains(message), qPrintable(error->message()));
            QVERIFY2(error->message().contains(path), qPrintable(error->message()));
        }
        QCOMPARE(saved(fixture.target()), before);
        QVERIFY(!fixture.target().isModified());
        QVERIFY(!flipped);
    }

    // A file cut anywhere, or with a bad value late in it, leaves the document as it was,
    // the forms merged before the fault included.
    void failureRollsBack()
    {
        MergeFixture fixture;
        fillAll(fixture.target());
        fillAll(fixture.source());
        fillList(fixture.source(), kRows, { QStringLiteral("F1:x,y,z"), QStringLiteral("F2:w") });
        fillList(fixture.source(), kSheets, { QStringLiteral("G1"), QStringLiteral("G2") });
        find(fixture.source(), kSimplePage, QStringLiteral("fixed"))
            .SetValue(1, -1, QStringLiteral("7"));
        find(fixture.source(), kSheetPage, QStringLiteral("income"))
            .SetValue(2, -1, QStringLiteral("5"));
        const QByteArray good = readFile(fixture.sourceFile());
        const QByteArray before = saved(fixture.target());
        fixture.target().clearModified();
        const DocumentKind kind = fixture.target().documentKind();

        QList<QByteArray> broken;
        for (qsizetype cut = 1; cut < good.size() - 12; cut += 37)
            broken << good.left(cut);
        // The last value of the file, an amount, of the wrong type.
        const qsizetype last = good.lastIndexOf("<income>") + 8;
        QVERIFY(last > 8);
        broken << good.left(last) + "x" + good.mid(last);
        for (const QByteArray &bytes : broken) {
            const QString path = fixture.file(QStringLiteral("broken.ovz"), bytes);
            QVERIFY2(mergeError(fixture.target(), path, everyForm()),
                qPrintable(QStringLiteral("merged a file cut at %1").arg(bytes.size())));
            QCOMPARE(saved(fixture.target()), before);
            QVERIFY(!fixture.target().isModified());
            QCOMPARE(fixture.target().documentKind(), kind);
        }
        // The whole file merges.
        MergeDocumentFile(fixture.target(), fixture.sourceFile(), everyForm());
        QCOMPARE(describe(fixture.target(), kSheets), QStringList({ "001|G1", "002|G2" }));
    }
};

ORVA_REGISTER_TEST(TestDocumentMerge)
#include "tst_documentmerge.moc"
