#include "foundation/atomicsave.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/xmlerror.h"

#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace orva;

namespace {

// name[attr=value;...]{text}(child,child...) of the element tree; text only where an element
// has no element children.
QString dump(const TMSXMLDOMNode &node)
{
    QString out = node.nodeName();
    const auto attributes = node.attributes();
    if (!attributes.isEmpty()) {
        QStringList parts;
        for (const auto &[name, value] : attributes)
            parts << name + u'=' + value;
        out += u'[' + parts.join(u';') + u']';
    }
    const QList<TMSXMLDOMNode> children = node.childElements();
    if (!children.isEmpty()) {
        QStringList parts;
        for (const TMSXMLDOMNode &child : children)
            parts << dump(child);
        out += u'(' + parts.join(u',') + u')';
    } else if (!node.text().isEmpty()) {
        out += u'{' + node.text() + u'}';
    }
    return out;
}

template <typename Call> QString errorOf(Call call)
{
    try {
        call();
    } catch (const XMLError &e) {
        return e.message();
    }
    return QString();
}

// The export document of a confirmation, built as its writer builds it.
void buildHeadInfo(TMSXMLDOMDocument2 &doc)
{
    const TMSXMLDOMNode head = doc.documentElement().appendChildElement(QStringLiteral("headinfo"));
    head.setAttribute(QStringLiteral("id"), QStringLiteral("{0A}"));
    head.setAttribute(QStringLiteral("vkrtid"), QStringLiteral("7"));
    head.appendChildElement(QStringLiteral("rnn")).setText(QStringLiteral("600100000017"));
    head.appendChildElement(QStringLiteral("name")).setText(QStringLiteral("ТОО «Қазына»"));
    head.appendChildElement(QStringLiteral("vkrtconfirm"));
}

} // namespace

class TestDomEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A document built from a root name or from "<document/>", edited, serialised with and
    // without the declaration, loads again as the same tree.
    void buildEditSerialiseReload_data()
    {
        QTest::addColumn<bool>("fromText");
        QTest::addColumn<bool>("declaration");
        QTest::addColumn<bool>("indent");
        QTest::newRow("root name, declaration") << false << true << false;
        QTest::newRow("root name, no declaration") << false << false << false;
        QTest::newRow("<document/>, declaration, indented") << true << true << true;
        QTest::newRow("<document/>, no declaration, indented") << true << false << true;
    }

    void buildEditSerialiseReload()
    {
        QFETCH(bool, fromText);
        QFETCH(bool, declaration);
        QFETCH(bool, indent);
        TMSXMLDOMDocument2 doc;
        if (fromText)
            doc.loadXML("<document/>");
        else
            doc.createNew(QStringLiteral("document"));
        buildHeadInfo(doc);
        const TMSXMLDOMNode root = doc.documentElement();
        const TMSXMLDOMNode head = root.firstChildElement();
        // Replacing keeps the attribute's place; removing and adding moves it to the end.
        head.setAttribute(QStringLiteral("id"), QStringLiteral("{0B}"));
        head.setAttribute(QStringLiteral("x"), QStringLiteral("1"));
        QVERIFY(head.removeAttribute(QStringLiteral("vkrtid")));
        QVERIFY(!head.removeAttribute(QStringLiteral("vkrtid")));
        // Inserting, moving and removing children.
        const TMSXMLDOMNode code = doc.createElement(QStringLiteral("code"));
        code.setText(QStringLiteral("d101.06.5"));
        head.insertChild(1, code);
        const TMSXMLDOMNode name = head.firstChildElement(QStringLiteral("name"));
        head.insertBefore(name, head.firstChildElement()); // moved to the front
        const TMSXMLDOMNode confirm = head.firstChildElement(QStringLiteral("vkrtconfirm"));
        QVERIFY(head.removeChild(confirm));
        root.appendChild(confirm); // taken out, then put back elsewhere
        const QString expected = QStringLiteral("document(headinfo[id={0B};x=1](name{ТОО «Қазына»},"
                                                "rnn{600100000017},code{d101.06.5}),vkrtconfirm)");
        QCOMPARE(dump(root), expected);

        const QByteArray bytes = doc.xml(declaration, indent);
        QCOMPARE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), declaration);
        QVERIFY(bytes.startsWith(declaration ? "<?xml" : "<document>"));
        TMSXMLDOMDocument2 again;
        again.loadXML(bytes);
        QCOMPARE(dump(again.documentElement()), expected);
        QCOMPARE(again.xml(declaration, indent), bytes);
    }

    // Markup characters in values are escaped by the writer and read back as they were;
    // characters XML cannot carry become U+FFFD, so the file always loads.
    void valuesAreEscaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("markup") << QStringLiteral("<a href=\"x\">&amp; 'b'</a>")
                                << QStringLiteral("<a href=\"x\">&amp; 'b'</a>");
        QTest::newRow("CDATA end") << QStringLiteral("]]>") << QStringLiteral("]]>");
        QTest::newRow("tab, line breaks")
            << QStringLiteral("a\tb\nc\r\nd") << QStringLiteral("a\tb\nc\r\nd");
        QTest::newRow("control characters")
            << QStringLiteral("a\x01" "b\x1f" "c") << QStringLiteral("a\uFFFDb\uFFFDc");
        QTest::newRow("U+FFFF") << QStringLiteral("x\uFFFF") << QStringLiteral("x\uFFFD");
        QTest::newRow("lone surrogate")
            << QString(QChar(0xD800)) + u'z' << QStringLiteral("\uFFFDz");
        QTest::newRow("pair kept") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    }

    void valuesAreEscaped()
    {
        QFETCH(QString, value);
        QFETCH(QString, readBack);
        TMSXMLDOMDocument2 doc;
        doc.createNew(QStringLiteral("r"));
        const TMSXMLDOMNode root = doc.documentElement();
        root.setAttribute(QStringLiteral("v"), value);
        root.appendChildElement(QStringLiteral("t")).setText(value);

        TMSXMLDOMDocument2 again;
        again.loadXML(doc.xml(false));
        QCOMPARE(again.documentElement().getAttribute(QStringLiteral("v")), readBack);
        QCOMPARE(again.documentElement().firstChildElement().text(), readBack);
    }

    void invalidEditsFail()
    {
        TMSXMLDOMDocument2 doc;
        doc.createNew(QStringLiteral("r"));
        const TMSXMLDOMNode root = doc.documentElement();
        const TMSXMLDOMNode child = root.appendChildElement(QStringLiteral("c"));
        const TMSXMLDOMNode grandChild = child.appendChildElement(QStringLiteral("g"));
        QCOMPARE(errorOf([&] { root.appendChildElement(QStringLiteral("1a")); }),
            QStringLiteral("Не корректное имя узла!"));
        QCOMPARE(errorOf([&] { root.setAttribute(QStringLiteral("a b"), {}); }),
            QStringLiteral("Не корректное имя атрибута!"));
        QVERIFY(errorOf([&] { child.setText(QStringLiteral("x")); })
                    .startsWith(QStringLiteral("Нельзя присвоить значение узлу")));
        QVERIFY(!errorOf([&] { grandChild.appendChild(child); }).isEmpty());
        QVERIFY(!errorOf([&] { child.appendChild(child); }).isEmpty());
        TMSXMLDOMDocument2 other;
        other.createNew(QStringLiteral("o"));
        QVERIFY(!errorOf([&] { other.documentElement().appendChild(child); }).isEmpty());
        QVERIFY(!root.removeChild(grandChild)); // not its child
        // Nothing of the failed edits shows.
        QCOMPARE(dump(root), QStringLiteral("r(c(g))"));
        // Detached nodes that are never put back are freed with the document (the sanitizer
        // build checks that).
        QVERIFY(child.removeChild(grandChild));
        doc.createElement(QStringLiteral("never-inserted")).appendChildElement(QStringLiteral("x"));
        QCOMPARE(dump(root), QStringLiteral("r(c)"));
    }

    // A loaded file keeps its hardening and its text when edited.
    void editLoadedFile()
    {
        TMSXMLDOMDocument2 doc;
        doc.loadXML("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a k=\"\xc0\">\n"
                    "  <b>1</b>\n</a>");
        const TMSXMLDOMNode root = doc.documentElement();
        root.firstChildElement().setText(QStringLiteral("2"));
        root.setAttribute(QStringLiteral("k2"), QStringLiteral("Ә"));
        const QByteArray bytes = doc.xml(true);
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        TMSXMLDOMDocument2 again;
        again.loadXML(bytes);
        QCOMPARE(dump(again.documentElement()), QStringLiteral("a[k=А;k2=Ә](b{2})"));
        QVERIFY_THROWS_EXCEPTION(TSAXParseError,
            doc.loadXML("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"));
    }

    void saveReplacesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.xml"));
        TMSXMLDOMDocument2 doc;
        doc.createNew(QStringLiteral("document"));
        buildHeadInfo(doc);
        doc.save(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), doc.xml(true));
        QVERIFY_THROWS_EXCEPTION(
            FileError, doc.save(dir.filePath(QStringLiteral("missing/export.xml"))));
    }

    // A save that fails at any step leaves the old file byte for byte and no stray file.
    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("write") << int(SaveStep::Write);
        QTest::newRow("fsync") << int(SaveStep::Sync);
        QTest::newRow("rename") << int(SaveStep::Rename);
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(int, step);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.xml"));
        TMSXMLDOMDocument2 doc;
        doc.createNew(QStringLiteral("document"));
        doc.save(path);
        const QByteArray old = doc.xml(true);
        buildHeadInfo(doc);
        injectSaveFault(SaveStep(step), QStringLiteral("export.xml"), ENOSPC);
        QVERIFY_THROWS_EXCEPTION(FileError, doc.save(path));
        clearSaveFaults();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("export.xml") });
    }
};

ORVA_REGISTER_TEST(TestDomEdit)
#include "tst_domedit.moc"
