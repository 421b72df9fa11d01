// Files that come from outside, given to every reader of the toolkit: what is not a regular file
// is refused at once (a named pipe would block, a device never end), and a start tag with
// implausibly many attributes is refused before a parser spends minutes on it.

#include "foundation/cappedread.h"
#include "foundation/inifile.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/starttagguard.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlerror.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>

using namespace orva;
using orva::test::writeFile;

namespace {

enum class Reader { Capped, Tree, Sax, Dom, Ini };

// The reader's error message for `path`, or an empty text when it read the file.
QString readWith(Reader reader, const QString &path)
{
    try {
        switch (reader) {
        case Reader::Capped:
            readFileWithCap(path, 1024 * 1024);
            break;
        case Reader::Tree: {
            XMLDocument document;
            document.LoadFromFile(path);
            break;
        }
        case Reader::Sax: {
            TSAXMSXmlReader sax;
            sax.parseURL(path);
            break;
        }
        case Reader::Dom: {
            TMSXMLDOMDocument2 dom;
            dom.load(path);
            break;
        }
        case Reader::Ini: {
            const IniFile ini(path);
            return ini.readError();
        }
        }
    } catch (const OrvaError &error) {
        return error.message();
    }
    return {};
}

// A start tag with `count` attributes, its "<" on line 2, column 3.
QByteArray manyAttributes(int count)
{
    QByteArray tag = "<?xml version=\"1.0\"?>\n  <root";
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
    return tag + "/>\n";
}

} // namespace

class TestOutsideFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyRegularFiles_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        const QList<std::pair<Reader, const char *>> readers { { Reader::Capped, "capped" },
            { Reader::Tree, "tree" }, { Reader::Sax, "sax" }, { Reader::Dom, "dom" },
            { Reader::Ini, "ini" } };
        for (const auto &[reader, name] : readers) {
            QTest::addRow("%s: named pipe", name)
                << reader << QStringLiteral("fifo") << QStringLiteral("именованный канал");
            QTest::addRow("%s: link to /dev/zero", name)
                << reader << QStringLiteral("zero") << QStringLiteral("устройство");
            QTest::addRow("%s: folder", name)
                << reader << QStringLiteral("folder") << QStringLiteral("папка");
        }
    }
    void onlyRegularFiles()
    {
        QFETCH(Reader, reader);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outside.xml"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(QDir().mkpath(path));

        // A reader that blocked or read on would not come back at all; one that does comes
        // back at once.
        const QString message = readWith(reader, path);
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY2(message.contains(expected), qPrintable(message));
    }

    // The refusal names the start tag's place; comments, character data, instructions and the
    // document type declaration are no start tags, and a ">" inside a value ends nothing.
    void startTagGuard_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("refused");
        QTest::newRow("256 attributes") << manyAttributes(256) << false;
        QTest::newRow("257 attributes") << manyAttributes(257) << true;
        const QByteArray quotes = QByteArray("'x' \"y\" ").repeated(300);
        QTest::newRow("quotes in text") << "<r>" + quotes + "</r>" << false;
        QTest::newRow("quotes in a comment") << "<r><!-- <a " + quotes + "--></r>" << false;
        QTest::newRow("quotes in character data")
            << "<r><![CDATA[<a " + quotes + "]]></r>" << false;
        QTest::newRow("quotes in an instruction") << "<?pi <a " + quotes + "?><r/>" << false;
        QTest::newRow("quotes in the document type")
            << "<!DOCTYPE r [ <!-- ' --> <!ENTITY e \"<a " + quotes + "\"> ]><r/>" << false;
        QTest::newRow("after a comment with a quote")
            << "<!DOCTYPE r [ <!-- don't --> ]>" + manyAttributes(300).mid(22) << true;
        QTest::newRow("\">\" inside values")
            << "<r " + QByteArray(" x=\">\"").repeated(1) + manyAttributes(300).mid(29) << true;
        QStringEncoder utf16(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE")
                + QByteArray(utf16.encode(QString::fromLatin1(manyAttributes(300))))
                                << true;
    }
    void startTagGuard()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, refused);
        // Fed in small pieces, as the SAX reader feeds it.
        StartTagGuard guard;
        std::optional<StartTagGuard::Refusal> refusal;
        for (qsizetype i = 0; i < input.size() && !refusal; i += 7)
            refusal
                = guard.feedBytes(input.constData() + i, std::min<qsizetype>(7, input.size() - i));
        QCOMPARE(refusal.has_value(), refused);
        if (refused && input.startsWith("<?xml")) {
            QCOMPARE(refusal->line, 2);
            QCOMPARE(refusal->column, 3);
        }
    }

    // Every reader refuses such a tag with its place, before its parser sees it; the quadratic
    // time would otherwise show as a test that runs for minutes.
    void readersRefuseManyAttributes_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::newRow("tree") << Reader::Tree;
        QTest::newRow("sax") << Reader::Sax;
        QTest::newRow("dom") << Reader::Dom;
    }
    void readersRefuseManyAttributes()
    {
        QFETCH(Reader, reader);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("attributes.xml"));
        writeFile(path, manyAttributes(200000));
        const QString message = readWith(reader, path);
        QVERIFY2(message.contains(QStringLiteral("больше 256 атрибутов")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("строка=2 позиция=3")), qPrintable(message));
        QVERIFY2(message.contains(path), qPrintable(message));
    }
};

ORVA_REGISTER_TEST(TestOutsideFiles)
#include "tst_outsidefiles.moc"
