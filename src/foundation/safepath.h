#pragma once
// Paths built from names that come from data (document type, version, form id, file names
// inside messages), and the case-insensitive look-up of folders that older installations
// spell in either case ("spr"/"Spr").

#include "foundation/orvaerror.h"

#include <QString>
#include <QStringList>

namespace orva {

// A data-supplied name that cannot safely become part of a path.
class UnsafePathError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// Checks one path component: not empty, not "." or "..", no "/" or "\", no control character.
// `what` names the value for the message ("document type", "form id" …).
// Throws UnsafePathError naming the value and what is wrong with it.
QString checkedPathPart(const QString &name, const QString &what);

// True when checkedPathPart would accept `name`.
bool isSafePathPart(const QString &name);

// `folder` + "/" + each checked part, and the result verified to stay inside `folder`.
QString safeChildPath(const QString &folder, const QStringList &parts, const QString &what);

// The existing entry of `folder` whose name equals `name` ignoring case (the exact spelling
// preferred), else `folder` + "/" + `name` as given. `name` is checked like a path part.
QString resolveCaseInsensitive(const QString &folder, const QString &name);

// resolveCaseInsensitive applied to each part of a relative "a/b/c" path in turn.
QString resolveCaseInsensitivePath(const QString &folder, const QString &relativePath);

} // namespace orva
