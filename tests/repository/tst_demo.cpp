/*
 * Runs the bundled demo home through TStore and checks that it reads completely: documents, forms,
 * trees and page files, the years each version applies to, and that list row headers name their
 * row's cells in order. It also checks that every numeric string id a multilingual version uses
 * exists in both language files, and that the payroll return names one authorised agency. Each
 * test works on its own TempHome, except versionYears, which shares one read-only copy across its
 * rows. The helpers read an XML file into an owned root node and walk that node to gather string
 * ids.
 */
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "repository/agencybooks.h"
#include "repository/referencebook.h"
#include "repository/store.h"

#include "temphome.h"
#include "testregistry.h"

#include <QFileInfo>
#include <QSet>
#include <QTest>

using namespace orva;

namespace {

bool isDigits(const QString &text)
{
    // Empty text is not an id, so a missing attribute or value is never counted.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

std::unique_ptr<XMLNode> readXmlFile(const QString &path)
{
    XMLDocument document;
    document.LoadFromFile(path);
    // TakeRoot hands ownership to the caller, so the root stays valid after the local document is
    // gone.
    return document.TakeRoot();
}

// Names of a multilingual version that are string ids, and the ids of its page texts.
void collectIds(const XMLNode &element, bool textFile, QSet<int> &ids)
{
    // A name made only of digits and above 0 counts as a string id.
    const QString name = element.GetAttribute(QStringLiteral("name"));
    if (isDigits(name) && name.toInt() > 0)
        ids.insert(name.toInt());
    // Only leaf elements give a value; a parent's text is never read.
    const QString text = element.HasChildren() ? QString() : element.GetValue();
    // In page text files a value counts only above 1000000, so 1000001 is an id but 42 is not; the
    // digits of a help element count in any file.
    if (textFile && isDigits(text) && text.toInt() > 1000000)
        ids.insert(text.toInt());
    if (element.GetName() == QLatin1String("help") && isDigits(text))
        ids.insert(text.toInt());
    for (const XMLNode *child : element.Children())
        collectIds(*child, textFile, ids);
}

} // namespace

// The bundled demo repository reads completely, and what it shows exists in both languages.
class TestDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyDocumentReads()
    {
        test::TempHome home;
        TStore store(home.path());
        const TDocList documents = store.ReadDocList(false);
        // The demo must hold at least five documents, and each one's version must apply to that
        // document's own year.
        QVERIFY(documents.count() >= 5);
        QSet<QString> formKinds;
        for (const TDocDefs &doc : documents) {
            QVERIFY2(store.IsVersionForYear(doc.type, doc.version, doc.year), qPrintable(doc.type));
            const TFormListEx forms = store.ReadFormListEx(doc.type, doc.version);
            QVERIFY(!forms.forms.isEmpty());
            QVERIFY(!forms.cvsid.isEmpty());
            const TTreeList tree = store.ReadTree(doc.type, doc.version);
            // The tree has exactly one more entry than the form list: 3 forms give 4 entries.
            QCOMPARE(tree.size(), forms.forms.size() + 1);
            for (const TFormDefs &form : forms.forms) {
                // Lists are split by server type, and the final set comparison fails if simple,
                // list or multilist is missing or if any other kind appears.
                formKinds.insert(form.type == "list"
                        ? (form.servertype == "multilist" ? "multilist" : "list")
                        : form.type);
                const TPageCodesEx pages = store.ReadPageCodesEx(doc.type, doc.version, form.id);
                QVERIFY(!pages.codes.isEmpty());
                for (const QString &code : pages.codes) {
                    const QString structure
                        = store.PageStructurePath(doc.type, doc.version, code, form.id);
                    // Every page of every form needs a structure file whose root is named
                    // structure, and a text file.
                    QVERIFY2(QFileInfo(structure).isFile(), qPrintable(structure));
                    QCOMPARE(readXmlFile(structure)->GetName(), QStringLiteral("structure"));
                    QVERIFY(QFileInfo(store.PageTextPath(doc.type, doc.version, code, form.id))
                                .isFile());
                }
                // Only plain lists need a row header; multilists are exempt.
                if (form.type == "list" && form.servertype != "multilist")
                    QVERIFY(QFileInfo(store.RowHeadPath(doc.type, doc.version, form.id)).isFile());
            }
        }
        QCOMPARE(formKinds, (QSet<QString> { "simple", "list", "multilist" }));
    }

    // The years the demo versions are meant for. A version also answers for its number + 2001
    // whatever the conformity list says, so those years are left out here.
    void versionYears_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("applies");
        // Row names are built from the arguments, for example "d110.00 v18 2019".
        const auto row = [](const char *type, const char *version, int year, bool applies) {
            QTest::addRow("%s v%s %d", type, version, year)
                << QString::fromLatin1(type) << QString::fromLatin1(version) << year << applies;
        };
        // For each version the rows test years inside its span and years just outside it on both
        // sides.
        row("d110.00", "18", 2018, false);
        row("d110.00", "18", 2019, true);
        row("d110.00", "18", 2020, true);
        row("d110.00", "18", 2021, false);
        row("d110.00", "19", 2019, false);
        row("d110.00", "19", 2021, true);
        row("d110.00", "19", 2024, true);
        row("d110.00", "19", 2025, false);
        row("d200.00", "12", 2022, false);
        row("d200.00", "12", 2023, true);
        row("d200.00", "12", 2024, true);
        row("d200.00", "12", 2025, false);
        row("d300.00", "20", 2020, false);
        row("d300.00", "20", 2022, true);
        row("d300.00", "20", 2024, true);
        row("d300.00", "20", 2025, false);
        row("d700.00", "15", 2023, false);
        row("d700.00", "15", 2024, true);
        row("d700.00", "15", 2025, false);
    }

    void versionYears()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(int, year);
        QFETCH(bool, applies);
        static const test::TempHome home; // read only: one copy serves every row
        TStore store(home.path());
        QCOMPARE(store.IsVersionForYear(type, version, year), applies);
    }

    // The fill wizard binds its columns in order to the cells of a row, so the row header must
    // name every cell of the first row, the line number included, in the same order.
    void rowHeadsMatchTheirRows()
    {
        test::TempHome home;
        TStore store(home.path());
        int checked = 0;
        for (const TDocDefs &doc : store.ReadDocList(false)) {
            for (const TFormDefs &form : store.ReadFormList(doc.type, doc.version)) {
                const QString rowhead = store.RowHeadPath(doc.type, doc.version, form.id);
                // Forms without a row header are skipped.
                if (!QFileInfo(rowhead).isFile())
                    continue;
                QStringList columns;
                const auto header = readXmlFile(rowhead);
                for (const XMLNode *column : header->Children())
                    columns << column->GetAttribute(QStringLiteral("name"));
                QStringList cells;
                const QStringList pages = store.ReadPageCodes(doc.type, doc.version, form.id);
                // Pages are read in their listed order because the header must follow the cells in
                // order across pages.
                for (qsizetype p = 0; p < pages.size(); ++p) {
                    const auto structure = readXmlFile(
                        store.PageStructurePath(doc.type, doc.version, pages.at(p), form.id));
                    const XMLNode *rowset = structure->ChildByName(QStringLiteral("rowset"));
                    // Only the first row of a page's rowset is compared; a page without a rowset
                    // or row adds no cells.
                    const XMLNode *row
                        = rowset ? rowset->ChildByName(QStringLiteral("row")) : nullptr;
                    if (!row)
                        continue;
                    for (const XMLNode *cell : row->Children()) {
                        const bool fixed = cell->GetAttribute(QStringLiteral("fixed-column"))
                                               .compare(QLatin1String("true"), Qt::CaseInsensitive)
                            == 0;
                        // Cells with work="1" never get a column, and fixed columns are counted
                        // only on the first page, so a fixed column on a later page adds nothing.
                        if (cell->GetAttribute(QStringLiteral("work")) == QLatin1String("1")
                            || (p > 0 && fixed))
                            continue;
                        cells << cell->GetAttribute(QStringLiteral("name"));
                    }
                }
                // List equality checks the order as well as the names.
                QCOMPARE(columns, cells);
                ++checked;
            }
        }
        // At least three forms must have a header, so the test cannot pass by skipping them all.
        QVERIFY(checked >= 3);
    }

    void stringIdsExistInBothLanguages()
    {
        test::TempHome home;
        TStore store(home.path());
        QSet<int> ids;
        for (const TDocDefs &doc : store.ReadDocList(false)) {
            // Only multilingual versions are searched for string ids.
            if (!store.ReadFormListEx(doc.type, doc.version).multilang)
                continue;
            // A document name or form group made only of digits is an id as well.
            for (const QString &text : { doc.name, doc.formgroup }) {
                if (isDigits(text))
                    ids.insert(text.toInt());
            }
            const QString folder = store.DocFolder(doc.type, doc.version);
            // Structural files are walked with textFile false; page text files use true so that
            // their large numeric values also count.
            collectIds(*readXmlFile(folder + "/formlist.xml"), false, ids);
            collectIds(*readXmlFile(folder + "/tree.xml"), false, ids);
            for (const TFormDefs &form : store.ReadFormList(doc.type, doc.version)) {
                const QString rowhead = store.RowHeadPath(doc.type, doc.version, form.id);
                if (QFileInfo(rowhead).isFile())
                    collectIds(*readXmlFile(rowhead), false, ids);
                for (const QString &code : store.ReadPageCodes(doc.type, doc.version, form.id)) {
                    collectIds(
                        *readXmlFile(store.PageStructurePath(doc.type, doc.version, code, form.id)),
                        false, ids);
                    collectIds(
                        *readXmlFile(store.PageTextPath(doc.type, doc.version, code, form.id)),
                        true, ids);
                }
            }
        }
        // More than 20 ids guards against a walk that silently finds nothing.
        QVERIFY(ids.size() > 20);
        for (const int language : { 1251, 1252 }) {
            QString report;
            int duplicates = 0;
            int maxId = 0;
            const QHash<int, QString> strings
                = TResourceStr::loadStrings(home.path(), language, &report, &duplicates, &maxId);
            QCOMPARE(duplicates, 0);
            QStringList missing;
            for (const int id : std::as_const(ids)) {
                if (!strings.contains(id))
                    missing << QString::number(id);
            }
            // The failure message lists every missing id for the language that failed.
            QVERIFY2(missing.isEmpty(),
                qPrintable(QString::number(language) + ": " + missing.join(' ')));
        }
    }

    // The payroll return may go through an authorised agency: the demo names one, in both
    // languages, with the participant name the delivery system and the test PKI know.
    void agencyOfThePayrollReturn_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Russian") << 1251 << "Центр приёма отчётности уполномоченного органа" << "Наименование";
        QTest::newRow("Kazakh") << 1252 << "Уәкілетті органның есептілікті қабылдау орталығы" << "Атауы";
    }
    void agencyOfThePayrollReturn()
    {
        QFETCH(int, language);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        test::TempHome home;
        TStore store(home.path());
        TResourceStr &texts = TResourceStr::instance();
        // The singleton reads this home's texts in the row's language, which sets the agency name
        // and column caption.
        texts.setFolder(home.path());
        texts.SetLanguage(language);
        const QString book = store.GetAuthAgency(QStringLiteral("d200.00"), QStringLiteral("12"));
        // The payroll return names book 1, and loading that book returns an empty string on
        // success.
        QCOMPARE(book, QStringLiteral("1"));
        ReferenceTable agencies;
        QCOMPARE(ReferenceBooks(store.SprFolder()).LoadReferenceBook(agencies, book), QString());
        QCOMPARE(agencies.rowCount(), 1);
        QCOMPARE(agencies.value(0, QStringLiteral("name")), name);
        QCOMPARE(agencies.displayLabel(agencies.columnIndex(QStringLiteral("name"))), caption);
        // The agency's client_kort3 value must be the only participant found in the home, and it
        // must start with the fixed subject prefix checked below.
        const QString participant = agencies.value(0, QStringLiteral("client_kort3"));
        QCOMPARE(agencyParticipantsOf(home.path()), QStringList { participant });
        QVERIFY(participant.startsWith(QLatin1String("C=KZ;O=FISKO3;CN=")));
        QVERIFY(!agencies.value(0, QStringLiteral("client")).isEmpty());
        // Only the language is put back to 1251; the singleton's folder still points at this home.
        texts.SetLanguage(1251);
    }
};

ORVA_REGISTER_TEST(TestDemo)
#include "tst_demo.moc"
