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
        QTest::addColumn<QString>("detail");
        QTest::newRow("no crc") << "crc"
                                << "нет печати репозитория (атрибут crc)";
        QTest::newRow("manifest gone") << "manifest"
                                       << "отсутствует или изменён";
    }

    void brokenSealMetadata()
    {
        QFETCH(QString, damage);
        QFETCH(QString, detail);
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
        QCOMPARE(verdict.lines().size(), 1);
        QVERIFY2(verdict.lines().at(0).contains(detail), qPrintable(verdict.lines().at(0)));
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
        QVERIFY(verdict.lines().at(0).contains(root + "/docs.xml"));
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
