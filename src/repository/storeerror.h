#pragma once
// The error of the form repository and the messages it gives for a missing or malformed file.

#include "foundation/orvaerror.h"

#include <QString>

namespace orva {

class XMLError;

// A repository file is missing or malformed, or a name taken from data cannot become a path.
class TStoreError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// The older readers report a missing or malformed file in fixed Russian texts, the newer ones
// in interface strings (which fall back to the fixed texts when no language is loaded).
enum class StoreMessages { Fixed, Localized };

QString missingFileMessage(const QString &path, StoreMessages messages);
QString malformedFileMessage(const QString &path, StoreMessages messages);

// The parser's account of a failure (what, line, column) without the file, which the messages
// above name already.
QString parseDetail(const XMLError &error);

} // namespace orva
