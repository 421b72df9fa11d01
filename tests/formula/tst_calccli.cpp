// orva-cli calc and check on a small document type of a test home: the recalculated file,
// the report on standard output and in a file, the exit codes, and failures that leave files
// as they were.

#include "clirun.h"
#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "envfixture.h"
#include "repository/store.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace orva::test;

namespace {

// t900.00: two amounts, their sum, a required name. t901.00: a cycle that never settles.
void writeDocuments(const QString &home)
{
    FixtureForm form;
    form.id = QStringLiteral("form_c");
    form.pages.append({ QStringLiteral("page_c"),
        element("currency", "a", {}, "length=\"15.2\"")
            + element("currency", "b", {}, "length=\"15.2\"")
            + calculated("currency", "sum", QStringLiteral("Res=@page.a + @page.b"))
            + element("string", "req", {}, "length=\"20\" is-null=\"true\""),
        {} });
    writeDocument(home, QStringLiteral("t900.00"), QStringLiteral("1"), { form });
    FixtureForm cycle;
    cycle.id = QStringLiteral("form_y");
    cycle.pages.append({ QStringLiteral("page_y"),
        element("currency", "a", {}, "length=\"15.2\"")
            + calculated("currency", "x", QStringLiteral("Res=@page.y + @page.a"))
            + calculated("currency", "y", QStringLiteral("Res=@page.x + 1")),
        {} });
    writeDocument(home, QStringLiteral("t901.00"), QStringLiteral("1"), { cycle });
}

// A document saved with values but without running its formulas, as an older program or
// another tool may have left it.
void writeUncalculated(const QString &home, const QString &type, const QString &page,
    const QList<QPair<QString, QString>> &values, const QString &path)
{
    orva::TStore store(home);
    orva::TDocumentData document(store, type, QStringLiteral("1"));
    for (const auto &[tag, value] : values)
        document.FindElement(page, tag)->SetValue(-1, -1, value);
    orva::TDocumentWriter(document, orva::IdRenewal::OnChange).SaveToFile(path);
}

} // namespace

class TestCalcCli : public QObject
{
    Q_OBJECT

private:
    TempHome m_home;

    CliResult cli(const QStringList &arguments)
    {
        return runOrvaCli(QStringList { QStringLiteral("--home"), m_home.path() } + arguments);
    }
    QString file(const char *name) { return m_home.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ORVA_CLI"))
            QSKIP("ORVA_CLI is not set");
        QVERIFY(m_home.isValid());
        writeDocuments(m_home.path());
    }

    // A document filled without its formulas: the check finds the stale sum; calc brings it up
    // to date and the check then finds only the missing required name, until it is filled.
    void calcThenCheck()
    {
        writeUncalculated(m_home.path(), QStringLiteral("t900.00"), QStringLiteral("page_c"),
            { { "a", "2.5" }, { "b", "3" } }, file("a.ovz"));
        CliResult r = cli({ "check", file("a.ovz"), "--json" });
        QCOMPARE(r.exitCode, 1);
        const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QStringList kinds;
        for (const QJsonValue &line : report.value(QStringLiteral("lines")).toArray()) {
            const QJsonObject item = line.toObject();
            kinds.append(item.value(QStringLiteral("place"))
                             .toObject()
                             .value(QStringLiteral("tag"))
                             .toString()
                + QLatin1Char(':') + item.value(QStringLiteral("kind")).toString());
        }
        QVERIFY2(kinds.contains(QStringLiteral("req:required")), qPrintable(kinds.join(' ')));
        QVERIFY2(kinds.contains(QStringLiteral("sum:differs")), qPrintable(kinds.join(' ')));

        r = cli({ "calc", file("a.ovz"), "-o", file("b.ovz") });
        QCOMPARE(r.exitCode, 0);
        r = cli({ "dump", file("b.ovz") });
        QVERIFY2(r.out.contains(QStringLiteral("page_c.sum=5.5")), qPrintable(r.out));

        r = cli({ "check", file("b.ovz"), "--report", file("report.txt") });
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromUtf8(readFile(file("report.txt"))), r.out);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("req: ")), qPrintable(r.out));

        QCOMPARE(cli({ "set", file("b.ovz"), "page_c.req=x" }).exitCode, 0);
        r = cli({ "check", file("b.ovz") });
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
    }

    // Failures: 2, a message naming the file, and the target unchanged.
    void failures()
    {
        writeUncalculated(m_home.path(), QStringLiteral("t901.00"), QStringLiteral("page_y"),
            { { "a", "1" } }, file("c.ovz"));
        const QByteArray before = readFile(file("c.ovz"));
        CliResult r = cli({ "calc", file("c.ovz") });
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("form_y.page_y.x")), qPrintable(r.err));
        QCOMPARE(readFile(file("c.ovz")), before);

        r = cli({ "check", file("missing.ovz") });
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains(QStringLiteral("missing.ovz")));
        QCOMPARE(cli({ "check" }).exitCode, 2);
        QCOMPARE(cli({ "calc", file("c.ovz"), "-o" }).exitCode, 2);
    }
};

ORVA_REGISTER_TEST(TestCalcCli)
#include "tst_calccli.moc"
