/*
 * Runs TInstaler's start-up steps: the single-instance lock, a timestamped copy of the outgoing
 * registry with old copies rotated out, a purge of cached "store" folders that a flag in
 * ClearStore.ini triggers, and the choice of delivery-client version. The backup and the purge log
 * their failures and go on. DetectDeliveryClients turns the two class ids into bits, and
 * kortVersionFor turns those bits into the version that ApplyDeliveryClients stores.
 */
#include "startup/installer.h"

#include "foundation/atomicsave.h"
#include "foundation/filesystem.h"
#include "foundation/inifile.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "foundation/textnum.h"
#include "platform/instancelock.h"
#include "platform/registryini.h"
#include "repository/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace orva {

namespace {

void logError(const QString &origin, const QString &text)
{
    AddLogMessage(QLatin1Char('[') + origin + QStringLiteral("] ") + text, {}, LogError);
}

QString localServerKey(const char *classId)
{
    return QStringLiteral("CLSID\\") + QLatin1String(classId) + QStringLiteral("\\LocalServer32");
}

// Only whether a program is found matters to the callers here; the value itself is not used.
std::optional<QString> registeredExecutable(const RegistryIni &registry, const char *classId)
{
    return registeredProgram(registry, QLatin1String(classId));
}

// Collects the "store" folders below `folder`, not descending into them or into symbolic
// links (a link could lead out of the repository).
void findStoreFolders(const QString &folder, QStringList *found)
{
    // Hidden folders are searched too, and NoDotAndDotDot keeps the recursion from going back into
    // the folder itself or its parent.
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        // A matching folder is collected whole and not searched further, since it is later deleted
        // as one tree.
        if (entry.fileName().compare(QLatin1String("store"), Qt::CaseInsensitive) == 0)
            found->append(entry.filePath());
        else
            findStoreFolders(entry.filePath(), found);
    }
}

} // namespace

void TInstaler::BackupOutDocs(const QString &programFolder)
{
    // Backup/ is made even when there is no registry to copy: reference-book synchronisation
    // copies into it later.
    const QString backupFolder = QDir(programFolder).filePath(QStringLiteral("Backup"));
    if (!QDir().mkpath(backupFolder)) {
        logError(QStringLiteral("TInstaler.BackupOutDocs"),
            QStringLiteral("не удалось создать папку \"%1\"").arg(backupFolder));
        return;
    }
    const QDir home(programFolder);
    const QString source = TStore::OutDocsPathOf(TStore::RootPathOf(programFolder));
    if (!QFileInfo(source).isFile())
        return;
    try {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            throw FileError(
                QStringLiteral("не удалось прочитать \"%1\": %2").arg(source, file.errorString()));
        }
        const QByteArray content = file.readAll();
        // readAll alone does not report a failure, so the device error is checked after it.
        if (file.error() != QFileDevice::NoError) {
            // A copy cut short by a read error must not pass for a backup.
            throw FileError(
                QStringLiteral("не удалось прочитать \"%1\": %2").arg(source, file.errorString()));
        }
        // The yyyyMMddhhmmss stamp gives the 14 digits that the backup pattern below requires.
        const QString stamp = Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
        saveFileAtomically(
            backupFolder + QLatin1Char('/') + stamp + QStringLiteral("_OutDocs.xml"), content);
    } catch (const OrvaError &error) {
        logError(QStringLiteral("TInstaler.BackupOutDocs"), error.message());
        return;
    }

    // Only names of exactly this form are counted, so other files in Backup/, such as
    // synchronisation copies, are never removed here.
    static const QRegularExpression backupName(QStringLiteral("^\\d{14}_OutDocs\\.xml$"));
    QStringList backups;
    for (const QString &name : QDir(backupFolder).entryList(QDir::Files, QDir::Name)) {
        if (backupName.match(name).hasMatch())
            backups.append(name);
    }
    // The names start with their time, so name order is age order.
    for (qsizetype i = 0; i + kBackupsKept < backups.size(); ++i) {
        if (!QFile::remove(backupFolder + QLatin1Char('/') + backups.at(i)))
            logError(QStringLiteral("TInstaler.BackupOutDocs"),
                QStringLiteral("не удалось удалить старую копию \"%1\"").arg(backups.at(i)));
    }
}

int TInstaler::PurgeStoreCache(const QString &repositoryFolder)
{
    const QDir repository(repositoryFolder);
    const QString settingsPath = TStore::ClearStorePathOf(repositoryFolder);
    if (!QFileInfo::exists(settingsPath))
        return 0;
    IniFile settings(settingsPath);
    const QString section = QStringLiteral("ClearStore");
    const QString key = QStringLiteral("Changed");
    int deleted = 0;
    bool failed = false;
    // A missing key reads as 1, so the purge runs whenever the flag has never been written.
    if (settings.readInteger(section, key, 1) == 1) {
        QStringList stores;
        const QFileInfoList entries = repository.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            // Only top-level folders whose names start with a lowercase 'd' are searched; the
            // comparison is case-sensitive.
            if (!entry.isSymLink() && entry.fileName().startsWith(QLatin1Char('d')))
                findStoreFolders(entry.filePath(), &stores);
        }
        for (const QString &store : stores) {
            if (DeleteFolderTree(store)) {
                ++deleted;
            } else {
                failed = true;
                logError(QStringLiteral("TInstaler.PurgeStoreCache"),
                    QStringLiteral("не удалось удалить папку \"%1\"").arg(store));
            }
        }
    }
    if (failed)
        return deleted; // Changed stays as it was: the next start tries again.
    try {
        // The file is written only when the stored text is not already "0", so a normal start
        // leaves it untouched; any other value, such as 2, is reset to 0 without a purge.
        if (settings.readString(section, key) != QLatin1String("0"))
            settings.writeInteger(section, key, 0);
    } catch (const OrvaError &error) {
        logError(QStringLiteral("TInstaler.PurgeStoreCache"), error.message());
    }
    return deleted;
}

std::unique_ptr<InstanceLock> TInstaler::CheckSingleInstance(const QString &instanceName)
{
    auto lock = std::make_unique<InstanceLock>(instanceName + QStringLiteral("Mutex"));
    // The returned pointer keeps the lock held; once it is destroyed, another start can take the
    // lock.
    if (!lock->tryLock())
        return nullptr;
    return lock;
}

int TInstaler::DetectDeliveryClients(const RegistryIni &registry)
{
    int bits = 0;
    if (registeredExecutable(registry, kDeliveryClientV2))
        bits |= 2;
    if (registeredExecutable(registry, kDeliveryClientV3))
        bits |= 4;
    return bits;
}

void TInstaler::ApplyDeliveryClients(TINI &ini, const RegistryIni &registry)
{
    // A stored 0 means no delivery client is configured, and it is left as it is whatever is
    // installed.
    const int stored = ini.GetKortVersion();
    if (stored == 0)
        return;
    const int version = kortVersionFor(DetectDeliveryClients(registry), stored);
    if (version != stored)
        ini.SetKortVersion(version);
}

QString TInstaler::DeliveryClientVersion(const RegistryIni &registry)
{
    if (!registeredExecutable(registry, kDeliveryClientV2))
        return QStringLiteral("0.0.0.0");
    // FileVersion is read beside the version 2 class's LocalServer32 key, the same key whose
    // program was just found.
    return registry.readValue(localServerKey(kDeliveryClientV2), QStringLiteral("FileVersion"))
        .value_or(QStringLiteral("0.0.0.0"));
}

int TInstaler::kortVersionFor(int bits, int storedVersion)
{
    // The mask drops every bit but 2 and 4. With both clients installed (6), a stored 3 stays 3
    // and any other stored value becomes 2; with neither installed, the answer is 0.
    switch (bits & 6) {
    case 2:
        return 2;
    case 4:
        return 3;
    case 6:
        return storedVersion == 3 ? 3 : 2;
    default:
        return 0;
    }
}

} // namespace orva
