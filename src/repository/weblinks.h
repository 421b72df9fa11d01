#pragma once
// The list of web links (Repository/spr/weblinks.xml): the items of the "Web-ссылки" menu, one
// of which may fetch a new list. A downloaded list is read with the same reader before it may
// replace the file.

#include "foundation/orvaerror.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace orva {

// The list cannot be read or is not a list of web links; the message names the place.
class WebLinksError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

struct TMenuItemsInfo
{
    QString name;
    QString url;
    bool updateList = false; // updatexml="1": fetches a new list instead of opening a page
};

// The largest list read or downloaded.
inline constexpr qint64 kMaxWebLinksBytes = 1024 * 1024;

// home/Repository/spr/weblinks.xml as spelled on disk.
QString webLinksPath(const QString &home);

// The items of a list: root `menus`, its `orva_menus`, their `menu` elements. Throws
// WebLinksError for anything else (an HTML page, a truncated file).
QList<TMenuItemsInfo> parseWebLinks(const QByteArray &bytes, const QString &sourceName = {});
QList<TMenuItemsInfo> readWebLinks(const QString &file);

// Whether a link may be opened: http and https only.
bool isOpenableLink(const QString &url);

} // namespace orva
