/*
 * Tests the orva-cli program end to end by running it as a separate process, each test in its own
 * temporary home, and checking its exit code, its stderr text, its dump output and the bytes of
 * the files it leaves. Most tests create a document with "new", change it with "set" or "merge",
 * and read it back with "dump", either as plain lines or with --json. A failure must exit with 2,
 * name what is wrong on stderr and leave every file byte for byte as it was. The helper cli puts
 * the home first in every call, and attribute picks one top-level line out of a plain dump. The
 * class is skipped when ORVA_CLI is unset, and the kill test also builds a large document through
 * the library itself.
 */
#include "clirun.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "document/multirowform.h"
#include "document/saxdocumentreader.h"
#include "repository/store.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <algorithm>

using namespace orva;
using namespace orva::test;

namespace {

// `password` set is handed in ORVA_PASSWORD.
CliResult cli(const QString &home, const QStringList &arguments, const QString &password = {})
{
    // The --home pair goes before the command, so every run reads and writes under the test's own
    // temporary home.
    return runOrvaCli(QStringList { QStringLiteral("--home"), home } + arguments, {}, password);
}

// The dump line of the attribute `name`.
QString attribute(const QString &dump, const QString &name)
{
    // Takes the first line that starts with "name=" and returns the rest after the '='. For
    // example "id=abc" with name "id" gives "abc". Value lines start with a form prefix such as
    // "form_110_00/", so they do not match a top-level name like "id" or "rnn".
    for (const QString &line : dump.split(QLatin1Char('\n'))) {
        if (line.startsWith(name + QLatin1Char('=')))
            return line.mid(name.size() + 1);
    }
    // No such line gives an empty string, so a QCOMPARE against a real value then fails.
    return {};
}

} // namespace

// orva-cli new, set and dump on the demo documents: created, filled, saved, reopened and
// dumped alike; failures leave files alone and exit with 2.
class TestDocumentFileCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests of the class.
    void initTestCase()
    {
        // Without ORVA_CLI there is no program to start, so the whole class is skipped rather than
        // failed.
        if (qEnvironmentVariableIsEmpty("ORVA_CLI"))
            QSKIP("ORVA_CLI is not set");
    }

    // Each row gives values as "page.field=value" arguments to "new" and lists lines the plain
    // dump must then hold word for word, with the form prefix added.
    void demoRoundTrip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("dumped"); // lines the dump must hold
        // The fio value keeps "&#1040;" as plain text, and the dump must give it back unchanged
        // rather than as the character it spells.
        const QStringList main { "page_110_00_01.rnn=600700123458",
            "page_110_00_01.fio=Әлия Ғұмарқызы &#1040;", "page_110_00_02.income=1500000.50",
            "page_110_00_01.app_110_01=1", "page_110_01_01.country=Қазақстан" };
        // Values come back normalised: 1500000.50 is dumped as 1500000.5. The page's rnn also
        // shows up as the top-level "rnn=" line.
        QTest::newRow("d110.00 18")
            << "d110.00"
            << "18" << main
            << QStringList { "form_110_00/page_110_00_01.fio=Әлия "
                             "Ғұмарқызы &#1040;",
                   "form_110_00/page_110_00_02.income=1500000.5", "rnn=600700123458" };
        // Version 19 takes the same values plus one on form_110_02, a form the version 18 row does
        // not check.
        QTest::newRow("d110.00 19") << "d110.00"
                                    << "19" << main + QStringList { "page_110_02_01.housing=100" }
                                    << QStringList { "form_110_02/page_110_02_01.housing=100" };
        // "@2" addresses the second row of a multi-row field.
        QTest::newRow("d200.00 12")
            << "d200.00"
            << "12"
            << QStringList { "page_200_00_01.rnn=600400112231", "page_200_01_01.emp_fio@2=Ерлан",
                   "page_200_01_01.m_income@2=250000" }
            << QStringList { "form_200_01/page_200_01_01.emp_fio@2=Ерлан",
                   "form_200_01/page_200_01_01.m_income@2=250000" };
        // The date 1.2.2022 is given without leading zeros and must be dumped as 01.02.2022.
        QTest::newRow("d300.00 20")
            << "d300.00"
            << "20"
            << QStringList { "page_300_01_01.inv_no@1:1=A-1",
                   "page_300_01_01.inv_date@1:1=1.2.2022", "page_300_01_01.inv_no@2:1=B-1" }
            << QStringList { "form_300_01/page_300_01_01.inv_date@1:1=01.02.2022",
                   "form_300_01/page_300_01_01.inv_no@2:1=B-1" };
        QTest::newRow("d700.00 15")
            << "d700.00"
            << "15"
            << QStringList { "page_700_01_01.object@1:1=Үй", "page_700_01_01.object@2:1=Жер" }
            << QStringList { "form_700_01/page_700_01_01.object@1:1=Үй",
                   "form_700_01/page_700_01_01.object@2:1=Жер" };
    }
    // Flow: create the first file, dump it, save it unchanged into the second file, then compare
    // the two plain dumps, the file bytes and the JSON dump.
    void demoRoundTrip()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QStringList, values);
        QFETCH(QStringList, dumped);
        TempHome home;
        const QString first = home.filePath(QStringLiteral("first.ovz"));
        const QString second = home.filePath(QStringLiteral("second.ovz"));
        CliResult made
            = cli(home.path(), QStringList { "new", type, version, "-o", first } + values);
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const CliResult before = cli(home.path(), { "dump", first });
        QCOMPARE(before.exitCode, 0);
        // Each expected line must be a whole line of the dump, not merely a substring of one.
        for (const QString &line : dumped)
            QVERIFY2(before.out.split(QLatin1Char('\n')).contains(line), qPrintable(line));

        // Reopened and saved unchanged: the same dump, the id included.
        const CliResult resaved = cli(home.path(), { "set", first, "-o", second });
        QVERIFY2(resaved.exitCode == 0, qPrintable(resaved.err));
        const CliResult after = cli(home.path(), { "dump", second });
        QCOMPARE(after.out, before.out);
        // The file bytes must match too, so saving an unchanged document must reproduce the file
        // exactly.
        QCOMPARE(readFile(second), readFile(first));

        // The JSON dump holds the same values.
        const CliResult json = cli(home.path(), { "dump", second, "--json" });
        QCOMPARE(json.exitCode, 0);
        // The id in the JSON attributes must equal the "id=" line of the plain dump.
        const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(root.value("attributes").toObject().value("id").toString(),
            attribute(before.out, "id"));
        // Assumes the plain dump ends every line with '\n' and holds eight lines besides the
        // values. For example, 30 newlines mean 22 values, and the JSON array must then hold 22
        // entries.
        const int valueLines = int(before.out.count(QLatin1Char('\n'))) - 8;
        QCOMPARE(int(root.value("values").toArray().size()), valueLines);
    }

    // A value is one line of the dump whatever the file holds: its line breaks, tabs and
    // backslashes are escaped, and the JSON dump gives the value as it is.
    void dumpEscapesValues()
    {
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        QCOMPARE(cli(home.path(), { "new", "d110.00", "19", "-o", file, "page_110_00_01.fio=X" })
                     .exitCode,
            0);
        // The file is edited as raw XML to put characters into the value that the command line
        // cannot easily pass.
        QByteArray bytes = readFile(file);
        QVERIFY(bytes.contains("<fio>X</fio>"));
        // The character references put a line break (&#10;), a carriage return (&#13;) and a tab
        // (&#9;) into the value. The C++ literals also add one backslash after c and two at the
        // end.
        bytes.replace("<fio>X</fio>", "<fio>a&#10;b&#13;c\\d&#9;e\\\\</fio>");
        writeFile(file, bytes);

        const CliResult dump = cli(home.path(), { "dump", file });
        QCOMPARE(dump.exitCode, 0);
        // In the plain dump a line break becomes \n, a carriage return \r, a tab \t and a
        // backslash \\. So the single backslash shows as two and the final pair shows as four.
        QVERIFY2(dump.out.contains("\nform_110_00/page_110_00_01.fio=a\\nb\\rc\\\\d\\te\\\\\\\\\n"),
            qPrintable(dump.out));
        const CliResult json = cli(home.path(), { "dump", file, "--json" });
        const QJsonArray values
            = QJsonDocument::fromJson(json.out.toUtf8()).object().value("values").toArray();
        const auto fio = std::find_if(values.begin(), values.end(),
            [](const QJsonValue &value) { return value.toObject().value("tag").toString() == QLatin1String("fio"); });
        QVERIFY(fio != values.end());
        // The JSON dump must give the raw characters, with no escaping of its own on top of
        // JSON's.
        QCOMPARE(fio->toObject().value("value").toString(), QString("a\nb\rc\\d\te\\\\"));
    }

    // A changed value renews the id on saving; the file given with -o is the one written.
    void setChangesId()
    {
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        QCOMPARE(cli(home.path(), { "new", "d110.00", "19", "-o", file }).exitCode, 0);
        // The id is read before the change so it can be compared with the one written after it.
        const QString id = attribute(cli(home.path(), { "dump", file }).out, "id");
        // Without -o, "set" writes back to the file it read.
        QCOMPARE(cli(home.path(), { "set", file, "page_110_00_01.fio=Иванов" }).exitCode, 0);
        const QString dump = cli(home.path(), { "dump", file }).out;
        QVERIFY(dump.contains("form_110_00/page_110_00_01.fio=Иванов\n"));
        QVERIFY(attribute(dump, "id") != id);
    }

    // Values set through the command run the formulas: the totals that depend on them follow,
    // on creating and on changing a document.
    void formulasFollowValues()
    {
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        // With income 1000 and deduct 200, the formulas give taxable = 1000 - 200 = 800 and tax
        // 80.
        const CliResult made = cli(home.path(),
            { "new", "d110.00", "19", "-o", file, "page_110_00_02.income=1000",
                "page_110_00_02.deduct=200" });
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QString dump = cli(home.path(), { "dump", file }).out;
        QVERIFY2(dump.contains("form_110_00/page_110_00_02.taxable=800\n")
                && dump.contains("form_110_00/page_110_00_02.tax=80\n"),
            qPrintable(dump));
        // Changing only deduct must recompute both totals: 1000 - 350.50 = 649.5 taxable, and
        // 64.95 tax.
        const CliResult changed = cli(home.path(), { "set", file, "page_110_00_02.deduct=350.50" });
        QVERIFY2(changed.exitCode == 0, qPrintable(changed.err));
        dump = cli(home.path(), { "dump", file }).out;
        QVERIFY2(dump.contains("form_110_00/page_110_00_02.taxable=649.5\n")
                && dump.contains("form_110_00/page_110_00_02.tax=64.95\n"),
            qPrintable(dump));
    }

    // A new document of a logged-in taxpayer carries that taxpayer's number and name.
    void taxpayerFillsNewDocument_data()
    {
        // Each row pairs a login and password with the taxpayer number and name the new document
        // must then carry.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("rnn");
        QTest::addColumn<QString>("name");
        QTest::newRow("legal entity") << "buh"
                                      << "buh123"
                                      << "301900210015"
                                      << "ТОО «СЕВЕРНЫЙ ВЕТЕР»";
        QTest::newRow("entrepreneur") << "ip"
                                      << "ip123"
                                      << "581011005124"
                                      << "ИП КИМ О.В.";
        QTest::newRow("private person") << "ivanov"
                                        << "ivanov123"
                                        << "451010200300"
                                        << "ИВАНОВ СЕРГЕЙ ПЕТРОВИЧ";
    }
    void taxpayerFillsNewDocument()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, rnn);
        QFETCH(QString, name);
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        // The password reaches the program only through ORVA_PASSWORD, never as an argument.
        const CliResult made = cli(home.path(),
            { "new", "d110.00", "19", "-o", file, "--user", login, "page_110_00_02.income=10" },
            password);
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const QString dump = cli(home.path(), { "dump", file }).out;
        const QStringList lines = dump.split(QLatin1Char('\n'));
        // Both the page fields and the top-level "rnn" attribute must come from the logged-in
        // taxpayer.
        QVERIFY2(lines.contains("form_110_00/page_110_00_01.rnn=" + rnn), qPrintable(dump));
        QVERIFY2(lines.contains("form_110_00/page_110_00_01.fio=" + name), qPrintable(dump));
        QCOMPARE(attribute(dump, "rnn"), rnn);
        // Without --user nobody's data is filled in.
        QCOMPARE(cli(home.path(), { "new", "d110.00", "19", "-o", file }, password).exitCode, 0);
        QVERIFY(
            cli(home.path(), { "dump", file }).out.contains("form_110_00/page_110_00_01.rnn=\n"));
    }

    // A login that fails creates nothing; the password is never an argument.
    void taxpayerLoginFails_data()
    {
        // Each row gives extra arguments for "new", the password to hand in, and a text that
        // stderr must contain.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("named");
        QTest::newRow("wrong password") << QStringList { "--user", "buh" } << "ip123"
                                        << "buh";
        QTest::newRow("unknown login") << QStringList { "--user", "nobody" } << "x"
                                       << "nobody";
        // Passing the password as an argument is refused, and the message names the --password
        // option itself.
        QTest::newRow("password argument")
            << QStringList { "--user", "buh", "--password", "buh123" } << QString() << "--password";
        // --user with no login after it must fail as well and name the option.
        QTest::newRow("login missing") << QStringList { "--user" } << "buh123"
                                       << "--user";
    }
    void taxpayerLoginFails()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, password);
        QFETCH(QString, named);
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        const CliResult result = cli(
            home.path(), QStringList { "new", "d110.00", "19", "-o", file } + arguments, password);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(named), qPrintable(result.err));
        // A failed login must not create the output file at all.
        QVERIFY(!QFile::exists(file));
    }

    // Failures exit with 2, say what is wrong and where, and touch no file.
    void failures_data()
    {
        // The placeholders OUT, FILE, MISSING and BROKEN are replaced with paths in the temporary
        // home before the run.
        QTest::addColumn<QStringList>("arguments"); // "FILE" is the prepared document
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown type")
            << QStringList { "new", "d999.00", "1", "-o", "OUT" } << "d999.00";
        QTest::newRow("unknown version")
            << QStringList { "new", "d110.00", "77", "-o", "OUT" } << "77";
        // A value that does not parse as an amount fails "new" and names the full field reference.
        QTest::newRow("new with a bad value") << QStringList { "new", "d110.00", "19", "-o", "OUT",
            "page_110_00_02.income=abc" } << "page_110_00_02.income";
        // 31 February does not exist, so the date is refused.
        QTest::newRow("set a bad date")
            << QStringList { "set", "FILE", "page_110_00_01.sign_date=31.02.2020" } << "sign_date";
        // The on-exit formula refuses deductions above the income; the income set before it
        // in the same run is not saved either.
        QTest::newRow("new refused by a formula") << QStringList { "new", "d110.00", "19", "-o",
            "OUT", "page_110_00_02.income=10", "page_110_00_02.deduct=20" }
                                                  << "page_110_00_02.deduct";
        QTest::newRow("set refused by a formula")
            << QStringList { "set", "FILE", "page_110_00_02.income=10", "page_110_00_02.deduct=20" }
            << "page_110_00_02.deduct";
        QTest::newRow("unknown ref")
            << QStringList { "set", "FILE", "page_110_00_01.nope=1" } << "page_110_00_01.nope";
        // fio is not a multi-row field, so a row suffix on it is an error.
        QTest::newRow("cell without row")
            << QStringList { "set", "FILE", "page_110_00_01.fio@2=x" } << "fio";
        QTest::newRow("unreadable file")
            << QStringList { "set", "MISSING", "page_110_00_01.fio=x" } << "missing.ovz";
        QTest::newRow("malformed file") << QStringList { "dump", "BROKEN" } << "broken.ovz";
        // What the field cannot hold is refused as the window refuses it, never saved in a form
        // that would not read back.
        QTest::newRow("amount beyond its field") << QStringList { "new", "d110.00", "19", "-o",
            "OUT", "page_110_00_02.income=1000000000000000000" }
                                                 << "page_110_00_02.income";
        // Exponent notation is parsed too, and a value past the field's limit is refused the same
        // way.
        QTest::newRow("amount in exponent notation beyond its field")
            << QStringList { "set", "FILE", "page_110_00_02.income=1E18" } << "income";
        // 61 characters are too many for head.
        QTest::newRow("text longer than its field")
            << QStringList { "set", "FILE", "page_110_00_03.head=" + QString(61, QLatin1Char('x')) }
            << "page_110_00_03.head";
        QTest::newRow("line break in a one-line field")
            << QStringList { "set", "FILE", "page_110_00_03.head=a\nb" } << "page_110_00_03.head";
        QTest::newRow("year of five digits")
            << QStringList { "set", "FILE", "page_110_00_01.year=99999" } << "page_110_00_01.year";
        // FILE is both target and source, so the only fault is the form name.
        QTest::newRow("merge of a form the document has not")
            << QStringList { "merge", "FILE", "FILE", "form_999_99" } << "form_999_99";
    }
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        // A valid document is made first so "set" and "merge" rows have something to work on. Its
        // bytes are kept to prove they are left untouched.
        QCOMPARE(cli(home.path(), { "new", "d110.00", "19", "-o", file }).exitCode, 0);
        const QByteArray before = readFile(file);
        // This file holds only an opening tag that never closes, so reading it must fail.
        writeFile(home.filePath(QStringLiteral("broken.ovz")), "<document type=\"d110.00\"");
        const QString out = home.filePath(QStringLiteral("out.ovz"));
        // OUT names a file that must never be created; FILE is the prepared document.
        arguments.replaceInStrings(QStringLiteral("OUT"), out);
        arguments.replaceInStrings(QStringLiteral("FILE"), file);
        arguments.replaceInStrings(
            QStringLiteral("MISSING"), home.filePath(QStringLiteral("missing.ovz")));
        arguments.replaceInStrings(
            QStringLiteral("BROKEN"), home.filePath(QStringLiteral("broken.ovz")));
        const CliResult result = cli(home.path(), arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(named), qPrintable(result.err));
        // No run may create OUT, even when the failure comes after earlier values were accepted.
        QVERIFY(!QFile::exists(out));
        // The prepared document must keep its exact bytes whatever the command tried.
        QCOMPARE(readFile(file), before);
    }

    // A value given for row R of sheet S lands in exactly that row, with the other values of
    // that row; a field the document disables takes nothing.
    void rowsAndDisabledFields()
    {
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        // Values for one multi-row field are given at different "@a:b" positions in one run, and
        // each must land only where addressed.
        const CliResult made = cli(home.path(),
            { "new", "d300.00", "20", "-o", file, "page_300_01_01.inv_no@2:3=A-3",
                "page_300_01_01.amount@2:3=5", "page_300_01_01.inv_no@1:1=A-1" });
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // A later "set" adds another position without disturbing the ones already there.
        const CliResult set = cli(home.path(), { "set", file, "page_300_01_01.amount@2:5=7" });
        QVERIFY2(set.exitCode == 0, qPrintable(set.err));
        const QString dump = cli(home.path(), { "dump", file }).out;
        for (const char *line :
            { "page_300_01_01.inv_no@1:1=A-1\n", "page_300_01_01.inv_no@2:3=A-3\n",
                "page_300_01_01.amount@2:3=5\n", "page_300_01_01.amount@2:5=7\n" })
            QVERIFY2(dump.contains(QLatin1String(line)), qPrintable(line + ("\n" + dump)));

        const QString notice = home.filePath(QStringLiteral("n.ovz"));
        QCOMPARE(cli(home.path(), { "new", "d700.00", "15", "-o", notice }).exitCode, 0);
        // number_uved is disabled in a new notice, so setting it alone fails with 2 and names the
        // field.
        const CliResult refused
            = cli(home.path(), { "set", notice, "page_700_00_01.number_uved=12" });
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(QLatin1String("number_uved")), qPrintable(refused.err));
        // The order of arguments matters here: viduved=1 is applied first and enables number_uved,
        // so the same value is then accepted.
        const CliResult byNotice = cli(home.path(),
            { "set", notice, "page_700_00_01.viduved=1", "page_700_00_01.number_uved=12" });
        QVERIFY2(byNotice.exitCode == 0, qPrintable(byNotice.err));
    }

    // A check message does not refuse a value: it is stored, and the message is a warning.
    void checkMessageIsAWarning()
    {
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        QCOMPARE(cli(home.path(), { "new", "d110.00", "19", "-o", file }).exitCode, 0);
        // A required field emptied.
        const CliResult result = cli(home.path(), { "set", file, "page_110_00_01.year=" });
        // The exit code stays 0 even though stderr names year, so a check message only warns.
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(result.err.contains(QLatin1String("year")), qPrintable(result.err));
        // The emptied value is stored, not refused.
        QVERIFY(cli(home.path(), { "dump", file })
                    .out.contains(QLatin1String("page_110_00_01.year=\n")));
    }

    // Messages say what is wrong and where, on lines of their own.
    void clearMessages_data()
    {
        // Each row gives arguments and texts that stderr must all contain.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("said");
        // The file is cut just before the closing form tag, so the reader runs out of input too
        // early.
        QTest::newRow("document cut short")
            << QStringList { "dump", "CUT" } << QStringList { "cut.ovz", "кончается раньше" };
        QTest::newRow("merged file cut short") << QStringList { "merge", "FILE", "CUT",
            "form_110_00" } << QStringList { "cut.ovz", "кончается раньше" };
        // Renaming the deduct element puts an unexpected element where another was expected. The
        // message must start that part on a new line and name the element.
        QTest::newRow("element out of place, parts on lines") << QStringList { "dump",
            "MISPLACED" } << QStringList { "\nОжидался элемент", "deductx" };
        // /dev/zero never ends, so eval must stop on its own and name the file rather than read
        // forever.
        QTest::newRow("endless script")
            << QStringList { "eval", "--file", "/dev/zero" } << QStringList { "/dev/zero" };
        // The line is 100000 spaces long, so the message may quote its start but must stay short.
        QTest::newRow("huge line echoed in part")
            << QStringList { "eval", "--file", "LONGLINE" } << QStringList { "Res = )" };
    }
    void clearMessages()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, said);
        TempHome home;
        const QString file = home.filePath(QStringLiteral("d.ovz"));
        QCOMPARE(cli(home.path(), { "new", "d110.00", "19", "-o", file }).exitCode, 0);
        const QByteArray bytes = readFile(file);
        writeFile(
            home.filePath(QStringLiteral("cut.ovz")), bytes.left(bytes.indexOf("</form_110_00>")));
        QByteArray misplaced = bytes;
        // Both the opening and the closing tag are renamed, so the XML stays well formed and only
        // the element name is wrong.
        misplaced.replace("<deduct", "<deductx").replace("</deduct>", "</deductx>");
        writeFile(home.filePath(QStringLiteral("misplaced.ovz")), misplaced);
        writeFile(
            home.filePath(QStringLiteral("long.txt")), "Res = )" + QByteArray(100000, ' ') + "x\n");
        arguments.replaceInStrings(QStringLiteral("FILE"), file);
        arguments.replaceInStrings(QStringLiteral("CUT"), home.filePath(QStringLiteral("cut.ovz")));
        arguments.replaceInStrings(
            QStringLiteral("MISPLACED"), home.filePath(QStringLiteral("misplaced.ovz")));
        arguments.replaceInStrings(
            QStringLiteral("LONGLINE"), home.filePath(QStringLiteral("long.txt")));
        const CliResult result = cli(home.path(), arguments);
        QCOMPARE(result.exitCode, 2);
        for (const QString &part : said)
            QVERIFY2(result.err.contains(part), qPrintable(part + QLatin1Char('|') + result.err));
        // No carriage return in stderr, so each message part sits on a plain line of its own.
        QVERIFY2(!result.err.contains(QLatin1Char('\r')), qPrintable(result.err));
        // The cap of 2000 characters proves that long input is never echoed whole.
        QVERIFY2(result.err.size() < 2000, qPrintable(result.err.left(2000)));
        // Merging from or dumping a broken file must leave the good document as it was.
        QCOMPARE(readFile(file), bytes);
    }

    // orva-cli merge appends an appendix of another file; a file cut short changes nothing.
    void mergeCommand()
    {
        TempHome home;
        const QString target = home.filePath(QStringLiteral("target.ovz"));
        const QString source = home.filePath(QStringLiteral("source.ovz"));
        const QString page = QStringLiteral("page_200_01_01.");
        // Target and source each hold one row of emp_fio, A and B, so an append must make B the
        // second row of the target.
        QCOMPARE(cli(home.path(), { "new", "d200.00", "12", "-o", target, page + "emp_fio@1=A" })
                     .exitCode,
            0);
        QCOMPARE(cli(home.path(), { "new", "d200.00", "12", "-o", source, page + "emp_fio@1=B" })
                     .exitCode,
            0);
        const QByteArray before = readFile(target);
        const QString cut = home.filePath(QStringLiteral("cut.ovz"));
        // Dropping the last 40 bytes leaves the source file unfinished.
        writeFile(cut, readFile(source).chopped(40));
        // The failed merge must name the cut file and leave the target's bytes as they were.
        const CliResult failed = cli(home.path(), { "merge", target, cut, "form_200_01:append" });
        QCOMPARE(failed.exitCode, 2);
        QVERIFY2(failed.err.contains(QLatin1String("cut.ovz")), qPrintable(failed.err));
        QCOMPARE(readFile(target), before);

        const CliResult merged
            = cli(home.path(), { "merge", target, source, "form_200_01:append" });
        QVERIFY2(merged.exitCode == 0, qPrintable(merged.err));
        const QString dump = cli(home.path(), { "dump", target }).out;
        QVERIFY2(dump.contains(QLatin1String("page_200_01_01.emp_fio@1=A\n")), qPrintable(dump));
        QVERIFY2(dump.contains(QLatin1String("page_200_01_01.emp_fio@2=B\n")), qPrintable(dump));
    }

    // orva-cli killed while it saves a large document: the file is the old one or the new
    // one, whole, never a part.
    void killedWhileSaving()
    {
        TempHome home;
        const QString file = home.filePath(QStringLiteral("big.ovz"));
        {
            // The large document is built through the library itself, which is quicker than
            // passing 20000 values on a command line.
            TStore store(home.path());
            TDocumentData document(store, QStringLiteral("d300.00"), QStringLiteral("20"));
            // The dynamic_cast on a reference throws std::bad_cast if form_300_01 is not a
            // MultiRowForm.
            auto &rows = dynamic_cast<MultiRowForm &>(*document.FindForm("form_300_01"));
            BaseElement *number = document.FindElement("page_300_01_01", "inv_no");
            const int R = rows.rowsPerSheet();
            for (int row = 1; row <= 20000; ++row) {
                // Rows are filled in order, so a new sheet is added exactly when a row's sheet
                // passes the current count of sheets.
                if (rows.sheetOfRow(row) > rows.sheetCount())
                    rows.AddSheet(true);
                number->SetValue(rows.sheetOfRow(row), row, QString::number(row));
            }
            // The test expects 20000 / R sheets once all rows are filled.
            QVERIFY(rows.sheetCount() == 20000 / R);
            // The document is written straight to file, giving the starting contents the kills are
            // later compared against.
            TDocumentWriter(document, IdRenewal::OnChange).SaveToFile(file);
        }
        QByteArray old = readFile(file);
        // How long a whole run takes here, so the kills fall early, midway and late in it.
        QElapsedTimer clock;
        clock.start();
        // The timing run writes to a separate file, so big.ovz is unchanged before the kills.
        QCOMPARE(cli(home.path(),
                     { "set", file, "page_300_00_01.fio=x", "-o",
                         home.filePath(QStringLiteral("timing.ovz")) })
                     .exitCode,
            0);
        const qint64 whole = clock.elapsed();
        // Kills fall at fractions of the timed run. For example, if the run takes 2000 ms, the 95
        // case kills the process after about 1900 ms.
        for (const int percent : { 20, 50, 80, 90, 95, 99 }) {
            QProcess process;
            process.start(qEnvironmentVariable("ORVA_CLI"),
                { "--home", home.path(), "set", file,
                    QStringLiteral("page_300_00_01.fio=run %1").arg(percent) });
            QVERIFY(process.waitForStarted(30000));
            QTest::qWait(int(whole * percent / 100));
            // kill does not let the process finish or clean up, so whatever is on disk at that
            // moment is what gets checked.
            process.kill();
            process.waitForFinished(30000);
            const QByteArray now = readFile(file);
            TStore store(home.path());
            // The file must still read as a document after every kill.
            QVERIFY2(ReadDocumentFile(store, file) != nullptr, "the file does not read");
            // The file before this run, or the one this run wrote.
            QVERIFY(now == old || now.contains(QByteArray("run ") + QByteArray::number(percent)));
            // The next round compares against what is on disk now, since this run may have
            // finished writing.
            old = now;
        }
    }
};

ORVA_REGISTER_TEST(TestDocumentFileCli)
#include "tst_documentfilecli.moc"
