#pragma once
// The authorised agencies a home knows: the participants listed in the reference books that
// its catalogue names for its document kinds.

#include <QString>
#include <QStringList>

namespace orva {

// The delivery names of the agencies (column client_kort3, else client; only names in
// participant form). A book that cannot be read is skipped, its error appended to `problems`.
QStringList agencyParticipantsOf(const QString &homeFolder, QStringList *problems = nullptr);

} // namespace orva
