/*
 * Tests FormSelection, a tree of form groups, version nodes and catalogue entries built from a
 * TDocList, and how it reads and saves ticks in the repository's docs.xml through TStore. Tree
 * building and box display are checked on lists made in memory. Toggling, saving, concurrent
 * edits, failed writes and the seal use a SelectionHome seeded with the fixture docs.xml. Toggles
 * change only the in-memory catalogue and mark the selection modified; save writes the file,
 * clears the mark and returns the ticked entries. A last test drives the command-line tool named
 * by ORVA_CLI.
 */
#include "foundation/xml/xmldocument.h"
#include "repository/seal.h"
#include "ui/models/formselection.h"

#include "formselectionhome.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QProcess>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// The first caption prefixes each year node, as in "Версия 2020"; the second titles the node that
// gathers registration order entries whatever their year.
const FormSelection::Captions kCaptions { QStringLiteral("Версия"), QStringLiteral("Приказы") };

// Name and display name are both the type, and group and its display text both the group, so
// render shows bare types; the three flags go to formgroupchecked, versiongroupchecked and checked
// in that order.
TDocDefs entry(const QString &type, const QString &version, int year, const QString &group,
    bool groupTick = false, bool versionTick = false, bool tick = false)
{
    TDocDefs defs;
    defs.type = type;
    defs.version = version;
    defs.name = defs.displayName = type;
    defs.formgroup = defs.formgroupDisplay = group;
    defs.year = year;
    defs.formgroupchecked = groupTick;
    defs.versiongroupchecked = versionTick;
    defs.checked = tick;
    return defs;
}

// The tree as one line: "+" marks a ticked node, children follow in braces.
QString render(const FormSelection &selection)
{
    // Entry marks come from each catalogue entry's checked flag, looked up by index, while group
    // and version marks come from the nodes' own checked fields.
    auto mark = [](bool checked) { return checked ? QStringLiteral("+") : QStringLiteral("-"); };
    QStringList groups;
    for (const FormSelection::GroupNode &group : selection.groups()) {
        QStringList versions;
        for (const FormSelection::VersionNode &version : group.versions) {
            QStringList documents;
            for (int i : version.entries) {
                const TDocDefs &defs = selection.catalogue().at(i);
                documents << mark(defs.checked) + defs.type + QLatin1Char('/') + defs.version;
            }
            versions << mark(version.checked) + version.text + QStringLiteral("{")
                    + documents.join(QLatin1Char(' ')) + QStringLiteral("}");
        }
        groups << mark(group.checked) + group.text + QStringLiteral("{")
                + versions.join(QLatin1Char(' ')) + QStringLiteral("}");
    }
    return groups.join(QLatin1Char(' '));
}

TDocList listOf(const QList<TDocDefs> &entries)
{
    TDocList list;
    for (const TDocDefs &defs : entries)
        list.append(defs);
    return list;
}

QStringList keysOf(const TDocList &list)
{
    // Keys come in list order as type/version, the form in which saved and listed entries are
    // compared.
    QStringList keys;
    for (const TDocDefs &defs : list)
        keys << defs.type + QLatin1Char('/') + defs.version;
    return keys;
}

// Every attribute of every element except the three ticks, as text.
QString withoutTicks(const QString &path)
{
    XMLDocument document;
    document.LoadFromFile(path);
    QStringList lines;
    const XMLNode *root = document.Root();
    QStringList header;
    for (const XMLAttribute &attribute : root->Attributes())
        header << attribute.name + QLatin1Char('=') + attribute.value;
    lines << header.join(QLatin1Char(' '));
    for (const XMLNode *child : root->Children()) {
        QStringList attributes;
        for (const XMLAttribute &attribute : child->Attributes()) {
            if (attribute.name == QLatin1String("checked")
                || attribute.name == QLatin1String("formgroupchecked")
                || attribute.name == QLatin1String("versiongroupchecked"))
                continue;
            attributes << attribute.name + QLatin1Char('=') + attribute.value;
        }
        // Each element's attributes are sorted, so only a changed value or element shows; root
        // attributes and child order are kept as in the file.
        attributes.sort();
        lines << child->GetName() + QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestFormSelection : public QObject
{
    Q_OBJECT

private slots:
    void buildsTree_data()
    {
        QTest::addColumn<QList<TDocDefs>>("entries");
        QTest::addColumn<QString>("tree");
        // Version nodes follow the order in which years first appear in a group: in the second row
        // 2020 comes before 2019 because entry a is first.
        QTest::newRow("two years of one group: two version nodes")
            << QList<TDocDefs> { entry("a", "1", 2019, "G"), entry("a", "2", 2020, "G") }
            << "-G{-Версия 2019{-a/1} -Версия 2020{-a/2}}";
        QTest::newRow("one year shares one version node")
            << QList<TDocDefs> { entry("a", "1", 2020, "G"), entry("b", "1", 2020, "G"),
                   entry("c", "1", 2019, "G"), entry("d", "1", 2020, "G") }
            << "-G{-Версия 2020{-a/1 -b/1 -d/1} -Версия 2019{-c/1}}";
        // Both rn-reg-order entries go under the caption node despite years 2015 and 2021, and
        // that node is listed before Версия 2015 here.
        QTest::newRow("registration order under its own caption, whatever its year")
            << QList<TDocDefs> { entry("rn-reg-order", "1", 2015, "G"),
                   entry("rn-reg-order", "2", 2021, "G"), entry("a", "1", 2015, "G") }
            << "-G{-Приказы{-rn-reg-order/1 -rn-reg-order/2} -Версия 2015{-a/1}}";
        // H's entry b sits between G's a and c, yet a and c end up under one node of G.
        QTest::newRow("groups in catalogue order, apart however entries interleave")
            << QList<TDocDefs> { entry("a", "1", 2020, "G"), entry("b", "1", 2020, "H"),
                   entry("c", "1", 2020, "G") }
            << "-G{-Версия 2020{-a/1 -c/1}} -H{-Версия 2020{-b/1}}";
        // G is ticked since b carries the group flag, and 2021 since c carries the version flag;
        // 2020 stays unticked because none of its entries carries a version flag.
        QTest::newRow("a group or version is ticked when any entry below brings the tick")
            << QList<TDocDefs> { entry("a", "1", 2020, "G"), entry("b", "1", 2020, "G", true),
                   entry("c", "1", 2021, "G", false, true, true), entry("d", "1", 2021, "G") }
            << "+G{-Версия 2020{-a/1 -b/1} +Версия 2021{+c/1 -d/1}}";
    }
    void buildsTree()
    {
        QFETCH(QList<TDocDefs>, entries);
        QFETCH(QString, tree);
        QCOMPARE(render(FormSelection(listOf(entries), kCaptions)), tree);
    }

    // The boxes of groups and versions show their documents' ticks, not the stored flags.
    void boxesShowTheirDocuments_data()
    {
        // Boxes are worked out from entries: All when every entry below is checked, Some when only
        // part is, and anything else shows "-"; the first row shows stored group and version flags
        // alone give no tick.
        QTest::addColumn<QList<TDocDefs>>("entries");
        QTest::addColumn<QString>("shown"); // per group: its box, then its versions' boxes
        QTest::newRow("a version flag left over from an unticked document")
            << QList<TDocDefs> { entry("a", "1", 2021, "G", true, true, false) } << "G- 2021-";
        QTest::newRow("some documents of a version ticked")
            << QList<TDocDefs> { entry("a", "1", 2020, "G", false, false, true),
                   entry("b", "1", 2020, "G") }
            << "G* 2020*";
        QTest::newRow("one version full, the other empty")
            << QList<TDocDefs> { entry("a", "1", 2020, "G", false, false, true),
                   entry("b", "1", 2019, "G") }
            << "G* 2020+ 2019-";
        QTest::newRow("every document ticked")
            << QList<TDocDefs> { entry("a", "1", 2020, "G", false, false, true),
                   entry("b", "1", 2019, "G", false, false, true) }
            << "G+ 2020+ 2019+";
    }
    void boxesShowTheirDocuments()
    {
        QFETCH(QList<TDocDefs>, entries);
        QFETCH(QString, shown);
        const FormSelection selection(listOf(entries), kCaptions);
        const auto mark = [](FormSelection::Ticks ticks) {
            return ticks == FormSelection::Ticks::All ? QLatin1Char('+')
                : ticks == FormSelection::Ticks::Some ? QLatin1Char('*')
                                                      : QLatin1Char('-');
        };
        QStringList boxes;
        for (int g = 0; g < selection.groups().size(); ++g) {
            boxes << selection.groups().at(g).text + mark(selection.groupTicks(g));
            for (int v = 0; v < selection.groups().at(g).versions.size(); ++v)
                boxes << selection.groups().at(g).versions.at(v).text.section(QLatin1Char(' '), 1)
                        + mark(selection.versionTicks(g, v));
        }
        QCOMPARE(boxes.join(QLatin1Char(' ')), shown);
    }

    void togglesCascade_data()
    {
        // The fixture catalogue: group A with years 2019 (a100/18) and 2020 (a100/19 ticked,
        // a200/3), group B with the registration order (ticked) and 2022 (b300/20).
        QTest::addColumn<QString>("node"); // "d<entry>", "v<group>.<version>" or "g<group>"
        QTest::addColumn<bool>("state");
        QTest::addColumn<QString>("tree");
        // d2 is the third catalogue entry, a200.00/3, and only its mark changes from the state
        // read.
        QTest::newRow("document on") << "d2" << true
                                     << "+Группа А{-Версия 2019{-a100.00/18} +Версия 2020{"
                                        "+a100.00/19 +a200.00/3}} -Группа Б{+Приказы{"
                                        "+rn-reg-order/1} -Версия 2022{-b300.00/20}}";
        // v1.1 is group B's second version, 2022, so only b300.00/20 is ticked and a200.00/3 in
        // group A stays as read.
        QTest::newRow("version on ticks its documents only")
            << "v1.1" << true
            << "+Группа А{-Версия 2019{-a100.00/18} +Версия 2020{+a100.00/19 -a200.00/3}} "
               "-Группа Б{+Приказы{+rn-reg-order/1} +Версия 2022{+b300.00/20}}";
        // v0.1 is 2020 in group A; clearing it clears a100.00/19, while group A's own mark stays
        // as read.
        QTest::newRow("version off clears its documents")
            << "v0.1" << false
            << "+Группа А{-Версия 2019{-a100.00/18} -Версия 2020{-a100.00/19 -a200.00/3}} "
               "-Группа Б{+Приказы{+rn-reg-order/1} -Версия 2022{-b300.00/20}}";
        // g1 is group B: the ticked registration order entry and both its version nodes go off.
        QTest::newRow("group off clears every document and version below it")
            << "g1" << false
            << "+Группа А{-Версия 2019{-a100.00/18} +Версия 2020{+a100.00/19 -a200.00/3}} "
               "-Группа Б{-Приказы{-rn-reg-order/1} -Версия 2022{-b300.00/20}}";
        // g0 ticks group A's 2019 node with a100.00/18 and also a200.00/3.
        QTest::newRow("group on ticks every document and version below it")
            << "g0" << true
            << "+Группа А{+Версия 2019{+a100.00/18} +Версия 2020{+a100.00/19 +a200.00/3}} "
               "-Группа Б{+Приказы{+rn-reg-order/1} -Версия 2022{-b300.00/20}}";
    }
    void togglesCascade()
    {
        QFETCH(QString, node);
        QFETCH(bool, state);
        QFETCH(QString, tree);
        SelectionHome home;
        FormSelection selection = FormSelection::read(*home.store, kCaptions);
        // The indices follow the prefix letter: "v1.1" splits into group 1 and version 1.
        const QStringList at = node.mid(1).split(QLatin1Char('.'));
        // Catalogue indices the toggle reached, taken from the entries lists of the toggled nodes.
        QList<int> reached;
        if (node.startsWith(QLatin1Char('d'))) {
            selection.setDocumentChecked(at.at(0).toInt(), state);
            reached << at.at(0).toInt();
        } else if (node.startsWith(QLatin1Char('v'))) {
            selection.setVersionChecked(at.at(0).toInt(), at.at(1).toInt(), state);
            reached = selection.groups().at(at.at(0).toInt()).versions.at(at.at(1).toInt()).entries;
        } else {
            selection.setGroupChecked(at.at(0).toInt(), state);
            for (const auto &version : selection.groups().at(at.at(0).toInt()).versions)
                reached << version.entries;
        }
        QCOMPARE(render(selection), tree);
        QVERIFY(selection.isModified());
        // An entry the toggle reached carries its state in all three flags, so that the next
        // build shows its group and version the way the user left them.
        for (int i : reached) {
            const TDocDefs &defs = selection.catalogue().at(i);
            QCOMPARE(defs.checked, state);
            QCOMPARE(defs.formgroupchecked, state);
            QCOMPARE(defs.versiongroupchecked, state);
        }
        // The file is only written by save.
        QCOMPARE(
            readFile(home.docsPath()), readFile(QStringLiteral(ORVA_TEST_FIXTURES "/docs.xml")));
    }

    void saveWritesTicksAndKeepsEverythingElse()
    {
        // Group B is cleared and entry 0, a100.00/18, ticked; after save only tick attributes may
        // differ, and a fresh store must see exactly a100.00/18 and a100.00/19 ticked.
        SelectionHome home;
        const QString before = withoutTicks(home.docsPath());
        FormSelection selection = FormSelection::read(*home.store, kCaptions);
        selection.setGroupChecked(1, false);
        selection.setDocumentChecked(0, true);
        selection.save(*home.store);
        QVERIFY(!selection.isModified());

        QCOMPARE(withoutTicks(home.docsPath()), before);
        TStore reread(home.home.path());
        // ReadDocList(true) gives the ticked entries and false all of them, as the counts in
        // saveKeepsWhatAnotherWriterChanged show.
        QCOMPARE(keysOf(reread.ReadDocList(true)), (QStringList { "a100.00/18", "a100.00/19" }));
        QCOMPARE(render(FormSelection::read(reread, kCaptions)),
            QStringLiteral("+Группа А{+Версия 2019{+a100.00/18} +Версия 2020{+a100.00/19 "
                           "-a200.00/3}} -Группа Б{-Приказы{-rn-reg-order/1} -Версия 2022{"
                           "-b300.00/20}}"));
    }

    void saveKeepsWhatAnotherWriterChanged()
    {
        // Between read and save the file on disk loses b300.00 and gains c400.00, ticked. Save
        // keeps that change: group A's three entries are ticked on top of it, the dropped entry
        // stays gone, the new one keeps its tick, and five entries remain.
        SelectionHome home;
        FormSelection selection = FormSelection::read(*home.store, kCaptions);
        selection.setGroupChecked(0, true);
        // Meanwhile a repository update drops one version and adds another.
        QByteArray file = readFile(home.docsPath());
        const int from = file.indexOf("<document type=\"b300.00\"");
        // Removes the whole b300.00 line through its newline, which relies on one document element
        // per line in the fixture.
        file.remove(from, file.indexOf('\n', from) + 1 - from);
        file.replace("</docs>",
            "<document type=\"c400.00\" version=\"1\" year=\"2024\" name=\"Новая\" "
            "checked=\"true\" formgroup=\"Группа В\"/>\n</docs>");
        writeFile(home.docsPath(), file);

        const TDocList ticked = selection.save(*home.store);
        const QStringList expected { "a100.00/18", "a100.00/19", "a200.00/3", "rn-reg-order/1",
            "c400.00/1" };
        QCOMPARE(keysOf(ticked), expected);
        TStore reread(home.home.path());
        QCOMPARE(keysOf(reread.ReadDocList(true)), expected);
        QCOMPARE(reread.ReadDocList(false).count(), 5);
    }

    void failedSaveLeavesFileUnchanged()
    {
        SelectionHome home;
        const QByteArray before = readFile(home.docsPath());
        FormSelection selection = FormSelection::read(*home.store, kCaptions);
        selection.setGroupChecked(0, false);
        QString message;
        {
            // FileSizeCap limits every write of the process to 16 bytes only until the end of this
            // block, so the file can be read back afterwards.
            FileSizeCap cap;
            try {
                selection.save(*home.store);
            } catch (const TStoreError &error) {
                message = error.message();
            }
        }
        // The error must name docs.xml, the selection must stay modified, the file must be
        // unchanged byte for byte, and no .tmp file may remain in Repository.
        QVERIFY2(message.contains(home.docsPath()), qPrintable(message));
        QVERIFY(selection.isModified());
        QCOMPARE(readFile(home.docsPath()), before);
        // Nothing half-written is left behind.
        const QStringList files
            = QDir(home.home.filePath("Repository")).entryList(QDir::Hidden | QDir::Files);
        QVERIFY2(files.filter(".tmp").isEmpty(), qPrintable(files.join(", ")));
    }

    void sealStaysIntactWhenTicksChange()
    {
        TempHome home;
        const QString root = home.filePath("Repository");
        // Seals the repository first; ticking even-numbered groups, clearing the others and saving
        // must leave verify reporting Intact.
        RepositorySeal::seal(root);
        TStore store(home.path());
        FormSelection selection = FormSelection::read(store, kCaptions);
        for (int g = 0; g < selection.groups().size(); ++g)
            selection.setGroupChecked(g, g % 2 == 0);
        selection.save(store);
        QCOMPARE(RepositorySeal::verify(root).status, RepositoryIntegrity::Intact);
    }

    void cliSelectAndListTicked()
    {
        // Skipped unless ORVA_CLI names the tool; each run passes the temporary home and the repo
        // command, waits up to 60 seconds and returns the exit code.
        const QString cli = qEnvironmentVariable("ORVA_CLI");
        if (cli.isEmpty())
            QSKIP("ORVA_CLI is not set");
        TempHome home;
        auto run = [&](const QStringList &arguments, QByteArray *output, QByteArray *errors) {
            QProcess process;
            process.start(cli, QStringList { "--home", home.path(), "repo" } + arguments);
            process.waitForFinished(60000);
            *output = process.readAllStandardOutput();
            *errors = process.readAllStandardError();
            return process.exitCode();
        };
        // The ticked list prints one line per entry with type and version as its first two
        // tab-separated fields; on a nonzero exit the error text is returned in place of the keys
        // so the comparison shows it.
        auto tickedTypes = [&]() {
            QByteArray output, errors;
            if (run({ "list", "--ticked" }, &output, &errors) != 0)
                return QStringList { QString::fromUtf8(errors) };
            QStringList keys;
            for (const QByteArray &line : output.trimmed().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                keys << QString::fromUtf8(fields.value(0) + '/' + fields.value(1));
            }
            return keys;
        };
        QByteArray output, errors;
        // Sealing first lets the verify after the two selects show that select keeps the seal
        // intact.
        QCOMPARE(run({ "seal" }, &output, &errors), 0);
        QCOMPARE(tickedTypes(),
            (QStringList { "d110.00/19", "d200.00/12", "d300.00/20", "d700.00/15" }));

        QCOMPARE(run({ "select", "d110.00", "18", "on" }, &output, &errors), 0);
        QCOMPARE(run({ "select", "d300.00", "20", "off" }, &output, &errors), 0);
        QCOMPARE(tickedTypes(),
            (QStringList { "d110.00/18", "d110.00/19", "d200.00/12", "d700.00/15" }));
        QCOMPARE(run({ "verify" }, &output, &errors), 0);

        const QByteArray before = readFile(home.filePath("Repository/docs.xml"));
        // Exit code 2 for an unknown type, a switch word other than on or off, and an unknown list
        // option; none of them may change docs.xml.
        QCOMPARE(run({ "select", "d999.00", "1", "on" }, &output, &errors), 2);
        QVERIFY2(errors.contains("d999.00"), errors.constData());
        QCOMPARE(run({ "select", "d110.00", "18", "yes" }, &output, &errors), 2);
        QCOMPARE(run({ "list", "--all" }, &output, &errors), 2);
        QCOMPARE(readFile(home.filePath("Repository/docs.xml")), before);
    }
};

ORVA_REGISTER_TEST(TestFormSelection)
#include "tst_formselection.moc"
