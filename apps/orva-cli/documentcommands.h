#pragma once
// The document commands of orva-cli: create a document, fill it as a user types values, and
// dump a document file, all on the form repository of the home folder.

#include "session/documentsession.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>

namespace orva {
class TStore;
}

namespace orva::cli {

// The texts of the home, so that messages read as in the program; without them the built-in
// Russian texts are used.
void loadTexts(const QString &homeFolder);
// A document file opened for editing, as the document window opens it; a failed
// recalculation of its work fields is a warning on `err`, and opening goes on.
std::unique_ptr<DocumentSession> openForEditing(
    const TStore &store, const QString &file, QTextStream &err);
// Writes the session's document to `target`, atomically.
void saveTo(DocumentSession &session, const QString &target);

enum class DocumentCommandExit { Ok = 0, Failed = 2 };

// `new TYPE VERSION -o FILE [REF=VALUE ...]`: a failed run leaves no file (an existing FILE
// stays as it was).
int runNewCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);
// `set FILE REF=VALUE ... [-o OUT]`: a failed run leaves the target as it was.
int runSetCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);
// `merge DOC FILE FORMID[:append] ... [-o OUT]`: takes the chosen forms of FILE into DOC
// without recalculating; a failed run leaves the target as it was.
int runMergeCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);
// `dump FILE [--json]`: the attributes and every value of the file, in file order.
int runDumpCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli
