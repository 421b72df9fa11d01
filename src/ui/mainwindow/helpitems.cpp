/*
 * Maps help menu items to their targets: tax code pages by year and language, the release notes
 * file and a web site read from registry.ini.
 */
#include "ui/mainwindow/helpitems.h"

#include "foundation/safepath.h"
#include "platform/registryini.h"

namespace orva {

QString taxCodeHelpFile(int year, int languageId)
{
    QString language;
    if (languageId == 1251)
        language = QStringLiteral("ru");
    else if (languageId == 1252)
        language = QStringLiteral("kz");
    else
        return {};
    // Only 2006 to 2008 have their own page. For example, 2007 with 1251 gives
    // "taxcode_2007_ru.html", and any other year gives "codex_nk_ru.html".
    if (year == 2006 || year == 2007 || year == 2008)
        return QStringLiteral("taxcode_%1_%2.html").arg(year).arg(language);
    return QStringLiteral("codex_nk_%1.html").arg(language);
}

QString releaseNotesPath(const QString &home)
{
    return resolveCaseInsensitive(home, QStringLiteral("ReliaseNotes.txt"));
}

QString authorityWebSite(const QString &home)
{
    return RegistryIni(home).readValue(QString::fromLatin1(kWebSiteKey), QStringLiteral("Site")).value_or(QString()).trimmed();
}

} // namespace orva
