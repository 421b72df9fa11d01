// Damaged and hostile files given to the real readers: each must be refused with an error that
// names the file and what is wrong, and must leave every file of the home as it was.

#include "document/documentdata.h"
#include "document/saxdocumentreader.h"
#include "foundation/inifile.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/xmldocument.h"
#include "repository/store.h"

#include "docfixture.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <functional>
#include <sys/stat.h>

using namespace orva;
using namespace orva::test;

namespace {

const QString kType = QStringLiteral("t100.00");

const QByteArray kValid = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<document type=\"t100.00\" version=\"1\" part=\"0\">\n"
                          "  <form_s>\n    <page_s1>\n      <name>Иванов</name>\n"
                          "      <sum>12.5</sum>\n    </page_s1>\n  </form_s>\n</document>\n";

// Every file of the home by path, with the hash of its bytes; a file too large to hash quickly
// (the sparse one) with its size and modification time instead.
QMap<QString, QByteArray> snapshot(const QString &home)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        struct stat status;
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0
            || !S_ISREG(status.st_mode)) {
            // A pipe or a link to a device is compared by what it is, never read.
            files.insert(path,
                QByteArray::number(status.st_mode) + ' ' + QFile::encodeName(info.symLinkTarget()));
            continue;
        }
        if (info.size() > 4 * 1024 * 1024) {
            files.insert(path,
                QByteArray::number(info.size()) + ' '
                    + info.lastModified().toString(Qt::ISODateWithMs).toLatin1());
            continue;
        }
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        files.insert(path, hash.result());
    }
    return files;
}

// A file of `size` bytes that starts with `head`; the rest is a hole that takes no disk space.
void writeSparse(const QString &path, const QByteArray &head, qint64 size)
{
    writeFile(path, head);
    QFile file(path);
    QVERIFY(file.resize(size));
}

QByteArray billionLaughs()
{
    QByteArray dtd = "<!DOCTYPE document [\n <!ENTITY l0 \"ha\">\n";
    for (int i = 1; i <= 10; ++i) {
        dtd += " <!ENTITY l" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&l" + QByteArray::number(i - 1) + ';';
        dtd += "\">\n";
    }
    return "<?xml version=\"1.0\"?>\n" + dtd
        + "]>\n<document type=\"t100.00\" version=\"1\"><form_s><page_s1><name>&l10;</name>"
          "</page_s1></form_s></document>\n";
}

QByteArray externalEntity(const QString &secret)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE document [ <!ENTITY x SYSTEM \"file://"
        + QFile::encodeName(secret)
        + "\"> ]>\n<document type=\"t100.00\" version=\"1\"><form_s><page_s1><name>&x;</name>"
          "</page_s1></form_s></document>\n";
}

enum class Reader { Document, Tree, Sax };

} // namespace

class tst_HostileInputs : public QObject
{
    Q_OBJECT

private slots:
    void xmlFiles_data();
    void xmlFiles();
    void invalidUtf8Ini();
    void invalidUtf8LanguageFile();
};

void tst_HostileInputs::xmlFiles_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("kind");
    // The error must name the file and contain this.
    QTest::addColumn<QString>("expected");
    // The tree reader skips the document type declaration and reads an unknown entity as "?",
    // as files of older installations need: such a file loads, but nothing is expanded.
    QTest::addColumn<bool>("refused");

    const QList<std::pair<Reader, const char *>> readers { { Reader::Document, "document" },
        { Reader::Tree, "tree" }, { Reader::Sax, "sax" } };
    for (const auto &[reader, name] : readers) {
        const bool tree = reader == Reader::Tree;
        QTest::addRow("%s: truncated", name)
            << reader << QStringLiteral("truncated") << QStringLiteral("строка=6") << true;
        QTest::addRow("%s: binary", name)
            << reader << QStringLiteral("binary") << QString() << true;
        QTest::addRow("%s: billion laughs", name)
            << reader << QStringLiteral("billion laughs") << QString() << !tree;
        QTest::addRow("%s: external entity", name)
            << reader << QStringLiteral("external entity") << QString() << !tree;
        QTest::addRow("%s: 200000 attributes", name)
            << reader << QStringLiteral("200000 attributes") << QStringLiteral("строка=2 позиция=1")
            << true;
        QTest::addRow("%s: named pipe", name) << reader << QStringLiteral("named pipe")
                                              << QStringLiteral("именованный канал") << true;
        QTest::addRow("%s: link to /dev/zero", name)
            << reader << QStringLiteral("link to /dev/zero") << QStringLiteral("устройство")
            << true;
    }
    // Bytes the declared encoding cannot convert, after the root: libxml2 stops without an
    // error and without the end of the document. The tree reader decodes the whole file first
    // and reads such bytes as "?".
    for (const char *kind : { "utf-7 after the root", "utf-7 after a document" }) {
        QTest::addRow("document: %s", kind)
            << Reader::Document << QString::fromLatin1(kind) << QStringLiteral("строка=2") << true;
        QTest::addRow("sax: %s", kind)
            << Reader::Sax << QString::fromLatin1(kind) << QStringLiteral("не до конца") << true;
    }
    QTest::addRow("document: deep nesting") << Reader::Document << QStringLiteral("deep nesting")
                                            << QStringLiteral("элемент a") << true;
    QTest::addRow("tree: deep nesting") << Reader::Tree << QStringLiteral("deep nesting")
                                        << QStringLiteral("слишком велик") << true;
    QTest::addRow("sax: deep nesting") << Reader::Sax << QStringLiteral("deep nesting")
                                       << QStringLiteral("глубина вложенности") << true;
    QTest::addRow("document: type with ../") << Reader::Document << QStringLiteral("type with ../")
                                             << QStringLiteral("\"../../../t100.00\"") << true;
    QTest::addRow("document: version with ../")
        << Reader::Document << QStringLiteral("version with ../") << QStringLiteral("\"../1\"")
        << true;
}

void tst_HostileInputs::xmlFiles()
{
    QFETCH(Reader, reader);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(bool, refused);

    TempHome home(true);
    writeFile(home.filePath(QStringLiteral("Repository/docs.xml")),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docs crc=\"\" v=\"1\"/>\n");
    FixtureForm simple;
    simple.id = QStringLiteral("form_s");
    simple.pages.append({ QStringLiteral("page_s1"),
        element("string", "name", {}, "length=\"40\"")
            + element("currency", "sum", {}, "length=\"15.2\""),
        {} });
    writeDocument(home.path(), kType, QStringLiteral("1"), { simple });
    const QString secret = home.filePath(QStringLiteral("secret.txt"));
    writeFile(secret, "TOP-SECRET-CONTENT");
    const QString path = home.filePath(QStringLiteral("hostile.ovz"));

    if (kind == QLatin1String("truncated"))
        writeFile(path, kValid.left(kValid.indexOf("<sum>") + 3));
    else if (kind == QLatin1String("binary"))
        writeFile(path, QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\xff\xfe", 10).repeated(50));
    else if (kind == QLatin1String("billion laughs"))
        writeFile(path, billionLaughs());
    else if (kind == QLatin1String("external entity"))
        writeFile(path, externalEntity(secret));
    else if (kind == QLatin1String("deep nesting"))
        writeSparse(path,
            "<document type=\"t100.00\" version=\"1\">" + QByteArray("<a>").repeated(300000),
            qint64(100) * 1024 * 1024);
    else if (kind == QLatin1String("200000 attributes"))
        writeFile(path,
            "<?xml version=\"1.0\"?>\n<document type=\"t100.00\" version=\"1\""
                + QByteArray(" a=\"1\"").repeated(200000) + "/>\n");
    else if (kind == QLatin1String("named pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else if (kind == QLatin1String("link to /dev/zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("utf-7 after the root"))
        writeFile(path, QByteArray("<?xml version=\"1.0\" encoding=\"utf-7\"?>\n<dpx/>\x82"));
    else if (kind == QLatin1String("utf-7 after a document"))
        writeFile(path,
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-7\"?>\n"
                       "<document type=\"t100.00\" version=\"1\"/>\x82"));
    else if (kind == QLatin1String("type with ../"))
        writeFile(
            path, QByteArray(kValid).replace("type=\"t100.00\"", "type=\"../../../t100.00\""));
    else if (kind == QLatin1String("version with ../"))
        writeFile(path, QByteArray(kValid).replace("version=\"1\" part", "version=\"../1\" part"));
    const QMap<QString, QByteArray> before = snapshot(home.path());

    QString message;
    QByteArray loaded;
    try {
        switch (reader) {
        case Reader::Document: {
            const TStore store(home.path());
            const std::unique_ptr<TDocumentData> document = ReadDocumentFile(store, path);
            break;
        }
        case Reader::Tree: {
            XMLDocument document;
            document.LoadFromFile(path);
            if (document.Root())
                document.Root()->WriteTo(loaded, 0, false);
            break;
        }
        case Reader::Sax: {
            TSAXMSXmlReader sax;
            sax.parseURL(path);
            break;
        }
        }
    } catch (const OrvaError &error) {
        message = error.message();
    }

    QCOMPARE(snapshot(home.path()), before);
    if (!refused) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY2(!loaded.contains("TOP-SECRET") && !loaded.contains("hahaha"), loaded.constData());
        return;
    }
    QVERIFY2(!message.isEmpty(), "the file was read without an error");
    QVERIFY2(message.contains(QStringLiteral("hostile.ovz")), qPrintable(message));
    if (!expected.isEmpty())
        QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("TOP-SECRET")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("hahahaha")), qPrintable(message));
}

// Settings files of older installations are in code page 1251, so bytes that are not UTF-8 are
// read as such rather than refused; reading must still change nothing.
void tst_HostileInputs::invalidUtf8Ini()
{
    TempHome home(true);
    const QString path = home.filePath(QStringLiteral("locale.ini"));
    writeFile(path, "[LANG]\r\nDEFAULT=1251\r\nNAME=\xC8\xE2\xE0\xED\xEE\xE2\xFF\x80\r\n");
    const QMap<QString, QByteArray> before = snapshot(home.path());

    const IniFile ini(path);
    QVERIFY2(!ini.hasReadError(), qPrintable(ini.readError()));
    QCOMPARE(ini.readString(QStringLiteral("LANG"), QStringLiteral("NAME")),
        QStringLiteral("Ивановя\u0402"));
    QCOMPARE(ini.readInteger(QStringLiteral("LANG"), QStringLiteral("DEFAULT")), 1251);
    QCOMPARE(snapshot(home.path()), before);
}

// A language file with bytes that are not UTF-8 is refused, naming the file and line, and the
// language in force stays.
void tst_HostileInputs::invalidUtf8LanguageFile()
{
    TempHome home(true);
    const QString folder = home.filePath(QStringLiteral("lang"));
    writeFile(folder + QStringLiteral("/multilang.lng"), "1251\tРусский\n1252\tҚазақша\n");
    writeFile(folder + QStringLiteral("/1251.fno"), "1\tПервая\n");
    writeFile(folder + QStringLiteral("/1251.gui"), "2\tВторая\n");
    writeFile(folder + QStringLiteral("/1252.fno"), "1\tБірінші\n");
    writeFile(folder + QStringLiteral("/1252.gui"), "2\tЕкінші\n3\t\xD0\xA1\xFF\xFE\xC3\n");
    TResourceStr texts(folder);
    texts.SetLanguage(1251);
    const QMap<QString, QByteArray> before = snapshot(home.path());

    QString message;
    try {
        texts.SetLanguage(1252);
        QFAIL("a language file that is not UTF-8 was loaded");
    } catch (const OrvaError &error) {
        message = error.message();
    }
    QVERIFY2(message.contains(QStringLiteral("1252.gui")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("UTF-8")), qPrintable(message));
    QCOMPARE(texts.currentLanguageId(), 1251);
    QCOMPARE(texts.GetString(2), QStringLiteral("Вторая"));
    QCOMPARE(snapshot(home.path()), before);
}

ORVA_REGISTER_TEST(tst_HostileInputs)
#include "tst_hostileinputs.moc"
