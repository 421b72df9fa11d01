/*
 * Runs XMLDocument through table-driven Qt tests: each _data slot fills rows that the slot of the
 * same name reads back with QFETCH, loads the bytes and compares either the tree printed by
 * dumpXml or the exact XMLError message with its line and column. Other slots check how the text
 * encoding is chosen, the nesting limit, more children than 16 bits can count, refusal of a second
 * load, size caps on files and streams, and that a failed file load leaves the file unchanged and
 * the document without a root. The class is handed to ORVA_REGISTER_TEST at the end.
 */
#include "foundation/xml/xmldocument.h"

#include "testregistry.h"
#include "xmltestdump.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using orva::test::dumpXml;
using orva::test::readXmlFixture;

class TestXmlParse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row: the input bytes and either the tree read or the exact error message.
    void parse_data()
    {
        // The tree and error columns exclude each other: a row fills one and leaves the other
        // empty, and parse() reads an empty error as a row that must load.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("error");

        // ok rows leave the error empty, so parse() demands a successful load and compares the
        // dump.
        auto ok = [](const char *name, const QByteArray &input, const QString &tree) {
            QTest::newRow(name) << input << tree << QString();
        };
        // bad rows leave the tree empty; only the message, with its line and column, is checked.
        auto bad = [](const char *name, const QByteArray &input, const QString &error) {
            QTest::newRow(name) << input << QString() << error;
        };

        // A repeated attribute is not an error: the later value replaces the earlier one, so the
        // dump shows a single x with value 2.
        ok("attribute given twice keeps the last", "<a x=\"1\" x=\"2\"/>", "a[x=2]");
        ok("attributes in order, both quotes", "<a b='1' a=\"it's\" c='say \"hi\"'/>",
            "a[b=1;a=it's;c=say \"hi\"]");
        // Blank text before the first child is dropped instead of becoming a value, since the dump
        // shows no braces.
        ok("text before a child is allowed", "<a>  text  <b/></a>", "a(b)");
        // Non-blank text after a child breaks the structure; column 8 is the t right after <b/>.
        bad("text after a child", "<a><b/>text</a>",
            "Нарушена структура документа! строка=1 позиция=8");
        // Spaces, tabs, CR and LF go at both ends, while the double space inside is kept.
        ok("value trimmed", "<a>\r\n  some  text \t\r\n</a>", "a{some  text}");
        // An entity the reader does not know becomes one ? instead of failing the parse.
        ok("unknown entity gives ?", "<a>&nbsp;</a>", "a{?}");
        ok("the five entities", "<a v=\"&lt;&gt;&amp;&quot;&apos;\">&lt;&gt;&amp;&quot;&apos;</a>",
            "a[v=<>&\"']{<>&\"'}");
        ok("decimal and hex references", "<a v=\"&#1040;\">&#1040;&#x416;&#39;&#34;</a>",
            "a[v=А]{АЖ'\"}");
        // A code point above U+FFFF is stored as a surrogate pair in the QString value.
        ok("reference outside the BMP", "<a>&#x1F600;</a>", QStringLiteral("a{\U0001F600}"));
        // References to characters XML forbids become ?, one per reference, here three.
        ok("reference to a forbidden character gives ?", "<a>&#0;&#x1;&#xFFFE;</a>", "a{???}");
        // Malformed numeric references each turn into ? without an error: four references, four
        // marks.
        ok("reference with a sign or prefix gives ?", "<a>&#-65;&#x0x41;&#x;&#;</a>", "a{????}");
        // The leading blank is trimmed but the space produced by &#32; stays, so trimming acts on
        // the raw text and not on characters that come from references.
        ok("trailing blank from a reference is kept", "<a> x&#32;</a>", "a{x }");
        // An & with no ; before the next < fails at the ampersand, column 6, instead of reading
        // <b/> as part of an entity name.
        bad("stray ampersand cannot swallow markup", "<a>AT&T <b/></a>",
            "Нарушена структура атрибута! строка=1 позиция=6");
        // Entity names have a length limit; this one is refused at its &, column 4.
        bad("overlong entity name", "<a>&aaaaaaaaaaaaaaaaaaaaaa;</a>",
            "Нарушена структура атрибута! строка=1 позиция=4");
        // Input that ends before the ; also fails at the &.
        bad("entity cut by the end", "<a>&amp", "Нарушена структура атрибута! строка=1 позиция=4");
        // A mismatched closing tag of the top element names its parent, called root, and points at
        // the closing name, column 6.
        bad("closing name differs", "<a></b>", "Нарушена структура  узла root строка=1 позиция=6");
        bad("closing name of a child differs", "<a>\n<b></c></a>",
            "Нарушена структура  узла a строка=2 позиция=6");
        // A colon in an element name is refused at the colon, column 3; the next row does the same
        // for an attribute at column 5.
        bad("namespace prefix", "<x:a/>", "Нарушена структура документа! строка=1 позиция=3");
        bad("namespace prefix on an attribute", "<a x:y=\"1\"/>",
            "Нарушена структура документа! строка=1 позиция=5");
        // A digit cannot start a name; for the top element the document message is used, at column
        // 2.
        bad("name starts with a digit", "<1a/>",
            "Нарушена структура документа! строка=1 позиция=2");
        // For a child name the message names the parent a; column 5 is the %.
        bad("child name starts with a punctuation mark", "<a><%/></a>",
            "Нарушена структура узла a строка=1 позиция=5");
        // Letters beyond ASCII are valid in names and values.
        ok("Cyrillic names", "<Документ Имя=\"Иван\"><Строка/></Документ>",
            "Документ[Имя=Иван](Строка)");
        // - and . are accepted as first characters of a name, though XML itself does not allow
        // them there.
        ok("names of older files may start with - or .", "<-a><.b/></-a>", "-a(.b)");
        bad("nothing", "", "Не обнаружено начало документа строка=1 позиция=1");
        bad("text only", "hello\nworld", "Не обнаружено начало документа строка=2 позиция=6");
        bad("declaration only", "<?xml version=\"1.0\"?>\r\n",
            "Не обнаружено начало документа строка=2 позиция=1");
        // Input cut short fails one column past its last character: "<a>text" has seven, so column
        // 8.
        bad("cut inside the text", "<a>text", "Нарушена структура документа! строка=1 позиция=8");
        bad("cut inside children", "<a><b/>", "Нарушена структура документа! строка=1 позиция=8");
        bad("cut inside a start tag", "<a x=\"1\"",
            "Нарушена структура документа! строка=1 позиция=9");
        // A < inside a quoted value is refused at the <, column 8, while > in the next row is
        // accepted.
        bad("less-than in an attribute", "<a x=\"1<2\"/>",
            "Нарушена структура документа! строка=1 позиция=8");
        ok("greater-than in an attribute", "<a x=\"2>1\"/>", "a[x=2>1]");
        // An unquoted value fails at its first character, column 6.
        bad("attribute without quotes", "<a x=1/>",
            "Нарушена структура документа! строка=1 позиция=6");
        // Column 10 is the ?, which is neither a name, / nor >.
        bad("junk in a start tag", "<a x=\"1\" ?>",
            "Нарушена структура документа! строка=1 позиция=10");
        // Comments are skipped wherever they stand, even right before a closing tag.
        ok("comment before a closing tag", "<a><b/><!-- c --></a>", "a(b)");
        // A > inside a comment does not end it; only --> does.
        ok("comment holding >", "<a><!-- a > b --><b/></a>", "a(b)");
        // A comment inside text joins the two parts into one value, xz.
        ok("comment inside text", "<a>x<!-- y -->z</a>", "a{xz}");
        // The <x> inside a prolog comment is not taken as the root, and processing instructions
        // there are skipped.
        ok("comment and instruction in the prolog",
            "<?xml version=\"1.0\"?>\n<!-- <x> -->\n<?app data?>\n<a/>", "a");
        // The internal subset is skipped, quoted > and the ] inside its comment included; the
        // entity declared there is not used, so &e; still gives ?.
        ok("doctype with an internal subset",
            "<!DOCTYPE a [<!ENTITY e \"x>\"> <!-- ] > -->]>\n<a>&e;</a>", "a{?}");
        ok("instruction among children", "<a><?pi x?><b/><?pi y?></a>", "a(b)");
        // CDATA content is taken verbatim: neither < nor & is decoded, and its trailing blank is
        // not trimmed.
        ok("CDATA read as it is", "<a><![CDATA[<b> & ]]></a>", "a{<b> & }");
        // CDATA after a child is refused like text, at the < that opens it, column 8.
        bad("CDATA after a child", "<a><b/><![CDATA[x]]></a>",
            "Нарушена структура документа! строка=1 позиция=8");
        // An unterminated comment is reported where it opens, column 4.
        bad("unterminated comment", "<a><!-- x </a>",
            "Нарушена структура документа! строка=1 позиция=4");
        // Reading stops once the root closes, so bytes after it are never checked.
        ok("anything after the root is ignored", "<a/><b>junk", "a");
        // Blanks are allowed after <, around =, and between / and >.
        ok("blanks inside tags", "< a  x = \"1\" / >", "a[x=1]");
        // Control bytes such as \x06 stay in the value as they are.
        ok("control characters of old files are read", "<a>it\x06s</a>", "a{it\x06s}");
        // Places of errors after values whose line breaks or references the reader has passed.
        bad("error lines after values ending in line breaks",
            "<a>\n<b>x\n</b>\n<c k=\"v\"\n>y \n</c>\n</d>",
            "Нарушена структура  узла root строка=7 позиция=3");
        // Columns follow the raw input, not the decoded values: the text up to <d> is 61
        // characters with each reference counted in full, so the cut is reported at column 62.
        bad("error column after values with references",
            "<a k=\"x&amp;y\" j=\"1\"><b>p&amp;q</b><c>r&lt;s<!-- z --></c><d>",
            "Нарушена структура документа! строка=1 позиция=62");
        bad("error place after values of both kinds",
            "<a><b>\n  x\n</b><c k=\"1&amp;2\">t</c>\n  <d>&amp;</d> <",
            "Нарушена структура документа! строка=4 позиция=17");
    }

    // Values are strings like any other: terminated, unchanged by edits of a copy, and valid
    // after the document is gone.
    void valuesStandOnTheirOwn()
    {
        // Values are copied out while the document lives and compared after the inner scope has
        // destroyed it.
        QStringList values;
        {
            XMLDocument document;
            // Covers a plain value, one with a reference, CDATA followed by text, and a value of
            // blanks only.
            document.LoadFromBuffer("<a k=\"plain\" e=\"x&amp;y\"><b>run\n</b><c>p&lt;q</c>"
                                    "<d><![CDATA[cd]]>ata</d><e>  \n</e></a>");
            const XMLNode *root = document.Root();
            for (const XMLAttribute &attribute : root->Attributes())
                values << attribute.value;
            for (const XMLNode *child : root->Children())
                values << child->GetValue();
            // Writing into a copy of a value must not reach the node: the check below still reads
            // run.
            QString copy = root->Child(0)->GetValue();
            copy[0] = u'R';
            copy += u'!';
            // The trailing \n of run\n has been trimmed.
            QCOMPARE(root->Child(0)->GetValue(), QStringLiteral("run"));
            QCOMPARE(root->GetAttribute(QStringLiteral("k")), QStringLiteral("plain"));
        }
        // References are decoded, the CDATA cd and the text ata join into cdata, and the
        // blank-only e gives an empty string.
        QCOMPARE(values,
            QStringList({ "plain", "x&y", "run", "p<q", "cdata", "" }));
        // Reading one element past size() checks that each value ends with a zero.
        for (const QString &value : std::as_const(values))
            QCOMPARE(value.utf16()[value.size()], ushort(0));
    }

    void parse()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, tree);
        QFETCH(QString, error);
        XMLDocument document;
        try {
            document.LoadFromBuffer(input);
        } catch (const XMLError &e) {
            // The message carries the place as well, so each bad row pins both wording and
            // position.
            QCOMPARE(e.message(), error);
            // Lines and columns are counted from 1.
            QVERIFY(e.place().line > 0 && e.place().column > 0);
            return;
        }
        // Reaching here while an error was expected fails the row.
        QVERIFY2(error.isEmpty(), qPrintable("no error, expected " + error));
        QCOMPARE(dumpXml(document.Root()), tree);
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("tree");

        // Without a declaration or byte order mark the bytes are read as UTF-8.
        QTest::newRow("no declaration is UTF-8") << QByteArray("<a>Қазақ</a>") << "a{Қазақ}";
        // The byte order mark is consumed and does not reach the value.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF<a>Ж</a>") << "a{Ж}";
        QTest::newRow("declared windows-1251")
            << readXmlFixture(QStringLiteral("declared-cp1251.xml"))
            << "spr[name=Справочник](row[code=01]{Алматы})";
        // The encoding name matches regardless of case and may stand in single quotes.
        QTest::newRow("declared, upper case, single quotes")
            << QByteArray("<?xml version='1.0' encoding='WINDOWS-1251'?><a>\xC0\xE1</a>")
            << "a{Аб}";
        QTest::newRow("declared UTF-8")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Ж</a>") << "a{Ж}";
        QTest::newRow("declared ISO-8859-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>") << "a{é}";
        // A UTF-16 byte order mark picks the encoding without any declaration.
        QTest::newRow("UTF-16 with byte order mark") << QByteArray::fromHex("fffe"
                                                                            "3c00"
                                                                            "6100"
                                                                            "3e00"
                                                                            "1604"
                                                                            "3c00"
                                                                            "2f00"
                                                                            "6100"
                                                                            "3e00")
                                                     << "a{Ж}";
        // Malformed UTF-8 is replaced with U+FFFD instead of failing the load: two marks for the
        // first bad pair and one for the cut sequence at the end.
        QTest::newRow("malformed UTF-8 becomes U+FFFD")
            << QByteArray("<a>x\xC0\xAFy\xE2\x82</a>") << QStringLiteral("a{x\uFFFD\uFFFDy\uFFFD}");
    }

    void encodings()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, tree);
        XMLDocument document;
        // No try block here: any exception fails the row.
        document.LoadFromBuffer(input);
        QCOMPARE(dumpXml(document.Root()), tree);
    }

    void unknownEncodingFails()
    {
        XMLDocument document;
        try {
            // Column 31 is the first character of x-nonsense: <?xml, the version pair and
            // encoding=" fill the 30 columns before it.
            document.LoadFromBuffer("<?xml version=\"1.0\" encoding=\"x-nonsense\"?><a/>");
            QFAIL("no error");
        } catch (const XMLError &e) {
            QCOMPARE(e.message(),
                QStringLiteral("Неизвестная кодировка документа \"x-nonsense\" строка=1 "
                               "позиция=31"));
        }
    }

    void depthLimit_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        // Exactly kMaxDepth levels load and one more is refused; 100000 must fail early instead of
        // exhausting the stack.
        QTest::newRow("at the limit") << XMLParser::kMaxDepth << true;
        QTest::newRow("one past the limit") << XMLParser::kMaxDepth + 1 << false;
        QTest::newRow("100000 deep") << 100000 << false;
    }

    // Deep nesting is a clean error, not a stack overflow.
    void depthLimit()
    {
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        const QByteArray input
            = QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
        XMLDocument document;
        try {
            document.LoadFromBuffer(input);
        } catch (const XMLError &e) {
            QVERIFY(!accepted);
            // text() holds the message without the line and column that message() adds in the
            // other tests.
            QCOMPARE(e.text(),
                QStringLiteral(
                    "Нарушена структура документа! (превышена глубина вложенности 512)"));
            // Each <a> takes three columns, so the first tag past the limit starts at
            // 3·kMaxDepth+1 and its name one further; with the 512 levels the message names, that
            // is column 1538.
            QCOMPARE(e.place().column, qint64(XMLParser::kMaxDepth) * 3 + 2);
            return;
        }
        QVERIFY(accepted);
        int levels = 0;
        // Walking first children from the root counts one level per <a>.
        for (XMLNode *node = document.Root(); node; node = node->FirstChild())
            ++levels;
        QCOMPARE(levels, depth);
    }

    // More children than a 16-bit index can count are walked correctly.
    void manyChildren()
    {
        // 70000 is above 65535, the largest value 16 bits hold.
        const int count = 70000;
        QByteArray input = "<list>";
        for (int i = 0; i < count; ++i)
            input += "<i n=\"" + QByteArray::number(i) + "\"/>";
        input += "</list>";
        XMLDocument document;
        document.LoadFromBuffer(input);
        QCOMPARE(document.Root()->ChildCount(), size_t(count));
        int seen = 0;
        // Siblings are followed one by one and each n must equal its position, so none is lost or
        // reordered.
        for (XMLNode *child = document.Root()->FirstChild(); child; child = child->NextSibling()) {
            if (child->GetAttribute(QStringLiteral("n")).toInt() != seen)
                QFAIL(qPrintable(QStringLiteral("child %1 out of order").arg(seen)));
            ++seen;
        }
        QCOMPARE(seen, count);
        // The last child's Index() must be 69999, not a value wrapped at 16 bits.
        QCOMPARE(document.Root()->Child(count - 1)->Index(), size_t(count - 1));
    }

    void loadTwiceFails()
    {
        XMLDocument document;
        document.LoadFromBuffer("<a/>");
        try {
            // A second load on a loaded document throws.
            document.LoadFromBuffer("<b/>");
            QFAIL("no error");
        } catch (const XMLError &e) {
            QCOMPARE(e.message(), QStringLiteral("Документ уже загружен!"));
        }
        // The first tree is kept after the refused load.
        QCOMPARE(document.Root()->GetName(), QStringLiteral("a"));
    }

    void loadFromStreamStartsAtTheBeginning()
    {
        QByteArray bytes("<a>1</a>");
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // The read position is moved into the text; the full tree shows the stream is still read
        // from offset 0.
        buffer.seek(4);
        XMLDocument document;
        document.LoadFromStream(buffer);
        QCOMPARE(dumpXml(document.Root()), QStringLiteral("a{1}"));
    }

    // Files above the cap are refused before they are read, naming the file and the limit; a
    // caller may allow more. -1 as the cap means the default.
    void sizeCap_data()
    {
        QTest::addColumn<QString>("path"); // empty: a file of `size` bytes is made
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QString>("error"); // the start of the message; empty: loads
        const qint64 small = 1000;
        // The cap is inclusive: 1000 bytes load under a cap of 1000.
        QTest::newRow("at the cap") << QString() << small << small << QString();
        QTest::newRow("one byte over")
            << QString() << small + 1 << small
            << "Файл \"%1\" слишком велик: допускается не более 1000 байт";
        // A cap of -1 makes sizeCap() call the overload without a cap, which uses kDefaultMaxSize;
        // the file is one byte bigger.
        QTest::newRow("over the default cap")
            << QString() << XMLDocument::kDefaultMaxSize + 1 << qint64(-1)
            << "Файл \"%1\" слишком велик: допускается не "
               "более 67108864 байт";
        // A caller may raise the cap, so the 1001-byte file loads.
        QTest::newRow("a larger cap allowed by the caller")
            << QString() << small + 1 << small + 1 << QString();
        // Refused before a byte is read: a device is no file.
        QTest::newRow("a device without an end")
            << QStringLiteral("/dev/zero") << qint64(0) << small
            << "Не удалось прочитать файл \"%1\": это устройство";
    }

    void sizeCap()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(qint64, cap);
        QFETCH(QString, error);
        QTemporaryDir dir;
        if (path.isEmpty()) {
            path = dir.filePath(QStringLiteral("spr.xml"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A document padded with blanks, or for the large rows a sparse file of zeros.
            if (size <= 1001) {
                QByteArray bytes = "<a>1</a>";
                bytes += QByteArray(size - bytes.size(), ' ');
                QVERIFY(file.write(bytes) == size);
            } else {
                // resize grows the empty file with zeros instead of writing them.
                QVERIFY(file.resize(size));
            }
        }
        XMLDocument document;
        try {
            if (cap < 0)
                document.LoadFromFile(path);
            else
                document.LoadFromFile(path, cap);
            QVERIFY2(error.isEmpty(), "loaded");
            QCOMPARE(dumpXml(document.Root()), QStringLiteral("a{1}"));
        } catch (const XMLError &e) {
            QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
            // Messages holding %1 get the path filled in, and only the start of the message is
            // compared.
            QVERIFY2(e.message().startsWith(error.contains(u'%') ? error.arg(path) : error),
                qPrintable(e.message()));
        }
    }

    void streamSizeCap()
    {
        // Eight bytes of document and 100 blanks make 108.
        QByteArray bytes = "<a>1</a>" + QByteArray(100, ' ');
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        XMLDocument document;
        try {
            // A cap below the size is refused, naming both the cap and the actual 108 bytes.
            document.LoadFromStream(buffer, 100);
            QFAIL("loaded");
        } catch (const XMLError &e) {
            QCOMPARE(e.message(),
                QStringLiteral(
                    "XML-документ слишком велик: допускается не более 100 байт (в нём 108)"));
        }
        // The same buffer loads again without a seek, since stream loading starts at the beginning
        // and a failed load does not count as loaded; a cap equal to the size is accepted.
        document.LoadFromStream(buffer, 108);
        QCOMPARE(dumpXml(document.Root()), QStringLiteral("a{1}"));
    }

    // A malformed file: the error names the file, the line and the column, and the file is
    // left exactly as it was.
    void malformedFileNamesFileLineAndColumn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profile.xml"));
        QVERIFY(QFile::copy(QStringLiteral(ORVA_TEST_FIXTURES "/xml/malformed-closing.xml"), path));
        const QByteArray before = readXmlFixture(QStringLiteral("malformed-closing.xml"));
        // The time is kept to show the file is not written back.
        const QDateTime modified = QFileInfo(path).lastModified();

        XMLDocument document;
        try {
            document.LoadFromFile(path);
            QFAIL("no error");
        } catch (const XMLError &e) {
            QCOMPARE(e.place().line, 4);
            QCOMPARE(e.place().column, 7);
            QCOMPARE(e.place().file, path);
            QCOMPARE(e.message(),
                QStringLiteral("Нарушена структура  узла profile строка=4 "
                               "позиция=7 файл=")
                    + path);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        // No backup or temporary file appears beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("profile.xml") });
        // A failed load leaves the document without a root.
        QVERIFY(!document.Root());
    }

    void missingFileNamesTheFile()
    {
        XMLDocument document;
        try {
            document.LoadFromFile(QStringLiteral("/nonexistent/folder/docs.xml"));
            QFAIL("no error");
        } catch (const XMLError &e) {
            // Only the path in the message is checked; the rest of the wording is free.
            QVERIFY(e.message().contains(QStringLiteral("/nonexistent/folder/docs.xml")));
        }
    }
};

ORVA_REGISTER_TEST(TestXmlParse)
#include "tst_xmlparse.moc"
