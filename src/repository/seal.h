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
//
// Only regular files are read. A symbolic link inside the repository is never followed (it is
// reported instead); the repository folder itself may be a link.

#include "repository/store.h"

#include <QByteArray>
#include <QList>
#include <QString>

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

// One thing the seal found: what (kind), where (a path relative to the repository root, "/"
// separated), and the line shown to the user.
struct SealFinding
{
    enum Kind {
        Changed,
        Added,
        Removed,
        Link, // a symbolic link where a sealed file or folder is expected; not followed
        NotRegularFile, // a pipe, device or socket where a sealed file is expected; not read
        NoSeal, // docs.xml carries no seal
        UnknownManifest, // the seal differs and the manifest does not belong to it
        InterruptedSeal, // the manifest was written by a seal that did not reach docs.xml
    };
    Kind kind = Changed;
    QString place;
    QString text;

    static SealFinding of(Kind kind, const QString &place);
    bool operator==(const SealFinding &other) const = default;
};

struct SealVerdict
{
    RepositoryIntegrity status = RepositoryIntegrity::NotChecked;
    // What is wrong, in path order, when the status is Damaged.
    QList<SealFinding> findings;
    // Why the repository could not be checked, when the status is NotChecked.
    QString problem;
    QString catalogueVersion; // the `v` of docs.xml, when it could be read

    // The text of every finding, or the problem, one line each.
    QStringList lines() const;
};

namespace RepositorySeal {

// The manifest file beside docs.xml.
inline constexpr const char *kManifestName = "seal.manifest";

// Answers true when the work should stop (a check thread being asked to quit).
using CancelCheck = std::function<bool()>;

// The manifest text of `entries` and its seal (lower-case hex SHA-256 of that text).
QByteArray manifestText(const QList<SealEntry> &entries);
QString sealOf(const QByteArray &manifest);
// Parses a manifest; an empty list when the text is not one.
QList<SealEntry> parseManifest(const QByteArray &manifest);

// Seals the repository at `root`: writes the manifest, then the `crc` of docs.xml. Answers
// the new seal. Throws OrvaError naming what could not be read or written, what cannot be
// sealed (a link or special file, a catalogue value that cannot be written back as it is), or
// that `cancelled` stopped it; nothing is written then.
QString seal(const QString &root, const CancelCheck &cancelled = {});

// Checks the repository at `root` against its seal. Never throws: a repository that cannot be
// read, or a check that was cancelled, is NotChecked with the reason.
SealVerdict verify(const QString &root, const CancelCheck &cancelled = {});

// What differs between two manifests, in path order.
QList<SealFinding> differences(const QList<SealEntry> &sealed, const QList<SealEntry> &current);

} // namespace RepositorySeal

} // namespace orva
