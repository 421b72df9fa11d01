/*
 * Reads a reference-book XML file into flat records handed one at a time to a callback, and keeps
 * a process-wide cache of values built from such files. readSprFile turns each child of the root
 * into an SprRecord whose fields carry their attributes and joined text. The record and field
 * look-ups scan their lists and answer the first match. SprCache::get checks the stored entry
 * against the current file stamps through find, and on a miss it builds the value and saves it
 * through store; both take one mutex.
 */
#include "repository/sprfile.h"

#include "foundation/xml/xmldocument.h"

#include <QMutexLocker>

#include <algorithm>

namespace orva {

namespace {

// Answers the value of the first pair named `name`, so a repeated attribute is shadowed by the
// earlier one. An absent name and an empty value both give an empty string, and only `found` tells
// them apart.
QString findIn(const QList<QPair<QString, QString>> &pairs, const QString &name, bool *found)
{
    for (const auto &pair : pairs) {
        if (pair.first == name) {
            if (found)
                *found = true;
            return pair.second;
        }
    }
    if (found)
        *found = false;
    return {};
}

SprAttributes attributesOf(const XMLNode &node)
{
    SprAttributes result;
    result.reserve(qsizetype(node.AttributeCount()));
    for (const XMLAttribute &attribute : node.Attributes())
        result.append({ attribute.GetName(), attribute.GetValue() });
    return result;
}

// The text of an element; for an element with children, their texts in document order.
QString textOf(const XMLNode &node)
{
    // A leaf answers its own value; otherwise the children's texts are joined recursively, so
    // child values "ab" and "c" give "abc".
    if (!node.HasChildren())
        return node.GetValue();
    QString text;
    for (const XMLNode *child = node.FirstChild(); child; child = child->NextSibling())
        text += textOf(*child);
    return text;
}

} // namespace

// Unlike attribute(), this tells an attribute written with an empty value from one that is absent.
bool SprRecord::hasAttribute(const QString &attributeName) const
{
    bool found = false;
    findIn(attributes, attributeName, &found);
    return found;
}

QString SprRecord::attribute(const QString &attributeName) const
{
    return findIn(attributes, attributeName, nullptr);
}

QString SprField::attribute(const QString &attributeName) const
{
    return findIn(attributes, attributeName, nullptr);
}

bool SprRecord::hasChild(const QString &childName) const
{
    return std::any_of(children.cbegin(), children.cend(),
        [&](const SprField &field) { return field.name == childName; });
}

QString SprRecord::child(const QString &childName) const
{
    for (const SprField &field : children) {
        if (field.name == childName)
            return field.text;
    }
    return {};
}

QString readSprFile(const QString &path, const std::function<void(const SprRecord &)> &onRecord)
{
    XMLDocument document;
    try {
        document.LoadFromFile(path);
    } catch (const XMLError &error) {
        // The parser's message is kept as it is, so it still names the file, line and column.
        throw SprFileError(error.message());
    }
    const XMLNode *root = document.Root();
    if (!root)
        return {};
    // One record is reused for every element: each field is overwritten and the children list is
    // cleared. A callback that keeps the record past its call must copy it.
    SprRecord record;
    for (const XMLNode *node = root->FirstChild(); node; node = node->NextSibling()) {
        record.name = node->GetName();
        record.attributes = attributesOf(*node);
        record.children.clear();
        for (const XMLNode *child = node->FirstChild(); child; child = child->NextSibling())
            record.children.append({ child->GetName(), attributesOf(*child), textOf(*child) });
        onRecord(record);
    }
    return root->GetName();
}

SprCache &SprCache::instance()
{
    static SprCache cache;
    return cache;
}

void SprCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

std::shared_ptr<const void> SprCache::find(
    const QString &key, const FileStamp &stamp, const FileStamp &second)
{
    // A file that does not exist is never cached, so every get for it runs build again.
    if (!stamp.exists)
        return {};
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(key);
    // Single-file entries are stored and looked up with a default second stamp, so the second
    // comparison only decides for two-file keys.
    if (it == m_entries.constEnd() || !(it->stamp == stamp) || !(it->secondStamp == second))
        return {};
    return it->value;
}

void SprCache::store(const QString &key, const FileStamp &stamp, std::shared_ptr<const void> value,
    const FileStamp &second)
{
    if (!stamp.exists)
        return;
    QMutexLocker lock(&m_mutex);
    m_entries.insert(key, Entry { stamp, second, std::move(value) });
}

} // namespace orva
