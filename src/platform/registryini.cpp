/*
 * Maps registry-style key paths onto sections of an IniFile. Each path is normalized into a
 * section name, and an empty value name is stored as "@". registeredProgram reads a class's
 * LocalServer32 default value. It resolves a relative path against the running program's folder
 * and returns it only when a file is there.
 */
#include "platform/registryini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace orva {

namespace {

QString storedValueName(const QString &valueName)
{
    return valueName.isEmpty() ? QStringLiteral("@") : valueName;
}

} // namespace

RegistryIni::RegistryIni(const QString &homeFolder)
    : m_ini(homeFolder + QLatin1String("/registry.ini"))
{
}

QString RegistryIni::normalizedKeyPath(const QString &keyPath)
{
    // Example: " HKLM/Software\\ORVA/ " trims, turns '/' into '\' and splits without empty parts
    // into HKLM, Software, ORVA; the root is then dropped, leaving "Software\ORVA".
    QString path = keyPath.trimmed();
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    static const QStringList roots = {
        QStringLiteral("HKEY_LOCAL_MACHINE"),
        QStringLiteral("HKLM"),
        QStringLiteral("HKEY_CLASSES_ROOT"),
        QStringLiteral("HKCR"),
        QStringLiteral("HKEY_CURRENT_USER"),
        QStringLiteral("HKCU"),
    };
    // Only the first part is tested, so "HKLM\HKCU\X" keeps "HKCU\X".
    if (!parts.isEmpty() && roots.contains(parts.front(), Qt::CaseInsensitive))
        parts.removeFirst();
    return parts.join(QLatin1Char('\\'));
}

bool RegistryIni::keyExists(const QString &keyPath) const
{
    return m_ini.sectionExists(normalizedKeyPath(keyPath));
}

std::optional<QString> RegistryIni::readValue(
    const QString &keyPath, const QString &valueName) const
{
    const QString section = normalizedKeyPath(keyPath);
    const QString name = storedValueName(valueName);
    // Checking first lets a stored empty value come back as an empty string rather than nothing.
    if (!m_ini.valueExists(section, name))
        return std::nullopt;
    return m_ini.readString(section, name);
}

void RegistryIni::writeValue(const QString &keyPath, const QString &valueName, const QString &value)
{
    m_ini.writeString(normalizedKeyPath(keyPath), storedValueName(valueName), value);
}

std::optional<QString> registeredProgram(const RegistryIni &registry, const QString &classId)
{
    const std::optional<QString> value
        = registry.readValue(QStringLiteral("CLSID\\") + classId + QStringLiteral("\\LocalServer32"));
    // A value of only spaces counts the same as a missing one.
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    QString path = value->trimmed();
    if (QDir::isRelativePath(path))
        path = QDir(QCoreApplication::applicationDirPath()).filePath(path);
    // A folder or a missing file at the path gives nothing.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace orva
