#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "repository/store.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

QByteArray catalogue(
    const QByteArray &entries, const QByteArray &rootAttributes = "crc=\"c0ffee\" v=\"9\"")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docs " + rootAttributes + ">\n" + entries
        + "\n</docs>\n";
}

QString storeError(const std::function<void()> &action)
{
    try {
        action();
    } catch (const TStoreError &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TResourceStr::instance().setFolder(QStringLiteral(ORVA_TEST_FIXTURES "/texts"));
        TResourceStr::instance().SetLanguage(1251);
    }

    void paths()
    {
        test::TempHome home(true);
        TStore store(home.path());
        const QString root = home.filePath(QStringLiteral("Repository"));
        QVERIFY(QFileInfo(root).isDir());
        QCOMPARE(store.RootPath(), root);
        QCOMPARE(store.DocFolder("d110.00", "19"), root + "/d110.00.19");
        QCOMPARE(
            store.FormFolder("d110.00", "19", "form_110_00"), root + "/d110.00.19/form_110_00/");
        QCOMPARE(store.PageTextPath("d110.00", "19", "page_1", "form_110_00"),
            root + "/d110.00.19/form_110_00/page_1/text.xml");
        QCOMPARE(store.PageStructurePath("d110.00", "19", "page_1", "form_110_00"),
            root + "/d110.00.19/form_110_00/page_1/structure.xml");
        QCOMPARE(store.RowHeadPath("d110.00", "19", "form_110_01"),
            root + "/d110.00.19/form_110_01/rowhead.xml");
        QCOMPARE(store.PassportPath(), root + "/passport.xml");
        QCOMPARE(store.ProfilePath(), home.filePath("profile.xml"));
        QCOMPARE(store.ProgramPath(), home.path() + "/");
        QCOMPARE(store.TempPath(), home.filePath("Temp"));
        QVERIFY(QFileInfo(home.filePath("Temp")).isDir());
        QCOMPARE(store.OutDocsPath(), root + "/OutDocs.xml");
        QCOMPARE(store.ClearStorePath(), root + "/ClearStore.ini");
        QCOMPARE(TStore::RootPathOf(home.path()), root);

        // Folders of older installations spelt in another letter case are found.
        QDir().mkpath(root + "/Spr");
        QCOMPARE(store.ConformityPath(), root + "/Spr/docsconformity.xml");
        test::TempHome older(true);
        QVERIFY(QDir(older.path()).mkdir("repository"));
        writeFile(older.filePath("repository/outdocs.xml"), "<outdocs/>");
        const QString olderRoot = TStore::RootPathOf(older.path());
        QCOMPARE(olderRoot, older.filePath("repository"));
        QCOMPARE(TStore::OutDocsPathOf(olderRoot), older.filePath("repository/outdocs.xml"));
    }

    void namesFromDataCannotLeaveTheRepository_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("formId");
        QTest::newRow("type climbs") << "../../x"
                                     << "1"
                                     << "form";
        QTest::newRow("type is parent") << ".."
                                        << "1"
                                        << "form";
        QTest::newRow("version climbs") << "d110.00"
                                        << "1/../../x"
                                        << "form";
        QTest::newRow("empty version") << "d110.00"
                                       << ""
                                       << "form";
        QTest::newRow("form id climbs") << "d110.00"
                                        << "19"
                                        << "../../../x";
        QTest::newRow("form id is parent") << "d110.00"
                                           << "19"
                                           << "..";
        QTest::newRow("backslash") << "d110.00"
                                   << "19"
                                   << "..\\x";
        QTest::newRow("control character") << "d110.00"
                                           << "19"
                                           << "form\n";
    }

    void namesFromDataCannotLeaveTheRepository()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, formId);
        test::TempHome home(true);
        TStore store(home.path());
        // A form list outside the repository that a traversal would reach.
        writeFile(home.filePath("x.1/formlist.xml"), "<formlist><form id=\"stolen\"/></formlist>");
        writeFile(home.filePath("x/form.xml"), "<form><page code=\"stolen\"/></form>");

        const QString error = storeError([&] { store.ReadPageCodesEx(type, version, formId); });
        QVERIFY2(error.startsWith(QStringLiteral("Недопустимое значение")), qPrintable(error));
        QVERIFY(
            !storeError([&] { store.PageStructurePath(type, version, "p", formId); }).isEmpty());
    }

    void readDocListNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("display");
        QTest::newRow("string id") << QByteArray("1234") << "Декларация из таблицы строк";
        QTest::newRow("plain text") << QByteArray("Form") << "Form";
        QTest::newRow("zero is text") << QByteArray("0") << "0";
        QTest::newRow("unknown id stays") << QByteArray("99999") << "99999";
        QTest::newRow("negative is text") << QByteArray("-5") << "-5";
        QTest::newRow("number with text") << QByteArray("12a") << "12a";
    }

    void readDocListNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, display);
        test::TempHome home(true);
        TStore store(home.path());
        writeFile(store.RootPath() + "/docs.xml",
            catalogue(
                "<document type=\"d1\" version=\"2\" name=\"" + name + "\" formgroup=\"1235\"/>"));
        const TDocList list = store.ReadDocList(false);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.at(0).name, QString::fromUtf8(name));
        QCOMPARE(list.at(0).displayName, display);
        QCOMPARE(list.at(0).formgroupDisplay, QStringLiteral("Группа из таблицы строк"));
        QCOMPARE(store.GetDocName("d1", "2"), display);
        QVERIFY(list.FindByName(display) == &list.at(0));
    }

    void yearRule_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<int>("year");
        QTest::newRow("absent") << QByteArray("version=\"7\"") << 2008;
        QTest::newRow("not a number") << QByteArray("version=\"7\" year=\"soon\"") << 2008;
        QTest::newRow("given") << QByteArray("version=\"7\" year=\"2015\"") << 2015;
        QTest::newRow("version not a number") << QByteArray("version=\"7a\"") << 0;
    }

    void yearRule()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(int, year);
        test::TempHome home(true);
        TStore store(home.path());
        const QString path = store.RootPath() + "/docs.xml";
        writeFile(path,
            catalogue("<document type=\"d1\" " + attributes + " name=\"N\" formgroup=\"G\"/>"));
        TDocList list = store.ReadDocList(false);
        QCOMPARE(list.at(0).year, year);

        // The computed year is written back.
        store.WriteDocList(list);
        QVERIFY(readFile(path).contains("year=\"" + QByteArray::number(year) + "\""));
        QCOMPARE(store.ReadDocList(false).at(0).year, year);
    }

    void tickedOnly_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("none ticked") << QByteArray(
            "<document type=\"a\" version=\"1\" name=\"A\" formgroup=\"G\" checked=\"false\"/>"
            "<document type=\"b\" version=\"1\" name=\"B\" formgroup=\"G\"/>")
                                     << QStringList {};
        QTest::newRow("only exact true counts") << QByteArray(
            "<document type=\"a\" version=\"1\" name=\"A\" formgroup=\"G\" checked=\"true\"/>"
            "<document type=\"b\" version=\"1\" name=\"B\" formgroup=\"G\" checked=\"TRUE\"/>"
            "<document type=\"c\" version=\"1\" name=\"C\" formgroup=\"G\" checked=\"1\"/>")
                                                << QStringList { "a" };
    }

    void tickedOnly()
    {
        QFETCH(QByteArray, entries);
        QFETCH(QStringList, types);
        test::TempHome home(true);
        TStore store(home.path());
        writeFile(store.RootPath() + "/docs.xml", catalogue(entries));
        QStringList found;
        for (const TDocDefs &defs : store.ReadDocList(true))
            found << defs.type;
        QCOMPARE(found, types);
    }

    void catalogueStructure_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error"); // empty: reads
        const QString broken = "поврежден!";
        QTest::newRow("comment among entries") << catalogue(
            "<!-- a note -->\n<document type=\"a\" version=\"1\" name=\"A\" formgroup=\"G\"/>")
                                               << QString();
        QTest::newRow("foreign element")
            << catalogue("<document type=\"a\" version=\"1\" name=\"A\" formgroup=\"G\"/><group/>")
            << broken;
        QTest::newRow("wrong root") << QByteArray("<catalogue/>") << broken;
        QTest::newRow("not XML") << QByteArray("<docs><document></docs>") << broken;
        QTest::newRow("not XML, position named")
            << catalogue("<document type=\"a\" version=\"1\" name=\"A\" formgroup=\"G\">")
            << "строка=4 позиция=3";
        QTest::newRow("entry without type")
            << catalogue("<document version=\"1\" name=\"A\" formgroup=\"G\"/>")
            << "нет атрибута \"type\"";
        QTest::newRow("entry without formgroup")
            << catalogue("<document type=\"a\" version=\"1\" name=\"A\"/>")
            << "нет атрибута \"formgroup\"";
    }

    void catalogueStructure()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        test::TempHome home(true);
        TStore store(home.path());
        writeFile(store.RootPath() + "/docs.xml", content);
        const QString message = storeError([&] { store.ReadDocList(false); });
        if (error.isEmpty()) {
            QCOMPARE(message, QString());
        } else {
            QVERIFY2(message.startsWith("Нарушена структура репозитория, файл " + store.DocsPath()),
                qPrintable(message));
            QVERIFY2(message.contains(error), qPrintable(message));
        }
    }

    // A document type declaration is skipped and its entities are never expanded: neither
    // another file's content nor an entity bomb reaches the catalogue.
    void documentTypeDeclarationNotApplied_data()
    {
        QTest::addColumn<QByteArray>("declaration");
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE docs [<!ENTITY x SYSTEM \"secret.txt\">]>");
        QTest::newRow("nested entities") << QByteArray(
            "<!DOCTYPE docs [<!ENTITY y \"secretsecret\"><!ENTITY x \"&y;&y;&y;&y;\">]>");
    }

    void documentTypeDeclarationNotApplied()
    {
        QFETCH(QByteArray, declaration);
        test::TempHome home(true);
        TStore store(home.path());
        writeFile(store.RootPath() + "/secret.txt", "secret");
        writeFile(store.DocsPath(),
            "<?xml version=\"1.0\"?>\n" + declaration
                + "\n<docs><document type=\"a\" version=\"1\" name=\"&x;\" formgroup=\"G\"/>"
                  "</docs>");
        const TDocList list = store.ReadDocList(false);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.at(0).name, QStringLiteral("?"));
    }

    void missingCatalogue()
    {
        test::TempHome home(true);
        TStore store(home.path());
        const QString path = store.DocsPath();
        QCOMPARE(storeError([&] { store.ReadDocList(false); }),
            "Нарушена структура репозитория, файл " + path + " не найден или поврежден!");
        // The newer operations take their message from the language files.
        QCOMPARE(storeError([&] { store.GetDocName("a", "1"); }), "Файл " + path + " не найден.");
    }

    // Another program (an update, a second instance's selection window) replaces the
    // catalogue: the next look-up sees the new file, even one of the same size written at once.
    void catalogueChangedOnDiskIsReadAgain()
    {
        test::TempHome home(true);
        TStore store(home.path());
        const QString path = store.DocsPath();
        auto entry = [](const QByteArray &name, const QByteArray &agency) {
            return catalogue("<document type=\"a\" version=\"1\" name=\"" + name
                + "\" formgroup=\"G\" authagency=\"" + agency + "\"/>");
        };
        writeFile(path, entry("Old", "1"));
        QCOMPARE(store.GetDocName("a", "1"), QStringLiteral("Old"));
        QCOMPARE(store.GetAuthAgency("a", "1"), QStringLiteral("1"));
        writeFile(path, entry("New", "2"));
        QCOMPARE(store.GetDocName("a", "1"), QStringLiteral("New"));
        QCOMPARE(store.GetAuthAgency("a", "1"), QStringLiteral("2"));
        QCOMPARE(store.ReadDocList(false).at(0).name, QStringLiteral("New"));
        QVERIFY(QFile::remove(path));
        QCOMPARE(storeError([&] { store.GetDocName("a", "1"); }), "Файл " + path + " не найден.");
    }

    // A pipe or a device in the catalogue's place would block the reader or never end.
    void catalogueThatIsNotAFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
    }

    void catalogueThatIsNotAFileIsRefused()
    {
        QFETCH(QString, kind);
        test::TempHome home(true);
        TStore store(home.path());
        const QString path = store.DocsPath();
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link("/dev/zero", path));
        const QString error = storeError([&] { store.ReadDocList(false); });
        QVERIFY2(error.contains(path) && error.contains("не обычный файл"), qPrintable(error));
    }

    // A catalogue larger than the XML model reads is refused before it is read (a 200 MB
    // attribute would take well over a gigabyte once parsed), naming the file and the limit.
    void oversizedCatalogueIsRefused()
    {
        test::TempHome home(true);
        TStore store(home.path());
        const QString path = store.DocsPath();
        writeFile(
            path, catalogue("<document type=\"a\" version=\"1\" name=\"A\" formgroup=\"G\"/>"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(XMLDocument::kDefaultMaxSize + 1)); // the rest is a sparse hole
        file.close();
        const QString limit = QString::number(XMLDocument::kDefaultMaxSize);
        for (const QString &error : { storeError([&] { store.ReadDocList(false); }),
                 storeError([&] { store.GetDocName("a", "1"); }) })
            QVERIFY2(error.contains(path) && error.contains(limit), qPrintable(error));
    }

    void catalogueInWindows1251()
    {
        test::TempHome home(true);
        TStore store(home.path());
        QFile::copy(QStringLiteral(ORVA_TEST_FIXTURES "/docs-cp1251.xml"), store.DocsPath());
        const TDocList list = store.ReadDocList(false);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.at(0).name, QStringLiteral("Заявление о регистрации"));
    }

    void writeDocListKeepsWhatItDoesNotKnow()
    {
        test::TempHome home(true);
        TStore store(home.path());
        const QString path = store.DocsPath();
        writeFile(path,
            catalogue("<document type=\"a\" version=\"1\" name=\"A &amp; &quot;B&quot;\" "
                      "formgroup=\"G\" checked=\"false\" printgroup=\"7\">"
                      "<note lang=\"ru\">Примечание</note></document>",
                "crc=\"c0ffee\" v=\"9\" origin=\"authority\""));
        // The header was never read into the object: the file's own values are kept anyway.
        TDocList list = store.ReadDocList(false);
        list[0].checked = true;
        store.WriteDocList(list);

        const TDocList again = store.ReadDocList(false);
        QCOMPARE(again.count(), 1);
        QVERIFY(again.at(0).checked);
        QCOMPARE(again.at(0).name, QStringLiteral("A & \"B\""));
        QCOMPARE(again.at(0).otherAttributes,
            (QList<QPair<QString, QString>> { { "printgroup", "7" } }));
        store.ReadCatalogueHeader();
        QCOMPARE(store.catalogueCrc(), QStringLiteral("c0ffee"));
        QCOMPARE(store.catalogueVersion(), QStringLiteral("9"));
        QVERIFY(readFile(path).contains("origin=\"authority\""));
        QVERIFY(readFile(path).contains("<note lang=\"ru\">Примечание</note>"));
        // Nothing but the catalogue is left in the folder.
        QCOMPARE(QDir(store.RootPath()).entryList(QDir::Files | QDir::Hidden),
            QStringList { "docs.xml" });
    }

    void writeDocListFailureIsReported()
    {
        test::TempHome home(true);
        TStore store(home.path());
        const QString path = store.DocsPath();
        writeFile(
            path, catalogue("<document type=\"a\" version=\"1\" name=\"A\" formgroup=\"G\"/>"));
        const TDocList list = store.ReadDocList(false);
        // Something that cannot be replaced now stands where the catalogue was.
        QFile::remove(path);
        writeFile(path + "/keep", "x");
        const QString error = storeError([&] { store.WriteDocList(list); });
        QVERIFY2(error.contains(path), qPrintable(error));
        QCOMPARE(QDir(store.RootPath())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "docs.xml" });
    }

    void formListVersionExceptions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("formType");
        QTest::addColumn<QString>("serverType");
        QTest::newRow("ordinary") << "d1"
                                  << "4"
                                  << "simple"
                                  << "multilist";
        QTest::newRow("d500.00 v4") << "d500.00"
                                    << "4"
                                    << "simple"
                                    << "";
        QTest::newRow("d520.00 v5") << "d520.00"
                                    << "5"
                                    << "simple"
                                    << "";
        QTest::newRow("d500.00 v6") << "d500.00"
                                    << "6"
                                    << "simple"
                                    << "multilist";
        QTest::newRow("rn-unreg-str any version") << "rn-unreg-str"
                                                  << "9"
                                                  << "list"
                                                  << "";
        QTest::newRow("rn-reg-order v2") << "rn-reg-order"
                                         << "2"
                                         << "list"
                                         << "";
        QTest::newRow("rn-unreg-order v2") << "rn-unreg-order"
                                           << "2"
                                           << "list"
                                           << "";
        QTest::newRow("rn-reg-order v3") << "rn-reg-order"
                                         << "3"
                                         << "simple"
                                         << "multilist";
    }

    void formListVersionExceptions()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, formType);
        QFETCH(QString, serverType);
        test::TempHome home(true);
        TStore store(home.path());
        writeFile(store.DocFolder(type, version) + "/formlist.xml",
            "<formlist cvsid=\"$Id: formlist.xml,v 1.2 $\" multilang=\"1\">\n"
            "<!-- forms -->\n"
            "<form id=\"f1\" type=\"simple\" name=\"100\" checkbox=\"p1.c\" mainform=\"f0\" "
            "servertype=\"multilist\" addsheet=\"1\"/>\n"
            "</formlist>");
        const TFormListEx result = store.ReadFormListEx(type, version);
        QVERIFY(result.multilang);
        QCOMPARE(result.cvsid, QStringLiteral("$: formlist.xml,v 1.2 $"));
        QCOMPARE(result.forms.size(), 1);
        const TFormDefs &form = result.forms.at(0);
        QCOMPARE(form.type, formType);
        QCOMPARE(form.servertype, serverType);
        QCOMPARE(form.id, QStringLiteral("f1"));
        QCOMPARE(form.name, QStringLiteral("100"));
        QCOMPARE(form.checkbox, QStringLiteral("p1.c"));
        QCOMPARE(form.mainform, QStringLiteral("f0"));
        QVERIFY(form.addsheet);
    }

    void formListStructure()
    {
        test::TempHome home(true);
        TStore store(home.path());
        const QString path = store.DocFolder("d1", "1") + "/formlist.xml";
        writeFile(
            path, "<formlist><form id=\"a\" type=\"simple\"/><forms/><form id=\"b\"/></formlist>");
        QCOMPARE(
            storeError([&] { store.ReadFormListEx("d1", "1"); }), "Файл " + path + " повреждён.");
        QCOMPARE(storeError([&] { store.ReadFormList("d1", "1"); }),
            "Нарушена структура репозитория, файл " + path + " поврежден!");
        QFile::remove(path);
        QCOMPARE(storeError([&] { store.ReadFormList("d1", "1"); }),
            "Нарушена структура репозитория, файл " + path + " не найден или поврежден!");
    }

    void cvsIdRule_data()
    {
        QTest::addColumn<QString>("cvsid");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("keyword") << "$Id: form.xml,v 1.7 2021/01/15 fno Exp $"
                                 << "$: form.xml,v 1.7 2021/01/15 fno Exp $";
        QTest::newRow("any case") << "$ID: a $"
                                  << "$: a $";
        QTest::newRow("lower case") << "$id$"
                                    << "$$";
        QTest::newRow("first keyword only") << "$Id: a $Id: b"
                                            << "$: a $Id: b";
        QTest::newRow("after other dollar") << "x$ $Id: a"
                                            << "x$ $: a";
        QTest::newRow("no keyword") << "1.7"
                                    << "1.7";
        QTest::newRow("other keyword") << "$Revision: 3 $"
                                       << "$Revision: 3 $";
        QTest::newRow("empty") << ""
                               << "";
    }

    void cvsIdRule()
    {
        QFETCH(QString, cvsid);
        QFETCH(QString, normalized);
        QCOMPARE(TStore::normalizeCvsId(cvsid), normalized);
    }

    void pageCodes()
    {
        test::TempHome home;
        QVERIFY(home.isValid());
        TStore store(home.path());
        const TPageCodesEx pages = store.ReadPageCodesEx("d110.00", "19", "form_110_00");
        QCOMPARE(
            pages.codes, (QStringList { "page_110_00_01", "page_110_00_02", "page_110_00_03" }));
        QVERIFY2(pages.cvsid.startsWith("$: form.xml"), qPrintable(pages.cvsid));
        QCOMPARE(store.ReadPageCodes("d110.00", "18", "form_110_00"),
            (QStringList { "page_110_00_01", "page_110_00_02" }));
        QVERIFY(QFileInfo::exists(
            store.PageStructurePath("d110.00", "19", "page_110_00_03", "form_110_00")));
    }

    void tree()
    {
        test::TempHome home(true);
        TStore store(home.path());
        const QString path = store.DocFolder("d1", "1") + "/tree.xml";
        writeFile(path,
            "<form name=\"Doc\" id=\"d1\">"
            "<form name=\"Main\" id=\"m\"><!-- appendices --><form name=\"App\" id=\"a\"/></form>"
            "<form name=\"Other\" id=\"o\"/></form>");
        const TTreeList list = store.ReadTree("d1", "1");
        QStringList seen;
        for (const TTreeDefs &node : list)
            seen << QStringLiteral("%1:%2:%3").arg(node.id, node.name).arg(node.level);
        QCOMPARE(seen, (QStringList { "d1:Doc:1", "m:Main:2", "a:App:3", "o:Other:2" }));

        writeFile(
            path, "<form name=\"Doc\" id=\"d1\"><form id=\"m\"><page id=\"x\"/></form></form>");
        QCOMPARE(storeError([&] { store.ReadTree("d1", "1"); }),
            "Нарушена структура репозитория, файл " + path + " поврежден!");
    }

    void versionForYear_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("applies");
        QTest::newRow("fallback, version + 2001") << "x"
                                                  << "5" << 2006 << true;
        QTest::newRow("fallback, other year") << "x"
                                              << "5" << 2007 << false;
        QTest::newRow("version not a number") << "x"
                                              << "v5" << 2006 << false;
        QTest::newRow("listed year") << "d110.00"
                                     << "18" << 2020 << true;
        QTest::newRow("unlisted year") << "d110.00"
                                       << "18" << 2021 << false;
        QTest::newRow("unlisted year, fallback still holds") << "d110.00"
                                                             << "19" << 2020 << true;
        QTest::newRow("later listed year") << "d110.00"
                                           << "19" << 2024 << true;
    }

    void versionForYear()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(int, year);
        QFETCH(bool, applies);
        test::TempHome home;
        TStore store(home.path());
        QCOMPARE(store.IsVersionForYear(type, version, year), applies);
    }

    void versionForYearWithBrokenConformity()
    {
        test::TempHome home(true);
        TStore store(home.path());
        writeFile(store.RootPath() + "/spr/docsconformity.xml", "<docsconformity><doc>");
        const QString error = storeError([&] { store.IsVersionForYear("x", "5", 2006); });
        QVERIFY2(error.startsWith("Ошибка в структуре файла: " + store.ConformityPath()),
            qPrintable(error));
    }

    void authAgency()
    {
        test::TempHome home;
        TStore store(home.path());
        QCOMPARE(store.GetAuthAgency("d200.00", "12"), QStringLiteral("1"));
        QCOMPARE(store.GetAuthAgency("d110.00", "19"), QString());
        QCOMPARE(store.GetAuthAgency("nothing", "1"), QString());
    }

    void statusText()
    {
        test::TempHome home(true);
        TStore store(home.path());
        QVERIFY(store.integrityFlag());
        QCOMPARE(store.GetStatusText(), QStringLiteral("Версия репозитория форм: "));
        store.setIntegrity(RepositoryIntegrity::Intact, "2024.2");
        QCOMPARE(store.GetStatusText(), QStringLiteral("Версия репозитория форм: 2024.2"));
        store.setIntegrity(RepositoryIntegrity::Damaged, "2024.2 (изменён: a.xml)");
        QVERIFY(!store.integrityFlag());
        QCOMPARE(store.GetStatusText(),
            QStringLiteral("Версия репозитория форм: 2024.2 (изменён: a.xml) Нарушена целостность "
                           "репозитория!"));
        // Damage found once stays for the rest of the run.
        store.setIntegrity(RepositoryIntegrity::Intact, "2024.2");
        QCOMPARE(store.integrity(), RepositoryIntegrity::Damaged);
    }
};

ORVA_REGISTER_TEST(TestStore)
#include "tst_store.moc"
