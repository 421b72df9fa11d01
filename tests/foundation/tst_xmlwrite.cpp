/*
 * Tests the XML writer: XMLDocument trees built from XMLNode are saved to a buffer, a stream or a
 * file and compared byte for byte with fixed layouts. Saved bytes are also read back, both by the
 * document's own reader and by TMSXMLDOMDocument2. Content that XML cannot carry must raise
 * XMLError, and a file save that fails must leave the old file and the folder as they were. A
 * seeded random generator builds trees for a round trip that compares the dump of the reread tree
 * and the rewritten bytes.
 */
#include "foundation/xml/domdocument.h"
#include "foundation/xml/xmldocument.h"

#include "testregistry.h"
#include "xmltestdump.h"

#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::dumpXml;

namespace {

// Builds the tree whose layout is fixed below: a root with one attribute, an item holding every
// escaped character, an empty element and a two-level nesting with a value.
std::unique_ptr<XMLNode> sampleTree()
{
    auto root = std::make_unique<XMLNode>(QStringLiteral("docs"));
    root->SetAttribute(QStringLiteral("a"), QStringLiteral("1"));
    XMLNode *item = root->AddChild(QStringLiteral("item"));
    // In the attribute all five of " ' < > & become entities; the value on the next line keeps
    // both quotes raw and escapes only <, & and >.
    item->SetAttribute(QStringLiteral("v"), QStringLiteral("\"'<>&"));
    item->SetValue(QStringLiteral("x\"y'<&>"));
    // A child with no value and no children is written self-closed as <e/>.
    root->AddChild(QStringLiteral("e"));
    root->AddChild(QStringLiteral("g"))
        ->AddChild(QStringLiteral("h"))
        ->SetValue(QStringLiteral("1"));
    return root;
}

} // namespace

class TestXmlWrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Other programs read these files: the layout is fixed byte for byte.
    void layout_data()
    {
        QTest::addColumn<bool>("indent");
        QTest::addColumn<bool>("declaration");
        QTest::addColumn<QByteArray>("expected");

        // Every element starts on a new CR LF line, even the root without a declaration, indented
        // four spaces per depth.
        const QByteArray body
            = "\r\n<docs a=\"1\">"
              "\r\n    <item v=\"&quot;&apos;&lt;&gt;&amp;\">x\"y'&lt;&amp;&gt;</item>"
              "\r\n    <e/>"
              "\r\n    <g>"
              "\r\n        <h>1</h>"
              "\r\n    </g>"
              "\r\n</docs>";
        QTest::newRow("indented with declaration")
            << true << true << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + body;
        QTest::newRow("indented") << true << false << body;
        QByteArray flat = body;
        // The eight-space prefix must be replaced first: replacing four spaces first would turn
        // "\r\n        <h>" into "\r\n    <h>" and leave four blanks.
        flat.replace("\r\n        ", "\r\n").replace("\r\n    ", "\r\n");
        QTest::newRow("not indented") << false << false << flat;
    }

    void layout()
    {
        QFETCH(bool, indent);
        QFETCH(bool, declaration);
        QFETCH(QByteArray, expected);
        XMLDocument document;
        document.SetRoot(sampleTree());
        // The buffer and the stream writers must give identical bytes for each flag combination.
        QCOMPARE(document.SaveToBuffer(indent, declaration), expected);

        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        document.SaveToStream(buffer, indent, declaration);
        QCOMPARE(buffer.data(), expected);
    }

    void asTextEndsWithALineBreak()
    {
        XMLNode node(QStringLiteral("Имя"));
        node.SetValue(QStringLiteral("Ж"));
        // A single node's text is framed by CR LF on both sides; Cyrillic names and values are
        // written as they are.
        QCOMPARE(node.AsText(true), QStringLiteral("\r\n<Имя>Ж</Имя>\r\n"));
    }

    // What no XML reader would read back as it is held (characters XML cannot carry, names
    // only older files use) is refused, naming the element, and the file on disk stays as it
    // was: a save never stores other data than the tree holds.
    void whatXmlCannotCarryIsRefused_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        // A tab is legal in an attribute, so rows that test the value use it; rows that test an
        // attribute pass an empty value, which the test does not set.
        const QString tab = QStringLiteral("x\ty");
        QTest::newRow("control character in the value")
            << QByteArray("<a/>") << tab << QStringLiteral("it") + QChar(6) + u's'
            << "Недопустимый в XML символ U+0006 в значении элемента \"a\"";
        // A lone high surrogate with no low half is refused like a control character.
        QTest::newRow("unpaired surrogate in the value")
            << QByteArray("<a/>") << tab << QStringLiteral("x") + QChar(0xD800)
            << "Недопустимый в XML символ U+D800 в значении элемента \"a\"";
        QTest::newRow("U+FFFF in the value")
            << QByteArray("<a/>") << tab << QStringLiteral("x") + QChar(0xFFFF)
            << "Недопустимый в XML символ U+FFFF в значении "
               "элемента \"a\"";
        QTest::newRow("control character in an attribute")
            << QByteArray("<a/>") << QStringLiteral("x") + QChar(1) << QString()
            << "Недопустимый в XML символ U+0001 в атрибуте \"v\" элемента \"a\"";
        // The reader takes these names from older files; no other XML reader would.
        QTest::newRow("element name read from an older file")
            << QByteArray("<a><-b/></a>") << tab << QString() << "Не корректное имя узла! \"-b\"";
        QTest::newRow("attribute name read from an older file")
            << QByteArray("<a .c=\"1\"/>") << tab << QString()
            << "Не корректное имя атрибута! \".c\" (элемент \"a\")";
    }

    void whatXmlCannotCarryIsRefused()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        QFETCH(QString, error);
        XMLDocument document;
        // The loader accepts names such as "-b" and ".c", so these bad names reach the tree only
        // through reading, and only the save refuses them.
        document.LoadFromBuffer(input);
        XMLNode *root = document.Root();
        root->SetAttribute(QStringLiteral("v"), attribute);
        if (!value.isEmpty())
            root->SetValue(value);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profile.xml"));
        {
            // A file with known content lets the test prove that a failed save leaves it
            // untouched.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("<old/>");
        }
        try {
            document.SaveToFile(path);
            // Reaching this line means the save did not throw.
            QFAIL("saved");
        } catch (const XMLError &e) {
            QCOMPARE(e.message(), error);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("<old/>"));
        // No temporary or leftover file may remain beside the target after the failure.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("profile.xml") });
    }

    // The reader trims blanks around a value and keeps text that precedes the first child;
    // the writer writes both so that they read back unchanged.
    void valuesReadBackUnchanged_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("withChild");
        QTest::addColumn<QByteArray>("written");
        // Blanks at either end become numeric references so a trimming reader keeps them, while
        // the inner blank stays raw: " \t x y \n" is written as &#32;&#9;&#32;x y&#32;&#10;.
        QTest::newRow("blanks around the value") << QStringLiteral(
            " \t x y \n") << false << QByteArray("<a>&#32;&#9;&#32;x y&#32;&#10;</a>");
        QTest::newRow("only blanks")
            << QStringLiteral("  ") << false << QByteArray("<a>&#32;&#32;</a>");
        // Text before the first child stays on the start tag's line; the child follows on its own
        // indented line.
        QTest::newRow("text before a child")
            << QStringLiteral("text") << true << QByteArray("<a>text\r\n    <b/>\r\n</a>");
    }

    void valuesReadBackUnchanged()
    {
        QFETCH(QString, value);
        QFETCH(bool, withChild);
        QFETCH(QByteArray, written);
        XMLDocument document;
        XMLNode *root = document.SetRoot(std::make_unique<XMLNode>(QStringLiteral("a")));
        root->SetValue(value);
        if (withChild)
            root->AddChild(QStringLiteral("b"));
        const QByteArray bytes = document.SaveToBuffer(true, false);
        // With no declaration the output starts with the CR LF before the root.
        QCOMPARE(bytes, "\r\n" + written);

        XMLDocument again;
        again.LoadFromBuffer(bytes);
        if (withChild) {
            QCOMPARE(dumpXml(again.Root()), QStringLiteral("a(b)"));
            // Rewriting the reread tree must give the same bytes, proving the text before the
            // child survived.
            QCOMPARE(again.SaveToBuffer(true, false), bytes);
        } else {
            QCOMPARE(again.Root()->GetValue(), value);
        }
        TMSXMLDOMDocument2 dom;
        dom.loadXML(bytes);
        // The DOM reader's text is compared trimmed on both sides, so only the inner content must
        // match there.
        QCOMPARE(dom.documentElement().text().trimmed(), value.trimmed());
    }

    // Conforming readers turn raw tabs and line breaks in attribute values into blanks (and
    // CR LF in text into LF), so the writer puts references there: both parsers read back
    // exactly what was written.
    void whitespaceInValuesSurvivesEveryReader_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("line feed") << QStringLiteral("a\nb");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb");
        QTest::newRow("tab") << QStringLiteral("a\tb");
        QTest::newRow("quotes") << QStringLiteral("'a' \"b\"");
    }

    void whitespaceInValuesSurvivesEveryReader()
    {
        QFETCH(QString, value);
        XMLDocument document;
        XMLNode *root = document.SetRoot(std::make_unique<XMLNode>(QStringLiteral("a")));
        root->SetAttribute(QStringLiteral("v"), value);
        root->SetValue(value);
        // Written flat with a declaration; the flags do not change how whitespace in values is
        // referenced.
        const QByteArray bytes = document.SaveToBuffer(false, true);

        XMLDocument own;
        own.LoadFromBuffer(bytes);
        QCOMPARE(own.Root()->GetAttribute(QStringLiteral("v")), value);
        QCOMPARE(own.Root()->GetValue(), value);

        TMSXMLDOMDocument2 dom;
        dom.loadXML(bytes);
        QCOMPARE(dom.documentElement().getAttribute(QStringLiteral("v")), value);
        // The DOM text must equal the value exactly, so even the CR of a CR LF has to be written
        // as a reference.
        QCOMPARE(dom.documentElement().text(), value);
    }

    void saveWithoutRootFails()
    {
        XMLDocument document;
        try {
            // Called with its default flags; with no root set the save throws instead of writing
            // an empty document.
            document.SaveToBuffer();
            QFAIL("no error");
        } catch (const XMLError &e) {
            QCOMPARE(e.message(), QStringLiteral("Для документа не установлен элемент!"));
        }
    }

    void saveToFileReplacesTheFileAsAWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profile.xml"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The old content is longer than the new, so an in-place overwrite without truncation
            // would leave a tail that the comparison below would catch.
            old.write("old content that is longer than the new one ...............");
        }
        XMLDocument document;
        document.SetRoot(std::make_unique<XMLNode>(QStringLiteral("profile")));
        document.SaveToFile(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A file save writes the declaration and then CR LF before the root; a root with nothing
        // inside is self-closed.
        QCOMPARE(file.readAll(),
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n<profile/>"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("profile.xml") });
    }

    void saveIntoMissingFolderFailsAndCreatesNothing()
    {
        QTemporaryDir dir;
        XMLDocument document;
        document.SetRoot(std::make_unique<XMLNode>(QStringLiteral("a")));
        // The folder "no" does not exist, so the save must throw FileError and leave the temporary
        // folder empty.
        QVERIFY_THROWS_EXCEPTION(
            FileError, document.SaveToFile(dir.filePath(QStringLiteral("no/a.xml"))));
        QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // Whatever the model holds is read back as it was written.
    void randomTreesRoundTrip()
    {
        // The fixed seed makes every run build the same 200 trees, so a failure can be reproduced.
        QRandomGenerator random(20261212);
        // Names include non-Latin letters and a middle dot and combining mark in non-first
        // positions, which XML allows there.
        const QStringList names
            = { QStringLiteral("a"), QStringLiteral("Документ"), QStringLiteral("_x-1.2"),
                  QStringLiteral("Қазақ"), QStringLiteral("row"), QStringLiteral("z\u00B7\u0301") };
        // The alphabet mixes characters that need escaping, whitespace that readers normalize, a
        // no-break space and an emoji held as a surrogate pair.
        const QString alphabet = QStringLiteral("ab Жж&<>\"';=/?!-[]\t\r\n\u00A0\U0001F600");
        auto randomText = [&] {
            QString text;
            const int length = random.bounded(8);
            for (int i = 0; i < length; ++i) {
                const qsizetype at = random.bounded(alphabet.size());
                // Drawing either half of the pair appends the whole pair starting at its high
                // surrogate, so no unpaired surrogate, which the save would refuse, ever enters
                // the text.
                if (alphabet.at(at).isSurrogate()) // keep pairs whole
                    text += alphabet.mid(alphabet.at(at).isHighSurrogate() ? at : at - 1, 2);
                else
                    text += alphabet.at(at);
            }
            return text;
        };
        // Fills a node with up to two attributes, a value and up to three children, stopping at
        // depth four.
        std::function<void(XMLNode *, int)> fill = [&](XMLNode *node, int depth) {
            const int attributes = random.bounded(3);
            for (int i = 0; i < attributes; ++i)
                node->SetAttribute(names.at(random.bounded(names.size())), randomText());
            const int children = depth < 4 ? random.bounded(4) : 0;
            // Leaves always get a value, and one inner node in four gets one too, which exercises
            // text before a child; the second draw happens only when children is nonzero.
            if (children == 0 || random.bounded(4) == 0)
                node->SetValue(randomText());
            for (int i = 0; i < children; ++i)
                fill(node->AddChild(names.at(random.bounded(names.size()))), depth + 1);
        };
        for (int round = 0; round < 200; ++round) {
            XMLDocument document;
            // Root names cycle through the list, so every name also appears as a root.
            fill(document.SetRoot(std::make_unique<XMLNode>(names.at(round % names.size()))), 0);
            const bool indent = round % 2 == 0;
            // Indent on even rounds and declaration on every third: rounds 0 to 3 give both,
            // neither, indent only and declaration only, so all four combinations recur.
            const QByteArray bytes = document.SaveToBuffer(indent, round % 3 == 0);
            XMLDocument again;
            again.LoadFromBuffer(bytes);
            QCOMPARE(dumpXml(again.Root()), dumpXml(document.Root()));
            QCOMPARE(again.SaveToBuffer(indent, round % 3 == 0), bytes);
        }
    }
};

ORVA_REGISTER_TEST(TestXmlWrite)
#include "tst_xmlwrite.moc"
