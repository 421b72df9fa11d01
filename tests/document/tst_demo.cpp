/*
 * Consistency tests over every document of the bundled demo repository. Each test opens a fresh
 * TempHome and TStore, lists the documents with ReadDocList and builds a TDocumentData for each
 * type and version. It then walks the forms, pages and elements. The data-driven tests reuse
 * everyDocumentBuilds_data, so each document is its own row. registryRoles collects the amount
 * shapes it sees into m_amountShapes, and registryRolesCoverEveryShape, declared after it and so
 * run after it, checks their union; that pair depends on running in order.
 */
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "document/reestrinfo.h"
#include "document/recordtable.h"
#include "document/textelements.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"

#include "temphome.h"
#include "testregistry.h"

#include <QFile>
#include <QSet>
#include <QTest>

using namespace orva;
using namespace orva::test;

// Every document of the bundled demo repository builds from a fresh home, shows every element
// type and form kind, and its list forms take a thousand rows.
class TestDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points the resource texts at the bundled home and selects 1251 before any document is built,
    // so texts looked up through TResourceStr come from that home.
    void initTestCase()
    {
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }

    // One row per catalogue entry, named type.version; a temporary home is enough to read the
    // list.
    void everyDocumentBuilds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        TempHome home;
        TStore store(home.path());
        for (const TDocDefs &entry : store.ReadDocList())
            QTest::newRow(qPrintable(entry.type + QLatin1Char('.') + entry.version))
                << entry.type << entry.version;
    }
    void everyDocumentBuilds()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        // Each row gets its own home, so the thousand rows typed below never reach another
        // document.
        TempHome home;
        TStore store(home.path());
        TDocumentData document(store, type, version);
        QVERIFY(!document.forms().isEmpty());
        QVERIFY(!document.name().isEmpty());
        for (Form *form : document.forms()) {
            QVERIFY(!form->pages().isEmpty());
            for (const Page *page : form->pages()) {
                // A page must hold form or cell elements and some text elements; the page code
                // names a failing page.
                QVERIFY2(!page->formElements().isEmpty() || !page->cellElements().isEmpty(),
                    qPrintable(page->code()));
                QVERIFY2(!page->textElements().empty(), qPrintable(page->code()));
            }
            if (auto *rows = dynamic_cast<MultiRowForm *>(form)) {
                // A thousand rows typed one after another, sheets added as they fill up.
                BaseElement *cell = nullptr;
                // The first cell of the first page that is neither a line number nor a work
                // element is the one typed into.
                for (BaseElement *candidate : rows->pages().first()->cellElements()) {
                    if (!candidate->isLineNumber() && !candidate->isWork()) {
                        cell = candidate;
                        break;
                    }
                }
                QVERIFY2(cell, qPrintable(form->id()));
                for (int row = 1; row <= 1000; ++row) {
                    // A sheet is added only when the row would not fit the existing sheets: with
                    // 15 rows per sheet, row 16 adds the second sheet.
                    if (row > rows->sheetCount() * rows->rowsPerSheet()) {
                        QVERIFY(rows->CanAddSheet());
                        rows->AddSheet(true);
                    }
                    // row % 9 + 1 keeps every value a digit from 1 to 9, so no typed row is left
                    // empty.
                    cell->SetValue(rows->sheetOfRow(row), row, QString::number(row % 9 + 1));
                }
                QCOMPARE(rows->CountFilledRows(), 1000);
                // The sheet count is the ceiling of 1000 over rows per sheet: with 15 rows per
                // sheet, (1000 + 14) / 15 = 67.
                QCOMPARE(
                    rows->sheetCount(), (1000 + rows->rowsPerSheet() - 1) / rows->rowsPerSheet());
            } else if (auto *sheets = dynamic_cast<MultiSheetForm *>(form)) {
                // AddSheet returns the new sheet's number, starting at 2 because the form begins
                // with one sheet; the form table then holds one record per sheet.
                for (int sheet = 2; sheet <= 1000; ++sheet)
                    QCOMPARE(sheets->AddSheet(), sheet);
                QCOMPARE(sheets->formTable()->recordCount(), 1000);
            }
        }
    }

    // A value list is data: an item that a multilingual page takes as a string id must name a
    // text of the forms, never one of the program's interface (a list of quarters "1".."4"
    // would show "О программе").
    void noListItemIsAnInterfaceText()
    {
        // Collects the string ids of both interface text files: the text of each line before its
        // first tab, trimmed.
        QSet<QString> interfaceIds;
        for (const char *file : { "1251.gui", "1252.gui" }) {
            QFile gui(TempHome::bundledHome() + QLatin1Char('/') + QLatin1String(file));
            QVERIFY2(gui.open(QIODevice::ReadOnly), qPrintable(gui.fileName()));
            // A line with no tab gives indexOf -1, and left(-1) yields the whole line, so that
            // line is taken whole as an id; an empty line adds an empty id.
            for (const QByteArray &line : gui.readAll().split('\n'))
                interfaceIds.insert(QString::fromUtf8(line.left(line.indexOf('\t'))).trimmed());
        }
        TempHome home;
        TStore store(home.path());
        QStringList found;
        for (const TDocDefs &entry : store.ReadDocList()) {
            TDocumentData document(store, entry.type, entry.version);
            for (Form *form : document.forms()) {
                for (const BaseElement *element : form->allElements()) {
                    const auto *list = dynamic_cast<const ComboBoxElement *>(element);
                    if (!list)
                        continue;
                    // An item differs from its source only when the page replaced it by a text, so
                    // only replaced items whose trimmed source is an interface id are reported.
                    for (qsizetype i = 0; i < list->items().size(); ++i) {
                        const QString &source = list->sourceItems().at(i).trimmed();
                        if (list->items().at(i) != list->sourceItems().at(i)
                            && interfaceIds.contains(source))
                            found.append(element->place() + QLatin1Char(' ') + source + " -> "
                                + list->items().at(i));
                    }
                }
            }
        }
        // Every offending place is listed in the failure message, not only the first.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // A user cannot type a read-only amount, so every one is calculated: a formula that runs
    // by itself. Line and sheet numbers are counted by the forms.
    void everyReadOnlyAmountIsCalculated()
    {
        TempHome home;
        TStore store(home.path());
        QStringList found;
        for (const TDocDefs &entry : store.ReadDocList()) {
            TDocumentData document(store, entry.type, entry.version);
            for (Form *form : document.forms()) {
                for (const BaseElement *element : form->allElements()) {
                    // Only Currency and Numeric elements count as amounts.
                    const bool amount = element->elementType() == ElementType::Currency
                        || element->elementType() == ElementType::Numeric;
                    if (!amount || !element->isReadOnly() || element->isLineNumber()
                        || element->isSheetNumber())
                        continue;
                    // An amount is reported if it has no formula text or its formula does not run
                    // by itself; the report names type.version and the element's place.
                    if (element->options().calcProc.trimmed().isEmpty()
                        || !element->options().autoCalc)
                        found.append(entry.type + QLatin1Char('.') + entry.version + QLatin1Char(' ')
                            + element->place());
                }
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // Between them the demo documents show every element type and form kind.
    void everyKindShown()
    {
        TempHome home;
        TStore store(home.path());
        QSet<int> types;
        QSet<int> kinds;
        for (const TDocDefs &entry : store.ReadDocList()) {
            TDocumentData document(store, entry.type, entry.version);
            for (Form *form : document.forms()) {
                kinds.insert(int(form->kind()));
                for (const BaseElement *element : form->allElements())
                    types.insert(int(element->elementType()));
            }
        }
        // The three form kinds must all appear across the documents.
        QCOMPARE(kinds.size(), 3);
        // StaticMemo + 1 distinct types equals every enumerator only if they run from zero up to
        // StaticMemo.
        QCOMPARE(types.size(), int(ElementType::StaticMemo) + 1);
    }

    // Every demo return feeds the payment registry: it names its taxpayer, period and tax
    // office, and every amount carries its budget code, office and due date. Between them the
    // returns show a second tax office, instalments, a due date counted in working days and a
    // due-date variant.
    void registryRoles_data() { everyDocumentBuilds_data(); }
    // Records into m_amountShapes, which keeps its contents across data rows because the same test
    // object runs them all.
    void registryRoles()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        TempHome home;
        TStore store(home.path());
        TDocumentData document(store, type, version);
        QSet<QString> roles;
        for (Form *form : document.forms()) {
            for (const BaseElement *element : form->allElements()) {
                // Elements without registry info are skipped; each of the others adds its role.
                const TReestrInfo *info = element->reestr();
                if (!info)
                    continue;
                roles.insert(info->role());
                if (const ReestrAmountTemplate *amount = info->amount()) {
                    // Each amount template must have a budget code, an office and a due date; the
                    // tag names a failing element.
                    QVERIFY2(!amount->kbk.isEmpty() && !amount->kno.isEmpty()
                            && !amount->paydate.isEmpty(),
                        qPrintable(element->tag()));
                    m_amountShapes.insert(QStringLiteral("amount"));
                    if (amount->officeIndex == OfficeIndex::Second)
                        m_amountShapes.insert(QStringLiteral("second office"));
                    if (!amount->sumtype.isEmpty())
                        m_amountShapes.insert(QStringLiteral("instalments"));
                    // A paydate containing "+W" is taken as a due date counted in working days.
                    if (amount->paydate.contains(QLatin1String("+W")))
                        m_amountShapes.insert(QStringLiteral("working days"));
                    if (!amount->variations.isEmpty())
                        m_amountShapes.insert(QStringLiteral("variant"));
                }
            }
        }
        // Every document must name all five basic roles.
        for (const char *role : { "rnn", "name", "date", "nc-code", "sum" })
            QVERIFY2(roles.contains(QLatin1String(role)), role);
        // nc-code1 is needed of only one return, not of each, so it is recorded as a shape instead
        // of checked here.
        if (roles.contains(QStringLiteral("nc-code1")))
            m_amountShapes.insert(QStringLiteral("nc-code1"));
    }

    // Needs every registryRoles row to have run first, since the set must hold all six shapes; run
    // alone, it fails.
    void registryRolesCoverEveryShape()
    {
        QCOMPARE(m_amountShapes,
            QSet<QString>({ "amount", "second office", "instalments", "working days", "variant",
                "nc-code1" }));
    }

private:
    // Filled by registryRoles over all its rows and checked by registryRolesCoverEveryShape.
    QSet<QString> m_amountShapes;
};

ORVA_REGISTER_TEST(TestDemo)
#include "tst_demo.moc"
