#include "repository/sprfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QXmlStreamReader>

#include <algorithm>

namespace orva {

namespace {

// Reference books are flat: root, records, fields. Anything much deeper is not a reference book
// and is refused before it can exhaust the stack or memory.
constexpr int kMaxDepth = 32;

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

[[noreturn]] void fail(const QString &path, const QXmlStreamReader &reader, const QString &what)
{
    throw SprFileError(QStringLiteral("Ошибка в файле %1, строка %2, позиция %3: %4")
                           .arg(QDir::toNativeSeparators(path))
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber())
                           .arg(what));
}

SprAttributes attributesOf(const QXmlStreamReader &reader)
{
    SprAttributes result;
    const QXmlStreamAttributes attributes = reader.attributes();
    result.reserve(attributes.size());
    for (const QXmlStreamAttribute &attribute : attributes)
        result.append({ attribute.qualifiedName().toString(), attribute.value().toString() });
    return result;
}

} // namespace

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw SprFileError(QStringLiteral("Не удалось открыть файл %1: %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    QXmlStreamReader reader(bytes);
    QString rootName;
    int depth = 0;
    SprRecord record;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            fail(path, reader, QStringLiteral("объявление типа документа (DTD) не допускается"));
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth > kMaxDepth)
                fail(path, reader, QStringLiteral("слишком глубокая вложенность элементов"));
            if (depth == 1) {
                rootName = reader.qualifiedName().toString();
            } else if (depth == 2) {
                record.name = reader.qualifiedName().toString();
                record.attributes = attributesOf(reader);
                record.children.clear();
                record.line = reader.lineNumber();
            } else if (depth == 3) {
                SprField field;
                field.name = reader.qualifiedName().toString();
                field.attributes = attributesOf(reader);
                // Reads up to the matching end element, which therefore never reaches the
                // switch: the depth goes back down here.
                field.text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                if (reader.hasError())
                    break;
                record.children.append(std::move(field));
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2)
                onRecord(record);
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        // A file without any element (empty or only a declaration) has no root; the callers
        // report that as a broken book rather than an unreadable file.
        if (rootName.isEmpty() && reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return {};
        fail(path, reader, reader.errorString());
    }
    return rootName;
}

FileStamp FileStamp::of(const QString &path)
{
    const QFileInfo info(path);
    FileStamp stamp;
    if (!info.exists())
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified = info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    stamp.changed = info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch();
    return stamp;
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

std::shared_ptr<const void> SprCache::find(const QString &key, const FileStamp &stamp,
                                           const FileStamp &second)
{
    if (!stamp.exists)
        return {};
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(key);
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
