#include "foundation/xml/xmlnode.h"

#include "foundation/xml/convertutf8.h"
#include "foundation/xml/xmlchars.h"
#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmlescape.h"
#include "foundation/xml/xmlparser.h"

#include <QIODevice>

#include <algorithm>

namespace orva {

namespace {

const QString kHasParent = QStringLiteral(
    "Данный узел уже имеет родителя. Используйте \"MoveToNewParent\" или \"Clone\".");

const QString kIntoItself = QStringLiteral("Узел \"%1\" нельзя переместить внутрь самого себя!");

} // namespace

XMLNode::XMLNode(const QString &name)
{
    SetName(name);
}

XMLNode::~XMLNode()
{
    // Free the subtree without recursion, so that a very deep tree cannot exhaust the stack.
    std::vector<std::unique_ptr<XMLNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<XMLNode> node = std::move(pending.back());
        pending.pop_back();
        if (!node)
            continue; // a free slot before the first child
        for (auto &child : node->m_children) {
            if (child)
                pending.push_back(std::move(child));
        }
        node->m_children.clear();
    }
}

bool XMLNode::IsValidName(QStringView name)
{
    const qsizetype size = name.size();
    if (size == 0)
        return false;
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
    m_name = name;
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
    for (const XMLAttribute &attribute : m_attributes) {
        if (attribute.name == name)
            return attribute.value;
    }
    return {};
}

bool XMLNode::HasAttribute(const QString &name) const
{
    return std::any_of(m_attributes.begin(), m_attributes.end(),
        [&](const XMLAttribute &attribute) { return attribute.name == name; });
}

void XMLNode::SetAttribute(const QString &name, const QString &value)
{
    for (XMLAttribute &attribute : m_attributes) {
        if (attribute.name == name) {
            attribute.value = value;
            return;
        }
    }
    if (!IsValidName(name))
        throw XMLError(QStringLiteral("Не корректное имя атрибута!"));
    m_attributes.push_back({ name, value });
}

void XMLNode::setParsedAttribute(QString name, QString value)
{
    for (XMLAttribute &attribute : m_attributes) {
        if (attribute.name == name) {
            attribute.value = std::move(value);
            return;
        }
    }
    m_attributes.push_back({ std::move(name), std::move(value) });
}

bool XMLNode::RemoveAttribute(const QString &name)
{
    const auto it = std::find_if(m_attributes.begin(), m_attributes.end(),
        [&](const XMLAttribute &attribute) { return attribute.name == name; });
    if (it == m_attributes.end())
        return false;
    m_attributes.erase(it);
    return true;
}

XMLNode *XMLNode::ChildByName(const QString &name) const
{
    for (XMLNode *child : Children()) {
        if (child->m_name == name)
            return child;
    }
    return nullptr;
}

QList<XMLNode *> XMLNode::ChildrenByName(const QString &name) const
{
    QList<XMLNode *> result;
    for (XMLNode *child : Children()) {
        if (child->m_name == name)
            result.append(child);
    }
    return result;
}

XMLNode *XMLNode::Child(size_t position) const
{
    return position < ChildCount() ? m_children[m_head + position].get() : nullptr;
}

XMLNode *XMLNode::FirstChild() const
{
    return Child(0);
}

XMLNode *XMLNode::NextSibling() const
{
    if (!m_parent || m_slot + 1 >= m_parent->m_children.size())
        return nullptr;
    return m_parent->m_children[m_slot + 1].get();
}

XMLNode *XMLNode::AddChild(std::unique_ptr<XMLNode> node)
{
    return InsertChild(ChildCount(), std::move(node));
}

XMLNode *XMLNode::AddChild(const QString &name)
{
    return AddChild(std::make_unique<XMLNode>(name));
}

void XMLNode::appendParsedChild(std::unique_ptr<XMLNode> node)
{
    node->m_parent = this;
    node->m_slot = m_children.size();
    m_children.push_back(std::move(node));
}

void XMLNode::adoptParsedChildren(std::vector<std::unique_ptr<XMLNode>> &pending, size_t first)
{
    if (first >= pending.size())
        return;
    m_children.reserve(m_children.size() + pending.size() - first);
    for (size_t i = first; i < pending.size(); ++i)
        appendParsedChild(std::move(pending[i]));
    pending.resize(first);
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
        throw XMLError(kIntoItself.arg(node.release()->m_name));
    }
    const size_t count = ChildCount();
    position = std::min(position, count);
    XMLNode *raw = node.get();
    raw->m_parent = this;
    if (position == count) {
        raw->m_slot = m_children.size();
        m_children.push_back(std::move(node));
        return raw;
    }
    if (position == 0 && m_head == 0)
        openGapAtFront();
    if (m_head > 0 && position < count / 2 + 1) {
        // The children before the new one move one slot towards the front.
        for (size_t slot = m_head; slot < m_head + position; ++slot)
            m_children[slot - 1] = std::move(m_children[slot]);
        --m_head;
        renumber(m_head, m_head + position);
        raw->m_slot = m_head + position;
        m_children[raw->m_slot] = std::move(node);
        return raw;
    }
    const size_t slot = m_head + position;
    m_children.insert(m_children.begin() + std::ptrdiff_t(slot), std::move(node));
    renumber(slot, m_children.size());
    return raw;
}

// Room for as many children before the first one as there are children, so that inserting at
// the front again and again costs amortised constant time.
void XMLNode::openGapAtFront()
{
    const size_t count = ChildCount();
    const size_t gap = std::max<size_t>(count, 8);
    std::vector<std::unique_ptr<XMLNode>> grown(gap + count);
    std::move(m_children.begin() + std::ptrdiff_t(m_head), m_children.end(),
        grown.begin() + std::ptrdiff_t(gap));
    m_children = std::move(grown);
    m_head = gap;
    renumber(m_head, m_children.size());
}

bool XMLNode::contains(const XMLNode *node) const
{
    for (; node; node = node->m_parent) {
        if (node == this)
            return true;
    }
    return false;
}

void XMLNode::renumber(size_t from, size_t to)
{
    for (size_t slot = from; slot < to; ++slot)
        m_children[slot]->m_slot = slot;
}

std::unique_ptr<XMLNode> XMLNode::TakeChild(size_t position)
{
    const size_t count = ChildCount();
    if (position >= count)
        return nullptr;
    const size_t slot = m_head + position;
    std::unique_ptr<XMLNode> node = std::move(m_children[slot]);
    if (position == count - 1) {
        m_children.pop_back();
    } else if (position < count / 2) {
        // The children before it move one slot towards the back; the first slot is freed.
        for (size_t i = slot; i > m_head; --i)
            m_children[i] = std::move(m_children[i - 1]);
        ++m_head;
        renumber(m_head, slot + 1);
    } else {
        m_children.erase(m_children.begin() + std::ptrdiff_t(slot));
        renumber(slot, m_children.size());
    }
    if (m_head == m_children.size()) {
        m_children.clear();
        m_head = 0;
    } else if (m_head > 64 && m_head > 2 * ChildCount()) {
        // Most slots are free: give them back (paid for by the takes that freed them).
        m_children.erase(m_children.begin(), m_children.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
        renumber(0, m_children.size());
    }
    node->m_parent = nullptr;
    node->m_slot = 0;
    return node;
}

void XMLNode::MoveChild(size_t from, size_t to)
{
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
                .arg(node->m_name));
    if (node->contains(newParent))
        throw XMLError(kIntoItself.arg(node->m_name));
    return newParent->AddChild(node->m_parent->TakeChild(node->Index()));
}

void XMLNode::DeleteChild(const QString &name)
{
    if (const XMLNode *child = ChildByName(name))
        DeleteChild(child->Index());
}

void XMLNode::DeleteChild(size_t position)
{
    TakeChild(position);
}

std::unique_ptr<XMLNode> XMLNode::Clone() const
{
    std::unique_ptr<XMLNode> copy(new XMLNode(Unchecked {}, m_name));
    copy->m_value = m_value;
    copy->m_attributes = m_attributes;
    copy->m_children.reserve(ChildCount());
    for (const XMLNode *child : Children())
        copy->appendParsedChild(child->Clone());
    return copy;
}

// Names the reader takes from older files but no other XML reader accepts ("-a", ".a"), and
// characters XML cannot carry, are refused: the file written must read back as the same tree
// everywhere, and a save must never store other data than the tree holds.
void XMLNode::writeNode(QByteArray &out, int depth, bool indent, bool exact) const
{
    if (!IsValidName(m_name))
        throw XMLError(QStringLiteral("Не корректное имя узла! \"%1\"").arg(m_name));
    out += "\r\n";
    if (indent)
        out.append(depth, ' ');
    out += '<';
    appendUtf8(out, m_name);
    for (const XMLAttribute &attribute : m_attributes) {
        if (!IsValidName(attribute.name))
            throw XMLError(QStringLiteral("Не корректное имя атрибута! \"%1\" (элемент \"%2\")")
                               .arg(attribute.name, m_name));
        out += ' ';
        appendUtf8(out, attribute.name);
        out += "=\"";
        if (!appendEscapedXml(out, attribute.value, XmlEscape::Attribute))
            throw XMLError(
                QStringLiteral("Недопустимый в XML символ %1 в атрибуте \"%2\" элемента \"%3\"")
                    .arg(firstCharacterXmlCannotCarry(attribute.value), attribute.name, m_name));
        out += '"';
    }
    if (m_value.isEmpty() && !HasChildren()) {
        out += "/>";
        return;
    }
    out += '>';
    // The reader keeps text that stands before the first child, so it is written there. The
    // exact reader drops only the blanks that end it before a child (the child's indentation).
    const XmlEscape escape
        = exact && !HasChildren() ? XmlEscape::Text : XmlEscape::TrimmedText;
    if (!appendEscapedXml(out, m_value, escape))
        throw XMLError(QStringLiteral("Недопустимый в XML символ %1 в значении элемента \"%2\"")
                           .arg(firstCharacterXmlCannotCarry(m_value), m_name));
    if (HasChildren()) {
        for (const XMLNode *child : Children())
            child->writeNode(out, depth + 4, indent, exact);
        out += "\r\n";
        if (indent)
            out.append(depth, ' ');
    }
    out += "</";
    appendUtf8(out, m_name);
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
    QByteArray out;
    WriteTo(out, depth, indent);
    if (stream.write(out) != out.size())
        throw XMLError(QStringLiteral("Не удалось записать XML: %1").arg(stream.errorString()));
}

QString XMLNode::AsText(bool indent) const
{
    QByteArray out;
    WriteTo(out, 0, indent);
    out += "\r\n";
    return TConvertUTF8::Decode(out);
}

} // namespace orva
