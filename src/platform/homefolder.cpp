#include "platform/homefolder.h"

#include "foundation/filesystem.h"
#include "foundation/guid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orva {

namespace {

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw HomeFolderError(
        QStringLiteral("Не удалось подготовить домашнюю папку \"%1\": %2").arg(path, reason));
}

bool isEmptyFolder(const QString &path)
{
    return QDir(path).isEmpty(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The folder of the running executable, symbolic links resolved (an installation may be
// reached through a link in another bin/).
QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace

QCommandLineOption homeOption()
{
    return QCommandLineOption(QStringLiteral("home"),
        QStringLiteral("домашняя папка (иначе $ORVA_HOME, иначе ~/.local/share/orva)"),
        QStringLiteral("ПАПКА"));
}

QString homeOptionValue(const QCommandLineParser &parser)
{
    const QStringList values = parser.values(homeOption().names().constFirst());
    if (values.isEmpty())
        return {};
    // Two homes on one command line are a mistake; taking either could write to the wrong one.
    if (values.size() > 1)
        throw HomeFolderError(QStringLiteral("--home указан несколько раз"));
    if (values.constFirst().isEmpty())
        throw HomeFolderError(QStringLiteral("После --home не указана папка"));
    return values.constFirst();
}

HomeFolder resolveHomeFolder(const QString &commandLineHome)
{
    HomeFolder home;
    if (!commandLineHome.isEmpty()) {
        home.path = absoluteClean(commandLineHome);
        home.source = HomeFolder::CommandLine;
        return home;
    }
    const QString fromEnvironment = qEnvironmentVariable("ORVA_HOME");
    if (!fromEnvironment.isEmpty()) {
        home.path = absoluteClean(fromEnvironment);
        home.source = HomeFolder::Environment;
        return home;
    }
    home.path = absoluteClean(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/orva"));
    home.source = HomeFolder::Default;
    return home;
}

QString bundledHomeFolder()
{
    const QString overridden = qEnvironmentVariable("ORVA_BUNDLED_HOME");
    if (!overridden.isEmpty())
        return absoluteClean(overridden);
    return QDir::cleanPath(
        executableFolder() + QLatin1Char('/') + QLatin1String(ORVA_BUNDLED_HOME_FROM_PROGRAM));
}

namespace {

// The home holds password hashes (profile.xml), taxpayer numbers and logins (the logs, the
// registry of sent documents): only its owner may enter it, and the password file is the
// owner's alone from the start, not from the first login.
void makePrivate(const QString &folder)
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString profile = folder + QStringLiteral("/profile.xml");
    if (QFileInfo(profile).isFile())
        QFile::setPermissions(profile, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

void ensureHomeFolder(HomeFolder &home, const QString &bundledHome)
{
    const QFileInfo info(home.path);
    if (info.exists() && !info.isDir())
        fail(home.path, QStringLiteral("это файл, а не папка"));
    if (info.isDir() && !isEmptyFolder(home.path))
        return;
    if (!QFileInfo(bundledHome).isDir())
        fail(home.path, QStringLiteral("нет демонстрационной установки \"%1\"").arg(bundledHome));

    QString reason;
    if (info.isDir()) {
        // An empty folder the user made for us: fill it where it is.
        if (!CopyFolderTree(bundledHome, home.path, &reason))
            fail(home.path, reason);
        makePrivate(home.path);
        home.created = true;
        return;
    }

    const QString parent = QFileInfo(home.path).absolutePath();
    if (!QDir().mkpath(parent))
        fail(home.path, QStringLiteral("не удалось создать папку \"%1\"").arg(parent));
    const QString staging = parent + QLatin1String("/.") + QFileInfo(home.path).fileName()
        + QLatin1Char('.') + newGuidText() + QLatin1String(".new");
    if (!QDir().mkdir(staging))
        fail(home.path, QStringLiteral("не удалось создать папку \"%1\"").arg(staging));
    if (!CopyFolderTree(bundledHome, staging, &reason)) {
        DeleteFolderTree(staging);
        fail(home.path, reason);
    }
    makePrivate(staging);
    if (!QDir().rename(staging, home.path)) {
        DeleteFolderTree(staging);
        // Another process may have created the home at the same moment; that one is as good.
        if (QFileInfo(home.path).isDir() && !isEmptyFolder(home.path))
            return;
        fail(home.path, QStringLiteral("не удалось переименовать \"%1\"").arg(staging));
    }
    home.created = true;
}

} // namespace orva
