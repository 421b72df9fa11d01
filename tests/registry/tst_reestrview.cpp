// What the registry window shows of a prepared registry, per layout: lists, labels, entry
// fields, layout E's grid, and the tax offices of a multi-registry.

#include "registry/reestrpreparation.h"
#include "registry/reestrview.h"
#include "repository/referencebook.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Builds registries in memory, runs ReestrPreparation::prepare where the layout needs it, and
// checks what ReestrView exposes: its lists to pay and to reduce, label ids, entry fields, grid
// and offices. initTestCase writes a reference book with a single entry into a temporary home and
// loads it as ReferenceBooks. Both preparation and the view read that book, so it must exist
// before any test runs. kRnn is the RNN of every registry the helper builds and also the taxpayer
// in that book entry, which is what lets layout E find a KBK of its own.
const QString kRnn = QStringLiteral("600400123457");

// The default KNO 0302 equals the registry's taxOfficeCode and the default office is the first, so
// lines made without extra arguments belong to the first office.
TReestrAmount line(const QString &amount, const QString &kbk = QStringLiteral("101101"),
    int kind = 0, OfficeIndex office = OfficeIndex::First,
    const QString &kno = QStringLiteral("0302"))
{
    TReestrAmount result(
        QStringLiteral("25.05.2008"), kno, true, amount, kbk, QStringLiteral("e"), {});
    result.amountKind = AmountKind(kind);
    result.officeIndex = office;
    return result;
}

// The two office codes 0302 and 0305 are the KNOs the taxOffices rows give their lines; the values
// are otherwise fixed across tests.
TReestr registry(const QString &form, const QString &version, const QList<TReestrAmount> &lines)
{
    TReestr r;
    r.formCode = form;
    r.version = version;
    r.rnn = kRnn;
    r.name = QStringLiteral("ТОО");
    r.quarter = 2;
    r.year = 2008;
    r.taxOfficeCode = QStringLiteral("0302");
    r.secondTaxOfficeCode = QStringLiteral("0305");
    r.documentAuthorityId = QStringLiteral("R00101012008123456789");
    r.amounts = lines;
    return r;
}

} // namespace

class TestReestrView : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ReferenceBooks> m_books;

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<TempHome>(true);
        const QString spr = m_home->filePath(QStringLiteral("spr"));
        QVERIFY(QDir().mkpath(spr));
        // The single entry is for taxpayer kRnn, form 550.00 version 4, with rez 1 and KBK 105501;
        // only layoutEGrid reads it.
        writeFile(spr + QStringLiteral("/srkbk.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<srkbk><taxpayer rnn=\"600400123457\">"
            "<form type=\"550.00\" version=\"4\" rez=\"1\" kbk=\"105501\"/></taxpayer></srkbk>\n");
        // The book is loaded after the file is written; it is released in cleanupTestCase before
        // the home that holds it is removed.
        m_books = std::make_unique<ReferenceBooks>(spr);
    }
    void cleanupTestCase()
    {
        m_books.reset();
        m_home.reset();
    }

    void standardLayout()
    {
        TReestr r = registry(QStringLiteral("410.00"), QStringLiteral("4"),
            { line("-250"), line("1234567890.123456"), line("0") });
        // prepare runs before the view is built and changes the registry itself: the check below
        // shows the -250 line now has amountKind 2.
        QVERIFY(ReestrPreparation(*m_books).prepare(r).ok);
        const ReestrView view(r, *m_books);
        QCOMPARE(view.layout, ReestrLayout::Standard);
        // Zero and positive amounts go to toPay and the negative one to toReduce without its sign;
        // 1234567890.123456 is shown with 15 significant digits, as 1234567890.12346.
        QCOMPARE(view.toPay, QStringList({ "1234567890.12346", "0" }));
        QCOMPARE(view.toReduce, QStringList { "250" });
        QCOMPARE(r.amounts.first().amountKind, AmountKind(2));
        QCOMPARE(view.payLabelId, 1762);
        QCOMPARE(view.reduceLabelId, 1763);
        // The view shows the currency KZT while the registry's currencyCode stays empty, so the
        // view does not write it back.
        QCOMPARE(view.currency, QStringLiteral("KZT"));
        QCOMPARE(r.currencyCode, QString());
        // The expected case number "123456" matches the tail of documentAuthorityId.
        QCOMPARE(view.caseNumber, QStringLiteral("123456"));
        QCOMPARE(view.rnn, kRnn);
        QCOMPARE(view.form, QStringLiteral("410.00"));
        QVERIFY(!view.period.isEmpty());
        // The standard layout has no entry field, no KBK entry, no grid and no office list.
        QVERIFY(!view.entry && !view.kbkEntry && !view.gridShown && view.offices.isEmpty());
    }

    // The entry fields of layouts A, B, C and F by residency and kind of return.
    void entryFields_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("resid");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("entry"); // 0: none
        QTest::addColumn<int>("kbkEntry");
        QTest::addColumn<QStringList>("toPay");
        QTest::newRow("A resident") << "220.00"
                                    << "3" << true << "" << 1741 << 0 << QStringList { "-5" };
        QTest::newRow("A not resident") << "220.00"
                                        << "3" << false << "" << 0 << 0 << QStringList { "-5" };
        QTest::newRow("B resident") << "220.00"
                                    << "4" << true << "" << 1841 << 0 << QStringList {};
        // A non-resident on 220.00 version 4 gets both an entry field and a KBK entry.
        QTest::newRow("B advance payments") << "220.00"
                                            << "4" << false << "" << 1575 << 1242 << QStringList {};
        // With the liquidation mark set, the same non-resident case shows neither field.
        QTest::newRow("B liquidation") << "220.00"
                                       << "4" << false << "likv" << 0 << 0 << QStringList {};
        QTest::newRow("C resident") << "220.00"
                                    << "6" << true << "" << 1841 << 0 << QStringList {};
        QTest::newRow("F") << "201.06"
                           << "4" << false << "" << 1798 << 0 << QStringList { "-5" };
    }
    void entryFields()
    {
        QFETCH(QString, form);
        QFETCH(QString, version);
        QFETCH(bool, resid);
        QFETCH(QString, mark);
        // A single line of -5 is used, and the toPay column shows in which layouts it still
        // appears in that list.
        TReestr r = registry(form, version, { line("-5") });
        r.resid = resid;
        if (!mark.isEmpty())
            r.liquidationMark = reestrmark::liquidation;
        QVERIFY(ReestrPreparation(*m_books).prepare(r).ok);
        const ReestrView view(r, *m_books);
        // A missing field is compared as label 0, which matches the column's convention.
        QTEST(view.entry ? view.entry->labelId : 0, "entry");
        QTEST(view.kbkEntry ? view.kbkEntry->labelId : 0, "kbkEntry");
        if (view.kbkEntry) {
            // Whenever the KBK entry is shown, it is prefilled with 101202 and limited to six
            // characters.
            QCOMPARE(view.kbkEntry->text, QStringLiteral("101202"));
            QCOMPARE(view.kbkEntry->maxLength, 6);
        }
        // Any shown entry field is limited to 18 characters.
        QCOMPARE(view.entry ? view.entry->maxLength : 18, 18);
        QTEST(view.toPay, "toPay");
        // These layouts show no currency, unlike the standard layout.
        QCOMPARE(view.currency, QString());
    }

    void layoutDListsLinesWithoutOwner()
    {
        TReestr r
            = registry(QStringLiteral("601.00"), QStringLiteral("3"), { line("1"), line("2") });
        r.amounts[1].ownerRnn = QStringLiteral("600900000001");
        // The view is built without prepare, and the line with ownerRnn set is left out of toPay.
        const ReestrView view(r, *m_books);
        QCOMPARE(view.toPay, QStringList { "1" });
    }

    // Layout E: the special taxpayer's code for a resident, the line's own code otherwise.
    void layoutEGrid_data()
    {
        QTest::addColumn<bool>("resid");
        QTest::addColumn<QString>("kbk");
        // The row with resid false expects the reference-book KBK 105501, and the row with resid
        // true expects the line's own 101101.
        QTest::newRow("resident") << false << "105501";
        QTest::newRow("not resident") << true << "101101";
    }
    void layoutEGrid()
    {
        QFETCH(bool, resid);
        TReestr r
            = registry(QStringLiteral("550.00"), QStringLiteral("4"), { line("7.5"), line("-1") });
        r.resid = resid;
        const ReestrView view(r, *m_books);
        QVERIFY(view.gridShown);
        QFETCH(QString, kbk);
        // Each grid row holds the amount, the KBK and an empty third field; the negative line
        // stays in both the grid and toPay with its sign.
        QCOMPARE(view.grid, QList<ReestrGridRow>({ { "7.5", kbk, {} }, { "-1", kbk, {} } }));
        QCOMPARE(view.toPay, QStringList({ "7.5", "-1" }));
        QCOMPARE(view.payLabelId, 1762);
    }

    void taxOffices_data()
    {
        QTest::addColumn<QList<TReestrAmount>>("lines");
        QTest::addColumn<QStringList>("offices");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        // The second-office line with kind 2 ends up in toReduce once that office is chosen, and
        // the kind-0 line in toPay.
        QTest::newRow("two offices")
            << QList<TReestrAmount> { line("1", "101101", 0, OfficeIndex::First, "0302"),
                   line("2", "101101", 2, OfficeIndex::Second, "0305"),
                   line("3", "101101", 0, OfficeIndex::Second, "0305") }
            << QStringList { "0302", "0305" } << QStringList { "1" } << QStringList { "3" };
        QTest::newRow("equal KNOs: one office")
            << QList<TReestrAmount> { line("1", "101101", 0, OfficeIndex::First),
                   line("2", "101101", 0, OfficeIndex::Second) }
            << QStringList { "0302" } << QStringList { "1", "2" } << QStringList {};
        QTest::newRow("only second-office lines: no empty office")
            << QList<TReestrAmount> { line("4", "101101", 0, OfficeIndex::Second, "0305") }
            << QStringList { "0305" } << QStringList { "4" } << QStringList {};
    }
    void taxOffices()
    {
        QFETCH(QList<TReestrAmount>, lines);
        // TMultiReestr is built from a plain TReestr, so it holds the same fields and lines before
        // prepare runs.
        TMultiReestr r(registry(QStringLiteral("200.00"), QStringLiteral("12"), lines));
        QVERIFY(ReestrPreparation(*m_books).prepare(r).ok);
        ReestrView view(r, *m_books);
        QTEST(view.offices, "offices");
        QTEST(view.toPay, "first");
        // The registry is copied before chooseOffice so the last check can show that choosing an
        // office leaves its lines untouched.
        const TReestr before = r;
        view.chooseOffice(r, 1);
        QFETCH(QStringList, second);
        // When there is only one office, choosing index 1 is not expected to change the lists, so
        // only the lines are compared.
        if (view.offices.size() > 1) {
            QCOMPARE(view.toPay, second);
            QCOMPARE(view.toReduce, QStringList { "2" });
        }
        QCOMPARE(r.amounts, before.amounts);
    }
};

ORVA_REGISTER_TEST(TestReestrView)

#include "tst_reestrview.moc"
