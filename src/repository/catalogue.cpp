/*
 * Caches the parsed docs.xml behind a mutex and reuses it while the file's path and stamp are
 * unchanged. Writes go in two steps: prepare renders the tree and parses the bytes back, and
 * commit saves them atomically and stores that read-back tree together with a fresh stamp, so the
 * cache matches the file without a reread.
 */
#include "repository/catalogue.h"

#include "foundation/atomicsave.h"
#include "foundation/safepath.h"
#include "foundation/xml/xmldocument.h"

#include <QMutexLocker>

namespace orva {

Catalogue::Catalogue(QString rootPath)
    : m_rootPath(std::move(rootPath))
{
}

QString Catalogue::path() const
{
    // The name is resolved again on every call, so a file renamed to a different letter case is
    // read from its new path.
    return resolveCaseInsensitive(m_rootPath, QStringLiteral("docs.xml"));
}

std::shared_ptr<const XMLNode> Catalogue::root(StoreMessages messages) const
{
    const QString file = path();
    // Taken before the file is read: a change made while it is read shows at the next call.
    const FileStamp stamp = FileStamp::of(file);
    QMutexLocker locker(&m_mutex);
    // The cache is reused only when the file exists, the path is the same and the stamp matches;
    // otherwise the file is parsed again.
    if (m_root && stamp.exists && file == m_cachedPath && stamp == m_stamp)
        return m_root;

    std::shared_ptr<const XMLNode> docs = loadRepositoryFile(file, messages);
    // A file whose root is not docs is refused and is not cached.
    if (docs->GetName() != QLatin1String("docs"))
        throw TStoreError(malformedFileMessage(file, messages));
    m_cachedPath = file;
    m_stamp = stamp;
    m_root = docs;
    return docs;
}

Catalogue::Prepared Catalogue::prepare(const XMLNode &docs) const
{
    Prepared prepared;
    prepared.path = path();
    try {
        XMLDocument document;
        // Cloning leaves the caller's tree untouched.
        document.SetRoot(docs.Clone());
        prepared.bytes = document.SaveToBuffer(false);
        XMLDocument readBack;
        // Parsing the bytes back gives the tree that later readers of the file will get.
        readBack.LoadFromBuffer(prepared.bytes);
        prepared.root = readBack.TakeRoot();
    } catch (const XMLError &error) {
        throw TStoreError(QStringLiteral("Не удалось записать каталог документов %1: %2")
                              .arg(prepared.path, error.message()));
    }
    return prepared;
}

void Catalogue::commit(const Prepared &prepared)
{
    try {
        // When the save fails the exception leaves before the cache is touched, so the cache still
        // describes the old file.
        saveFileAtomically(prepared.path, prepared.bytes);
    } catch (const FileError &error) {
        throw TStoreError(error.message());
    }
    QMutexLocker locker(&m_mutex);
    m_cachedPath = prepared.path;
    // The stamp is taken after the write, so the next root() call matches it and skips rereading
    // the file.
    m_stamp = FileStamp::of(prepared.path);
    m_root = prepared.root;
}

} // namespace orva
