#pragma once
// The file of the outgoing registry, OutDocs.xml: its one reader and its one writer.

#include "inbox/outdocument.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace orva {

using OutDocEntries = std::vector<std::unique_ptr<TDocument>>;

// A problem the reader went past (a wrong root element, a third charge result): the text as
// shown, and the line it was found at.
struct OutDocsWarning
{
    QString text;
    int line = 0;
};

struct OutDocsContent
{
    OutDocEntries entries;
    QList<OutDocsWarning> warnings;
};

namespace outdocsfile {

// Larger files are refused before they are read: far beyond a lifetime of returns.
inline constexpr qint64 kMaxBytes = qint64(2) << 30;

// The message shown when the root element is not `outdocs`.
QString structureMessage();

// Reads the registry. Paths stored under "{PROGRAM_DIR}" come back under `programFolder`, and
// "\" in stored paths is read as "/". Amounts with a decimal comma and Booleans as "-1" of
// older files are read. Throws TSAXParseError naming the file, line and column when the file
// is not well-formed or cannot be read (a device, a pipe, a file above kMaxBytes).
OutDocsContent read(const QString &path, const QString &programFolder);
OutDocsContent parse(
    const QByteArray &bytes, const QString &programFolder, const QString &sourceName = {});

// The file's bytes: UTF-8, indented, every entry in order. Paths under `programFolder` are
// stored under "{PROGRAM_DIR}". A character XML cannot carry (a control character from a
// received message) is written as U+FFFD; `replaced`, when given, counts them.
QByteArray write(
    const OutDocEntries &entries, const QString &programFolder, int *replaced = nullptr);

} // namespace outdocsfile

} // namespace orva
