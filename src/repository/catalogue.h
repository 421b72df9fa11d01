#pragma once
// The document catalogue docs.xml: its one reader and writer. The file is parsed once and again
// only when it changes on disk; the repository object and the repository seal both use it.

#include "foundation/filestamp.h"
#include "repository/storeerror.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>

namespace orva {

class XMLNode;

class Catalogue
{
public:
    // The catalogue of the repository folder `rootPath`.
    explicit Catalogue(QString rootPath);
    Catalogue(const Catalogue &) = delete;
    Catalogue &operator=(const Catalogue &) = delete;

    // docs.xml, found whatever the letter case of its name.
    QString path() const;

    // The root `docs` element as the file holds it now. TStoreError in the style of `messages`
    // when the file is missing, is not a regular file, is too large, cannot be parsed, or has
    // another root; the parser's account (line, column) follows on its own line.
    std::shared_ptr<const XMLNode> root(StoreMessages messages = StoreMessages::Fixed) const;

    // What a write puts on disk: the bytes, and the tree those bytes read back as (which is what
    // every later reader sees, so that is what a seal must be computed from).
    struct Prepared
    {
        QString path;
        QByteArray bytes;
        std::shared_ptr<const XMLNode> root;
    };
    // Renders `docs` the way the catalogue is always written: a declaration, no indentation.
    // TStoreError when it cannot be written.
    Prepared prepare(const XMLNode &docs) const;
    // Replaces docs.xml with the prepared bytes as a whole (TStoreError when that fails; the
    // old file stays) and keeps the read-back tree as the current content.
    void commit(const Prepared &prepared);

private:
    const QString m_rootPath;
    mutable QMutex m_mutex;
    mutable QString m_cachedPath;
    mutable FileStamp m_stamp;
    mutable std::shared_ptr<const XMLNode> m_root;
};

} // namespace orva
