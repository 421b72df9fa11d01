#pragma once
// Converting a document file into another file or into itself: the one routine behind the
// conversion dialog and orva-cli convert.

#include "legacy/formconversion.h"

#include <QString>

namespace orva {

class TStore;

enum class ConversionOutcome {
    Converted,
    // A document version that is never converted; it is written out as read.
    Exempt,
};

// The copy kept beside a file converted into itself.
QString backupPathOf(const QString &file);

// Copies `file` to backupPathOf(file), replacing an older copy, and checks the copy byte for
// byte; FileError when it cannot be made.
void makeBackupCopy(const QString &file);

// Reads `input` (values kept exactly as written), converts the document inside it (inside its
// envelope too) to the current revisions of the repository and writes the whole tree to
// `output`, atomically. When `output` is `input`, the backup copy is made first and the
// conversion stops when it cannot be. On any failure nothing is written (a backup copy may
// remain), the failure is logged, and the error is raised again.
ConversionOutcome convertDocumentFile(const TStore &store, const QString &input,
    const QString &output, const ConversionProgress &progress = {});

} // namespace orva
