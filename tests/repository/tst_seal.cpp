#include "foundation/xml/xmldocument.h"
#include "repository/seal.h"
#include "repository/store.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

// Changes one byte in the middle of a file.
void flipByte(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadWrite), qPrintable(path));
    QByteArray bytes = file.readAll();
    QVERIFY(!bytes.isEmpty());
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    file.seek(0);
    file.write(bytes);
}

QString repositoryOf(const test::TempHome &home)
{
    return home.filePath(QStringLiteral("Repository"));
}

} // namespace

Q_DECLARE_METATYPE(orva::SealFinding)

namespace orva {
// How a finding shows in a failed comparison.
char *toString(const SealFinding &finding)
{
    return QTest::toString(QStringLiteral("%1 %2").arg(int(finding.kind)).arg(finding.text));
}
} // namespace orva

class TestSeal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bundledHomeIsIntact()
    {
        test::TempHome home;
        QVERIFY(home.isValid());
        const SealVerdict verdict = RepositorySeal::verify(repositoryOf(home));
        QCOMPARE(verdict.lines(), QStringList());
        QCOMPARE(verdict.status, RepositoryIntegrity::Intact);
    }

    void changedFileIsNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("form list") << "d110.00.19/formlist.xml";
        QTest::newRow("page structure") << "d300.00.20/form_300_01/page_300_01_01/structure.xml";
        QTest::newRow("page texts") << "d700.00.15/form_700_00/page_700_00_02/text.xml";
        QTest::newRow("page list") << "d200.00.12/form_200_01/form.xml";
        QTest::newRow("tree") << "d110.00.18/tree.xml";
        QTest::newRow("conversion script") << "d110.00.19/history.xml";
        QTest::newRow("row header") << "d300.00.20/form_300_02/rowhead.xml";
        QTest::newRow("reference book") << "spr/docsconformity.xml";
    }

    void changedFileIsNamed()
    {
        QFETCH(QString, file);
        test::TempHome home;
        const QString root = repositoryOf(home);
        flipByte(root + "/" + file);
        const SealVerdict verdict = RepositorySeal::verify(root);
        QCOMPARE(verdict.status, RepositoryIntegrity::Damaged);
        QCOMPARE(verdict.findings, QList { SealFinding::of(SealFinding::Changed, file) });
        QCOMPARE(verdict.lines(), QStringList { "изменён: " + file });
    }

    void addedAndRemovedFilesAreNamed()
    {
        test::TempHome home;
        const QString root = repositoryOf(home);
        writeFile(root + "/d700.00.15/form_700_01/page_700_01_02/structure.xml", "<structure/>");
        QVERIFY(QFile::remove(root + "/d110.00.18/form_110_01/page_110_01_01/text.xml"));
        const SealVerdict verdict = RepositorySeal::verify(root);
        QCOMPARE(verdict.status, RepositoryIntegrity::Damaged);
        QCOMPARE(verdict.lines(),
            (QStringList { "удалён: d110.00.18/form_110_01/page_110_01_01/text.xml",
                "добавлен: d700.00.15/form_700_01/page_700_01_02/structure.xml" }));
    }

    void catalogueChangeIsNamed()
    {
        test::TempHome home;
        const QString root = repositoryOf(home);
        TStore store(home.path());
        TDocList list = store.ReadDocList(false);
        list[2].name = QStringLiteral("Другое название");
        store.WriteDocList(list);
        const SealVerdict verdict = RepositorySeal::verify(root);
        QCOMPARE(verdict.status, RepositoryIntegrity::Damaged);
        QCOMPARE(verdict.lines(), QStringList { "изменён: docs.xml" });
    }

    void userChangesKeepTheSeal()
    {
        test::TempHome home;
        const QString root = repositoryOf(home);
        TStore store(home.path());
        // Ticks flipped and written back; the version without a year gets its computed year.
        TDocList list = store.ReadDocList(false);
        for (TDocDefs &defs : list) {
            defs.checked = !defs.checked;
            defs.formgroupchecked = !defs.formgroupchecked;
            defs.versiongroupchecked = !defs.versiongroupchecked;
        }
        store.WriteDocList(list);
        QVERIFY(QFile(store.DocsPath()).open(QIODevice::ReadOnly));
        // Files of the user and caches beside the forms.
        writeFile(root + "/client.ini", "[Common]\n");
        writeFile(root + "/OutDocs.xml", "<outdocs/>");
        writeFile(root + "/d300.00.20/form_300_01/store/form.db", "cache");
        writeFile(root + "/d300.00.20/form_300_01/Store/rowset.PX", "cache");
        writeFile(root + "/d110.00.19/.formlist.xml.Ab12Cd.tmp", "left over");
        writeFile(root + "/confirm/answer.xml", "<answer/>");
        const SealVerdict verdict = RepositorySeal::verify(root);
        QCOMPARE(verdict.lines(), QStringList());
        QCOMPARE(verdict.status, RepositoryIntegrity::Intact);
    }

    void synchronisedBooksAreNotSealed()
    {
        test::TempHome home;
        const QString root = repositoryOf(home);
        writeFile(root + "/spr/taxorg.xml", "<taxorg/>");
        writeFile(root + "/spr/rates.xml", "<rates/>");
        writeFile(root + "/spr/synchronizing.xml",
            "<sync><sprs><spr sync_name=\"TaxOrg\" sync_date=\"01.02.09\" "
            "sync_path=\"Repository\\spr\\taxorg.xml\"/></sprs></sync>");
        RepositorySeal::seal(root);
        writeFile(root + "/spr/taxorg.xml", "<taxorg><org/></taxorg>");
        writeFile(root + "/spr/synchronizing.xml",
            "<sync><sprs><spr sync_name=\"TaxOrg\" sync_date=\"12.12.26\" "
            "sync_path=\"Repository\\spr\\taxorg.xml\"/></sprs></sync>");
        writeFile(root + "/spr/weblinks.xml", "<menus/>");
        QCOMPARE(RepositorySeal::verify(root).status, RepositoryIntegrity::Intact);
        writeFile(root + "/spr/rates.xml", "<rates><rate/></rates>");
        QCOMPARE(RepositorySeal::verify(root).lines(), QStringList { "изменён: spr/rates.xml" });
    }

    void brokenSealMetadata_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<SealFinding>("finding");
        QTest::newRow("no crc") << "crc" << SealFinding::of(SealFinding::NoSeal, "docs.xml");
        QTest::newRow("manifest gone")
            << "manifest" << SealFinding::of(SealFinding::UnknownManifest, "seal.manifest");
    }

    void brokenSealMetadata()
    {
        QFETCH(QString, damage);
        QFETCH(SealFinding, finding);
        test::TempHome home;
        const QString root = repositoryOf(home);
        if (damage == "crc") {
            QFile file(root + "/docs.xml");
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            file.close();
            const int at = bytes.indexOf("crc=\"");
            bytes.remove(at, bytes.indexOf('"', at + 5) - at + 1);
            writeFile(root + "/docs.xml", bytes);
        } else {
            QVERIFY(QFile::remove(root + "/seal.manifest"));
            flipByte(root + "/d110.00.19/tree.xml");
        }
        const SealVerdict verdict = RepositorySeal::verify(root);
        QCOMPARE(verdict.status, RepositoryIntegrity::Damaged);
        QCOMPARE(verdict.findings, QList { finding });
    }

    // A seal stopped after the manifest and before docs.xml is told apart from a changed
    // manifest; what changed after it is still named, and sealing again repairs it.
    void interruptedSeal()
    {
        test::TempHome home;
        const QString root = repositoryOf(home);
        const QByteArray catalogueBefore = readFile(root + "/docs.xml");
        flipByte(root + "/d110.00.19/tree.xml");
        RepositorySeal::seal(root);
        writeFile(root + "/docs.xml", catalogueBefore);
        const SealFinding interrupted
            = SealFinding::of(SealFinding::InterruptedSeal, "seal.manifest");
        QCOMPARE(RepositorySeal::verify(root).findings, QList { interrupted });

        flipByte(root + "/d200.00.12/formlist.xml");
        const SealVerdict verdict = RepositorySeal::verify(root);
        QCOMPARE(verdict.status, RepositoryIntegrity::Damaged);
        QCOMPARE(verdict.findings,
            (QList {
                interrupted, SealFinding::of(SealFinding::Changed, "d200.00.12/formlist.xml") }));

        RepositorySeal::seal(root);
        QCOMPARE(RepositorySeal::verify(root).status, RepositoryIntegrity::Intact);
    }

    // Whatever the parser keeps but the writer cannot carry unchanged is refused by the seal,
    // which writes nothing; what it can carry is sealed and verifies.
    void catalogueIsSealedAsItReadsBack_data()
    {
        QTest::addColumn<QByteArray>("value"); // put into the first name of the catalogue
        QTest::addColumn<bool>("refused");
        QTest::newRow("U+0001") << QByteArray("\x01") << true;
        QTest::newRow("U+000B") << QByteArray("\x0b") << true;
        QTest::newRow("U+001F") << QByteArray("\x1f") << true;
        QTest::newRow("U+FFFE") << QByteArray("\xef\xbf\xbe") << true;
        QTest::newRow("tab and line break") << QByteArray("&#9;&#10;") << false;
        QTest::newRow("markup") << QByteArray("&amp;&lt;&gt;&quot;") << false;
        QTest::newRow("Kazakh letters") << QByteArray("ӘҒҚҢӨҰҮҺІ") << false;
        QTest::newRow("beyond the BMP") << QByteArray("\xf0\x9f\x93\x84") << false;
        // The reader would put "?" or U+FFFD in their place and the seal would seal that; the
        // refusal names the place in the file.
        QTest::newRow("reference to U+0001") << QByteArray("&#1;") << true;
        QTest::newRow("reference to U+FFFF") << QByteArray("&#xFFFF;") << true;
        QTest::newRow("undefined entity") << QByteArray("&nbsp;") << true;
        QTest::newRow("invalid UTF-8") << QByteArray("\xd0\x28") << true;
        QTest::newRow("UTF-8 surrogate") << QByteArray("\xed\xa0\x80") << true;
    }

    void catalogueIsSealedAsItReadsBack()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, refused);
        test::TempHome home;
        const QString root = repositoryOf(home);
        QByteArray catalogue = readFile(root + "/docs.xml");
        const qsizetype at = catalogue.indexOf("name=\"") + 6;
        catalogue.insert(at, "A" + value + "B");
        writeFile(root + "/docs.xml", catalogue);
        const QByteArray manifest = readFile(root + "/seal.manifest");

        QString error;
        try {
            RepositorySeal::seal(root);
        } catch (const OrvaError &failure) {
            error = failure.message();
        }
        if (!refused) {
            QCOMPARE(error, QString());
            QCOMPARE(RepositorySeal::verify(root).status, RepositoryIntegrity::Intact);
            return;
        }
        QVERIFY2(error.contains(root + "/docs.xml"), qPrintable(error));
        // While the parser keeps the character, the refusal names where it is and which it is.
        bool loads = true;
        try {
            TStore(home.path()).ReadDocList(false);
        } catch (const TStoreError &) {
            loads = false;
        }
        if (value.contains('&') || QString::fromUtf8(value).contains(QChar::ReplacementCharacter)) {
            QVERIFY2(error.contains(QStringLiteral("строка ")), qPrintable(error));
        } else if (loads) {
            const QString where = "document № 1, атрибут name: символ "
                + QString::fromLatin1(QTest::currentDataTag());
            QVERIFY2(error.contains(where), qPrintable(error));
        }
        QCOMPARE(readFile(root + "/docs.xml"), catalogue);
        QCOMPARE(readFile(root + "/seal.manifest"), manifest);
    }

    // Nothing a link inside the repository points to is read: not a pipe (the reader would
    // block), not a device (it would never end), not a file or folder outside the repository.
    // The check ends and names the link; sealing refuses and writes nothing.
    void linksAreNotFollowed_data()
    {
        QTest::addColumn<QString>("place"); // relative to the repository
        // An absolute path to link to; "pipe": a pipe in the home; "outside": a folder in the
        // home; "moved": the entry itself, moved out of the repository; empty: a pipe at
        // `place` itself, no link.
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("kind");
        const int link = SealFinding::Link;
        QTest::newRow("link to a pipe") << "d110.00.19/form_110_00/notes.xml"
                                        << "pipe" << link;
        QTest::newRow("link to /dev/zero") << "d110.00.19/formlist.xml"
                                           << "/dev/zero" << link;
        QTest::newRow("link out of the home") << "spr/passwd.xml"
                                              << "/etc/passwd" << link;
        QTest::newRow("link to a folder outside") << "d700.00.15/form_700_00/extra"
                                                  << "outside" << link;
        QTest::newRow("document folder is a link") << "d200.00.12"
                                                   << "moved" << link;
        QTest::newRow("spr is a link") << "spr"
                                       << "moved" << link;
        QTest::newRow("catalogue is a link") << "docs.xml"
                                             << "moved" << link;
        QTest::newRow("pipe in a form folder") << "d300.00.20/form_300_00/pipe"
                                               << "" << int(SealFinding::NotRegularFile);
    }

    void linksAreNotFollowed()
    {
        QFETCH(QString, place);
        QFETCH(QString, target);
        QFETCH(int, kind);
        test::TempHome home;
        const QString root = repositoryOf(home);
        const QString path = root + "/" + place;
        const QByteArray catalogue = readFile(root + "/docs.xml");
        const QByteArray manifest = readFile(root + "/seal.manifest");
        QString linkTo = target;
        if (target == "pipe" || target.isEmpty()) {
            linkTo = target.isEmpty() ? path : home.filePath("pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(linkTo).constData(), 0600), 0);
        } else if (target == "outside") {
            linkTo = home.filePath("outside");
            writeFile(linkTo + "/form.xml", "<form/>");
        } else if (target == "moved") {
            linkTo = home.filePath("moved");
            QVERIFY(QFile::rename(path, linkTo));
        }
        if (!target.isEmpty()) {
            QFile::remove(path);
            QVERIFY(QFile::link(linkTo, path));
        }

        const SealVerdict verdict = RepositorySeal::verify(root);
        QCOMPARE(verdict.status, RepositoryIntegrity::Damaged);
        QCOMPARE(verdict.findings, QList { SealFinding::of(SealFinding::Kind(kind), place) });
        QVERIFY_THROWS_EXCEPTION(OrvaError, RepositorySeal::seal(root));
        QCOMPARE(readFile(root + "/seal.manifest"), manifest);
        if (place != "docs.xml")
            QCOMPARE(readFile(root + "/docs.xml"), catalogue);

        const QString cli = qEnvironmentVariable("ORVA_CLI");
        if (cli.isEmpty())
            return;
        QProcess process;
        process.start(cli, { "--home", home.path(), "repo", "verify" });
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains(place));
        process.start(cli, { "--home", home.path(), "repo", "seal" });
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(place));
    }

    // Forms kept on another disk: the Repository folder itself may be a link.
    void repositoryFolderMayBeALink()
    {
        test::TempHome home;
        QVERIFY(QDir().mkpath(home.filePath("disk")));
        QVERIFY(QFile::rename(repositoryOf(home), home.filePath("disk/forms")));
        QVERIFY(QFile::link(home.filePath("disk/forms"), repositoryOf(home)));
        QCOMPARE(RepositorySeal::verify(repositoryOf(home)).status, RepositoryIntegrity::Intact);
        flipByte(home.filePath("disk/forms/d110.00.18/tree.xml"));
        QCOMPARE(RepositorySeal::verify(repositoryOf(home)).findings,
            QList { SealFinding::of(SealFinding::Changed, "d110.00.18/tree.xml") });
        RepositorySeal::seal(repositoryOf(home));
        QCOMPARE(RepositorySeal::verify(repositoryOf(home)).status, RepositoryIntegrity::Intact);
    }

    void cancelledCheckIsNotChecked()
    {
        test::TempHome home;
        const QString root = repositoryOf(home);
        int asked = 0;
        const auto cancelAfterAFewFiles = [&asked] { return ++asked > 5; };
        const SealVerdict verdict = RepositorySeal::verify(root, cancelAfterAFewFiles);
        QCOMPARE(verdict.status, RepositoryIntegrity::NotChecked);
        QVERIFY2(verdict.problem.contains("прервана"), qPrintable(verdict.problem));
        const QByteArray manifest = readFile(root + "/seal.manifest");
        asked = 0;
        QVERIFY_THROWS_EXCEPTION(OrvaError, RepositorySeal::seal(root, cancelAfterAFewFiles));
        QCOMPARE(readFile(root + "/seal.manifest"), manifest);
    }

    // Sealing rewrites docs.xml: only `crc` may change, whatever else the file holds, and a
    // catalogue declared in windows-1251 comes out in UTF-8 with its Cyrillic intact.
    void sealKeepsTheCatalogue()
    {
        test::TempHome home(true);
        const QString root = repositoryOf(home);
        QVERIFY(QDir().mkpath(root));
        QVERIFY(
            QFile::copy(QStringLiteral(ORVA_TEST_FIXTURES "/docs-cp1251.xml"), root + "/docs.xml"));
        RepositorySeal::seal(root);
        XMLDocument before;
        before.LoadFromFile(root + "/docs.xml");
        QCOMPARE(before.Root()->FirstChild()->GetAttribute("name"),
            QStringLiteral("Заявление о регистрации"));

        before.Root()->SetAttribute("origin", "authority");
        XMLNode *note = before.Root()->AddChild("note");
        note->SetAttribute("kind", "x");
        note->AddChild("line")->SetValue("Первая строка & <вторая>");
        before.SaveToFile(root + "/docs.xml");
        const QString value = RepositorySeal::seal(root);
        XMLDocument after;
        after.LoadFromFile(root + "/docs.xml");
        QCOMPARE(after.Root()->GetAttribute("crc"), value);
        before.Root()->SetAttribute("crc", value);
        QCOMPARE(after.Root()->AsText(true), before.Root()->AsText(true));
        QCOMPARE(RepositorySeal::verify(root).status, RepositoryIntegrity::Intact);
    }

    void unreadableRepositoryIsNotChecked()
    {
        test::TempHome home;
        const QString root = repositoryOf(home);
        QVERIFY(QFile::remove(root + "/docs.xml"));
        const SealVerdict verdict = RepositorySeal::verify(root);
        QCOMPARE(verdict.status, RepositoryIntegrity::NotChecked);
        QVERIFY(verdict.problem.contains(root + "/docs.xml"));
    }

    void manifestRoundTrip()
    {
        const QList<SealEntry> entries = {
            { "a b/%odd\nname.xml", QByteArray(64, 'a') },
            { "d1.1/formlist.xml", QByteArray(64, 'b') },
        };
        QCOMPARE(RepositorySeal::parseManifest(RepositorySeal::manifestText(entries)), entries);
        QCOMPARE(RepositorySeal::parseManifest("not a manifest"), QList<SealEntry>());
    }

    void cliVerifyAndList()
    {
        const QString cli = qEnvironmentVariable("ORVA_CLI");
        if (cli.isEmpty())
            QSKIP("ORVA_CLI is not set");
        test::TempHome home;
        auto run = [&](const QStringList &arguments, QByteArray *output) {
            QProcess process;
            process.start(cli, QStringList { "--home", home.path() } + arguments);
            process.waitForFinished(60000);
            *output = process.readAllStandardOutput();
            return process.exitCode();
        };
        QByteArray output;
        QCOMPARE(run({ "repo", "verify" }, &output), 0);

        QCOMPARE(run({ "repo", "list" }, &output), 0);
        const QList<QByteArray> lines = output.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        for (const QByteArray &line : lines)
            QCOMPARE(line.split('\t').size(), 5);
        QCOMPARE(
            lines.at(0).split('\t').mid(0, 3), (QList<QByteArray> { "d110.00", "18", "2019" }));
        // The multilingual version's names are string ids, shown in the interface language.
        QCOMPARE(QString::fromUtf8(lines.at(3)),
            QStringLiteral("d300.00\t20\t2022\tНалог на добавленную стоимость\t"
                           "Декларация по налогу на добавленную стоимость"));

        flipByte(home.filePath("Repository/d300.00.20/form_300_00/page_300_00_01/structure.xml"));
        QCOMPARE(run({ "repo", "verify" }, &output), 1);
        QVERIFY2(output.contains("d300.00.20/form_300_00/page_300_00_01/structure.xml"),
            output.constData());

        QCOMPARE(run({ "repo", "seal" }, &output), 0);
        QCOMPARE(run({ "repo", "verify" }, &output), 0);
    }
};

ORVA_REGISTER_TEST(TestSeal)
#include "tst_seal.moc"
