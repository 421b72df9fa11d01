/*
 * Builds small in-memory documents with FixtureForm and FixtureDocument and checks what setting
 * element values does to the document. The checks cover the period code, the document kind, the
 * taxpayer and office copies, dependent enable states, read-only and edit modes, formula calls and
 * the registry amounts. Two doubles observe the model: RecordingView collects every enable state
 * sent to a view. RecordingEngine answers referencedElements from a hash and logs each calculate,
 * dependents and pending call as a line of text. Views and engines are locals declared after the
 * fixture and destroyed first, so each test that attaches one removes it, or resets the engine to
 * nullptr, before returning.
 */
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/elementview.h"
#include "document/form.h"
#include "document/formulaengine.h"
#include "document/page.h"

#include "docfixture.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Id of the single page of attributeDocument, used to look its elements up.
const QString kPage = QStringLiteral("page_a");

// One form with one page whose elements carry the reestr roles the document reads its attributes
// from, elements without a role, a slave with a dependency on master, and trans and work flags;
// the length attributes bound the kept values, as formulaCalls shows for plain.
FixtureDocument attributeDocument()
{
    FixtureForm form;
    form.id = QStringLiteral("form_a");
    form.pages.append({ kPage,
        element("numeric", "year", "reestr=\"date\"", "length=\"4\"")
            + element("numeric", "quarter", "reestr=\"kv\"", "length=\"1\"")
            + element("numeric", "month", "reestr=\"month\"", "length=\"2\"")
            + element("date", "from", "reestr=\"from_date\"", "length=\"10\"")
            + element("date", "to", "reestr=\"to_date\"", "length=\"10\"")
            + element("check", "first", "reestr=\"vidperv\"", "length=\"1\"")
            + element("check", "regular", "reestr=\"vidoch\"", "length=\"1\"")
            + element("check", "notice", "reestr=\"viduved\"", "length=\"1\"")
            + element("string", "notice_no", "reestr=\"number_uved\"", "length=\"10\"")
            + element("numeric", "taxpayer", "reestr=\"rnn\"", "length=\"12\"")
            + element("numeric", "np_year", {}, "length=\"4\"")
            + element("string", "kno", {}, "length=\"4\"")
            + element("string", "code1", "reestr=\"nc-code1\"", "length=\"4\"")
            + element("check", "master", {}, "length=\"1\"")
            + element("string", "slave", "dependency=\"master\"", "length=\"10\"")
            + element("string", "plain", {}, "length=\"10\"")
            + element("string", "carried", "trans=\"1\"", "length=\"10\"")
            + element("string", "work", "work=\"1\"", "length=\"10\""),
        {} });
    return FixtureDocument({ form });
}

// Ignores refresh and row deletion and appends each enable state as an int, so a test reads the
// newest one from states.last().
class RecordingView : public ElementView
{
public:
    void refresh() override { }
    void deleteRow(int) override { }
    void setEnableState(ViewEnableState state) override { states.append(int(state)); }
    QList<int> states;
};

// Answers the references it is given and records every call the model makes.
class RecordingEngine : public FormulaEngine
{
public:
    // Returns the list inserted for this owner, or an empty list for an element without an entry,
    // since QHash::value falls back to a default value.
    QList<BaseElement *> referencedElements(const BaseElement &owner) override
    {
        return references.value(&owner);
    }
    void calculate(BaseElement &element, int sheet, int row, bool) override
    {
        calls << QStringLiteral("calculate %1 %2 %3").arg(element.tag()).arg(sheet).arg(row);
    }
    // Logs "dependents tag sheet row", with " forced" appended when forced is set, so formulaCalls
    // can see which changes the model forces.
    void recalcDependents(
        BaseElement &changed, int sheet, int row, bool forced) override
    {
        calls << QStringLiteral("dependents %1 %2 %3%4")
                     .arg(changed.tag())
                     .arg(sheet)
                     .arg(row)
                     .arg(forced ? " forced" : "");
    }
    void recalcPendingChange(BaseElement &changed, int sheet, int row) override
    {
        calls << QStringLiteral("pending %1 %2 %3").arg(changed.tag()).arg(sheet).arg(row);
    }
    QString check(BaseElement &, const QString &, int, int) override { return {}; }
    // Returns tag=value, so a test sees both which element reached the engine and which text it
    // passed.
    QString runOnExit(BaseElement &element, const QString &value, int, int) override
    {
        return element.tag() + QLatin1Char('=') + value;
    }

    // Keyed by element address; an element with no entry refers to nothing.
    QHash<const BaseElement *, QList<BaseElement *>> references;
    QStringList calls;
};

} // namespace

// What element values make of the document: period code, kind, taxpayer number, flags, the
// states of dependent elements, edit mode, and the calls into the formula engine.
class TestAttributes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void periodCode_data()
    {
        QTest::addColumn<QStringList>("steps"); // "tag=value" in entry order
        QTest::addColumn<QString>("code");
        // The code does not depend on entry order: year then quarter and quarter then year both
        // give K3-2009, and a month entered after a quarter turns K3 into M12.
        QTest::newRow("year, quarter") << QStringList({ "year=2009", "quarter=3" }) << "K3-2009";
        QTest::newRow("year, month") << QStringList({ "year=2009", "month=7" }) << "M07-2009";
        QTest::newRow("month, year") << QStringList({ "month=7", "year=2009" }) << "M07-2009";
        QTest::newRow("quarter, year") << QStringList({ "quarter=3", "year=2009" }) << "K3-2009";
        QTest::newRow("quarter, then month")
            << QStringList({ "year=2009", "quarter=3", "month=12" }) << "M12-2009";
        // A year alone gives Y and the year; from and to give P and both dates as ddMMyyyy joined
        // by a dash, and from alone gives only the start, padded, so 1.1.2009 becomes 01012009.
        QTest::newRow("year alone") << QStringList({ "year=2009" }) << "Y2009";
        QTest::newRow("from, to") << QStringList({ "from=01.01.2009", "to=31.03.2009" })
                                  << "P01012009-31032009";
        QTest::newRow("to, from") << QStringList({ "to=31.03.2009", "from=01.01.2009" })
                                  << "P01012009-31032009";
        QTest::newRow("from alone") << QStringList({ "from=1.1.2009" }) << "P01012009";
        // The range set no year, so the month code ends in a bare dash: M07-.
        QTest::newRow("month after a range has no year")
            << QStringList({ "from=01.01.2009", "to=31.03.2009", "month=7" }) << "M07-";
        QTest::newRow("nothing") << QStringList() << "";
    }
    void periodCode()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, code);
        FixtureDocument fixture = attributeDocument();
        for (const QString &step : steps) {
            // Each step is tag=value; sheet 1 and row -1 are the address every element outside a
            // rowset is given in these tests.
            const QStringList parts = step.split(QLatin1Char('='));
            fixture.element(kPage, parts.at(0)).SetValue(1, -1, parts.at(1));
        }
        QCOMPARE(fixture->periodCode(), code);
    }

    void documentKind()
    {
        FixtureDocument fixture = attributeDocument();
        BaseElement &notice = fixture.element(kPage, QStringLiteral("notice"));
        RecordingView view;
        fixture.element(kPage, QStringLiteral("notice_no")).AddView(&view);
        fixture.element(kPage, QStringLiteral("regular"))
            .SetValue(1, -1, QStringLiteral("1"));
        QCOMPARE(fixture->documentKind(), DocumentKind::Regular);
        // After regular, ticking notice gives ByNotice and enables notice_no; unticking it gives
        // Additional rather than Regular again, and disables notice_no.
        notice.SetValue(1, -1, QStringLiteral("1"));
        QCOMPARE(fixture->documentKind(), DocumentKind::ByNotice);
        QVERIFY(fixture->noticeFlag());
        QCOMPARE(view.states.last(), int(ViewEnableState::Enabled));
        notice.SetValue(1, -1, QStringLiteral("0"));
        QCOMPARE(fixture->documentKind(), DocumentKind::Additional);
        QVERIFY(!fixture->noticeFlag());
        QCOMPARE(view.states.last(), int(ViewEnableState::Disabled));
        // A kind box ticked off changes nothing.
        fixture.element(kPage, QStringLiteral("first")).SetValue(1, -1, QStringLiteral("0"));
        QCOMPARE(fixture->documentKind(), DocumentKind::Additional);
        // Detached before the local view is destroyed.
        fixture.element(kPage, QStringLiteral("notice_no")).RemoveView(&view);
    }

    void copiedValues()
    {
        FixtureDocument fixture = attributeDocument();
        // Presence of the nc-code1 role comes from the form's declarations, before any value is
        // set.
        QVERIFY(fixture->ncCode1Present());
        fixture.element(kPage, QStringLiteral("taxpayer"))
            .SetValue(1, -1, QStringLiteral("600100000017"));
        fixture.element(kPage, QStringLiteral("kno")).SetValue(1, -1, QStringLiteral("6001"));
        QCOMPARE(fixture->rnn(), QStringLiteral("600100000017"));
        QCOMPARE(fixture->kno(), QStringLiteral("6001"));
        // Reading a file sets the attributes too.
        fixture.element(kPage, QStringLiteral("taxpayer"))
            .LoadNormalize(QStringLiteral("600100000028"));
        QCOMPARE(fixture->rnn(), QStringLiteral("600100000028"));
    }

    void dependentStates()
    {
        FixtureDocument fixture = attributeDocument();
        RecordingView view;
        fixture.element(kPage, QStringLiteral("slave")).AddView(&view);
        fixture.element(kPage, QStringLiteral("master")).SetValue(1, -1, QStringLiteral("1"));
        // ApplyDependentStates is called after each master change, and the last state the slave's
        // view received follows master: 1 enables it, 0 disables it.
        fixture->ApplyDependentStates();
        QCOMPARE(view.states.last(), int(ViewEnableState::Enabled));
        fixture.element(kPage, QStringLiteral("master")).SetValue(1, -1, QStringLiteral("0"));
        fixture->ApplyDependentStates();
        QCOMPARE(view.states.last(), int(ViewEnableState::Disabled));
        fixture.element(kPage, QStringLiteral("slave")).RemoveView(&view);
    }

    void editMode_data()
    {
        // In edit mode only some roles stay writable, depending on the part: plain stays
        // read-only, the rnn role is writable in part 2 but not in part 0, and the np_year tag and
        // a period role are writable in part 3.
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("plain element") << 2 << "plain" << true;
        QTest::newRow("rnn role, part 2") << 2 << "taxpayer" << false;
        QTest::newRow("np_year tag, part 3") << 3 << "np_year" << false;
        QTest::newRow("period role, part 3") << 3 << "quarter" << false;
        QTest::newRow("rnn role, part 0") << 0 << "taxpayer" << true;
    }
    void editMode()
    {
        QFETCH(int, part);
        QFETCH(QString, tag);
        QFETCH(bool, readOnly);
        FixtureDocument fixture = attributeDocument();
        fixture->setPart(quint8(part));
        fixture->SetEditMode(true);
        QCOMPARE(fixture.element(kPage, tag).isReadOnly(), readOnly);
    }

    void readOnlyCascades()
    {
        FixtureDocument fixture = attributeDocument();
        BaseElement &plain = fixture.element(kPage, QStringLiteral("plain"));
        QVERIFY(plain.isEditable());
        // SetReadOnly reaches both the element and its page; clearing it makes plain editable
        // again.
        fixture->SetReadOnly(true);
        QVERIFY(plain.isViewOnly());
        QVERIFY(fixture->FindPage(kPage)->isReadOnly());
        fixture->SetReadOnly(false);
        QVERIFY(plain.isEditable());
    }

    void formulaCalls()
    {
        FixtureDocument fixture = attributeDocument();
        RecordingEngine engine;
        BaseElement &plain = fixture.element(kPage, QStringLiteral("plain"));
        BaseElement &year = fixture.element(kPage, QStringLiteral("np_year"));
        BaseElement &work = fixture.element(kPage, QStringLiteral("work"));
        // work refers to plain and np_year, so work is plain's only same-form dependent and plain
        // has none in other forms.
        engine.references.insert(&work, { &plain, &year });
        fixture->setFormulaEngine(&engine);
        QCOMPARE(plain.sameFormDependents(), QList<BaseElement *>({ &work }));
        QVERIFY(plain.otherFormDependents().isEmpty());

        // Three sets of plain give two dependents calls, because repeating a is no change; np_year
        // and carried, the trans element, are logged as forced.
        plain.SetValue(1, -1, QStringLiteral("a"));
        plain.SetValue(1, -1, QStringLiteral("a"));
        plain.SetValue(1, -1, QStringLiteral("b"));
        year.SetValue(1, -1, QStringLiteral("2009"));
        fixture.element(kPage, QStringLiteral("carried"))
            .SetValue(1, -1, QStringLiteral("c"));
        QCOMPARE(engine.calls,
            QStringList({ "dependents plain 1 -1", "dependents plain 1 -1",
                "dependents np_year 1 -1 forced", "dependents carried 1 -1 forced" }));
        engine.calls.clear();
        fixture->FlushChanges();
        // One recalculation per changed place, however often it changed.
        QCOMPARE(engine.calls,
            QStringList({ "pending plain 1 -1", "pending np_year 1 -1", "pending carried 1 -1" }));
        engine.calls.clear();
        // The first flush cleared the pending set, so a second one calls nothing.
        fixture->FlushChanges();
        QVERIFY(engine.calls.isEmpty());
        // RunOnExit hands the text to the engine's runOnExit and returns its answer unchanged.
        QCOMPARE(plain.RunOnExit(QStringLiteral("x"), 1, -1), QStringLiteral("plain=x"));
        // A text longer than the field is kept cut; typing it again is no change.
        plain.SetValue(1, -1, QStringLiteral("abcdefghijkl"));
        plain.SetValue(1, -1, QStringLiteral("abcdefghijkl"));
        // calls was left empty by the second flush, so this list holds only the first long set: it
        // stored abcdefghij, the first ten characters.
        QCOMPARE(engine.calls, QStringList({ "dependents plain 1 -1" }));
        QCOMPARE(plain.GetValue(1, -1), QStringLiteral("abcdefghij"));
        plain.SetValue(1, -1, QStringLiteral("d"));
        // Reset before the local engine goes out of scope.
        fixture->setFormulaEngine(nullptr);
    }

    // Changes in an appendix are flushed with its main form's.
    void flushReachesMainForm()
    {
        FixtureForm main;
        main.id = QStringLiteral("form_m");
        main.pages.append({ QStringLiteral("page_m"), element("string", "m"), {} });
        FixtureForm appendix;
        appendix.id = QStringLiteral("form_x");
        // mainform holds the id of the form this one belongs to.
        appendix.mainform = "form_m";
        appendix.pages.append({ QStringLiteral("page_x"), element("string", "x"), {} });
        FixtureDocument fixture({ main, appendix });
        RecordingEngine engine;
        fixture->setFormulaEngine(&engine);
        fixture.element(QStringLiteral("page_m"), QStringLiteral("m"))
            .SetValue(1, -1, QStringLiteral("1"));
        fixture.element(QStringLiteral("page_x"), QStringLiteral("x"))
            .SetValue(1, -1, QStringLiteral("2"));
        engine.calls.clear();
        // Flushing the appendix reports its own change first and then the main form's; mainForm
        // resolves the mainform id to that form object.
        fixture.form(QStringLiteral("form_x")).FlushChanges();
        QCOMPARE(engine.calls, QStringList({ "pending x 1 -1", "pending m 1 -1" }));
        QCOMPARE(fixture.form(QStringLiteral("form_x")).mainForm(),
            &fixture.form(QStringLiteral("form_m")));
        fixture->setFormulaEngine(nullptr);
    }

    // Two forms that name each other as main form flush once each.
    void mainFormsNamingEachOther()
    {
        FixtureForm first;
        first.id = QStringLiteral("form_a");
        first.mainform = "form_b";
        first.pages.append({ QStringLiteral("page_a"), element("string", "a"), {} });
        FixtureForm second;
        second.id = QStringLiteral("form_b");
        second.mainform = "form_a";
        second.pages.append({ QStringLiteral("page_b"), element("string", "b"), {} });
        FixtureDocument fixture({ first, second });
        RecordingEngine engine;
        fixture->setFormulaEngine(&engine);
        fixture.element(QStringLiteral("page_a"), QStringLiteral("a"))
            .SetValue(1, -1, QStringLiteral("1"));
        fixture.element(QStringLiteral("page_b"), QStringLiteral("b"))
            .SetValue(1, -1, QStringLiteral("2"));
        engine.calls.clear();
        // Each form's main form is the other; each pending change is flushed once, and the flush
        // ends instead of going round the cycle.
        fixture.form(QStringLiteral("form_a")).FlushChanges();
        QCOMPARE(engine.calls, QStringList({ "pending a 1 -1", "pending b 1 -1" }));
        fixture->setFormulaEngine(nullptr);
    }

    // Cells of a page whose rowset comes before every other element still get dependents.
    void rowsetFirstCellsHaveDependents()
    {
        FixtureForm form;
        form.id = QStringLiteral("form_r");
        form.type = "list";
        // The rowset holding amount is the first thing on the page, so formElementsBeforeRowset is
        // 0; amount and total refer to each other, and each is still found as the other's
        // dependent.
        form.pages.append({ QStringLiteral("page_r"),
            rowset({ element("currency", "amount", {}, "length=\"15.2\"") }, 2)
                + element("currency", "total", {}, "length=\"15.2\""),
            {} });
        FixtureDocument fixture({ form });
        RecordingEngine engine;
        BaseElement &amount = fixture.element(QStringLiteral("page_r"), QStringLiteral("amount"));
        BaseElement &total = fixture.element(QStringLiteral("page_r"), QStringLiteral("total"));
        engine.references.insert(&amount, { &total });
        engine.references.insert(&total, { &amount });
        fixture->setFormulaEngine(&engine);
        QCOMPARE(amount.sameFormDependents(), QList<BaseElement *>({ &total }));
        QCOMPARE(total.sameFormDependents(), QList<BaseElement *>({ &amount }));
        QCOMPARE(fixture->FindPage(QStringLiteral("page_r"))->formElementsBeforeRowset(), 0);
        fixture->setFormulaEngine(nullptr);
    }

    // An amount for the payment registry follows its element: present once a non-zero value
    // is stored, kept present by a zero, absent when emptied; cells keep a mark per row.
    void registryAmount()
    {
        FixtureForm form;
        form.id = QStringLiteral("form_r");
        form.type = "list";
        form.pages.append({ QStringLiteral("page_r"),
            rowset({ element("currency", "sum",
                       "reestr=\"sum\" kbk=\"101201\" paydate=\"25.04.2024\" sumtype=\"1\"",
                       "length=\"15.2\"") },
                3),
            {} });
        FixtureDocument fixture({ form });
        BaseElement &sum = fixture.element(QStringLiteral("page_r"), QStringLiteral("sum"));
        // The element's reestr info carries an amount template built from its reestr, kbk, paydate
        // and sumtype attributes.
        const ReestrAmountTemplate *amount = sum.reestr()->amount();
        QVERIFY(amount);
        QCOMPARE(amount->kbk, QStringLiteral("101201"));
        QCOMPARE(amount->tag, QStringLiteral("sum"));
        QVERIFY(!amount->present);
        // A zero in row 1 while nothing is present leaves the amount absent; 150.5 in row 2 then
        // makes it present with that text as its value.
        sum.SetValue(1, 1, QStringLiteral("0"));
        QVERIFY(!amount->present);
        sum.SetValue(1, 2, QStringLiteral("150.5"));
        QVERIFY(amount->present);
        QCOMPARE(amount->value, QStringLiteral("150.5"));
        // Once present, a zero keeps the amount present; only an empty value clears it.
        sum.SetValue(1, 2, QStringLiteral("0"));
        QVERIFY(amount->present);
        sum.SetValue(1, 2, QString());
        QVERIFY(!amount->present);
        // The rows holding a zero or nothing are unmarked; storing 7 in row 1 marks only the first
        // flag.
        QCOMPARE(sum.rowFlags(), QList<bool>({ false, false }));
        sum.SetValue(1, 1, QStringLiteral("7"));
        QCOMPARE(sum.rowFlags(), QList<bool>({ true, false }));
    }

    // The amount template an element declares: "sum1" goes to the second tax office, the
    // due-date variants are typed, the amount kind is its own text.
    void registryAmountTemplate()
    {
        FixtureForm form;
        form.id = QStringLiteral("form_t");
        // Gives pay the sum1 role, a kno, an amount kind and a payday-variant block with two alter
        // children and one other child.
        const QByteArray variants = "  <element type=\"currency\" tag=\"pay\" name=\"pay\" "
                                    "reestr=\"sum1\" kbk=\"104402\" kno=\"0301\" amountkind=\"2\" "
                                    "paydate=\"10.M.Y\">\n"
                                    "    <check length=\"15.2\"/>\n"
                                    "    <show left=\"10\" top=\"10\" width=\"50\" height=\"20\"/>\n"
                                    "    <payday-variant>\n"
                                    "      <alter date=\"25.M.Y\" likvdate=\"LAST.M.Y\" period=\"K1\"/>\n"
                                    "      <other date=\"1.1.2000\"/>\n"
                                    "      <alter date=\"15.M.Y\"/>\n"
                                    "    </payday-variant>\n"
                                    "  </element>\n";
        form.pages.append({ QStringLiteral("page_t"),
            variants + element("currency", "main", "reestr=\"sum\"", "length=\"15.2\""), {} });
        FixtureDocument fixture({ form });
        const TReestrInfo *second
            = fixture.element(QStringLiteral("page_t"), QStringLiteral("pay")).reestr();
        QCOMPARE(second->amount()->officeIndex, OfficeIndex::Second);
        QCOMPARE(second->amountKindText(), QStringLiteral("2"));
        QCOMPARE(second->amount()->kno, QStringLiteral("0301"));
        // Only the alter children become variations, in document order; the other child is not
        // counted, and the first variation keeps its likvdate and period.
        QCOMPARE(second->amount()->variations.size(), 2);
        const TPayVariation &first = second->amount()->variations.at(0);
        QCOMPARE(first.date, QStringLiteral("25.M.Y"));
        QCOMPARE(first.likvdate, QStringLiteral("LAST.M.Y"));
        QCOMPARE(first.period, QStringLiteral("K1"));
        QCOMPARE(second->amount()->variations.at(1).date, QStringLiteral("15.M.Y"));
        const TReestrInfo *main
            = fixture.element(QStringLiteral("page_t"), QStringLiteral("main")).reestr();
        // An element with reestr sum goes to the first office and has no amount kind text.
        QCOMPARE(main->amount()->officeIndex, OfficeIndex::First);
        QVERIFY(main->amountKindText().isEmpty());
    }
};

ORVA_REGISTER_TEST(TestAttributes)
#include "tst_attributes.moc"
