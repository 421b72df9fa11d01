/*
 * Implements the element tree: each node holds a shared name, a value and at most one Links block,
 * which XMLTreeBuilder allocates as a single piece of memory holding the node's attributes and the
 * pointers to its children. Live children occupy the cells from head to end, so free cells can lie
 * both before and after them, and inserts and removals near either end shift few pointers. Every
 * child records its parent and its cell, and renumber keeps the two in step after each shift. A
 * parent owns its children through those pointers and frees its subtree without recursion, and
 * writeNode turns the tree into UTF-8 markup, refusing what XML cannot carry.
 */
#include "foundation/xml/xmlnode.h"

#include "foundation/xml/convertutf8.h"
#include "foundation/xml/xmlchars.h"
#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmlescape.h"
#include "foundation/xml/xmlparser.h"
#include "foundation/xml/xmltreebuilder.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <new>

namespace orva {

namespace {

const QString kHasParent = QStringLiteral(
    "Данный узел уже имеет родителя. Используйте \"MoveToNewParent\" или \"Clone\".");

const QString kIntoItself = QStringLiteral("Узел \"%1\" нельзя переместить внутрь самого себя!");

} // namespace

XMLTreeBuilder::Links *XMLTreeBuilder::allocate(size_t attributeCapacity, size_t slotCapacity)
{
    // One allocation holds the header, the attributes and the child pointers: 2 attributes and 4
    // cells take sizeof(Links) + 2 * sizeof(XMLAttribute) + 4 * sizeof(XMLNode *) bytes.
    const size_t bytes = sizeof(Links) + attributeCapacity * sizeof(XMLAttribute)
        + slotCapacity * sizeof(XMLNode *);
    void *memory = ::operator new(bytes);
    // Only the header is constructed, with both capacities set and every other field zero;
    // attribute cells are built later by placement new, and attributeCount tells how many are
    // live.
    return new (memory) Links { 0, uint32_t(attributeCapacity), 0, 0, uint32_t(slotCapacity) };
}

void XMLTreeBuilder::freeLinks(Links *links)
{
    if (!links)
        return;
    XMLAttribute *attributes = links->attributes();
    // Only the live attributes are destroyed and child pointers are not followed, which is what
    // lets reserveLinks and openGapAtFront free an old block whose children now sit in a new one.
    for (uint32_t i = 0; i < links->attributeCount; ++i)
        attributes[i].~XMLAttribute();
    links->~Links();
    ::operator delete(links);
}

void XMLTreeBuilder::adopt(XMLNode &node, XMLAttribute *attributes, size_t attributeCount,
    std::unique_ptr<XMLNode> *children, size_t childCount)
{
    // A node with neither attributes nor children keeps a null m_links.
    if (attributeCount == 0 && childCount == 0)
        return;
    Links *links = allocate(attributeCount, childCount);
    XMLAttribute *target = links->attributes();
    for (size_t i = 0; i < attributeCount; ++i) {
        new (target + i) XMLAttribute(std::move(attributes[i]));
        links->attributeCount = uint32_t(i + 1);
    }
    XMLNode **cells = links->childSlots();
    // Children take cells 0 onward, so head stays 0 and each child's slot equals its position.
    for (size_t i = 0; i < childCount; ++i) {
        XMLNode *child = children[i].release();
        child->m_parent = &node;
        child->m_slot = uint32_t(i);
        cells[i] = child;
    }
    links->end = uint32_t(childCount);
    node.m_links = links;
}

XMLNode::XMLNode(const QString &name)
    : m_name(nullptr)
{
    SetName(name);
}

XMLNode::~XMLNode()
{
    // Free the subtree without recursion, so that a very deep tree cannot exhaust the stack:
    // every node is detached from its children before it is deleted.
    if (HasChildren()) {
        std::vector<XMLNode *> pending;
        const auto takeChildren = [&pending](XMLNode *node) {
            Links *links = node->m_links;
            if (!links)
                return;
            XMLNode **cells = links->childSlots();
            pending.insert(pending.end(), cells + links->head, cells + links->end);
            // With head and end both 0 the node has no children left, so the delete below never
            // enters this loop again; pending, not the call stack, holds the nodes still to be
            // freed.
            links->head = links->end = 0;
        };
        takeChildren(this);
        while (!pending.empty()) {
            XMLNode *node = pending.back();
            pending.pop_back();
            takeChildren(node);
            delete node;
        }
    }
    XMLTreeBuilder::freeLinks(m_links);
    // The name is released rather than deleted, since SetName treats a reference count above 1 as
    // sharing.
    XMLTreeBuilder::release(m_name);
}

bool XMLNode::IsValidName(QStringView name)
{
    const qsizetype size = name.size();
    if (size == 0)
        return false;
    // A surrogate pair is tested as one code point; in "a1" the "a" is tested as a start character
    // and the "1" as a name character.
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = name[i].unicode();
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < size
            && QChar::isLowSurrogate(name[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(unit, name[i + 1].unicode());
            if (i == 0 ? !xmlchars::isNameStart(c) : !xmlchars::isNameChar(c))
                return false;
            ++i;
            continue;
        }
        if (i == 0 ? !xmlchars::isNameStart(c) : !xmlchars::isNameChar(c))
            return false;
    }
    return true;
}

void XMLNode::SetName(const QString &name)
{
    if (!IsValidName(name))
        throw XMLError(QStringLiteral("Не корректное имя узла!"));
    // A name held by this node alone is changed in place; a shared one is left to its other
    // holders and this node gets a fresh copy.
    if (m_name && m_name->ref.loadRelaxed() == 1) {
        m_name->text = name;
        return;
    }
    // The new name is made before the old one is released, so m_name never points at a released
    // name if making it throws.
    SharedName *fresh = XMLTreeBuilder::newName(name);
    XMLTreeBuilder::release(m_name);
    m_name = fresh;
}

QString XMLNode::GetValue() const
{
    if (HasChildren())
        throw XMLError(
            QStringLiteral("Узел содержащий дочерние элементы не может вернуть значение!"));
    return m_value;
}

void XMLNode::SetValue(const QString &value)
{
    if (HasChildren())
        throw XMLError(
            QStringLiteral("Нельзя присвоить значение узлу, содержащему дочерние элементы!"));
    m_value = value;
}

QString XMLNode::GetAttribute(const QString &name) const
{
    // The first match wins, and an absent attribute reads as an empty string just like an empty
    // value; HasAttribute tells the two apart.
    for (const XMLAttribute &attribute : Attributes()) {
        if (attribute.name == name)
            return attribute.value;
    }
    return {};
}

bool XMLNode::HasAttribute(const QString &name) const
{
    const AttributeRange attributes = Attributes();
    return std::any_of(attributes.begin(), attributes.end(),
        [&](const XMLAttribute &attribute) { return attribute.name == name; });
}

void XMLNode::SetAttribute(const QString &name, const QString &value)
{
    const size_t count = AttributeCount();
    for (size_t i = 0; i < count; ++i) {
        XMLAttribute &attribute = m_links->attributes()[i];
        // An existing attribute keeps its place and only takes the new value; the name is checked
        // only when an attribute is added.
        if (attribute.name == name) {
            attribute.value = value;
            return;
        }
    }
    if (!IsValidName(name))
        throw XMLError(QStringLiteral("Не корректное имя атрибута!"));
    // A full block grows to twice the count, at least 2 (2 becomes 4), and the slot capacity is
    // passed unchanged so the children keep their cells.
    if (!m_links || m_links->attributeCount == m_links->attributeCapacity)
        reserveLinks(std::max<size_t>(2, 2 * count), m_links ? m_links->slotCapacity : 0);
    new (m_links->attributes() + count) XMLAttribute { name, value };
    ++m_links->attributeCount;
}

bool XMLNode::RemoveAttribute(const QString &name)
{
    const size_t count = AttributeCount();
    for (size_t i = 0; i < count; ++i) {
        XMLAttribute *attributes = m_links->attributes();
        if (attributes[i].name != name)
            continue;
        // Later attributes move down one place to keep their order, then the last cell, now moved
        // from, is destroyed.
        std::move(attributes + i + 1, attributes + count, attributes + i);
        attributes[count - 1].~XMLAttribute();
        --m_links->attributeCount;
        return true;
    }
    return false;
}

// A new block when the current one is too small: the attributes move, the children keep their
// cells.
void XMLNode::reserveLinks(size_t attributes, size_t cells)
{
    // Nothing happens when both capacities already fit; otherwise the new block never holds fewer
    // than the live attributes or the cells up to end.
    if (m_links && attributes <= m_links->attributeCapacity && cells <= m_links->slotCapacity)
        return;
    Links *grown = XMLTreeBuilder::allocate(std::max<size_t>(attributes, AttributeCount()),
        std::max<size_t>(cells, m_links ? m_links->end : 0));
    if (m_links) {
        XMLAttribute *from = m_links->attributes();
        XMLAttribute *to = grown->attributes();
        for (uint32_t i = 0; i < m_links->attributeCount; ++i)
            new (to + i) XMLAttribute(std::move(from[i]));
        grown->attributeCount = m_links->attributeCount;
        // Children go to the same cell indexes with head and end kept, so their m_slot stays right
        // and nothing needs renumbering.
        std::copy(m_links->childSlots() + m_links->head, m_links->childSlots() + m_links->end,
            grown->childSlots() + m_links->head);
        grown->head = m_links->head;
        grown->end = m_links->end;
        XMLTreeBuilder::freeLinks(m_links);
    }
    m_links = grown;
}

XMLNode *XMLNode::ChildByName(const QString &name) const
{
    for (XMLNode *child : Children()) {
        if (child->m_name->text == name)
            return child;
    }
    return nullptr;
}

QList<XMLNode *> XMLNode::ChildrenByName(const QString &name) const
{
    QList<XMLNode *> result;
    for (XMLNode *child : Children()) {
        if (child->m_name->text == name)
            result.append(child);
    }
    return result;
}

XMLNode *XMLNode::Child(size_t position) const
{
    // Positions count from head, so position 0 is the first live child, not cell 0.
    return position < ChildCount() ? m_links->childSlots()[m_links->head + position] : nullptr;
}

XMLNode *XMLNode::FirstChild() const
{
    return Child(0);
}

XMLNode *XMLNode::NextSibling() const
{
    // m_slot + 1 names the sibling's cell only because every shift renumbers the children; the
    // child in the cell just before end has no sibling after it.
    if (!m_parent || m_slot + 1 >= m_parent->m_links->end)
        return nullptr;
    return m_parent->m_links->childSlots()[m_slot + 1];
}

XMLNode *XMLNode::AddChild(std::unique_ptr<XMLNode> node)
{
    return InsertChild(ChildCount(), std::move(node));
}

XMLNode *XMLNode::AddChild(const QString &name)
{
    return AddChild(std::make_unique<XMLNode>(name));
}

XMLNode *XMLNode::InsertChild(size_t position, std::unique_ptr<XMLNode> node)
{
    if (!node)
        return nullptr;
    if (node->m_parent) {
        // The node belongs to its parent's tree, which frees it; never free it from here.
        (void)node.release();
        throw XMLError(kHasParent);
    }
    // A leaf can only hold itself; this keeps building a deep tree linear.
    if (!node->HasChildren() ? node.get() == this : node->contains(this)) {
        // The tree this node belongs to would own itself. The caller still holds pointers into
        // it, so it is not freed either.
        throw XMLError(kIntoItself.arg(node.release()->m_name->text));
    }
    const size_t count = ChildCount();
    // A position past the end appends: inserting at 10 among 3 children puts the new one fourth.
    position = std::min(position, count);
    // Inserting at the front of a block with no room before its first child first rebuilds it with
    // a gap there.
    if (position == 0 && count > 0 && m_links->head == 0)
        openGapAtFront();
    // The gap is used when the new child lands in about the front half, so the shorter run is
    // shifted: with 10 children and head 3, position 4 (below 6) moves 4 pointers forward, while
    // position 8 moves the 2 behind it back.
    const bool intoGap = m_links && m_links->head > 0 && position < count / 2 + 1;
    if (!intoGap && (!m_links || m_links->end == m_links->slotCapacity)) {
        const size_t cells = m_links ? m_links->slotCapacity : 0;
        // The back path needs a free cell after end, so the cells double, at least 4; reserveLinks
        // keeps head, so a front gap survives.
        reserveLinks(AttributeCount(), std::max<size_t>(4, 2 * cells));
    }
    XMLNode *raw = node.release();
    raw->m_parent = this;
    XMLNode **cells = m_links->childSlots();
    if (intoGap) {
        // The children before the new one move one slot towards the front.
        const size_t head = m_links->head;
        std::move(cells + head, cells + head + position, cells + head - 1);
        --m_links->head;
        // With head 3 and position 2, the children in cells 3 and 4 move to 2 and 3, head becomes
        // 2, and the new child takes cell 4.
        renumber(head - 1, head - 1 + position);
        raw->m_slot = uint32_t(head - 1 + position);
        cells[raw->m_slot] = raw;
        return raw;
    }
    const size_t slot = m_links->head + position;
    // The children from slot to end move one cell back into the free cell at end and are
    // renumbered.
    std::move_backward(cells + slot, cells + m_links->end, cells + m_links->end + 1);
    ++m_links->end;
    cells[slot] = raw;
    raw->m_slot = uint32_t(slot);
    renumber(slot + 1, m_links->end);
    return raw;
}

// Room for as many children before the first one as there are children, so that inserting at
// the front again and again costs amortised constant time.
void XMLNode::openGapAtFront()
{
    // The gap is as large as the child count, at least 8: 5 children land in cells 8 to 12 of a
    // 13-cell block with head 8, leaving no free cell after end.
    const size_t count = ChildCount();
    const size_t gap = std::max<size_t>(count, 8);
    Links *grown = XMLTreeBuilder::allocate(AttributeCount(), gap + count);
    XMLAttribute *from = m_links->attributes();
    for (uint32_t i = 0; i < m_links->attributeCount; ++i)
        new (grown->attributes() + i) XMLAttribute(std::move(from[i]));
    grown->attributeCount = m_links->attributeCount;
    std::copy(m_links->childSlots() + m_links->head, m_links->childSlots() + m_links->end,
        grown->childSlots() + gap);
    grown->head = uint32_t(gap);
    grown->end = uint32_t(gap + count);
    XMLTreeBuilder::freeLinks(m_links);
    m_links = grown;
    renumber(gap, gap + count);
}

bool XMLNode::contains(const XMLNode *node) const
{
    // Walking up from node, this is true when node is this or lies anywhere below it, at a cost of
    // node's depth.
    for (; node; node = node->m_parent) {
        if (node == this)
            return true;
    }
    return false;
}

void XMLNode::renumber(size_t from, size_t to)
{
    XMLNode **cells = m_links->childSlots();
    // Restores the rule that each child's m_slot equals the index of its cell, for cells from to
    // to.
    for (size_t slot = from; slot < to; ++slot)
        cells[slot]->m_slot = uint32_t(slot);
}

std::unique_ptr<XMLNode> XMLNode::TakeChild(size_t position)
{
    const size_t count = ChildCount();
    // A position past the last child answers null and changes nothing.
    if (position >= count)
        return nullptr;
    Links &links = *m_links;
    XMLNode **cells = links.childSlots();
    const size_t slot = links.head + position;
    std::unique_ptr<XMLNode> node(cells[slot]);
    // The last child goes by shortening end; otherwise the shorter side shifts: with 10 children,
    // taking position 2 moves the 2 before it and advances head, and position 7 moves the 2 after
    // it.
    if (position == count - 1) {
        --links.end;
    } else if (position < count / 2) {
        // The children before it move one slot towards the back; the first slot is freed.
        std::move_backward(cells + links.head, cells + slot, cells + slot + 1);
        ++links.head;
        renumber(links.head, slot + 1);
    } else {
        std::move(cells + slot + 1, cells + links.end, cells + slot);
        --links.end;
        renumber(slot, links.end);
    }
    // An emptied block restarts at cell 0, so the next insert is not placed past unused cells.
    if (links.head == links.end) {
        links.head = links.end = 0;
    } else if (links.head > 64 && links.head > 2 * ChildCount()) {
        // Most cells are free: the children move to the front (paid for by the takes that
        // freed the cells).
        std::move(cells + links.head, cells + links.end, cells);
        // Compaction waits until head exceeds both 64 and twice the count: with head 100 and 30
        // children, they move to cells 0 to 29.
        links.end -= links.head;
        links.head = 0;
        renumber(0, links.end);
    }
    // A taken node has no parent, so InsertChild and SetRoot accept it again.
    node->m_parent = nullptr;
    node->m_slot = 0;
    return node;
}

void XMLNode::MoveChild(size_t from, size_t to)
{
    // to counts positions after the take, and InsertChild clamps it: with 5 children, MoveChild(0,
    // 4) puts the first child last.
    std::unique_ptr<XMLNode> node = TakeChild(from);
    if (node)
        InsertChild(to, std::move(node));
}

XMLNode *XMLNode::MoveToNewParent(XMLNode *node, XMLNode *newParent)
{
    if (!node || !newParent)
        return nullptr;
    if (!node->m_parent)
        throw XMLError(
            QStringLiteral("Узел \"%1\" не имеет родителя: добавьте его через \"AddChild\".")
                .arg(node->m_name->text));
    // Both checks come before TakeChild, so a refused move leaves the node where it was; walking
    // up from newParent catches the node itself and every descendant.
    if (node->contains(newParent))
        throw XMLError(kIntoItself.arg(node->m_name->text));
    // The node becomes the new parent's last child, so moving it to its own parent sends it to the
    // end.
    return newParent->AddChild(node->m_parent->TakeChild(node->Index()));
}

void XMLNode::DeleteChild(const QString &name)
{
    if (const XMLNode *child = ChildByName(name))
        DeleteChild(child->Index());
}

void XMLNode::DeleteChild(size_t position)
{
    // The taken child is not kept, so its whole subtree is freed when the returned pointer is
    // destroyed.
    TakeChild(position);
}

std::unique_ptr<XMLNode> XMLNode::Clone() const
{
    // The copy is built from m_name itself, not its text; its block is sized exactly, its children
    // get cells 0 onward, and it has no parent.
    std::unique_ptr<XMLNode> copy = XMLTreeBuilder::newNode(m_name);
    copy->m_value = m_value;
    const size_t attributes = AttributeCount();
    const size_t children = ChildCount();
    if (attributes == 0 && children == 0)
        return copy;
    copy->m_links = XMLTreeBuilder::allocate(attributes, children);
    for (size_t i = 0; i < attributes; ++i) {
        new (copy->m_links->attributes() + i) XMLAttribute(m_links->attributes()[i]);
        copy->m_links->attributeCount = uint32_t(i + 1);
    }
    for (const XMLNode *child : Children()) {
        std::unique_ptr<XMLNode> childCopy = child->Clone();
        childCopy->m_parent = copy.get();
        childCopy->m_slot = copy->m_links->end;
        copy->m_links->childSlots()[copy->m_links->end++] = childCopy.release();
    }
    return copy;
}

// Names the reader takes from older files but no other XML reader accepts ("-a", ".a"), and
// characters XML cannot carry, are refused: the file written must read back as the same tree
// everywhere, and a save must never store other data than the tree holds.
void XMLNode::writeNode(QByteArray &out, int depth, bool indent, bool exact) const
{
    const QString &name = m_name->text;
    if (!IsValidName(name))
        throw XMLError(QStringLiteral("Не корректное имя узла! \"%1\"").arg(name));
    // Every element, the root included, starts on a new line, indented by depth spaces, four more
    // per level: a grandchild of the root follows CR LF and 8 spaces.
    out += "\r\n";
    if (indent)
        out.append(depth, ' ');
    out += '<';
    appendUtf8(out, name);
    for (const XMLAttribute &attribute : Attributes()) {
        if (!IsValidName(attribute.name))
            throw XMLError(QStringLiteral("Не корректное имя атрибута! \"%1\" (элемент \"%2\")")
                               .arg(attribute.name, name));
        out += ' ';
        appendUtf8(out, attribute.name);
        out += "=\"";
        if (!appendEscapedXml(out, attribute.value, XmlEscape::Attribute))
            throw XMLError(
                QStringLiteral("Недопустимый в XML символ %1 в атрибуте \"%2\" элемента \"%3\"")
                    .arg(firstCharacterXmlCannotCarry(attribute.value), attribute.name, name));
        out += '"';
    }
    // With no value and no children the element closes itself after its attributes, as in "<a/>".
    if (m_value.isEmpty() && !HasChildren()) {
        out += "/>";
        return;
    }
    out += '>';
    // The reader keeps text that stands before the first child, so it is written there. The
    // exact reader drops only the blanks that end it before a child (the child's indentation).
    const XmlEscape escape
        = exact && !HasChildren() ? XmlEscape::Text : XmlEscape::TrimmedText;
    // TrimmedText writes white space at the value's ends as references, so " a " becomes
    // "&#32;a&#32;" and survives a trimming reader, while an exact leaf keeps it raw.
    if (!appendEscapedXml(out, m_value, escape))
        throw XMLError(QStringLiteral("Недопустимый в XML символ %1 в значении элемента \"%2\"")
                           .arg(firstCharacterXmlCannotCarry(m_value), name));
    if (HasChildren()) {
        for (const XMLNode *child : Children())
            child->writeNode(out, depth + 4, indent, exact);
        // The closing tag goes on its own line at the element's indentation.
        out += "\r\n";
        if (indent)
            out.append(depth, ' ');
    }
    out += "</";
    appendUtf8(out, name);
    out += '>';
}

void XMLNode::WriteTo(QByteArray &out, int depth, bool indent) const
{
    writeNode(out, depth, indent, false);
}

void XMLNode::WriteTo(QByteArray &out, int depth, bool indent, XMLTextMode mode) const
{
    writeNode(out, depth, indent, mode == XMLTextMode::Exact);
}

void XMLNode::WriteTo(QIODevice &stream, int depth, bool indent) const
{
    // The whole element is built in memory first, so a refused name or character throws before
    // anything reaches the stream.
    QByteArray out;
    WriteTo(out, depth, indent);
    if (stream.write(out) != out.size())
        throw XMLError(QStringLiteral("Не удалось записать XML: %1").arg(stream.errorString()));
}

QString XMLNode::AsText(bool indent) const
{
    QByteArray out;
    WriteTo(out, 0, indent);
    // The text thus begins with CR LF from writeNode and ends with this one, decoded from the
    // UTF-8 written.
    out += "\r\n";
    return TConvertUTF8::Decode(out);
}

} // namespace orva
