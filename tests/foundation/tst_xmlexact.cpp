#include "foundation/xml/xmldocument.h"

#include "testregistry.h"
#include "xmltestdump.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::dumpXml;

namespace {

std::unique_ptr<XMLNode> parse(const QByteArray &bytes, XMLTextMode mode)
{
    XMLDocument document;
    document.SetTextMode(mode);
    document.LoadFromBuffer(bytes);
    return document.TakeRoot();
}

} // namespace

class TestXmlExact : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the two load modes make of the same text.
    void load_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QString>("exact");
        QTest::newRow("blanks around")
            << QByteArray("<a>  x y  </a>") << QStringLiteral("a{x y}") << QStringLiteral("a{  x y  }");
        QTest::newRow("line breaks")
            << QByteArray("<a>\n  line 1\r\n  line 2\n</a>") << QStringLiteral("a{line 1\r\n  line 2}")
            << QStringLiteral("a{\n  line 1\r\n  line 2\n}");
        QTest::newRow("only blanks") << QByteArray("<a> \t </a>") << QStringLiteral("a")
                                     << QStringLiteral("a{ \t }");
        QTest::newRow("references and CDATA")
            << QByteArray("<a> &#1040; <![CDATA[ <b> ]]> &amp; </a>")
            << QStringLiteral("a{А  <b>  &}") << QStringLiteral("a{ А  <b>  & }");
        QTest::newRow("comment inside") << QByteArray("<a> x <!-- c --> y </a>")
                                        << QStringLiteral("a{x  y}") << QStringLiteral("a{ x  y }");
        // The blanks before a child are its indentation in both modes.
        QTest::newRow("indented children")
            << QByteArray("<a>\r\n    <b> 1 </b>\r\n    <c/>\r\n</a>") << QStringLiteral("a(b{1},c)")
            << QStringLiteral("a(b{ 1 },c)");
        QTest::newRow("attributes unchanged")
            << QByteArray("<a v=\" 1 \"/>") << QStringLiteral("a[v= 1 ]") << QStringLiteral("a[v= 1 ]");
    }

    void load()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, trimmed);
        QFETCH(QString, exact);
        QCOMPARE(dumpXml(parse(xml, XMLTextMode::Trimmed).get()), trimmed);
        QCOMPARE(dumpXml(parse(xml, XMLTextMode::Exact).get()), exact);
    }

    // A file of the authority's texts: leading blanks, a Kazakh letter, a character reference
    // and a line break survive an exact load and save, and the saved file keeps the text as it
    // stands rather than as references.
    void exactLoadAndSaveKeepsText()
    {
        const QByteArray original = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n<notice>"
                                    "\r\n    <text>   Құрметті &#1040;\nжолы</text>"
                                    "\r\n    <sign> </sign>\r\n</notice>";
        const QString text = QStringLiteral("   Құрметті А\nжолы");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notice.xml"));

        XMLDocument document;
        document.SetTextMode(XMLTextMode::Exact);
        document.LoadFromBuffer(original);
        QCOMPARE(document.Root()->ChildByName(QStringLiteral("text"))->GetValue(), text);
        QCOMPARE(document.Root()->ChildByName(QStringLiteral("sign"))->GetValue(), QStringLiteral(" "));
        document.SaveToFile(path);

        XMLDocument again;
        again.SetTextMode(XMLTextMode::Exact);
        again.LoadFromFile(path);
        QCOMPARE(again.Root()->ChildByName(QStringLiteral("text"))->GetValue(), text);
        QCOMPARE(again.Root()->ChildByName(QStringLiteral("sign"))->GetValue(), QStringLiteral(" "));
        QByteArray expected = original;
        expected.replace("&#1040;", "А");
        QCOMPARE(again.SaveToBuffer(), expected);
    }

    // The default mode is what every existing file relies on: references at the ends.
    void defaultSaveUnchanged()
    {
        XMLDocument document;
        document.SetRoot(std::make_unique<XMLNode>(QStringLiteral("a")))->SetValue(QStringLiteral(" x\n"));
        QCOMPARE(document.SaveToBuffer(false, false), QByteArray("\r\n<a>&#32;x&#10;</a>"));
        document.SetTextMode(XMLTextMode::Exact);
        QCOMPARE(document.SaveToBuffer(false, false), QByteArray("\r\n<a> x\n</a>"));
    }

    // Whatever the exact writer writes, the exact reader reads back unchanged, also text that
    // stands before a child and ends in blanks.
    void exactRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("withChild");
        QTest::newRow("blanks") << QStringLiteral("  a  ") << false;
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r") << false;
        QTest::newRow("markup") << QStringLiteral("<&>\"'") << false;
        QTest::newRow("blanks before a child") << QStringLiteral("  a \n ") << true;
        QTest::newRow("only blanks before a child") << QStringLiteral(" \n") << true;
    }

    void exactRoundTrip()
    {
        QFETCH(QString, value);
        QFETCH(bool, withChild);
        for (const bool indent : { true, false }) {
            XMLDocument document;
            document.SetTextMode(XMLTextMode::Exact);
            XMLNode *root = document.SetRoot(std::make_unique<XMLNode>(QStringLiteral("a")));
            root->SetValue(value);
            if (withChild)
                root->AddChild(QStringLiteral("b"))->SetValue(value);
            const QByteArray saved = document.SaveToBuffer(indent, true);
            XMLDocument again;
            again.SetTextMode(XMLTextMode::Exact);
            again.LoadFromBuffer(saved);
            if (withChild) {
                // The value before the child is not readable beside it; it is written again.
                QCOMPARE(again.Root()->Child(0)->GetValue(), value);
                QCOMPARE(again.SaveToBuffer(indent, true), saved);
            } else {
                QCOMPARE(again.Root()->GetValue(), value);
            }
        }
    }
};

ORVA_REGISTER_TEST(TestXmlExact)
#include "tst_xmlexact.moc"
