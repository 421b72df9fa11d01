/*
 * Decides, without widgets, what the main window offers and does: command flags from a user's
 * rights, the captions of new-document items, the local paths among dropped items, the archive
 * path and its deletion, a read-error log line, and the refresh of passport-bound fields. The
 * functions share no state and can be called in any order. Only cleanArchive touches the disk, and
 * only refreshPassportFields changes its argument.
 */
#include "ui/mainwindow/mainwindowrules.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "repository/store.h"
#include "users/userinfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace orva {

// A null user keeps every flag false; e.g. a user with only the send right gets fileMenu, open and
// exchange, but not input or service.
RightsMenuState rightsMenuState(const TUserInfo *user)
{
    RightsMenuState state;
    if (!user)
        return state;
    const bool input = user->hasRight(QString::fromLatin1(kRightEnterForms));
    const bool exchange = user->hasRight(QString::fromLatin1(kRightSend));
    const bool service = user->hasRight(QString::fromLatin1(kRightDeleteArchive));
    state.fileMenu = input || exchange || service;
    state.open = input || exchange;
    state.input = input;
    state.exchange = exchange;
    state.service = service;
    return state;
}

QList<NewDocumentItem> newDocumentItems(const TDocList &ticked)
{
    QList<NewDocumentItem> items;
    for (const TDocDefs &entry : ticked) {
        NewDocumentItem item;
        item.type = entry.type;
        item.version = entry.version;
        item.caption = entry.displayName + QStringLiteral(" версия №") + entry.version;
        // A name that parses as an integer, e.g. "123", sets tag 123 even when the lookup below
        // throws; the caption built above then stays and the failure is logged.
        if (isStringIdName(entry.name)) {
            bool ok = false;
            const int id = entry.name.toInt(&ok);
            if (ok) {
                item.tag = id;
                try {
                    item.caption = GetString(id) + QLatin1Char(' ') + GetString(kVersionWord)
                        + entry.version;
                } catch (const OrvaError &error) {
                    AddLogMessage(
                        QStringLiteral("[TfmMain.AddMenu]: Ошибка подгрузки названия элемента: ")
                            + error.message(),
                        {}, LogError);
                }
            }
        }
        items.append(item);
    }
    return items;
}

QStringList droppedLocalFiles(const QMimeData &data)
{
    QStringList files;
    if (!data.hasUrls())
        return files;
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}

QString archiveFolder(const QString &repositoryFolder, bool wholeArchive, int year)
{
    const QString save = resolveCaseInsensitive(repositoryFolder, QStringLiteral("Save"));
    if (wholeArchive)
        return save;
    return save + QLatin1Char('/') + QString::number(year);
}

namespace {

bool isLink(const QFileInfo &info)
{
    return info.isSymLink() || info.isJunction();
}

// A real folder goes through rmdir, which succeeds only once it is empty; files and links, linked
// folders included, go through QFile::remove, which deletes the link and not its target.
bool removeEntry(const QFileInfo &info)
{
    if (info.isDir() && !isLink(info))
        return QDir().rmdir(info.absoluteFilePath());
    return QFile::remove(info.absoluteFilePath());
}

} // namespace

ArchiveCleaning cleanArchive(const QString &folder)
{
    ArchiveCleaning result;
    const QFileInfo root(folder);
    // A dangling link does not exist yet is still a link, so it counts as found and its removal is
    // tried below; only a path that is neither leaves folderFound false.
    if (!root.exists() && !isLink(root))
        return result;
    result.folderFound = true;
    if (!root.isDir() || isLink(root)) {
        if (!removeEntry(root))
            result.notDeleted.append(QDir::toNativeSeparators(root.absoluteFilePath()));
        return result;
    }
    // Deepest entries first, so each folder is empty by the time it is removed. The iterator
    // does not descend into linked folders.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    // Sorting by slash count puts deeper paths first: e.g. Save/a/b.txt (two slashes) is removed
    // before Save/a (one), so rmdir meets an empty folder.
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    QStringList failedFolders;
    for (const QString &path : std::as_const(entries)) {
        const QFileInfo info(path);
        if (removeEntry(info))
            continue;
        // A folder left behind because something in it stayed is not worth naming twice.
        const bool hasFailedChild = std::any_of(
            result.notDeleted.cbegin(), result.notDeleted.cend(), [&](const QString &failed) {
                return QDir::fromNativeSeparators(failed).startsWith(path + QLatin1Char('/'));
            });
        if (!hasFailedChild)
            result.notDeleted.append(QDir::toNativeSeparators(path));
    }
    // The root itself is removed only when everything inside went; otherwise its contents are
    // already listed and it is not named again.
    if (result.notDeleted.isEmpty() && !QDir().rmdir(folder))
        result.notDeleted.append(QDir::toNativeSeparators(folder));
    return result;
}

QString documentReadLogLine(const QString &message, int line, int column, int code)
{
    // No separator is inserted: message "Bad" with 3, 7, 2 gives "Bad(Line: 3 Symbol: 7 ErrorCode:
    // 2)".
    return message
        + QStringLiteral("(Line: %1 Symbol: %2 ErrorCode: %3)").arg(line).arg(column).arg(code);
}

int refreshPassportFields(
    TDocumentData &document, const std::function<QString(const QString &key)> &passportValue)
{
    int changed = 0;
    for (Form *form : document.forms()) {
        for (Page *page : form->pages()) {
            for (const auto &[key, element] : page->passportDefaults()) {
                if (element->isInRowset())
                    continue;
                const QString value = passportValue(key);
                if (value.isEmpty())
                    continue;
                // A form with zero sheets is still treated as one sheet, so sheet 1 is written;
                // values already equal are skipped and not counted.
                for (int sheet = 1; sheet <= std::max(1, form->sheetCount()); ++sheet) {
                    if (element->GetValue(sheet, -1) == value)
                        continue;
                    element->SetValue(sheet, -1, value);
                    ++changed;
                }
            }
        }
    }
    if (changed > 0) {
        document.FlushChanges();
        document.markModified();
    }
    return changed;
}

} // namespace orva
