/*
 * Opens the outgoing registry at start-up through TOutDocManager::Refresh and shows the warnings
 * the reader went past. When the read throws OutDocsReadError, the file is renamed aside and the
 * error is shown. A backup is offered only if the original name is then free. An accepted backup
 * is copied atomically over that name, and the same manager is refreshed again. Every path that
 * cannot go on returns null after showing why.
 */
#include "inbox/outdocsstartup.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "inbox/outdocmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace orva {

namespace {

void logError(const QString &text)
{
    AddLogMessage(QStringLiteral("[OutDocManager.Startup] ") + text, {}, LogError);
}

// Renames the unreadable file to a name of its own beside it; empty when that failed.
QString keepAside(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString stamp = Clock::current().now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString base = info.completeBaseName() + QStringLiteral(".unreadable-") + stamp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = base + (attempt == 0 ? QString() : QStringLiteral("-%1").arg(attempt))
            + QStringLiteral(".xml");
        const QString aside = info.dir().filePath(name);
        if (QFileInfo::exists(aside))
            continue;
        if (QFile::rename(fileName, aside))
            return aside;
        break;
    }
    logError(QStringLiteral("не удалось переименовать %1").arg(fileName));
    return {};
}

// "20261213171500_OutDocs.xml" -> "13.12.2026 17:15:00".
QString backupTime(const QString &path)
{
    // Reads the first 14 characters of the file name as a timestamp. A name that does not parse
    // gives an empty string, and the question then shows no time.
    const QDateTime time = QDateTime::fromString(
        QFileInfo(path).fileName().left(14), QStringLiteral("yyyyMMddhhmmss"));
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

} // namespace

QString newestReadableOutDocsBackup(const QString &backupFolder, const QString &programFolder)
{
    // Only names of exactly 14 digits followed by "_OutDocs.xml" count. entryList sorts them
    // ascending, so prepending each one leaves the newest first.
    static const QRegularExpression backupName(QStringLiteral("^\\d{14}_OutDocs\\.xml$"));
    QStringList names;
    for (const QString &name : QDir(backupFolder).entryList(QDir::Files, QDir::Name)) {
        if (backupName.match(name).hasMatch())
            names.prepend(name);
    }
    // The names start with their time, newest first now. The newest is often the copy start-up
    // just made of the file that does not read, so each is read before it is offered.
    for (const QString &name : std::as_const(names)) {
        const QString path = QDir(backupFolder).filePath(name);
        try {
            (void)outdocsfile::read(path, programFolder);
            return path;
        } catch (const OrvaError &error) {
            logError(QStringLiteral("копия %1 не читается: %2").arg(path, error.message()));
        }
    }
    return {};
}

std::unique_ptr<TOutDocManager> openOutgoingRegistry(const QString &fileName,
    const QString &programFolder, const QString &backupFolder, const OutDocsStartupUi &ui)
{
    // Created before the try, so a restore can refresh this same manager.
    auto registry = std::make_unique<TOutDocManager>(fileName, programFolder);
    try {
        registry->Refresh();
        for (const QString &warning : registry->readWarnings())
            ui.showError(warning);
        return registry;
    } catch (const OutDocsReadError &error) {
        const QString aside = QFileInfo::exists(fileName) ? keepAside(fileName) : QString();
        QString text = error.userText();
        if (!aside.isEmpty())
            text += QStringLiteral("\n\nФайл сохранён как ") + QDir::toNativeSeparators(aside);
        ui.showError(text);
        // Only once the unreadable file is out of the way may anything take its place.
        if (QFileInfo::exists(fileName))
            return nullptr;
        const QString backup = newestReadableOutDocsBackup(backupFolder, programFolder);
        if (backup.isEmpty())
            return nullptr;
        const QString question
            = QStringLiteral("Восстановить список исходящих документов из резервной копии от "
                             "%1?\n%2\n\nДокументы, отправленные после этой копии, в списке "
                             "не появятся.")
                  .arg(backupTime(backup), QDir::toNativeSeparators(backup));
        if (!ui.ask(question))
            return nullptr;
        try {
            // The backup is read under the same cap as the registry, then written atomically under
            // the registry's name.
            saveFileAtomically(fileName, readFileWithCap(backup, outdocsfile::kMaxBytes));
            registry->Refresh();
        } catch (const OrvaError &restoreError) {
            logError(QStringLiteral("восстановление из %1 не удалось: %2")
                         .arg(backup, restoreError.message()));
            ui.showError(restoreError.message());
            return nullptr;
        }
        AddLogMessage(
            QStringLiteral("[OutDocManager.Startup] OutDocs.xml восстановлен из ") + backup);
        return registry;
    }
}

} // namespace orva
