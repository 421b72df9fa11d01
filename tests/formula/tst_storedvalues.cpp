// What is saved reads back: formula results of every kind reach elements of every type, and
// each element stores them in its own form or not at all. The document is written, read back
// and equal; what an element could not hold fails the whole-document check on that element.

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwalk.h"
#include "document/documentwriter.h"
#include "document/saxdocumentreader.h"
#include "formula/documentformulaengine.h"
#include "formula/documenttotalcontrol.h"

#include "docfixture.h"
#include "envfixture.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Tags of every calculated element, one per type and layout; the before, expected and refused
// lists are all keyed by these, and tags starting with "cell_" must also be cells of the list
// form, since pageOf picks the page from that prefix.
const char *const kTypes[] = { "num", "numfix", "numid", "cur", "cur0", "dt", "chk", "rad", "str",
    "cb", "ce", "lbl", "cell_cur", "cell_num", "cell_dt" };

// Builds an auto-calculated element whose calc-proc sets Res to page_f.src, so every element built
// here receives the same source text as its formula result; check carries the length attributes
// and goes to element's fourth argument, while attributes are added after auto-calc.
QByteArray fed(const QByteArray &type, const QByteArray &tag, const QByteArray &check,
    const QByteArray &attributes = {})
{
    return withChild(element(type, tag, "auto-calc=\"true\" " + attributes, check), "calc-proc",
        QStringLiteral("Res=@page_f.src"));
}

// page_f: the source text "src" and one calculated element of each type reading it; a
// multi-row list whose first row's cells read it too.
QList<FixtureForm> feedForms()
{
    FixtureForm main;
    main.id = QStringLiteral("form_f");
    // The combobox first gets an empty valuelist, which replace then swaps for the items A and B;
    // only those texts can be held by cb, as the "list item" row expects.
    main.pages.append({ QStringLiteral("page_f"),
        element("string", "src", {}, "length=\"200\"") + fed("numeric", "num", "length=\"10\"")
            + fed("numeric", "numfix", "length=\"5\" is-length-fixed=\"true\"")
            + fed("numeric", "numid", "length=\"12\" check-length=\"true\"")
            + fed("currency", "cur", "length=\"15.2\"") + fed("currency", "cur0", "length=\"15\"")
            + fed("date", "dt", "length=\"10\"") + fed("check", "chk", "length=\"1\"")
            + fed("radio", "rad", "length=\"1\"") + fed("string", "str", "length=\"10\"")
            + withChild(fed("combobox", "cb", "length=\"5\""), "valuelist", QStringLiteral("\n"))
                  .replace("<valuelist>\n</valuelist>",
                      "<valuelist><item>A</item><item>B</item></valuelist>")
            + fed("comboedit", "ce", "length=\"20\"") + fed("label", "lbl", "length=\"20\""),
        {} });

    // The list form carries the same fed types as cells of its rowset, so results are also checked
    // where they land in a row rather than on a single-valued element.
    FixtureForm list;
    list.id = QStringLiteral("form_r");
    list.type = "list";
    list.servertype = "list";
    list.pages.append({ QStringLiteral("page_r"),
        element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
            + rowset({ element("numeric", "nn", "linenbr=\"1\"", "length=\"5\""),
                         element("string", "name", {}, "length=\"20\""),
                         fed("currency", "cell_cur", "length=\"15.2\""),
                         fed("numeric", "cell_num", "length=\"10\""),
                         fed("date", "cell_dt", "length=\"10\"") },
                3),
        {} });
    return { main, list };
}

// Must agree with feedForms: the three cell_ tags live on page_r, everything else on page_f.
QString pageOf(const QString &tag)
{
    return tag.startsWith(QLatin1String("cell_")) ? QStringLiteral("page_r")
                                                  : QStringLiteral("page_f");
}

} // namespace

class TestStoredValues : public QObject
{
    Q_OBJECT

private slots:
    void formulaResultsReadBack_data()
    {
        QTest::addColumn<QString>("result");
        // tag=stored for the elements that take the result; every other keeps what it had.
        QTest::addColumn<QStringList>("held");

        // held entries are "tag=text"; a tag left out must keep its value from before the formula
        // ran and must be reported by the total check as unable to hold the result.
        const auto row = [](const char *name, const QString &result, const QStringList &held) {
            QTest::newRow(name) << result << held;
        };
        // For example, 1.5E3 is read as 1500; numfix has a fixed length of 5, so it is padded to
        // 01500, while the text elements keep the exponent form as written.
        row("exponent", QStringLiteral("1.5E3"),
            { "num=1500", "numfix=01500", "numid=1500", "cur=1500", "cur0=1500", "str=1.5E3",
                "ce=1.5E3", "lbl=1.5E3", "cell_cur=1500", "cell_num=1500" });
        row("exponent beyond the field", QStringLiteral("1E18"),
            { "str=1E18", "ce=1E18", "lbl=1E18" });
        // cur keeps two decimals, giving -0.25, while cur0 has no decimals and holds 0.
        row("negative exponent", QStringLiteral("-2.5e-1"),
            { "cur=-0.25", "cur0=0", "str=-2.5e-1", "ce=-2.5e-1", "lbl=-2.5e-1",
                "cell_cur=-0.25" });
        row("text", QStringLiteral("н/д"), { "str=н/д", "ce=н/д", "lbl=н/д" });
        // 12.345 becomes 12.34 in a two-decimal currency, not 12.35.
        row("fraction", QStringLiteral("12.345"),
            { "cur=12.34", "cur0=12", "str=12.345", "ce=12.345", "lbl=12.345", "cell_cur=12.34" });
        row("negative", QStringLiteral("-3"),
            { "cur=-3", "cur0=-3", "str=-3", "ce=-3", "lbl=-3", "cell_cur=-3" });
        row("not a date", QStringLiteral("31.02.2009"),
            { "str=31.02.2009", "ce=31.02.2009", "lbl=31.02.2009" });
        row("a date", QStringLiteral("1.2.2009"),
            { "dt=01.02.2009", "str=1.2.2009", "ce=1.2.2009", "lbl=1.2.2009",
                "cell_dt=01.02.2009" });
        // str has length 10 and keeps only the first ten digits; ce and lbl keep all forty.
        row("40 digits", QStringLiteral("1234567890123456789012345678901234567890"),
            { "str=1234567890", "ce=1234567890123456789012345678901234567890",
                "lbl=1234567890123456789012345678901234567890" });
        row("tick", QStringLiteral("1"),
            { "num=1", "numfix=00001", "numid=1", "cur=1", "cur0=1", "chk=1", "rad=1", "str=1",
                "ce=1", "lbl=1", "cell_cur=1", "cell_num=1" });
        row("list item", QStringLiteral("B"), { "str=B", "cb=B", "ce=B", "lbl=B" });
        // numid has check-length and keeps 007 as text, while num drops the zeros and numfix pads
        // to 00007.
        row("leading zeros", QStringLiteral("007"),
            { "num=7", "numfix=00007", "numid=007", "cur=7", "cur0=7", "str=007", "ce=007",
                "lbl=007", "cell_cur=7", "cell_num=7" });
    }
    void formulaResultsReadBack()
    {
        QFETCH(QString, result);
        QFETCH(QStringList, held);
        FixtureDocument fixture(feedForms());
        DocumentFormulaEngine engine(fixture.document());
        // Cleared again at the end so the fixture does not keep a pointer to the engine, which is
        // declared after it and destroyed first.
        fixture->setFormulaEngine(&engine);
        // A row of the list exists for its cells to be calculated in.
        fixture.element(QStringLiteral("page_r"), QStringLiteral("name"))
            .SetValue(1, 1, QStringLiteral("row"));
        // Values at sheet 1, row 1 before the source changes; for page_f elements this is their
        // only value, for cells the row created above.
        QMap<QString, QString> before;
        for (const char *tag : kTypes) {
            const QString t = QString::fromLatin1(tag);
            before.insert(t, fixture.element(pageOf(t), t).GetValue(1, 1));
        }

        fixture.element(QStringLiteral("page_f"), QStringLiteral("src"))
            .SetValue(-1, -1, result);
        // The element comparisons that follow rely on this flush having taken place.
        fixture->FlushChanges();

        // section(…, 1) takes everything after the first '=', so a result text containing '='
        // would still be kept whole.
        QMap<QString, QString> expected = before;
        for (const QString &item : held)
            expected.insert(
                item.section(QLatin1Char('='), 0, 0), item.section(QLatin1Char('='), 1));
        for (const char *tag : kTypes) {
            const QString t = QString::fromLatin1(tag);
            // Each side is prefixed with its tag so a failed comparison names the element.
            QCOMPARE(t + QLatin1Char('=') + fixture.element(pageOf(t), t).GetValue(1, 1),
                t + QLatin1Char('=') + expected.value(t));
        }

        // Written, read back, equal; and written again, the same bytes.
        const QByteArray bytes = TDocumentWriter(fixture.document(), IdRenewal::OnChange).toBytes();
        const std::unique_ptr<TDocumentData> read
            = ReadDocumentBytes(fixture.store(), bytes, QStringLiteral("stored.ovz"));
        // One line per stored value, as form/page.tag@sheet:row=text, so the comparison shows
        // which value differs after reading back.
        const auto dump = [](const TDocumentData &document) {
            QStringList lines;
            for (const DocumentFileValue &v : documentFileValues(document))
                lines.append(QStringLiteral("%1/%2.%3@%4:%5=%6")
                                 .arg(v.formId, v.pageCode, v.tag)
                                 .arg(v.sheet)
                                 .arg(v.rowInSheet)
                                 .arg(v.text));
            return lines;
        };
        QCOMPARE(dump(*read), dump(fixture.document()));
        QCOMPARE(read->GetId(), fixture->GetId());
        // Writing the read document again must give the same bytes; with IdRenewal::OnChange and
        // no change since, the id is expected to stay as well, as the check above requires.
        QCOMPARE(TDocumentWriter(*read, IdRenewal::OnChange).toBytes(), bytes);

        // What a formula gives and its element cannot hold fails the check on that element.
        TDocumentTotalControl check(fixture.document(), 0);
        QStringList refused;
        for (const CheckReportLine &line : check.lines()) {
            if (line.kind == CheckLineKind::CannotHold)
                refused.append(line.place.tag);
        }
        QStringList notHeld;
        for (const char *tag : kTypes) {
            const QString t = QString::fromLatin1(tag);
            // Matching on the tag plus '=' keeps "cur" from matching "cur0=…" and "num" from
            // matching "numfix=…".
            if (std::none_of(held.cbegin(), held.cend(),
                    [&](const QString &h) { return h.startsWith(t + QLatin1Char('=')); }))
                notHeld.append(t);
        }
        // Duplicates are dropped so each element counts once, and both lists are sorted because
        // the report's order need not follow kTypes.
        refused.removeDuplicates();
        refused.sort();
        notHeld.sort();
        QCOMPARE(refused, notHeld);
        // The check must report an error exactly when some element did not take the result; for
        // "tick", dt, cb and cell_dt refuse 1, so error() must be true.
        QCOMPARE(check.error(), !notHeld.isEmpty());
        fixture->setFormulaEngine(nullptr);
    }
};

ORVA_REGISTER_TEST(TestStoredValues)
#include "tst_storedvalues.moc"
