#include "foundation/xml/xmlnode.h"

#include "foundation/xml/xmlescape.h"

#include "foundation/logging/logging.h"
#include "foundation/xml/convertutf8.h"
#include "foundation/xml/xmlchars.h"
#include "foundation/xml/xmlerror.h"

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
        for (auto &child : node->m_children)
            pending.push_back(std::move(child));
        node->m_children.clear();
    }
}

bool XMLNode::IsValidName(QStringView name)
{
    if (name.isEmpty())
        return false;
    bool first = true;
    for (const char32_t c : name.toUcs4()) {
        if (first ? !xmlchars::isNameStart(c) : !xmlchars::isNameChar(c))
            return false;
        first = false;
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
    if (!m_children.empty())
        throw XMLError(
            QStringLiteral("Узел содержащий дочерние элементы не может вернуть значение!"));
    return m_value;
}

void XMLNode::SetValue(const QString &value)
{
    if (!m_children.empty())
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
    for (const auto &child : m_children) {
        if (child->m_name == name)
            return child.get();
    }
    return nullptr;
}

QList<XMLNode *> XMLNode::ChildrenByName(const QString &name) const
{
    QList<XMLNode *> result;
    for (const auto &child : m_children) {
        if (child->m_name == name)
            result.append(child.get());
    }
    return result;
}

XMLNode *XMLNode::Child(size_t position) const
{
    return position < m_children.size() ? m_children[position].get() : nullptr;
}

XMLNode *XMLNode::FirstChild() const
{
    return Child(0);
}

XMLNode *XMLNode::NextSibling() const
{
    return m_parent ? m_parent->Child(m_index + 1) : nullptr;
}

XMLNode *XMLNode::AddChild(std::unique_ptr<XMLNode> node)
{
    return InsertChild(m_children.size(), std::move(node));
}

XMLNode *XMLNode::AddChild(const QString &name)
{
    return AddChild(std::make_unique<XMLNode>(name));
}

void XMLNode::appendParsedChild(std::unique_ptr<XMLNode> node)
{
    node->m_parent = this;
    node->m_index = m_children.size();
    m_children.push_back(std::move(node));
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
    if (node->m_children.empty() ? node.get() == this : node->contains(this)) {
        // The tree this node belongs to would own itself. The caller still holds pointers into
        // it, so it is not freed either.
        throw XMLError(kIntoItself.arg(node.release()->m_name));
    }
    position = std::min(position, m_children.size());
    XMLNode *raw = node.get();
    raw->m_parent = this;
    m_children.insert(m_children.begin() + std::ptrdiff_t(position), std::move(node));
    renumberFrom(position);
    return raw;
}

bool XMLNode::contains(const XMLNode *node) const
{
    for (; node; node = node->m_parent) {
        if (node == this)
            return true;
    }
    return false;
}

void XMLNode::renumberFrom(size_t position)
{
    for (size_t i = position; i < m_children.size(); ++i)
        m_children[i]->m_index = i;
}

std::unique_ptr<XMLNode> XMLNode::TakeChild(size_t position)
{
    if (position >= m_children.size())
        return nullptr;
    std::unique_ptr<XMLNode> node = std::move(m_children[position]);
    m_children.erase(m_children.begin() + std::ptrdiff_t(position));
    renumberFrom(position);
    node->m_parent = nullptr;
    node->m_index = 0;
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
    return newParent->AddChild(node->m_parent->TakeChild(node->m_index));
}

void XMLNode::DeleteChild(const QString &name)
{
    if (const XMLNode *child = ChildByName(name))
        DeleteChild(child->m_index);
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
    copy->m_children.reserve(m_children.size());
    for (const auto &child : m_children)
        copy->appendParsedChild(child->Clone());
    return copy;
}

int XMLNode::writeNode(QByteArray &out, int depth, bool indent) const
{
    int replaced = 0;
    out += "\r\n";
    if (indent)
        out.append(depth, ' ');
    out += '<';
    out += TConvertUTF8::Encode(m_name);
    for (const XMLAttribute &attribute : m_attributes) {
        out += ' ';
        out += TConvertUTF8::Encode(attribute.name);
        out += "=\"";
        replaced += appendEscapedXml(out, attribute.value, true);
        out += '"';
    }
    if (!m_children.empty()) {
        out += '>';
        for (const auto &child : m_children)
            replaced += child->writeNode(out, depth + 4, indent);
        out += "\r\n";
        if (indent)
            out.append(depth, ' ');
        out += "</";
        out += TConvertUTF8::Encode(m_name);
        out += '>';
    } else if (!m_value.isEmpty()) {
        out += '>';
        replaced += appendEscapedXml(out, m_value, false);
        out += "</";
        out += TConvertUTF8::Encode(m_name);
        out += '>';
    } else {
        out += "/>";
    }
    return replaced;
}

void XMLNode::WriteTo(QByteArray &out, int depth, bool indent) const
{
    const int replaced = writeNode(out, depth, indent);
    if (replaced > 0)
        AddLogMessage(QStringLiteral("XML: в тексте элемента \"%1\" и его потомков %2 "
                                     "недопустимых символов заменено на U+FFFD")
                          .arg(m_name)
                          .arg(replaced),
            {}, LogError);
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
