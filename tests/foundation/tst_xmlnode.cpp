/*
 * Tests for XMLNode and XMLDocument cover names, values, attributes, child-list edits,
 * reparenting, cloning, root ownership and UTF-8 conversion. Trees are built in code with list,
 * compared as text through dumpXml, and checked after each edit with linksConsistent. That helper
 * requires each child's parent, index, Child(i) and NextSibling to agree. Refusals are caught by
 * errorOf and compared by their XMLError message, so an operation that must fail has to throw
 * rather than return. Several tests save a tree and load it again, which ties the writer to the
 * reader.
 */
#include "foundation/xml/xmldocument.h"

#include "testregistry.h"
#include "xmltestdump.h"

#include <QRandomGenerator>
#include <QTest>

using namespace orva;
using orva::test::dumpXml;

namespace {

// Parent, index and sibling links agree with the child list.
bool linksConsistent(const XMLNode *node)
{
    // Counts children while walking them. Each child must point back to node, report its own
    // position and be what Child returns there. Its NextSibling must match Child one further on,
    // which for the last child is Child one past the end.
    size_t expected = 0;
    for (const XMLNode *child : node->Children()) {
        if (child->Parent() != node || child->Index() != expected)
            return false;
        if (node->Child(expected) != child)
            return false;
        if (child->NextSibling() != node->Child(expected + 1))
            return false;
        ++expected;
    }
    // The walk must also have covered exactly ChildCount children.
    return expected == node->ChildCount();
}

// Builds a free root named r with one empty child per name, in order; with no names the root is
// empty.
std::unique_ptr<XMLNode> list(std::initializer_list<const char *> names)
{
    auto root = std::make_unique<XMLNode>(QStringLiteral("r"));
    for (const char *name : names)
        root->AddChild(QString::fromLatin1(name));
    return root;
}

// Runs call and returns the message of any XMLError it throws, or an empty string if it returns
// normally; other exceptions pass through.
template <typename Call> QString errorOf(Call call)
{
    try {
        call();
    } catch (const XMLError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestXmlNode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // SetName accepts exactly the names the reader gives back, so a saved file always loads.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        // Letters of any script are allowed, and so are dots and dashes after the first character.
        QTest::newRow("latin") << "Row_1" << true;
        QTest::newRow("cyrillic login") << "Пользователь" << true;
        QTest::newRow("kazakh") << "Қолданушы" << true;
        QTest::newRow("dot and dash inside") << "a.b-c" << true;
        // A name may not start with a digit or a dash, be empty, or contain a colon, a blank or
        // markup.
        QTest::newRow("leading digit") << "1a" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("namespace prefix") << "x:a" << false;
        QTest::newRow("blank inside") << "a b" << false;
        QTest::newRow("markup") << "a<b" << false;
        QTest::newRow("leading dash") << "-a" << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(XMLNode::IsValidName(name), valid);

        // Both setters must throw for an invalid name, each with its own message, and must succeed
        // silently for a valid one.
        XMLNode node(QStringLiteral("x"));
        const QString nodeError = errorOf([&] { node.SetName(name); });
        QCOMPARE(nodeError, valid ? QString() : QStringLiteral("Не корректное имя узла!"));
        const QString attributeError
            = errorOf([&] { node.SetAttribute(name, QStringLiteral("v")); });
        QCOMPARE(attributeError, valid ? QString() : QStringLiteral("Не корректное имя атрибута!"));

        // A valid name used for the element and for an attribute must save and load back
        // unchanged, so IsValidName never lets through a name the reader refuses.
        if (valid) {
            XMLDocument document;
            // Clone makes a free copy, because SetRoot takes ownership while node lives on the
            // stack.
            document.SetRoot(node.Clone());
            XMLDocument again;
            again.LoadFromBuffer(document.SaveToBuffer());
            QCOMPARE(again.Root()->GetName(), name);
            QCOMPARE(again.Root()->GetAttribute(name), QStringLiteral("v"));
        }
    }

    void valueAndChildrenExcludeEachOther()
    {
        XMLNode node(QStringLiteral("a"));
        node.AddChild(QStringLiteral("b"));
        // Once a node has a child, both reading and writing its value throw, each with its own
        // message.
        QCOMPARE(errorOf([&] { node.GetValue(); }),
            QStringLiteral("Узел содержащий дочерние элементы не может вернуть значение!"));
        QCOMPARE(errorOf([&] { node.SetValue(QStringLiteral("x")); }),
            QStringLiteral("Нельзя присвоить значение узлу, содержащему дочерние элементы!"));
    }

    void attributes()
    {
        XMLNode node(QStringLiteral("a"));
        node.SetAttribute(QStringLiteral("x"), QStringLiteral("1"));
        node.SetAttribute(QStringLiteral("y"), QString());
        // Setting x a second time replaces its value in the same position.
        node.SetAttribute(QStringLiteral("x"), QStringLiteral("2"));
        QCOMPARE(dumpXml(&node), QStringLiteral("a[x=2;y=]"));
        // Lookup is case-sensitive: X finds nothing and returns an empty string.
        QCOMPARE(node.GetAttribute(QStringLiteral("X")), QString());
        // An attribute with an empty value still counts as present.
        QVERIFY(node.HasAttribute(QStringLiteral("y")));
        QVERIFY(!node.HasAttribute(QStringLiteral("z")));
        QVERIFY(node.RemoveAttribute(QStringLiteral("x")));
        QCOMPARE(dumpXml(&node), QStringLiteral("a[y=]"));
    }

    void treeOperations_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("tree");
        // Each operation number selects one case in treeOperations, and every run starts from
        // r(a,b,c).
        QTest::newRow("insert at front") << 0 << "r(n,a,b,c)";
        QTest::newRow("insert past the end appends") << 1 << "r(a,b,c,n)";
        QTest::newRow("move first to last") << 2 << "r(b,c,a)";
        QTest::newRow("move last to first") << 3 << "r(c,a,b)";
        // Out-of-range positions leave the list as it was, except in InsertChild, where a position
        // past the end appends.
        QTest::newRow("move out of range does nothing") << 4 << "r(a,b,c)";
        QTest::newRow("delete by name") << 5 << "r(a,c)";
        QTest::newRow("delete by position") << 6 << "r(b,c)";
        QTest::newRow("delete missing does nothing") << 7 << "r(a,b,c)";
        QTest::newRow("take child") << 8 << "r(a,c)";
    }

    void treeOperations()
    {
        QFETCH(int, operation);
        QFETCH(QString, tree);
        auto root = list({ "a", "b", "c" });
        switch (operation) {
        case 0:
            root->InsertChild(0, std::make_unique<XMLNode>(QStringLiteral("n")));
            break;
        case 1:
            root->InsertChild(99, std::make_unique<XMLNode>(QStringLiteral("n")));
            break;
        case 2:
            // The child ends up at position to in the final list: moving 0 to 2 gives b,c,a.
            root->MoveChild(0, 2);
            break;
        case 3:
            root->MoveChild(2, 0);
            break;
        case 4:
            root->MoveChild(5, 0);
            break;
        case 5:
            root->DeleteChild(QStringLiteral("b"));
            break;
        case 6:
            // size_t(0) selects the by-position overload rather than the by-name one.
            root->DeleteChild(size_t(0));
            break;
        case 7:
            root->DeleteChild(QStringLiteral("z"));
            root->DeleteChild(size_t(3));
            break;
        case 8: {
            // TakeChild hands ownership to the caller and clears the taken node's parent.
            auto taken = root->TakeChild(1);
            QVERIFY(taken && !taken->Parent());
            QCOMPARE(taken->GetName(), QStringLiteral("b"));
            break;
        }
        }
        QCOMPARE(dumpXml(root.get()), tree);
        QVERIFY(linksConsistent(root.get()));
    }

    // Taking and inserting at the front, the back and in between, in every order: positions,
    // parents and siblings always agree with the list, checked against a plain list of names.
    void listEditsKeepPositions_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("frontBias"); // percent of edits at the first position
        QTest::newRow("mostly at the front") << 1 << 80;
        QTest::newRow("anywhere") << 2 << 20;
        QTest::newRow("never at the front") << 3 << 0;
    }

    void listEditsKeepPositions()
    {
        QFETCH(int, seed);
        QFETCH(int, frontBias);
        // A fixed seed makes each row replay the same 3000 edits.
        QRandomGenerator random { quint32(seed) };
        auto root = list({});
        QStringList expected;
        int next = 0;
        for (int step = 0; step < 3000; ++step) {
            const qsizetype count = expected.size();
            const bool front = int(random.bounded(100)) < frontBias;
            // Positions run from 0 to count, one past the last child, so take and move also try a
            // missing position.
            const size_t position = front ? 0 : random.bounded(quint32(count + 1));
            switch (random.bounded(4)) {
            case 0:
            case 1: { // insert (more often than take, so the list grows)
                const QString name = QStringLiteral("n%1").arg(next++);
                root->InsertChild(position, std::make_unique<XMLNode>(name));
                // InsertChild appends when the position is past the end, so the model list inserts
                // at min(position, count).
                expected.insert(qsizetype(std::min<size_t>(position, count)), name);
                break;
            }
            case 2: { // take
                const auto taken = root->TakeChild(position);
                // Taking at count finds no child and returns null; a taken node is free and
                // reports index 0.
                if (qsizetype(position) < count) {
                    QVERIFY(taken && !taken->Parent() && taken->Index() == 0);
                    QCOMPARE(taken->GetName(), expected.takeAt(qsizetype(position)));
                } else {
                    QVERIFY(!taken);
                }
                break;
            }
            case 3: { // move
                const size_t to = random.bounded(quint32(count + 1));
                root->MoveChild(position, to);
                if (qsizetype(position) < count) {
                    const QString name = expected.takeAt(qsizetype(position));
                    // Once the child is removed only count-1 remain, so a target past that lands
                    // last; a source at count moves nothing.
                    expected.insert(qsizetype(std::min<size_t>(to, count - 1)), name);
                }
                break;
            }
            }
            // Checks every 97th step and the last hundred steps, where the list is largest.
            if (step % 97 == 0 || step > 2900) {
                QStringList names;
                for (const XMLNode *child : root->Children())
                    names << child->GetName();
                QCOMPARE(names, expected);
                QVERIFY(linksConsistent(root.get()));
            }
        }
        // Emptied from the front, as callers rebuild a list.
        while (root->HasChildren()) {
            const auto taken = root->TakeChild(0);
            QCOMPARE(taken->GetName(), expected.takeFirst());
            // After each take from the front, the new first child must already be renumbered to 0.
            if (root->HasChildren())
                QCOMPARE(root->FirstChild()->Index(), size_t(0));
        }
        QVERIFY(expected.isEmpty());
        // Adding to the drained root checks that the emptied list still takes new children with
        // consistent links.
        root->AddChild(QStringLiteral("again"));
        QVERIFY(linksConsistent(root.get()));
    }

    void addingANodeThatHasAParentFails()
    {
        auto first = list({ "a" });
        auto second = list({});
        std::unique_ptr<XMLNode> stolen(first->Child(0)); // a caller's mistake
        QCOMPARE(errorOf([&] { second->AddChild(std::move(stolen)); }),
            QStringLiteral("Данный узел уже имеет родителя. Используйте \"MoveToNewParent\" "
                           "или \"Clone\"."));
        QCOMPARE(dumpXml(first.get()), QStringLiteral("r(a)")); // still owned by its tree
        QCOMPARE(second->ChildCount(), size_t(0));
    }

    void moveToNewParent()
    {
        auto from = list({ "a", "b", "c" });
        auto to = list({ "x" });
        XMLNode *b = from->Child(1);
        b->AddChild(QStringLiteral("inner"));
        // MoveToNewParent returns the node it moved and appends it after the new parent's
        // children, taking its subtree along; both lists must be renumbered.
        QCOMPARE(XMLNode::MoveToNewParent(b, to.get()), b);
        QCOMPARE(dumpXml(from.get()), QStringLiteral("r(a,c)"));
        QCOMPARE(dumpXml(to.get()), QStringLiteral("r(x,b(inner))"));
        QVERIFY(linksConsistent(from.get()));
        QVERIFY(linksConsistent(to.get()));
        QCOMPARE(b->Parent(), to.get());
    }

    void moveIntoOwnSubtreeFails()
    {
        auto root = list({ "a" });
        XMLNode *a = root->Child(0);
        XMLNode *inner = a->AddChild(QStringLiteral("inner"));
        // Moving a node under its own descendant, or under itself, throws and leaves the tree
        // unchanged.
        QVERIFY(!errorOf([&] { XMLNode::MoveToNewParent(a, inner); }).isEmpty());
        QVERIFY(!errorOf([&] { XMLNode::MoveToNewParent(a, a); }).isEmpty());
        QCOMPARE(dumpXml(root.get()), QStringLiteral("r(a(inner))"));

        // A free tree handed to one of its own nodes would own itself.
        XMLNode *tree = root.get();
        QCOMPARE(errorOf([&] { inner->AddChild(std::move(root)); }),
            QStringLiteral("Узел \"r\" нельзя переместить внутрь самого себя!"));
        // After the refusal the tree must be whole and still have no parent.
        QCOMPARE(dumpXml(tree), QStringLiteral("r(a(inner))"));
        QVERIFY(!tree->Parent());
        delete tree; // the caller's again after the refusal
    }

    void cloneIsDeepAndFree()
    {
        auto root = list({ "a", "b" });
        root->SetAttribute(QStringLiteral("k"), QStringLiteral("v"));
        root->Child(1)->SetValue(QStringLiteral("text"));
        auto copy = root->Child(0)->Clone();
        // A cloned child has no parent, even though the original has one.
        QVERIFY(!copy->Parent());
        auto whole = root->Clone();
        QCOMPARE(dumpXml(whole.get()), QStringLiteral("r[k=v](a,b{text})"));
        root->Child(1)->SetValue(QStringLiteral("changed"));
        // The whole clone keeps attributes, values and children, and later changes to the original
        // do not reach it.
        QCOMPARE(whole->Child(1)->GetValue(), QStringLiteral("text"));
        QVERIFY(linksConsistent(whole.get()));
    }

    void documentRoot()
    {
        XMLDocument document;
        // A new document has no root. While a root is set, both SetRoot and LoadFromBuffer throw;
        // TakeRoot empties the slot so that a load succeeds.
        QVERIFY(!document.Root());
        document.SetRoot(std::make_unique<XMLNode>(QStringLiteral("a")));
        QCOMPARE(errorOf([&] { document.SetRoot(std::make_unique<XMLNode>(QStringLiteral("b"))); }),
            QStringLiteral("Документу уже присвоен корневой элемент!"));
        QCOMPARE(errorOf([&] { document.LoadFromBuffer("<c/>"); }),
            QStringLiteral("Документ уже загружен!"));
        QCOMPARE(document.TakeRoot()->GetName(), QStringLiteral("a"));
        document.LoadFromBuffer("<c/>");
        QCOMPARE(document.Root()->GetName(), QStringLiteral("c"));
    }

    // A very deep tree built in code is freed without recursion.
    void deepTreeIsFreed()
    {
        auto root = std::make_unique<XMLNode>(QStringLiteral("a"));
        XMLNode *node = root.get();
        for (int i = 0; i < 200000; ++i)
            node = node->AddChild(QStringLiteral("a"));
        // Passing means reset returns without a crash; nothing else is checked.
        root.reset();
    }

    void utf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("roundTrip");
        // roundTrip marks rows where encoding the decoded text gives back the same bytes; bad
        // input decodes to U+FFFD, so those rows cannot.
        QTest::newRow("empty") << QByteArray() << QString() << true;
        QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc") << true;
        QTest::newRow("cyrillic") << QByteArray("\xD0\x96") << QStringLiteral("Ж") << true;
        QTest::newRow("three bytes") << QByteArray("\xE2\x82\xAC") << QStringLiteral("€") << true;
        // A character outside the BMP is one surrogate pair in QString and four bytes in UTF-8.
        QTest::newRow("outside the BMP is four bytes")
            << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600") << true;
        // A truncated sequence yields one replacement character, while overlong, surrogate,
        // too-large and five-byte forms yield one per byte.
        QTest::newRow("cut short") << QByteArray("a\xE2\x82") << QStringLiteral("a\uFFFD") << false;
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QStringLiteral("\uFFFD\uFFFD")
                                  << false;
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xA0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD") << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                         << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD") << false;
        // Decoding recovers after a bad byte, so the x that follows is kept.
        QTest::newRow("lone continuation")
            << QByteArray("\x80x") << QStringLiteral("\uFFFDx") << false;
        QTest::newRow("five-byte lead")
            << QByteArray("\xF8\x88\x80\x80\x80") << QString(5, QChar(0xFFFD)) << false;
    }

    void utf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, roundTrip);
        QCOMPARE(TConvertUTF8::Decode(bytes), text);
        if (roundTrip)
            QCOMPARE(TConvertUTF8::Encode(text), bytes);
    }

    void unpairedSurrogateEncodesAsReplacement()
    {
        // A low surrogate with no high surrogate before it encodes as the three-byte replacement
        // character, and the text after it is kept.
        QCOMPARE(TConvertUTF8::Encode(QString(QChar(0xDC00)) + u'a'),
            QByteArray("\xEF\xBF\xBD"
                       "a"));
    }
};

ORVA_REGISTER_TEST(TestXmlNode)
#include "tst_xmlnode.moc"
