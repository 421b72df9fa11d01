#pragma once
// The error of the form repository, the messages it gives for a missing or malformed file, and
// the loading of its XML files with those messages.

#include "foundation/orvaerror.h"

#include <QString>

#include <memory>

namespace orva {

class XMLError;
class XMLNode;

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

// The root element of a repository file. A missing file, something that is not a regular file
// (a pipe would block the reader, a device never end) and a malformed one give the messages
// above; the parser's detail (line, column) follows on its own line.
std::unique_ptr<XMLNode> loadRepositoryFile(const QString &path, StoreMessages messages);

} // namespace orva
