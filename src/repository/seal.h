#pragma once
// The repository seal: a SHA-256 over a sorted manifest of the repository's form files,
// stored as the `crc` attribute of docs.xml, with the manifest itself kept beside docs.xml so
// that a broken seal can name the files that changed.
//
// Sealed: the document catalogue in a canonical form that leaves out the user's menu ticks
// (`checked`, `formgroupchecked`, `versiongroupchecked`), takes the effective year of each
// entry (so writing back a computed year changes nothing), and ignores formatting, comments,
// attribute order and empty attributes; every file of every document-version folder (a folder
// holding formlist.xml or named by the catalogue) except the cached `store` folders; every
// file of `spr` except the files the program itself rewrites (synchronizing.xml, weblinks.xml
// and the reference books they synchronise). Hidden files (leftovers of interrupted saves)
// are never sealed.

#include "foundation/orvaerror.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orva {

// One sealed file: its path relative to the repository root ("/" separated) and the
// lower-case hex SHA-256 of what is sealed of it.
struct SealEntry
{
    QString path;
    QByteArray sha256;
    bool operator==(const SealEntry &other) const = default;
};

struct SealVerdict
{
    enum Status { Intact, Damaged, NotChecked };
    Status status = NotChecked;
    // What changed, one line per file ("изменён: d110.00.19/formlist.xml"), or why the
    // repository could not be checked.
    QStringList details;
    QString catalogueVersion; // the `v` of docs.xml, when it could be read
};

namespace RepositorySeal {

// The manifest file beside docs.xml.
inline constexpr const char *kManifestName = "seal.manifest";

// Answers true when the work should stop (a check thread being asked to quit).
using CancelCheck = std::function<bool()>;

// The entries of the repository at `root`, sorted by path. Throws OrvaError when docs.xml
// cannot be read or a file cannot be hashed.
QList<SealEntry> collect(const QString &root, const CancelCheck &cancelled = {});

// The manifest text of `entries` and its seal (lower-case hex SHA-256 of that text).
QByteArray manifestText(const QList<SealEntry> &entries);
QString sealOf(const QByteArray &manifest);
// Parses a manifest; an empty list when the text is not one.
QList<SealEntry> parseManifest(const QByteArray &manifest);

// Seals the repository at `root`: writes the manifest and the `crc` of docs.xml. Answers
// the new seal. Throws OrvaError naming the file that could not be read or written.
QString seal(const QString &root);

// Checks the repository at `root` against its seal. Never throws: a repository that cannot be
// read is NotChecked with the reason.
SealVerdict verify(const QString &root, const CancelCheck &cancelled = {});

// The lines of what differs between two manifests ("изменён: …", "добавлен: …", "удалён: …").
QStringList differences(const QList<SealEntry> &sealed, const QList<SealEntry> &current);

} // namespace RepositorySeal

} // namespace orva
