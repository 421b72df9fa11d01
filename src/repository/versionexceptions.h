#pragma once
// Document versions whose form lists are read with fixed exceptions to the usual rules; the
// repository reader and the document model both consult this one table.

#include <QString>

namespace orva::VersionExceptions {

// Form entries of this version lose their `servertype` (it is left empty).
bool ignoresServerType(const QString &docType, const QString &version);

// Form entries of this version are list forms whatever their `type` says, and lose their
// `servertype`.
bool formsAreLists(const QString &docType, const QString &version);

} // namespace orva::VersionExceptions
