/*
 * Exercises the SAX reader TSAXMSXmlReader, the writer TSAXMSXmlWriter and the DOM
 * TMSXMLDOMDocument2, built on libxml2. Parsed input reaches a Recorder content handler that turns
 * every callback into one line of text, so each test compares whole event lists; readEvents wraps
 * a parse and appends ERROR when it throws TSAXParseError. The slots cover event order and text
 * merging, round trips through the writer, refusal of entities, external loads and deep nesting,
 * error places and the first-error record, handler exceptions, writer layout and refusals, and DOM
 * navigation with XPath. Leak checks swap libxml2's allocation functions for counting ones around
 * a single run.
 */
#include "foundation/xml/domdocument.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/saxwriter.h"

#include "testregistry.h"
#include "xmltestdump.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <libxml/xmlmemory.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

using namespace orva;
using orva::test::readXmlFixture;

namespace {

// Blocks libxml2 holds, counted while a test runs the parser through counting allocators.
std::atomic<long> g_liveBlocks { 0 };

// Each allocation counts one live block.
void *countedMalloc(size_t size)
{
    ++g_liveBlocks;
    return std::malloc(size);
}

void *countedRealloc(void *block, size_t size)
{
    // Only a realloc of a null block makes a new block; resizing an existing one leaves the count
    // alone.
    if (!block)
        ++g_liveBlocks;
    return std::realloc(block, size);
}

void countedFree(void *block)
{
    // Freeing null releases nothing and is not counted.
    if (block)
        --g_liveBlocks;
    std::free(block);
}

char *countedStrdup(const char *text)
{
    ++g_liveBlocks;
    // strdup allocates with malloc, so countedFree may release the copy with std::free.
    return strdup(text);
}

// How many blocks allocated by libxml2 during `run` are still held afterwards.
template <typename Run> long blocksLeftBy(Run run)
{
    xmlFreeFunc oldFree;
    xmlMallocFunc oldMalloc;
    xmlReallocFunc oldRealloc;
    xmlStrdupFunc oldStrdup;
    // libxml2's current functions are saved and the counting ones installed for the run only.
    xmlMemGet(&oldFree, &oldMalloc, &oldRealloc, &oldStrdup);
    xmlMemSetup(&countedFree, &countedMalloc, &countedRealloc, &countedStrdup);
    // Only the balance during run is measured, so blocks allocated earlier and freed inside run
    // make the result negative.
    const long before = g_liveBlocks;
    run();
    const long after = g_liveBlocks;
    // The saved functions are restored before returning.
    xmlMemSetup(oldFree, oldMalloc, oldRealloc, oldStrdup);
    return after - before;
}

// Writes every event as one line, so a test compares the whole sequence at once.
class Recorder : public TSAXContentHandler
{
public:
    QStringList events;
    // Set by the reader through putDocumentLocator and read when an exception is built.
    const TSAXLocator *locator = nullptr;
    // When a start tag's qualified name equals this, startElement throws instead of recording.
    QString throwAtElement;

    void putDocumentLocator(const TSAXLocator *l) override { locator = l; }
    void startDocument() override { events << QStringLiteral("start"); }
    void endDocument() override { events << QStringLiteral("end"); }
    void startPrefixMapping(const QString &prefix, const QString &uri) override
    {
        events << QStringLiteral("ns %1=%2").arg(prefix, uri);
    }
    void startElement(const QString &uri, const QString &local, const QString &qName,
        const TSAXAttributes &attributes) override
    {
        // The OrvaError carries code 99001 and the locator's line and column, so a test can tell
        // its own exception and where it was raised.
        if (qName == throwAtElement)
            throw OrvaError(QStringLiteral("stop at %1:%2")
                                .arg(locator->getLineNumber())
                                .arg(locator->getColumnNumber()),
                99001);
        QString line = QStringLiteral("<%1").arg(qName);
        // Namespaced elements add {uri}local, e.g. <p:a {urn:x}a.
        if (!uri.isEmpty())
            line += QStringLiteral(" {%1}%2").arg(uri, local);
        // Attributes follow in the order the reader reports them, as qName=value.
        for (int i = 0; i < attributes.getLength(); ++i)
            line += QStringLiteral(" %1=%2").arg(attributes.getQName(i), attributes.getValue(i));
        events << line;
    }
    void endElement(const QString &, const QString &, const QString &qName) override
    {
        events << QStringLiteral("</%1").arg(qName);
    }
    void characters(const QString &text) override
    {
        // Text over 40 characters is recorded by its length, e.g. 300000 x's become text[300000].
        events << QStringLiteral("text[%1]")
                      .arg(text.size() > 40 ? QString::number(text.size()) : text);
    }
    void processingInstruction(const QString &target, const QString &data) override
    {
        events << QStringLiteral("pi %1 %2").arg(target, data);
    }
};

// Parses bytes into the recorded event list; a TSAXParseError ends the list with ERROR and, when
// error is given, stores its message.
QStringList readEvents(const QByteArray &bytes, QString *error = nullptr)
{
    Recorder recorder;
    TSAXMSXmlReader reader;
    reader.putContentHandler(&recorder);
    try {
        // mem.xml is the name the parse is given for its messages.
        reader.parse(bytes, QStringLiteral("mem.xml"));
    } catch (const TSAXParseError &e) {
        if (error)
            *error = e.message();
        recorder.events << QStringLiteral("ERROR");
    }
    return recorder.events;
}

// Drops text events whose content is blank only.
QStringList withoutBlankText(const QStringList &events)
{
    QStringList kept;
    for (const QString &event : events) {
        // text[ is five characters, so mid(5).chopped(1) leaves the content between the brackets.
        if (!(event.startsWith(u"text[") && event.mid(5).chopped(1).trimmed().isEmpty()))
            kept << event;
    }
    return kept;
}

} // namespace

class TestXmlSax : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void events_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("events");

        // The declaration yields no event; &amp;, &lt; and &#38; in the attribute are decoded
        // before startElement.
        QTest::newRow("elements, attributes, text")
            << QByteArray("<?xml version=\"1.0\"?><a x=\"1\" y='&amp;&lt;&#38;'>t<b/></a>")
            << QStringList { "start", "<a x=1 y=&<&", "text[t]", "<b", "</b", "</a", "end" };
        // Entity, CDATA and character reference arrive in one characters call, not as separate
        // pieces.
        QTest::newRow("one text run across entities and CDATA")
            << QByteArray("<a>x &amp; <![CDATA[<y>]]>&#1046;z</a>")
            << QStringList { "start", "<a", "text[x & <y>Жz]", "</a", "end" };
        // Blank runs are reported as text too, and indentation that runs into & or CDATA comes in
        // the same event as its newline and spaces.
        QTest::newRow("indentation that goes on as text")
            << QByteArray("<a>\n  &amp;x<b/>\n  <![CDATA[y]]>\n<c/>\n\t</a>")
            << QStringList { "start", "<a", "text[\n  &x]", "<b", "</b", "text[\n  y\n]", "<c",
                   "</c", "text[\n\t]", "</a", "end" };
        // The & in the namespace name is decoded both in the prefix mapping and in the element's
        // URI.
        QTest::newRow("ampersand in a namespace name")
            << QByteArray("<p:a xmlns:p=\"urn:x&amp;y\"/>")
            << QStringList { "start", "ns p=urn:x&y", "<p:a {urn:x&y}a", "</p:a", "end" };
        // The prefix mapping comes before the element, and the attribute keeps its qualified name
        // p:k.
        QTest::newRow("qualified names")
            << QByteArray("<p:a xmlns:p=\"urn:x\" p:k=\"v\"><p:b/></p:a>")
            << QStringList { "start", "ns p=urn:x", "<p:a {urn:x}a p:k=v", "<p:b {urn:x}b", "</p:b",
                   "</p:a", "end" };
        // The instruction is reported; the comment produces no event.
        QTest::newRow("instruction and comment")
            << QByteArray("<a><?app go?><!-- c --></a>")
            << QStringList { "start", "<a", "pi app go", "</a", "end" };
        // The windows-1251 text reaches handlers decoded, and whitespace between elements comes as
        // text.
        QTest::newRow("declared windows-1251")
            << readXmlFixture(QStringLiteral("declared-cp1251.xml"))
            << QStringList { "start", "<spr name=Справочник", "text[\n    ]", "<row code=01",
                   "text[Алматы]", "</row", "text[\n]", "</spr", "end" };
    }

    void events()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, events);
        QString error;
        // No expected list ends in ERROR and error must stay empty, so each row must parse without
        // a TSAXParseError.
        QCOMPARE(readEvents(input, &error), events);
        QCOMPARE(error, QString());
    }

    // Text longer than one read chunk still arrives in one piece.
    void longTextArrivesWhole()
    {
        const QByteArray text(300000, 'x');
        QCOMPARE(readEvents("<a>" + text + "</a>"),
            (QStringList { "start", "<a", "text[300000]", "</a", "end" }));
    }

    // What the reader reports, written by the writer, reads back as the same events.
    void copyThroughWriter_data()
    {
        QTest::addColumn<QByteArray>("input");
        // Found by fuzzing: "&" in a namespace name reached handlers as "&#38;".
        QTest::newRow("ampersand in a namespace name")
            << readXmlFixture(QStringLiteral("namespace-ampersand.xml"));
        QTest::newRow("declared windows-1251")
            << readXmlFixture(QStringLiteral("declared-cp1251.xml"));
        // The two CDATA sections hold ]] and >, giving text with ]]>, which the writer must escape
        // to be read back; the attribute's tab, LF and CR references have to survive as
        // characters.
        QTest::newRow("markup characters")
            << QByteArray("<a x=\"&lt;&amp;&gt;&quot;'&#9;&#10;&#13;\">&lt;&amp;&gt;\"'\r\n"
                          "<![CDATA[]]]]><![CDATA[>]]><?p d?></a>");
        QTest::newRow("default namespace") << QByteArray("<a xmlns=\"urn:d\"><b/></a>");
    }

    void copyThroughWriter()
    {
        QFETCH(QByteArray, input);
        // Each input goes through the writer twice, flat and indented.
        for (const bool indent : { false, true }) {
            TSAXMSXmlWriter writer;
            writer.setIndent(indent);
            TSAXMSXmlReader reader;
            reader.putContentHandler(&writer); // the writer is itself a content handler
            // The writer keeps its output in memory here, read back with output().
            reader.parse(input);
            // Events of the original and of the copy are both recorded with readEvents and
            // compared.
            QStringList original = readEvents(input);
            QStringList copy = readEvents(writer.output());
            if (indent) { // indentation adds blank text between elements
                original = withoutBlankText(original);
                copy = withoutBlankText(copy);
            }
            QCOMPARE(copy, original);
        }
    }

    // No entity is expanded, nothing external is read, nesting is limited.
    void hardened_data()
    {
        QTest::addColumn<QByteArray>("input");
        // Even an internal entity fails the parse, and its text secret must never reach a handler.
        QTest::newRow("internal entity")
            << QByteArray("<!DOCTYPE a [<!ENTITY e \"secret\">]><a>&e;</a>");
        // The file URL must not be read.
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><a>&e;</a>");
        // Each level repeats the one below ten times: a holds 10 characters, b 100, c 1000, d
        // 10000, so four &d; would expand to 40000.
        QTest::newRow("entity expansion bomb")
            << QByteArray("<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;"
                          "&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><a>&d;&d;&d;&d;</a>");
        // A parameter entity from outside must not be fetched either.
        QTest::newRow("parameter entity from outside")
            << QByteArray("<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><a/>");
        // 100000 open tags must fail on the nesting limit, not on the stack.
        QTest::newRow("100000 deep") << QByteArray("<a>").repeated(100000);
        // Found by fuzzing: libxml2 gave up on this encoding without a word.
        QTest::newRow("unreadable encoding")
            << readXmlFixture(QStringLiteral("unreadable-encoding.xml"));
        QTest::newRow("cut short in an unreadable encoding")
            << readXmlFixture(QStringLiteral("unreadable-encoding-truncated.xml"));
        // Empty input and a prolog with no element also fail.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no element") << QByteArray("<?xml version=\"1.0\"?><!-- c -->");
    }

    void hardened()
    {
        QFETCH(QByteArray, input);
        const QStringList events = readEvents(input);
        // Every row ends in ERROR.
        QCOMPARE(events.last(), QStringLiteral("ERROR"));
        // No event may contain secret or reach 1000 characters.
        for (const QString &event : events)
            QVERIFY2(!event.contains(QStringLiteral("secret")) && event.size() < 1000,
                qPrintable(event));

        TMSXMLDOMDocument2 dom;
        // The DOM refuses the same input and reports nothing loaded.
        QVERIFY_THROWS_EXCEPTION(TSAXParseError, dom.loadXML(input));
        QVERIFY(!dom.isLoaded());
    }

    // A default from the DTD would reach every element it names: one declared value of a
    // megabyte on a million short elements. Like the DOM, the reader leaves defaults out.
    void attributeDefaultsAreNotApplied()
    {
        const QByteArray input
            = "<!DOCTYPE a [<!ATTLIST b x CDATA \"d\">]><a><b/><b x=\"own\"/></a>";
        // The first b gets no x from the DTD default.
        QCOMPARE(readEvents(input),
            (QStringList { "start", "<a", "<b", "</b", "<b x=own", "</b", "</a", "end" }));
        TMSXMLDOMDocument2 dom;
        dom.loadXML(input);
        // Only the b that wrote x itself matches.
        QCOMPARE(dom.selectNodes(QStringLiteral("/a/b[@x]")).size(), 1);
    }

    void externalDtdIsNotLoaded()
    {
        // A port nobody listens on: fetching it would fail the parse; it is never tried.
        const QByteArray input = "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a>1</a>";
        // The parse succeeds as if the DOCTYPE named no file.
        QCOMPARE(readEvents(input), (QStringList { "start", "<a", "text[1]", "</a", "end" }));
        TMSXMLDOMDocument2 dom;
        dom.loadXML(input);
        // The DOM loads it too, with the text intact.
        QCOMPARE(dom.documentElement().text(), QStringLiteral("1"));
    }

    // A malformed file: the error names the file, line and column; the file is unchanged.
    void malformedFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OutDocs.xml"));
        QVERIFY(QFile::copy(QStringLiteral(ORVA_TEST_FIXTURES "/xml/malformed-closing.xml"), path));
        const QByteArray before = readXmlFixture(QStringLiteral("malformed-closing.xml"));

        Recorder recorder;
        TSAXMSXmlReader reader;
        reader.putContentHandler(&recorder);
        try {
            // parseURL reads from the path, so the reported place includes the file.
            reader.parseURL(path);
            QFAIL("no error");
        } catch (const TSAXParseError &e) {
            QCOMPARE(e.place().line, 4);
            QVERIFY(e.place().column > 0);
            QCOMPARE(e.place().file, path);
            QVERIFY(e.message().contains(QStringLiteral(" строка=4 позиция=")));
            // The message ends with the path after the line and column.
            QVERIFY(e.message().endsWith(QStringLiteral(" файл=") + path));
            QVERIFY(e.message().contains(QStringLiteral("usr")));
        }
        QVERIFY(reader.getErrorInfo());
        QCOMPARE(reader.getErrorInfo()->line, 4);
        QVERIFY(reader.getErrorInfo()->code != 0);

        TMSXMLDOMDocument2 dom;
        try {
            // The DOM loading the same path reports the same line and file.
            dom.load(path);
            QFAIL("no error");
        } catch (const TSAXParseError &e) {
            QCOMPARE(e.place().line, 4);
            QCOMPARE(e.place().file, path);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // No extra file appeared beside the input.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("OutDocs.xml") });
    }

    // Found by fuzzing: an entity declaration left libxml2's private document behind.
    void nothingLeaks_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("entity declaration")
            << readXmlFixture(QStringLiteral("leak-entity-declaration.xml"));
        QTest::newRow("well-formed") << QByteArray("<a x=\"1\"><b>t</b></a>");
        QTest::newRow("malformed") << QByteArray("<a><b></a>");
    }

    void nothingLeaks()
    {
        QFETCH(QByteArray, input);
        TSAXMSXmlReader reader; // set up libxml2 before counting
        // Exceptions are swallowed inside the run because only the allocation balance matters.
        QVERIFY(blocksLeftBy([&] {
            Recorder recorder;
            TSAXMSXmlReader counted;
            counted.putContentHandler(&recorder);
            try {
                counted.parse(input);
            } catch (const TSAXParseError &) {
            }
        }) <= 0); // the last-error record of an earlier parse may be freed meanwhile
        QVERIFY(blocksLeftBy([&] {
            // The DOM run includes an XPath query over all elements.
            TMSXMLDOMDocument2 dom;
            try {
                dom.loadXML(input);
                (void)dom.selectNodes(QStringLiteral("//*"));
            } catch (const TSAXParseError &) {
            }
        }) <= 0); // the last-error record of an earlier parse may be freed meanwhile
    }

    // Errors the parser can read past (here undeclared prefixes) let it go on; the record
    // keeps the first one, where it was.
    void firstErrorIsRecorded()
    {
        const QByteArray input = "<a>\n  <p:b/>\n<q:c/></a>";
        Recorder recorder;
        TSAXMSXmlReader reader;
        reader.putContentHandler(&recorder);
        // The parse throws although it went on to the end.
        QVERIFY_THROWS_EXCEPTION(TSAXParseError, reader.parse(input));
        // end is the last event and q:c was reported, so reading continued past both errors.
        QCOMPARE(recorder.events.last(), QStringLiteral("end"));
        QVERIFY(recorder.events.contains(QStringLiteral("<q:c")));
        const TErrorInfo *first = reader.getErrorInfo();
        QVERIFY(first);
        QVERIFY2(first->message.contains(QStringLiteral(" p ")), qPrintable(first->message));
        QCOMPARE(first->line, 2);
        QCOMPARE(first->column, 7);
        QVERIFY(first->code != 0);

        TMSXMLDOMDocument2 dom;
        // The DOM records the same first error.
        QVERIFY_THROWS_EXCEPTION(TSAXParseError, dom.loadXML(input));
        QVERIFY(dom.getErrorInfo() && dom.getErrorInfo()->message.contains(QStringLiteral(" p ")));
        QCOMPARE(dom.getErrorInfo()->line, 2);
    }

    void missingFile()
    {
        TSAXMSXmlReader reader;
        // A path that cannot be opened throws TSAXParseError.
        QVERIFY_THROWS_EXCEPTION(
            TSAXParseError, reader.parseURL(QStringLiteral("/nonexistent/a.xml")));
    }

    // What a callback throws reaches the caller, and parsing stops there.
    void handlerExceptionStopsTheParse()
    {
        Recorder recorder;
        recorder.throwAtElement = QStringLiteral("b");
        TSAXMSXmlReader reader;
        reader.putContentHandler(&recorder);
        try {
            reader.parse("<a>\n  <b/><c/></a>");
            QFAIL("no exception");
        } catch (const OrvaError &e) {
            // The handler's OrvaError arrives with its own code, not turned into a TSAXParseError.
            QCOMPARE(e.code(), 99001);
            QVERIFY(e.message().startsWith(QStringLiteral("stop at 2:")));
        }
        // Nothing after the throw is recorded: no <b and no end.
        QCOMPARE(recorder.events, (QStringList { "start", "<a", "text[\n  ]" }));
    }

    void writerLayout_data()
    {
        QTest::addColumn<bool>("indent");
        QTest::addColumn<bool>("omitDeclaration");
        QTest::addColumn<QByteArray>("expected");
        // Indented output: declaration, CR LF, one tab per level; an element holding text or mixed
        // content stays on one line and an empty one is self-closed. Attribute values escape ", &
        // and < and write the newline as &#10;, while text leaves " as it is. The encoding set as
        // UTF-8 is written as utf-8.
        QTest::newRow("indented") << true << false
                                  << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                                "<doc id=\"{1}\" q=\"&quot;a&amp;b&lt;&#10;\">\r\n"
                                                "\t<v>x\"y&lt;Ж</v>\r\n"
                                                "\t<empty/>\r\n"
                                                "\t<mixed>t<i>1</i>u</mixed>\r\n"
                                                "\t<g>\r\n"
                                                "\t\t<h/>\r\n"
                                                "\t</g>\r\n"
                                                "</doc>\r\n");
        // Flat output has no line breaks and no declaration.
        QTest::newRow("flat, no declaration")
            << false << true
            << QByteArray("<doc id=\"{1}\" q=\"&quot;a&amp;b&lt;&#10;\"><v>x\"y&lt;Ж</v><empty/>"
                          "<mixed>t<i>1</i>u</mixed><g><h/></g></doc>");
    }

    void writerLayout()
    {
        QFETCH(bool, indent);
        QFETCH(bool, omitDeclaration);
        QFETCH(QByteArray, expected);
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        TSAXMSXmlWriter writer;
        writer.setEncoding(QStringLiteral("UTF-8"));
        writer.setIndent(indent);
        writer.setOmitXMLDeclaration(omitDeclaration);
        writer.setOutput(&buffer);
        writer.startDocument();
        TSAXAttributes attributes;
        attributes.addAttribute(QStringLiteral("id"), QStringLiteral("{1}"));
        attributes.addAttribute(QStringLiteral("q"), QStringLiteral("\"a&b<\n"));
        writer.startElement(QStringLiteral("doc"), attributes);
        writer.textElement(QStringLiteral("v"), QStringLiteral("x\"y<Ж"));
        // An empty text gives a self-closed element.
        writer.textElement(QStringLiteral("empty"), QString());
        writer.startElement(QStringLiteral("mixed"));
        writer.characters(QStringLiteral("t"));
        writer.textElement(QStringLiteral("i"), QStringLiteral("1"));
        writer.characters(QStringLiteral("u"));
        writer.endElement(QStringLiteral("mixed"));
        writer.startElement(QStringLiteral("g"));
        writer.textElement(QStringLiteral("h"), QString());
        writer.endElement(QStringLiteral("g"));
        writer.endElement(QStringLiteral("doc"));
        writer.endDocument();
        QCOMPARE(buffer.data(), expected);

        // The reader gives back what was written.
        TMSXMLDOMDocument2 dom;
        // Reading back proves the escapes: the attribute keeps its newline and the mixed element's
        // text joins t, 1 and u.
        dom.loadXML(expected);
        QCOMPARE(
            dom.documentElement().getAttribute(QStringLiteral("q")), QStringLiteral("\"a&b<\n"));
        QCOMPARE(dom.selectSingleNode(QStringLiteral("/doc/v")).text(), QStringLiteral("x\"y<Ж"));
        QCOMPARE(dom.selectSingleNode(QStringLiteral("/doc/mixed")).text(), QStringLiteral("t1u"));
    }

    void writerRefusesWhatCannotBeRead()
    {
        TSAXMSXmlWriter writer;
        writer.startDocument();
        // A name starting with a digit is refused.
        QVERIFY_THROWS_EXCEPTION(XMLError, writer.startElement(QStringLiteral("1a")));
        TSAXAttributes bad;
        // An attribute name with a space is refused.
        bad.addAttribute(QStringLiteral("a b"), QStringLiteral("1"));
        QVERIFY_THROWS_EXCEPTION(XMLError, writer.startElement(QStringLiteral("a"), bad));
        // a stays open for the remaining checks.
        writer.startElement(QStringLiteral("a"));
        // Data holding ?> would end the instruction early.
        QVERIFY_THROWS_EXCEPTION(
            XMLError, writer.processingInstruction(QStringLiteral("app"), QStringLiteral("a?>b")));
        // Targets XML and 1 are refused.
        QVERIFY_THROWS_EXCEPTION(
            XMLError, writer.processingInstruction(QStringLiteral("XML"), QString()));
        QVERIFY_THROWS_EXCEPTION(
            XMLError, writer.processingInstruction(QStringLiteral("1"), QString()));
        // A prefix with a space is refused.
        QVERIFY_THROWS_EXCEPTION(
            XMLError, writer.startPrefixMapping(QStringLiteral("p q"), QStringLiteral("urn:x")));
        // Closing b while a is open is refused, and so is ending the document with a still open.
        QVERIFY_THROWS_EXCEPTION(XMLError, writer.endElement(QStringLiteral("b")));
        QVERIFY_THROWS_EXCEPTION(XMLError, writer.endDocument());
        // Setting windows-1251 at this point throws.
        QVERIFY_THROWS_EXCEPTION(XMLError, writer.setEncoding(QStringLiteral("windows-1251")));
    }

    void writerSavesAtomically()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OutDocs.xml"));
        TSAXMSXmlWriter writer;
        // Output goes to a file that only appears at endDocument.
        writer.setOutputFile(path);
        writer.startDocument();
        writer.startElement(QStringLiteral("outdocs"));
        writer.characters(QStringLiteral("a&b"));
        writer.endElement(QStringLiteral("outdocs"));
        QVERIFY(!QFileInfo::exists(path)); // nothing on disk before the document is complete
        writer.endDocument();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Default layout: declaration with utf-8, no indentation, and & escaped in text.
        QCOMPARE(file.readAll(),
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><outdocs>a&amp;b</outdocs>"));
    }

    // A character XML cannot carry is refused, naming the element, instead of being written
    // as something else: what is saved is exactly what the caller handed over.
    void writerRefusesCharactersXmlCannotCarry_data()
    {
        QTest::addColumn<bool>("inAttribute");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // U+0007 in text is refused.
        QTest::newRow("control character in text")
            << false << QStringLiteral("a") + QChar(7) + u'b'
            << "Недопустимый в XML символ U+0007 в тексте элемента \"v\"";
        // A lone low surrogate cannot be written either.
        QTest::newRow("unpaired surrogate in text")
            << false << QString(QChar(0xDC00))
            << "Недопустимый в XML символ U+DC00 в тексте элемента \"v\"";
        // In an attribute the error names both the attribute and the element.
        QTest::newRow("control character in an attribute")
            << true << QString(QChar(0x1F))
            << "Недопустимый в XML символ U+001F в атрибуте \"k\" элемента \"v\"";
    }

    void writerRefusesCharactersXmlCannotCarry()
    {
        QFETCH(bool, inAttribute);
        QFETCH(QString, text);
        QFETCH(QString, error);
        TSAXMSXmlWriter writer;
        writer.startDocument();
        writer.startElement(QStringLiteral("outdocs"));
        try {
            TSAXAttributes attributes;
            if (inAttribute)
                attributes.addAttribute(QStringLiteral("k"), text);
            // With the value in an attribute startElement throws here; with text it succeeds and
            // characters throws, naming v.
            writer.startElement(QStringLiteral("v"), attributes);
            writer.characters(text);
            QFAIL("written");
        } catch (const XMLError &e) {
            QCOMPARE(e.message(), error);
        }
    }

    void dom()
    {
        const QByteArray input = "<?xml version=\"1.0\"?>\n<spr name=\"s\">\n  <!-- c -->\n"
                                 "  <row code=\"1\" name=\"one\"/>\n  text\n"
                                 "  <row code=\"2\"><name>two</name></row>\n"
                                 "  <operation id=\"op\"/>\n</spr>";
        TMSXMLDOMDocument2 dom;
        dom.loadXML(input);
        const TMSXMLDOMNode root = dom.documentElement();
        QCOMPARE(root.nodeName(), QStringLiteral("spr"));
        // The comment and the text between elements do not count.
        QCOMPARE(root.childElementCount(), 3);
        const QList<TMSXMLDOMNode> children = root.childElements();
        QCOMPARE(children.size(), 3);
        // Attributes come in document order.
        QCOMPARE(children.at(0).attributes(),
            (QList<QPair<QString, QString>> { { "code", "1" }, { "name", "one" } }));
        QCOMPARE(children.at(0).lineNumber(), 4);
        QVERIFY(children.at(1).hasAttribute(QStringLiteral("code")));
        QVERIFY(!children.at(1).hasAttribute(QStringLiteral("name")));
        QCOMPARE(
            children.at(1).firstChildElement(QStringLiteral("name")).text(), QStringLiteral("two"));
        QCOMPARE(root.firstChildElement(QStringLiteral("operation")), children.at(2));
        QCOMPARE(children.at(0).nextSiblingElement(), children.at(1));
        QCOMPARE(children.at(0).parentNode(), root);
        // The document element has no parent node to return.
        QVERIFY(root.parentNode().isNull());

        // The relative path reaches an attribute node, whose text is its value.
        QCOMPARE(
            root.selectSingleNode(QStringLiteral("operation/@id")).text(), QStringLiteral("op"));
        // code='2' compares a child element named code, which no element has; @code matches the
        // second row.
        QCOMPARE(dom.selectNodes(QStringLiteral("//*[code='2']")).size(), 0);
        QCOMPARE(dom.selectNodes(QStringLiteral("//*[@code='2']")).size(), 1);
        // The child element name with text two selects the second row.
        QCOMPARE(dom.selectNodes(QStringLiteral("//*[name='two']")).first(), children.at(1));
        QVERIFY(dom.selectSingleNode(QStringLiteral("/spr/none")).isNull());
        // A missing node is null and its text empty.
        QVERIFY(dom.selectSingleNode(QStringLiteral("/none")).text().isEmpty());
        // Malformed XPath throws XMLError.
        QVERIFY_THROWS_EXCEPTION(XMLError, dom.selectNodes(QStringLiteral("//*[")));
    }

    // Attributes and children are found by their whole qualified name: prefixes, names that
    // only begin alike, and names beyond ASCII.
    void domNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("child");
        QTest::newRow("plain") << "a" << "2" << true;
        QTest::newRow("prefixed") << "p:a" << "1" << true;
        // p is only a prefix, neither an attribute nor a child.
        QTest::newRow("prefix alone") << "p" << "" << false;
        QTest::newRow("prefix and colon") << "p:" << "" << false;
        // ab is an attribute only; there is no child element ab.
        QTest::newRow("longer name") << "ab" << "4" << false;
        // a: matches nothing, although p:a ends with a and a: begins with it.
        QTest::newRow("shorter name") << "a:" << "" << false;
        QTest::newRow("beyond ASCII") << "ключ" << "3" << true;
        QTest::newRow("beyond ASCII, other") << "ключи" << "" << false;
    }
    void domNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, attribute);
        QFETCH(bool, child);
        TMSXMLDOMDocument2 dom;
        // Attributes p:a=1, a=2, ключ=3 and ab=4; children a, p:a and ключ.
        dom.loadXML(QByteArray("<r xmlns:p=\"urn:x\" p:a=\"1\" a=\"2\" ") + "ключ=\"3\" ab=\"4\">"
            + "<a/><p:a/><ключ/></r>");
        const TMSXMLDOMNode root = dom.documentElement();
        // A missing attribute reads as an empty string, and hasAttribute is false for it.
        QCOMPARE(root.getAttribute(name), attribute);
        QCOMPARE(root.hasAttribute(name), !attribute.isEmpty());
        QCOMPARE(!root.firstChildElement(name).isNull(), child);
    }
};

ORVA_REGISTER_TEST(TestXmlSax)
#include "tst_xmlsax.moc"
