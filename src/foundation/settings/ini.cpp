/*
 * Implements the settings object over one IniFile held for the object's whole life. The
 * constructor repairs three keys, getters read typed values with defaults, and some getters write
 * a default back when their key is missing. Global keys live in the KORT, Servis, filtr and
 * ExportReestr sections. Per-user keys live in the section chosen by SetCurrentUser, which must
 * run before the user getters answer anything but their defaults.
 */
#include "foundation/settings/ini.h"

#include "foundation/logging/logging.h"

#include <QDir>

namespace orva {

namespace {

const QString kKort = QStringLiteral("KORT");
const QString kServis = QStringLiteral("Servis");
const QString kFiltr = QStringLiteral("filtr");
const QString kExport = QStringLiteral("ExportReestr");

} // namespace

TINI::TINI(const QString &repositoryFolder, const QString &programFolder)
    : m_file(fileNameIn(repositoryFolder))
    , m_programVersion(QStringLiteral(ORVA_VERSION))
    , m_programFolder(programFolder)
{
    // The repairs run in order. If one throws an OrvaError, the remaining repairs are skipped, the
    // message is logged and the object is still built.
    try {
        if (m_file.readString(kExport, QStringLiteral("SaveDir")).isEmpty())
            m_file.writeString(kExport, QStringLiteral("SaveDir"), defaultExportDir());
        // "Integer" as readInteger understands it, so a value the filter reads is never lost.
        if (!IniFile::toInteger(m_file.readString(kFiltr, QStringLiteral("state"))))
            m_file.writeInteger(kFiltr, QStringLiteral("state"), 0);
        // Zero covers both a missing key and a stored 0, so either one becomes version 3.
        if (m_file.readInteger(kKort, QStringLiteral("Version"), 0) == 0)
            m_file.writeInteger(kKort, QStringLiteral("Version"), 3);
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("Ошибка в TINI.Create: ") + error.message(), {}, LogError);
    }
}

QString TINI::defaultExportDir() const
{
    // cleanPath drops a trailing slash, so the result has exactly one separator; "C:/orva/" gives
    // "C:/orva/ree/".
    return QDir::cleanPath(m_programFolder) + QStringLiteral("/ree/");
}

QString TINI::fileNameIn(const QString &repositoryFolder)
{
    return QDir::cleanPath(repositoryFolder) + QStringLiteral("/client.ini");
}

bool TINI::GetSaveMessages() const
{
    return m_file.readBool(QStringLiteral("SaveMessages"), QStringLiteral("SaveMessages"), false);
}

QString TINI::GetLastWorkedUser() const
{
    return m_file.readString(kServis, QStringLiteral("LastWorkedUser"));
}

bool TINI::GetIsSkrt() const
{
    // Any other value, including a missing key, reads as false. Case is ignored, so "ON" counts as
    // on.
    return m_file.readString(kServis, QStringLiteral("isvkrt"))
               .compare(QLatin1String("on"), Qt::CaseInsensitive)
        == 0;
}

QString TINI::GetOperDate() const
{
    return m_file.readString(kServis, QStringLiteral("operdate"));
}

bool TINI::GetShowDeleteRowPopupButton() const
{
    return m_file.readBool(kServis, QStringLiteral("ShowDeleteRowPopupButton"), false);
}

QString TINI::GetConfirmReportFontName() const
{
    return m_file.readString(
        kServis, QStringLiteral("ConfirmReportFontName"), QStringLiteral("KZ Times New Roman"));
}

int TINI::GetKortCheckTimeOut() const
{
    return m_file.readInteger(kServis, QStringLiteral("TimeOutKORTCheck"), 60000);
}

void TINI::SetCodexLinksVisible(bool visible)
{
    m_file.writeBool(QStringLiteral("CodexLinks"), QStringLiteral("Visible"), visible);
}

int TINI::GetKortVersion()
{
    // A missing key is written to the file on the first read, which is why this getter is not
    // const.
    if (!m_file.valueExists(kKort, QStringLiteral("Version")))
        m_file.writeInteger(kKort, QStringLiteral("Version"), 0);
    const int version = m_file.readInteger(kKort, QStringLiteral("Version"), 0);
    // A stored 300 or -1 reads as 0, while the value in the file is left unchanged.
    return version >= 0 && version <= 255 ? version : 0;
}

void TINI::SetKortVersion(int version)
{
    m_file.writeInteger(kKort, QStringLiteral("Version"), version);
}

QString TINI::GetServiceIP()
{
    if (!m_file.valueExists(kKort, QStringLiteral("ServiceIP")))
        m_file.writeString(kKort, QStringLiteral("ServiceIP"), QStringLiteral("127.0.0.1"));
    return m_file.readString(kKort, QStringLiteral("ServiceIP"));
}

void TINI::SetServiceIP(const QString &address)
{
    m_file.writeString(kKort, QStringLiteral("ServiceIP"), address);
}

QString TINI::GetExportDir() const
{
    const QString stored = m_file.readString(kExport, QStringLiteral("SaveDir"));
    // An empty stored value falls back to the default without writing it back, unlike the
    // constructor, which stores the default.
    return stored.isEmpty() ? defaultExportDir() : stored;
}

void TINI::SetExportDir(const QString &folder)
{
    m_file.writeString(kExport, QStringLiteral("SaveDir"), folder);
}

bool TINI::IsTestMode(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.toUpper() == QLatin1String("-TEST"))
            return true;
    }
    return false;
}

// Characters that take part in the INI layout are dropped rather than replaced, then surrounding
// spaces are trimmed; "[ivan;1]" gives "ivan1". A name made only of such characters gives an empty
// section, which the user getters treat as nobody logged in.
QString TINI::userSectionName(const QString &loginName)
{
    QString name;
    for (const QChar c : loginName) {
        if (c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('[')
            || c == QLatin1Char(']') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            continue;
        }
        name += c;
    }
    return name.trimmed();
}

void TINI::SetCurrentUser(const QString &loginName)
{
    m_userSection = userSectionName(loginName);
}

QString TINI::userValue(const QString &key, const QString &defaultValue) const
{
    // Without a section the file is not read at all, so every user getter answers its default.
    return m_userSection.isEmpty() ? defaultValue
                                   : m_file.readString(m_userSection, key, defaultValue);
}

QString TINI::GetUserName() const
{
    return userValue(QStringLiteral("UserName"));
}

void TINI::SetUserName(const QString &name)
{
    m_file.writeString(m_userSection, QStringLiteral("UserName"), name);
}

bool TINI::GetSaveToArchive() const
{
    // Only "1" after trimming counts as true; "0", "yes" or an empty value read as false.
    return userValue(QStringLiteral("save"), QStringLiteral("0")).trimmed() == QLatin1String("1");
}

void TINI::SetSaveToArchive(bool save)
{
    m_file.writeString(
        m_userSection, QStringLiteral("save"), save ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TINI::GetUserPassword() const
{
    return userValue(QStringLiteral("pUser"));
}

void TINI::SetUserPassword(const QString &value)
{
    m_file.writeString(m_userSection, QStringLiteral("pUser"), value);
}

QString TINI::GetDocumentDir() const
{
    return userValue(QStringLiteral("dir"));
}

void TINI::SetDocumentDir(const QString &folder)
{
    m_file.writeString(m_userSection, QStringLiteral("dir"), folder);
}

bool TINI::GetArchiveCopyOnSend() const
{
    // Unlike GetSaveToArchive, any non-empty value counts here, so a stored "0" gives true. Only a
    // value that is empty or all spaces after trimming gives false.
    return !userValue(QStringLiteral("save"), QStringLiteral("0")).trimmed().isEmpty();
}

bool TINI::GetTotalChecking() const
{
    // The empty-section test runs first, so no read is made under an empty section name.
    return !m_userSection.isEmpty()
        && m_file.readBool(m_userSection, QStringLiteral("totalcheking"), false);
}

void TINI::SaveLastWorkedUser()
{
    // The name comes through GetUserName, so with no current user section an empty name is
    // written.
    m_file.writeString(QStringLiteral("servis"), QStringLiteral("LastWorkedUser"), GetUserName());
}

} // namespace orva
