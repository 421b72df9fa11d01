// The check before sending, on real documents of a small repository: the period rows, tax
// offices, the registration number against the key's, kinds of payer and of return, currency,
// contract, payment lines, form rules, the value added tax sums and the names; and that the
// check changes nothing in the document.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "registry/presendcheck.h"
#include "repository/store.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// The default registration number written into every document by PreSendHome::document and the
// default key passed to check, so the number and the key agree unless a row overrides one of them.
const QString kLegal = QStringLiteral("600400123457"); // fifth character 0
// Used both as a key that differs from the default number and as the number of rows that file as a
// person.
const QString kPerson = QStringLiteral("600410112346"); // fifth character 1
// The first page of every document, holding the identification fields; an assignment without a
// "page_" prefix is set on this page.
const QString kPage = QStringLiteral("page_1");

// One form type and version of the repository: each row becomes a document, a docs.xml entry, a
// checked.xml form line and a docsconformity.xml list of years.
struct Catalogue
{
    const char *type;
    const char *version;
    // Written as the nalperiod attribute; for d900.00 the version number equals this value, so
    // periodRows selects a period rule by passing its number as the version.
    int nalperiod;
    // The characters are read by position, one per attribute, so "00100" sets only typeform to 1
    // and the other four to 0.
    const char *flags; // rnn comitiicode typeform currencycod uvedno, as "11100"
    // Pages appended after kPage for form-specific lines that the identification does not contain.
    QList<FixturePage> extraPages = {};
};

// The tag addresses the element in tests, while the reestr attribute carries the role, so
// field("year", "date") is set through "year=" and is seen by the check as the date.
QByteArray field(const char *tag, const char *role)
{
    return element("string", tag, QByteArray("reestr=\"") + role + "\"", "length=\"30\"");
}

// A string element with no reestr role, for form lines that only the form-specific rules read.
QByteArray plain(const char *tag)
{
    return element("string", tag, {}, "length=\"30\"");
}

// The identification every fixture document has; tax office 1 only where `secondOffice`.
QByteArray identification(bool secondOffice)
{
    // Every identification has the same tags, so any catalogue row can take any assignment that
    // the tests build.
    QByteArray body = field("rnn", "rnn") + field("kv", "kv") + field("month", "month")
        + field("year", "date") + field("from", "from_date") + field("to", "to_date")
        + field("nc", "nc-code") + field("name", "name") + field("code", "code")
        + field("uved", "number_uved") + field("pk", "po_kontraktu")
        + field("knum", "nomer_kontrakta") + field("kdate", "data_kontrakta");
    // The marks for the kind of return use one name as both tag and role, so "vidperv=1" sets the
    // vidperv role.
    for (const char *role : { "vidperv", "vidoch", "vidlikv", "viddop", "viddk", "viduved",
             "vidrecalc", "vidrecalcdop", "vidno" })
        body += field(role, role);
    // The single payment line of each document; the tests add "amount=5" by default and clear it
    // with "amount=" to test the no-lines rules.
    body += element("currency", "amount", "reestr=\"sum\" kbk=\"101101\" paydate=\"25.05.2007\"",
        "length=\"15.2\"");
    // Only d101.06 passes true, so only that type can carry the second tax office that
    // documentRules checks through "nc1=".
    if (secondOffice)
        body += field("nc1", "nc-code1");
    return body;
}

QList<Catalogue> catalogue()
{
    QList<Catalogue> rows;
    // String forms of 1 to 18, indexed by n - 1 below, so row n gets version "n".
    static const char *versions[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
        "13", "14", "15", "16", "17", "18" };
    // Gives d900.00 versions 1 to 18, each with nalperiod equal to its version, one per period
    // rule tested in periodRows.
    for (int n = 1; n <= 18; ++n)
        rows.append({ "d900.00", versions[n - 1], n, "00000" });
    // The rows after d900.00 are the forms used by the other tests; those with nalperiod 0 are
    // never sent through periodRows.
    rows.append({ "d861.00", "6", 3, "00000" });
    rows.append({ "d030.01", "3", 15, "00000" });
    // The only row with all five flags set, which makes it the return documentRules uses to reach
    // every rule after the period.
    rows.append({ "d101.06", "9", 2, "11111" });
    rows.append({ "d101.10", "3", 2, "00100" });
    rows.append({ "d100.00", "1", 0, "00000" });
    rows.append({ "d200.00", "1", 0, "00000" });
    rows.append({ "d400.00", "8", 0, "00000" });
    rows.append({ "d431.00", "8", 0, "00000" });
    rows.append({ "d101.02", "8", 0, "00000" });
    // s_10 on this page is the line that the "with a contract date" row fills, after which the
    // missing payment line is reported instead.
    rows.append({ "d530.00", "5", 0, "00000", { { "page_530000100004", plain("s_10"), {} } } });
    rows.append(
        { "d102.02", "5", 0, "00000", { { "page_2", plain("fio1") + plain("fio_ur1"), {} } } });
    rows.append({ "d201.04", "6", 0, "00000",
        { { "page_201040100000",
            plain("a_s_6") + plain("b_s_6") + plain("c_s_6") + plain("d_s_6") + plain("e_s_6")
                + plain("f_s_6"),
            {} } } });
    // The pages valueAddedTax and vatLines address as "page.tag=", each holding the lines of one
    // part of the d300.00 return.
    QList<FixturePage> vat {
        { "page_300000300007", plain("adress1"), {} },
        { "page_300000100003", plain("s_10_2"), {} },
        { "page_300060100005",
            plain("a_s_300.06.007") + plain("b_s_300.06.007") + plain("c_s_300.06.007"), {} },
        { "page_300060200002", plain("a_s_300.06.017") + plain("b_s_300.06.017"), {} },
        { "page_300060300009",
            plain("a_s_300.06.027") + plain("b_s_300.06.027") + plain("c_s_300.06.027"), {} },
        { "page_300110100009",
            plain("s_300.11.001") + plain("s_300.11.002") + plain("s_300.11.007"), {} },
        { "page_300000200000", plain("s_300.00.022") + plain("s_300.00.023"), {} },
    };
    rows.append({ "d300.00", "5", 0, "00000", vat });
    return rows;
}

// A home whose repository holds every catalogue row as a one-form document.
class PreSendHome
{
public:
    PreSendHome()
        : m_home(true)
    {
        // The three index files are built in the same pass over the catalogue, so each row appears
        // exactly once in each of them.
        QByteArray docs = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docs crc=\"\" v=\"1\">\n";
        QByteArray checked = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<checked>\n";
        QByteArray years = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docsconformity>\n";
        for (const Catalogue &row : catalogue()) {
            // The page list starts with the identification page and then takes the row's extra
            // pages in order.
            QList<FixturePage> pages { { kPage, identification(QByteArray(row.type) == "d101.06"),
                {} } };
            pages += row.extraPages;
            writeDocument(m_home.path(), QString::fromLatin1(row.type),
                QString::fromLatin1(row.version),
                { { QStringLiteral("form_1"), "simple", {}, false, {}, {}, pages } });
            // Every row is listed with toreestr and the checked flags set, so none is left out of
            // the registry by these attributes.
            docs += QByteArray("<document type=\"") + row.type + "\" version=\"" + row.version
                + "\" name=\"x\" toreestr=\"1\" formgroup=\"x\" formgroupchecked=\"1\" "
                  "versiongroupchecked=\"1\" checked=\"true\"/>\n";
            const QByteArray f(row.flags);
            // mid(1) drops the leading "d", so "d101.06" is written as type "101.06"; then each
            // flag character fills its attribute in order.
            checked += QByteArray("<form type=\"") + QByteArray(row.type).mid(1) + "\" version=\""
                + row.version + "\" nalperiod=\"" + QByteArray::number(row.nalperiod) + "\" rnn=\""
                + f.at(0) + "\" comitiicode=\"" + f.at(1) + "\" typeform=\"" + f.at(2)
                + "\" currencycod=\"" + f.at(3) + "\" uvedno=\"" + f.at(4) + "\"/>\n";
            years += QByteArray("<doc code=\"") + row.type + "\" version=\"" + row.version
                + "\"><years>";
            // Each row lists the years 2003 to 2009 inclusive; period rows with 2002 or 2010 use
            // years outside this list.
            for (int year = 2003; year <= 2009; ++year)
                years += "<year>" + QByteArray::number(year) + "</year>";
            years += "</years></doc>\n";
        }
        writeFile(m_home.filePath(QStringLiteral("Repository/docs.xml")), docs + "</docs>\n");
        const QString spr = m_home.filePath(QStringLiteral("Repository/spr/"));
        writeFile(spr + QStringLiteral("checked.xml"), checked + "</checked>\n");
        writeFile(spr + QStringLiteral("docsconformity.xml"), years + "</docsconformity>\n");
        // One committee with code 0302, which is the default "nc" value; "nc=9999" is unknown and
        // "nc=302" is too short.
        writeFile(spr + QStringLiteral("nccode.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nccode><committee><code>0302</code>"
            "<name>Налоговый комитет</name></committee></nccode>\n");
        // Marks only d101.06 version 9 with regoncontract, the return the contract rows of
        // documentRules use.
        writeFile(spr + QStringLiteral("sprisregforms.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sprisregforms><d101.06.9 "
            "regoncontract=\"1\"/></sprisregforms>\n");
        // A form version the catalogue does not know.
        writeDocument(m_home.path(), QStringLiteral("d999.00"), QStringLiteral("1"),
            { { QStringLiteral("form_1"), "simple", {}, false, {}, {},
                { { kPage, identification(false), {} } } } });
        // The store is made only after every repository file has been written.
        m_store = std::make_unique<TStore>(m_home.path());
    }

    // A document with the values "page.tag=value" (or "tag=value" on the first page) set, and
    // a name, a period year and a legal entity's number unless the values say otherwise.
    std::unique_ptr<TDocumentData> document(
        const QString &type, const QString &version, const QStringList &values) const
    {
        // A fresh document for each call, so no assignment from one row carries over to the next.
        auto document = std::make_unique<TDocumentData>(*m_store, type, version);
        // The defaults come before the row's values, so a later assignment to the same tag wins:
        // "rnn=" after the default leaves the number empty.
        const QStringList defaults { QStringLiteral("rnn=") + kLegal, QStringLiteral("name=ТОО"),
            QStringLiteral("year=2007"), QStringLiteral("nc=0302"), QStringLiteral("code=KZT") };
        for (const QString &assignment : defaults + values) {
            // Text after the first "=" is the value, so "year=" sets an empty value and
            // "from=01.02.2007" sets the date.
            const qsizetype equals = assignment.indexOf(QLatin1Char('='));
            const QString where = assignment.left(equals);
            const bool onPage = where.startsWith(QLatin1String("page_"));
            // The first dot splits page from tag, so "page_300060100005.a_s_300.06.007" gives page
            // "page_300060100005" and tag "a_s_300.06.007", whose own dots stay in the tag.
            const qsizetype dot = where.indexOf(QLatin1Char('.'));
            const QString page = onPage ? where.left(dot) : kPage;
            const QString tag = onPage ? where.mid(dot + 1) : where;
            BaseElement *element = document->FindElement(page, tag);
            // An unknown tag stops the test at once instead of leaving a row that sets nothing.
            if (!element)
                throw std::runtime_error(("no element " + where).toStdString());
            element->SetValue(1, -1, assignment.mid(equals + 1));
        }
        // The document starts unmodified, so numberMismatchIsLoggedAndNothingChanges can tell
        // whether the check itself marked it.
        document->clearModified();
        return document;
    }

    // Reads the whole default log each time; callers take its size before a check and look only at
    // what follows.
    QString log() const
    {
        return QString::fromUtf8(
            readFile(m_home.filePath(QStringLiteral("Log/") + QLatin1String(kDefaultLogName))));
    }
    const TempHome &home() const { return m_home; }

private:
    // Declared before m_store, so the store is destroyed first and the home it was made on goes
    // last.
    TempHome m_home;
    std::unique_ptr<TStore> m_store;
};

// With `dotted` the text gets a trailing period, so msg(1126, true) is the resource string
// followed by ".".
QString msg(StringId id, bool dotted = false)
{
    return GetString(id) + (dotted ? QStringLiteral(".") : QString());
}

} // namespace

// One PreSendHome serves every slot; it is built in initTestCase, which Qt runs before the data
// functions, so msg and preSendHeading can read the loaded resources there.
class TestPreSendCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<PreSendHome> m_home;

    // Each call builds a new document and checks it against `key`, which defaults to kLegal and so
    // matches the default number.
    PreSendResult check(const QString &type, const QString &version, const QStringList &values,
        const QString &key = kLegal)
    {
        const auto document = m_home->document(type, version, values);
        return BasedCheckedDocument(*document, key);
    }

    // The first finding's text, or the rule it came from when `rule` is given and differs.
    static QString first(const PreSendResult &result)
    {
        // Only the text is returned; the rule is not looked at, and an empty result gives an empty
        // string.
        return result.findings.isEmpty() ? QString() : result.findings.first().text;
    }

private slots:
    void initTestCase()
    {
        // The resource folder and language are set first, since the home, the data rows and the
        // expected messages all read strings through GetString.
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
        m_home = std::make_unique<PreSendHome>();
        // Logging is started on the home's folder, and the test requires an empty string back from
        // StartLogging.
        QCOMPARE(StartLogging(m_home->home().path()), QString());
    }
    void cleanupTestCase()
    {
        // Logging stops before the home is released, so it ends before its folder goes.
        StopLogging();
        m_home.reset();
    }

    // Each row of the period rule over year, quarter, month and range. "" when the period
    // passes (the check then stops later, or not at all).
    void periodRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        // Every row checks d900.00 with the version equal to `nalperiod`, so row "4: ..." runs the
        // rule of period 4.
        const auto row = [](const char *name, int nalperiod, const QStringList &values,
                             const QString &expected) {
            QTest::newRow(name) << "d900.00" << QString::number(nalperiod) << values << expected;
        };
        row("1: a year is a period", 1, {}, "");
        row("1: nothing is none", 1, { "year=" }, msg(107));
        row("2: quarter 5 of a valid year", 2, { "kv=5" }, msg(1126, true));
        row("2: no quarter", 2, {}, msg(107));
        row("2: year outside the version", 2, { "kv=1", "year=2010" }, msg(439, true));
        row("2: quarter 4 of 2009", 2, { "kv=4", "year=2009" }, "");
        row("3: no year", 3, { "year=" }, msg(1128, true));
        row("3: quarter 0 is fine", 3, {}, "");
        row("3: quarter 7", 3, { "kv=7" }, msg(1126, true));
        row("4: month 13", 4, { "month=13" }, msg(1125, true));
        row("4: no month", 4, {}, msg(107));
        // Month 13 together with year 2002 expects the year message, so for this rule the year is
        // judged before the month.
        row("4: bad year before bad month", 4, { "month=13", "year=2002" }, msg(439, true));
        row("5: no month needed", 5, {}, "");
        row("5: month 12", 5, { "month=12" }, "");
        row("6: year 2002", 6, { "year=2002" }, msg(439, true));
        row("7: quarter and month", 7, { "kv=1", "month=2" }, msg(1127, true));
        row("7: neither", 7, {}, msg(1127, true));
        row("7: only month 13", 7, { "month=13" }, msg(1125, true));
        row("7: only quarter 4", 7, { "kv=4" }, "");
        row("8: neither is fine", 8, {}, "");
        row("8: both", 8, { "kv=1", "month=1" }, msg(1127, true));
        row("9: range reversed", 9, { "year=", "from=01.02.2007", "to=01.01.2007" },
            msg(1785, true));
        // A reversed range with an out-of-list year gives the year message rather than msg(1785),
        // so the year is checked first here too.
        row("9: reversed and a year outside the version", 9,
            { "year=", "from=01.02.2011", "to=01.01.2007" }, msg(439, true));
        row("9: a quarter is no range", 9, { "kv=2" }, msg(1129, true));
        row("9: a range", 9, { "year=", "from=01.01.2007", "to=31.03.2007" }, "");
        row("10: a year is no range", 10, {}, msg(1129, true));
        row("11: 2003 quarter 3", 11, { "year=2003", "kv=3" }, "");
        row("11: 2003 quarter 4", 11, { "year=2003", "kv=4" }, msg(150852));
        row("11: 2004 quarter 2", 11, { "year=2004", "kv=2" }, msg(150852));
        row("11: 2005", 11, { "year=2005", "kv=1" }, msg(439, true));
        row("12: 2003 month 8", 12, { "year=2003", "month=8" }, msg(150851));
        row("12: 2003 month 9", 12, { "year=2003", "month=9" }, "");
        row("12: 2004 month 4", 12, { "year=2004", "month=4" }, msg(150851));
        row("13: 2004 quarter 1", 13, { "year=2004", "kv=1" }, msg(150852));
        row("13: 2007 quarter 4", 13, { "year=2007", "kv=4" }, msg(150852));
        row("13: 2008", 13, { "year=2008", "kv=1" }, msg(439, true));
        row("14: 2007 month 11", 14, { "year=2007", "month=11" }, msg(150851));
        row("14: 2007 month 10", 14, { "year=2007", "month=10" }, "");
        row("14: 2003", 14, { "year=2003", "month=10" }, msg(439, true));
        row("15: 2004 quarter 1", 15, { "year=2004", "kv=1" }, msg(150852));
        // The same period with vidperv set and year 2006 is refused on the year, while 2007
        // reaches the quarter message in the next row.
        row("15: primary 2006", 15, { "year=2006", "kv=2", "vidperv=1" }, msg(439, true));
        row("15: primary 2007 quarter 4", 15, { "year=2007", "kv=4", "vidperv=1" }, msg(150852));
        row("16: primary 2007 month 10", 16, { "year=2007", "month=10", "vidperv=1" }, msg(150851));
        row("16: primary 2007 month 11", 16, { "year=2007", "month=11", "vidperv=1" }, "");
        row("16: 2009 without primary", 16, { "year=2009", "month=1" }, msg(439, true));
        row("17: 2009 month 1", 17, { "year=2009", "month=1" }, "");
        row("17: 2004 month 3", 17, { "year=2004", "month=3" }, msg(150851));
        row("18: 2003", 18, { "year=2003", "kv=2" }, msg(439, true));
        row("18: 2004 quarter 2", 18, { "year=2004", "kv=2" }, "");
        // Two messages joined by a newline form one finding, since periodRows requires exactly one
        // finding.
        QTest::newRow("3: 861.00 6 of 2006 with a quarter: the 'then' rule")
            << "d861.00"
            << "6" << QStringList { "year=2006", "kv=2" } << msg(150933) + "\n" + msg(367);
        // Quarter 5 gives the same two lines as quarter 2, so the d861.00 rule is reported instead
        // of msg(1126).
        QTest::newRow("3: 861.00 6 of 2006 with quarter 5: 'then' replaces 1126")
            << "d861.00"
            << "6" << QStringList { "year=2006", "kv=5" } << msg(150933) + "\n" + msg(367);
        QTest::newRow("15: 030.01 3 by notice 2007 quarter 4")
            << "d030.01"
            << "3" << QStringList { "year=2007", "kv=4", "viduved=1" } << msg(150852);
        QTest::newRow("15: 030.01 3 additional 2006")
            << "d030.01"
            << "3" << QStringList { "year=2006", "kv=1", "viddop=1" } << msg(439, true);
    }
    void periodRows()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        const PreSendResult result = check(type, version, values);
        // A passing period may still be followed by a finding from another rule, so only a Period
        // finding in first place fails; its text is printed on failure.
        if (expected.isEmpty()) {
            QVERIFY2(
                result.findings.isEmpty() || result.findings.first().rule != PreSendRule::Period,
                qPrintable(first(result)));
            return;
        }
        // A failing period must be the only finding, and the whole message must begin with the
        // heading.
        QCOMPARE(result.findings.size(), 1);
        QCOMPARE(result.findings.first().rule, PreSendRule::Period);
        QCOMPARE(first(result), expected);
        QVERIFY(result.message().startsWith(preSendHeading()));
    }

    // Rules after the period, on a return that checks everything, and their order.
    void documentRules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // the whole message box
        const QString h = preSendHeading();
        // With the defaults these make d101.06 version 9 pass: quarter 2, the primary mark and a
        // second office with the known code 0302.
        const QStringList ok { "kv=2", "vidperv=1", "nc1=0302" };
        const auto row = [&](const char *name, const QStringList &values, const QString &key,
                             const QString &expected) {
            // `values` comes after `ok`, so "vidperv=" in a row clears the primary mark that `ok`
            // set.
            QTest::newRow(name) << "d101.06"
                                << "9" << ok + values << key << expected;
        };
        row("everything filled", {}, kLegal, "");
        row("a physical person may file 101.06", { "rnn=" + kPerson }, kPerson, "");
        row("no tax office", { "nc=" }, kLegal, h + msg(108));
        row("a short tax office", { "nc=302" }, kLegal, h + msg(173));
        row("an unknown tax office", { "nc=9999" }, kLegal,
            h + GetFormattedString(1788, { "9999" }));
        row("a second office checked too", { "nc1=" }, kLegal, h + msg(108));
        // An empty number gives msg(106) when a key is given but msg(104) with an empty key, as
        // the next row shows.
        row("empty number with a key: 106, not 104", { "rnn=" }, kLegal, h + msg(106));
        row("empty number and no key: 104", { "rnn=" }, "", h + msg(104));
        // For msg(105) the message ends with the number itself, here "600400123456".
        row("invalid number matching the key: 105", { "rnn=600400123456" }, "600400123456",
            h + msg(105) + "600400123456");
        row("a number that is not the key's: 106", {}, kPerson, h + msg(106));
        row("fifth character not a digit: 105", { "rnn=6004X" }, "6004X", h + msg(105) + "6004X");
        row("a short number: 105", { "rnn=6004" }, "6004", h + msg(105) + "6004");
        row("no kind of return", { "vidperv=" }, kLegal, h + msg(109));
        row("long-term and primary pass", { "viddk=1" }, kLegal, "");
        row("primary and regular", { "vidoch=1" }, kLegal, h + msg(1787));
        row("primary and by notice", { "viduved=1" }, kLegal,
            h + "Если выбрана \"по уведомлению\", то необходимо выбрать \"дополнительная\"!");
        row("by notice alone", { "vidperv=", "viduved=1", "uved=5" }, kLegal,
            h + "Если выбрана \"по уведомлению\", то необходимо выбрать \"дополнительная\"!");
        row("long-term, additional and by notice pass",
            { "vidperv=", "viddk=1", "viddop=1", "viduved=1", "uved=5" }, kLegal, "");
        row("four marks", { "viddk=1", "viddop=1", "viduved=1" }, kLegal, h + msg(1787));
        // These expected texts carry no heading, unlike the rows above, so for these findings
        // message() is compared without h.
        row("no currency: the message alone", { "code=" }, kLegal, msg(110));
        row("by notice without its number", { "vidperv=", "viddop=1", "viduved=1" }, kLegal,
            msg(1777));
        row("under contract without number", { "pk=1", "kdate=01.01.2007" }, kLegal, msg(8000084));
        row("under contract without either: the date", { "pk=1" }, kLegal, msg(8000085));
        row("no payment lines", { "amount=" }, kLegal,
            h + "Хотя бы одна строка к разноске должна быть заполнена.");
        // The same empty payment line passes once the return is additional instead of primary.
        row("no payment lines in an additional return", { "amount=", "vidperv=", "viddop=1" },
            kLegal, "");
        row("no name", { "name=" }, kLegal, h + msg(1003302));
    }
    void documentRules()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QStringList, values);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // A payment line is filled first, and a row clears it with "amount=" when it tests the
        // no-lines rule.
        const PreSendResult result = check(type, version, QStringList { "amount=5" } + values, key);
        QCOMPARE(result.message(), expected);
    }

    // What the log says when the number is not the key's, and that the document stays as it
    // was whatever the check finds.
    void numberMismatchIsLoggedAndNothingChanges()
    {
        // Built here instead of through check so the same object can be inspected after the check.
        const auto document = m_home->document(QStringLiteral("d101.06"), QStringLiteral("9"),
            { "kv=2", "vidperv=1", "amount=5", "nc1=0302" });
        const QString id = document->GetId();
        // Text logged before the check is skipped by mid(before), so only this check's lines are
        // searched.
        const qsizetype before = m_home->log().size();
        const PreSendResult result = BasedCheckedDocument(*document, kPerson);
        QCOMPARE(first(result), msg(106));
        // The logged line gives the recorded number (kLegal) first and the key's number (kPerson)
        // second.
        QVERIFY(m_home->log().mid(before).contains(
            QStringLiteral("BasedCheckedDocument: Указанный РНН не совпадает с РНН в название "
                           "ключа (Записан: %1; Ожидался: %2)")
                .arg(kLegal, kPerson)));
        // The document must be neither marked modified nor given another id, and its payment line
        // must keep "5".
        QVERIFY(!document->isModified());
        QCOMPARE(document->GetId(), id);
        QCOMPARE(document->FindElement(kPage, QStringLiteral("amount"))->GetValue(1, -1),
            QStringLiteral("5"));
    }

    void otherDocuments_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        const QString h = preSendHeading();
        const QString person = QStringLiteral("rnn=") + kPerson;
        // With both number and name cleared only msg(103) is reported, so the lookup in the
        // catalogue comes before those rules.
        QTest::newRow("not in the catalogue: 103 before anything else")
            << "d999.00"
            << "1" << QStringList { "rnn=", "name=" } << msg(103);
        // d101.10 version 3 has only typeform set, and the row passes with no kind of return
        // marked.
        QTest::newRow("101.10 3 passes without a kind of return")
            << "d101.10"
            << "3" << QStringList { "kv=1" } << "";
        // The refusal is msg(101) followed by the text CheckPayerKind returns for a person, which
        // starts with "Физическое".
        QTest::newRow("a person filing 100.00") << "d100.00"
                                                << "1" << QStringList { person }
                                                << msg(101)
                + "\nФизическое лицо не может предоставлять данную форму в налоговый орган.";
        QTest::newRow("an entity filing 200.00") << "d200.00"
                                                 << "1" << QStringList {}
                                                 << msg(101)
                + "\nЮридическое лицо не может предоставлять данную форму в налоговый орган.";
        const QString noLines = h + "Хотя бы одна строка к разноске должна быть заполнена.";
        // Each of the three types gets two rows: the liquidation mark needs a payment line, the
        // notice mark does not.
        for (const char *type : { "d400.00", "d431.00", "d101.02" }) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1 8 of kind liquidation needs a line").arg(type)))
                << type << "8" << QStringList { "amount=", "vidlikv=1" } << noLines;
            QTest::newRow(qPrintable(QStringLiteral("%1 8 by notice needs no line").arg(type)))
                << type << "8" << QStringList { "amount=", "viduved=1" } << "";
        }
        QTest::newRow("530.00 5 without lines: the contract date")
            << "d530.00"
            << "5" << QStringList { "amount=" }
            << h + "Не заполнено поле \"Дата заключения контракта\".";
        QTest::newRow("530.00 5 with a contract date: the lines")
            << "d530.00"
            << "5" << QStringList { "amount=", "page_530000100004.s_10=01.01.2007" } << noLines;
        // Filed as a person, since payerKinds shows 201.04 refused for an entity; six zero lines
        // then give msg(22327).
        QTest::newRow("201.04 6: six zeros")
            << "d201.04"
            << "6"
            << QStringList { person, "page_201040100000.a_s_6=0", "page_201040100000.b_s_6=0",
                   "page_201040100000.c_s_6=0", "page_201040100000.d_s_6=0",
                   "page_201040100000.e_s_6=0", "page_201040100000.f_s_6=0" }
            << h + msg(22327);
        QTest::newRow("201.04 6: one of six filled")
            << "d201.04"
            << "6"
            << QStringList { person, "page_201040100000.a_s_6=0", "page_201040100000.b_s_6=0",
                   "page_201040100000.c_s_6=0", "page_201040100000.d_s_6=0",
                   "page_201040100000.e_s_6=1", "page_201040100000.f_s_6=0" }
            << "";
        QTest::newRow("a kind of payer that cannot be told: 105 and a log line")
            << "d900.00"
            << "1" << QStringList { "rnn=6004X" } << h + msg(105) + "6004X";
        // The expected message holds msg(1003302) three times, one per line.
        QTest::newRow("names: both empty on a page count twice")
            << "d102.02"
            << "5" << QStringList { person }
            << h + msg(1003302) + "\n" + msg(1003302) + "\n" + msg(1003302);
        QTest::newRow("names: an entity's empty legal name")
            << "d102.02"
            << "5" << QStringList { "page_2.fio1=Иванов" } << h + msg(1003302);
        QTest::newRow("names: a person with a name")
            << "d102.02"
            << "5" << QStringList { person, "page_2.fio1=Иванов" } << "";
    }
    void otherDocuments()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        // Every document gets a payment line and quarter 2, except that a row giving quarter 1 is
        // not also given quarter 2.
        QStringList all { "amount=5" };
        if (!values.contains(QStringLiteral("kv=1")))
            all << QStringLiteral("kv=2");
        QCOMPARE(check(type, version, all + values).message(), expected);
    }

    // The value added tax return: the address, the missing lines and the exact sums.
    void valueAddedTax_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        const QString a1 = "page_300060100005.a_s_300.06.007=";
        const QString a2 = "page_300060200002.a_s_300.06.017=";
        const QString a3 = "page_300060300009.a_s_300.06.027=";
        const QString t1 = "page_300110100009.s_300.11.001=";
        const QString sumA = "Сумма строк 300.06.007А, 300.06.017А и 300.06.027А не должна "
                             "превышать сумму, указанную в строке 300.11.001";
        // The address and s_10_2 = 1; the last row leaves s_10_2 out and passes although 600
        // exceeds 100, so the sum rule depends on s_10_2.
        const QStringList filled { "page_300000300007.adress1=Алматы",
            "page_300000100003.s_10_2=1" };
        QTest::newRow("no address")
            << QStringList {} << preSendHeading() + "Адрес фактического местанохождения.";
        // A3 is empty and 60 + 50 = 110 exceeds 100, giving both lines with no heading.
        QTest::newRow("the example: A3 missing and 60 + 50 > 100")
            << filled + QStringList { t1 + "100", a1 + "60", a2 + "50" }
            << "Не указана стоимость без НДС по 300.06.027A\n" + sumA;
        // 3000000000 × 3 = 9000000000 equals the total, so nothing is reported; each sum lies
        // beyond the 32-bit int range of about 2.1e9.
        QTest::newRow("billions do not overflow") << filled
                + QStringList { t1 + "9000000000", a1 + "3000000000", a2 + "3000000000",
                      a3 + "3000000000" } << "";
        // The same three lines add up to one more than the total 8999999999, so only the sum
        // message is reported.
        QTest::newRow("billions over the total") << filled
                + QStringList { t1 + "8999999999", a1 + "3000000000", a2 + "3000000000",
                      a3 + "3000000000" } << sumA;
        // 1500.25 + 0.25 - 1 = 1499.5, under the total 1500.5; the negative and decimal values are
        // read as amounts and none is reported as missing.
        QTest::newRow("decimals are amounts, not missing values")
            << filled + QStringList { t1 + "1500.5", a1 + "1500.25", a2 + "0.25", a3 + "-1" } << "";
        // 1500.26 + 0.25 + 0 = 1500.51, one cent over 1500.5.
        QTest::newRow("a cent over the total")
            << filled + QStringList { t1 + "1500.5", a1 + "1500.26", a2 + "0.25", a3 + "0" }
            << sumA;
        QTest::newRow("only with s_10_2")
            << QStringList { "page_300000300007.adress1=Алматы", t1 + "100", a1 + "600" } << "";
    }
    void valueAddedTax()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        QCOMPARE(check(QStringLiteral("d300.00"), QStringLiteral("5"),
                     QStringList { "amount=5", "kv=2" } + values)
                     .message(),
            expected);
    }

    // The pair of lines the personal-accounts command checks first.
    void vatLines_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        const QString a = "page_300000200000.s_300.00.022=";
        const QString b = "page_300000200000.s_300.00.023=";
        // Both lines filled gives msg(32); a zero or a negative in either gives msg(761); a single
        // line or an additional return gives no refusal.
        QTest::newRow("both filled") << QStringList { a + "5", b + "7" } << msg(32);
        QTest::newRow("zero and negative") << QStringList { a + "0", b + "-7" } << msg(761);
        QTest::newRow("negative and zero") << QStringList { a + "-1.5", b + "0" } << msg(761);
        QTest::newRow("one filled") << QStringList { a + "5" } << "";
        QTest::newRow("both filled, additional return")
            << QStringList { a + "5", b + "7", "viddop=1" } << "";
    }
    void vatLines()
    {
        QFETCH(QStringList, values);
        const auto document
            = m_home->document(QStringLiteral("d300.00"), QStringLiteral("5"), values);
        // QTEST compares the refusal with the row's "expected" column.
        QTEST(vatLinesRefusal(*document), "expected");
    }

    void payerKinds_data()
    {
        // A form number such as 101.06 is passed as form 101 and sub 6.
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("sub");
        QTest::addColumn<bool>("person");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("12.00 person") << 12 << 0 << true << true;
        QTest::newRow("12.01 entity") << 12 << 1 << false << false;
        QTest::newRow("42.00 person") << 42 << 0 << true << false;
        QTest::newRow("100.00 person") << 100 << 0 << true << false;
        QTest::newRow("101.06 entity") << 101 << 6 << false << true;
        QTest::newRow("101.10 entity") << 101 << 10 << false << true;
        QTest::newRow("101.11 entity") << 101 << 11 << false << false;
        QTest::newRow("101.05 person") << 101 << 5 << true << false;
        QTest::newRow("200.00 entity") << 200 << 0 << false << false;
        QTest::newRow("201.04 entity") << 201 << 4 << false << false;
        QTest::newRow("201.07 person") << 201 << 7 << true << true;
        QTest::newRow("202.09 entity") << 202 << 9 << false << true;
        QTest::newRow("399.00 entity") << 399 << 0 << false << false;
        QTest::newRow("400.00 person") << 400 << 0 << true << true;
        QTest::newRow("599.99 entity") << 599 << 99 << false << true;
        QTest::newRow("600.00 entity") << 600 << 0 << false << true;
        QTest::newRow("601.04 entity") << 601 << 4 << false << false;
        QTest::newRow("700.02 person") << 700 << 2 << true << false;
        QTest::newRow("700.03 person") << 700 << 3 << true << true;
        QTest::newRow("700.01 entity") << 700 << 1 << false << false;
        QTest::newRow("921.00 entity") << 921 << 0 << false << false;
        QTest::newRow("932.00 entity") << 932 << 0 << false << true;
        QTest::newRow("999.00 person") << 999 << 0 << true << false;
    }
    void payerKinds()
    {
        QFETCH(int, form);
        QFETCH(int, sub);
        QFETCH(bool, person);
        QFETCH(bool, allowed);
        // An empty refusal means allowed; any refusal must start with "Физическое" for a person or
        // "Юридическое" for an entity.
        const QString refusal = CheckPayerKind(form, sub, person);
        QCOMPARE(refusal.isEmpty(), allowed);
        if (!allowed)
            QCOMPARE(refusal.startsWith(
                         person ? QStringLiteral("Физическое") : QStringLiteral("Юридическое")),
                true);
    }
};

// Registers TestPreSendCheck through the macro from testregistry.h.
ORVA_REGISTER_TEST(TestPreSendCheck)

#include "tst_presendcheck.moc"
