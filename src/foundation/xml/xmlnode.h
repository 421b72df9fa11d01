#pragma once
// One element of the own XML model: name, text value, attributes in order and owned children.

#include <QAtomicInt>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace orva {

class XMLParser;
enum class XMLTextMode;

// One attribute of an element.
struct XMLAttribute
{
    QString name;
    QString value;

    const QString &GetName() const { return name; }
    const QString &GetValue() const { return value; }
};

class XMLNode
{
public:
    // Walks the children of a node: `for (XMLNode *child : node->Children())`.
    class ChildRange
    {
    public:
        class iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = XMLNode *;
            using difference_type = std::ptrdiff_t;
            using pointer = XMLNode **;
            using reference = XMLNode *;

            iterator() = default;
            explicit iterator(XMLNode *const *it)
                : m_it(it)
            {
            }
            XMLNode *operator*() const { return *m_it; }
            iterator &operator++()
            {
                ++m_it;
                return *this;
            }
            iterator operator++(int)
            {
                iterator previous = *this;
                ++m_it;
                return previous;
            }
            bool operator==(const iterator &other) const = default;

        private:
            XMLNode *const *m_it = nullptr;
        };

        ChildRange(XMLNode *const *begin, XMLNode *const *end)
            : m_begin(begin)
            , m_end(end)
        {
        }
        iterator begin() const { return iterator(m_begin); }
        iterator end() const { return iterator(m_end); }
        size_t size() const { return size_t(m_end - m_begin); }
        bool empty() const { return m_begin == m_end; }

    private:
        XMLNode *const *m_begin;
        XMLNode *const *m_end;
    };

    // The attributes of a node in order: `for (const XMLAttribute &a : node->Attributes())`.
    class AttributeRange
    {
    public:
        AttributeRange(const XMLAttribute *begin, const XMLAttribute *end)
            : m_begin(begin)
            , m_end(end)
        {
        }
        const XMLAttribute *begin() const { return m_begin; }
        const XMLAttribute *end() const { return m_end; }
        size_t size() const { return size_t(m_end - m_begin); }
        bool empty() const { return m_begin == m_end; }
        const XMLAttribute &operator[](size_t i) const { return m_begin[i]; }

    private:
        const XMLAttribute *m_begin;
        const XMLAttribute *m_end;
    };

    // A new node without parent; the name must pass IsValidName, else "Не корректное имя узла!".
    explicit XMLNode(const QString &name);
    ~XMLNode();
    XMLNode(const XMLNode &) = delete;
    XMLNode &operator=(const XMLNode &) = delete;

    // A name this model writes and reads back, and that any XML parser accepts: an XML name
    // without ":" (letters of any script, digits after the first character, "_", "-", ".").
    static bool IsValidName(QStringView name);

    const QString &GetName() const { return m_name->text; }
    void SetName(const QString &name);

    // Text content; empty when none. Fails for a node with children.
    QString GetValue() const;
    void SetValue(const QString &value);

    // Value of the attribute of that exact name; empty when there is none.
    QString GetAttribute(const QString &name) const;
    // Tells a missing attribute from an empty one.
    bool HasAttribute(const QString &name) const;
    // Replaces the value of an existing attribute or appends a new one (the name is validated
    // as a node name, else "Не корректное имя атрибута!").
    void SetAttribute(const QString &name, const QString &value);
    // Removes the attribute of that name; false when there was none.
    bool RemoveAttribute(const QString &name);
    AttributeRange Attributes() const
    {
        const XMLAttribute *first = m_links ? m_links->attributes() : nullptr;
        return AttributeRange(first, first + AttributeCount());
    }
    size_t AttributeCount() const { return m_links ? m_links->attributeCount : 0; }

    XMLNode *ChildByName(const QString &name) const;
    XMLNode *Child(size_t position) const;
    XMLNode *FirstChild() const;
    XMLNode *NextSibling() const;
    // Appends `node` (which must not have a parent, nor hold this node) and answers it.
    XMLNode *AddChild(std::unique_ptr<XMLNode> node);
    // Appends a new child of that name and answers it.
    XMLNode *AddChild(const QString &name);

    // Inserts at `position` (appends when past the end) and answers the node.
    XMLNode *InsertChild(size_t position, std::unique_ptr<XMLNode> node);
    // Moves the child at `from` to position `to` (the end when past it); nothing when `from` is
    // out of range.
    void MoveChild(size_t from, size_t to);
    // Detaches `node` from its parent and appends it to `newParent`. The node must have a
    // parent (a free node is appended with AddChild) and `newParent` must not lie inside it.
    static XMLNode *MoveToNewParent(XMLNode *node, XMLNode *newParent);
    // Detaches the child at `position` and hands it to the caller; null when out of range.
    std::unique_ptr<XMLNode> TakeChild(size_t position);
    // Removes the first child of that name / the child at that position, if any.
    void DeleteChild(const QString &name);
    void DeleteChild(size_t position);
    // Deep copy without parent.
    std::unique_ptr<XMLNode> Clone() const;

    XMLNode *Parent() const { return m_parent; }
    // Position in the parent's child list.
    size_t Index() const { return m_parent ? m_slot - m_parent->m_links->head : 0; }
    size_t ChildCount() const { return m_links ? m_links->end - m_links->head : 0; }
    bool HasChildren() const { return m_links && m_links->end > m_links->head; }
    ChildRange Children() const
    {
        XMLNode *const *cells = m_links ? m_links->childSlots() : nullptr;
        return m_links ? ChildRange(cells + m_links->head, cells + m_links->end)
                       : ChildRange(nullptr, nullptr);
    }
    // Every child of that name, in document order.
    QList<XMLNode *> ChildrenByName(const QString &name) const;

    // Appends the node and its subtree in the file layout: each start tag on a new line (CR LF),
    // indented by `depth` spaces when `indent` is set, children at depth + 4; a value before
    // the children. Raises XMLError naming the element for what would not read back as it is
    // held: a name that is not an XML name, a character XML cannot carry. In exact text mode
    // a value is written as it stands (only what the markup needs is escaped), for a reader
    // in the same mode.
    void WriteTo(QByteArray &out, int depth, bool indent) const;
    void WriteTo(QByteArray &out, int depth, bool indent, XMLTextMode mode) const;
    void WriteTo(QIODevice &stream, int depth, bool indent) const;
    // What WriteTo at depth 0 produces, followed by a final CR LF.
    QString AsText(bool indent) const;

private:
    friend class XMLParser;
    friend class XMLTreeBuilder;

    // A name shared by the nodes that carry it: a large file repeats a few names many times.
    struct SharedName
    {
        QAtomicInt ref;
        QString text;
    };

    // Attributes and children, in one block allocated only for a node that has either: most
    // nodes of a large file are leaves without attributes. The block holds this header, then
    // `attributeCapacity` attributes, then `slotCapacity` child cells. The children occupy
    // cells [head, end); the cells before `head` are free. Taking the first child or inserting
    // before it only moves `head`, so a list emptied or built from the front costs linear
    // time, as from the back. Each child knows its slot, and its position is the slot less
    // `head`. 32 bits are plenty: no tree in memory has four billion children.
    struct alignas(alignof(XMLAttribute)) Links
    {
        uint32_t attributeCount;
        uint32_t attributeCapacity;
        uint32_t head;
        uint32_t end;
        uint32_t slotCapacity;

        XMLAttribute *attributes() const
        {
            return reinterpret_cast<XMLAttribute *>(const_cast<Links *>(this) + 1);
        }
        XMLNode **childSlots() const
        {
            return reinterpret_cast<XMLNode **>(attributes() + attributeCapacity);
        }
    };

    struct Unchecked
    {
    };
    // For the parser, which checked the name itself (it also reads legacy names); the node
    // takes over one reference to the name.
    XMLNode(Unchecked, SharedName *name)
        : m_name(name)
    {
    }
    void setParsedValue(QString value) { m_value = std::move(value); }

    // Whether `node` is this node or lies in its subtree.
    bool contains(const XMLNode *node) const;
    void renumber(size_t from, size_t to);
    // Makes room for `attributes` attributes and `cells` child cells in all.
    void reserveLinks(size_t attributes, size_t cells);
    void openGapAtFront();
    void writeNode(QByteArray &out, int depth, bool indent, bool exact) const;

    SharedName *m_name;
    QString m_value;
    Links *m_links = nullptr;
    XMLNode *m_parent = nullptr;
    uint32_t m_slot = 0;
};

} // namespace orva
