// Whole files of a small test type converted along its scripts: the revisions "old", r1, r2
// and current, the envelope, the version that is never converted, and a failure at each level
// leaving no output and the input as it was.

#include "foundation/atomicsave.h"
#include "foundation/filesystem.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/xmldocument.h"
#include "legacy/convertfile.h"
#include "repository/store.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(ORVA_TEST_FIXTURES "/") + name;
}

// The bytes a conversion writes for a tree equal to the one in `path`.
QByteArray canonical(const QString &path)
{
    XMLDocument document;
    document.SetTextMode(XMLTextMode::Exact);
    document.LoadFromFile(path);
    return document.SaveToBuffer(true, true);
}

// A copy of the test repository whose scripts a test may change.
class ScratchHome
{
public:
    ScratchHome()
    {
        QVERIFY(CopyFolderTree(fixture(QStringLiteral("home")), m_dir.path()));
        m_store = std::make_unique<TStore>(m_dir.path());
    }
    const TStore &store() const { return *m_store; }
    QString typeFolder(const QString &relative = {}) const
    {
        return m_dir.filePath(QStringLiteral("Repository/t001.00.1/") + relative);
    }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TStore> m_store;
};

} // namespace

class TestConversion : public QObject
{
    Q_OBJECT

private slots:
    void convertsToTheCurrentRevisions_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("r1") << "r1.xml"
                            << "r1.expected.xml";
        QTest::newRow("r2, unnormalised revisions") << "r2.xml"
                                                    << "r2.expected.xml";
        QTest::newRow("old, no revisions") << "old.xml"
                                           << "old.expected.xml";
        QTest::newRow("current") << "r1.expected.xml"
                                 << "r1.expected.xml";
        QTest::newRow("inside an envelope") << "envelope.xml"
                                            << "envelope.expected.xml";
    }

    void convertsToTheCurrentRevisions()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        ScratchHome home;
        const QString source = fixture(QStringLiteral("documents/") + input);
        const QByteArray before = readFile(source);
        const QString output = home.file(QStringLiteral("out.xml"));
        int maximum = 0;
        int advanced = 0;
        ConversionProgress progress { [&](int value) { maximum = value; },
            [&](int steps) { advanced += steps; } };
        QCOMPARE(convertDocumentFile(home.store(), source, output, progress),
            ConversionOutcome::Converted);
        QCOMPARE(readFile(output), canonical(fixture(QStringLiteral("documents/") + expected)));
        QCOMPARE(readFile(source), before);
        QVERIFY(advanced > 0 && advanced <= maximum);
    }

    void keepsValuesExactly()
    {
        ScratchHome home;
        const QString output = home.file(QStringLiteral("out.xml"));
        convertDocumentFile(home.store(), fixture(QStringLiteral("documents/r1.xml")), output);
        XMLDocument converted;
        converted.SetTextMode(XMLTextMode::Exact);
        converted.LoadFromFile(output);
        const XMLNode *page = converted.Root()->ChildByName(QStringLiteral("form_a"))->FirstChild();
        QCOMPARE(
            page->ChildByName(QStringLiteral("inn"))->GetValue(), QStringLiteral("  123456789012"));
        QCOMPARE(page->ChildByName(QStringLiteral("fio"))->GetValue(), QStringLiteral("Әлия Ағ  "));
    }

    void neverConvertsTheExemptVersion_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("root") << QByteArray(
            "<document type=\"d100.00\" version=\"6\"><f><p><a> 1 </a></p></f></document>");
        QTest::newRow("in an envelope")
            << QByteArray("<document type=\"rn-doc\"><document type=\"d100.00\" "
                          "version=\"6\"><f/></document></document>");
    }

    void neverConvertsTheExemptVersion()
    {
        QFETCH(QByteArray, content);
        ScratchHome home;
        const QString input = home.file(QStringLiteral("in.xml"));
        writeFile(input, content);
        const QString output = home.file(QStringLiteral("out.xml"));
        QCOMPARE(convertDocumentFile(home.store(), input, output), ConversionOutcome::Exempt);
        QCOMPARE(readFile(output), canonical(input));
    }

    void failsWithoutOutput_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        const QByteArray r1 = readFile(fixture(QStringLiteral("documents/r1.xml")));
        const auto entry = [](const char *from, const char *commands) {
            return QByteArray("<history><entry from=\"") + from + "\" to=\"x\">" + commands
                + "</entry></history>";
        };
        QTest::newRow("document command")
            << "history.xml"
            << entry("$Id: formlist.xml r1 $",
                   "<move_forms><from id=\"nope\"/><to number=\"0\"/></move_forms>")
            << r1
            << "Ошибка при конвертации на уровне документа: При move_forms в from не найдена форма "
               "id=nope";
        QTest::newRow("form command")
            << "form_a/history.xml"
            << entry(
                   "$Id: form.xml r1 $", "<add_pages><add_page id=\"zz\" code=\"p\"/></add_pages>")
            << r1
            << " Ошибка при конвертации на уровне формы form_a Не найдена страница с number= и "
               "id=zz";
        QTest::newRow("page command")
            << "form_a/page_a1/history.xml"
            << entry("$Id: structure.xml r1 $",
                   "<change_tags><item name=\"zz\" value=\"x\"/></change_tags>")
            << r1
            << " Ошибка при конвертаций на уровне страницы page_a1  При change_tags в документе не "
               "найден тег";
        QTest::newRow("unknown document revision")
            << QString() << QByteArray()
            << QByteArray(r1).replace("formlist.xml r1", "formlist.xml r0")
            << "Ревизия \"$: formlist.xml r0 $\" элемента document не описана в истории изменений";
        QTest::newRow("unknown page revision")
            << QString() << QByteArray()
            << QByteArray(r1).replace("structure.xml r1", "structure.xml r0")
            << " Ошибка при конвертаций на уровне страницы page_a1  Ревизия";
        QTest::newRow("unknown form type")
            << "formlist.xml"
            << QByteArray("<formlist cvsid=\"c\"><form id=\"form_a\" type=\"grid\"/></formlist>")
            << r1 << "Нарушена структура описания документа! Неизвестный тип формы!";
        QTest::newRow("unknown element type")
            << "form_a/page_a2/structure.xml"
            << QByteArray(
                   "<structure cvsid=\"c\"><element type=\"picture\" tag=\"x\"/></structure>")
            << r1 << "Ошибка конвертации документа.";
        QTest::newRow("no description")
            << QString() << QByteArray() << QByteArray(r1).replace("version=\"1\"", "version=\"9\"")
            << "Не найдено описание документа t001.00.9";
        QTest::newRow("no repository form")
            << QString() << QByteArray() << QByteArray(r1).replace("form_x", "form_y")
            << ", отсутствует форма form_y";
        QTest::newRow("no repository page")
            << QString() << QByteArray()
            << readFile(fixture(QStringLiteral("documents/r1.expected.xml")))
                   .replace("page_a2", "page_zz")
            << " Ошибка при конвертации на уровне формы form_a отсутствует страница page_zz";
        QTest::newRow("empty envelope")
            << QString() << QByteArray() << QByteArray("<document type=\"rn-doc\"/>")
            << "Конверт rn-doc не содержит документа";
        QTest::newRow("not well-formed")
            << QString() << QByteArray() << r1.left(r1.size() - 4) << "";
    }

    void failsWithoutOutput()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        ScratchHome home;
        if (!script.isEmpty())
            writeFile(home.typeFolder(script), content);
        const QString source = home.file(QStringLiteral("in.xml"));
        writeFile(source, input);
        const QString output = home.file(QStringLiteral("out.xml"));
        QTemporaryDir logHome;
        QCOMPARE(StartLogging(logHome.path()), QString());
        try {
            convertDocumentFile(home.store(), source, output);
            QFAIL("converted");
        } catch (const OrvaError &error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
            StopLogging();
            const QString log
                = QString::fromUtf8(readFile(logHome.filePath(QStringLiteral("Log/orva.log"))));
            QVERIFY2(log.contains(QStringLiteral("Ошибка при конвертации деклараций ")
                         + error.message().section(QLatin1Char('\n'), 0, 0)),
                qPrintable(log));
        }
        QVERIFY(!QFile::exists(output));
        QCOMPARE(readFile(source), input);
    }

    void inPlaceKeepsTheBackup()
    {
        ScratchHome home;
        const QString file = home.file(QStringLiteral("doc.xml"));
        const QByteArray original = readFile(fixture(QStringLiteral("documents/r1.xml")));
        writeFile(file, original);
        writeFile(backupPathOf(file), "older copy");
        convertDocumentFile(home.store(), file, file);
        QCOMPARE(readFile(file), canonical(fixture(QStringLiteral("documents/r1.expected.xml"))));
        QCOMPARE(readFile(backupPathOf(file)), original);
    }

    void inPlaceStopsWhenTheBackupFails()
    {
        ScratchHome home;
        const QString file = home.file(QStringLiteral("doc.xml"));
        const QByteArray original = readFile(fixture(QStringLiteral("documents/r1.xml")));
        writeFile(file, original);
        QVERIFY(QDir().mkpath(backupPathOf(file))); // a folder where the copy belongs
        QVERIFY_THROWS_EXCEPTION(FileError, convertDocumentFile(home.store(), file, file));
        QCOMPARE(readFile(file), original);
    }

    void failedSaveLeavesBothFiles()
    {
        ScratchHome home;
        const QString file = home.file(QStringLiteral("doc.xml"));
        const QByteArray original = readFile(fixture(QStringLiteral("documents/r1.xml")));
        writeFile(file, original);
        injectSaveFault(SaveStep::Write, QStringLiteral("doc.xml"), ENOSPC);
        QVERIFY_THROWS_EXCEPTION(FileError, convertDocumentFile(home.store(), file, file));
        clearSaveFaults();
        QCOMPARE(readFile(file), original);
        QCOMPARE(readFile(backupPathOf(file)), original);
    }
};

ORVA_REGISTER_TEST(TestConversion)
#include "tst_conversion.moc"
