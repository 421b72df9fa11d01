/*
 * Turns the web-link list into menu items and decides which links may be opened. Bytes pass a size
 * cap and are parsed as a DOM. The root must be menus with an orva_menus child, and each of its
 * menu elements becomes one item. readWebLinks adds the capped file read and turns file errors
 * into WebLinksError, so callers see one error type.
 */
#include "repository/weblinks.h"

#include "foundation/cappedread.h"
#include "foundation/safepath.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/xmlerror.h"

#include <QUrl>

namespace orva {

QString webLinksPath(const QString &home)
{
    return resolveCaseInsensitivePath(home, QStringLiteral("Repository/spr/weblinks.xml"));
}

QList<TMenuItemsInfo> parseWebLinks(const QByteArray &bytes, const QString &sourceName)
{
    // The cap is checked here too, because bytes handed in directly have not passed through
    // readFileWithCap.
    if (bytes.size() > kMaxWebLinksBytes)
        throw WebLinksError(QStringLiteral("Список веб-ссылок больше %1 байт").arg(kMaxWebLinksBytes), 0, { sourceName });
    TMSXMLDOMDocument2 document;
    try {
        document.loadXML(bytes, sourceName);
    } catch (const XMLError &error) {
        throw WebLinksError(error.message(), 0, error.place());
    }
    const TMSXMLDOMNode root = document.documentElement();
    const TMSXMLDOMNode list = root.firstChildElement(QStringLiteral("orva_menus"));
    // Both the root name and the orva_menus child are required, so well-formed XML of any other
    // shape is refused. An orva_menus with no menu elements gives an empty list.
    if (root.nodeName() != QLatin1String("menus") || list.isNull())
        throw WebLinksError(QStringLiteral("Не список веб-ссылок: нет узла menus/orva_menus"), 0,
            { sourceName, root.lineNumber() });
    QList<TMenuItemsInfo> items;
    for (TMSXMLDOMNode menu = list.firstChildElement(QStringLiteral("menu")); !menu.isNull();
         menu = menu.nextSiblingElement(QStringLiteral("menu")))
        items.append({ menu.getAttribute(QStringLiteral("name")), menu.getAttribute(QStringLiteral("url")).trimmed(),
            menu.getAttribute(QStringLiteral("updatexml")).trimmed() == QLatin1String("1") });
    return items;
}

QList<TMenuItemsInfo> readWebLinks(const QString &file)
{
    try {
        return parseWebLinks(readFileWithCap(file, kMaxWebLinksBytes), file);
    } catch (const FileError &error) {
        throw WebLinksError(error.message(), 0, { file });
    }
}

bool isOpenableLink(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace orva
